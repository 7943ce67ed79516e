/*
 * Supplies shared helper objects, application settings and an optional log to the rest of the
 * library. Helpers are created on first request and kept per thread, so repeated calls on one
 * thread get the same instance. The logger also keeps its state per thread: its first call decides
 * whether logging is on, and later calls reuse that decision and the open file. It finds the log
 * folder through the same locations helper that gives the settings reader its default path.
 */
#include "TAL4objs/Services.h"

#include "CoreUtility/CoreUtility.h"
#include "qlm/Component.h"

#include <pugixml.hpp>

#include <QDateTime>
#include <QLocale>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace TAL4objs {

namespace {

struct Services {
    std::shared_ptr<TAL4Utilities::XMLShared> xml;
    std::shared_ptr<TAL4Utilities::FileShared> file;
    std::shared_ptr<TAL4Utilities::StringShared> string;
    std::shared_ptr<CoreUtility::ILocationsHelper> locations;
    bool made = false;
};

// Each thread has its own set, so creating or releasing helpers on one thread does not affect
// another and needs no lock.
thread_local Services services;

struct LogState {
    // Set once the marker files have been looked for, whatever the outcome; enabled holds the
    // answer.
    bool setUp = false;
    bool enabled = false;
    std::string path;
    bool open = false;
    std::FILE* file = nullptr;
};

thread_local LogState logState;

// The folder of this library's own file, ending with "/".
std::string libraryFolder()
{
    Dl_info info{};
    // The address of a function in this library lets dladdr report which loaded file contains it.
    if (::dladdr(reinterpret_cast<void*>(&Logger::WriteLog), &info) == 0 || !info.dli_fname) return {};
    std::filesystem::path file(info.dli_fname);
    return file.parent_path().string() + "/";
}

std::string userConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // An empty variable counts as unset. With only HOME=/home/u the result is
    // /home/u/.config/quillmar/, and with neither variable it is empty.
    if (xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME")) {
        base = std::string(home) + "/.config";
    }
    return base.empty() ? std::string() : base + "/quillmar/";
}

}  // namespace

namespace Utility {

std::shared_ptr<TAL4Utilities::XMLShared> XMLShared()
{
    if (!services.xml) services.xml = std::make_shared<TAL4Utilities::XMLShared>();
    return services.xml;
}

std::shared_ptr<TAL4Utilities::FileShared> FileShared()
{
    if (!services.file) services.file = std::make_shared<TAL4Utilities::FileShared>();
    return services.file;
}

std::shared_ptr<TAL4Utilities::StringShared> StringShared()
{
    if (!services.string) services.string = std::make_shared<TAL4Utilities::StringShared>();
    return services.string;
}

std::shared_ptr<CoreUtility::ILocationsHelper> LocationsHelper()
{
    if (!services.locations)
        services.locations = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
    return services.locations;
}

void InitServices()
{
    if (services.made) return;
    services.xml = std::make_shared<TAL4Utilities::XMLShared>();
    services.file = std::make_shared<TAL4Utilities::FileShared>();
    services.made = true;
}

std::string AppSetting(const std::string& key, const std::string& file)
{
    // The file name is appended directly, so ConfigPath must end with a separator.
    const std::string path = file.empty() ? LocationsHelper()->ConfigPath() + "App.config" : file;
    pugi::xml_document document;
    // A file that fails to load gives an empty string, the same result as a missing key or an
    // empty value, so callers cannot tell these apart.
    if (!document.load_file(path.c_str(), pugi::parse_default & ~pugi::parse_doctype)) return {};
    // The first entry with a matching key wins; later duplicates are ignored.
    for (const pugi::xml_node add : document.child("configuration").child("appSettings").children("add"))
        if (add.attribute("key").value() == key) return add.attribute("value").value();
    return {};
}

void ReleaseServices()
{
    // Callers that still hold a pointer keep their object alive; the next request here builds a
    // new one.
    services.xml.reset();
    services.file.reset();
    services.made = false;
}

}  // namespace Utility

namespace Logger {

void WriteLog(const std::string& procedure, const std::string& message)
{
    // Logging must not disturb the caller, so every exception ends here.
    try {
        LogState& s = logState;
        if (!s.setUp) {
            // Set before the search so it runs once per thread; a LogOn.txt created later goes
            // unnoticed until the state is reset.
            s.setUp = true;
            std::error_code ec;
            const std::string beside = libraryFolder();
            const std::string config = userConfigFolder();
            s.enabled = (!beside.empty() && std::filesystem::exists(beside + "LogOn.txt", ec)) ||
                        (!config.empty() && std::filesystem::exists(config + "LogOn.txt", ec));
            if (s.enabled) s.path = Utility::LocationsHelper()->LogPath() + "TAL4objs.log";
        }
        if (!s.enabled) return;
        if (!s.open) {
            // Clears an existing log at this thread's first successful open; later lines are
            // appended through the kept handle.
            std::remove(s.path.c_str());
            s.file = std::fopen(s.path.c_str(), "a");
            // The open flag stays false, so the next call tries again.
            if (!s.file) return;
            s.open = true;
        }
        const std::string when =
            QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
        const std::string line = when + " - " + procedure + " - " + message + "\n";
        std::fputs(line.c_str(), s.file);
        // Pushes each line out at once, so it is not lost in the buffer if the process crashes.
        std::fflush(s.file);
    } catch (...) {
    }
}

// Empty until a WriteLog call on this thread has found logging enabled.
std::string LogFilePath() { return logState.path; }
bool Enabled() { return logState.enabled; }

void ResetForTests()
{
    // The handle must be closed before the state is overwritten, or it would leak. The next
    // WriteLog then searches for the marker files again.
    if (logState.file) std::fclose(logState.file);
    logState = LogState{};
}

}  // namespace Logger

}  // namespace TAL4objs
