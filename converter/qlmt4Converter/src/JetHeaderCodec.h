#pragma once
// The pieces of the Jet first page that the header check and its tests
// share: offsets, the header's RC4 key and the password mask.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qlmt4Converter::jet {

inline constexpr std::size_t kVersionOffset = 0x14;
inline constexpr std::size_t kBlockOffset = 0x18;
inline constexpr std::size_t kBlockLengthJet3 = 126;
inline constexpr std::size_t kBlockLengthJet4 = 128;
inline constexpr std::size_t kPasswordOffset = 0x42;
inline constexpr std::size_t kPasswordLengthJet3 = 20;
inline constexpr std::size_t kPasswordLengthJet4 = 40;
inline constexpr std::size_t kDateOffset = 0x72;
inline constexpr std::uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

// RC4 over data in place (enciphering and deciphering are the same).
void rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length);
// Deciphers (or enciphers) the header block of a first page in place.
void decodeBlock(std::uint8_t* page, bool jet4);
// The Jet 4 password mask of a deciphered first page.
std::array<std::uint8_t, 4> passwordMask(const std::uint8_t* decodedPage);

}  // namespace qlmt4Converter::jet

namespace qlmt4Converter {
// UTF-16 of a UTF-8 text (malformed sequences become U+FFFD).
std::u16string utf16FromUtf8(std::string_view text);
}  // namespace qlmt4Converter
