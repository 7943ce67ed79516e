#include "Logger.h"

#include "Services.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <filesystem>

namespace Shell::Logger {

namespace {

struct State {
    bool on = true;
    bool settingsRead = false;
    std::string path;
    bool fileOpen = false;
    std::FILE* file = nullptr;
};

State& state()
{
    static State value;
    return value;
}

std::string programName()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("Quillmar") : exe.stem().string();
}

void readSettings(State& s)
{
    s.settingsRead = true;
    try {
        auto settings = Services::instance().appSettings();
        if (!settings) return;
        if (settings->contains("Log")) s.on = settings->item("Log").toText() == "1";
        if (settings->contains("LogPath")) s.path = settings->item("LogPath").toText();
        if (QString::fromStdString(s.path).compare(QLatin1String("AppPath"), Qt::CaseInsensitive) == 0)
            s.path = Services::instance().locations().LogPath() + programName() + ".log";
    } catch (...) {
    }
}

}  // namespace

void Log(const std::string& context, const std::string& message)
{
    try {
        State& s = state();
        if (!s.settingsRead) readSettings(s);
        if (!s.on) return;
        if (!s.fileOpen) {
            s.fileOpen = true;
            if (s.path.empty()) return;
            std::error_code ec;
            std::filesystem::remove(s.path, ec);
            s.file = std::fopen(s.path.c_str(), "ab");
        }
        if (!s.file) return;
        const QDateTime now = QDateTime::currentDateTime();
        const QLocale locale;
        const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                              locale.toString(now.time(), QLocale::LongFormat);
        const std::string line = stamp.toStdString() + " - " + context + " - " + message + "\r\n";
        std::fwrite(line.data(), 1, line.size(), s.file);
        std::fflush(s.file);
    } catch (...) {
    }
}

void CloseLog()
{
    State& s = state();
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

void SetSwitch(bool on) { state().on = on; }

void Reset()
{
    CloseLog();
    state() = State{};
}

std::string CurrentPath() { return state().path; }

}  // namespace Shell::Logger
