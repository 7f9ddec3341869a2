// The main of every Qt test program: GoogleTest inside one application object, offscreen, in a temporary
// home (see QtTestEnvironment).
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
    return RUN_ALL_TESTS();
}
