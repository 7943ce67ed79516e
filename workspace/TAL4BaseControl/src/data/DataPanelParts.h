/*
 * Gives the panel's code one way to fail and one way to convert. One wrapper reports the errors of
 * a handler, another swallows them, and the small functions turn run parameters, resource keys and
 * twip rectangles into integers, texts and Qt pixels. The unnamed namespace gives every source
 * that includes this its own copy.
 */
#pragma once
// The small helpers the data panel's sources share: texts, twips, the
// reporting of a handler's errors.

#include "TAL4BaseControl/data/ctlData.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SharedChartFunctions.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "DataParts/DataSelector.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/Dictionary.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace TAL4BaseControl {

namespace {

const char* const kObject = "ctlData";
// Twips in one pixel at 96 dots per inch: 1440 twips to the inch, 1440 / 96 = 15.
constexpr int kTwips = 15;
namespace dn = TAL4UtilitiesUI::DisplayNumbers;
using DataSetPtr = std::shared_ptr<TALInterfaces::IDataSet>;

inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline QRect pixels(const TwipRect& r)
{
    // Position and size are rounded separately: a Left of 100 twips is 6.67 and becomes pixel 7.
    return {static_cast<int>(std::lround(r.Left / kTwips)), static_cast<int>(std::lround(r.Top / kTwips)),
            static_cast<int>(std::lround(r.Width / kTwips)), static_cast<int>(std::lround(r.Height / kTwips))};
}

// Gives null for a null object and for one that is no data set, so callers test the result.
inline DataSetPtr dataSetOf(const qlm::ObjectPtr& object) { return std::dynamic_pointer_cast<TALInterfaces::IDataSet>(object); }

inline std::string resource(const std::string& key)
{
    if (auto resources = Library::resources()) return resources->GetString(key);
    return "RESOURCE NOT FOUND";
}

inline void info(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.PromptInfo(text);
}

// Reports a failure of a handler under its context; never raises.
template <typename F>
inline void reported(const char* procedure, F&& work)
{
    try {
        work();
    } catch (const qlm::Error& e) {
        // An error of this kind keeps its own number; other standard exceptions are wrapped as
        // number 5 with their text.
        ReportError(e, kObject, procedure);
    } catch (const std::exception& e) {
        ReportError(qlm::Error(5, kObject, e.what()), kObject, procedure);
    }
}

template <typename F>
inline void ignored(F&& work)
{
    // What the work did before it threw stays done; only the rest of it is skipped.
    try {
        work();
    } catch (...) {
    }
}

// The whole number of a parameter value (0 when there is none).
inline std::int32_t wholeNumber(const qlm::Variant& value)
{
    if (value.isEmpty() || !RunHelper::ReadsAsNumber(value)) return 0;
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    const double v = std::nearbyint(RunHelper::ToDouble(value));
    // Tested before the cast, because casting a double outside the integer's range is undefined.
    if (v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min())
        qlm::raise(6, kObject, "Overflow");
    return static_cast<std::int32_t>(v);
}

}  // namespace

}  // namespace TAL4BaseControl
