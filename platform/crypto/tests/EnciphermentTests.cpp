/*
 * Checks a text encipherment from both sides: what Encipher writes must come back unchanged
 * through Decipher under the same key, and a wrong key, damaged text or foreign text must give a
 * failure status and an empty result. Two small helpers supply the default key to the round-trip
 * and damage tests. A second group builds messages directly with OpenSSL and has Decipher read
 * them, so the byte layout is pinned independently of Encipher. The last test covers the forms
 * that raise qlm::Error instead of returning a status.
 */
#include "Encipherment/Encipherment.h"
#include "Encipherment/Raising.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

using Encipherment::Decipher;
using Encipherment::Encipher;
using Encipherment::Status;

namespace {

// A key text as the model storage builds it: the generation, then a fixed key.
const std::string kKey = "42" + std::string("Test-Item-Key-18ch");
const std::string kItems = "<itm i=0 t=1 g=0 l=3>2</itm><itm i=1 t=0 g=0 l=3>-1</itm><itm i=2 t=0 g=0 l=3>-2</itm>";

// Uses EXPECT because ASSERT macros need a function returning void; after a failure the caller
// still receives whatever is in out.
std::string encipher(std::string_view plain, std::string_view key = kKey)
{
    std::string out;
    EXPECT_EQ(Encipher(plain, key, out), Status::Ok);
    return out;
}

// Hands the status back unchecked, so a test can demand a particular failure.
Status decipher(std::string_view text, std::string& plain, std::string_view key = kKey)
{
    return Decipher(text, key, plain);
}

}  // namespace

TEST(Encipherment, RoundTripsTextsOfEverySize)
{
    // The sizes sit around the cipher's 8-byte block: 7 bytes leave room for one padding byte,
    // while 8, 16 and 24 need a whole block of padding. The text with zero bytes gives its length,
    // 6, since a plain C string would end at the first zero.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"one byte", "x"},
        {"one byte short of a block", "1234567"},
        {"one block", "12345678"},
        {"two blocks", "1234567890abcdef"},
        {"three blocks", std::string(24, 'z')},
        {"long", std::string(5000, 'q') + "end"},
        {"non-ASCII", "Grüße, Ωmega, 日本語 — “quoted”"},
        {"embedded zero bytes", std::string("a\0b\0\0c", 6)},
        {"item string", kItems},
    };
    for (const auto& [name, plain] : cases) {
        SCOPED_TRACE(name);
        const std::string text = encipher(plain);
        ASSERT_EQ(text.substr(0, Encipherment::kMarker.size()), Encipherment::kMarker);
        EXPECT_TRUE(Encipherment::IsEnciphered(text));
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=",
                                          Encipherment::kMarker.size()),
                  std::string::npos);
        // Shorter texts are left out: the empty string is found in any text, and a single "x" can
        // turn up in base64 by chance.
        if (plain.size() >= 8) {
            EXPECT_EQ(text.find(plain.substr(0, 8)), std::string::npos);
        }
        std::string back;
        ASSERT_EQ(decipher(text, back), Status::Ok);
        EXPECT_EQ(back, plain);
    }
}

TEST(Encipherment, TwoEnciphermentsOfOneTextDiffer)
{
    const std::string a = encipher(kItems);
    const std::string b = encipher(kItems);
    // The text carries its own salt and iv, so two results can differ under one key and both still
    // decipher.
    EXPECT_NE(a, b);
    std::string plainA, plainB;
    EXPECT_EQ(decipher(a, plainA), Status::Ok);
    EXPECT_EQ(decipher(b, plainB), Status::Ok);
    EXPECT_EQ(plainA, plainB);
}

TEST(Encipherment, AWrongKeyFailsCleanly)
{
    const std::string text = encipher(kItems);
    // In turn: another generation, no generation, an empty key, a trailing space, and one letter
    // in the other case.
    for (const std::string& key : {"43" + std::string("Test-Item-Key-18ch"), std::string("Test-Item-Key-18ch"),
                                   std::string(), kKey + " ", std::string("42Test-Item-Key-18cH")}) {
        SCOPED_TRACE(key);
        // Starts filled, so the check below proves that a failure clears the output rather than
        // leaving it untouched.
        std::string plain = "left over";
        EXPECT_EQ(decipher(text, plain, key), Status::AuthenticationFailed);
        EXPECT_TRUE(plain.empty());
    }
}

TEST(Encipherment, AnyChangedCharacterFailsCleanly)
{
    const std::string text = encipher("short items");
    // Starts behind the marker, because a changed marker has statuses of its own. The 11 bytes
    // here are padded to 16, so the message is 16 + 8 + 16 + 32 = 72 bytes, exactly 96 base64
    // characters. With no "=" at the end, each character carries six message bits and no change
    // can go unnoticed.
    for (std::size_t i = Encipherment::kMarker.size(); i < text.size(); ++i) {
        SCOPED_TRACE(i);
        for (char other : {'A', 'B', '/', '='}) {
            // Putting the same character back would leave the text valid.
            if (text[i] == other) continue;
            std::string changed = text;
            changed[i] = other;
            std::string plain;
            const Status status = decipher(changed, plain);
            EXPECT_TRUE(status == Status::AuthenticationFailed || status == Status::Malformed)
                << static_cast<int>(status);
            EXPECT_TRUE(plain.empty());
        }
    }
}

TEST(Encipherment, ATruncatedOrLengthenedTextFailsCleanly)
{
    const std::string text = encipher(kItems);
    for (std::size_t length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(length);
        std::string plain;
        // Cuts inside the marker and cuts behind it fail for different reasons, so only success is
        // ruled out.
        EXPECT_NE(decipher(text.substr(0, length), plain), Status::Ok);
        EXPECT_TRUE(plain.empty());
    }
    std::string plain;
    // The 86 bytes of kItems are padded to 88, giving a message of 144 bytes and 192 characters
    // without "=". Added "AAAA" is therefore still valid base64, with three more zero bytes. The
    // glued text below decodes to 288 bytes, whose middle part of 232 is a whole number of blocks,
    // so there the tag has to refuse it.
    EXPECT_NE(decipher(text + "AAAA", plain), Status::Ok);
    EXPECT_NE(decipher(text + "\n", plain), Status::Ok);
    // Two valid texts glued together are no valid text.
    EXPECT_NE(decipher(text + text.substr(Encipherment::kMarker.size()), plain), Status::Ok);
}

TEST(Encipherment, ForeignTextsAreTold)
{
    struct Case {
        const char* name;
        std::string text;
        Status status;
    };
    const std::string body = encipher(kItems).substr(Encipherment::kMarker.size());
    // Eight base64 characters decode to 6 bytes, far below the 56 that salt, iv and tag take by
    // themselves.
    const Case cases[] = {
        {"empty", "", Status::NotEnciphered},
        {"plain item text", kItems, Status::NotEnciphered},
        {"base64 without the marker", body, Status::NotEnciphered},
        {"marker in lower case", "qlme1:" + body, Status::NotEnciphered},
        {"a later version", "QLME2:" + body, Status::UnsupportedVersion},
        {"not base64", "QLME1:this is not base64!", Status::Malformed},
        {"base64 too short for a message", "QLME1:AAAAAAAA", Status::Malformed},
        {"marker only", "QLME1:", Status::Malformed},
        {"line breaks inside", "QLME1:" + body.substr(0, 40) + "\r\n" + body.substr(40), Status::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string plain = "left over";
        EXPECT_EQ(decipher(c.text, plain), c.status);
        EXPECT_TRUE(plain.empty());
    }
    EXPECT_FALSE(Encipherment::IsEnciphered(kItems));
    // A marker with another version number still counts as enciphered, so a later form is not
    // mistaken for plain text; a marker without a number does not.
    EXPECT_TRUE(Encipherment::IsEnciphered("QLME12:x"));
    EXPECT_FALSE(Encipherment::IsEnciphered("QLME:x"));
}

// The form is documented for other readers (the generated native code): a
// message built here from the description alone must decipher.
namespace {

// One derivation yields both keys: bytes 0 to 23 for the triple DES cipher, bytes 24 to 55 for the
// HMAC.
std::vector<unsigned char> deriveKeys(const std::string& key, const std::vector<unsigned char>& salt)
{
    std::vector<unsigned char> keys(56);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(key.data(), int(key.size()), salt.data(), int(salt.size()),
                                Encipherment::kIterations, EVP_sha256(), int(keys.size()), keys.data()),
              1);
    return keys;
}

// salt | iv | DES-EDE3-CBC(plain) | HMAC-SHA256(marker | salt | iv | ciphertext), base64, behind the marker.
std::string buildByHand(const std::string& plain, const std::string& key, bool padding, unsigned char lastByte = 0)
{
    const std::vector<unsigned char> salt(16, 0x5a);
    const std::vector<unsigned char> iv = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto keys = deriveKeys(key, salt);
    std::vector<unsigned char> input(plain.begin(), plain.end());
    // Without padding the input must fill whole blocks or EVP_EncryptFinal_ex fails; "1234567"
    // plus lastByte makes exactly 8, and lastByte stands where the padding byte would be.
    if (!padding) input.push_back(lastByte);
    std::vector<unsigned char> cipher(input.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, last = 0;
    EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, keys.data(), iv.data()), 1);
    // Must follow the init call, which sets up the context.
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    EXPECT_EQ(EVP_EncryptUpdate(ctx, cipher.data(), &n, input.data(), int(input.size())), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx, cipher.data() + n, &last), 1);
    EVP_CIPHER_CTX_free(ctx);
    // Drops the spare room before the tag is computed; otherwise those bytes would be
    // authenticated and sent as ciphertext.
    cipher.resize(std::size_t(n + last));

    std::vector<unsigned char> message(salt);
    message.insert(message.end(), iv.begin(), iv.end());
    message.insert(message.end(), cipher.begin(), cipher.end());
    // The tag covers the marker too, which ties a message to its version.
    std::vector<unsigned char> macInput(Encipherment::kMarker.begin(), Encipherment::kMarker.end());
    macInput.insert(macInput.end(), message.begin(), message.end());
    unsigned char tag[32];
    std::size_t tagSize = 0;
    EXPECT_NE(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keys.data() + 24, 32, macInput.data(),
                        macInput.size(), tag, sizeof tag, &tagSize),
              nullptr);
    message.insert(message.end(), tag, tag + tagSize);

    // Three bytes become four characters; the extra 8 hold a last partial group and the zero byte
    // EVP_EncodeBlock appends. A 64-byte message gets 92 places and needs 88 plus that zero, which
    // the returned length leaves out.
    std::string base64(message.size() / 3 * 4 + 8, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), message.data(),
                                        int(message.size()));
    base64.resize(std::size_t(written));
    return std::string(Encipherment::kMarker) + base64;
}

}  // namespace

TEST(Encipherment, TheFormIsTheDocumentedOne)
{
    std::string plain;
    ASSERT_EQ(decipher(buildByHand(kItems, kKey, true), plain), Status::Ok);
    EXPECT_EQ(plain, kItems);
    // Keys of every length the key derivation treats apart: shorter than
    // the hash's block, the block itself, longer (hashed first), the empty key.
    for (const std::size_t length : {0u, 1u, 20u, 63u, 64u, 65u, 130u}) {
        std::string key;
        // Stays within the printable codes 33 to 122, so the key never holds a zero byte.
        for (std::size_t i = 0; i < length; ++i) key += static_cast<char>('!' + (i * 7) % 90);
        SCOPED_TRACE("a key of " + std::to_string(length) + " characters");
        plain.clear();
        ASSERT_EQ(decipher(buildByHand(kItems, key, true), plain, key), Status::Ok);
        EXPECT_EQ(plain, kItems);
        EXPECT_EQ(decipher(buildByHand(kItems, key + "x", true), plain, key), Status::AuthenticationFailed);
    }
    // A message with the right tag whose padding is wrong is refused too.
    EXPECT_EQ(decipher(buildByHand("1234567", kKey, false, 0x00), plain), Status::AuthenticationFailed);
    // Padding bytes run from 1 to 8, so 0x00 and 0x09 lie just outside on either side. The status
    // is the one a wrong tag gives, so a caller cannot tell which check failed.
    EXPECT_EQ(decipher(buildByHand("1234567", kKey, false, 0x09), plain), Status::AuthenticationFailed);
    EXPECT_TRUE(plain.empty());
    // ... and the hand-built form with the padding byte itself is fine.
    ASSERT_EQ(decipher(buildByHand("1234567", kKey, false, 0x01), plain), Status::Ok);
    EXPECT_EQ(plain, "1234567");
}

TEST(Encipherment, RaisingFormsGiveNumberedErrorsWithoutKeyOrText)
{
    const std::string text = Encipherment::EncipherOrRaise(kItems, kKey);
    EXPECT_EQ(Encipherment::DecipherOrRaise(text, kKey), kItems);
    struct Case {
        std::string text;
        std::string key;
        std::int32_t number;
    };
    // Dropping four characters leaves 141 bytes, 85 of them ciphertext, which is no whole number
    // of blocks; the error is therefore the malformed one, 31003, and not 31004 as for a wrong
    // key.
    const Case cases[] = {
        {text, "7Test-Item-Key-18ch", 31004},
        {text.substr(0, text.size() - 4), kKey, 31003},
        {kItems, kKey, 31001},
        {"QLME9:AAAA", kKey, 31002},
        {"QLME1:@@@@", kKey, 31003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        try {
            Encipherment::DecipherOrRaise(c.text, c.key);
            ADD_FAILURE() << "no error";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.source(), "Encipherment");
            EXPECT_FALSE(e.description().empty());
            // This part is common to both keys used above, and "itm" occurs in each item, so a
            // message quoting either key or the plain text would be caught.
            EXPECT_EQ(e.description().find("Test-Item-Key"), std::string::npos);
            EXPECT_EQ(e.description().find("itm"), std::string::npos);
        }
    }
}
