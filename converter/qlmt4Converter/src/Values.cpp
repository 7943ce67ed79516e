/*
 * Turns the values of the older file, each null, an integer, a real or a string, into what the
 * copy steps need, and binds them into statements on the new file. The readers give an empty
 * result for what does not fit and leave the decision to the caller, while bindNumber raises an
 * error. Numbers held as text go through qlm::number, not through the C locale functions.
 * bindNumber settles texts itself and passes the rest on to bindTyped.
 */
#include "Values.h"

#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <cmath>

namespace qlmt4Converter {

std::string textOf(const OlderValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) return qlm::number::toTextExact(*d);
    return {};
}

std::optional<std::int64_t> integerOf(const OlderValue& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) {
        // The bound lies just under 2^63, about 9.223e18, so the cast cannot overflow. 2.0 gives
        // 2, while 2.5, NaN and infinities give nothing.
        if (std::isfinite(*d) && std::floor(*d) == *d && std::fabs(*d) < 9.2e18) return static_cast<std::int64_t>(*d);
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&value)) return qlm::number::parseInteger(*text);
    return std::nullopt;
}

std::optional<double> realOf(const OlderValue& value, bool acceptText)
{
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* text = std::get_if<std::string>(&value); text && acceptText) return qlm::number::parse(*text);
    return std::nullopt;
}

// A text is tried as an integer first, so "3" is bound as an integer and "3.5" as a real. Trying
// the real form first would turn whole numbers into reals.
void bindNumber(Vellumdb::Statement& statement, int position, const OlderValue& value, const std::string& table,
                const std::string& column)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (const auto whole = qlm::number::parseInteger(*text)) {
            statement.bind(position, *whole);
        } else if (const auto real = qlm::number::parse(*text)) {
            statement.bind(position, *real);
        } else {
            qlm::raise(ErrBadValue, kSource,
                       "The table " + table + " of the older run file holds a text where a number belongs (" +
                           qlm::outsideText(column) + ").");
        }
        return;
    }
    bindTyped(statement, position, value);
}

void bindTyped(Vellumdb::Statement& statement, int position, const OlderValue& value)
{
    if (const auto* i = std::get_if<std::int64_t>(&value))
        statement.bind(position, *i);
    else if (const auto* d = std::get_if<double>(&value))
        statement.bind(position, *d);
    else if (const auto* text = std::get_if<std::string>(&value))
        statement.bind(position, std::string_view(*text));
    else
        statement.bindNull(position);
}

}  // namespace qlmt4Converter
