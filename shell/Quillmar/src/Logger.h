#pragma once
// The shell's diagnostic log: one line per call, "<date time> - <context> -
// <message>", switched on and placed by the configuration ("Log", "LogPath").

#include <string>

namespace Shell::Logger {

// Writes one line while logging is on; never raises.
void Log(const std::string& context, const std::string& message);
// Closes the file; later lines are lost. Never raises.
void CloseLog();
// The log switch (set to on by the start-up before anything else).
void SetSwitch(bool on);
// Forgets everything, as in a new process (tests only).
void Reset();
// The path being written (empty until the first line).
std::string CurrentPath();

}  // namespace Shell::Logger
