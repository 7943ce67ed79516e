/*
 * Holds the configuration shared by the analysis views and offers helpers for number text,
 * colours, run parameters and help pages. SetConfiguration fills a single process-wide slot that
 * the colour and help functions read on each call, so it has to be set before they can give
 * configured results. They differ when it is absent: the calculation error colour raises an error,
 * chart colours fall back to 0, and the help page is simply not shown. Both colour functions build
 * their value through colourOf.
 */
#include "QLMAnalysisViews/Helper.h"

#include "CoreInterfaces/HelpPages.h"
#include "CoreUtility/CoreUtility.h"
#include "QLMAnalysis/Helpers.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace QLMAnalysisViews {

namespace {

std::shared_ptr<CoreInterfaces::IConfigurationSettings>& configSlot()
{
    // A static inside the function is created on first use, so it does not depend on the order in
    // which other files' globals are initialised.
    static std::shared_ptr<CoreInterfaces::IConfigurationSettings> config;
    return config;
}

std::int16_t colourPart(const qlm::KeyedCollection& settings, const std::string& key)
{
    const qlm::Variant& value = settings.item(key);  // a missing key raises 5
    // An empty value is refused explicitly, so a blank setting raises an error and is not read as
    // shade 0.
    if (!value.isNumeric() || value.isEmpty())
        qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: " + key);
    return value.toInt16();
}

std::uint32_t colourOf(const qlm::KeyedCollection& settings, const std::string& key)
{
    // A component above 255 counts as 255 and one below 0 as 0: a value out
    // of range gives the strongest or the weakest shade, never a wrapped one.
    const auto part = [&](const char* suffix) {
        return static_cast<std::uint32_t>(std::clamp<std::int16_t>(colourPart(settings, key + suffix), 0, 255));
    };
    const std::uint32_t r = part(".R"), g = part(".G"), b = part(".B");
    // Red goes in the lowest byte, then green, then blue: R 1, G 2, B 3 gives 0x030201. The chart
    // painting unpacks colours in this same order.
    return r | (g << 8) | (b << 16);
}

}  // namespace

// Returns a reference to the slot itself, so a later SetConfiguration also changes what a kept
// reference sees. Copy the pointer to hold on to one configuration.
const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& Configuration() { return configSlot(); }

void SetConfiguration(std::shared_ptr<CoreInterfaces::IConfigurationSettings> config)
{
    configSlot() = std::move(config);
}

namespace Helper {

// Writes a fixed number of decimals in the system locale without group separators, then strips
// trailing zeros. With 8 decimals and a point as separator, 0.25 becomes "0.25000000" and then
// "0.25", and 2 ends as "2". NaN is shown as "0".
std::string FormatNumberTrimmed(double value, int decimals)
{
    if (value == 1) return "1";
    if (value == 0 || std::isnan(value)) return "0";
    if (std::isinf(value)) return TAL4UtilitiesUI::DisplayNumbers::General(value);
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    std::string text = locale.toString(value, 'f', decimals).toStdString();
    const std::string separator = locale.decimalPoint().toStdString();
    // A nonzero value that rounds to eight zero decimals, such as 1e-12, would read as zero, so it
    // is written in scientific form. The text compared has eight decimals and so concerns calls
    // with that setting.
    if (text == "0" + separator + "00000000") return TAL4UtilitiesUI::DisplayNumbers::Scientific(value);
    // Without a separator the zeros belong to the whole part; stripping them would turn "100" into
    // "1".
    if (text.find(separator) == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The separator is removed by its own length because it may take more than one byte in UTF-8.
    if (text.size() >= separator.size() && text.compare(text.size() - separator.size(), separator.size(), separator) == 0)
        text.erase(text.size() - separator.size());
    return text;
}

std::string FormatNumber8(double value) { return FormatNumberTrimmed(value, 8); }
std::string FormatNumber15(double value) { return FormatNumberTrimmed(value, 15); }

bool IsInvalidNumber(double value) { return !std::isfinite(value); }

std::uint32_t GetCalculationErrorColor()
{
    const auto& config = Configuration();
    if (!config) qlm::raise(91, kSource, "Object variable or With block variable not set");
    const auto settings = config->AppSettings();
    if (!settings) qlm::raise(91, kSource, "Object variable or With block variable not set");
    return colourOf(*settings, "LogisticRegression.Grid.RowColor.CalculationError");
}

qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& fallback)
{
    return QLMAnalysis::Helper::GetRunParameter(key, run, fallback);
}

// A missing sample count and a qlm::Error while reading it both come back as 0, so 0 does not tell
// the two apart. Other exceptions pass through.
std::int32_t GetTrainingSamples(TAL4objs::Run& run)
{
    try {
        return GetRunParameter("data#train_Samples", run, qlm::Variant(0)).toInt32();
    } catch (const qlm::Error&) {
        return 0;
    }
}

// Objects that do not offer IDisposable are left alone.
void DisposeObject(const qlm::ObjectPtr& object)
{
    if (auto disposable = qlm::query<CoreInterfaces::IDisposable>(object)) disposable->Dispose();
}

std::shared_ptr<CoreUtility::ILocationsHelper> GetLocationsHelper()
{
    // Created on the first call and shared from then on. If creation throws, the static stays
    // uninitialised and the next call tries again.
    static const auto locations = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
    return locations;
}

// A given page takes precedence; with an empty one the file named in the configuration is used. No
// usable address, or an exception on the way, means that no window opens and the caller hears
// nothing.
void ShowHelpPage(QWidget* owner, const QString& page, const QString& anchor, const QString& title)
{
    try {
        const std::filesystem::path folder = GetLocationsHelper()->ResourcePath();
        QUrl url;
        if (!page.isEmpty()) {
            url = CoreInterfaces::help::topicUrl(folder, page);
        } else {
            const auto& config = Configuration();
            const std::string key = "App.Help.LogisticRegression";
            if (!config || !config->AppSettings() || !config->AppSettings()->contains(key)) return;
            const std::string file = CoreInterfaces::help::pageInside(folder, config->AppSettings()->item(key).toText());
            if (!file.empty()) url = QUrl::fromLocalFile(QString::fromStdString(file));
        }
        if (url.isEmpty()) return;
        if (!anchor.isEmpty()) url.setFragment(anchor);
        CoreInterfaces::help::showHelpWindow(owner, url, title);
    } catch (...) {
    }
}

}  // namespace Helper

namespace ChartsHelper {

// Without a configuration the colour is 0, which is black, so charts can still be built. Once
// settings exist, a missing key or a value that is not numeric raises an error.
std::uint32_t GetConfigColor(const std::string& key)
{
    const auto& config = Configuration();
    if (!config) return 0;
    const auto settings = config->AppSettings();
    if (!settings) return 0;
    return colourOf(*settings, key);
}

}  // namespace ChartsHelper

}  // namespace QLMAnalysisViews
