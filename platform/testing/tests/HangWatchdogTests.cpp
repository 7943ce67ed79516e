#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace std::chrono_literals;

TEST(HangWatchdog, StaysQuietWhenTheScopeEndsInTime)
{
    // The guard's end wakes its thread: it does not wait out the hour (a
    // fault here shows as the test program's own time-out).
    for (int i = 0; i < 3; ++i) qlmtest::HangWatchdog guard(1h, "a quick step");
}

TEST(HangWatchdogDeathTest, AbortsNamingWhatHungAndTheTest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            qlmtest::HangWatchdog guard(50ms, "the endless step");
            for (;;) std::this_thread::sleep_for(1s);
        },
        "HANG: the endless step did not end within 50 ms in "
        "HangWatchdogDeathTest.AbortsNamingWhatHungAndTheTest");
}

// The program a death test starts again works in the folders of the test
// that started it, which removes them at its end; folders of its own would
// stay behind when it dies.
TEST(UserFoldersDeathTest, AProgramStartedAgainWorksInTheFoldersOfItsStarter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set here, before the program starts again; there it is already set.
    const char* mine = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(mine, nullptr);
    setenv("QUILLMAR_STARTER_CONFIG", mine, 0);
    EXPECT_EXIT(
        {
            const char* starter = std::getenv("QUILLMAR_STARTER_CONFIG");
            const char* config = std::getenv("XDG_CONFIG_HOME");
            const bool same = starter && config && std::string(starter) == config;
            std::fprintf(stderr, same ? "the starter's folders\n" : "folders of its own: %s\n", config ? config : "");
            std::_Exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "the starter's folders");
    unsetenv("QUILLMAR_STARTER_CONFIG");
}
