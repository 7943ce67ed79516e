/*
 * Gives tests a controlled surrounding: temporary folders, file access, a guard against hangs, a
 * chosen locale, private user folders and the output of outside programs. applyTestLocale and
 * isolateUserFolders act through environment variables, so they must run before the libraries that
 * read those variables start up; child processes inherit the same settings. The file helpers throw
 * on failure, while commandOutput and pdfPageCount answer with an empty text or -1.
 */
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <langinfo.h>
#include <unistd.h>

namespace qlmtest {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::string tmpl = (fs::temp_directory_path() / "quillmar-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable string;
    // path_ is taken only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form does not throw for a folder that cannot be removed; an exception leaving
    // a destructor would end the program.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return (path_ / std::string(name)).string(); }

void writeFile(const fs::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

HangWatchdog::HangWatchdog(std::chrono::milliseconds limit, std::string what)
{
    // The test's name is taken here, on the test's own thread.
    std::string test;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    // done_ is the condition of the wait, so a spurious wake-up does not count as the end, and a
    // guard destroyed before the wait begins is noticed at once. Only running out of time leads to
    // the abort.
    thread_ = std::thread([this, limit, what = std::move(what), test = std::move(test)] {
        std::unique_lock lock(mutex_);
        if (ended_.wait_for(lock, limit, [this] { return done_; })) return;
        std::fprintf(stderr, "\nHANG: %s did not end within %lld ms%s%s; aborting\n", what.c_str(),
                     static_cast<long long>(limit.count()), test.empty() ? "" : " in ", test.c_str());
        std::fflush(stderr);
        std::abort();
    });
}

HangWatchdog::~HangWatchdog()
{
    {
        // done_ changes under the mutex, otherwise the notice could fall between the thread's test
        // of done_ and its sleep, and join would last until the limit.
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_one();
    thread_.join();
}

// Reads a number alike in every locale, since std::from_chars knows only the point. It accepts
// neither leading spaces nor a plus sign, so these are skipped here, and the whole rest must be
// consumed: " +1.5" gives 1.5, while "1,5" stops at the comma and throws.
double fixedNumber(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && text[begin] == ' ') ++begin;
    if (begin < text.size() && text[begin] == '+') ++begin;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data() + begin, end, value);
    if (result.ec != std::errc() || result.ptr != end)
        throw std::runtime_error("not a number in the fixed form: " + std::string(text));
    return value;
}

fs::path sourceDir()
{
    if (const char* s = std::getenv("QUILLMAR_SOURCE_DIR")) return s;
    return QUILLMAR_DEFAULT_SOURCE_DIR;
}

fs::path npmTestFile(std::string_view packageAndVersion, std::string_view file)
{
    return sourceDir() / ".testdata" / "npm" / packageAndVersion / file;
}

std::string npmTestFileMissing(const fs::path& path)
{
    if (fs::is_regular_file(path)) return {};
    return path.string() + " is missing: scripts/setup (its test group) fetches it from the npm registry";
}

fs::path outputDir()
{
    fs::path out = QUILLMAR_DEFAULT_TEST_OUTPUT;
    if (const char* s = std::getenv("QUILLMAR_TEST_OUTPUT")) out = s;
    fs::create_directories(out);
    return out;
}

namespace {

// The fonts every machine that scripts/setup prepared has: the DejaVu faces
// of fonts-dejavu-core. A test draws with them and no other, whatever else
// the machine has installed, so pictures, metrics and the family a generic
// name resolves to ("monospace", "sans-serif") are the same everywhere. The
// rendering rules are the ones a clean machine applies (slight hinting,
// grey antialiasing).
void useOnlyTheTestFonts(const std::string& root)
{
    const std::string conf = root + "/fonts.conf";
    writeFile(conf, R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>)" + root + R"(/cache/fontconfig</cachedir>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>sans</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>mono</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)");
    // With this variable set, fontconfig loads the file written above instead of the system's; it
    // must be set before fontconfig first reads its configuration.
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    unsetenv("FONTCONFIG_PATH");
}

}  // namespace

// The first call settles the folders; later ones return at once because root is static. Only the
// process that makes the folders registers their removal. One that adopts them from
// QUILLMAR_TEST_HOME relies on the other variables being inherited too.
void isolateUserFolders()
{
    static std::string root;
    if (!root.empty()) return;
    // A test program started again by a test of its own (a death test, a run
    // on one core) works in the folders of the one that started it, which
    // removes them: one that made its own and then died would leave them.
    if (const char* inherited = std::getenv("QUILLMAR_TEST_HOME"); inherited && *inherited && fs::is_directory(inherited)) {
        root = inherited;
        return;
    }
    // Named after the test program, so that a folder left by one that did
    // not end normally tells whose it was.
    std::error_code unread;
    const std::string program = fs::read_symlink("/proc/self/exe", unread).filename().string();
    std::string tmpl = (fs::temp_directory_path() / ("quillmar-home-" + (program.empty() ? std::string("test") : program) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root = tmpl;
    setenv("QUILLMAR_TEST_HOME", root.c_str(), 1);
    for (const char* sub : {"config", "state", "data", "cache", "runtime"}) fs::create_directories(root + "/" + sub);
    fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    useOnlyTheTestFonts(root);
    // atexit takes a plain function, so the lambda captures nothing and reaches the static root by
    // name. root was constructed before this registration, so it is destroyed only after the
    // handler has run.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(root, ec);
    });
}

std::string local(std::string_view text)
{
    // The decimal point is kept as a string because it may take more than one byte. Where it is a
    // comma, "1.5" becomes "1,5".
    const std::string point = QLocale::system().decimalPoint().toStdString();
    std::string out;
    for (const char c : text) out += c == '.' ? point : std::string(1, c);
    return out;
}

void applyTestLocale()
{
    const char* wanted = std::getenv("QUILLMAR_TEST_LOCALE");
    if (!wanted || !*wanted) return;
    // Creating a locale object tests that the locale is installed without changing the program's
    // current one; afterwards only environment variables are set.
    const locale_t locale = newlocale(LC_ALL_MASK, wanted, locale_t{});
    if (!locale) {
        std::fprintf(stderr, "The locale %s is not installed (scripts/setup generates it).\n", wanted);
        std::exit(2);
    }
    const bool comma = std::string_view(nl_langinfo_l(RADIXCHAR, locale)) == ",";
    freelocale(locale);
    setenv("LC_ALL", wanted, 1);
    if (comma) {
        setenv("QUILLMAR_EXPECT_COMMA_LOCALE", "1", 1);
        setenv("QUILLMAR_REQUIRE_COMMA_LOCALE", "1", 1);
    }
}

// The exit status is dropped, so a command that fails without output looks the same as one that
// could not be started: both give an empty string.
std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        // Inside single quotes the shell has no escape, so a quote closes the text, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

int pdfPageCount(const std::string& pdf)
{
    const std::string info = commandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    // The 6 skips "Pages:" itself, and atoi passes over the blanks that follow: "Pages:   12"
    // gives 12.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace qlmtest
