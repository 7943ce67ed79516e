#pragma once
// What the analysis views share: the library's configuration (the last one
// the analysis control was given), the number texts of their figures and the
// colours they read from the configuration.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}
namespace CoreUtility {
class ILocationsHelper;
}

class QWidget;
class QString;

namespace QLMAnalysisViews {

inline constexpr const char* kSource = "QLMAnalysisViews";

// The configuration the analysis control was handed last (null before).
const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& Configuration();
void SetConfiguration(std::shared_ptr<CoreInterfaces::IConfigurationSettings> config);

namespace Helper {

// A figure with at most `decimals` decimals in the user's locale, no digit
// grouping, trailing zeros and a trailing separator dropped: 1 -> "1",
// 0 and NaN -> "0", 0.25 -> "0.25". A non-zero value that shows as nothing
// but zeros in eight decimals is written in the scientific form ("1.00E-09").
std::string FormatNumberTrimmed(double value, int decimals);
std::string FormatNumber8(double value);
std::string FormatNumber15(double value);
// True for the infinities and NaN.
bool IsInvalidNumber(double value);
// The RGB colour (red in the low byte) of "LogisticRegression.Grid.RowColor.
// CalculationError" .R/.G/.B; raises when an item is missing or no number.
std::uint32_t GetCalculationErrorColor();
// The run parameter "namespace#element"; the default when the run has none.
qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& fallback);
// The run's "data#train_Samples" as a whole number; 0 when it has none or
// the value is no number.
std::int32_t GetTrainingSamples(TAL4objs::Run& run);
// Disposes the object when it can be disposed; nothing for none.
void DisposeObject(const qlm::ObjectPtr& object);
// The installation's locations helper, created on first use and kept.
std::shared_ptr<CoreUtility::ILocationsHelper> GetLocationsHelper();
// Shows the guide's page in the help window owned by `owner`: the page the
// configuration's "App.Help.LogisticRegression" names (relative to the
// resource folder), at `anchor` when one is given; `page`, relative to the
// help folder, instead when it is not empty. Nothing when it lies outside
// the resource folder or is missing; never raises.
void ShowHelpPage(QWidget* owner, const QString& page, const QString& anchor, const QString& title);

}  // namespace Helper

namespace ChartsHelper {

// The RGB colour (red in the low byte) of the configuration items key.R,
// key.G and key.B; 0 when the library holds no configuration. A missing
// item raises the collection's error (5), a text that is no number 13.
std::uint32_t GetConfigColor(const std::string& key);

}  // namespace ChartsHelper

}  // namespace QLMAnalysisViews
