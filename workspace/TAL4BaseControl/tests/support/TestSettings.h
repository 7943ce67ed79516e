#pragma once
// A configuration for the library's tests: appSettings from a map or from a
// configuration file, installed as the library's configuration for a scope.
#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4BaseControl/shared/Services.h"
#include "qlm/KeyedCollection.h"

#include "qlmtest/TestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>

namespace tal4test {

// The shipped configuration (data/App.config in the source folder).
std::string appConfigPath();


class Settings : public qlm::Object, public CoreInterfaces::IConfigurationSettings {
public:
    explicit Settings(const std::map<std::string, std::string>& values) : settings_(std::make_shared<qlm::KeyedCollection>())
    {
        for (const auto& [k, v] : values) settings_->add(v, k);
    }
    // The appSettings of a configuration file.
    static std::shared_ptr<Settings> fromFile(const std::string& path)
    {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(path.c_str())) << path;
        std::map<std::string, std::string> values;
        for (const auto add : doc.child("configuration").child("appSettings").children("add"))
            values[add.attribute("key").value()] = add.attribute("value").value();
        return std::make_shared<Settings>(values);
    }
    void set(const std::string& key, const std::string& value)
    {
        if (settings_->contains(key)) settings_->remove(key);
        settings_->add(value, key);
    }
    void erase(const std::string& key) { settings_->remove(key); }
    void Init(const std::string&) override {}
    qlm::ObjectPtr GetConfig(const std::string&, std::int32_t) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr GetSection(const std::string&) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr AppSettings() const override { return settings_; }

private:
    CoreInterfaces::KeyedCollectionPtr settings_;
};

// Installs a configuration for one test and removes it again.
struct UsingSettings {
    std::shared_ptr<Settings> settings;
    explicit UsingSettings(std::shared_ptr<Settings> s) : settings(std::move(s))
    {
        TAL4BaseControl::Library::setConfiguration(settings);
    }
    ~UsingSettings() { TAL4BaseControl::Library::setConfiguration(nullptr); }
};

// The text with "." standing for the user's decimal separator.
using qlmtest::local;

}  // namespace tal4test
