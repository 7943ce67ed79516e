// The configuration file: appSettings keys and sections.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"

namespace CoreObjects {

// The configuration file, loaded once and answering lookups for the rest of
// the process.
class ConfigurationSettings : public qlm::Object,
                              public CoreInterfaces::IConfigurationSettings,
                              public CoreInterfaces::IPromptConsumer {
public:
    ConfigurationSettings();

    void Init(const std::string& configFilePath) override;
    qlm::ObjectPtr GetConfig(const std::string& sectionPath, std::int32_t format) override;
    CoreInterfaces::KeyedCollectionPtr GetSection(const std::string& sectionPath) override;
    CoreInterfaces::KeyedCollectionPtr AppSettings() const override { return settings_; }

    void SetPrompt(const std::shared_ptr<CoreInterfaces::IPrompt>& pPrompt) override { prompt_ = pPrompt; }

private:
    CoreInterfaces::XmlDocumentPtr document_;
    CoreInterfaces::KeyedCollectionPtr settings_;
    std::shared_ptr<CoreInterfaces::IPrompt> prompt_;
};

}  // namespace CoreObjects
