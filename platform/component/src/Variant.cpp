#include "qlm/Variant.h"

#include "qlm/NumberForm.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace qlm {

namespace {

constexpr const char* kSource = "Variant";

[[noreturn]] void typeMismatch(const Variant& v, const char* target)
{
    raise(errc::TypeMismatch, kSource, "Type mismatch: cannot convert " + v.typeName() + " to " + target);
}

// Because this never returns, the Null cases in the switches below need no break and cannot run on
// into the Boolean case after them.
[[noreturn]] void invalidNull() { raise(94, kSource, "Invalid use of Null"); }

// Folds A to Z only, so the result does not depend on the locale; bytes outside ASCII must match
// exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Compares bytes as unsigned, so that bytes from 0x80 up sort after ASCII even where char is
// signed. When one text is a prefix of the other the shorter comes first: "ab" against "abc" gives
// -1.
int compareText(std::string_view a, std::string_view b, bool ignoreCase)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (ignoreCase) {
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
void civilFromSerial(double serial, int& y, int& m, int& d, int& hh, int& mm, int& ss)
{
    // Rounding down, not towards zero, keeps the fraction from 0 up to 1 for negative serials as
    // well: -1.25 becomes day -2 and 0.75.
    double dayPart = std::floor(serial);
    double frac = serial - dayPart;
    long long secs = std::llround(frac * 86400.0);
    // Rounding to whole seconds can fill the day: a fraction of 0.999999 is 86399.9 seconds and
    // becomes 86400. Without the carry the hour would come out as 24.
    if (secs >= 86400) { secs -= 86400; dayPart += 1; }
    // Serial 0 is 1899-12-30, 25569 days before 1970-01-01, which is itself
    // 719468 days after 0000-03-01, the epoch of the conversion below.
    long long z = static_cast<long long>(dayPart) - 25569 + 719468;
    // An era is 400 years, or 146097 days. The adjustment for negative z makes the division round
    // down, so the day within the era stays in 0 to 146096.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = yoe + era * 400;
    // Years here begin on 1 March, which puts the leap day at the very end and lets the month
    // lengths follow one formula.
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February of the next civil year.
    // For serial 0, z is 693899, the era 4, the year 1899 and the day of the year 304; that gives
    // month 9 and day 30, which is 1899-12-30.
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
    hh = static_cast<int>(secs / 3600);
    mm = static_cast<int>((secs / 60) % 60);
    ss = static_cast<int>(secs % 60);
}

}  // namespace

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. NaN and infinities pass through
// unchanged, which leaves it to the range checks of toInt32 and toInt16 to refuse them.
double roundHalfEven(double value)
{
    if (!std::isfinite(value)) return value;
    return std::nearbyint(value);  // the default rounding mode is to nearest, ties to even
}

// These names go into the mismatch messages and differ from the enumerators: Int16 is "Integer"
// and Int32 is "Long".
std::string Variant::typeName() const
{
    switch (type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Boolean: return "Boolean";
    case VarType::Int16: return "Integer";
    case VarType::Int32: return "Long";
    case VarType::Double: return "Double";
    case VarType::Date: return "Date";
    case VarType::Text: return "String";
    case VarType::Object: return "Object";
    case VarType::Array: return "Variant()";
    }
    return "Unknown";
}

bool Variant::isNumberLike() const
{
    switch (type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Double:
    case VarType::Date: return true;
    default: return false;
    }
}

bool Variant::isNumeric() const
{
    if (isNumberLike()) return type() != VarType::Date;
    if (const auto* s = std::get_if<std::string>(&value_)) return number::isNumeric(*s);
    return false;
}

// Text is tried as a number first and as the words True and False after that. Null raises its own
// error 94 instead of a type mismatch.
double Variant::toDouble() const
{
    switch (type()) {
    case VarType::Empty: return 0.0;
    case VarType::Null: invalidNull();
    // True is -1, not 1, and the integer conversions inherit that.
    case VarType::Boolean: return std::get<bool>(value_) ? -1.0 : 0.0;
    case VarType::Int16: return std::get<std::int16_t>(value_);
    case VarType::Int32: return std::get<std::int32_t>(value_);
    case VarType::Double: return std::get<double>(value_);
    case VarType::Date: return std::get<DateValue>(value_).serial;
    case VarType::Text: {
        const auto& s = std::get<std::string>(value_);
        if (auto v = number::parse(s)) return *v;
        if (equalsNoCase(s, "True")) return -1.0;
        if (equalsNoCase(s, "False")) return 0.0;
        typeMismatch(*this, "Double");
    }
    default: typeMismatch(*this, "Double");
    }
}

std::int32_t Variant::toInt32() const
{
    if (type() == VarType::Int32) return std::get<std::int32_t>(value_);
    const double d = roundHalfEven(toDouble());
    // Written as a negated range test so that NaN, for which both comparisons are false, raises
    // too. The test follows the rounding: 2147483647.4 fits, while 2147483647.5 rounds up to
    // 2147483648 and overflows.
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) raise(errc::Overflow, kSource, "Overflow");
    return static_cast<std::int32_t>(d);
}

std::int16_t Variant::toInt16() const
{
    const double d = roundHalfEven(toDouble());
    if (!(d >= -32768.0 && d <= 32767.0)) raise(errc::Overflow, kSource, "Overflow");
    return static_cast<std::int16_t>(d);
}

// Any number other than zero is true, also when it is written as text: "2" gives true and "0"
// gives false.
bool Variant::toBool() const
{
    switch (type()) {
    case VarType::Empty: return false;
    case VarType::Null: invalidNull();
    case VarType::Boolean: return std::get<bool>(value_);
    case VarType::Text: {
        const auto& s = std::get<std::string>(value_);
        if (equalsNoCase(s, "True")) return true;
        if (equalsNoCase(s, "False")) return false;
        if (auto v = number::parse(s)) return *v != 0.0;
        typeMismatch(*this, "Boolean");
    }
    case VarType::Object:
    case VarType::Array: typeMismatch(*this, "Boolean");
    default: return toDouble() != 0.0;
    }
}

std::string Variant::toText() const
{
    switch (type()) {
    case VarType::Empty: return {};
    case VarType::Null: invalidNull();
    case VarType::Boolean: return std::get<bool>(value_) ? "True" : "False";
    // Widening to 64 bits selects the integer overload of number::toText; a 16-bit argument would
    // convert equally well to the double one.
    case VarType::Int16: return number::toText(static_cast<std::int64_t>(std::get<std::int16_t>(value_)));
    case VarType::Int32: return number::toText(static_cast<std::int64_t>(std::get<std::int32_t>(value_)));
    case VarType::Double: return number::toText(std::get<double>(value_));
    case VarType::Date: {
        int y, m, d, hh, mm, ss;
        civilFromSerial(std::get<DateValue>(value_).serial, y, m, d, hh, mm, ss);
        char buf[40];
        // The time is left out when it is midnight after rounding to seconds: serial 1 gives
        // "1899-12-31" and 1.5 gives "1899-12-31 12:00:00".
        if (hh == 0 && mm == 0 && ss == 0)
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
        else
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mm, ss);
        return buf;
    }
    case VarType::Text: return std::get<std::string>(value_);
    default: typeMismatch(*this, "String");
    }
}

// Text is not read as a date, and Null ends in a type mismatch here, not in error 94, because it
// is not number-like. Empty becomes serial 0.
DateValue Variant::toDate() const
{
    if (const auto* d = std::get_if<DateValue>(&value_)) return *d;
    if (isNumberLike()) return DateValue{toDouble()};
    typeMismatch(*this, "Date");
}

// Empty converts to a null pointer, so callers must be ready for one; Null is a type mismatch.
ObjectPtr Variant::toObject() const
{
    if (const auto* o = std::get_if<ObjectPtr>(&value_)) return *o;
    if (isEmpty()) return nullptr;
    typeMismatch(*this, "Object");
}

const VariantArray& Variant::toArray() const
{
    if (const auto* a = std::get_if<VariantArray>(&value_)) return *a;
    typeMismatch(*this, "Variant()");
}

// The reference points into this value, so it holds only until the variant is assigned another
// value or destroyed.
VariantArray& Variant::toArray()
{
    if (auto* a = std::get_if<VariantArray>(&value_)) return *a;
    typeMismatch(*this, "Variant()");
}

int Variant::compare(const Variant& other, bool ignoreCase) const
{
    const VarType a = type(), b = other.type();
    if (a == VarType::Null || b == VarType::Null) {
        if (a == b) return 0;
        return a == VarType::Null ? -1 : 1;
    }
    if (a == VarType::Object || b == VarType::Object) {
        // The error names the operand that is not the object.
        if (a != b) typeMismatch(a == VarType::Object ? other : *this, "Object");
        const auto x = std::get<ObjectPtr>(value_).get(), y = std::get<ObjectPtr>(other.value_).get();
        // Objects are compared by identity. std::less gives a consistent order even for unrelated
        // pointers, which the plain operator does not promise.
        return x == y ? 0 : (std::less<>()(x, y) ? -1 : 1);
    }
    if (a == VarType::Array || b == VarType::Array) typeMismatch(a == VarType::Array ? *this : other, "a value");
    if (a == VarType::Text && b == VarType::Text)
        return compareText(std::get<std::string>(value_), std::get<std::string>(other.value_), ignoreCase);
    if (a == VarType::Text || b == VarType::Text) {
        const Variant& text = a == VarType::Text ? *this : other;
        const Variant& num = a == VarType::Text ? other : *this;
        const auto parsed = number::parse(std::get<std::string>(text.value_));
        // Holds the result as seen from the number; the sign is turned at the end if the text is
        // on the left. For "10" against 9 the number is smaller, r is -1 and the result is 1.
        int r;
        if (!parsed) {
            r = -1;  // the number sorts before the text
        } else {
            const double x = num.toDouble();
            r = x < *parsed ? -1 : (x > *parsed ? 1 : 0);
        }
        return a == VarType::Text ? -r : r;
    }
    const double x = toDouble(), y = other.toDouble();
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

// Arrays and mixed object pairs are settled first because compare raises for them; here they are
// simply unequal.
bool Variant::operator==(const Variant& other) const
{
    if (isArray() || other.isArray()) {
        if (!isArray() || !other.isArray()) return false;
        return toArray() == other.toArray();
    }
    if ((isObject()) != (other.isObject())) return false;
    return compare(other) == 0;
}

}  // namespace qlm
