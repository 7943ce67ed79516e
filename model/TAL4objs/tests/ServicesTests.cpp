// The shared utility services and the library's log.
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"

#include "CoreUtility/CoreUtility.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace TAL4objs;

TEST(Services, RunsShareTheServicesUntilOneEnds)
{
    auto first = std::make_shared<TAL4objs::Run>();
    auto xml = Utility::XMLShared();
    auto strings = Utility::StringShared();
    auto second = std::make_shared<TAL4objs::Run>();
    EXPECT_EQ(Utility::XMLShared(), xml);
    // This variable is the run's only owner, so the run ends here while the second lives on. The
    // end of one run is enough for XMLShared to give another object; StringShared keeps the one it
    // had.
    first.reset();
    EXPECT_NE(Utility::XMLShared(), xml);
    EXPECT_EQ(Utility::StringShared(), strings);
    EXPECT_FALSE(Utility::LocationsHelper()->LogPath().empty());
}

TEST(Services, TheLogIsWrittenOnlyWithTheMarker)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The test stops here when the variable is not set, since a path cannot be built from a null
    // pointer.
    ASSERT_TRUE(config);
    const std::filesystem::path marker = std::filesystem::path(config) / "quillmar" / "LogOn.txt";
    const std::string log = Utility::LocationsHelper()->LogPath() + "TAL4objs.log";
    std::filesystem::remove(marker);
    // This text serves twice: it must survive while the log is off, and be gone once the log is
    // on, because the first write then starts the file anew.
    qlmtest::writeFile(log, "from an earlier process\n");

    Logger::ResetForTests();
    Logger::WriteLog("Test", "not written");
    EXPECT_FALSE(Logger::Enabled());
    EXPECT_EQ(qlmtest::readFile(log), "from an earlier process\n");

    std::filesystem::create_directories(marker.parent_path());
    // An empty file is enough, as its presence alone counts. The choice made earlier holds until
    // ResetForTests, which plays the part of a new process.
    qlmtest::writeFile(marker, "");
    Logger::WriteLog("Test", "still off until the process starts again");
    EXPECT_FALSE(Logger::Enabled());

    Logger::ResetForTests();
    Logger::WriteLog("Proc", "first line");
    Logger::WriteLog("Proc", "second line");
    EXPECT_TRUE(Logger::Enabled());
    EXPECT_EQ(Logger::LogFilePath(), log);
    const std::string text = qlmtest::readFile(log);
    EXPECT_EQ(text.find("earlier"), std::string::npos);
    EXPECT_NE(text.find(" - Proc - first line\n"), std::string::npos);
    EXPECT_NE(text.find(" - Proc - second line\n"), std::string::npos);

    // Removing the marker and then resetting leaves the log off for tests that run later in this
    // process.
    std::filesystem::remove(marker);
    Logger::ResetForTests();
}
