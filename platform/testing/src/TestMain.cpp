/*
 * Sets locale and user folders through the environment, then runs GoogleTest.
 */
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qlmtest::applyTestLocale();
    qlmtest::isolateUserFolders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
