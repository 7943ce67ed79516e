/*
 * Runs GoogleTest under a QApplication; locale, folders and platform go into the environment
 * first, so that the application starts up with them.
 */
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qlmtest::applyTestLocale();
    qlmtest::isolateUserFolders();
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmar");
    QApplication::setOrganizationName("Quillmar");
    return RUN_ALL_TESTS();
}
