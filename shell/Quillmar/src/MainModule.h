#pragma once
// The start-up of the program.

#include <string>

namespace Shell::MainModule {

// Creates the services, shows the splash and the main window and opens the
// file named on the command line (the whole text after the program's name).
// Returns 0 when the main window is up, 1 when the configuration could not
// be created (the message was shown and no window is open).
int Main(const std::string& commandLine);

// Releases the services and windows (the end of the process, and tests).
void Shutdown();

}  // namespace Shell::MainModule
