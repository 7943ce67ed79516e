#pragma once
// What the panel tests install around each case: the shipped configuration,
// a message display and an error handler that record, and the engines of
// the build; and what they take away again.
#include "Fakes.h"
#include "RunControl.h"
#include "TestSettings.h"

#include "TAL4BaseControl/EngineAccess.h"
#include "TAL4BaseControl/Services.h"

#include "TAL4Utilities/Prompt.h"

#include <gtest/gtest.h>

#include <memory>

namespace tal4test {

class PanelTest : public ::testing::Test {
protected:
    void installServices()
    {
        TAL4BaseControl::Engines::setFolder("");
        use = std::make_unique<UsingSettings>(Settings::fromFile(QUILLMAR_APP_CONFIG));
        prompt = std::make_shared<runcontrol_test::RecordingPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
        errors = std::make_shared<fakes::ErrorRecorder>();
        TAL4BaseControl::Library::setErrorHandler(errors);
    }
    void removeServices()
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::setErrorHandler(nullptr);
        use.reset();
        TAL4BaseControl::Library::reset();
    }

    std::unique_ptr<UsingSettings> use;
    std::shared_ptr<runcontrol_test::RecordingPrompt> prompt;
    std::shared_ptr<fakes::ErrorRecorder> errors;
};

}  // namespace tal4test
