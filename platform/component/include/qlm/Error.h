#pragma once
// The one exception type of the system: a numbered error with a source and a
// description, as every library raises and every entry point handles.

#include <cstdint>
#include <stdexcept>
#include <string>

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

}  // namespace qlm
