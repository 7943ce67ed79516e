// The first-page checks of Jet files on synthetic headers (4 KB pages that
// the tests build, not databases), and the Jet reader's mapping of raw
// field bytes to values.

#include "JetHeaderCodec.h"
#include "JetReader.h"

#include "OlderRunFile.h"

#include "qlmt4Converter/Converter.h"
#include "qlmt4Converter/OlderRunReader.h"

#include "CoreInterfaces/RunConverter.h"
#include "CoreUtility/CoreUtility.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4objs/Services.h"
#include "qlm/Component.h"

#include "qlm/Error.h"
#include "qlmtest/FuzzSeeds.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace qlmt4Converter;
namespace fs = std::filesystem;

// A first page as the Jet engine writes it: signature, version byte and the
// enciphered header block holding the password (and, for Jet 4, the
// creation date whose whole part masks it).
std::string jetPage(int version, const std::u16string& password, double created = 39447.5,
                    const char* signature = "Standard Jet DB")
{
    // Version 0 gets a page of 2048 bytes, any other version byte 4096. The page starts zeroed, so
    // whatever is not written below reads as zero.
    std::string page(version == 0 ? 2048 : 4096, '\0');
    page[1] = 1;
    // strlen leaves out the terminator; the zeroed page already ends the signature.
    std::memcpy(page.data() + 4, signature, std::strlen(signature));
    page[jet::kVersionOffset] = static_cast<char>(version);
    auto* bytes = reinterpret_cast<std::uint8_t*>(page.data());
    const bool jet4 = version == 1;
    // Some noise in the block, as real headers have.
    for (std::size_t i = jet::kBlockOffset; i < jet::kBlockOffset + jet::kBlockLengthJet4; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    // The noise must not reach the password field: what the password leaves unused has to be zero,
    // or a short password would be read back with extra characters.
    std::memset(bytes + jet::kPasswordOffset, 0, jet4 ? jet::kPasswordLengthJet4 : jet::kPasswordLengthJet3);
    if (jet4) {
        // The date goes in before passwordMask is called, because the mask is computed from these
        // bytes.
        std::memcpy(bytes + jet::kDateOffset, &created, sizeof created);
        for (std::size_t i = 0; i < password.size(); ++i) {
            // UTF-16 with the low byte first: the section sign U+00A7 is stored as A7 00.
            bytes[jet::kPasswordOffset + 2 * i] = static_cast<std::uint8_t>(password[i]);
            bytes[jet::kPasswordOffset + 2 * i + 1] = static_cast<std::uint8_t>(password[i] >> 8);
        }
        const auto mask = jet::passwordMask(bytes);
        // The four mask bytes repeat over the whole field, not just over the characters, so the
        // zero padding is masked too. An empty password therefore does not leave a zero field in a
        // Jet 4 page.
        for (std::size_t i = 0; i < jet::kPasswordLengthJet4; ++i) bytes[jet::kPasswordOffset + i] ^= mask[i % 4];
    } else {
        for (std::size_t i = 0; i < password.size(); ++i)
            bytes[jet::kPasswordOffset + i] = static_cast<std::uint8_t>(password[i]);  // Latin-1 range
    }
    // The block is still plain here, so decoding it enciphers it. That relies on decodeBlock
    // undoing itself when applied twice, and it has to come last, since the steps above read and
    // write plain bytes.
    jet::decodeBlock(bytes, jet4);
    return page;
}

// Fifteen UTF-16 units, against sixteen bytes in UTF-8, because the section sign takes two bytes
// there. The two constants must be changed together, and they must agree with the installation's
// password setting, or the truncation cases of WhatCannotBeReadConvertsToNothing would stop at the
// password.
const std::u16string kPassword = u"Qm4$vR8!zKp2wX\u00A7";
const std::string kPasswordUtf8 = "Qm4$vR8!zKp2wX\xC2\xA7";

TEST(JetHeader, PasswordsOfJet3AndJet4)
{
    struct Case {
        const char* what;
        int version;
        std::u16string stored;
        // The expected password is UTF-8. A lone A7 byte is the section sign in Latin-1 but not
        // valid UTF-8, so it must not match.
        std::string expected;
        // The two empty cases are not symmetric: a file without a password matches whatever is
        // expected, while an empty expected password does not match a stored one.
        bool matches;
    };
    const Case cases[] = {
        {"Jet 4, right", 1, kPassword, kPasswordUtf8, true},
        {"Jet 4, wrong", 1, kPassword, "Qm4$vR8!zKp2wX", false},
        {"Jet 4, empty expected", 1, kPassword, "", false},
        {"Jet 4, none stored", 1, u"", kPasswordUtf8, true},
        {"Jet 4, only the section sign", 1, u"\u00A7", "\xC2\xA7", true},
        {"Jet 4, section sign read as Latin-1 bytes", 1, u"\u00A7", "\xA7", false},
        {"Jet 4, twenty characters", 1, u"abcdefghijklmnopqrst", "abcdefghijklmnopqrst", true},
        {"Jet 3, right", 0, kPassword, kPasswordUtf8, true},
        {"Jet 3, wrong case", 0, kPassword, "qm4$vR8!zKp2wX\xC2\xA7", false},
        {"Jet 3, none stored", 0, u"", "anything", true},
        {"Jet 3, only the section sign", 0, u"\u00A7", "\xC2\xA7", true},
        {"Jet 3, a character Windows-1252 lacks", 0, u"a", "\xE2\x88\x9E", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JetHeader header = readJetHeader(jetPage(c.version, c.stored));
        EXPECT_EQ(header.engine, c.version == 1 ? JetHeader::Engine::Jet4 : JetHeader::Engine::Jet3);
        // The stored password is compared before any matching, so a fault in decoding shows apart
        // from one in converting the expected text.
        EXPECT_EQ(header.password, c.stored);
        EXPECT_EQ(passwordMatches(header, c.expected), c.matches);
    }
}

TEST(JetHeader, TheCreationDateMasksTheJet4Password)
{
    // The same password under two creation dates is stored differently and
    // still read back.
    const std::string a = jetPage(1, kPassword, 36526.0), b = jetPage(1, kPassword, 45000.25);
    // Only the 40 bytes of the password field are compared, room for twenty UTF-16 units. Whole
    // pages would differ anyway, through the date itself.
    EXPECT_NE(a.substr(jet::kPasswordOffset, 40), b.substr(jet::kPasswordOffset, 40));
    EXPECT_EQ(readJetHeader(a).password, kPassword);
    EXPECT_EQ(readJetHeader(b).password, kPassword);
    // A damaged date far outside any range gives no mask instead of failing.
    EXPECT_NO_THROW(readJetHeader(jetPage(1, u"x", 1e300)));
}

TEST(JetHeader, FilesThatAreNotJet3OrJet4AreRefused)
{
    qlmtest::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        // A file counts as damaged only once its signature and version byte are recognised. The
        // cut at 0x60 keeps both and gives ErrDamaged; the empty file has neither and gives
        // ErrNotOlderRun.
        std::int32_t error;
    };
    const Case cases[] = {
        {"ACE 12", jetPage(2, u"", 0, "Standard ACE DB"), ErrNotOlderRun},
        {"a later version byte", jetPage(3, u""), ErrNotOlderRun},
        {"no signature", std::string(4096, 'x'), ErrNotOlderRun},
        {"empty", std::string(), ErrNotOlderRun},
        {"cut inside the header block", jetPage(1, kPassword).substr(0, 0x60), ErrDamaged},
        {"cut inside the first page", jetPage(1, kPassword).substr(0, 3000), ErrDamaged},
        {"wrong password", jetPage(1, u"other"), ErrWrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("case.mdb");
        qlmtest::writeFile(path, c.bytes);
        try {
            checkJetFile(path, kPasswordUtf8);
            // This failure does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const qlm::Error& error) {
            EXPECT_EQ(error.number(), c.error) << error.description();
            // Neither the expected password nor the one stored in the file may appear in a
            // message, whatever the reason for the refusal.
            EXPECT_EQ(error.description().find(kPasswordUtf8), std::string::npos);
            EXPECT_EQ(error.description().find("other"), std::string::npos);
        }
    }
    // Two further pages make the file three whole pages long, 12288 bytes.
    qlmtest::writeFile(dir.file("right.mdb"), jetPage(1, kPassword) + std::string(2 * 4096, '\0'));
    EXPECT_NO_THROW(checkJetFile(dir.file("right.mdb"), kPasswordUtf8));
    EXPECT_TRUE(hasJetSignature(dir.file("right.mdb")));
}

TEST(JetFieldValues, RawBytesBecomeExactValues)
{
    // Copies the value's bytes as the host holds them, so the expectations below need a
    // little-endian host.
    const auto le = [](auto value) {
        std::string bytes(sizeof value, '\0');
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    const auto value = [](int type, const std::string& bytes, bool isNull = false) {
        // The length passed on is the real one of the bytes, which lets the cases below offer a
        // field too short for its type.
        return jet::fixedValue(type, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), isNull);
    };
    EXPECT_EQ(value(jet::Bool, "", false), OlderValue(std::int64_t{1}));  // the null-mask bit set: true
    // For a Bool the null flag is the value itself: set, it gives 0 and not a null, unlike the
    // Double further down.
    EXPECT_EQ(value(jet::Bool, "", true), OlderValue(std::int64_t{0}));
    // A Byte is unsigned: FE is 254, not -2.
    EXPECT_EQ(value(jet::Byte, "\xFE"), OlderValue(std::int64_t{254}));
    EXPECT_EQ(value(jet::Int, le(std::int16_t{-12345})), OlderValue(std::int64_t{-12345}));
    EXPECT_EQ(value(jet::LongInt, le(std::int32_t{-2000000000})), OlderValue(std::int64_t{-2000000000}));
    // The float is widened, not rounded to the nearest decimal: the result is 0.1f as a double,
    // about 0.1000000015, which differs from 0.1.
    EXPECT_EQ(value(jet::Float, le(0.1f)), OlderValue(static_cast<double>(0.1f)));
    EXPECT_EQ(value(jet::Double, le(0.1)), OlderValue(0.1));
    EXPECT_EQ(value(jet::Double, le(-1e-300)), OlderValue(-1e-300));
    // Money is an integer count of ten-thousandths: 123456789 / 10000 = 12345.6789.
    EXPECT_EQ(value(jet::Money, le(std::int64_t{123456789})), OlderValue(12345.6789));
    // A date stays a number of days with the time as its fraction: .75 is 18:00.
    EXPECT_EQ(value(jet::DateTime, le(39447.75)), OlderValue(39447.75));
    // The flag wins over the eight valid bytes that are present.
    EXPECT_TRUE(isNull(value(jet::Double, le(1.0), true)));
    EXPECT_TRUE(jet::isTextType(jet::Text));
    EXPECT_TRUE(jet::isTextType(jet::Memo));
    EXPECT_FALSE(jet::isTextType(jet::Double));

    // Gives 0 when nothing is thrown, so an accepted field shows up as a mismatch with the
    // expected error number.
    const auto errorOf = [&](int type, const std::string& bytes) {
        try {
            value(type, bytes);
        } catch (const qlm::Error& error) {
            return error.number();
        }
        return 0;
    };
    // A width that does not fit the type means a damaged file; a type that fixedValue does not
    // convert, as Ole and Numeric below, is a bad value, however many bytes it has.
    EXPECT_EQ(errorOf(jet::Double, le(std::int32_t{1})), ErrDamaged) << "a double of four bytes";
    EXPECT_EQ(errorOf(jet::LongInt, "\x01\x02"), ErrDamaged);
    EXPECT_EQ(errorOf(jet::Ole, "abc"), ErrBadValue);
    EXPECT_EQ(errorOf(jet::Numeric, std::string(17, '\0')), ErrBadValue);
}

}  // namespace

namespace {

// Jet files go to the converter's reader; what it cannot read converts to
// nothing and leaves the caller's template copy as it was.
class JetFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        target_ = dir_.file("converted.evx");
        fs::copy_file(TAL4objs::Utility::LocationsHelper()->DataPath() + "templates/ConversionTemplate.db", target_);
        // Read before any conversion, as the reference for the check that a failed one left the
        // target alone.
        templateBytes_ = qlmtest::readFile(target_);
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_.file(name);
        qlmtest::writeFile(path, bytes);
        return path;
    }
    qlmtest::TempDir dir_;
    std::string target_, templateBytes_;
};

TEST_F(JetFiles, GetMajorAsksTheConverterAboutJetFilesOnly)
{
    TAL4Utilities::Versions versions;
    // The password of the installation's setting.
    const std::string right = write("right.mdb", jetPage(1, kPassword) + std::string(3 * 4096, '\0'));
    const std::string wrong = write("wrong.mdb", jetPage(1, u"secret"));
    const std::string ace = write("later.accdb", jetPage(2, u"", 0, "Standard ACE DB"));
    const std::string xml = write("gen2.xml", "<?xml version=\"1.0\"?>\n<run><VERSION>2.0</VERSION></run>\n");
    // The explicit length of 20 keeps the embedded zero bytes; without it the string would end at
    // the first one and be empty. The content resembles a Jet header in layout, but its signature
    // is another.
    const std::string other = write("other.bin", std::string("\0\1\0\0Standard Foo DB\0", 20) + std::string(100, 'x'));
    // Jet files whose version cannot be read answer 3: the conversion then
    // says why.
    EXPECT_EQ(versions.GetMajor(right), 3);
    EXPECT_EQ(versions.GetMajor(wrong), 3);
    EXPECT_EQ(versions.GetMajor(ace), 3);
    EXPECT_EQ(versions.GetMajor(xml), 2);
    EXPECT_EQ(versions.GetMajor(other), 0);

    // The version itself comes from TemplateInfo through the converter's
    // reader, created by identifier.
    auto reader = qlm::query<CoreInterfaces::IOlderRunVersion>(qlm::createObject("qlmt4Converter.OlderRunVersion"));
    // An assertion that ends the test, as the reader is dereferenced below.
    ASSERT_NE(reader, nullptr);
    struct Case {
        // An SQL literal pasted into the INSERT, so the inner quotes decide between text and
        // number. Text may use a point or a comma: '3.0' gives 3.0 and '2,5' gives 2.5.
        const char* stored;
        std::optional<double> version;
    };
    for (const Case& c : {Case{"'3.0'", 3.0}, Case{"2.5", 2.5}, Case{"'2,5'", 2.5}, Case{"'three'", std::nullopt},
                          Case{"NULL", std::nullopt}}) {
        SCOPED_TRACE(c.stored);
        const std::string snapshot = dir_.file("snapshot.evr");
        olderrun::write(snapshot, std::string("INSERT INTO TemplateInfo (name, description, version) VALUES "
                                              "('t', 'd', ") + c.stored + ");");
        EXPECT_EQ(reader->TemplateVersion(snapshot), c.version);
    }
    // The reader answers with no version instead of throwing; for this same file GetMajor gives 3.
    EXPECT_EQ(reader->TemplateVersion(wrong), std::nullopt);
}

TEST_F(JetFiles, WhatCannotBeReadConvertsToNothing)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;  // the start of the message
    };
    // The order of the checks shows here: the wrong-password file is also a single page, yet the
    // password is reported and not the truncation. One whole page alone counts as truncated too.
    // In the next case 4096 + 12278 = 16374 bytes fall ten short of four pages.
    const Case cases[] = {
        {"wrong password", jetPage(1, u"secret"),
         "The run file of the older format cannot be opened: its database password does not match the setting "
         "OlderRunPassword."},
        {"a later format", jetPage(2, u"", 0, "Standard ACE DB"),
         "The file is a database of a later Access format, not a run file of the older format."},
        {"cut in its first page", jetPage(1, kPassword).substr(0, 1000),
         "The run file of the older format is truncated: its first page is incomplete."},
        {"a header and nothing else", jetPage(1, kPassword),
         "The run file of the older format is truncated: it does not end on a whole page."},
        {"a page cut short", jetPage(1, kPassword) + std::string(3 * 4096 - 10, '\0'),
         "The run file of the older format is truncated: it does not end on a whole page."},
        {"a header and empty pages", jetPage(1, kPassword) + std::string(8 * 4096, '\0'), "The run file of the older format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string older = write("older.mdb", c.bytes);
        qlmt4Converter::Converter converter;
        std::string error;
        EXPECT_FALSE(converter.Convert(older, target_, error));
        // rfind from position 0 tests for a prefix, so the last case can fix just the common
        // beginning of the message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(error.find(kPasswordUtf8), std::string::npos);
        // All cases share this target, so the check also assures that the next one starts from an
        // untouched template. With EXPECT_TRUE a failure does not print two whole database files.
        EXPECT_TRUE(qlmtest::readFile(target_) == templateBytes_);
    }
}

}  // namespace

namespace {

// The seeds of olderrun_fuzz: an older run that converts, Jet first pages,
// stored queries.
TEST(FuzzSeeds, OlderRuns)
{
    qlmtest::FuzzSeeds seeds("olderrun_fuzz");
    qlmtest::TempDir dir;
    const std::string older = dir.file("older.evr");
    olderrun::write(older, olderrun::functionFindingRun(6, true));
    const std::string target = dir.file("converted.evx");
    fs::copy_file(TAL4objs::Utility::LocationsHelper()->DataPath() + "templates/ConversionTemplate.db", target);
    qlmt4Converter::Converter converter;
    std::string error;
    // Proves that the snapshot seed is a run that converts, before it is written as one.
    ASSERT_TRUE(converter.Convert(older, target, error)) << error;
    // The last argument is a one-byte tag: 0 for whole files, 1 for single header pages, 2 for
    // queries. Zero needs the explicit std::string, since the literal "\0" would arrive as an
    // empty string.
    seeds.write("snapshot", qlmtest::readFile(older), std::string(1, '\0'));
    seeds.write("jet-file", jetPage(1, u"pw") + std::string(2 * 4096, '\0'), std::string(1, '\0'));
    seeds.write("jet4-page", jetPage(1, kPassword), "\x01");
    seeds.write("jet3-page", jetPage(0, kPassword), "\x01");
    seeds.write("query", "SELECT x, y FROM TrainData WHERE x > 0", "\x02");
    seeds.write("query-refused", "SELECT x FROM TrainData; DELETE FROM TrainData", "\x02");
    // One for each write above; a new seed has to raise this number.
    EXPECT_EQ(seeds.count(), 6);
}

}  // namespace
