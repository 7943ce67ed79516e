#pragma once
// Reading the older file's values as the copy steps need them, and binding
// them into the new file with their types.

#include "qlmt4Converter/OlderRunReader.h"

#include <optional>
#include <string>

namespace Vellumdb {
class Statement;
}

namespace qlmt4Converter {

// A value as text: null as "", integers in decimal, reals in the shortest
// exact fixed form.
std::string textOf(const OlderValue& value);
// A whole number: integers, integral reals, integer texts in the fixed form.
std::optional<std::int64_t> integerOf(const OlderValue& value);
// A number: integers and reals, and texts in the fixed form when
// acceptText; nothing for null.
std::optional<double> realOf(const OlderValue& value, bool acceptText);

// Binds a numeric column's value: null as NULL, numbers with their type, a
// text only when it is a number in the fixed form (else ErrBadValue naming
// the table and the column).
void bindNumber(Vellumdb::Statement& statement, int position, const OlderValue& value, const std::string& table,
                const std::string& column);
// Binds a value with its own type.
void bindTyped(Vellumdb::Statement& statement, int position, const OlderValue& value);

}  // namespace qlmt4Converter
