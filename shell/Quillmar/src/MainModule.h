#pragma once
// The start-up of the program.

#include <string>
#include <vector>

namespace Shell::MainModule {

// What the command line asks for. On Linux the first argument is the run
// file; options start with "-" ("--" ends them, so that the next argument is
// the path even when it starts with "-").
struct CommandLine {
    enum class Action { Start, Help, Version, Error };
    Action action = Action::Start;
    std::string path;                  // empty: no file named
    std::vector<std::string> ignored;  // further arguments: reported, not opened
    std::string error;                 // for Error: what was wrong
};

// Reads the arguments after the program's name. --help (-h) and --version
// win wherever they stand before "--"; an option the program does not know
// makes the result an Error (the other arguments are still read).
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints (ends with a line break) and the --version line.
std::string Usage();
std::string VersionText();

// The program's own name: the title of messages shown before the
// configuration sets the application title.
inline constexpr const char* ProgramTitle = "Quillmar";

// Creates the services, shows the splash and the main window and opens the
// file the command line names. Returns 0 when the main window is up and 1
// when the program must end: the configuration could not be created or
// loaded (its one message was shown and no window is open).
int Main(const CommandLine& commandLine);

// Releases the services and windows (the end of the process, and tests).
void Shutdown();

}  // namespace Shell::MainModule
