#pragma once
// What the data-source control tests share: a recorder in place of the
// message boxes, and the locale the test program runs under.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4Utilities/Prompt.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace dptest {

inline bool underCommaLocale() { return std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE") != nullptr; }

// A picture's name, marked when a real X server drew it, so that the two
// kinds of picture stand side by side.
inline std::string shotName(const std::string& name)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return name + (platform && std::string(platform) == "xcb" ? "_Xvfb" : "");
}

class Recorder : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        shown.push_back(text);
        styles.push_back(style);
        titles.push_back(title);
        return 1;
    }
    std::vector<std::string> shown;
    std::vector<std::int32_t> styles;
    std::vector<std::string> titles;
};

// Installs a recorder for the life of the object.
class RecordedMessages {
public:
    RecordedMessages() : recorder(std::make_shared<Recorder>()) { TAL4Utilities::setMessageDisplay(recorder); }
    ~RecordedMessages() { TAL4Utilities::setMessageDisplay(nullptr); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace dptest
