/*
 * Drives ErrorsShared with a small error document and checks what is shown, what is logged and
 * what is returned. The fixture writes the document to a temporary directory, points the data and
 * state variables there and records prompts in place of showing them. Creating a handler loads the
 * document, Handle then looks up a context and number, and the tests read the recording and the
 * log file afterwards. Later tests damage or remove the document, load the one that ships with the
 * program and replace the prompt.
 */
#include "TAL4Utilities/ErrorsShared.h"

#include "Recording.h"

#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <regex>

namespace {

using TAL4Utilities::ErrorsShared;
using tal4test::RecordingScope;

// The main part holds shared messages, of which id 1 is the generic one, the ctx parts hold
// messages for one context, and other holds those found when the context lacks the number. Entries
// 7 to 11 each stand for a special case, named in their text. {CRLF} becomes a line break when
// shown.
constexpr const char* Fixture = R"(<?xml version="1.0"?>
<errors title="Test Title" log="Errors.txt">
  <main>
    <err id="1" mode="0" style="16">Generic{CRLF}message</err>
    <err id="5" mode="0" style="48">Main five</err>
  </main>
  <ctx id="Form_Load">
    <err id="13" mode="0" style="64">Type{CRLF}mismatch</err>
    <err id="-5" mode="0" style="48">Negative</err>
    <err id="7" mode="-1" style="16">Silent</err>
    <err id="8" mode="2" style="16">Always logged</err>
    <err id="9" mode="0" style="16" main="5">Uses main five</err>
    <err id="10" mode="0" style="16" main="77">Main missing</err>
    <err id="11" mode="0" style="abc">Bad style</err>
  </ctx>
  <ctx id="Run's_Save"><err id="1" mode="0" style="0">Quoted context</err></ctx>
  <other>
    <err id="53" mode="0" style="32">Other file not found</err>
    <err id="54" mode="-1" style="16">Other silent</err>
  </other>
</errors>)";

class ErrorsSharedTest : public ::testing::Test {
protected:
    // Has to come before a handler is created, because the constructor already reads the document
    // and takes the log name from it.
    void SetUp() override
    {
        setenv("QUILLMAR_DATA_DIR", dir.path().c_str(), 1);
        setenv("QUILLMAR_STATE_DIR", (dir.path() / "logs").c_str(), 1);
        qlmtest::writeFile(dir.path() / "en-us.errors.xml", Fixture);
    }
    void TearDown() override
    {
        unsetenv("QUILLMAR_DATA_DIR");
        unsetenv("QUILLMAR_STATE_DIR");
    }
    // A missing file counts as an empty log, so a test can check that nothing was written without
    // a case of its own.
    std::string log() const
    {
        const auto path = dir.path() / "logs" / "Errors.txt";
        return std::filesystem::exists(path) ? qlmtest::readFile(path) : std::string();
    }
    static int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // Moves on by one character after a hit, so overlapping matches would count too. The texts
        // searched for here cannot overlap with themselves.
        for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
        return n;
    }

    // GoogleTest builds a new fixture object for each test, so documents and logs do not leak from
    // one test to the next.
    qlmtest::TempDir dir;
    RecordingScope recording;
};

TEST_F(ErrorsSharedTest, LoadingTakesTitleAndLogFromTheDocument)
{
    ErrorsShared handler;
    EXPECT_EQ(handler.MessageTitle(), "Test Title");
    // The document names a bare file, and the handler puts it below the state directory.
    EXPECT_EQ(handler.LogPath(), (dir.path() / "logs").string() + "/Errors.txt");
    EXPECT_EQ(handler.BaseErrHandlerErrNumber(), 40000);
    EXPECT_EQ(handler.BaseErrNumber(), 40100);
    // Sets a title that differs from the document, so that a reload can be told from a value that
    // was merely kept.
    handler.MessageTitle("Other");
    // Setting the path does not load anything yet. Reading it does, which is why the next line is
    // more than a getter check.
    handler.ErrorListPath(dir.file("en-us.errors.xml"));
    EXPECT_EQ(handler.ErrorListPath(), dir.file("en-us.errors.xml"));
    EXPECT_EQ(handler.MessageTitle(), "Test Title");  // the read reloaded the document
}

TEST_F(ErrorsSharedTest, ReportsByContextAndNumber)
{
    // A row gives the call, the expected answer, the prompt and the number of log blocks of both
    // kinds. The style is compared only when a text is expected, so the 0 beside a nullptr has no
    // meaning.
    struct Case {
        const char* context;
        int number;
        bool logToFile;
        bool answer;
        const char* shownText;  // nullptr: nothing shown
        int style;
        int handledBlocks;
        int unhandledBlocks;
    };
    // The answer is true whenever an entry was found, even a silent one, and false when the number
    // or context is unknown. The unknown cases write a block whether or not logging was asked for,
    // as the last row shows.
    const Case cases[] = {
        {"Form_Load", 13, false, true, "Type\r\nmismatch", 64, 0, 0},
        {"Form_Load", 13, true, true, "Type\r\nmismatch", 64, 1, 0},
        {"Form_Load", -5, false, true, "Negative", 48, 0, 0},
        {"Form_Load", 7, true, true, nullptr, 0, 0, 0},              // mode -1: nothing at all
        {"Form_Load", 8, false, true, "Always logged", 16, 1, 0},    // mode 2 logs by itself
        {"Form_Load", 8, true, true, "Always logged", 16, 2, 0},     // and once more when asked
        {"Form_Load", 9, false, true, "Main five", 48, 0, 0},        // fourth attribute: a main message
        {"Form_Load", 10, false, true, "Generic\r\nmessage", 16, 0, 0},  // missing main: generic, stop icon
        {"Form_Load", 53, true, true, "Other file not found", 32, 1, 0},
        {"Form_Load", 54, true, true, nullptr, 0, 0, 0},
        {"Form_Load", 99, true, false, "Generic\r\nmessage", 16, 0, 1},  // listed context, unknown number
        {"Nowhere", 13, true, false, nullptr, 0, 0, 1},                 // unknown context: log only
        {"Run's_Save", 1, false, true, "Quoted context", 0, 0, 0},      // a quote in the context
        {"Form_Load' or '1'='1", 13, false, false, nullptr, 0, 0, 1},    // no XPath splicing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context) + " " + std::to_string(c.number));
        // The log is appended to and the recording is shared by the loop, so both are emptied
        // first; otherwise the counts would add up over the rows.
        std::filesystem::remove(dir.path() / "logs" / "Errors.txt");
        recording.display->shown.clear();
        ErrorsShared handler;
        EXPECT_EQ(handler.Handle(c.number, "Src", "Desc", c.context, c.logToFile), c.answer);
        if (c.shownText) {
            // An assertion, because the lines below read element 0. It also fails when one call
            // shows two prompts.
            ASSERT_EQ(recording.display->shown.size(), 1u);
            EXPECT_EQ(recording.display->shown[0].text, c.shownText);
            EXPECT_EQ(recording.display->shown[0].style, c.style);
            EXPECT_EQ(recording.display->shown[0].caption, "Test Title");
        } else {
            EXPECT_TRUE(recording.display->shown.empty());
        }
        const std::string text = log();
        // Both kinds of block end with the same line, so its count is the sum of the two. Number 8
        // with logging asked for gives 2 + 0, number 99 gives 0 + 1.
        EXPECT_EQ(count(text, "END OF ERROR"), c.handledBlocks + c.unhandledBlocks);
        EXPECT_EQ(count(text, " - Unhandled Error "), c.unhandledBlocks);
    }
}

TEST_F(ErrorsSharedTest, WritesTheBlocksInTheirExactForm)
{
    ErrorsShared handler;
    handler.Handle(13, "Parser", "Bad value", "Form_Load", true);
    // Logging is not asked for here, yet the unknown context makes the handler write a block. It
    // is appended after the first one.
    handler.Handle(-7, "Parser", "Worse", "Nowhere");
    // The two open lines after each title take any text that is not empty. In the first block
    // {CRLF} stays as written, which keeps the message on one line in the log; the braces are
    // escaped since they mean repetition in a regular expression.
    const std::regex handled(
        "Test Title\r\n[^\r\n]+\r\n[^\r\n]+\r\nForm_Load\r\n13 - Type\\{CRLF\\}mismatch\r\nErr.Number: 13\r\n"
        "Err.Source: Parser\r\nErr.Description: Bad value\r\nEND OF ERROR\r\n\r\n"
        "Test Title - Unhandled Error \r\n[^\r\n]+\r\n[^\r\n]+\r\nLocation: Nowhere\r\nErr.Number: -7\r\n"
        "Err.Source: Parser\r\nErr.Description: Worse\r\nEND OF ERROR\r\n\r\n");
    // regex_match has to cover the whole log, so extra text before, between or after the two
    // blocks fails as well.
    EXPECT_TRUE(std::regex_match(log(), handled)) << log();
}

TEST_F(ErrorsSharedTest, OwnFailuresNeverReachTheCaller)
{
    ErrorsShared handler;
    // Starts as true so that the false checked below must come from the call.
    bool answer = true;
    // The entry exists, but its style is no number. The failure inside Handle is turned into the
    // outcome of an unknown error: the generic message, an unhandled block and the answer false.
    EXPECT_NO_THROW(answer = handler.Handle(11, "Src", "Desc", "Form_Load"));  // style "abc"
    EXPECT_FALSE(answer);
    ASSERT_EQ(recording.display->shown.size(), 1u);
    EXPECT_EQ(recording.display->shown[0].text, "Generic\r\nmessage");
    EXPECT_EQ(recording.display->shown[0].style, 16);
    EXPECT_EQ(count(log(), " - Unhandled Error "), 1);
}

TEST_F(ErrorsSharedTest, AFailedReloadKeepsTheLoadedDocument)
{
    ErrorsShared handler;
    // Stands outside the try block because setting a path that does not exist must not throw. The
    // error comes with the read.
    handler.ErrorListPath(dir.file("missing.errors.xml"));
    try {
        handler.ErrorListPath();
        FAIL() << "expected 40000";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 40000);
        // The error names the handler itself as its source, which sets it apart from errors that
        // were passed in to be reported.
        EXPECT_EQ(e.source(), "ErrHandler");
        EXPECT_EQ(e.description(), "Error data not found.");
    }
    EXPECT_NE(log().find(" - ErrHandler - Error data not found.\r\n"), std::string::npos);
    // The document read before is still there.
    EXPECT_TRUE(handler.Handle(13, "Src", "Desc", "Form_Load"));

    // The file exists but its elements are not closed, so this is 40001 for unusable content and
    // not 40000 for a missing file.
    qlmtest::writeFile(dir.path() / "bad.errors.xml", "<errors title='x'><main>");
    handler.ErrorListPath(dir.file("bad.errors.xml"));
    try {
        handler.ErrorListPath();
        FAIL() << "expected 40001";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 40001);
        EXPECT_EQ(e.description(), "Invalid error data.");
    }
    EXPECT_NE(log().find(" - ErrHandler - Invalid error data.\r\n"), std::string::npos);
    EXPECT_TRUE(handler.Handle(13, "Src", "Desc", "Form_Load"));
    // The broken document had the title "x", and nothing of it may have been taken over.
    EXPECT_EQ(handler.MessageTitle(), "Test Title");
}

TEST_F(ErrorsSharedTest, DocumentsWithoutRootAttributesOrGenericMessageAreInvalid)
{
    ErrorsShared handler;
    // The first text lacks the log attribute, the second has no message with id 1 and the third
    // has another root element. All three are well-formed XML, so the checks go beyond parsing.
    for (const char* text : {"<errors title='only one'><main><err id='1' m='0' s='16'>g</err></main></errors>",
                             "<errors title='t' log='l'><main><err id='2' m='0' s='16'>g</err></main></errors>",
                             "<other/>"}) {
        qlmtest::writeFile(dir.path() / "x.errors.xml", text);
        handler.ErrorListPath(dir.file("x.errors.xml"));
        try {
            handler.ErrorListPath();
            // Records the failure and goes on, so the remaining documents are tried as well.
            ADD_FAILURE() << text;
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), 40001) << text;
        }
    }
}

// With no document there is no log name either, so the failure goes to a file with a built-in name
// in the state directory.
TEST_F(ErrorsSharedTest, CreationFailsWithoutTheErrorsFileAndLogsToTheDefaultLog)
{
    std::filesystem::remove(dir.path() / "en-us.errors.xml");
    try {
        // The throw comes from the constructor, so no handler exists afterwards and the log has to
        // be read by its path.
        ErrorsShared handler;
        FAIL() << "expected 40000";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 40000);
    }
    const std::string text = qlmtest::readFile(dir.path() / "logs" / "ErrorsShared.log");
    EXPECT_NE(text.find(" - ErrHandler - Error data not found.\r\n"), std::string::npos);
}

TEST_F(ErrorsSharedTest, AnEmptyLogPathBecomesTheDefaultLog)
{
    ErrorsShared handler;
    handler.LogPath("");
    // The context is unknown, so a block is written without being asked for, and the file it lands
    // in can be checked.
    handler.Handle(1, "S", "D", "Nowhere");
    EXPECT_EQ(handler.LogPath(), (dir.path() / "logs").string() + "/ErrorsShared.log");
    EXPECT_NE(qlmtest::readFile(handler.LogPath()).find("Location: Nowhere"), std::string::npos);
}

// The error object carries number, source and description, and the result must match a call of
// Handle with the three given singly.
TEST_F(ErrorsSharedTest, HandleErrorTakesTheErrorRecord)
{
    ErrorsShared handler;
    EXPECT_TRUE(handler.HandleError(qlm::Error(13, "Src", "Desc"), "Form_Load", true));
    EXPECT_NE(log().find("Err.Description: Desc"), std::string::npos);
}

// Creates the object by name and uses it through the interface, as callers do that do not know the
// class. The title shows that it loaded its document on creation.
TEST_F(ErrorsSharedTest, IsCreatedByItsIdentifierAsTheErrorHandler)
{
    auto handler = qlm::createObjectAs<CoreInterfaces::IErrorHandler>("TAL4Utilities.ErrorsShared");
    EXPECT_EQ(handler->MessageTitle(), "Test Title");
}

TEST(ErrorsDocument, TheShippedDocumentLoadsAndHoldsTheLibraryNumbers)
{
    // This test is outside the fixture and wants the document the program finds by default, so the
    // override must be gone. The logs still go to a temporary directory.
    unsetenv("QUILLMAR_DATA_DIR");
    qlmtest::TempDir logs;
    setenv("QUILLMAR_STATE_DIR", logs.path().c_str(), 1);
    ErrorsShared handler;
    EXPECT_EQ(handler.MessageTitle(), "Quillmar 4.0");
    EXPECT_EQ(handler.LogPath(), logs.path().string() + "/ErrorLog.txt");
    pugi::xml_document doc;
    // Parsed a second time straight from the source tree, because the handler offers no way to
    // look at single entries.
    ASSERT_TRUE(doc.load_file((qlmtest::sourceDir() / "data/en-us.errors.xml").c_str()));
    std::vector<int> numbers = {450, 93, 1001, 2600, 19000, 40000, 40001, 45101, 45102, 45103, -10000,
                                41000, 41001, 41002, 41004, 41005, 41007, 41009, 41010, 41011, 41012, 41013,
                                41014, 41015, 41017, 41018, 41019, 41020, 41023, 41024};
    for (int n : numbers) {
        // The id is compared as quoted text, for example err[@id='450'], which also works for the
        // negative number. The search is limited to other, since numbers there are not tied to one
        // context.
        const std::string path = "//errors/other/err[@id='" + std::to_string(n) + "']";
        const pugi::xml_node err = doc.select_node(path.c_str()).node();
        // Stops at the first missing number, as the two checks below would say nothing about an
        // empty node.
        ASSERT_TRUE(err) << n;
        EXPECT_FALSE(std::string(err.text().get()).empty()) << n;
        EXPECT_TRUE(err.attribute("style")) << n;
    }
    unsetenv("QUILLMAR_STATE_DIR");
}

}  // namespace

namespace {

TEST_F(ErrorsSharedTest, ShowsThroughTheGivenPrompt)
{
    // Shared with the handler, so the test can still read the recording after the call.
    auto own = std::make_shared<tal4test::RecordingDisplay>();
    ErrorsShared handler;
    handler.SetPrompt(own);
    handler.Handle(13, "S", "D", "Form_Load");
    ASSERT_EQ(own->shown.size(), 1u);
    EXPECT_EQ(own->shown[0].text, "Type\r\nmismatch");
    // The given prompt replaces the default one and is not added to it.
    EXPECT_TRUE(recording.display->shown.empty());
}

}  // namespace
