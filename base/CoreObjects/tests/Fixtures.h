#pragma once
// Shared by the tests of this library: a private data folder that the folder
// service answers for the configuration and resource folders, a prompt that
// records what would be shown.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Component.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fixtures {

// Points the data folder (configuration and resources) at a fresh folder.
class DataFolder {
public:
    DataFolder() { setenv("QUILLMAR_DATA_DIR", dir_.path().c_str(), 1); }
    ~DataFolder() { unsetenv("QUILLMAR_DATA_DIR"); }
    std::string folder() const { return dir_.path().string() + "/"; }
    void write(const std::string& name, const std::string& content) const { qlmtest::writeFile(dir_.path() / name, content); }

private:
    qlmtest::TempDir dir_;
};

struct Shown {
    std::string text;
    std::int32_t style;
    std::string title;
};

class RecordingPrompt : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        shown.push_back({text, style, title});
        return CoreInterfaces::MessageBoxAnswer::Ok;
    }
    std::vector<Shown> shown;
};

// The configuration object loaded from the data folder, with prompts recorded.
inline std::shared_ptr<CoreInterfaces::IConfigurationSettings> loadConfig(
    const std::string& path = {}, std::shared_ptr<RecordingPrompt> prompt = std::make_shared<RecordingPrompt>())
{
    auto object = qlm::createObject("CoreObjects.ConfigurationSettings");
    qlm::require<CoreInterfaces::IPromptConsumer>(object, "IPromptConsumer")->SetPrompt(prompt);
    auto config = qlm::require<CoreInterfaces::IConfigurationSettings>(object, "IConfigurationSettings");
    config->Init(path);
    return config;
}

}  // namespace fixtures
