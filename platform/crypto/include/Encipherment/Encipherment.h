#pragma once
// Encipherment of short texts (the models' item strings) with a key text.
// Plain C++ over OpenSSL: no Qt and no other library of the system, so the
// native code generator can link it too. Raising forms for callers that use
// the system's numbered errors are in Encipherment/Raising.h.
//
// The enciphered form is one line of text:
//     "QLME1:" + base64( salt | iv | ciphertext | tag )
// - salt: 16 random bytes; iv: 8 random bytes (both new for every call, so
//   two encipherments of one text differ);
// - keys: PBKDF2-HMAC-SHA256 of the key text's bytes with the salt and
//   kIterations rounds gives 56 bytes: the first 24 are the Triple DES key
//   (three-key DES-EDE3), the other 32 the HMAC key;
// - ciphertext: DES-EDE3-CBC of the text's bytes with PKCS#7 padding;
// - tag: HMAC-SHA256 over the marker, salt, iv and ciphertext
//   (encrypt-then-MAC). Deciphering checks the tag first, in constant time,
//   and deciphers only a text whose tag is right; the padding is checked too.
// base64 is the standard alphabet with "=" padding and no line breaks.
//
// So a changed, cut or foreign text, or a wrong key, fails with a status and
// never yields a text. Keys and texts never appear in messages or logs.

#include <cstdint>
#include <string>
#include <string_view>

namespace Encipherment {

inline constexpr std::string_view kMarker = "QLME1:";
inline constexpr int kIterations = 2000;

enum class Status : int {
    Ok = 0,
    NotEnciphered = 1,         // the text does not begin with the marker
    UnsupportedVersion = 2,    // the marker of a later version of this form
    Malformed = 3,             // not base64, or too short to hold salt, iv, a block and the tag
    AuthenticationFailed = 4,  // the tag does not match: a wrong key or a changed text
    CipherFailure = 5,         // the cipher library failed (or memory ran out)
};

// The numbered errors of Raising.h: kErrorBase + the status.
inline constexpr std::int32_t kErrorBase = 31000;

// What went wrong, for messages; never names the key or the text.
const char* Describe(Status status) noexcept;
inline std::int32_t ErrorNumber(Status status) noexcept
{
    return kErrorBase + static_cast<std::int32_t>(status);
}

// True when the text begins with the marker of this form (any version).
bool IsEnciphered(std::string_view text) noexcept;

// Enciphers any text, the empty one included. On failure enciphered is empty.
Status Encipher(std::string_view plain, std::string_view key, std::string& enciphered) noexcept;
// The text back; on failure plain is empty.
Status Decipher(std::string_view enciphered, std::string_view key, std::string& plain) noexcept;

}  // namespace Encipherment
