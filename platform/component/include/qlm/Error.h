#pragma once
// The one exception type of the system: a numbered error with a source and a
// description, as every library raises and every entry point handles.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qlm {

class Error : public std::runtime_error {
public:
    Error(std::int32_t number, std::string source, std::string description);

    std::int32_t number() const noexcept { return number_; }
    const std::string& source() const noexcept { return source_; }
    const std::string& description() const noexcept { return description_; }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
};

// Well-known numbers raised by the platform layer itself.
namespace errc {
inline constexpr std::int32_t TypeMismatch = 13;          // a value that does not convert
inline constexpr std::int32_t Overflow = 6;               // a number outside the target's range
inline constexpr std::int32_t SubscriptOutOfRange = 9;    // a missing position or key
inline constexpr std::int32_t InvalidProcedureCall = 5;   // an argument that makes no sense
inline constexpr std::int32_t KeyAlreadyExists = 457;     // a duplicate collection key
inline constexpr std::int32_t CannotCreateObject = 429;   // a class or library that is not there
inline constexpr std::int32_t NoSuchInterface = 430;      // an object without the asked interface
inline constexpr std::int32_t NotFound = 53;              // a file that is not there
}  // namespace errc

[[noreturn]] void raise(std::int32_t number, std::string source, std::string description);

// Text from outside (a file name, a label or value read from a file, a
// driver's message) made fit to go into an error description, a message box
// or a log line: each byte that is not part of valid UTF-8 and each control
// character becomes U+FFFD (tab, carriage return and line feed become a
// blank), and the text is cut after maxCharacters characters, the cut
// marked by "…" when markCut is set. Only the inserted part is passed
// through this, never the message around it.
inline constexpr std::size_t kOutsideTextLength = 300;
std::string outsideText(std::string_view text, std::size_t maxCharacters = kOutsideTextLength, bool markCut = true);

}  // namespace qlm
