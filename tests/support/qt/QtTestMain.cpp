// The main of every Qt test program: GoogleTest inside one application object, offscreen, in a temporary
// home (see QtTestEnvironment).
#include "platform/BackgroundThreads.h"
#include "support/qt/QtTestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    calmora::test::QtTestEnvironment environment;
    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work a page started may still run after its test: it ends before the instances it uses go, as in
    // the program.
    calmora::platform::backgroundThreads()->joinAll();
    return result;
}
