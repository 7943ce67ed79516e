// The guide's page on the Settings view against the panel itself: every
// field, box and list the panel shows has its row on the page, and the
// range the page gives a field with up-down buttons is the one the buttons
// keep to.
#include "TAL4BaseControl/settings/ctlSettings.h"

#include "qlmtest/GuidePages.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>

namespace {

namespace guide = qlmtest::guide;
using TAL4BaseControl::ctlSettings;
using TAL4BaseControl::SettingsPanelWidget;

// A caption as the page names the setting: no access key, no colon.
std::string settingName(QString caption)
{
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption.trimmed().toStdString();
}

// The page's settings: name and range, by their rows.
std::map<std::string, std::string> pageSettings()
{
    std::map<std::string, std::string> out;
    const std::string page = guide::page("settings.html");
    for (const std::string& table : guide::elements(page, "<table class=\"settings\"", "</table>"))
        for (const auto& cells : guide::tableRows(table)) {
            if (cells.size() < 3 || cells[0].find("id=\"setting-") == std::string::npos) continue;
            out[guide::trim(guide::plainText(cells[0]))] = guide::trim(guide::plainText(cells[1]));
        }
    return out;
}

TEST(GuideSettingsPage, EverySettingOfThePanelHasItsRowAndRange)
{
    const auto panel = std::make_shared<ctlSettings>();
    auto* widget = dynamic_cast<SettingsPanelWidget*>(panel->widget());
    ASSERT_NE(widget, nullptr);
    const std::map<std::string, std::string> page = pageSettings();

    std::vector<std::string> captions;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (!label->text().trimmed().isEmpty()) captions.push_back(settingName(label->text()));
    for (const QCheckBox* box : widget->findChildren<QCheckBox*>()) captions.push_back(settingName(box->text()));
    for (const QGroupBox* box : widget->findChildren<QGroupBox*>()) captions.push_back(settingName(box->title()));
    ASSERT_GT(captions.size(), 40u);
    for (const std::string& caption : captions) EXPECT_TRUE(page.count(caption)) << caption << " has no row";

    // Up-down buttons keep a field between their minimum and their maximum less one.
    std::vector<std::pair<std::string, const QScrollBar*>> bars;
    for (const auto& [index, bar] : widget->vsOpVals)
        bars.emplace_back(settingName(widget->lblOpVals.at(index)->text()), bar);
    bars.emplace_back("Constants per Gene", widget->findChild<QScrollBar*>(QStringLiteral("vsNCnsc")));
    for (const auto& [name, bar] : bars) {
        SCOPED_TRACE(name);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(page.count(name));
        EXPECT_NE(page.at(name).find("to " + std::to_string(bar->maximum() - 1)), std::string::npos) << page.at(name);
    }
}

}  // namespace
