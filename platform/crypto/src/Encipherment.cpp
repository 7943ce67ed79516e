#include "Encipherment/Encipherment.h"

// The key derivation hashes with the library's SHA-256 context itself (see
// deriveKeys), which OpenSSL 3 declares deprecated in favour of EVP.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace Encipherment {
namespace {

constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kIvSize = 8;
constexpr std::size_t kBlockSize = 8;
constexpr std::size_t kCipherKeySize = 24;
constexpr std::size_t kMacKeySize = 32;
constexpr std::size_t kTagSize = 32;
constexpr std::string_view kFamily = "QLME";  // the marker without its version
// Far above any item text; keeps every size within the cipher library's int.
constexpr std::size_t kMaxTextSize = std::size_t{1} << 28;

using Bytes = std::vector<unsigned char>;

// Key material that is wiped when it goes.
struct Keys {
    std::array<unsigned char, kCipherKeySize + kMacKeySize> bytes{};
    ~Keys() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    const unsigned char* cipherKey() const { return bytes.data(); }
    const unsigned char* macKey() const { return bytes.data() + kCipherKeySize; }
};

void wipe(std::string& s)
{
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

void wipe(Bytes& b)
{
    if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
    b.clear();
}

// PBKDF2-HMAC-SHA256 (RFC 8018), the same bytes as PKCS5_PBKDF2_HMAC with
// EVP_sha256(). The hash states after the key's inner and outer pads are made
// once and copied (a plain structure) for each of the 2 x kIterations HMACs
// of a block; the library's own form copies whole HMAC contexts through its
// providers for each, which costs more than the hashing itself (a model's
// items are enciphered in about half the time).
bool deriveKeys(std::string_view key, const unsigned char* salt, Keys& keys)
{
    constexpr std::size_t kHashBlock = SHA256_CBLOCK, kHashSize = SHA256_DIGEST_LENGTH;
    struct Secrets {
        unsigned char keyBlock[kHashBlock] = {}, pad[kHashBlock] = {};
        unsigned char u[kHashSize] = {}, t[kHashSize] = {};
        SHA256_CTX inner{}, outer{}, work{};
        ~Secrets() { OPENSSL_cleanse(this, sizeof *this); }
    } s;
    if (key.size() > kHashBlock) {
        if (!SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), s.keyBlock)) return false;
    } else if (!key.empty()) {
        std::memcpy(s.keyBlock, key.data(), key.size());
    }
    for (std::size_t i = 0; i < kHashBlock; ++i) s.pad[i] = s.keyBlock[i] ^ 0x36;
    if (!SHA256_Init(&s.inner) || !SHA256_Update(&s.inner, s.pad, kHashBlock)) return false;
    for (std::size_t i = 0; i < kHashBlock; ++i) s.pad[i] = s.keyBlock[i] ^ 0x5c;
    if (!SHA256_Init(&s.outer) || !SHA256_Update(&s.outer, s.pad, kHashBlock)) return false;
    // One HMAC of the state's message so far plus `size` bytes, into u.
    const auto finish = [&s](const unsigned char* data, std::size_t size) {
        if (!SHA256_Update(&s.work, data, size) || !SHA256_Final(s.u, &s.work)) return false;
        s.work = s.outer;
        return SHA256_Update(&s.work, s.u, kHashSize) && SHA256_Final(s.u, &s.work);
    };
    unsigned char* out = keys.bytes.data();
    std::size_t left = keys.bytes.size();
    for (std::uint32_t index = 1; left > 0; ++index) {
        const unsigned char counter[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                          static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        s.work = s.inner;
        if (!SHA256_Update(&s.work, salt, kSaltSize) || !finish(counter, sizeof counter)) return false;
        std::memcpy(s.t, s.u, kHashSize);
        for (int round = 1; round < kIterations; ++round) {
            s.work = s.inner;
            if (!finish(s.u, kHashSize)) return false;
            for (std::size_t i = 0; i < kHashSize; ++i) s.t[i] ^= s.u[i];
        }
        const std::size_t n = std::min(left, kHashSize);
        std::memcpy(out, s.t, n);
        out += n;
        left -= n;
    }
    return true;
}

// HMAC-SHA256 over the marker and the message bytes (salt, iv, ciphertext).
bool computeTag(const Keys& keys, const unsigned char* message, std::size_t size, unsigned char* tag)
{
    Bytes input(kMarker.size() + size);
    std::memcpy(input.data(), kMarker.data(), kMarker.size());
    if (size) std::memcpy(input.data() + kMarker.size(), message, size);
    std::size_t tagSize = 0;
    const unsigned char* done = EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keys.macKey(), kMacKeySize,
                                          input.data(), input.size(), tag, kTagSize, &tagSize);
    return done != nullptr && tagSize == kTagSize;
}

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
    ~CipherContext()
    {
        EVP_CIPHER_free(cipher);
        EVP_CIPHER_CTX_free(ctx);
    }
    bool ready() const { return ctx && cipher && EVP_CIPHER_get_key_length(cipher) == int(kCipherKeySize); }
};

// Runs the cipher over input into output (sized by the caller); answers the
// number of bytes written, or -1.
long runCipher(bool encrypt, const Keys& keys, const unsigned char* iv, const unsigned char* input,
               std::size_t size, unsigned char* output)
{
    CipherContext c;
    if (!c.ready()) return -1;
    if (EVP_CipherInit_ex2(c.ctx, c.cipher, keys.cipherKey(), iv, encrypt ? 1 : 0, nullptr) != 1) return -1;
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(c.ctx, output, &written, input, static_cast<int>(size)) != 1) return -1;
    if (EVP_CipherFinal_ex(c.ctx, output + written, &last) != 1) return -1;
    return static_cast<long>(written) + last;
}

std::string encodeBase64(const Bytes& bytes)
{
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict base64: whole groups of four, the alphabet only, "=" only at the end.
bool decodeBase64(std::string_view text, Bytes& out)
{
    if (text.empty() || text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!isBase64Char(text[i])) return false;
    out.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size()) return false;
    out.resize(out.size() - padding);
    // Only the one canonical spelling of these bytes is accepted, so that any
    // change to the text is a change to the message.
    return encodeBase64(out) == text;
}

Status encipher(std::string_view plain, std::string_view key, std::string& enciphered)
{
    if (plain.size() > kMaxTextSize) return Status::CipherFailure;
    const std::size_t cipherSize = (plain.size() / kBlockSize + 1) * kBlockSize;
    Bytes message(kSaltSize + kIvSize + cipherSize + kTagSize);
    unsigned char* salt = message.data();
    unsigned char* iv = salt + kSaltSize;
    unsigned char* body = iv + kIvSize;
    if (RAND_bytes(salt, static_cast<int>(kSaltSize + kIvSize)) != 1) return Status::CipherFailure;
    Keys keys;
    if (!deriveKeys(key, salt, keys)) return Status::CipherFailure;
    const long written = runCipher(true, keys, iv, reinterpret_cast<const unsigned char*>(plain.data()),
                                   plain.size(), body);
    if (written != static_cast<long>(cipherSize)) return Status::CipherFailure;
    if (!computeTag(keys, message.data(), message.size() - kTagSize, body + cipherSize))
        return Status::CipherFailure;
    enciphered.assign(kMarker);
    enciphered += encodeBase64(message);
    return Status::Ok;
}

Status decipher(std::string_view text, std::string_view key, std::string& plain)
{
    if (text.substr(0, kMarker.size()) != kMarker)
        return IsEnciphered(text) ? Status::UnsupportedVersion : Status::NotEnciphered;
    if (text.size() > kMaxTextSize * 2) return Status::Malformed;
    Bytes message;
    if (!decodeBase64(text.substr(kMarker.size()), message)) return Status::Malformed;
    if (message.size() < kSaltSize + kIvSize + kBlockSize + kTagSize) return Status::Malformed;
    const std::size_t cipherSize = message.size() - kSaltSize - kIvSize - kTagSize;
    if (cipherSize % kBlockSize != 0) return Status::Malformed;

    const unsigned char* salt = message.data();
    const unsigned char* iv = salt + kSaltSize;
    const unsigned char* body = iv + kIvSize;
    Keys keys;
    if (!deriveKeys(key, salt, keys)) return Status::CipherFailure;
    std::array<unsigned char, kTagSize> tag{};
    if (!computeTag(keys, message.data(), message.size() - kTagSize, tag.data())) return Status::CipherFailure;
    if (CRYPTO_memcmp(tag.data(), body + cipherSize, kTagSize) != 0) return Status::AuthenticationFailed;

    Bytes output(cipherSize + kBlockSize);
    const long written = runCipher(false, keys, iv, body, cipherSize, output.data());
    // With a right tag a bad padding means a text made with the right key
    // but not by this library: refused the same way.
    if (written < 0) {
        wipe(output);
        return Status::AuthenticationFailed;
    }
    plain.assign(reinterpret_cast<const char*>(output.data()), static_cast<std::size_t>(written));
    wipe(output);
    return Status::Ok;
}

}  // namespace

const char* Describe(Status status) noexcept
{
    switch (status) {
    case Status::Ok: return "The text was enciphered or deciphered.";
    case Status::NotEnciphered: return "The text is not an enciphered text.";
    case Status::UnsupportedVersion: return "The text was enciphered by a later version and cannot be read.";
    case Status::Malformed: return "The enciphered text is damaged or incomplete.";
    case Status::AuthenticationFailed:
        return "The enciphered text does not match its key: the key is wrong or the text was changed.";
    case Status::CipherFailure: return "The cipher failed.";
    }
    return "Unknown encipherment status.";
}

bool IsEnciphered(std::string_view text) noexcept
{
    if (text.substr(0, kFamily.size()) != kFamily) return false;
    std::size_t i = kFamily.size();
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > digits && i < text.size() && text[i] == ':';
}

Status Encipher(std::string_view plain, std::string_view key, std::string& enciphered) noexcept
{
    enciphered.clear();
    try {
        const Status status = encipher(plain, key, enciphered);
        if (status != Status::Ok) enciphered.clear();
        return status;
    } catch (const std::bad_alloc&) {
        enciphered.clear();
        return Status::CipherFailure;
    }
}

Status Decipher(std::string_view enciphered, std::string_view key, std::string& plain) noexcept
{
    wipe(plain);
    try {
        const Status status = decipher(enciphered, key, plain);
        if (status != Status::Ok) wipe(plain);
        return status;
    } catch (const std::bad_alloc&) {
        wipe(plain);
        return Status::CipherFailure;
    }
}

}  // namespace Encipherment
