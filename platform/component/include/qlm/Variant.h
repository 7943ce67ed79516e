#pragma once
// Variant: the value type of the system's variant values.
//
// Types carry the classic variant type codes (VarType): 0 Empty, 1 Null,
// 2 16-bit integer, 3 32-bit integer, 5 double, 7 date, 8 text, 9 object,
// 11 Boolean, 8204 (0x2000 | 12) array of variants.
//
// Conversion rules (each raises a qlm::Error when it cannot convert):
// - toBool:   Empty -> false; numbers -> value != 0; Boolean as is;
//             text "True"/"False" (any case) or numeric text -> != 0;
//             anything else -> 13 Type mismatch; Null -> 94 Invalid use of Null.
// - toInt16 / toInt32: numbers rounded half to even; True -> -1, False -> 0;
//             numeric text is read in the fixed form, then rounded; out of
//             range -> 6 Overflow; Empty -> 0.
// - toDouble: as above without rounding; a date gives its serial number.
// - toText:   Empty -> ""; Boolean -> "True"/"False"; numbers in the fixed
//             number form; dates as "yyyy-mm-dd hh:mm:ss" (time part only when
//             not midnight); Null -> 94; objects and arrays -> 13.
// IsNumeric is strict: numeric types, Boolean and Empty are numeric; text is
// numeric only in the fixed form (sign, digits, one point, exponent, blanks
// around); no grouping, hex or currency. Null, objects, arrays are not.
//
// Comparison (compare): Null sorts before everything and equals only Null;
// two numeric values (numbers, Boolean, Empty, date) compare as doubles; two
// texts compare byte-wise (or without regard to ASCII case on request);
// a number and a numeric text compare as numbers; a number sorts before a
// text that is not numeric; objects compare by identity; anything else -> 13.

#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qlm {

enum class VarType : int {
    Empty = 0,
    Null = 1,
    Int16 = 2,
    Int32 = 3,
    Double = 5,
    Date = 7,
    Text = 8,
    Object = 9,
    Boolean = 11,
    Array = 0x2000 | 12,
};

struct NullValue {
    bool operator==(const NullValue&) const = default;
};

// A date as its serial number: days since 1899-12-30, time as the fraction.
struct DateValue {
    double serial = 0.0;
    bool operator==(const DateValue&) const = default;
};

class Variant;
using VariantArray = std::vector<Variant>;

class Variant {
public:
    Variant() = default;
    Variant(NullValue) : value_(NullValue{}) {}
    Variant(bool b) : value_(b) {}
    Variant(std::int16_t i) : value_(i) {}
    Variant(std::int32_t i) : value_(i) {}
    Variant(double d) : value_(d) {}
    Variant(DateValue d) : value_(d) {}
    Variant(std::string s) : value_(std::move(s)) {}
    Variant(const char* s) : value_(std::string(s)) {}
    Variant(std::string_view s) : value_(std::string(s)) {}
    Variant(ObjectPtr o) : value_(std::move(o)) {}
    template <class T>
    Variant(std::shared_ptr<T> o) : value_(std::static_pointer_cast<Object>(std::move(o)))
    {
    }
    Variant(VariantArray a) : value_(std::move(a)) {}

    static Variant null() { return Variant(NullValue{}); }

    VarType type() const
    {
        // The order of Storage's alternatives.
        switch (value_.index()) {
        case 0: return VarType::Empty;
        case 1: return VarType::Null;
        case 2: return VarType::Boolean;
        case 3: return VarType::Int16;
        case 4: return VarType::Int32;
        case 5: return VarType::Double;
        case 6: return VarType::Date;
        case 7: return VarType::Text;
        case 8: return VarType::Object;
        default: return VarType::Array;
        }
    }
    bool isEmpty() const { return type() == VarType::Empty; }
    bool isNull() const { return type() == VarType::Null; }
    bool isText() const { return type() == VarType::Text; }
    bool isObject() const { return type() == VarType::Object; }
    bool isArray() const { return type() == VarType::Array; }
    // A number type (16/32-bit integer, double) or Boolean, Empty or date.
    bool isNumberLike() const;
    bool isNumeric() const;

    // The double held, or null when the value is of another type.
    const double* ifDouble() const noexcept { return std::get_if<double>(&value_); }

    bool toBool() const;
    std::int16_t toInt16() const;
    std::int32_t toInt32() const;
    double toDouble() const;
    std::string toText() const;
    DateValue toDate() const;
    ObjectPtr toObject() const;  // null for Empty; 13 for other non-objects
    const VariantArray& toArray() const;
    VariantArray& toArray();

    template <class I>
    std::shared_ptr<I> as() const
    {
        return query<I>(toObject());
    }

    // -1, 0, 1; see the header comment for the rules.
    int compare(const Variant& other, bool ignoreCase = false) const;
    bool operator==(const Variant& other) const;

    // Type name as the platform spells it ("Empty", "Null", "Integer", "Long",
    // "Double", "Date", "String", "Object", "Boolean", "Variant()").
    std::string typeName() const;

private:
    using Storage = std::variant<std::monostate, NullValue, bool, std::int16_t, std::int32_t, double,
                                 DateValue, std::string, ObjectPtr, VariantArray>;
    Storage value_;
};

// Rounds half to even, as the platform's integer conversions do.
double roundHalfEven(double value);

}  // namespace qlm
