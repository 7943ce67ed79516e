#pragma once
// Small result arrays of the shapes the calculation hands the window, and a
// configuration that holds the report colours and the dummy-point count.

#include "CoreInterfaces/CoreInterfaces.h"
#include "QLMAnalysis/Contracts.h"
#include "qlm/KeyedCollection.h"
#include "qlmtest/TestSupport.h"

#include <QLocale>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace viewstest {

// The messages the views show, kept in place of message boxes.
class Messages : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t, const std::string&) override
    {
        shown.push_back(text);
        return 1;
    }
    std::vector<std::string> shown;
};

class FakeConfig : public qlm::Object, public CoreInterfaces::IConfigurationSettings {
public:
    explicit FakeConfig(const std::map<std::string, std::string>& settings)
        : settings_(std::make_shared<qlm::KeyedCollection>())
    {
        for (const auto& [key, value] : settings) settings_->add(value, key);
    }
    void Init(const std::string&) override {}
    qlm::ObjectPtr GetConfig(const std::string&, std::int32_t) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr GetSection(const std::string&) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr AppSettings() const override { return settings_; }

private:
    CoreInterfaces::KeyedCollectionPtr settings_;
};

// Error rows red, threshold rows green, class switches blue.
inline constexpr std::uint32_t kErrorColour = 0x0000FF;
inline constexpr std::uint32_t kThresholdColour = 0x00FF00;
inline constexpr std::uint32_t kSwitchColour = 0xFF0000;

// Every "LogisticRegression." item of the program's own configuration file.
inline std::map<std::string, std::string> analysisSettings()
{
    std::map<std::string, std::string> s;
    const std::string config = qlmtest::readFile(qlmtest::sourceDir() / "data" / "App.config");
    const std::regex item(R"re(<add key="(LogisticRegression\.[^"]*)" value="([^"]*)"/>)re");
    for (auto it = std::sregex_iterator(config.begin(), config.end(), item); it != std::sregex_iterator(); ++it)
        s[(*it)[1].str()] = (*it)[2].str();
    return s;
}

// The configuration's analysis items with the report colours the tests know.
inline std::map<std::string, std::string> colourSettings()
{
    std::map<std::string, std::string> s = analysisSettings();
    auto put = [&](const std::string& key, int r, int g, int b) {
        s[key + ".R"] = std::to_string(r);
        s[key + ".G"] = std::to_string(g);
        s[key + ".B"] = std::to_string(b);
    };
    put("LogisticRegression.Grid.RowColor.CalculationError", 255, 0, 0);
    put("LogisticRegression.Cutoff.Chart.Threshold.Backcolor", 0, 255, 0);
    put("LogisticRegression.Logistic.Threshold.Backcolor", 0, 0, 255);
    s["LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints"] = "100";
    return s;
}

// The text with "." standing for the user's decimal separator.
using qlmtest::local;

}  // namespace viewstest
