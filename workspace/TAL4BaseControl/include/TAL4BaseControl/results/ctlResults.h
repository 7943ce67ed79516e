#pragma once
// The results panel ("Results"): how the run's current model does on the
// training or the testing set, as statistic labels and either a record grid
// (target, model output and error of each record) or a chart of model and
// target over a window of records moved by a scroll bar. A testing pass of
// the engine fills it (RefreshResults through DLLcomm.CalculateCharts; the
// per-record CalcUpdateScreen and the closing CalcEnd are this panel's
// ITestTarget). Save writes the grid's results file, Copy puts the same text
// (or the chart's picture) on the clipboard, Print prints the chart.
//
// The statistic labels, the hidden state boxes and the two lists are bound
// to run parameters of the namespace "results_status" through "DataMember",
// "Tag" and "DataField"; their "train_" elements switch to "test_" with the
// set. The window (ResultsPanelWidget) only holds the controls; every rule
// lives in ctlResults. Handlers do nothing while events are suspended.

#include "TAL4BaseControl/shared/PanelBase.h"
#include "TAL4BaseControl/engine/TestTarget.h"
#include "TAL4BaseControl/shared/WaitForms.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace ChartControl {
class DataChart;
}
namespace GridControl {
class RecordGrid;
}
namespace TALInterfaces {
class IDataSet;
}
namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

struct SamplePoint {
    double Value = 0;  // not written for a record with a calculation error
    bool IsError = false;
};

// Where the panel puts its grid, chart and scroll bar, in twips, from its
// outer and inner width, its height and the heights of its parts.
struct ResultsLayout {
    std::int32_t scrollTop = 0, scrollWidth = 0;
    std::int32_t chartWidth = 0, chartHeight = 0;
    std::int32_t gridWidth = 0, gridHeight = 0;
    std::int32_t gridColumnWidth = 0;  // each of columns 1 to 3
};
ResultsLayout ComputeResultsLayout(std::int32_t outerWidth, std::int32_t outerHeight, std::int32_t innerWidth,
                                   std::int32_t topHeight, std::int32_t middleHeight, std::int32_t scrollHeight,
                                   bool scrollVisible, std::int32_t column0Width);

// The engine bridge of a testing pass: DLLcomm.Init and
// DLLcomm.CalculateCharts unless a test puts its own in their place.
struct ResultsTestingBridge {
    std::function<void(ITestTarget*, const std::shared_ptr<TAL4objs::Run>&)> Init;
    std::function<void(std::int32_t setType, std::int32_t algorithm)> CalculateCharts;
};
void setResultsTestingBridge(ResultsTestingBridge bridge);
void resetResultsTestingBridge();

// The engine's error of one output (CalculateError); the parsimony variants
// 34 to 37 of the fitness functions count as 0 to 3.
double CalculateRecordError(double target, double output, double selectionRange, double precision,
                            std::int32_t& outOfRange, std::int32_t& undefined, std::int32_t fitnessFunctionId);
// 34 to 37 become 0 to 3; other ids stay.
std::int32_t BaseFitnessFunction(std::int32_t fitnessFunctionId);

// What the results panels share: the Save dialog's answer (an empty text is
// Cancel; ctlResults::setSavePathQuery replaces the dialog in tests), and
// printing a chart after the printer dialog, once per copy, through the
// clipboard (a failure shows the printer message, Cancel says nothing).
std::string AskResultsSavePath(QWidget* parent, const std::string& folder, const std::string& filter);
void PrintChartAfterDialog(QWidget* parent, ChartControl::DataChart& chart);

class ctlResults;

// The controls of the panel; no signals of its own.
class ResultsPanelWidget : public PanelWindow<ctlResults> {
public:
    explicit ResultsPanelWidget(ctlResults& owner);

    QWidget* frTop = nullptr;
    QGroupBox* frSetSel = nullptr;
    std::map<int, QRadioButton*> optSet;  // 1 "Training", 2 "Testing"
    QGroupBox* Frame2 = nullptr;          // the confusion matrix
    QLineEdit* txtLastStatus = nullptr;   // hidden
    QWidget* frMiddle = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdSave = nullptr;
    std::map<int, QRadioButton*> optMode;  // 0 "Grid", 1 "Chart"
    QComboBox* cmbResultsToShow = nullptr;
    QComboBox* cmbChartType = nullptr;
    QLineEdit* txtLastMode = nullptr;  // hidden
    QGroupBox* frFF = nullptr;
    QGroupBox* frClassif = nullptr;
    std::map<int, QLabel*> lblStats;  // 1 .. 22
    std::map<int, QLabel*> lblStatsNames;
    QLabel* lblTPTN = nullptr;
    QLabel* lblTPTNNames = nullptr;
    QLabel* lblFPFN = nullptr;
    QLabel* lblFPFNNames = nullptr;
    std::vector<QWidget*> lnSep;  // the three separator lines
    GridControl::RecordGrid* dgData = nullptr;
    ChartControl::DataChart* chrtChart = nullptr;
    QScrollBar* hScroll = nullptr;
    QMenu* mnuCopyMain = nullptr;
    QAction* mnuCopy = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class ctlResults : public PanelBase<ctlResults, ResultsPanelWidget>,
                   public TALInterfaces::IConstructor,
                   public TALInterfaces::IClipboard,
                   public TALInterfaces::IPrintable,
                   public CoreInterfaces::IBaseSetter,
                   public ITestTarget {
public:
    ctlResults();
    ~ctlResults() override;

    frmWait* waitForm() const { return waitDialog_.get(); }

    // Public members.
    void setInitialized(bool RHS) { initialized_ = RHS; }
    bool initialized() const { return initialized_; }
    void newRun() { initialized_ = false; }
    std::int32_t Mode() const;
    void setMode(std::int32_t newMode);
    void SetModeByName(const std::string& name);
    void AddSamplePoint(double value, bool isError);
    bool DrawChart();
    bool DrawDataGrid(bool setUp, std::int32_t count, const std::vector<SamplePoint>& samples,
                      TALInterfaces::IDataSet* dataSet, bool& hasCalculationErrors);
    void CalcUpdateScreen(std::int32_t record, double value, std::int32_t calculationError, std::int32_t& continueFlag);
    void CalcEnd(std::vector<double>& statistics);

    // The state of the last pass.
    std::int32_t sampleCount() const { return sampleCount_; }
    std::int32_t expectedSamples() const { return expectedSamples_; }
    const std::vector<SamplePoint>& samples() const { return samples_; }
    bool gridTruncated() const { return gridTruncated_; }
    std::int32_t SelectedSet() const;
    void setSelectedSet(std::int32_t setType);

    // The results file of the last pass as text (header and one line per
    // record, CR LF line ends, numbers in the user's locale).
    std::string ResultsText(std::int32_t count, const std::vector<SamplePoint>& samples,
                            TALInterfaces::IDataSet* dataSet);
    // Writes the results file: the whole text to a temporary file in the
    // target's folder, renamed over the target. Raises on failure; the target
    // is then as it was.
    void WriteResultsFile(const std::string& path, std::int32_t count, const std::vector<SamplePoint>& samples,
                          TALInterfaces::IDataSet* dataSet);
    // The Save dialog's answer (an empty text is Cancel); tests put their own.
    using SavePathQuery = std::function<std::string(QWidget* parent, const std::string& folder)>;
    static void setSavePathQuery(SavePathQuery query);

    // IConstructor: params(0) the run.
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool ModelRequired() const override { return true; }
    std::string Status() const override { return "-1"; }
    std::string FeatureName() const override { return "Results"; }
    void Clear() override;
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t command) const override;
    std::string GetCaption(std::int32_t command) const override;

    // IPrintable
    bool CanPrint() const override;
    std::string PrintCaption() const override { return "&Print Chart"; }
    void PrintContents() override;

    // IBaseSetter: "Initialized", "Enabled", "Mode", "newRun", "SetModeByName" by name.
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t callType,
                  const qlm::Variant& params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t callType, const qlm::Variant& params = {}) override;
    bool Exists(const std::string& key, std::int32_t callType) override;

    // ITestTarget
    Kind targetKind() const override { return Kind::Results; }
    void UpdateScreen(std::int32_t record, double output, std::int32_t errorFlag, std::int32_t& flag) override
    {
        CalcUpdateScreen(record, output, errorFlag, flag);
    }
    void End(std::vector<double>& results) override { CalcEnd(results); }

    // The re-testing pass (Refresh).
    void RefreshResults();

private:
    friend class ResultsPanelWidget;
    friend class PanelWindow<ctlResults>;

    void InitPanel(const std::shared_ptr<TAL4objs::Run>& run);
    void UpdateSetSelection();
    void ArrangeStatisticLabels();
    void CountSamples();
    void SelectDataSet();
    void PrepareResults();
    void SetupChart();
    void DisableCommands();
    void EnableCommands();
    bool SetUpGrid();
    void SetGridRows(std::int32_t n);
    void UpdateScrollBar();
    void ApplySeriesColours();
    void ReadPanelState();
    void SavePanelState();
    void NotifyResultsChanged();
    void Layout();
    void failedPassLabels();
    // A stored sample count, at most one past the rows of the shown data set.
    std::int32_t boundedSamples(double stored) const;
    std::shared_ptr<TALInterfaces::IDataSet> dataSetOf(std::int32_t setType) const;
    std::int32_t resultsChartMaxRows() const;

    // Handlers.
    void onSetClick(int index);
    void onModeClick(int index);
    void onChartTypeClick();
    void onResultsToShowClick();
    void onRefreshClick();
    void onSaveClick();
    void onScrollChange();
    void onGridScroll();
    void onGridMouseDown(const QPoint& position);
    void onStatCaptionChanged(int index);
    void onShown();
    void onHidden();
    void endPass();

    std::shared_ptr<TALInterfaces::IDataSet> dataSet_;
    std::unique_ptr<frmWait> waitDialog_;
    std::int32_t terminalCount_ = 0;
    bool initialized_ = false;
    std::int32_t expectedSamples_ = 0;
    std::int32_t sampleCount_ = 0;
    std::vector<SamplePoint> samples_;
    bool samplesReady_ = false;
    std::int32_t mode_ = 0;
    std::int32_t fitnessFunctionId_ = 0;
    bool gridTruncated_ = false;
    bool settingMode_ = false;
    bool passEnded_ = false;   // CalcEnd came for the current pass
    bool overflowed_ = false;  // the engine reported more records than were counted
    // A pass runs inside the engine call: hiding the panel then stops it at
    // the next record, and the run goes only once the pass has ended with it.
    bool passRunning_ = false;
    bool hiddenDuringPass_ = false;  // stops the pass at its next record
    bool releaseAfterPass_ = false;  // hidden and not shown again before the pass ended
    bool retestOnRestore_ = false;  // the last pass was cut short by hiding the panel
};

}  // namespace TAL4BaseControl
