#pragma once
// Library-wide services of the run wizards: the configuration and resources
// the last consumer call handed over, the application title of the
// library's boxes, the library's log and its busy cursor.

#include "CoreInterfaces/CoreInterfaces.h"

#include <memory>
#include <string>

namespace TAL4RunWiz {

namespace Library {

// Kept library-wide; whichever wizard received them last replaces them.
std::shared_ptr<CoreInterfaces::IConfigurationSettings> configuration();
void setConfiguration(std::shared_ptr<CoreInterfaces::IConfigurationSettings> settings);
std::shared_ptr<CoreInterfaces::IResources> resources();
void setResources(std::shared_ptr<CoreInterfaces::IResources> resources);

// The caption of the library's message boxes ("App.Title" of the
// configuration; the utility library's caption until one is given).
std::string appTitle();
void setAppTitle(const std::string& title);

// A resource text, or "RESOURCE NOT FOUND" without resources.
std::string resourceText(const std::string& key);

// Forgets everything (tests).
void reset();

}  // namespace Library

namespace Logger {
// "date time - context - message" into TAL4RunWiz.log in the log folder
// while the configuration's "Log" is "1"; never raises.
void Log(const std::string& context, const std::string& message);
}  // namespace Logger

// The wait cursor for a scope: the hourglass, or the arrow with the
// hourglass for work the user can stop; the normal cursor again at the end.
class Hourglass {
public:
    explicit Hourglass(bool stoppable = false);
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
    void Wait();
    void WaitStoppable();

private:
    bool set_ = false;
};

}  // namespace TAL4RunWiz
