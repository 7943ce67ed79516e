#pragma once
// A message display that records what would have been shown.

#include "TAL4Utilities/Prompt.h"

#include <memory>
#include <string>
#include <vector>

namespace tal4test {

struct Shown {
    std::string text;
    int style;
    std::string caption;
};

class RecordingDisplay : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& caption) override
    {
        shown.push_back({text, style, caption});
        return answer;
    }
    std::vector<Shown> shown;
    int answer = TAL4Utilities::mb::AnswerOk;
};

// Puts a recording display in place for the scope's life.
struct RecordingScope {
    RecordingScope() : display(std::make_shared<RecordingDisplay>()) { TAL4Utilities::setMessageDisplay(display); }
    ~RecordingScope() { TAL4Utilities::setMessageDisplay(nullptr); }
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;
    std::shared_ptr<RecordingDisplay> display;
};

}  // namespace tal4test
