/*
 * Gives the results panel's sources a common set of constants and small inline helpers for
 * colours, text conversion, run categories, grid locking and prompts. All of it sits in an unnamed
 * namespace, so each source that includes it gets its own private copy and nothing here can carry
 * state from one source to another. It also pulls in the headers those sources need.
 */
#pragma once
// The small helpers the results panel's sources share: names, constants,
// the chart's colours, the grid's lock, texts and prompts.

#include "TAL4BaseControl/results/ctlResults.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/engine/DLLcomm.h"
#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/results/ResultsControlHelper.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SettingsHelpers.h"
#include "TAL4BaseControl/shared/SharedChartFunctions.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "GridControl/RecordGrid.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL3FF.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"
#include "qlm/SafeFile.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPainter>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace TAL4BaseControl {

namespace {

namespace dn = TAL4UtilitiesUI::DisplayNumbers;
using ChartControl::ChartModel;
// Names the panel as the source in the errors it raises and in its colour lookups.
const char* const kObject = "ctlResults";
// Pixels are multiplied by this before a layout computation and the results divided by it again.
constexpr int kTwips = GridControl::kTwipsPerPixel;
constexpr std::int32_t kTruncatedRows = 10001;
// The run's settings could not be written before a pass.
constexpr std::int32_t kErrParametersNotSaved = 42010;
const char* const kPrinterMessage = "Printer error. Please check that the printer is installed and ready.";

inline int component(const std::string& key) { return Library::appSettingColour(key, kObject); }

// Line, marker fill and marker outline get the same colour, so a series looks uniform. The marker
// is held by reference; a copy would leave the series unchanged.
inline void setColour(ChartControl::Series& series, int r, int g, int b)
{
    series.SeriesPen.Color.Set(r, g, b);
    auto& marker = series.DataPoints(-1).PointMarker;
    marker.FillColor.Set(r, g, b);
    marker.MarkerPen.Color.Set(r, g, b);
}

// The window-update lock of the grid for a scope.
struct GridLock {
    // Must be a named local: an unnamed temporary would end its scope, and the lock with it, at
    // the end of its own statement.
    explicit GridLock(GridControl::RecordGrid& grid) : scope(grid) {}
    GridControl::RecordGrid::FillScope scope;
};

inline QString q(const std::string& text) { return QString::fromStdString(text); }

inline bool isFFOrTS(std::int32_t category) { return RunHelper::IsFFOrTSCategory(category); }
// CalcEnd uses this split to choose between the classification figures and the function-finding
// ones.
inline bool isClassificationOrLS(std::int32_t category) { return category == 1 || category == 3; }

inline void prompt(const std::string& text)
{
    TAL4Utilities::Prompt box;
    box.PromptInfo(text);
}

using Suspend = InterfaceHelpers::SuspendScope;

}  // namespace

}  // namespace TAL4BaseControl
