/*
 * Shows messages through the shared message box, with the application title, read at each call, in
 * place of an empty one; a single prompt object serves the whole process.
 */
#include "Library.h"

#include "CoreInterfaces/MessageBox.h"

namespace CoreObjects {

namespace {

class DefaultPrompt : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        return CoreInterfaces::messagebox::show(text, style, title.empty() ? applicationTitle() : title);
    }
};

}  // namespace

std::shared_ptr<CoreInterfaces::IPrompt> defaultPrompt()
{
    static auto prompt = std::make_shared<DefaultPrompt>();
    return prompt;
}

}  // namespace CoreObjects
