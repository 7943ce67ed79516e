// The workbench program.
#include "MainModule.h"

#include <QApplication>

#include <string>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmar"));
    // The command line is one path: everything after the program's name.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    if (Shell::MainModule::Main(commandLine) != 0) return 1;
    const int result = QApplication::exec();
    Shell::MainModule::Shutdown();
    return result;
}
