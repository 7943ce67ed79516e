#pragma once
// Helpers shared by the tests of every deliverable.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class QWidget;

namespace qlmtest {

// A fresh folder removed again when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // path() / name, as a string.
    std::string file(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// Writes bytes exactly as given (no line-end translation).
void writeFile(const std::filesystem::path& path, std::string_view content);
std::string readFile(const std::filesystem::path& path);

// A number of a data file or of SQL in the fixed form ("." as the decimal
// point; leading blanks and "+" allowed), whatever locale the test program
// runs under: std::stod and printf follow the C locale, which QApplication
// sets from the environment ("5.1" read as 5 under de_DE). Anything else
// raises std::runtime_error.
double fixedNumber(std::string_view text);

// A number as the user types and reads it: the text with every "." replaced
// by the decimal separator of the user's locale (QLocale::system()).
std::string local(std::string_view text);

// What a shell command writes to its standard output (empty when it cannot
// start), and the page count pdfinfo gives for a PDF file (-1 without one).
std::string commandOutput(const std::string& command);
// The text as one word of a shell command (in single quotes).
std::string shellQuote(const std::string& text);
int pdfPageCount(const std::string& pdf);

// The repository's source folder and the build tree's test-output folder.
std::filesystem::path sourceDir();
std::filesystem::path outputDir();
// A file of the test data that scripts/setup's test group fetches from the
// npm registry (a package's files under .testdata/npm/<package>-<version>/),
// and what to do when it is missing (empty when it is there).
std::filesystem::path npmTestFile(std::string_view packageAndVersion, std::string_view file);
std::string npmTestFileMissing(const std::filesystem::path& path);

// Saves a picture of the widget as <output>/screenshots/<name>.png and
// returns the path, so a person can look at what the test showed.
std::filesystem::path screenshot(QWidget& widget, std::string_view name);

// Fails a hang rather than stalling the test run: when the scope that holds
// the guard has not ended within the limit, prints what hung (and the test
// that was running) to the standard error and aborts the process. It only
// catches a hang; it says nothing about speed, so give a generous limit.
//     qlmtest::HangWatchdog guard(std::chrono::seconds(5), "opening a truncated run");
class HangWatchdog {
public:
    HangWatchdog(std::chrono::milliseconds limit, std::string what);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// Called by the test mains: points the per-user folders (XDG config, state,
// data, cache) at a private temporary folder so that tests never read or
// write the user's own settings, and offers the tests only the DejaVu fonts
// (a private fontconfig configuration), so that a machine with more fonts
// draws the same pictures.
void isolateUserFolders();

// Called by the test mains before anything reads the locale: a program run
// a second time under a user's locale gets its name in QUILLMAR_TEST_LOCALE
// (CTest's ".de_DE" cases), which becomes the process's locale (LC_ALL);
// a decimal-comma locale also sets QUILLMAR_EXPECT_COMMA_LOCALE and
// QUILLMAR_REQUIRE_COMMA_LOCALE, so that the cases that look for the comma
// must find it. A locale the machine lacks ends the program with a message
// (scripts/setup generates de_DE.UTF-8).
void applyTestLocale();

}  // namespace qlmtest
