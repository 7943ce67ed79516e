/*
 * Turns a connection text into an open connection and holds the text helpers used on the way. Open
 * parses the text into attributes with lower-case keys and looks at "provider": without one the
 * whole text goes to ODBC, one fixed name goes to the workbook reader, and other names are looked
 * up in a process-wide table. registerProvider fills that table, so a factory must be registered
 * before Open asks for it. The remaining functions keep no state: they work on a recordset, a type
 * code or a text given to them.
 */
#include "DataAccess/DataAccess.h"

#include "Internal.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <mutex>

namespace DataAccess {

namespace {

std::string lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Providers {
    // Held by both registerProvider and Open whenever they touch the factories.
    std::mutex mutex;
    std::map<std::string, ProviderFactory> factories;  // folded name -> factory
};

Providers& providers()
{
    // Built at the first call, so a registration made while other static objects are still being
    // set up already finds the table ready.
    static Providers instance;
    return instance;
}

}  // namespace

bool isNumericType(std::int32_t type)
{
    switch (type) {
    case adSmallInt:
    case adInteger:
    case adSingle:
    case adDouble:
    case adCurrency:
    case adBoolean:
    case adDecimal:
    case adTinyInt:
    case adUnsignedTinyInt:
    case 18:
    case 19:
    case adBigInt:
    case 21:
    case adNumeric:
    case adBinary: return true;
    default: return false;
    }
}

// The match is exact, upper and lower case included. Of two fields with the same name the first
// wins, and -1 means there is none.
std::int64_t Recordset::FieldIndex(const std::string& name) const
{
    const auto& fields = Fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name == name) return static_cast<std::int64_t>(i);
    return -1;
}

// Reads from the current record onward and leaves the recordset behind the last row it wrote. A
// negative numRows reads to the end, and 0 gives an empty text. The row delimiter follows the last
// row too: two rows of two columns with "," and ";" give "1,2;3,4;".
std::string Recordset::GetString(const std::string& columnDelimiter, const std::string& rowDelimiter,
                                 const std::string& nullExpr, std::int64_t numRows)
{
    std::string out;
    const std::size_t n = Fields().size();
    for (std::int64_t row = 0; !IsEOF() && (numRows < 0 || row < numRows); ++row) {
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) out += columnDelimiter;
            const qlm::Variant v = Value(i);
            if (v.isNull()) out += nullExpr;
            else if (v.type() == qlm::VarType::Double) out += qlm::number::toTextExact(v.toDouble());
            else out += v.toText();
        }
        out += rowDelimiter;
        MoveNext();
    }
    return out;
}

// Gives the text before the first semicolon outside quotes and comments, the whole text when there
// is no such semicolon, or nothing when a second statement follows. "SELECT 1; -- x" gives "SELECT
// 1", while "SELECT 1; SELECT 2" gives nothing.
std::optional<std::string> singleStatement(const std::string& sql)
{
    const std::size_t n = sql.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    // Where the comment that starts at i ends (one past it), or i when none starts there.
    const auto commentEnd = [&](std::size_t i) -> std::size_t {
        // Two dashes open a comment only before a blank or at the end of the text, as MySQL reads
        // them. In "5--1;x" the scan goes on and still sees the semicolon.
        if (sql.compare(i, 2, "--") == 0 && (i + 2 == n || blank(sql[i + 2]))) {
            const std::size_t eol = sql.find('\n', i);
            return eol == std::string::npos ? n : eol + 1;
        }
        // MySQL and MariaDB run what "/*!" and "/*M!" hold.
        if (sql.compare(i, 2, "/*") == 0 && sql.compare(i, 3, "/*!") != 0 && sql.compare(i, 4, "/*M!") != 0) {
            const std::size_t close = sql.find("*/", i + 2);
            return close == std::string::npos ? n : close + 2;
        }
        return i;
    };
    std::size_t i = 0;
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            for (;;) {
                j = sql.find(c, j);
                if (j == std::string::npos) return sql;  // unclosed: the server refuses it whole
                // A doubled quote belongs to the literal: in 'a''b;c' the semicolon is plain text.
                if (j + 1 < n && sql[j + 1] == c) j += 2;
                else break;
            }
            i = j + 1;
            continue;
        }
        const std::size_t end = commentEnd(i);
        if (end != i) {
            i = end;
            continue;
        }
        if (c == ';') {
            // Only blanks and comments may follow.
            for (std::size_t k = i + 1; k < n;) {
                if (blank(sql[k])) {
                    ++k;
                    continue;
                }
                const std::size_t after = commentEnd(k);
                // A further semicolon counts as content as well, so "SELECT 1;;" is refused.
                if (after == k) return std::nullopt;
                k = after;
            }
            return sql.substr(0, i);
        }
        ++i;
    }
    return sql;
}

std::map<std::string, std::string> parseConnectionString(const std::string& text)
{
    std::map<std::string, std::string> out;
    // Keys are folded because callers look them up in lower case. A repeated key keeps its last
    // value: "PWD=a;pwd=b" gives b.
    for (auto& [key, value] : detail::connectionAttributes(text)) out[lower(key)] = std::move(value);
    return out;
}

namespace detail {

// Splits "key=value;..." and undoes the braces: "Driver={a;b};PWD={x}}y}" gives Driver with a;b
// and PWD with x}y. Repeated keys are kept. A key without "=" or an unclosed brace raises
// InvalidProcedureCall.
std::vector<std::pair<std::string, std::string>> connectionAttributes(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ';' || text[pos] == ' ')) ++pos;
        if (pos >= text.size()) break;
        const std::size_t eq = text.find('=', pos);
        if (eq == std::string::npos) qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "The connection text is not complete.");
        std::string key = text.substr(pos, eq - pos);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::size_t at = eq + 1;
        std::string value;
        if (at < text.size() && text[at] == '{') {
            ++at;
            bool closed = false;
            while (at < text.size()) {
                if (text[at] == '}') {
                    if (at + 1 < text.size() && text[at + 1] == '}') {
                        value += '}';
                        at += 2;
                        continue;
                    }
                    // What stands between the closing brace and the next semicolon is skipped
                    // below.
                    ++at;
                    closed = true;
                    break;
                }
                value += text[at++];
            }
            if (!closed)
                qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "A value of the connection text has no closing brace.");
            while (at < text.size() && text[at] != ';') ++at;
        } else {
            const std::size_t end = text.find(';', at);
            value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end;
        }
        out.emplace_back(std::move(key), std::move(value));
        pos = at;
    }
    return out;
}

// Parses the text and writes it again, so "PWD={abc}" becomes "PWD=abc;" while "{a;b}" keeps its
// braces. A text with attributes ends in a semicolon, which lets a caller append another attribute
// directly.
std::string driverConnectionText(const std::string& text)
{
    std::string out;
    for (const auto& [key, value] : connectionAttributes(text)) {
        // Braces only where the value needs them: not every driver reads them.
        const bool plain = value.find_first_of(";{}=") == std::string::npos &&
                           (value.empty() || (value.front() != ' ' && value.back() != ' '));
        out += key + "=";
        if (plain) {
            out += value;
        } else {
            out += '{';
            for (const char c : value) {
                out += c;
                if (c == '}') out += '}';
            }
            out += '}';
        }
        out += ';';
    }
    return out;
}

}  // namespace detail

std::string redactPassword(const std::string& text)
{
    // Folding works byte by byte, so positions found in this copy fit the original text.
    // "UID=a;Pwd=b;DB=c" becomes "UID=a;Pwd=***;DB=c".
    const std::string lowered = lower(text);
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t hit = std::string::npos;
        std::size_t keyLength = 0;
        // The nearer of the two keys is taken, so that no earlier password is passed over.
        for (const char* key : {"pwd=", "password="}) {
            const std::size_t found = lowered.find(key, pos);
            if (found != std::string::npos && found < hit) {
                hit = found;
                keyLength = std::char_traits<char>::length(key);
            }
        }
        if (hit == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, hit + keyLength - pos);
        std::size_t end = hit + keyLength;
        if (end < text.size() && text[end] == '{') {
            // A braced value ends at the first "}" that is not doubled.
            ++end;
            while (end < text.size()) {
                if (text[end] == '}') {
                    if (end + 1 < text.size() && text[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else {
            while (end < text.size() && text[end] != ';' && text[end] != '\r' && text[end] != '\n') ++end;
        }
        out += "***";
        pos = end;
    }
    return out;
}

void registerProvider(const std::string& name, ProviderFactory factory)
{
    Providers& p = providers();
    std::lock_guard lock(p.mutex);
    // A second registration under the same name, in whatever case, replaces the first.
    p.factories[lower(name)] = std::move(factory);
}

ConnectionPtr Open(const std::string& connectionString, const OpenOptions& options)
{
    std::map<std::string, std::string> attributes;
    try {
        attributes = parseConnectionString(connectionString);
    } catch (const qlm::Error& e) {
        // A malformed text is reported under the code of a failed connection, with the parser's
        // description kept.
        qlm::raise(ErrConnect, kSource, e.description());
    }
    const auto provider = attributes.find("provider");
    if (provider == attributes.end()) return detail::openOdbc(connectionString, attributes, options);
    const std::string name = lower(provider->second);
    if (name == "quillmar.spreadsheet") return detail::openWorkbook(attributes, options);
    // The factory is copied under the lock and called after its release. A slow open then blocks
    // no other thread, and a factory may itself call Open or registerProvider without a deadlock.
    ProviderFactory factory;
    {
        Providers& p = providers();
        std::lock_guard lock(p.mutex);
        const auto found = p.factories.find(name);
        if (found != p.factories.end()) factory = found->second;
    }
    if (!factory)
        qlm::raise(ErrNoDriver, kSource,
                   "The provider " + qlm::outsideText(provider->second) + " is not available on this system.");
    return factory(attributes, options);
}

}  // namespace DataAccess
