#pragma once
// The time-series results panel ("Predictions"): how the run's current model
// fits the series and what it predicts, as a grid (sample, target, model
// output, error), a chart of the target, the fit and the continuation, and a
// block of statistic labels.
//
// Prediction mode: the model runs over the training samples and predicts the
// number of points in the predictions box beyond them. Testing mode
// ("set_gen#tsIsTesting" 1): the last "set_gen#tsTestSamples" points are held
// out (their targets are extra column 0 of the training set); the model
// predicts them and they form the testing part.
//
// The panel keeps every row as numbers (TimeSeriesResults::SeriesRow); the
// statistics are computed from those, never from the grid's text, whose
// digits and decimal separator are the user's. A part with calculation errors
// shows "--" for its error measures; outliers are counted from the
// out-of-range flags.
//
// The predictions box, the two lists and the statistic value labels are bound
// to run parameters ("tsp_main" and "results_status"); the value labels and
// the box switch between their "train_" and "test_" keys with the view. The
// window (TimeSeriesPanelWidget) only holds the controls; every rule lives in
// ctlTimeSeriesRes. Handlers do nothing while events are suspended.

#include "TAL4BaseControl/shared/PanelBase.h"
#include "TAL4BaseControl/results/TimeSeriesResults.h"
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
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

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

// Where the panel puts its grid and chart, in twips, from its width and
// height, the top frame's height, the grid's top and the width of the grid's
// column 0.
struct TimeSeriesLayout {
    std::int32_t gridWidth = 0, gridHeight = 0;
    std::int32_t columnWidth = 0;  // each of columns 1 to 3
    std::int32_t frameWidth = 0;
    std::int32_t chartTop = 0, chartWidth = 0, chartHeight = 0;
};
TimeSeriesLayout ComputeTimeSeriesLayout(std::int32_t width, std::int32_t height, std::int32_t frameHeight,
                                         std::int32_t gridTop, std::int32_t column0Width, bool hasCalculationErrors);

// The engine calls of a prediction run: EvolveFFTSeries unless a test puts
// its own in their place.
struct TimeSeriesPredictionBridge {
    std::function<bool(TAL4objs::Run&, std::int32_t k, std::vector<double>& outputs, std::vector<std::int32_t>& flags)>
        PredictTimeSeries;
    std::function<bool(TAL4objs::Run&, double& fitness, double& rSquare, double& maxFitness, double& failed)>
        TestTimeSeriesModel;
};
void setTimeSeriesPredictionBridge(TimeSeriesPredictionBridge bridge);
void resetTimeSeriesPredictionBridge();

class ctlTimeSeriesRes;

// The controls of the panel; no signals of its own.
class TimeSeriesPanelWidget : public PanelWindow<ctlTimeSeriesRes> {
public:
    explicit TimeSeriesPanelWidget(ctlTimeSeriesRes& owner);

    QWidget* frTop = nullptr;
    QPushButton* cmdPredict = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdSave = nullptr;
    QLineEdit* txtPrediction = nullptr;
    QComboBox* cmbChartType = nullptr;
    QComboBox* cmbResultsToShow = nullptr;
    std::map<int, QLabel*> lblStatsNames;  // 1, 2, 4, 15 .. 22
    std::map<int, QLabel*> lblStats;
    std::map<int, QLabel*> lblReportTitles;  // 0 "Predictions:", 1 "Chart:"
    std::map<int, QWidget*> lnSep;           // 0
    GridControl::RecordGrid* dgData = nullptr;
    ChartControl::DataChart* chrtChart = nullptr;
    QMenu* mnuCopyMain = nullptr;
    QAction* mnuCopy = nullptr;
    QMenu* ctxChart = nullptr;
    std::map<int, QAction*> mnuChart;  // 0 "Copy", 1 separator, 2 "Print"

    // Lays the statistics out in as many columns of name and value as the
    // width holds (five, in two rows, when there is room).
    void flowStats(int width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGridLayout* stats_ = nullptr;
    int statColumns_ = 0;
};

class ctlTimeSeriesRes : public PanelBase<ctlTimeSeriesRes, TimeSeriesPanelWidget>,
                         public TALInterfaces::IConstructor,
                         public TALInterfaces::IClipboard,
                         public TALInterfaces::IPrintable {
public:
    struct SamplePoint {
        double Value = 0;
        std::int16_t Flag = 0;
    };

    ctlTimeSeriesRes();
    ~ctlTimeSeriesRes() override;

    // Public members.
    // The points to predict: 0 with held-out testing samples; otherwise the
    // box's whole number, an empty or non-numeric box being repaired to "1".
    std::int32_t Predictions();
    void Init(const std::shared_ptr<TAL4objs::Run>& run, const std::string& viewText = {});
    void AddSamplePoint(double value, std::int16_t flag);
    // A record-by-record pass (no component starts one with this panel):
    // stores the point, advances a wait form when one is given and answers
    // its continue state (1 without one).
    void CalcUpdateScreen(std::int32_t record, double value, std::int16_t flag, std::int32_t& continueFlag);
    void CalcEnd() {}
    void setWaitForm(frmWait* form) { waitForm_ = form; }
    void DrawChart();
    void AddToChart(std::int32_t count, std::int32_t series, std::int32_t column, std::int32_t first);
    void DrawDataGrid(std::vector<double>& outputs, std::vector<std::int32_t>& flags);
    void CopyChart();

    // What a person does on the panel.
    void ClickPredict();
    void ClickRefresh();
    void ClickSave();  // the Save dialog is the results panels' (AskResultsSavePath)

    // The state of the last fill.
    const std::vector<TimeSeriesResults::SeriesRow>& rows() const { return rows_; }
    const std::vector<SamplePoint>& samples() const { return samples_; }
    std::int32_t sampleCount() const { return sampleCount_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    bool HasCalcErrors() const { return hasCalcErrors_; }
    std::int32_t TrainCalcErrors() const { return trainCalcErrors_; }
    std::int32_t TestCalcErrors() const { return testCalcErrors_; }
    bool PredictionMode() const;

    // IConstructor: params(0) the run, params(1) the view text.
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool ModelRequired() const override { return true; }
    std::string Status() const override { return {}; }
    std::string FeatureName() const override { return "Predictions"; }
    void Clear() override {}
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t command) const override { return command == 1 && run_ != nullptr; }
    std::string GetCaption(std::int32_t command) const override { return command == 1 ? "&Copy Data" : ""; }

    // IPrintable
    bool CanPrint() const override { return run_ != nullptr; }
    std::string PrintCaption() const override { return "&Print Chart"; }
    void PrintContents() override;

private:
    friend class TimeSeriesPanelWidget;
    friend class PanelWindow<ctlTimeSeriesRes>;

    void ReadBoundControls();
    void WriteBoundControls();
    void BindStatsLabels(std::int32_t viewIndex);
    void ReadStatsSettings();
    void AllocateSamples();
    void SetupGrid();
    void CalculatePredictions();
    void predict(const char* procedure);
    void HideChart();
    void ShowChart();
    void ApplyChartAppearance();
    void DrawChartData();
    void SaveViewSettings();
    void ClearStats();
    void ShowStats(const std::vector<double>& statistics);
    void ShowFitnessOrOutliers();
    void ShowCalcErrors();
    void CalculateTrainingStats();
    void CalculatePredictionStats();
    void SetGridRowTexts(std::int32_t row, const std::string& a, const std::string& b, const std::string& c);
    void PaintGridRow(std::int32_t row, std::int32_t packedColour);
    void Layout();
    std::int32_t chartTypeCode() const;
    std::int32_t seriesK();
    void showStat(int index, double value, bool negativeIsUndefined);

    // Handlers.
    void onResultsToShowClick();
    void onChartTypeClick();
    void onPredictionKey(int characterCode, bool& drop);
    void onGridScroll();
    void onStatDoubleClick(int index);
    void onChartMenu(int index);
    void onHidden();

    std::shared_ptr<TALInterfaces::IDataSet> trainingSet_;
    std::int32_t trainingSamples_ = 0;
    std::int32_t sampleCount_ = 0;
    std::int32_t terminalCount_ = 0;
    std::vector<SamplePoint> samples_;
    double minValue_ = 0, maxValue_ = 0;
    frmWait* waitForm_ = nullptr;
    bool samplesReady_ = false;
    std::int32_t errorType_ = 0;
    std::int32_t testSamples_ = 0;
    std::int32_t embeddingDimension_ = 0;
    std::int32_t delayTime_ = 0;
    bool hasCalcErrors_ = false;
    std::int32_t trainCalcErrors_ = 0;
    std::int32_t testCalcErrors_ = 0;
    std::int32_t resultsToShow_ = 0;
    std::vector<TimeSeriesResults::SeriesRow> rows_;
};

}  // namespace TAL4BaseControl
