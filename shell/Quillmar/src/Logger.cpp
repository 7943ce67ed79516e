/*
 * Writes log lines through one shared log file object, which is configured on the first call where
 * that succeeds; the other functions act on the same object.
 */
#include "Logger.h"

#include "Services.h"

#include "CoreInterfaces/LogFile.h"

#include <filesystem>

namespace Shell::Logger {

namespace {

// The shell's log is on unless the configuration switches it off; its lines end with CR LF.
CoreInterfaces::LogFile& logFile()
{
    static CoreInterfaces::LogFile file(true, "\r\n");
    return file;
}

std::string programName()
{
    std::error_code ec;
    // On Linux this link names the running binary, so "/opt/bin/shell" gives "shell".
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("Quillmar") : exe.stem().string();
}

}  // namespace

void Log(const std::string& context, const std::string& message)
{
    CoreInterfaces::LogFile& file = logFile();
    // The services may raise during start-up. The error is dropped, and a later call tries again
    // while the file is still unconfigured.
    if (!file.configured()) {
        try {
            file.configure(Services::instance().appSettings(),
                           [] { return Services::instance().locations().LogPath() + programName() + ".log"; });
        } catch (...) {
        }
    }
    file.write(context, message);
}

void CloseLog() { logFile().close(); }

void SetSwitch(bool on) { logFile().setOn(on); }

void Reset() { logFile().reset(); }

std::string CurrentPath() { return logFile().path(); }

}  // namespace Shell::Logger
