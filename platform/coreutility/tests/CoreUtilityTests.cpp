#include "CoreUtility/CoreUtility.h"

#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using CoreUtility::IFileHelper;
using CoreUtility::ILocationsHelper;

std::shared_ptr<ILocationsHelper> locations()
{
    return qlm::createObjectAs<ILocationsHelper>("CoreUtility.LocationsHelper");
}

TEST(LocationsHelper, EveryFolderEndsWithASeparatorAndExists)
{
    unsetenv("QUILLMAR_DATA_DIR");
    unsetenv("QUILLMAR_STATE_DIR");
    auto loc = locations();
    for (const auto& folder : {loc->AppPath(), loc->ConfigPath(), loc->ResourcePath(), loc->LogPath(), loc->DataPath()}) {
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '/') << folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
    // The build tree's data folder is the mirror of data/.
    EXPECT_NE(loc->DataPath().find("share/quillmar/"), std::string::npos) << loc->DataPath();
    // The log folder follows XDG_STATE_HOME (the test main points it at a private folder).
    EXPECT_EQ(loc->LogPath(), std::string(std::getenv("XDG_STATE_HOME")) + "/quillmar/");
}

TEST(LocationsHelper, EnvironmentOverridesTheBaseFolders)
{
    qlmtest::TempDir dir;
    setenv("QUILLMAR_DATA_DIR", dir.path().c_str(), 1);
    setenv("QUILLMAR_STATE_DIR", (dir.path() / "logs").c_str(), 1);
    auto loc = locations();
    const std::string base = dir.path().string() + "/";
    EXPECT_EQ(loc->ConfigPath(), base);
    EXPECT_EQ(loc->ResourcePath(), base);
    EXPECT_EQ(loc->DataPath(), base);
    EXPECT_EQ(loc->LogPath(), base + "logs/");
    EXPECT_TRUE(std::filesystem::is_directory(base + "logs"));
    unsetenv("QUILLMAR_DATA_DIR");
    unsetenv("QUILLMAR_STATE_DIR");
}

TEST(FileHelper, SplitsPathsWithEitherSeparator)
{
    auto files = qlm::createObjectAs<IFileHelper>("CoreUtility.FileHelper");
    struct Case {
        const char* path;
        const char* name;
        const char* extension;
        const char* folder;
    };
    const Case cases[] = {
        {"/runs/a.evx", "a.evx", "evx", "/runs/"},
        {"C:\\runs\\b.c.evx", "b.c.evx", "evx", "C:\\runs\\"},
        {"mixed\\dir/c", "c", "", "mixed\\dir/"},
        {"plain.txt", "plain.txt", "txt", ""},
        {"/folder/", "", "", "/folder/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(files->GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(files->GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(files->GetFolder(c.path), c.folder) << c.path;
    }
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "x.evx", "x");
    EXPECT_TRUE(files->FileExists(dir.file("x.evx")));
    EXPECT_FALSE(files->FileExists(dir.file("y.evx")));
    EXPECT_FALSE(files->FileExists(dir.path().string()));  // a folder is no file
    EXPECT_FALSE(files->FileExists(""));
}

}  // namespace

TEST(FileHelper, NewTemporaryFilesAreUniquePrivateAndStayInTheTemporaryFolder)
{
    qlmtest::TempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    auto files = qlm::createObjectAs<IFileHelper>("CoreUtility.FileHelper");
    const std::string folder = locations()->TempPath();
    ASSERT_EQ(folder, dir.path().string() + "/quillmar-" + std::to_string(::getuid()) + "/");
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    const std::string a = files->NewTempFilePath("run", ".evx");
    const std::string b = files->NewTempFilePath("run", ".evx");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    for (const auto& path : {a, b}) {
        EXPECT_EQ(path.rfind(folder + "run", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".evx");
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A prefix or suffix naming a folder could place the file elsewhere: refused.
    EXPECT_EQ(files->NewTempFilePath("../x"), "");
    EXPECT_EQ(files->NewTempFilePath("x", "/y"), "");

    // A link planted where the private folder should be is not followed.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(dir.path() / "elsewhere");
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", folder.substr(0, folder.size() - 1));
    EXPECT_EQ(locations()->TempPath(), "");
    EXPECT_EQ(files->NewTempFilePath(), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "elsewhere"));
    unsetenv("TMPDIR");
}
