// The first page of a Jet database: signature, engine version and the
// stored database password.
//
// Layout (offsets from the start of the file): the signature at 4, the
// engine version byte at 0x14 (0 Jet 3, 1 Jet 4, 2 and above the later ACE
// formats), then from 0x18 a block of 126 (Jet 3) or 128 (Jet 4) bytes
// enciphered with RC4 under the fixed key 0x6b39dac7. Inside it the
// password sits at 0x42: 20 bytes of Windows-1252 text for Jet 3, 40 bytes
// of UCS-2 for Jet 4, where each byte is also XORed with the four bytes of
// the whole part of the creation date (a double at 0x72), little-endian.

#include "qlmt4Converter/OlderRunReader.h"
#include "JetHeaderCodec.h"

#include "qlm/Error.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace qlmt4Converter {

namespace {

constexpr char kJetSignature[] = "Standard Jet DB";
constexpr char kAceSignature[] = "Standard ACE DB";

// Windows-1252 bytes 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t fromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

[[noreturn]] void notJet(const std::string& why) { qlm::raise(ErrNotOlderRun, kSource, why); }

}  // namespace

namespace jet {

void rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length)
{
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::size_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::size_t a = 0, b = 0;
    for (std::size_t n = 0; n < length; ++n) {
        a = (a + 1) & 0xFF;
        b = (b + s[a]) & 0xFF;
        std::swap(s[a], s[b]);
        data[n] ^= s[(s[a] + s[b]) & 0xFF];
    }
}

void decodeBlock(std::uint8_t* page, bool jet4)
{
    rc4(kHeaderKey, sizeof kHeaderKey, page + kBlockOffset, jet4 ? kBlockLengthJet4 : kBlockLengthJet3);
}

std::array<std::uint8_t, 4> passwordMask(const std::uint8_t* decodedPage)
{
    double date = 0.0;
    std::memcpy(&date, decodedPage + kDateOffset, sizeof date);
    std::int32_t whole = 0;
    // A date outside the 32-bit range (a damaged header) gives no mask
    // rather than undefined behaviour.
    if (date > -2147483648.0 && date < 2147483648.0) whole = static_cast<std::int32_t>(date);
    const auto bits = static_cast<std::uint32_t>(whole);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24)};
}

}  // namespace jet

JetHeader readJetHeader(std::string_view firstPage)
{
    using namespace jet;
    if (firstPage.size() < 4 + sizeof kJetSignature) notJet("The file is not a run file of the older format.");
    const std::string_view signature = firstPage.substr(4, sizeof kJetSignature - 1);
    if (signature == kAceSignature)
        notJet("The file is a database of a later Access format, not a run file of the older format.");
    if (signature != kJetSignature) notJet("The file is not a run file of the older format.");
    if (firstPage.size() < kBlockOffset + kBlockLengthJet4)
        qlm::raise(ErrDamaged, kSource, "The run file of the older format is truncated: its first page is incomplete.");
    const auto version = static_cast<unsigned char>(firstPage[kVersionOffset]);
    if (version >= 2)
        notJet("The file is a database of a later Access format, not a run file of the older format.");
    JetHeader header;
    const bool jet4 = version == 1;
    header.engine = jet4 ? JetHeader::Engine::Jet4 : JetHeader::Engine::Jet3;
    header.pageSize = jet4 ? 4096 : 2048;

    std::array<std::uint8_t, kBlockOffset + kBlockLengthJet4> page{};
    std::memcpy(page.data(), firstPage.data(), page.size());
    decodeBlock(page.data(), jet4);
    if (jet4) {
        const auto mask = passwordMask(page.data());
        for (std::size_t i = 0; i < kPasswordLengthJet4; ++i) page[kPasswordOffset + i] ^= mask[i % 4];
        for (std::size_t i = 0; i + 1 < kPasswordLengthJet4; i += 2)
            header.password.push_back(static_cast<char16_t>(page[kPasswordOffset + i] |
                                                            (page[kPasswordOffset + i + 1] << 8)));
    } else {
        for (std::size_t i = 0; i < kPasswordLengthJet3; ++i)
            header.password.push_back(fromCp1252(page[kPasswordOffset + i]));
    }
    while (!header.password.empty() && header.password.back() == 0) header.password.pop_back();
    return header;
}

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            length = 2;
        } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
            code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            length = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < text.size()) {
            code = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                   ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            length = 4;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        i += length;
    }
    return out;
}

bool passwordMatches(const JetHeader& header, std::string_view expectedUtf8)
{
    if (header.password.empty()) return true;
    std::u16string expected = utf16FromUtf8(expectedUtf8);
    // Jet 3 keeps at most 20 characters; Jet 4 at most 20 as well.
    if (expected.size() > 20) expected.resize(20);
    if (header.engine == JetHeader::Engine::Jet3) {
        // Characters Windows-1252 cannot hold never match.
        for (char16_t& c : expected) {
            bool found = c < 0x80 || (c >= 0xA0 && c <= 0xFF);
            for (char16_t high : kCp1252High)
                if (high == c && high != 0xFFFD) found = true;
            if (!found) return false;
        }
    }
    return expected == header.password;
}

bool hasJetSignature(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[4 + sizeof kJetSignature] = {};
    if (!in.read(head, sizeof head)) return false;
    const std::string_view signature(head + 4, sizeof kJetSignature - 1);
    return signature == kJetSignature || signature == kAceSignature;
}

JetHeader checkJetFile(const std::string& path, std::string_view expectedUtf8)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) qlm::raise(ErrNotOlderRun, kSource, "The run file of the older format cannot be opened.");
    std::string page(4096, '\0');
    in.read(page.data(), static_cast<std::streamsize>(page.size()));
    page.resize(static_cast<std::size_t>(in.gcount()));
    JetHeader header = readJetHeader(page);
    if (page.size() < header.pageSize)
        qlm::raise(ErrDamaged, kSource, "The run file of the older format is truncated: its first page is incomplete.");
    if (!passwordMatches(header, expectedUtf8))
        qlm::raise(ErrWrongPassword, kSource,
                   "The run file of the older format cannot be opened: its database password does not match the "
                   "setting OlderRunPassword.");
    // A Jet file is whole pages, at least the header, the free-space map and
    // the system catalogue's definition.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size < 3 * header.pageSize || size % header.pageSize != 0)
        qlm::raise(ErrDamaged, kSource, "The run file of the older format is truncated: it does not end on a whole page.");
    return header;
}

}  // namespace qlmt4Converter
