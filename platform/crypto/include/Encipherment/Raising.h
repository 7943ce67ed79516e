#pragma once
// Encipherment with the system's numbered errors: each failure raises
// qlm::Error with source "Encipherment", number kErrorBase + the status
// (31001 not enciphered, 31002 unsupported version, 31003 malformed,
// 31004 wrong key or changed text, 31005 cipher failure) and the status's
// description. Header only; the caller links ComponentRuntime.

#include "Encipherment/Encipherment.h"
#include "qlm/Error.h"

namespace Encipherment {

inline std::string EncipherOrRaise(std::string_view plain, std::string_view key)
{
    std::string out;
    const Status status = Encipher(plain, key, out);
    if (status != Status::Ok) qlm::raise(ErrorNumber(status), "Encipherment", Describe(status));
    return out;
}

inline std::string DecipherOrRaise(std::string_view enciphered, std::string_view key)
{
    std::string out;
    const Status status = Decipher(enciphered, key, out);
    if (status != Status::Ok) qlm::raise(ErrorNumber(status), "Encipherment", Describe(status));
    return out;
}

}  // namespace Encipherment
