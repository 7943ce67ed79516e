// A diagnostic log file of "date time - context - message" lines, switched
// by the configuration's "Log" key ("1" is on) and placed by "LogPath"
// ("AppPath" names the caller's file in the log folder). The first line
// written in the process replaces an older file. Writing never raises. Header
// only, for the shell and the libraries that keep a log of their own.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace CoreInterfaces {

class LogFile {
public:
    LogFile(bool defaultOn, const char* lineEnd) : defaultOn_(defaultOn), on_(defaultOn), lineEnd_(lineEnd) {}
    ~LogFile() { close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool configured() const { return configured_; }
    // Reads the switch and the path; appPathFile gives the file that "AppPath" names.
    void configure(const KeyedCollectionPtr& settings, const std::function<std::string()>& appPathFile)
    {
        configured_ = true;
        if (!settings) return;
        if (settings->contains("Log")) on_ = settings->item("Log").toText() == "1";
        if (settings->contains("LogPath")) path_ = settings->item("LogPath").toText();
        if (QString::fromStdString(path_).compare(QLatin1String("AppPath"), Qt::CaseInsensitive) == 0)
            path_ = appPathFile();
    }
    void setOn(bool on) { on_ = on; }
    const std::string& path() const { return path_; }

    void write(const std::string& context, const std::string& message)
    {
        try {
            if (!on_) return;
            if (!opened_) {
                opened_ = true;
                if (path_.empty()) return;
                std::error_code ec;
                std::filesystem::remove(path_, ec);
                file_ = std::fopen(path_.c_str(), "ab");
            }
            if (!file_) return;
            const QDateTime now = QDateTime::currentDateTime();
            const QLocale locale;
            const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                                  locale.toString(now.time(), QLocale::LongFormat);
            const std::string line = stamp.toStdString() + " - " + context + " - " + message + lineEnd_;
            std::fwrite(line.data(), 1, line.size(), file_);
            std::fflush(file_);
        } catch (...) {
        }
    }
    void close()
    {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    // Closes the file and forgets the settings, so the next write reads them again.
    void reset()
    {
        close();
        configured_ = opened_ = false;
        on_ = defaultOn_;
        path_.clear();
    }

private:
    bool defaultOn_;
    bool on_;
    const char* lineEnd_;
    bool configured_ = false;
    bool opened_ = false;
    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace CoreInterfaces
