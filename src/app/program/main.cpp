// The desktop program: one instance per user, the main window, and the helper greeted at launch.
#include "app/program/DesktopProgram.h"

#include <QApplication>

using namespace calmora;

int main(int argc, char** argv)
{
    QApplication::setOrganizationName(QStringLiteral("Calmora"));
    QApplication::setApplicationName(QStringLiteral("Calmora"));
    QApplication application(argc, argv);
    DesktopProgram program(DesktopProgram::fromArguments(QApplication::arguments()));
    if (!program.launch())
        return 0;
    return QApplication::exec();
}
