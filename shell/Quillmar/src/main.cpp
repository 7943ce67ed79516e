// The workbench program.
#include "Application.h"
#include "MainModule.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> arguments(int argc, char** argv)
{
    std::vector<std::string> result;
    for (int i = 1; i < argc; ++i) result.emplace_back(argv[i]);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    using Shell::MainModule::CommandLine;
    // Help and version are answered before Qt starts: they need no display.
    const CommandLine early = Shell::MainModule::ParseCommandLine(arguments(argc, argv));
    if (early.action == CommandLine::Action::Help) {
        std::cout << Shell::MainModule::Usage();
        return 0;
    }
    if (early.action == CommandLine::Action::Version) {
        std::cout << Shell::MainModule::VersionText() << '\n';
        return 0;
    }

    // Takes Qt's own options out of argv; an error no event handler caught is
    // reported there, and the program goes on.
    Shell::Application app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(Shell::MainModule::ProgramTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmar"));
    const CommandLine commandLine = Shell::MainModule::ParseCommandLine(arguments(argc, argv));
    if (commandLine.action == CommandLine::Action::Error) {
        std::cerr << Shell::MainModule::ProgramTitle << ": " << commandLine.error << '\n'
                  << Shell::MainModule::Usage();
        return 2;
    }
    if (Shell::MainModule::Main(commandLine) != 0) return 1;
    const int result = QApplication::exec();
    Shell::MainModule::Shutdown();
    return result;
}
