#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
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
