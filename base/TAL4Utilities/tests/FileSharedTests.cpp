/*
 * Checks text saving, reading, temporary files, path splitting, prompts and the default message
 * box against a real file system, real processes and real Qt widgets. Whatever would limit, end or
 * kill a process runs in a forked child, which hands its result back as a report or as path lines
 * through a pipe, and the parent then judges what is left on disk. Prompt tests record what would
 * be shown, while the default display is answered by a timer from inside its modal loop.
 * Environment variables belong to the whole process, so a test that changes one puts it back at
 * its end.
 */
#include "TAL4Utilities/FileShared.h"

#include "Recording.h"

#include "CoreUtility/CoreUtility.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmtest/CrashTesting.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <sstream>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TAL4Utilities::FileShared;

TEST(FileShared, SaveTextFileWritesContentsAndOneLineEnd)
{
    qlmtest::TempDir dir;
    FileShared files;
    files.SaveTextFile("", dir.file("empty.txt"));
    // The line end belongs to text that is not empty: "" gives 0 bytes, while "abc" gives 5.
    EXPECT_EQ(fs::file_size(dir.file("empty.txt")), 0u);
    files.SaveTextFile("abc", dir.file("abc.txt"));
    EXPECT_EQ(qlmtest::readFile(dir.file("abc.txt")), "abc\r\n");
    // The new text is shorter than the old, so any remainder of "abc" would show in the
    // comparison.
    files.SaveTextFile("x", dir.file("abc.txt"), true);
    EXPECT_EQ(qlmtest::readFile(dir.file("abc.txt")), "x\r\n");
    try {
        files.SaveTextFile("abc", dir.file("no/such/folder.txt"));
        FAIL();
    } catch (const qlm::Error& e) {
        // A missing parent folder is an error with a number of its own, distinct from the 61 of a
        // disk that is full.
        EXPECT_EQ(e.number(), 76);
    }
}

TEST(FileShared, AFullDiskIsDiskFullAndTheNameIsShownClean)
{
    // A file-size limit stands in for the full disk: writes fail with EFBIG.
    qlmtest::TempDir dir;
    // The file name itself is 213 bytes, within the usual limit of 255 for one name, so the write
    // is what fails and not the name. It carries an escape character, a line feed and a byte that
    // is not valid UTF-8.
    const std::string name = dir.file(std::string("run\x1B[2J\n\xFF") + std::string(200, 'n') + ".txt");
    const auto r = qlmtest::crash::inChild([&] {
        // The limit holds for the process that sets it, hence the child. At 16 bytes it is well
        // below the 100 characters to be saved, so the save cannot complete.
        qlmtest::crash::limitFileSize(16);
        try {
            FileShared().SaveTextFile(std::string(100, 'x'), name);
        } catch (const qlm::Error& e) {
            // The report carries the text of the exception that ended the child, so number and
            // description are joined into one text for the parent to examine.
            throw std::runtime_error(std::to_string(e.number()) + " " + e.description());
        }
    });
    ASSERT_EQ(r.exitCode, 1) << r.report;
    // A search from the back that may only start at position 0 is a test for a prefix.
    EXPECT_EQ(r.report.rfind("61 Disk full: ", 0), 0u) << r.report;
    // The escape character and the byte FF each become U+FFFD, which is EF BF BD in UTF-8, and the
    // line feed becomes a space. The "[2J" stays, since without the escape character it is plain
    // text.
    EXPECT_NE(r.report.find("run\xEF\xBF\xBD[2J \xEF\xBF\xBDnnn"), std::string::npos) << r.report;
    // The message must not grow with the name, which has 200 letters of padding for this purpose.
    EXPECT_LT(r.report.size(), 2 * qlm::kOutsideTextLength);
}

TEST(FileShared, AFailedSaveLeavesTheOldFileAsItWas)
{
    // The old file is replaced only by a complete new one, whether or not the
    // caller asked for it to be deleted first; nothing else is left behind.
    qlmtest::TempDir dir;
    const std::string name = dir.file("results.txt");
    // Both rounds use the same path, so the second starts with the file that the first one
    // replaced.
    for (const bool deleteExisting : {false, true}) {
        // The mode 0600 set after this differs from the 0644 that a new file gets under the common
        // umask of 022, so a replacement that lost the old mode would be noticed below.
        qlmtest::writeFile(name, "the user's results\r\n");
        ::chmod(name.c_str(), 0600);
        const auto r = qlmtest::crash::inChild([&] {
            qlmtest::crash::limitFileSize(16);
            try {
                FileShared().SaveTextFile(std::string(100, 'x'), name, deleteExisting);
            } catch (const qlm::Error& e) {
                throw std::runtime_error(std::to_string(e.number()));
            }
        });
        EXPECT_EQ(r.report, "61") << deleteExisting;
        EXPECT_EQ(qlmtest::readFile(name), "the user's results\r\n") << deleteExisting;
        // The same save without the size limit goes through, which shows that the failure before
        // it left nothing that blocks a later one.
        FileShared().SaveTextFile("new", name, deleteExisting);
        EXPECT_EQ(qlmtest::readFile(name), "new\r\n");
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replaced file keeps its permissions";
        // The results file is the one entry allowed in the folder: a partial file left by the
        // failed save or by the good one would make it two.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

TEST(FileShared, ReadsLinesAndWholeFiles)
{
    qlmtest::TempDir dir;
    FileShared files;
    qlmtest::writeFile(dir.path() / "one.txt", "only\r\n");
    qlmtest::writeFile(dir.path() / "three.txt", "a\r\nb\nc\r\n");
    // Asking for more lines than there are gives those there are. ReadLines ends each line with
    // "\n", whether the file had "\r\n" or "\n".
    EXPECT_EQ(files.ReadLines(dir.file("one.txt"), 3), "only\n");
    EXPECT_EQ(files.ReadLines(dir.file("three.txt"), 2), "a\nb\n");
    EXPECT_EQ(files.ReadFirstLine(dir.file("three.txt")), "a\n");
    // For these readers a missing file is the same as an empty one: no exception, just an empty
    // text.
    EXPECT_EQ(files.ReadFirstLine(dir.file("missing.txt")), "");
    EXPECT_EQ(files.ReadToEnd(dir.file("missing.txt")), "");
    // Reading to the end keeps the bytes as they are, mixed line ends included, unlike the line
    // readers above.
    EXPECT_EQ(files.ReadToEnd(dir.file("three.txt")), "a\r\nb\nc\r\n");
    // The text set beforehand shows that a failed OpenFile leaves the caller's string alone; the
    // result tells a missing file from an empty one.
    std::string contents = "untouched";
    EXPECT_FALSE(files.OpenFile(dir.file("missing.txt"), contents));
    EXPECT_EQ(contents, "untouched");
    EXPECT_TRUE(files.OpenFile(dir.file("one.txt"), contents));
    EXPECT_EQ(contents, "only\r\n");
}

TEST(FileShared, GetFileAsStringOfAMissingFileCreatesNothing)
{
    qlmtest::TempDir dir;
    FileShared files;
    // Starting at -1 makes sure that both the 53 and the later 0 are really written by the call.
    std::int16_t error = -1;
    EXPECT_EQ(files.GetFileAsString(dir.file("missing.txt"), error), "");
    EXPECT_EQ(error, 53);
    EXPECT_FALSE(fs::exists(dir.file("missing.txt")));
    // The explicit length of 3 is needed because a plain literal would end at the zero byte, and
    // the test is that the byte in the middle comes through.
    qlmtest::writeFile(dir.path() / "a.txt", std::string("x\0y", 3));
    EXPECT_EQ(files.GetFileAsString(dir.file("a.txt"), error), std::string("x\0y", 3));
    // Success resets the number left by the failed call before, so a caller can reuse the
    // variable.
    EXPECT_EQ(error, 0);
}

TEST(FileShared, TemporaryFilesAreCreatedPrivatelyAndExclusively)
{
    FileShared files;
    const std::string folder = files.GetTemporaryPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string a = files.GetTempFilePath();
    const std::string b = files.GetUniqueTempFilePath();
    EXPECT_NE(a, b);
    // In the process's session folder, never loose in the temporary folder.
    const std::string session = files.PathWithoutFileName(a);
    EXPECT_EQ(session.rfind(folder + "session-", 0), 0u) << a;
    // Six characters stand between "session-" and the slash, as in a mkdtemp template; the length
    // is compared because the characters themselves vary.
    EXPECT_EQ(session.size(), folder.size() + std::string("session-XXXXXX/").size()) << a;
    // The process number in the name ties a file to the process that made it.
    EXPECT_EQ(a.rfind(session + "TAL" + std::to_string(::getpid()), 0), 0u) << a;
    EXPECT_EQ(files.PathWithoutFileName(b), session);
    for (const auto& path : {a, b}) {
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;  // the file exists, empty, ours alone
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        fs::remove(path);
    }
    // Unlike the two calls above, this one makes no file. It returns a free name in a new folder
    // of its own, so the caller can create the file there with the extension it needs.
    const std::string fresh = files.GetNewTempFilePath("evx");
    EXPECT_FALSE(fs::exists(fresh));
    // The path is session folder, own folder, file, hence two steps up. parent_path drops the
    // closing slash, which PathWithoutFileName keeps, so it is added again.
    EXPECT_EQ(fs::path(fresh).parent_path().parent_path().string() + "/", session) << fresh;
    EXPECT_EQ(files.FileExtension(fresh), "evx");
    ASSERT_EQ(::stat(files.PathWithoutFileName(fresh).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder was made for this one name, so it goes as a whole.
    fs::remove_all(files.PathWithoutFileName(fresh));

    const std::string saved = files.SaveToTempFile("abc");
    // The text passes through with the same closing line end that SaveTextFile adds.
    EXPECT_EQ(qlmtest::readFile(saved), "abc\r\n");
    fs::remove(saved);
}

// What a forked child wrote into the pipe until it ended; status receives
// how it ended.
std::string childsLines(pid_t child, int pipeEnds[2], int& status)
{
    ::close(pipeEnds[1]);
    // A pipe reports its end only when every copy of its write end is closed. The parent's copy is
    // closed first, or the loop below would wait for ever after the child has ended.
    std::string text;
    char buffer[4096];
    // Reading comes before waiting: a child that fills the pipe would block in its write while the
    // parent waits for it to end.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    // A signal can interrupt the wait before the child has ended. Without the repeat, status would
    // stay unset and the child would not be reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return text;
}

// What a process leaves of its temporary files goes when it exits; a
// forked child that exits takes none of its parent's with it.
TEST(FileShared, TemporaryFilesLeftOverGoAtExit)
{
    FileShared files;
    // Made before the fork, so the children inherit whatever the process remembers of this file.
    // That is what puts the check at the end to the test.
    const std::string parents = files.GetTempFilePath();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        // A process of its own, as the program is: files made, one removed
        // by its user, the others left for the exit.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            FileShared own;
            // Paths go one to a line: the temporary file, the saved file, then the fresh file and
            // its folder, four in all.
            std::string made = own.GetTempFilePath() + "\n" + own.SaveToTempFile("abc") + "\n";
            const std::string fresh = own.GetNewTempFilePath("evx");
            qlmtest::writeFile(fresh, "run");
            made += fresh + "\n" + own.PathWithoutFileName(fresh) + "\n";
            // This file is gone before the exit, so the clean-up meets a path that no longer
            // exists. It is left out of the list.
            const std::string used = own.GetTempFilePath();
            fs::remove(used);
            // _Exit runs no exit handlers, and its code 2 reaches the parent as a failure of the
            // write.
            if (::write(pipeEnds[1], made.data(), made.size()) != static_cast<ssize_t>(made.size())) std::_Exit(2);
            // The clean-up under test happens in a normal exit, so this must be std::exit; _Exit
            // would skip it.
            std::exit(0);
        }
        int status = 0;
        ::waitpid(grandchild, &status, 0);
        // The child in between only passes the grandchild's code on, with 3 for an end by a
        // signal. It leaves through _Exit so as not to run exit handlers or the rest of the test
        // program.
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
    }
    int status = 0;
    const std::string made = childsLines(child, pipeEnds, status);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::istringstream lines(made);
    int count = 0;
    for (std::string path; std::getline(lines, path); ++count) EXPECT_FALSE(fs::exists(path)) << path;
    // Without the count, an empty pipe would pass the loop above with nothing checked.
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(fs::exists(parents)) << "the parent's own file stays";
    fs::remove(parents);
}

// A session killed before it removed its temporary files leaves them in its
// session folder, which the next start removes with them: nothing of theirs
// stays in the temporary folder.
TEST(FileShared, TemporaryFilesOfAKilledSessionGoWithItsSessionFolder)
{
    FileShared files;
    const std::string folder = files.GetTemporaryPath();
    ASSERT_FALSE(folder.empty());
    // Names the entries that lie directly in the temporary folder outside any session folder.
    const auto loose = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            if (!entry.path().filename().string().starts_with("session-")) names.push_back(entry.path().string());
        return names;
    };
    // Taken before the fork, so that anything the child puts loose into the folder shows as a
    // difference later.
    const auto before = loose();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        FileShared own;
        // Two files and the folder of a third name, which has no file yet; the parent expects
        // these three lines.
        const std::string made = own.GetTempFilePath() + "\n" + own.SaveToTempFile("abc") + "\n" +
                                 own.PathWithoutFileName(own.GetNewTempFilePath("evx")) + "\n";
        // The paths are in the pipe before the kill, and the pipe keeps them for the parent.
        // SIGKILL cannot be caught, so no clean-up runs in the child.
        if (::write(pipeEnds[1], made.data(), made.size()) != static_cast<ssize_t>(made.size())) std::_Exit(2);
        ::kill(::getpid(), SIGKILL);
        // Reached only if the signal was not sent. The parent then sees a normal exit, and its
        // check for an end by signal fails.
        std::_Exit(3);
    }
    int status = 0;
    const std::string text = childsLines(child, pipeEnds, status);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::istringstream lines(text);
    std::vector<std::string> made;
    for (std::string path; std::getline(lines, path);) made.push_back(path);
    ASSERT_EQ(made.size(), 3u) << text;
    // The files must still be there now, or their absence at the end would prove nothing about the
    // removal.
    for (const auto& path : made) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(loose(), before);
    auto helper = qlm::createObjectAs<CoreUtility::IFileHelper>("CoreUtility.FileHelper");
    // At least one and not exactly one, since sessions killed earlier may have left folders that
    // go in the same call.
    EXPECT_GE(helper->RemoveStaleTemporaryFiles(), 1);
    for (const auto& path : made) EXPECT_FALSE(fs::exists(path)) << path;
}

TEST(FileShared, TemporaryPathRefusesAFolderOfSomeoneElse)
{
    qlmtest::TempDir dir;
    // A symbolic link planted where the private folder belongs is not used.
    const std::string base = dir.path().string();
    fs::create_directory(dir.path() / "elsewhere");
    // The link takes the name "quillmar-" plus the user number below the folder that TMPDIR will
    // name, so the lookup meets it in place of a real folder.
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / ("quillmar-" + std::to_string(::getuid())));
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer only tells whether the variable was set at all.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", base.c_str(), 1);
    FileShared files;
    // The path lookup refuses with an empty text, while the call below, which has to deliver a
    // file, throws.
    EXPECT_EQ(files.GetTemporaryPath(), "");
    try {
        files.GetTempFilePath();
        // ADD_FAILURE lets the test go on to restore TMPDIR; FAIL would return from here with the
        // changed value in place.
        ADD_FAILURE();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 2600);
        EXPECT_EQ(e.source(), "Win32Calls_GetTempFilePath");
        EXPECT_EQ(e.description(), "Error creating temporary file.");
    }
    // A variable that was not set before is removed again, since an empty TMPDIR is not the same
    // as none.
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(FileShared, SplitsPaths)
{
    FileShared files;
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* withoutExtension;
        const char* extension;
    };
    // Both slash and backslash end a folder. The extension follows the last point of the whole
    // path, so "/a.d/b" splits into "/a" and "d/b". Without a point, as in "b", the whole text
    // counts as the extension and nothing is left before it.
    const Case cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "b.txt", "C:\\a\\b", "txt"},
        {"/runs/b.txt", "/runs/", "b.txt", "/runs/b", "txt"},
        {"b.txt", "", "b.txt", "b", "txt"},
        {"b", "", "b", "", "b"},
        {"/a.d/b", "/a.d/", "b", "/a", "d/b"},  // the point of the folder counts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files.PathWithoutFileName(c.path), c.folder) << c.path;
        EXPECT_EQ(files.FileNameFromPath(c.path), c.name) << c.path;
        EXPECT_EQ(files.FileNameWithoutExtension(c.path), c.withoutExtension) << c.path;
        EXPECT_EQ(files.FileExtension(c.path), c.extension) << c.path;
    }
    // A closing separator is added only where none stands, and a backslash counts as one. The
    // empty path becomes "/", which names the root folder, so callers must mind an empty input.
    EXPECT_EQ(files.NormalizePath(""), "/");
    EXPECT_EQ(files.NormalizePath("/a"), "/a/");
    EXPECT_EQ(files.NormalizePath("/a/"), "/a/");
    EXPECT_EQ(files.NormalizePath("C:\\a\\"), "C:\\a\\");
}

TEST(FileShared, FileExistsFindsOrdinaryFilesOnly)
{
    qlmtest::TempDir dir;
    FileShared files;
    qlmtest::writeFile(dir.path() / "data.csv", "1");
    qlmtest::writeFile(dir.path() / ".hidden", "1");
    EXPECT_TRUE(files.FileExists(dir.file("data.csv")));
    // The name may be a pattern, and one match is enough.
    EXPECT_TRUE(files.FileExists(dir.file("*.csv")));
    EXPECT_FALSE(files.FileExists(dir.file("*.txt")));
    // A name with a leading point is not found even when given exactly.
    EXPECT_FALSE(files.FileExists(dir.file(".hidden")));
    EXPECT_FALSE(files.FileExists(dir.path().string()));
    EXPECT_FALSE(files.FileExists(""));
}

TEST(FileShared, CharacterTests)
{
    FileShared files;
    for (const char* c : {",", " ", ";", "\t", "|"}) EXPECT_TRUE(files.IsSeparator(c)) << c;
    // The test is for exactly one character: two separators in a row and the empty text both fail.
    for (const char* c : {",,", ".", "", "a"}) EXPECT_FALSE(files.IsSeparator(c)) << c;
    for (const char* c : {",", ".", ";", ":"}) EXPECT_TRUE(files.IsPunctuation(c)) << c;
    // The two sets overlap in the comma and the semicolon, but a space or "|" only separates.
    for (const char* c : {" ", "..", "|"}) EXPECT_FALSE(files.IsPunctuation(c)) << c;
}

TEST(FileShared, GridAndReplaceQuestion)
{
    struct Grid : TAL4Utilities::IGridText {
        int Rows() const override { return 3; }
        int Cols() const override { return 3; }
        // Each cell spells its own position, so "12" is row 1, column 2, and a mix-up of rows and
        // columns would show.
        std::string TextMatrix(int r, int c) const override { return std::to_string(r) + std::to_string(c); }
    } grid;
    qlmtest::TempDir dir;
    FileShared files;
    // The two last arguments are the first row and column to save. Starting at 1 and 1 leaves out
    // row 0 and column 0 of the 3 by 3 grid.
    files.SaveGridToTextFile(grid, dir.file("g.txt"), false, 1, 1);
    EXPECT_EQ(qlmtest::readFile(dir.file("g.txt")), "11\t12\r\n21\t22\r\n");

    tal4test::RecordingScope recording;
    recording.display->answer = TAL4Utilities::mb::AnswerNo;
    EXPECT_FALSE(files.ReplaceFile("a.evx"));
    recording.display->answer = TAL4Utilities::mb::AnswerYes;
    EXPECT_TRUE(files.ReplaceFile("a.evx"));
    ASSERT_EQ(recording.display->shown.size(), 2u);
    EXPECT_EQ(recording.display->shown[0].text, "Replace the file a.evx?");
    // 36 is 4 + 32, the Yes and No buttons with the question icon.
    EXPECT_EQ(recording.display->shown[0].style, 36);
    EXPECT_EQ(recording.display->shown[0].caption, "Quillmar 4.0");
}

TEST(Prompt, ShowsWithItsCaptionAndPassesStylesThrough)
{
    tal4test::RecordingScope recording;
    TAL4Utilities::Prompt prompt;
    EXPECT_EQ(prompt.AppName(), "Quillmar 4.0");
    // 7 is the answer of No and 6 that of Yes; PromptQuestion turns them into false and true.
    recording.display->answer = 7;
    EXPECT_FALSE(prompt.PromptQuestion("Go?"));
    recording.display->answer = 6;
    EXPECT_TRUE(prompt.PromptQuestion("Go?"));
    // The new caption applies to the prompts after it; the ones already recorded keep theirs.
    prompt.AppName("Other");
    recording.display->answer = 4;
    EXPECT_EQ(prompt.PromptShow("Retry?", 5 + 48), 4);
    prompt.PromptInfo("Done");
    ASSERT_EQ(recording.display->shown.size(), 4u);
    EXPECT_EQ(recording.display->shown[0].style, 36);
    EXPECT_EQ(recording.display->shown[0].caption, "Quillmar 4.0");
    // Entry 2 is the third prompt, shown with 5 + 48 = 53: PromptShow adds nothing to the style
    // and returns the answer as a number.
    EXPECT_EQ(recording.display->shown[2].style, 53);
    EXPECT_EQ(recording.display->shown[2].caption, "Other");
    EXPECT_EQ(recording.display->shown[3].style, 64);
    EXPECT_EQ(recording.display->shown[3].text, "Done");
}

}  // namespace

namespace {

// The default display: a real message box, answered by pressing one of its buttons.
int answerDefaultBox(const std::string& text, int style, QMessageBox::StandardButton press, const char* shot)
{
    // With null set, messageDisplay gives the built-in display, whatever a test before this one
    // had installed.
    TAL4Utilities::setMessageDisplay(nullptr);
    QTimer timer;
    // Show does not return until the box is closed, so the press has to come from a timer that
    // fires inside the box's own event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up at the first tick; the timer simply tries again 10 ms later.
        if (!box) return;
        // Stopped before the click, so that no further tick acts on a box that is closing.
        timer.stop();
        EXPECT_EQ(box->windowTitle(), "Caption");
        EXPECT_EQ(box->text().toStdString(), text);
        qlmtest::screenshot(*box, shot);
        box->button(press)->click();
    });
    timer.start(10);
    return TAL4Utilities::messageDisplay()->Show(text, style, "Caption");
}

TEST(MessageDisplay, TheDefaultDisplayShowsAMessageBoxAndAnswersItsButton)
{
    // The style 3 + 32 offers Yes, No and Cancel; the same box is answered twice to see two
    // different codes, 7 and 2.
    EXPECT_EQ(answerDefaultBox("Save the run?", 3 + 32, QMessageBox::No, "MessageDisplay_yes_no_cancel"), 7);
    EXPECT_EQ(answerDefaultBox("Save the run?", 3 + 32, QMessageBox::Cancel, "MessageDisplay_cancel"), 2);
    EXPECT_EQ(answerDefaultBox("Really?", 36, QMessageBox::Yes, "MessageDisplay_question"), 6);
    EXPECT_EQ(answerDefaultBox("Stopped.", 16, QMessageBox::Ok, "MessageDisplay_stop"), 1);
    EXPECT_EQ(answerDefaultBox("Again?", 5 + 48, QMessageBox::Retry, "MessageDisplay_retry"), 4);
}

}  // namespace

namespace {

// A file of the line "x,y" and a second line of `length` bytes, most of it
// a hole, so that the file takes no room on disk.
std::string sparseLongLine(const qlmtest::TempDir& dir, const std::string& name, std::int64_t length)
{
    const std::string path = dir.file(name);
    qlmtest::writeFile(path, "x,y\n1,");
    const int fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    // The first line with its line feed takes 4 bytes, so a file of 4 + length bytes has a second
    // line of exactly length bytes. Growing the file this way fills it with zero bytes, none of
    // which ends the line.
    EXPECT_EQ(::ftruncate(fd, 4 + length), 0);
    ::close(fd);
    return path;
}

}  // namespace

TEST(FileShared, DataFileProblemNamesWhatIsNotADataFileWithoutBlockingOnIt)
{
    qlmtest::TempDir dir;
    const std::string pipe = dir.file("pipe.csv");
    // Opening a named pipe for reading normally blocks until a writer comes, and none ever does
    // here.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string zero = dir.file("zero.csv");
    // The link has an ordinary file name, but its target never ends, so a reader that went by the
    // name would not finish. The message must give the kind of the target.
    fs::create_symlink("/dev/zero", zero);
    const std::string folder = dir.file("folder.csv");
    fs::create_directory(folder);
    const std::string fine = dir.file("fine.csv");
    qlmtest::writeFile(fine, "a,b\r\n1,2\r\n3,4");
    const std::string longLine = sparseLongLine(dir, "long.csv", FileShared::MaxLineBytes + 1);
    // The limit itself is allowed: MaxLineBytes passes and one byte more is refused.
    const std::string atLimit = sparseLongLine(dir, "at-limit.csv", FileShared::MaxLineBytes);
    const auto notRegular = [](const std::string& path, const std::string& kind) {
        return "\"" + path + "\" is " + kind + ", not a regular file: only a regular file can be loaded.";
    };
    struct Case {
        std::string path;
        std::string message;
    };
    // An empty message means no objection. A missing file gets one too, so the caller still has to
    // deal with a failed open.
    const Case cases[] = {
        {pipe, notRegular(pipe, "a named pipe")},
        {zero, notRegular(zero, "a device")},
        {folder, notRegular(folder, "a folder")},
        {longLine, "Line 2 of \"" + longLine +
                       "\" is longer than 64 MB, the longest line a data file may have: it is not loaded."},
        {atLimit, ""},
        {fine, ""},
        {dir.file("missing.csv"), ""},
    };
    FileShared files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case has its own five seconds, and the watchdog's text names the path that hangs.
        qlmtest::HangWatchdog guard(std::chrono::seconds(5), "DataFileProblem of " + c.path);
        EXPECT_EQ(files.DataFileProblem(c.path), c.message);
    }
    // The readers of first lines and whole files return at once too: nothing
    // of a file that is not a regular one, the lines before a long line.
    for (const std::string& path : {pipe, zero, folder}) {
        SCOPED_TRACE(path);
        qlmtest::HangWatchdog guard(std::chrono::seconds(5), "reading " + path);
        EXPECT_EQ(files.ReadLines(path, 2), "");
        std::string contents = "untouched";
        EXPECT_FALSE(files.OpenFile(path, contents));
        EXPECT_EQ(contents, "untouched");
    }
    qlmtest::HangWatchdog guard(std::chrono::seconds(5), "reading the first lines of a long line");
    // The line that is too long is dropped whole and not cut, and the good line before it is kept.
    EXPECT_EQ(files.ReadLines(longLine, 2), "x,y\n");
    // The last line of the file has no line end but is returned with one, like the others.
    EXPECT_EQ(files.ReadLines(fine, 5), "a,b\n1,2\n3,4\n");
}
