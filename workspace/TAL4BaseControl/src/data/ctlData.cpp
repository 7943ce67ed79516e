/*
 * Runs the data panel of a run: it shows the training or the testing set in a grid with charts
 * beside it, and lets the user change, add or remove a set. A run comes in through Init or
 * Restore, LoadDataSets fills the tabs and the cached sets, and the handlers then go through
 * CurrentDataSet to the grid and the charts. currentSet_ chooses the set and sampleCount_ limits
 * the rows, so both must be right before anything is drawn. Much of the code that writes to the
 * widgets suspends events first, so that its own changes are not taken for user input.
 */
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
#include <QSignalBlocker>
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

#include "DataPanelParts.h"

namespace TAL4BaseControl {

// ---- ctlData ---------------------------------------------------------------------------------

ctlData::ctlData() : gridColumnMap_(1, -1)
{
    widget_ = new DataPanelWidget(*this);
    // Integer division makes this 666 by 533 pixels.
    widget_->resize(10000 / kTwips, 8000 / kTwips);
}

ctlData::~ctlData() { releaseWindow(); }

std::string ctlData::Status() const
{
    // A strip without a selected tab has index -1 and so counts as the first set.
    return widget_ && widget_->tabStrip->currentIndex() > 0 ? "2" : "1";
}

// The value without a run equals none of the categories 1, 2 and 3 tested here, so the general
// branches apply.
std::int32_t ctlData::Category() const { return run_ ? run_->ProblemCategory() : 10000; }

std::int32_t ctlData::SamplesParameter(std::int32_t setType) const
{
    if (!runParameters_) return 0;
    // Type 1 reads data#train_Samples and any other type reads data#test_Samples. Missing
    // parameters count as 0 samples.
    const std::string key = std::string("data#") + (setType == 1 ? "train" : "test") + "_Samples";
    if (!runParameters_->FindOrdinal(key)) return 0;
    return wholeNumber(runParameters_->GetValue(key).Value);
}

std::int32_t ctlData::SelectedSetType() const
{
    if (!widget_ || widget_->tabStrip->currentIndex() < 0) return 1;
    // The set type is stored in the tab's data and differs from the tab's index: tab 0 carries 1,
    // tab 1 carries 2.
    return widget_->tabStrip->tabData(widget_->tabStrip->currentIndex()).toInt();
}

// Grid column 0 holds the row numbers and maps to -1, grid column 1 maps to data set column 0. An
// index outside the map gives -1 as well, so callers need a single test.
std::int32_t ctlData::gridColumnMap(int gridColumn) const
{
    if (gridColumn < 0 || gridColumn >= static_cast<int>(gridColumnMap_.size())) return -1;
    return gridColumnMap_[static_cast<std::size_t>(gridColumn)];
}

// The scroll bar's value is taken as the zero-based top row, while the charts count from 1: a
// value of 40 gives row 41.
std::int32_t ctlData::FirstRow() const { return widget_ ? widget_->dgData->verticalScrollBar()->value() + 1 : 1; }

// Reads the tag that ShowChart leaves and not the widget's own visibility, which Qt reports as
// false while a parent is hidden. The layout can thus be worked out before the panel is on screen.
bool ctlData::ChartShown(int index) const { return index >= 0 && index < 3 && chartTag_[index] == "1"; }

void ctlData::setCurrentSet(std::int32_t setType)
{
    // Switches the set, its sample count and the prefix the controls are bound under, but draws
    // nothing; redrawing is left to the caller. If the binding fails, the set and the count are
    // already switched.
    currentSet_ = setType;
    const std::string prefix = setType == 1 ? "train" : "test";
    sampleCount_ = SamplesParameter(setType);
    ignored([&] {
        if (widget_) DataBindingHelpers::BindControls(prefix, *widget_);
    });
}

std::shared_ptr<TALInterfaces::IDataSet> ctlData::CurrentDataSet()
{
    // Asking for the set also reads its sample count again from the parameters and overwrites what
    // sampleCount_ held. A new count must therefore be stored in the parameters, or the next call
    // here loses it.
    sampleCount_ = SamplesParameter(currentSet_ == 1 ? 1 : 2);
    return currentSet_ == 1 ? trainingSet_ : testingSet_;
}

// ---- construction, restore and the frame's operations ------------------------------------

qlm::Variant ctlData::Init(const qlm::VariantArray& params)
{
    try {
        if (params.empty()) qlm::raise(55000, kObject, "Wrong number of construction values.");
        // An object that is no run becomes null in the cast, and InitRun then stops right after
        // storing it.
        InitRun(std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject()));
    } catch (const qlm::Error& e) {
        // Only an error that ReportError does not accept goes on to the caller; otherwise Init
        // ends normally with an empty value.
        if (!ReportError(e, kObject, "Init")) throw;
    }
    return {};
}

void ctlData::InitRun(const std::shared_ptr<TAL4objs::Run>& run)
{
    InterfaceHelpers::SuspendScope suspend(*this);
    run_ = run;
    if (!run_) return;
    runParameters_ = run_->Parameters();
    LoadDataSets(dataSetOf(run_->GetDataSet(1)), dataSetOf(run_->GetDataSet(2)), 1);
    UpdateCaptions();
}

void ctlData::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    try {
        Hourglass wait;
        if (!initialised_) {
            // On the first restore both charts are tagged as shown for one layout pass, so that
            // the geometry makes room for them. The tags are then cleared, and ShowChart sets the
            // real ones while the sets are loaded.
            chartTag_[0] = chartTag_[1] = "1";
            ArrangeControls(false);
            QCoreApplication::processEvents();
            chartTag_[0] = chartTag_[1] = "";
        }
        // The text is the number of the set to show, with "1" for an empty text. The mark
        // "@CHANGE" asks for the change dialog as well.
        std::string text = pText.empty() ? "1" : pText;
        run_ = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
        if (!run_) return;
        runParameters_ = run_->Parameters();
        const auto change = text.find("@CHANGE");
        if (change != std::string::npos) {
            // Seven is the length of the mark: "2@CHANGE" becomes "2", and set type 2 goes on to
            // RestoreForChange.
            text.erase(change, 7);
            RestoreForChange(wholeNumber(qlm::Variant(text)));
        } else {
            LoadDataSets(dataSetOf(run_->GetDataSet(1)), dataSetOf(run_->GetDataSet(2)),
                         wholeNumber(qlm::Variant(text)));
            UpdateCaptions();
        }
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
    }
}

void ctlData::RestoreForChange(std::int32_t setType)
{
    // If the run does not hold the requested set, the training set is shown instead. ChangeDataSet
    // below still gets the requested type, so a request for type 2 then adds a testing set.
    if (run_->ContainsSet(setType))
        LoadDataSets(dataSetOf(run_->GetDataSet(1)), dataSetOf(run_->GetDataSet(2)), setType);
    else
        LoadDataSets(dataSetOf(run_->GetDataSet(1)), nullptr, 1);
    UpdateCaptions();
    // Lets the loaded panel paint before ChangeDataSet opens its modal dialog.
    QCoreApplication::processEvents();
    ChangeDataSet(setType);
}

void ctlData::LoadDataSets(DataSetPtr training, DataSetPtr testing, std::int32_t setType)
{
    // Adding tabs, selecting one and writing to the samples box would otherwise set off the tab
    // and text handlers while the sets are only half loaded.
    setSuspendEvents(true);
    try {
        QTabBar& tabs = *widget_->tabStrip;
        // The tabs are built on the first load only; later loads keep them and just move the
        // selection.
        if (tabs.count() == 0) {
            tabs.setTabData(tabs.addTab(QStringLiteral("Training Set")), 1);
            if (run_ && run_->ContainsSet(2)) InsertTestingTab();
            TabAppearance::Apply(tabs, kObject);
        }
        trainingSet_ = std::move(training);
        testingSet_ = std::move(testing);
        // Type 1 is tab 0 and type 2 is tab 1. The testing tab is selected only if the run holds a
        // testing set.
        if (setType == 1 || (run_ && run_->ContainsSet(2))) SelectTab(setType - 1);
        Clear();
        const DataSetPtr& shown = setType == 1 ? trainingSet_ : testingSet_;
        if (shown) {
            sampleCount_ = SamplesParameter(setType == 1 ? 1 : 2);
            if (shown) raise("GridFilled");
            setCurrentSet(setType);
            widget_->tcData->setEnabled(true);
            widget_->dgData->setEnabled(true);
            if (trainingSet_) widget_->txtTerminalCount->setText(QString::number(trainingSet_->TerminalCount()));
            // Needs trainingSet_ to be stored already, because the view lists are filled from its
            // columns and labels.
            SetUpChart(0);
            SetUpChart(1);
        }
        // Stands outside the test above, so currentSet_ follows setType even when there is no set
        // to show.
        ReadSettings(setType);
        ArrangeCharts();
    } catch (...) {
        // Ends at its last step: nothing is reported.
    }
    // Reached after a failure too, so events do not stay suspended. initialised_ then opens the
    // tab handlers, which return early until it is set.
    setSuspendEvents(false);
    initialised_ = true;
    ignored([&] {
        // The order counts: ArrangeControls sizes the widgets and fills the grid, and
        // RefreshCharts then takes its first row from the grid's scroll bar.
        ArrangeControls(true);
        RefreshCharts();
    });
}

void ctlData::AssignDataSet(const DataSetPtr& dataSet)
{
    // currentSet_ decides which of the two slots is replaced, so callers switch it first, as
    // ChangeDataSet and RemoveTestingSet do.
    const std::int32_t type = currentSet_ == 1 ? 1 : 2;
    ShowDataSet(dataSet, type, true);
    raise("DataSetChanged", {qlm::Variant(qlm::ObjectPtr(std::dynamic_pointer_cast<qlm::Object>(dataSet))),
                             qlm::Variant(type)});
    sampleCount_ = SamplesParameter(type);
}

void ctlData::ShowDataSet(const DataSetPtr& dataSet, std::int32_t setType, bool show)
{
    setSuspendEvents(true);
    try {
        (setType == 1 ? trainingSet_ : testingSet_) = dataSet;
        // Without show, or with a null set, only the slot is replaced and the display is left as
        // it is.
        if (show && dataSet) {
            Clear();
            raise("GridFilled");
            setCurrentSet(setType);
            widget_->tcData->setEnabled(true);
            widget_->dgData->setEnabled(true);
            if (trainingSet_) widget_->txtTerminalCount->setText(QString::number(trainingSet_->TerminalCount()));
            widget_->txtSamples->setText(QString::number(dataSet->Rows()));
            SetUpChart(0);
            // With a single column there is no input to set against the dependent variable, so the
            // second chart has nothing to plot.
            if (dataSet->Columns() < 2) {
                ShowChart(1, false);
            } else {
                SetUpChart(1);
                ShowChart(1, true);
            }
            ArrangeCharts();
            // Events have to be on again before the lists are reselected, because onChartViewClick
            // returns at once while they are suspended.
            setSuspendEvents(false);
            for (QComboBox* view : widget_->cmbChartView)
                if (view->count() > 0) {
                    // Going through -1 makes the step to 0 a real change. If item 0 was already
                    // selected, setting it again would send no signal and the chart would keep the
                    // old data.
                    view->setCurrentIndex(-1);
                    view->setCurrentIndex(0);
                }
        }
    } catch (...) {
    }
    setSuspendEvents(false);
}

void ctlData::ReadSettings(std::int32_t setType)
{
    setSuspendEvents(true);
    try {
        // Switched before the read, so that the controls are bound under the "train" or "test"
        // prefix when the parameters are put into them.
        setCurrentSet(setType);
        if (runParameters_) TAL4UtilitiesUI::ParamsShared().ReadParams(*runParameters_, *widget_);
    } catch (...) {
    }
    setSuspendEvents(false);
}

void ctlData::WriteSettings()
{
    // Does the work of StoreSettings, but holds events off meanwhile. It updates the parameters in
    // memory; saving the run is left to SaveParameters.
    setSuspendEvents(true);
    try {
        if (runParameters_) TAL4UtilitiesUI::ParamsShared().UpdateAddParams(*widget_, *runParameters_);
    } catch (...) {
    }
    setSuspendEvents(false);
}

void ctlData::RefreshSettings()
{
    setSuspendEvents(true);
    try {
        if (runParameters_) TAL4UtilitiesUI::ParamsShared().ReadParams(*runParameters_, *widget_);
        widget_->lblData[1]->setText(QStringLiteral("Independent Variables:"));
        // Category 2 is the time series case, where both counts follow from the series and cannot
        // be edited. On its first tab the second box shows the terminal count of the transformed
        // set as the embedding dimension.
        if (Category() != 2) {
            widget_->txtSamples->setEnabled(true);
            widget_->txtTerminalCount->setEnabled(true);
        } else {
            widget_->txtSamples->setEnabled(false);
            widget_->txtTerminalCount->setEnabled(false);
            if (widget_->tabStrip->currentIndex() == 0) {
                widget_->lblData[1]->setText(QStringLiteral("Embedding Dimension:"));
                if (trainingSet_) widget_->txtTerminalCount->setText(QString::number(trainingSet_->TerminalCount()));
            }
        }
    } catch (...) {
    }
    setSuspendEvents(false);
}

void ctlData::UpdateCaptions()
{
    DataPanelWidget& w = *widget_;
    const bool firstTab = w.tabStrip->currentIndex() == 0;
    // The common texts and states come first, and each branch below then changes what differs for
    // its category.
    w.lblData[0]->setText(QStringLiteral("Samples:"));
    w.lblData[1]->setText(QStringLiteral("Independent Variables:"));
    w.lblData[1]->setVisible(true);
    w.txtTerminalCount->setVisible(true);
    w.cmdChangeSet->setText(QStringLiteral("Change Data Set"));
    w.cmdChangeSet->setEnabled(true);
    w.cmdRemoveDataSet->setEnabled(false);
    if (Category() == 2) {
        w.lblData[1]->setText(QStringLiteral("Embedding Dimension:"));
        // The embedding dimension belongs to the transformed set on the first tab, so its label
        // and box disappear on the tab of the original series.
        w.lblData[1]->setVisible(firstTab);
        w.txtTerminalCount->setEnabled(false);
        w.txtTerminalCount->setVisible(firstTab);
        w.txtSamples->setEnabled(false);
        w.cmdRefresh->setEnabled(false);
        w.cmdReset->setEnabled(false);
        w.cmdChangeSet->setText(QStringLiteral("Change Time Series"));
        // Only the original series can be exchanged; the first tab shows the set made from it.
        w.cmdChangeSet->setEnabled(!firstTab);
        w.tabStrip->setTabText(0, QStringLiteral("Transformed Time Series"));
        if (w.tabStrip->count() > 1) w.tabStrip->setTabText(1, QStringLiteral("Original Time Series"));
    } else {
        w.txtTerminalCount->setEnabled(false);
        w.txtSamples->setEnabled(true);
        w.cmdRefresh->setEnabled(true);
        w.cmdReset->setEnabled(true);
        // Removal needs the second tab to be selected and a testing set that the run really holds.
        w.cmdRemoveDataSet->setEnabled(!firstTab && w.tabStrip->currentIndex() == 1 && run_ && run_->ContainsSet(2));
        if (w.tabStrip->count() > 0) w.tabStrip->setTabText(0, QStringLiteral("Training Set"));
        if (w.tabStrip->count() > 1) w.tabStrip->setTabText(1, QStringLiteral("Testing Set"));
    }
}

void ctlData::ShowCurrentData()
{
    // Has to come before FillDataGrid, because this call refreshes the sampleCount_ passed there.
    const DataSetPtr set = CurrentDataSet();
    FillDataGrid(set, sampleCount_);
}

void ctlData::Clear()
{
    // Events are held off because onSamplesChange answers a "0" in this box with a message.
    setSuspendEvents(true);
    ignored([&] { widget_->txtSamples->setText(QStringLiteral("0")); });
    setSuspendEvents(false);
}

void ctlData::ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant&)
{
    if (commandId == -50000) {
        if (!run_) return;
        // The cached pointers are fetched again from the run, so a set replaced elsewhere is the
        // one that gets drawn.
        trainingSet_ = dataSetOf(run_->GetDataSet(1));
        testingSet_ = dataSetOf(run_->GetDataSet(2));
        ArrangeControls(true);
        RefreshCharts();
    } else if (commandId == -13) {
        StateHelper::ApplyRunState(run_);
        StateHelper::ShowRunStatus(run_, 1);
        StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
    }
    (void)sender;
}

void ctlData::Copy()
{
    const DataSetPtr set = CurrentDataSet();
    if (!set) return;
    // The original time series goes out under its own heading and with -1 in place of a count.
    // Other sets pass the number typed in the samples box.
    if (Category() == 2 && currentSet_ == 2)
        ClipBoardHelpers::CopyDataSetText(*set, "Time Series", -1);
    else
        ClipBoardHelpers::CopyDataSetText(*set, "D.V.", wholeNumber(qlm::Variant(widget_->txtSamples->text().toStdString())));
}

void ctlData::InsertTestingTab()
{
    QTabBar& tabs = *widget_->tabStrip;
    // An existing second tab ends the call, so LoadDataSets and ChangeDataSet can both ask for the
    // tab without creating it twice. The 2 stored with the tab is read back as the set type by
    // SelectedSetType and the tab handlers.
    if (tabs.count() > 1) return;
    tabs.setTabData(tabs.addTab(QStringLiteral("Testing Set")), 2);
}

void ctlData::RemoveTestingTab()
{
    QTabBar& tabs = *widget_->tabStrip;
    // Removing the selected tab makes the tab bar select another one, which would run the tab
    // handler if events were on.
    setSuspendEvents(true);
    while (tabs.count() > 1) tabs.removeTab(1);
    setSuspendEvents(false);
}

// Moves the selection without running onTabClick, so the caller has to redraw. An index without a
// tab is ignored, which means a new tab must be inserted before it can be selected here.
void ctlData::SelectTab(int index)
{
    QTabBar& tabs = *widget_->tabStrip;
    if (index < 0 || index >= tabs.count()) return;
    setSuspendEvents(true);
    tabs.setCurrentIndex(index);
    setSuspendEvents(false);
}

void ctlData::SaveParameters()
{
    // Uses run_ without testing it; ChangeDataSet and RemoveTestingSet both check for a run before
    // they come here.
    qlm::Variant path(run_->Path());
    qlm::Variant what(0);
    InterfaceHelpers::SavePersistable(run_, path, what);
    run_->setIsDirty(true);
}

// ---- data-set change -----------------------------------------------------------------------

std::int32_t ctlData::AskDataSourceType()
{
    TAL4Utilities::RegistryShared registry;
    // 0 stands for the text source and 1 for the other one. If nothing is remembered, 0 is the
    // default and the text source is preselected.
    const std::int32_t remembered = wholeNumber(qlm::Variant(registry.RegGetSetting("Data", "LastDataSource", qlm::Variant(0))));
    frmDataSourceType dialog(widget_);
    dialog.setTextDataSource(remembered == 0);
    Screen::setMousePointer(0);
    dialog.exec();
    const std::int32_t kind = dialog.TextDataSource() ? 0 : 1;
    // A dismissed dialog leaves before the registry is written, so only an accepted choice is
    // remembered. The caller takes -1 as a cancel.
    if (!dialog.accepted) return -1;
    registry.RegSaveSetting("Data", "LastDataSource", std::to_string(kind));
    return kind;
}

bool ctlData::ChangeDataSet(std::int32_t setType)
{
    if (!run_) return false;
    // Must be worked out before the wizard runs, because after a success the run already holds the
    // testing set.
    const bool adding = !run_->ContainsSet(2) && setType == 2;
    const std::int32_t kind = AskDataSourceType();
    if (kind < 0) return false;
    Hourglass wait;
    qlm::ObjectPtr wizard = InterfaceHelpers::CreateAndInitObject("TAL4RunWiz.ChangeSetWiz");
    auto setter = qlm::query<CoreInterfaces::IBaseSetter>(wizard);
    if (!setter) qlm::raise(430, kObject, "The change-data-set wizard does not answer ChangeSet.");
    // Passes the run, the set type, the source kind and the flag to the wizard, which answers with
    // an array: first the success, then the new state of the flag. With one value the flag keeps
    // its old state, and an empty array counts as a failure.
    const auto changeSet = [&](std::int32_t type, bool& broken) {
        const qlm::Variant answer = setter->GetValue(
            "ChangeSet", CoreInterfaces::CallKind::Method,
            qlm::Variant(qlm::VariantArray{qlm::Variant(qlm::ObjectPtr(run_)), qlm::Variant(type), qlm::Variant(kind),
                                           qlm::Variant(broken)}));
        const qlm::VariantArray& values = answer.toArray();
        if (values.size() >= 2) broken = values[1].toBool();
        return !values.empty() && values[0].toBool();
    };
    // Clears the changed mark of a set just taken over; a set without such a mark is left alone.
    const auto clean = [](const qlm::ObjectPtr& set) {
        if (auto dirty = qlm::query<TALInterfaces::IIsDirty>(set)) dirty->setIsDirty(false);
    };
    bool broken = false;
    bool ok = false;
    if (Category() == 2) {
        // The original series is the one exchanged here, whatever setType says. Set 1, the
        // transformed series, is read again afterwards along with it.
        ok = changeSet(2, broken);
        if (ok) {
            const auto series = dataSetOf(run_->GetDataSet(2));
            const auto transformed = dataSetOf(run_->GetDataSet(1));
            widget_->txtSamples->setText(QString::number(series ? series->Rows() : 0));
            widget_->txtTerminalCount->setText(
                QString::number(wholeNumber(RunHelper::TryGetRunParameter("set_gen#tsEmbeddDim", *run_, qlm::Variant(0)))));
            // The full row counts go into the parameters because CurrentDataSet takes sampleCount_
            // from there. A series of 100 rows, for example, stores 100 under data#test_Samples. A
            // missing set stores 0.
            RunHelper::SetRunParameter("data#train_Samples", qlm::Variant(transformed ? transformed->Rows() : 0), *run_);
            RunHelper::SetRunParameter("data#test_Samples", qlm::Variant(series ? series->Rows() : 0), *run_);
            trainingSet_ = transformed;
            testingSet_ = series;
            clean(run_->GetDataSet(1));
            clean(run_->GetDataSet(2));
            if (broken) raise("ConsistencyBroken", {qlm::Variant(qlm::ObjectPtr(run_))});
        }
    } else if (setType == 1) {
        ok = changeSet(setType, broken);
        if (ok) {
            setCurrentSet(setType);
            AssignDataSet(dataSetOf(run_->GetDataSet(1)));
            if (broken) {
                // When the wizard reports broken consistency, the testing set may have changed or
                // gone with the training set. Its slot is read again, and its tab is removed if
                // the run no longer holds one.
                testingSet_ = dataSetOf(run_->GetDataSet(2));
                if (!run_->ContainsSet(2)) RemoveTestingTab();
                raise("ConsistencyBroken", {qlm::Variant(qlm::ObjectPtr(run_))});
            }
            clean(run_->GetDataSet(1));
        }
    } else if (setType == 2) {
        ok = changeSet(setType, broken);
        if (ok) {
            setCurrentSet(setType);
            AssignDataSet(dataSetOf(run_->GetDataSet(2)));
            clean(run_->GetDataSet(2));
        }
    }
    if (ok) {
        // The tab appears only after a success, and before SelectTab below, which would ignore
        // index 1 without it.
        if (adding) {
            InsertTestingTab();
            widget_->cmdRemoveDataSet->setEnabled(true);
            raise("AddedTestingSet");
        }
        ignored([&] {
            SelectTab(setType - 1);
            const auto set = dataSetOf(run_->GetDataSet(setType));
            sampleCount_ = set ? set->Rows() : 0;
        });
        // The controls are written into the parameters before the run is saved. The redraw that
        // follows reads its sample count back from them, so these steps must not change places.
        StoreSettings();
        SaveParameters();
        ArrangeControls(true);
        RefreshCharts();
        // The view lists take their column names from the training set, so a new testing set does
        // not need them refilled.
        if (setType == 1) {
            FillChartViewList(0);
            FillChartViewList(1);
        }
        UpdateCaptions();
        StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
        AnalysisHelper::RemoveAnalysis(*run_);
    }
    return false;
}

bool ctlData::RemoveTestingSet()
{
    if (!run_ || !run_->ContainsSet(2)) return false;
    run_->DeleteDataSet(2);
    // Goes back to 1 before AssignDataSet, which would otherwise put the training set into the
    // testing slot.
    currentSet_ = 1;
    AssignDataSet(dataSetOf(run_->GetDataSet(1)));
    testingSet_ = nullptr;
    ignored([&] {
        SelectTab(0);
        const auto set = dataSetOf(run_->GetDataSet(1));
        sampleCount_ = set ? set->Rows() : 0;
    });
    StoreSettings();
    SaveParameters();
    ArrangeControls(true);
    RefreshCharts();
    // Comes after the selection has moved to tab 0 and the training set is drawn, so the tab that
    // disappears is no longer the one on show.
    RemoveTestingTab();
    UpdateCaptions();
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
    widget_->cmdRemoveDataSet->setEnabled(false);
    // Raised last, when the run, the tabs and the menus already agree that the set is gone.
    raise("DeletedTestingSet");
    return true;
}

void ctlData::StoreSettings()
{
    ignored([&] {
        if (runParameters_) TAL4UtilitiesUI::ParamsShared().UpdateAddParams(*widget_, *runParameters_);
    });
}

void ctlData::StoreSettingsAndNotify()
{
    ignored([&] {
        StoreSettings();
        // The parameters are written in any case; listeners hear of it only while events are on.
        if (!eventsSuspended_) raise("SettingsChanged", {qlm::Variant(qlm::ObjectPtr(std::dynamic_pointer_cast<qlm::Object>(runParameters_)))});
    });
}

void ctlData::DisableControls()
{
    // EnableControls goes through the same widgets. One added here must be added there too, or it
    // stays disabled after the first change of a set.
    for (QWidget* w : {widget_->frGeneral, widget_->frControls, widget_->frChangeSet, widget_->tcData,
                       static_cast<QWidget*>(widget_->cmbChartView[0]), static_cast<QWidget*>(widget_->cmbChartView[1])})
        w->setEnabled(false);
    // Paints the disabled state at once, before the work that follows keeps the event loop
    // waiting.
    QCoreApplication::processEvents();
}

void ctlData::EnableControls()
{
    for (QWidget* w : {widget_->frGeneral, widget_->frControls, widget_->frChangeSet, widget_->tcData,
                       static_cast<QWidget*>(widget_->cmbChartView[0]), static_cast<QWidget*>(widget_->cmbChartView[1])})
        w->setEnabled(true);
    QCoreApplication::processEvents();
}

// ---- the grid --------------------------------------------------------------------------------

void ctlData::FillDataGrid(const DataSetPtr& dataSet, std::int32_t sampleCount)
{
    if (!dataSet || !widget_) return;
    try {
        const std::int32_t category = Category();
        const std::int32_t maxRows = wholeNumber(SharedChartFunctions::GetDataGridMaxRows(category));
        (void)wholeNumber(SharedChartFunctions::GetDataGridMaxColumns(category));
        QTableView& grid = *widget_->dgData;
        // Headers come from the training set, so a testing set appears under the same names. A
        // time series uses its own labels, and so does a set shown when there is no training set.
        const DataSetPtr headerSet = category == 2 ? dataSet : dataSetOf(run_ ? run_->GetDataSet(1) : nullptr);
        const DataSetPtr& labels = headerSet ? headerSet : dataSet;
        const std::int32_t columns = dataSet->Columns();
        // Asking for 500 rows of a set with 300 gives 300, and a negative count gives none.
        const std::int32_t rows = std::clamp(sampleCount, 0, dataSet->Rows());
        std::vector<QString> headers;
        headers.reserve(static_cast<std::size_t>(columns));
        for (std::int32_t c = 0; c < columns; ++c)
            headers.push_back(labels->HasLabels() ? q(labels->GetLabel(c)) : QStringLiteral("d%1").arg(c));
        // The last column gets the name of the dependent variable only if the set is as wide as
        // the one that gives the labels. Four unlabelled columns are headed d0, d1, d2 and D.V.; a
        // narrower set keeps plain numbering to the end.
        if (columns == labels->Columns() || category == 2) {
            if (labels->HasLabels())
                headers.back() = q(labels->GetLabel(columns - 1));
            else
                headers.back() = category == 2 && currentSet_ == 2 ? QStringLiteral("Time Series") : QStringLiteral("D.V.");
        }
        setSuspendEvents(true);
        widget_->gridModel->Fill(dataSet, rows, headers);
        // One entry more than the set has columns: the first stays -1 for the row numbers. Three
        // columns give -1, 0, 1, 2.
        gridColumnMap_.assign(static_cast<std::size_t>(columns) + 1, -1);
        for (std::int32_t c = 0; c < columns; ++c) gridColumnMap_[static_cast<std::size_t>(c) + 1] = c;
        setSuspendEvents(false);

        // Widths: maxLength capital Ms, a running maximum over the rows in
        // view (from the first row, maxRows further) and the headers.
        const QFontMetrics metrics(widget_->font());
        grid.setColumnWidth(0, 1000 / kTwips);
        const int top = grid.verticalScrollBar()->value();
        // Bounds the measuring, so that its cost does not grow with the set: from row 0 with
        // maxRows 50, a set of 1000 rows is measured over rows 0 to 50.
        const int last = std::min(rows - 1, top + std::max(0, maxRows));
        // Never reset between columns, so no column is narrower than the one before it. Longest
        // texts of 5, 20 and 8 characters give widths of 12, 20 and 20.
        int maxLength = 12;
        int commonWidth = 400 / kTwips;
        for (std::int32_t j = 1; j <= columns; ++j) {
            for (int r = top; r <= last; ++r) maxLength = std::max<int>(maxLength, widget_->gridModel->text(r, j).size());
            maxLength = std::max<int>(maxLength, headers[static_cast<std::size_t>(j) - 1].size());
            grid.setColumnWidth(j, metrics.horizontalAdvance(QString(maxLength, QLatin1Char('M'))));
            commonWidth = std::max(commonWidth, metrics.horizontalAdvance(headers[static_cast<std::size_t>(j) - 1]) + 8);
        }
        // Unlabelled sets of category 3 get equal columns instead: the widest header plus 8
        // pixels, but at least 400 / 15 = 26 pixels.
        if (category == 3 && !labels->HasLabels())
            for (std::int32_t j = 1; j <= columns; ++j) grid.setColumnWidth(j, commonWidth);
        grid.setVisible(true);
    } catch (...) {
        // Ends silently: the grid keeps what it holds.
    }
    // Runs after a failure as well and brings a negative suspend count back to zero.
    suspendCount_ = std::max(0, suspendCount_);
}

// ---- charts ----------------------------------------------------------------------------------

void ctlData::SetUpChart(int index)
{
    const std::int32_t category = Category();
    // For time series the list is filled on every call, ahead of the test that ends later calls
    // for a chart already set up.
    if (category == 2) FillChartViewList(index);
    // The rest is done once for each index. The flag is set on the last line, so a setup that
    // throws is tried again on the next call.
    if (chartReady_[static_cast<std::size_t>(index)]) return;
    InterfaceHelpers::SuspendScope suspend(*this);
    FillChartViewList(index);
    DataPanelWidget& w = *widget_;
    w.chrtSamples[2]->hide();
    w.chrtSamples[1]->show();
    ChartControl::DataChart* target = w.chrtSamples[static_cast<std::size_t>(index)];
    target->Chart().setColumnCount(index == 0 ? 1 : 2);
    // The second place has two charts that stand in for each other: category 3 uses chart 2, the
    // other categories use chart 1. The hidden one must stay hidden, or both would show.
    if (index == 1 && category == 3) {
        w.chrtSamples[2]->show();
        w.chrtSamples[1]->hide();
        w.chrtSamples[2]->Chart().setColumnCount(2);
        target = w.chrtSamples[2];
    }
    // Category 1 and index 0 give "Data.1.Chart.0", the prefix under which the caption and the
    // chart's settings are looked up.
    const std::string prefix = "Data." + std::to_string(category) + ".Chart." + std::to_string(index);
    // Two lookups: the setting holds the key of a resource, and the resource holds the caption
    // itself.
    w.lblChart[static_cast<std::size_t>(index)]->setText(q(resource(Library::appSetting(prefix + ".Name.Resource", kObject)) + ":"));
    SharedChartFunctions::ApplyChartSettings(prefix, target->Chart());
    chartReady_[static_cast<std::size_t>(index)] = true;
}

void ctlData::FillChartViewList(int index)
{
    QComboBox& list = *widget_->cmbChartView[static_cast<std::size_t>(index)];
    // The list's click handler runs once, when the whole list is there and
    // its first item is selected: run on the first item added, it took that
    // item for the list's last (the class of a classification run).
    std::optional<QSignalBlocker> filling(std::in_place, &list);
    list.clear();
    if (!trainingSet_) return;
    const std::int32_t n = trainingSet_->Columns();
    const bool labels = trainingSet_->HasLabels();
    const std::string dv = trainingSet_->GetLabel(n - 1);
    // With labels the pattern is filled from the set: for an input "age" and a dependent variable
    // "price" the first list shows "age" and the second "age vs price". Without labels the pattern
    // comes from the resources and the inputs are called d0, d1 and so on.
    const std::string pattern =
        labels ? (index == 0 ? "{0}" : "{0} vs D.V.")
               : resource(Library::appSetting("Data." + std::to_string(Category()) + ".Chart." + std::to_string(index) +
                                                  ".Title.Resource",
                                              kObject));
    // Each item carries its one-based column number, which FillCharts plots. With 4 columns the
    // inputs carry 1, 2 and 3, and the first list alone ends with the dependent variable as 4.
    // FillCharts relies on that last place to recognise it.
    for (std::int32_t c = 1; c <= n - 1; ++c) {
        QString text = q(pattern);
        if (labels) {
            text.replace(QStringLiteral("{0}"), q(trainingSet_->GetLabel(c - 1)));
            text.replace(QStringLiteral("D.V."), q(dv));
        } else {
            text.replace(QStringLiteral("{0}"), QStringLiteral("d%1").arg(c - 1));
        }
        list.addItem(text, c);
    }
    if (index == 0) list.addItem(labels ? q(dv) : q(resource("Dependent Variable")), n);
    list.adjustSize();
    // A combo box selects its first item by itself when it is added. Without this step back to -1,
    // the last line would change nothing and the handler would not run at all.
    list.setCurrentIndex(-1);
    filling.reset();
    if (list.count() > 0) list.setCurrentIndex(0);
}

void ctlData::RefreshCharts()
{
    const std::int32_t category = Category();
    if (category == 2 && currentSet_ == 2)
        FillCharts(3);
    else if (category == 3)
        FillCharts(4);
    else
        FillCharts(2);
}

// The kind chooses what is drawn: 0 or 1 a single chart, 2 both, 3 the original time series in the
// first chart, 4 the pair used by category 3. The first three values let onChartViewClick pass its
// list index straight through.
void ctlData::FillCharts(std::int32_t kind)
{
    DataPanelWidget& w = *widget_;
    const std::int32_t category = Category();
    const double margin = category == 3 ? -1 : 0.01;
    const DataSetPtr set = kind == 3 ? dataSetOf(run_ ? run_->GetDataSet(2) : nullptr) : CurrentDataSet();
    if (!set) return;
    const std::int32_t firstRow = FirstRow();
    // Read after CurrentDataSet, which refreshes sampleCount_ as it hands out the set.
    const std::int32_t totalRows = sampleCount_;
    const auto columnOf = [&](int list) { return w.cmbChartView[static_cast<std::size_t>(list)]->currentData().toInt(); };
    const auto tip = [](ChartControl::DataChart& chart, std::int32_t first, std::int32_t last) {
        chart.Chart().setToolTipText(QStringLiteral(" Rows %1 to %2 ").arg(first).arg(last));
    };
    // The chart functions report the rows they really plotted through these two, and the tooltips
    // show them.
    std::int32_t shownFirst = 0, shownLast = 0;
    if (kind == 4) StyleLogicCharts();
    if (kind == 0 || kind == 2 || kind == 4) {
        SharedChartFunctions::SetChartData(*set, w.chrtSamples[0]->Chart(), columnOf(0),
                                           SharedChartFunctions::GetDataChartMaxRows(category, 0), firstRow, totalRows,
                                           shownFirst, shownLast, margin);
        tip(*w.chrtSamples[0], shownFirst, shownLast);
    }
    // An input and the dependent variable are both needed, so a set with one column leaves this
    // chart alone.
    if ((kind == 1 || kind == 2) && set->Columns() >= 2) {
        SharedChartFunctions::SetUniformAxisChartData(*set, w.chrtSamples[1]->Chart(), columnOf(1),
                                                      SharedChartFunctions::GetDataChartMaxRows(category, 1), firstRow,
                                                      totalRows, shownFirst, shownLast);
        // The dependent variable on a scale of its own.
        w.chrtSamples[1]->Chart().Plot().SeriesCollection(2).SecondaryAxis = true;
        w.chrtSamples[1]->Chart().touch();
        tip(*w.chrtSamples[1], shownFirst, shownLast);
    }
    if (kind == 3) {
        // The series is plotted from column 1 whatever the view list has selected.
        SharedChartFunctions::SetChartData(*set, w.chrtSamples[0]->Chart(), 1,
                                           SharedChartFunctions::GetDataChartMaxRows(category, 0), firstRow, totalRows,
                                           shownFirst, shownLast, margin);
        tip(*w.chrtSamples[0], shownFirst, shownLast);
        // The second chart gets no data here, so a tooltip from an earlier drawing must not stay
        // behind.
        w.chrtSamples[1]->Chart().setToolTipText(QString());
    }
    // This call takes zero-based columns, unlike the ones above: item data 2 becomes column 1.
    // TerminalCount() is then the index just past the inputs, so with 3 inputs the dependent
    // variable is column 3.
    if (kind == 4 && set->Columns() >= 2) {
        // One series per position of the columns: the chosen input and the
        // dependent variable.
        SharedChartFunctions::SetXYChartData(*set, w.chrtSamples[2]->Chart(), {columnOf(1) - 1, set->TerminalCount()},
                                             {1, 2}, SharedChartFunctions::GetDataChartMaxRows(category, 1), firstRow,
                                             totalRows, shownFirst, shownLast, margin);
        tip(*w.chrtSamples[2], shownFirst, shownLast);
    }
    if (category == 1) {
        // Classes 0 and 1 read best with one decimal: the class's own chart
        // on its fixed range, and the second chart's value axis. The axes of
        // the charts always cross at each other's minimum (the X axis along
        // the bottom of the plot, the Y axis along its left edge).
        const QString oneDecimal =
            QStringLiteral("0") + q(NumericValidationHelpers::DecimalSeparator()) + QStringLiteral("0");
        QComboBox& view0 = *w.cmbChartView[0];
        auto& y = w.chrtSamples[0]->Chart().Plot().Axis(ChartControl::AxisId::Y);
        // The last item of the first list is the class, because FillChartViewList adds it after
        // the inputs. Only the class gets the fixed bounds from the settings.
        if (view0.count() > 0 && view0.currentIndex() == view0.count() - 1) {
            const std::string key = "Data.1.Chart.0.A.VtChAxisIdY.ValueScale.";
            y.Values.Auto = false;
            y.Values.Maximum = RunHelper::ToDouble(qlm::Variant(Library::appSetting(key + "Maximum", kObject)));
            y.Values.Minimum = RunHelper::ToDouble(qlm::Variant(Library::appSetting(key + "Minimum", kObject)));
            y.LabelFormat = oneDecimal;
        } else {
            // An input's distribution keeps the general form.
            y.LabelFormat.clear();
        }
        w.chrtSamples[0]->Chart().touch();
        w.chrtSamples[1]->Chart().Plot().Axis(ChartControl::AxisId::Y).LabelFormat = oneDecimal;
        w.chrtSamples[1]->Chart().touch();
    }
}

void ctlData::StyleLogicCharts()
{
    DataPanelWidget& w = *widget_;
    QComboBox& view0 = *w.cmbChartView[0];
    QComboBox& view1 = *w.cmbChartView[1];
    ChartControl::ChartModel& first = w.chrtSamples[0]->Chart();
    // Columns are added where they are missing, so that the column chosen next exists; a chart
    // that has enough keeps its number.
    if (first.ColumnCount() < 1) first.setColumnCount(1);
    // Chooses the column that the label on the next line goes to; the second chart below works the
    // same way.
    first.setColumn(1);
    first.setColumnLabel(view0.currentText());
    first.setLegendLocation(ChartControl::LegendLocation::BottomLeft);
    first.setShowLegend(true);
    ChartControl::ChartModel& second = w.chrtSamples[2]->Chart();
    if (second.ColumnCount() < 2) second.setColumnCount(2);
    second.Plot().SeriesCollection(2).Markers.Auto = false;
    if (trainingSet_) {
        second.setColumn(1);
        // The position in the list equals the zero-based column: item 0 is the first input. With
        // nothing selected, -1 is raised to 0 and the first label is used.
        second.setColumnLabel(q(trainingSet_->GetLabel(std::max(0, view1.currentIndex()))));
        second.setColumn(2);
        const DataSetPtr current = CurrentDataSet();
        second.setColumnLabel(trainingSet_->HasLabels() && current ? q(trainingSet_->GetLabel(current->Columns() - 1))
                                                                    : QStringLiteral("D.V."));
    }
    second.setLegendLocation(ChartControl::LegendLocation::BottomLeft);
    second.setShowLegend(true);
    const bool dv = view0.count() > 0 && view0.currentIndex() == view0.count() - 1;
    // When the first chart shows the dependent variable, it borrows the colour of the second
    // chart's series 2, so the variable looks the same in both. An input takes the colour of the
    // first chart's own series.
    const std::string key = dv ? "Data.3.Chart.1.Series.2" : "Data.3.Chart.0.Series.1";
    const int red = Library::appSettingColour(key + ".Pen.VtColor.Red", kObject);
    const int green = Library::appSettingColour(key + ".Pen.VtColor.Green", kObject);
    const int blue = Library::appSettingColour(key + ".Pen.VtColor.Blue", kObject);
    ChartControl::Series& series = first.Plot().SeriesCollection(1);
    series.SeriesPen.Color.Set(red, green, blue);
    series.Points.PointMarker.FillColor.Set(red, green, blue);
    series.Points.PointMarker.MarkerPen.Color.Set(red, green, blue);
    first.touch();
}

// ---- layout ----------------------------------------------------------------------------------

void ctlData::ShowChart(int index, bool visible)
{
    if (!widget_) return;
    ignored([&] {
        ChartControl::DataChart* chart = widget_->chrtSamples[static_cast<std::size_t>(index)];
        // For category 3, index 1 means chart 2. The tag, the list and the caption stay under
        // index 1 all the same, and that is where ChartShown looks for them.
        if (index == 1 && Category() == 3) chart = widget_->chrtSamples[2];
        chart->setVisible(visible);
        if (index == 1 && Category() == 3) widget_->chrtSamples[1]->hide();
        chartTag_[static_cast<std::size_t>(index)] = visible ? "1" : "0";
        widget_->cmbChartView[static_cast<std::size_t>(index)]->setVisible(visible);
        widget_->lblChart[static_cast<std::size_t>(index)]->setVisible(visible);
    });
}

void ctlData::ArrangeCharts()
{
    // Settles only which charts are visible. ArrangeControls has to follow, because it reads the
    // tags set here to share out the space.
    ShowChart(0, true);
    ShowChart(1, true);
    const DataSetPtr set = CurrentDataSet();
    if (set && set->Columns() == 1) {
        ShowChart(0, true);
        ShowChart(1, false);
        // With one column there is nothing to choose, so this list takes the place of the first
        // view list; ArrangeControls gives it the same size and raises it to the top.
        widget_->cmbFakeChartView->setVisible(true);
        widget_->cmbFakeChartView->setCurrentIndex(0);
    } else {
        widget_->cmbFakeChartView->setVisible(false);
    }
}

void ctlData::ArrangeControls(bool refillGrid)
{
    DataPanelWidget* w = widget_;
    if (!w) return;
    ignored([&] {
        const QFontMetrics metrics(w->font());
        // The layout works in twips throughout, so the measured captions are converted: 60 pixels
        // become 900. Pixels come back only where a widget is placed.
        const std::array<double, 2> captions{
            static_cast<double>(metrics.horizontalAdvance(w->lblChart[0]->text()) * kTwips),
            static_cast<double>(metrics.horizontalAdvance(w->lblChart[1]->text()) * kTwips)};
        // The earlier geometry goes in and the new one replaces it, so a layout starts from the
        // result of the last one.
        w->geometry = ArrangeDataPanel(w->geometry, w->width() * kTwips, w->height() * kTwips, ChartShown(0),
                                       ChartShown(1), captions);
        const DataPanelGeometry& g = w->geometry;
        w->tcData->setGeometry(pixels(g.tcData));
        const int strip = w->tabStrip->sizeHint().height();
        w->tabStrip->setGeometry(0, 0, w->tcData->width(), strip);
        // The page overlaps the strip by one pixel. With a strip of 24 and a frame of 500 pixels
        // it starts at 23, is 477 high and still ends at 500.
        if (auto* page = qobject_cast<QWidget*>(w->tcData->property("page").value<QObject*>()))
            page->setGeometry(0, strip - 1, w->tcData->width(), w->tcData->height() - strip + 1);
        // The grid's top follows the tab strip; the frames sit below the grid.
        TwipRect grid = g.dgData;
        // A net move of 280 twips upwards, about 19 pixels. framesTop is taken from the moved
        // grid, so the frames below move up with it.
        grid.Top = grid.Top - 400 + 120;
        w->dgData->setGeometry(pixels(grid));
        const double framesTop = grid.Top + grid.Height + 100;
        const auto frame = [&](QWidget* f, TwipRect r) {
            r.Top = framesTop;
            f->setGeometry(pixels(r));
        };
        frame(w->frGeneral, g.frGeneral);
        frame(w->frControls, g.frControls);
        frame(w->frChangeSet, g.frChangeSet);
        for (int i = 0; i < 3; ++i) {
            // Painting is held while the chart is resized; the call with nullptr releases it
            // again.
            ChartControl::ChartModel::LockWindowUpdate(&w->chrtSamples[i]->Chart());
            w->chrtSamples[i]->setGeometry(pixels(g.chart[static_cast<std::size_t>(i)]));
            ChartControl::ChartModel::LockWindowUpdate(nullptr);
        }
        for (int i = 0; i < 2; ++i) {
            w->lblChart[i]->setGeometry(pixels(g.caption[static_cast<std::size_t>(i)]));
            const TwipRect& v = g.view[static_cast<std::size_t>(i)];
            // The layout gives the place and the width only; the height is what the list's own
            // style asks for.
            w->cmbChartView[i]->setGeometry(QRect(pixels(v).topLeft(),
                                                  QSize(pixels(v).width(), w->cmbChartView[i]->sizeHint().height())));
        }
        w->cmbFakeChartView->move(pixels(g.cmbFakeChartView).topLeft());
        w->cmbFakeChartView->resize(w->cmbChartView[0]->size());
        w->cmbFakeChartView->raise();
    });
    // Stands apart from the block above, so the grid is filled even if a layout step failed. It
    // has to come after the layout, because the grid's position and size are settled there.
    if (run_ && refillGrid) ignored([&] { ShowCurrentData(); });
}

// ---- handlers --------------------------------------------------------------------------------

void ctlData::onChartViewClick(int index)
{
    if (eventsSuspended_) return;
    reported("cmbChartView_Click", [&] {
        Hourglass wait;
        // The original series has no inputs to choose from, so the substitute list covers the real
        // one and the selected item is not used.
        if (Category() == 2 && SelectedSetType() == 2) {
            widget_->cmbFakeChartView->setVisible(true);
            widget_->cmbFakeChartView->setCurrentIndex(0);
            FillCharts(3);
        } else {
            widget_->cmbFakeChartView->setVisible(false);
            // The index of the list serves as the kind, so only the chart of that list is redrawn.
            // Category 3 redraws both charts, since the choice also affects labels and colours.
            FillCharts(Category() == 3 ? 4 : index);
        }
    });
}

void ctlData::onGridScroll()
{
    if (eventsSuspended_ || scrollBusy_) return;
    // The view reads the rows it shows from the set itself: a scroll only
    // moves the charts to the new first row.
    scrollBusy_ = true;
    // The busy flag keeps a scroll set off by the redraw from starting another one. The wrapper
    // ends a reported error here, so the flag is cleared after a failure too.
    reported("dgData_Scroll", [&] { RefreshCharts(); });
    scrollBusy_ = false;
}

void ctlData::onChartMenu(int item)
{
    // The stored chart number is brought into 0 to 2, so -1 for no chart gives the first one.
    ChartControl::DataChart* chart = widget_->chrtSamples[static_cast<std::size_t>(std::clamp(popupChart_, 0, 2))];
    if (item == 0) {
        reported("mnuChart_Click", [&] { ClipBoardHelpers::CopyChart(*chart); });
    } else if (item == 2) {
        // A failed print is shown through the print helpers' own message, not through ReportError
        // as for the copy.
        try {
            PrintHelpers::PrintChart(*chart, widget_);
        } catch (const qlm::Error& e) {
            PrintHelpers::reportFailure(widget_, QStringLiteral("Print"), q(e.description()));
        }
    }
}

void ctlData::onGridMenu(int item)
{
    ignored([&] {
        // Item 0 copies the set as a whole; the other items copy the column under the selection.
        if (item == 0) {
            Copy();
            return;
        }
        const QModelIndex current = widget_->dgData->currentIndex();
        // No column under the selection, or the row numbers: nothing is copied.
        const std::int32_t column = current.isValid() ? gridColumnMap(current.column()) : -1;
        if (column < 0) return;
        const std::string label = Category() == 2 && currentSet_ == 2 ? "Time Series" : "D.V.";
        const DataSetPtr set = CurrentDataSet();
        if (!set) return;
        ClipBoardHelpers::CopyColumnText(*set, column, label,
                                         wholeNumber(qlm::Variant(widget_->txtSamples->text().toStdString())));
    });
}

void ctlData::refreshView()
{
    // ArrangeControls comes last because it needs the visibility tags and the caption texts from
    // the steps before it; it also refills the grid.
    ArrangeCharts();
    UpdateCaptions();
    RefreshSettings();
    ArrangeControls(true);
}

void ctlData::onRefresh()
{
    if (eventsSuspended_) return;
    reported("cmdRefresh_Click", [&] {
        Hourglass wait;
        refreshView();
    });
}

void ctlData::onReset()
{
    if (eventsSuspended_ || !run_) return;
    reported("cmdReset_Click", [&] {
        const auto set = dataSetOf(run_->GetDataSet(SelectedSetType()));
        // Resetting means using all rows of the set on the selected tab again.
        if (set) widget_->txtSamples->setText(QString::number(set->Rows()));
        {
            Hourglass wait;
            refreshView();
        }
        // The count has to be in the parameters before the run is saved, or the saved run would
        // keep the old one.
        StoreSettings();
        qlm::Variant path(run_->Path());
        qlm::Variant what(0);
        InterfaceHelpers::SavePersistable(run_, path, what);
    });
}

void ctlData::onChangeSet()
{
    if (eventsSuspended_) return;
    Hourglass wait;
    DisableControls();
    reported("cmdChangeSet_Click", [&] { ChangeDataSet(currentSet_); });
    // Enabled again on every path, a failed change included.
    EnableControls();
    UpdateCaptions();
}

void ctlData::onRemoveDataSet()
{
    reported("cmdRemoveDataSet_Click", [&] { RemoveTestingSet(); });
}

void ctlData::onSamplesChange()
{
    if (eventsSuspended_ || !widget_) return;
    reported("txtSamples_Change", [&] {
        QLineEdit& box = *widget_->txtSamples;
        const DataSetPtr set = CurrentDataSet();
        const std::int32_t rows = set ? set->Rows() : 0;
        const auto putBack = [&](const std::string& message) {
            info(message);
            if (rows == 0) {
                // A set without rows: "0" would be refused again, endlessly.
                InterfaceHelpers::SuspendScope suspend(*this);
                box.setText(QStringLiteral("0"));
                return;
            }
            // Writing the row count runs this handler once more, now with a valid number, and that
            // second pass stores and draws it.
            box.setText(QString::number(rows));
        };
        const QString text = box.text().trimmed();
        bool isNumber = false;
        // QString reads numbers in the C locale: "1.5" is a number, "1,5" is not and is refused.
        const double value = text.toDouble(&isNumber);
        if (text == QStringLiteral("0") || text.isEmpty() || !isNumber) return putBack("Invalid samples value.");
        if (std::fabs(value) > std::numeric_limits<std::int32_t>::max()) qlm::raise(6, kObject, "Overflow");
        // Catches what rounds to nothing: 0.4 is refused just like "0".
        if (std::nearbyint(value) == 0) return putBack("Invalid samples value.");
        // Compares the number as typed, not rounded: with 100 rows, 100 is accepted and 100.4 is
        // refused.
        if (value > rows)
            return putBack("Invalid number of samples. It must not be greater than " + std::to_string(rows) + ".");
        // The new count must reach the parameters first. The grid and the charts below get their
        // set from CurrentDataSet, which reads sampleCount_ from there.
        StoreSettingsAndNotify();
        raise("SamplesChanged");
        Hourglass wait;
        ArrangeCharts();
        ArrangeControls(true);
        ShowCurrentData();
        RefreshSettings();
        RefreshCharts();
    });
}

bool ctlData::onTabBeforeClick(int index)
{
    // The result tells whether the tab may change. While events are suspended or the panel has no
    // run, the change is let through without any work.
    if (eventsSuspended_ || !initialised_ || !widget_ || !run_) return true;
    bool proceed = true;
    reported("tsData_BeforeClick", [&] {
        Hourglass wait;
        const std::int32_t type = widget_->tabStrip->tabData(index).toInt();
        if (!run_->ContainsSet(2) && type == 1) {
            TAL4Utilities::Prompt prompt;
            proceed = false;
            if (prompt.PromptQuestion("This run does not have a testing set. Do you want to add one?")) {
                DisableControls();
                try {
                    ChangeDataSet(2);
                } catch (...) {
                    // The controls are enabled before the error goes on, because the reporting
                    // wrapper outside knows nothing of them.
                    EnableControls();
                    throw;
                }
                EnableControls();
                UpdateCaptions();
            }
            return;
        }
        // Writes the settings of the tab being left while the controls still hold them; onTabClick
        // then binds the same controls to the other set.
        WriteSettings();
    });
    return proceed;
}

void ctlData::onTabClick(int index)
{
    if (eventsSuspended_ || !initialised_ || !widget_) return;
    reported("tsData_Click", [&] {
        Hourglass wait;
        // Back to the origin before drawing, so that FirstRow() is 1 and the charts start with the
        // new set's first row.
        widget_->dgData->verticalScrollBar()->setValue(0);
        widget_->dgData->horizontalScrollBar()->setValue(0);
        const std::int32_t type = widget_->tabStrip->tabData(index).toInt();
        // Comes before CurrentDataSet, which would otherwise return the set of the tab just left.
        setCurrentSet(type);
        if (!CurrentDataSet()) {
            Clear();
        } else {
            ShowCurrentData();
            UpdateCaptions();
            ArrangeCharts();
            ArrangeControls(true);
            RefreshSettings();
            RefreshCharts();
        }
        // Raised for a tab without a set as well, so listeners follow each change of tab that gets
        // this far.
        raise("StatusChanged", {qlm::Variant(type)});
    });
}

// Lets go of the run when the panel is hidden. Handlers that test run_, such as onReset, then do
// nothing until a new run is set.
void ctlData::onHidden() { run_.reset(); }

namespace {
// The workspace hosts this panel as "Data".
const bool registered = ctlData::RegisterWithWorkspace("Data");
}  // namespace

}  // namespace TAL4BaseControl
