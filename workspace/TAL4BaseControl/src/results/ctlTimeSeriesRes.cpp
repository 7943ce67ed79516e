/*
 * Runs a time series model over its fitted samples plus a stretch of predicted or testing points,
 * and shows the outcome as a grid, a chart and a set of statistics. A calculation reads the run's
 * parameters, sizes the grid, obtains outputs and validity flags, and writes them to both the grid
 * and the row records in rows_. The chart is then filled from the grid, while the statistics are
 * worked out from rows_, so the grid must be drawn before either. The view list decides which part
 * is shown and which statistics are calculated. Handlers return early while events are suspended,
 * which lets set-up change the controls without starting calculations.
 */
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/engine/EvolveFFTSeries.h"
#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/results/ResultsControlHelper.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SettingsHelpers.h"
#include "TAL4BaseControl/shared/SharedChartFunctions.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/results/ctlResults.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "GridControl/RecordGrid.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace TAL4BaseControl {

namespace {

namespace dn = TAL4UtilitiesUI::DisplayNumbers;
namespace tsr = TimeSeriesResults;
using ChartControl::ChartModel;
using Suspend = InterfaceHelpers::SuspendScope;

// Source name given to raised and reported errors, and also passed along with each colour and
// style setting that is looked up.
const char* const kObject = "ctlTimeSeriesRes";
constexpr int kTwips = GridControl::kTwipsPerPixel;
// Stored in the model and in the statistics vector where a figure cannot be given; showStat
// compares for exactly this value and prints dashes.
constexpr double kNoValue = -11111.0;

// The statistic labels: caption, element of the value label (empty: unbound)
// and display kind.
struct StatLabel {
    // The same number keys the label maps, forms the object names and is the position in the
    // statistics vector, so it cannot be changed in one place only.
    int index;
    const char* name;
    const char* element;
    const char* kind;
};
// The numbers have gaps because they are positions in the statistics vector. The highest is 22,
// which is why CalculateTrainingStats allocates 23 slots.
constexpr StatLabel kStats[] = {
    {1, "Fitness:", "", "27"},         {2, "R-square:", "", "29"},       {4, "Calc. Errors:", "train_CalcErrors", "28"},
    {15, "Outliers:", "train_Outliers", "28"}, {16, "MSE:", "train_MSE", "29"},  {17, "RMSE:", "train_RMSE", "29"},
    {18, "MAE:", "train_MAE", "29"},   {19, "RAE:", "train_RAE", "29"},  {20, "RSE:", "train_RSE", "29"},
    {21, "RRSE:", "train_RRSE", "29"}, {22, "Corr. Coef.:", "train_CC", "29"},
};

// The places of the statistics in reading order, down the columns: with
// two rows, fitness (or outliers) and R-square, calculation errors and MSE,
// RMSE and MAE, RAE and RSE, RRSE and the correlation coefficient.
const std::vector<std::vector<int>> kStatPlaces = {{1, 15}, {2}, {4}, {16}, {17}, {18}, {19}, {20}, {21}, {22}};

// Keeps the parameter address on the widget itself as dynamic properties. Code that later changes
// Tag, as ShowCalcErrors does, thereby changes which element the widget stands for.
void bind(QWidget* w, const char* nameSpace, const char* element, const char* dataField)
{
    w->setProperty("DataMember", QString::fromLatin1(nameSpace));
    w->setProperty("Tag", QString::fromLatin1(element));
    w->setProperty("DataField", QString::fromLatin1(dataField));
}

// The static inside the function is built on first use, so the order in which other static objects
// start does not matter. It is returned by reference so that setting and resetting act on the one
// shared instance.
TimeSeriesPredictionBridge& bridge()
{
    static TimeSeriesPredictionBridge value;
    return value;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

int component(const std::string& key) { return Library::appSettingColour(key, kObject); }

// A parameter that is absent or does not read as a number counts as 0, so callers need no check of
// their own.
double realParameter(const char* key, TAL4objs::Run& run)
{
    const qlm::Variant v = RunHelper::GetRunParameter(key, run, qlm::Variant(0.0));
    return RunHelper::ReadsAsNumber(v) ? RunHelper::ToDouble(v) : 0.0;
}

std::int32_t wholeParameter(const char* key, TAL4objs::Run& run)
{
    const qlm::Variant v = RunHelper::GetRunParameter(key, run, qlm::Variant(std::int32_t{0}));
    if (v.isText() && v.toText().empty()) return 0;
    return static_cast<std::int32_t>(qlm::roundHalfEven(RunHelper::ToDouble(v)));
}

void prompt(const std::string& text)
{
    TAL4Utilities::Prompt box;
    box.PromptInfo(text);
}

// The grid as the file writer reads it.
class GridText : public TAL4Utilities::IGridText {
public:
    // Holds only a reference, so the grid must outlive this object. ClickSave uses it as a
    // temporary for the length of one call.
    explicit GridText(const GridControl::RecordGrid& grid) : grid_(grid) {}
    int Rows() const override { return grid_.Rows(); }
    int Cols() const override { return grid_.Cols(); }
    std::string TextMatrix(int row, int col) const override { return grid_.TextMatrix(row, col); }

private:
    const GridControl::RecordGrid& grid_;
};

// Line, marker fill and marker outline take one colour, so a series looks the same in chart types
// that draw lines and in those that draw points.
void setColour(ChartControl::Series& series, int r, int g, int b)
{
    series.SeriesPen.Color.Set(r, g, b);
    auto& marker = series.DataPoints(-1).PointMarker;
    marker.FillColor.Set(r, g, b);
    marker.MarkerPen.Color.Set(r, g, b);
}

}  // namespace

// ---- free functions -------------------------------------------------------------------

TimeSeriesLayout ComputeTimeSeriesLayout(std::int32_t W, std::int32_t H, std::int32_t frameHeight, std::int32_t gridTop,
                                         std::int32_t column0Width, bool hasCalculationErrors)
{
    // All sizes are in twips. For W 9000, H 8000, a frame height and grid top of 1500 and a first
    // column of 550, without errors: the grid is 8900 wide and 3200 high, the chart starts at 4750
    // and is 3150 high, so it ends at 7900, inside the panel.
    TimeSeriesLayout l;
    l.gridWidth = W - 100;
    // Without calculation errors the grid gets half the space below the frame and the chart the
    // other half. With them the chart is hidden and the grid takes everything: 6450 instead of
    // 3200 in the example above.
    l.gridHeight = hasCalculationErrors ? H - frameHeight - 50 : (H - frameHeight) / 2 - 50;
    // In the same example (8900 - 550) / 3 - 150 is 2633.33, so each of the three data columns
    // becomes 2633 wide.
    l.columnWidth = static_cast<std::int32_t>(qlm::roundHalfEven((l.gridWidth - column0Width) / 3.0 - 150));
    l.frameWidth = W;
    l.chartWidth = W - 200;
    l.chartTop = gridTop + l.gridHeight + 50;
    l.chartHeight = (H - frameHeight) / 2 - 100;
    return l;
}

// Replaces the prediction functions used by CalculatePredictions. A member left empty falls back
// to the matching EvolveFFTSeries function, so resetting restores the normal engine.
void setTimeSeriesPredictionBridge(TimeSeriesPredictionBridge value) { bridge() = std::move(value); }
void resetTimeSeriesPredictionBridge() { bridge() = {}; }

// ---- the window ------------------------------------------------------------------------

TimeSeriesPanelWidget::TimeSeriesPanelWidget(ctlTimeSeriesRes& owner) : PanelWindow(owner)
{
    setObjectName(QStringLiteral("ctlTimeSeriesRes"));
    frTop = new QWidget(this);
    frTop->setObjectName(QStringLiteral("frTop"));
    auto* top = new QVBoxLayout(frTop);
    top->setContentsMargins(6, 4, 6, 2);
    top->setSpacing(3);

    auto* commands = new QHBoxLayout;
    cmdPredict = new QPushButton(QStringLiteral("Predict"), frTop);
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), frTop);
    cmdSave = new QPushButton(QStringLiteral("Save..."), frTop);
    cmdPredict->setObjectName(QStringLiteral("cmdPredict"));
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    lblReportTitles[0] = new QLabel(QStringLiteral("Predictions:"), frTop);
    lblReportTitles[1] = new QLabel(QStringLiteral("Chart:"), frTop);
    txtPrediction = new QLineEdit(QStringLiteral("0"), frTop);
    txtPrediction->setObjectName(QStringLiteral("txtPrediction"));
    // Four characters limit the typed count to 9999; which characters may be typed is decided in
    // onPredictionKey.
    txtPrediction->setMaxLength(4);
    txtPrediction->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 12);
    bind(txtPrediction, "tsp_main", "train_tsPredictions", "8");
    cmbChartType = new QComboBox(frTop);
    cmbChartType->setObjectName(QStringLiteral("cmbChartType"));
    bind(cmbChartType, "tsp_main", "tsChartType", "8");
    cmbResultsToShow = new QComboBox(frTop);
    cmbResultsToShow->setObjectName(QStringLiteral("cmbResultsToShow"));
    bind(cmbResultsToShow, "tsp_main", "TSResultsToShow", "8");
    commands->addWidget(cmdPredict);
    commands->addWidget(cmdRefresh);
    commands->addWidget(cmdSave);
    commands->addSpacing(12);
    commands->addWidget(lblReportTitles[0]);
    commands->addWidget(txtPrediction);
    commands->addSpacing(12);
    commands->addWidget(lblReportTitles[1]);
    commands->addWidget(cmbChartType);
    commands->addWidget(cmbResultsToShow);
    commands->addStretch(1);
    top->addLayout(commands);

    auto* line = new QFrame(frTop);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(3);  // kept when the statistics take the frame's whole height
    lnSep[0] = line;
    top->addWidget(line);

    // Name and value pairs; fitness and outliers share a place (flowStats).
    stats_ = new QGridLayout;
    stats_->setHorizontalSpacing(6);
    stats_->setVerticalSpacing(2);
    for (const StatLabel& s : kStats) {
        auto* name = new QLabel(QString::fromLatin1(s.name), frTop);
        name->setObjectName(QStringLiteral("lblStatsNames%1").arg(s.index));
        auto* value = new QLabel(QStringLiteral("--"), frTop);
        value->setObjectName(QStringLiteral("lblStats%1").arg(s.index));
        // A fixed least width keeps the columns from shifting as figures change length. flowStats
        // counts it too when it works out how many columns fit.
        value->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0.000000000000000")));
        // Set for every statistic, including fitness and R-square, which have no element and so
        // skip the binding on the next line.
        value->setProperty("DataField", QString::fromLatin1(s.kind));
        if (*s.element) bind(value, "results_status", s.element, s.kind);
        // Labels have no double-click signal, so the events are caught in eventFilter.
        value->installEventFilter(this);
        lblStatsNames[s.index] = name;
        lblStats[s.index] = value;
    }
    // The name and value pairs use at most grid columns 0 to 9, since there are ten places in at
    // least two rows when the layout is widest. The stretch goes to column 20, beyond them all,
    // where it takes the spare width and keeps the pairs together on the left.
    stats_->setColumnStretch(2 * static_cast<int>(kStatPlaces.size()), 1);
    // Places the labels for the first time, before any width is known. Layout calls it again with
    // the real width.
    flowStats(0);
    top->addLayout(stats_);

    dgData = new GridControl::RecordGrid(this);
    dgData->setObjectName(QStringLiteral("dgData"));
    chrtChart = new ChartControl::DataChart(this);
    chrtChart->setObjectName(QStringLiteral("chrtChart"));
    // Without this policy Qt does not emit customContextMenuRequested, and the chart menu
    // connected below would not open.
    chrtChart->setContextMenuPolicy(Qt::CustomContextMenu);
    mnuCopyMain = new QMenu(this);
    mnuCopy = mnuCopyMain->addAction(QStringLiteral("&Copy"));
    ctxChart = new QMenu(this);
    mnuChart[0] = ctxChart->addAction(QStringLiteral("Copy"));
    // The separator fills slot 1, so the positions of Copy and Print stay equal to the 0 and 2
    // that onChartMenu expects.
    mnuChart[1] = ctxChart->addSeparator();
    mnuChart[2] = ctxChart->addAction(QStringLiteral("Print"));

    txtPrediction->installEventFilter(this);

    forward(cmdPredict, &QPushButton::clicked, &ctlTimeSeriesRes::ClickPredict);
    forward(cmdRefresh, &QPushButton::clicked, &ctlTimeSeriesRes::ClickRefresh);
    forward(cmdSave, &QPushButton::clicked, &ctlTimeSeriesRes::ClickSave);
    forward(cmbResultsToShow, &QComboBox::currentIndexChanged, &ctlTimeSeriesRes::onResultsToShowClick);
    forward(cmbChartType, &QComboBox::currentIndexChanged, &ctlTimeSeriesRes::onChartTypeClick);
    forward(dgData, &GridControl::RecordGrid::topRowChanged, &ctlTimeSeriesRes::onGridScroll);
    connect(dgData, &GridControl::RecordGrid::contextRequested, this, [this](QPoint at) { mnuCopyMain->popup(at); });
    connect(chrtChart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ctxChart->popup(chrtChart->mapToGlobal(at)); });
    // Copy does not catch errors itself, so they are reported here: an exception must not travel
    // out of a slot into Qt's event loop.
    connect(mnuCopy, &QAction::triggered, this, [this] {
        if (!owner_) return;
        try {
            owner_->Copy();
        } catch (const qlm::Error& e) {
            ReportError(e, kObject, "mnuCopy_Click");
        }
    });
    connect(mnuChart[0], &QAction::triggered, this, [this] {
        if (owner_) owner_->onChartMenu(0);
    });
    connect(mnuChart[2], &QAction::triggered, this, [this] {
        if (owner_) owner_->onChartMenu(2);
    });
}

// Handles two things before the watched widgets see them: focus and keys in the prediction box,
// and double clicks on statistic values. Everything else goes on to the base class. Both need
// owner_, so once it is null the events pass through untouched.
bool TimeSeriesPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (owner_ && watched == txtPrediction) {
        if (event->type() == QEvent::FocusIn) {
            // The selection waits until the event loop runs again, because the mouse press that
            // gave the focus would otherwise place the cursor afterwards and clear it. The guarded
            // pointer covers a box destroyed in the meantime.
            QTimer::singleShot(0, txtPrediction, [box = QPointer<QLineEdit>(txtPrediction)] {
                if (box) box->selectAll();
            });
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            int code = 0;
            // Tab carries text of its own and would reach the key filter as a character, so it is
            // let through first to keep keyboard navigation working.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
            // Qt key codes are turned into plain character codes, which is what onPredictionKey
            // works with. Both Return and the keypad's Enter become 13.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) code = 13;
            else if (key->key() == Qt::Key_Backspace) code = 8;
            else if (key->text().size() == 1) code = key->text().at(0).unicode();
            if (code == 0) return false;  // moving keys, Delete: no character
            bool drop = false;
            owner_->onPredictionKey(code, drop);
            // Returning true swallows the key, so a refused character never reaches the box.
            return drop;
        }
    }
    // The map's key is the statistic's number, so the owner learns which figure was clicked
    // without knowing the widget.
    if (owner_ && event->type() == QEvent::MouseButtonDblClick)
        for (const auto& [index, label] : lblStats)
            if (watched == label) {
                owner_->onStatDoubleClick(index);
                return true;
            }
    return QWidget::eventFilter(watched, event);
}

// ---- the panel ---------------------------------------------------------------------------

ctlTimeSeriesRes::ctlTimeSeriesRes()
{
    // The window must exist before the lists can be filled. The suspension that follows keeps the
    // index changes made by filling them from reaching the handlers' real work.
    widget_ = new TimeSeriesPanelWidget(*this);
    // Initialise: the two lists.
    Suspend suspend(*this);
    SharedChartFunctions::FillChartTypeList(*widget_->cmbChartType);
    QComboBox& views = *widget_->cmbResultsToShow;
    views.clear();
    // The order is fixed: other methods compare the current index, and 3 means the predicted or
    // testing part throughout.
    views.addItem(QStringLiteral("All"), 0);
    views.addItem(QStringLiteral("Target"), 1);
    views.addItem(QStringLiteral("Model"), 2);
    views.addItem(QStringLiteral("Prediction"), 3);
}

ctlTimeSeriesRes::~ctlTimeSeriesRes() { releaseWindow(); }

// Without a run the panel counts as being in prediction mode, so callers can ask before one is
// loaded.
bool ctlTimeSeriesRes::PredictionMode() const { return !run_ || TimeSeriesHelpers::IsTimeSeriesPrediction(*run_); }

// The code is the data stored with the list item, not its position. Having no selection raises an
// error, so callers that may meet an empty selection must test the index first, as
// ApplyChartAppearance does.
std::int32_t ctlTimeSeriesRes::chartTypeCode() const
{
    const QVariant data = widget_->cmbChartType->currentData();
    if (widget_->cmbChartType->currentIndex() < 0 || !data.isValid())
        qlm::raise(qlm::errc::InvalidProcedureCall, kObject, "No chart type is selected.");
    return data.toInt();
}

// ---- set-up ---------------------------------------------------------------------------------

std::int32_t ctlTimeSeriesRes::Predictions()
{
    try {
        std::string text = widget_->txtPrediction->text().toStdString();
        // Works on a copy of the box's text, which the call may alter along with giving the count.
        // testSamples_ is passed in, so ReadStatsSettings has to have run for the current run
        // first.
        const std::int32_t answer = tsr::Predictions(text, testSamples_);
        // Written back only when the text differs, so an unchanged entry keeps its cursor and
        // selection.
        if (q(text) != widget_->txtPrediction->text()) widget_->txtPrediction->setText(q(text));
        return answer;
    } catch (const qlm::Error& e) {
        // When ReportError returns false the error goes on to the caller; otherwise it counts as
        // handled and no points are asked for. The same pattern is used in the other methods that
        // rethrow.
        if (!ReportError(e, kObject, "Predictions")) throw;
        return 0;
    }
}

// Works in two stages. Controls are set up from the run while events are suspended, then the
// calculation starts after the inner block has ended, because onResultsToShowClick, DrawChart and
// SaveViewSettings do nothing during a suspension.
void ctlTimeSeriesRes::Init(const std::shared_ptr<TAL4objs::Run>& run, const std::string& viewText)
{
    try {
        {
            // The suspension ends on every way out: a failure leaves no deaf panel.
            Suspend suspend(*this);
            hasCalcErrors_ = false;
            if (!run) qlm::raise(91, kObject, "Object variable not set");
            run_ = run;
            trainingSet_ = qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(1));
            TimeSeriesPanelWidget& w = *widget_;
            // Defaults go in before ReadBoundControls so that values stored with the run replace
            // them, and a run without stored values does not inherit the previous run's view.
            w.cmbChartType->setCurrentIndex(0);
            w.cmbResultsToShow->setCurrentIndex(0);
            if (w.dgData->Rows() > 1) w.dgData->setTopRow(1);
            // The Tag names the parameter element, so it has to be right before the bound controls
            // are read.
            w.cmbChartType->setProperty("Tag", QStringLiteral("tsChartType"));
            w.cmbResultsToShow->setProperty("Tag", QStringLiteral("TSResultsToShow"));
            ReadBoundControls();
            const bool testing = TimeSeriesHelpers::IsTimeSeriesTesting(*run_);
            // In testing mode the number of points comes from the run's test samples, so the box
            // and its button have no use and are disabled.
            w.txtPrediction->setEnabled(!testing);
            w.cmdPredict->setEnabled(!testing);
            w.cmbResultsToShow->setItemText(3, testing ? QStringLiteral("Testing") : QStringLiteral("Prediction"));
            // A count of 0 would predict nothing, so a fresh prediction run starts with one point.
            if (!testing && w.txtPrediction->text() == QStringLiteral("0")) w.txtPrediction->setText(QStringLiteral("1"));
            if (viewText.empty()) {
                if (w.cmbResultsToShow->currentIndex() < 0) w.cmbResultsToShow->setCurrentIndex(0);
                // Remembers the starting view; onResultsToShowClick compares against it to decide
                // whether the grid must scroll back.
                resultsToShow_ = w.cmbResultsToShow->currentIndex();
            } else {
                // TABLE1 selects the full view and TABLE2 the predicted or testing part. Any other
                // text keeps the view read from the run.
                if (viewText == "TABLE1") w.cmbResultsToShow->setCurrentIndex(0);
                else if (viewText == "TABLE2") w.cmbResultsToShow->setCurrentIndex(3);
                if (w.cmbResultsToShow->currentIndex() < 0) w.cmbResultsToShow->setCurrentIndex(0);
            }
        }
        // From here on events are live again. Should this call throw, the handler below marks
        // calculation errors and lays the panel out without its chart.
        CalculatePredictions();
        ShowFitnessOrOutliers();
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
        hasCalcErrors_ = true;
        Layout();
    }
}

// Does nothing without a run or its parameters, so the controls keep what they show.
void ctlTimeSeriesRes::ReadBoundControls()
{
    if (!run_ || !run_->Parameters()) return;
    TAL4UtilitiesUI::ParamsShared().ReadParams(*run_->Parameters(), *widget_);
}

void ctlTimeSeriesRes::WriteBoundControls()
{
    if (!run_ || !run_->Parameters()) return;
    TAL4UtilitiesUI::ParamsShared().UpdateAddParams(*widget_, *run_->Parameters());
}

// View 3 binds the labels to the testing figures and every other view to the training ones. Events
// are suspended because the whole widget is handed over, lists included, and their handlers must
// stay quiet.
void ctlTimeSeriesRes::BindStatsLabels(std::int32_t viewIndex)
{
    Suspend suspend(*this);
    DataBindingHelpers::BindControls(viewIndex == 3 ? "test" : "train", *widget_);
}

// Copies the run's settings into members used by the sample buffer, the grid and the statistics.
// It must run before Predictions and DrawDataGrid, which rely on testSamples_, terminalCount_,
// errorType_ and trainingSet_.
void ctlTimeSeriesRes::ReadStatsSettings()
{
    auto parameters = run_->Parameters();
    if (!parameters) qlm::raise(91, kObject, "Object variable not set");
    trainingSamples_ = static_cast<std::int32_t>(RunHelper::ToDouble(parameters->GetValue("data#train_Samples").Value));
    errorType_ = wholeParameter("set_ff#ErrorType", *run_);
    terminalCount_ = wholeParameter("data#train_TerminalCount", *run_);
    trainingSet_ = qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(1));
    testSamples_ = wholeParameter("set_gen#tsTestSamples", *run_);
    // An absent or empty value leaves embeddingDimension_ as it was instead of turning it into 0.
    if (!RunHelper::GetRunParameter("set_gen#tsEmbeddDim", *run_, qlm::Variant(std::string())).toText().empty())
        embeddingDimension_ = wholeParameter("set_gen#tsEmbeddDim", *run_);
    delayTime_ = wholeParameter("set_gen#tsDelayTime", *run_);
}

// samplesReady_ guards DrawDataGrid, which returns at once while it is false. With fewer than one
// sample the old buffer is left alone and only the flag is cleared.
void ctlTimeSeriesRes::AllocateSamples()
{
    if (trainingSamples_ < 1) {
        samplesReady_ = false;
        return;
    }
    samples_.assign(static_cast<std::size_t>(trainingSamples_), SamplePoint{});
    samplesReady_ = true;
}

// Prepares an empty grid with one heading row and one row for each training sample. DrawDataGrid
// later changes the row count to fit the points actually obtained.
void ctlTimeSeriesRes::SetupGrid()
{
    GridControl::RecordGrid& grid = *widget_->dgData;
    const std::int32_t n = static_cast<std::int32_t>(RunHelper::ToDouble(run_->Parameters()->GetValue("data#train_Samples").Value));
    grid.setColWidth(0, 550);
    grid.Clear();
    grid.setCols(4);
    grid.setRows(n + 1);
    // The width is shared out in twips: a grid of 9000 with a first column of 550 gives 3000 - 550
    // = 2450 for each data column. A very narrow grid would give a negative result, hence the
    // limit at 0 below.
    const auto width = static_cast<std::int32_t>(qlm::roundHalfEven(grid.width() * kTwips / 3.0 - grid.ColWidth(0)));
    for (int c = 1; c <= 3; ++c) grid.setColWidth(c, std::max(0, width));
    for (int c = 1; c <= 3; ++c) grid.setColAlignmentFixed(c, GridControl::Align::CenterCenter);
    if (grid.Rows() > 1) grid.setRow(1);
    grid.setCol(1);
    const std::int32_t f = BaseFitnessFunction(wholeParameter("set_ff#ErrorType", *run_));
    grid.setTextMatrix(0, 0, std::string());
    grid.setTextMatrix(0, 1, std::string("Target"));
    grid.setTextMatrix(0, 2, std::string("Model"));
    // The last column's heading follows the base fitness function: 0 and 1 work with relative
    // errors, the others with plain residuals.
    grid.setTextMatrix(0, 3, std::string(f == 0 || f == 1 ? "Relative Error" : "Residual"));
}

void ctlTimeSeriesRes::AddSamplePoint(double value, std::int16_t flag)
{
    try {
        // sampleCount_ is the next free slot and must stay below the buffer's size. Unlike
        // CalcUpdateScreen, this method treats a full buffer as an error.
        if (sampleCount_ < 0 || static_cast<std::size_t>(sampleCount_) >= samples_.size())
            qlm::raise(qlm::errc::SubscriptOutOfRange, kObject, "Subscript out of range");
        samples_[static_cast<std::size_t>(sampleCount_)] = {value, flag};
        ++sampleCount_;
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
    }
}

// Receives one computed point at a time, stores it and tracks the smallest and largest value. The
// caller learns through continueFlag whether to go on. Exceptions stop here, so none reaches the
// calculation that is calling.
void ctlTimeSeriesRes::CalcUpdateScreen(std::int32_t, double value, std::int16_t flag, std::int32_t& continueFlag)
{
    try {
        // Never past the buffer: a point beyond it stops the pass.
        if (sampleCount_ < 0 || static_cast<std::size_t>(sampleCount_) >= samples_.size()) {
            continueFlag = 0;
            return;
        }
        // The first point sets both limits; starting from 0 would give a wrong minimum for a
        // series that lies wholly above zero.
        if (sampleCount_ == 0) minValue_ = maxValue_ = value;
        samples_[static_cast<std::size_t>(sampleCount_)] = {value, flag};
        ++sampleCount_;
        if (waitForm_) waitForm_->Increment();
        // The wait form can end the pass through its flag; with no form present the pass goes on.
        continueFlag = waitForm_ ? waitForm_->ContinueFlag() : 1;
        if (minValue_ > value) minValue_ = value;
        if (maxValue_ < value) maxValue_ = value;
    } catch (...) {
    }
}

// ---- the prediction run -------------------------------------------------------------------

void ctlTimeSeriesRes::CalculatePredictions()
{
    // Read here as well as in ReadStatsSettings so that an empty run can leave before anything is
    // changed on screen.
    trainingSamples_ = wholeParameter("data#train_Samples", *run_);
    sampleCount_ = 0;
    hasCalcErrors_ = false;
    // Returns ahead of PredictionsStarting, so listeners are not told of a start that has no
    // finish.
    if (trainingSamples_ < 1) return;
    // The order counts: the settings give the sample number that AllocateSamples needs, and the
    // buffer must be ready or DrawDataGrid draws nothing.
    ReadStatsSettings();
    AllocateSamples();
    SetupGrid();
    raise("PredictionsStarting");
    std::int32_t n = 0;
    if (PredictionMode()) {
        n = Predictions();
    } else {
        // Testing runs take their number of points from the run, then have the model tested first
        // so that its testing fitness and R-square are stored before the statistics show them.
        n = TimeSeriesHelpers::GetTimeSeriesTestSamples(*run_);
        try {
            double fitness = 0, rSquare = 0, maximum = 0, failed = 0;
            const TimeSeriesPredictionBridge& b = bridge();
            const bool tested = b.TestTimeSeriesModel ? b.TestTimeSeriesModel(*run_, fitness, rSquare, maximum, failed)
                                                      : EvolveFFTSeries::TestTimeSeriesModel(*run_, fitness, rSquare,
                                                                                              maximum, failed);
            if (tested && run_->HasModels()) {
                auto model = run_->RunModels()->CurrentModel();
                model->setTestingFitnessMax(maximum);
                // Any failed evaluation makes both figures meaningless, so the mark for no value
                // is stored instead of a partial result.
                model->setTestingFitness(failed == 0 ? fitness : kNoValue);
                model->setTestingRSquare(failed == 0 ? rSquare : kNoValue);
            }
        } catch (...) {
        }
    }
    std::vector<double> outputs;
    std::vector<std::int32_t> flags;
    const TimeSeriesPredictionBridge& b = bridge();
    // An injected function takes precedence over the engine. The result holds the fitted samples
    // first and the requested points after them.
    const bool predicted = b.PredictTimeSeries ? b.PredictTimeSeries(*run_, n, outputs, flags)
                                               : EvolveFFTSeries::PredictTimeSeries(*run_, n, outputs, flags);
    if (predicted) {
        // The grid shows the fitted part and the points asked for.
        const std::size_t m = static_cast<std::size_t>(trainingSamples_) + static_cast<std::size_t>(std::max(0, n));
        // Surplus points are cut off: 100 training samples and 5 predictions keep at most 105. A
        // shorter result is left as it is.
        if (outputs.size() > m) outputs.resize(m);
        if (flags.size() > m) flags.resize(m);
        // Fills the grid and rows_, which the next call needs: it refreshes the labels, the
        // statistics and the chart.
        DrawDataGrid(outputs, flags);
        onResultsToShowClick();
        SaveViewSettings();
    }
    raise("PredictionsFinished");
}

void ctlTimeSeriesRes::ClickPredict() { predict("cmdPredict_Click"); }

void ctlTimeSeriesRes::ClickRefresh() { predict("cmdRefresh_Click"); }

// Shared by both buttons, which differ only in the procedure name used in error reports.
void ctlTimeSeriesRes::predict(const char* procedure)
{
    if (eventsSuspended_ || !run_) return;
    try {
        Hourglass wait;
        CalculatePredictions();
        // Reached only when the calculation returns without throwing, so a failure passed up from
        // it does not mark the run as changed.
        run_->setIsDirty(true);
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, procedure);
    }
}

// Enter starts a prediction and is swallowed. Other codes are dropped when the filter answers 0.
// If something throws, drop keeps the value the caller gave it.
void ctlTimeSeriesRes::onPredictionKey(int code, bool& drop)
{
    try {
        if (code == 13 || code == 108) {
            drop = true;
            ClickPredict();
            return;
        }
        drop = NumericValidationHelpers::UnsignedIntegerKeyFilter(static_cast<std::int16_t>(code)) == 0;
    } catch (...) {
    }
}

// ---- the grid -----------------------------------------------------------------------------

void ctlTimeSeriesRes::SetGridRowTexts(std::int32_t row, const std::string& a, const std::string& b,
                                       const std::string& c)
{
    GridControl::RecordGrid& grid = *widget_->dgData;
    grid.setTextMatrix(row, 1, a);
    grid.setTextMatrix(row, 2, b);
    grid.setTextMatrix(row, 3, c);
}

// Colours columns 1 to 3 and leaves the number column alone. It moves the grid's current cell to
// column 3 of the row, so code that depends on the current cell must set it again.
void ctlTimeSeriesRes::PaintGridRow(std::int32_t row, std::int32_t packedColour)
{
    GridControl::RecordGrid& grid = *widget_->dgData;
    grid.setRow(row);
    for (int c = 1; c <= 3; ++c) {
        grid.setCol(c);
        grid.setCellBackColor(ResultsControlHelper::fromPacked(packedColour));
    }
}

void ctlTimeSeriesRes::DrawDataGrid(std::vector<double>& outputs, std::vector<std::int32_t>& flags)
{
    // Without a prepared sample buffer there is nothing to match the outputs against.
    if (!samplesReady_) return;
    try {
        // Packs the three parts into one number with red lowest: 10, 20, 30 gives 10 + 5120 +
        // 1966080 = 1971210. PaintGridRow unpacks it again.
        const std::int32_t predictColour = component("Predictions.Grid.RowColor.Predict.R") +
                                           256 * component("Predictions.Grid.RowColor.Predict.G") +
                                           65536 * component("Predictions.Grid.RowColor.Predict.B");
        const double selectionRange = realParameter("set_ff#SelectionRange", *run_);
        const double precision = realParameter("set_ff#Precision", *run_);
        const bool prediction = PredictionMode();
        // Loaded before the loop because SetGridRowStyle is called for the rows inside it.
        ResultsControlHelper::LoadRowColors();
        trainCalcErrors_ = 0;
        testCalcErrors_ = 0;
        // rows_ is rebuilt alongside the grid: entry i - 1 belongs to grid row i. The statistics
        // rely on this match, so each path through the loop must add exactly one entry.
        rows_.clear();
        const auto m = static_cast<std::int32_t>(outputs.size());
        // Checked up front, since the loop reads one flag for every output and would otherwise run
        // past the end.
        if (flags.size() < outputs.size())
            qlm::raise(qlm::errc::SubscriptOutOfRange, kObject, "The validity flags are fewer than the outputs.");
        GridControl::RecordGrid& grid = *widget_->dgData;
        GridControl::RecordGrid::FillScope fill(grid);
        grid.setRows(1 + m);
        // May come back null when the training set offers no extra samples. That matters only once
        // a testing row is reached, so the check waits until then.
        auto extra = qlm::query<TALInterfaces::IExtraSet>(trainingSet_);
        std::int32_t j = 0;
        for (std::int32_t i = 1; i <= m; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            grid.setTextMatrix(i, 0, std::to_string(i));
            const bool valid = flags[k] == 1;
            tsr::SeriesRow row;
            // An invalid output is stored as 0 and marked, so the raw value cannot slip into later
            // sums.
            row.output = valid ? outputs[k] : 0.0;
            row.isError = !valid;
            // Points past the training samples have no known target in prediction mode. They show
            // dashes for target and error, and leave hasTarget untouched.
            if (i > trainingSamples_ && prediction) {
                if (valid) {
                    SetGridRowTexts(i, "--", dn::General(outputs[k]), "--");
                    PaintGridRow(i, predictColour);
                } else {
                    SetGridRowTexts(i, "--", "ERROR", "--");
                    grid.setCol(1);
                    ResultsControlHelper::SetGridRowStyle(i, RowKind::CalculationError, grid);
                    ++testCalcErrors_;
                }
                rows_.push_back(row);
                continue;
            }
            double target = 0;
            if (i <= trainingSamples_) {
                if (!trainingSet_) qlm::raise(91, kObject, "Object variable not set");
                // The target is the item at index terminalCount_, directly after the input
                // terminals when counting from 0; k is the record, also counted from 0.
                target = trainingSet_->GetItem(terminalCount_, static_cast<std::int32_t>(k));
            } else {
                if (!extra) qlm::raise(91, kObject, "The training set holds no testing samples.");
                // Testing samples have their own count from 0: with 100 training samples, grid row
                // 101 reads extra item 0 and row 102 item 1.
                target = extra->GetExtraItem(0, j++);
            }
            row.target = target;
            row.hasTarget = true;
            // A reference, so the single increment below adds to the training or the testing total
            // depending on the row.
            std::int32_t& counter = i <= trainingSamples_ ? trainCalcErrors_ : testCalcErrors_;
            std::int32_t outOfRange = 0, undefined = 0;
            const double e =
                CalculateRecordError(target, outputs[k], selectionRange, precision, outOfRange, undefined, errorType_);
            const std::string t = dn::General(target);
            std::int32_t kind = RowKind::Normal;
            // The order sets the precedence: a failed output hides an undefined error, and an
            // undefined error hides an out-of-range one. The computed error is shown only in the
            // last two cases.
            if (!valid) {
                kind = RowKind::CalculationError;
                SetGridRowTexts(i, t, "ERROR", "ERROR");
                ++counter;
            } else if (undefined == 1) {
                kind = RowKind::Undefined;
                SetGridRowTexts(i, t, dn::General(outputs[k]), "UNDEFINED");
            } else if (outOfRange == 1) {
                kind = RowKind::OutOfRange;
                // Recorded in the row so that outliers can later be counted without looking at
                // cell colours.
                row.outOfRange = true;
                SetGridRowTexts(i, t, dn::General(outputs[k]), dn::General(e));
            } else {
                SetGridRowTexts(i, t, dn::General(outputs[k]), dn::General(e));
            }
            grid.setCol(1);
            ResultsControlHelper::SetGridRowStyle(i, kind, grid);
            // The prediction colour goes only on normal testing rows; painting it on others would
            // cover the style that marks an error or an outlier.
            if (i > trainingSamples_ && kind == RowKind::Normal) PaintGridRow(i, predictColour);
            rows_.push_back(row);
        }
        ShowCalcErrors();
        // An error in either part counts. It replaces the testing figures that
        // CalculatePredictions may have just stored, and hasCalcErrors_ makes the next Layout hide
        // the chart.
        if (testCalcErrors_ > 0 || trainCalcErrors_ > 0) {
            hasCalcErrors_ = true;
            if (run_->HasModels()) {
                auto model = run_->RunModels()->CurrentModel();
                model->setTestingFitness(kNoValue);
                model->setTestingRSquare(kNoValue);
            }
        } else {
            hasCalcErrors_ = false;
        }
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "DrawDataGrid")) throw;
    }
}

// ---- statistics ----------------------------------------------------------------------------

void ctlTimeSeriesRes::showStat(int index, double value, bool negativeIsUndefined)
{
    // Looking up with at throws for an unknown number, where the index operator would quietly add
    // a null label to the map.
    QLabel* label = widget_->lblStats.at(index);
    // The system's mark for a figure that cannot be given.
    if (value == kNoValue) label->setText(QStringLiteral("--"));
    else ResultsControlHelper::FormatStatLabel(*label, value, negativeIsUndefined);
}

// Number 4 is left out because ShowCalcErrors looks after the error count, which remains
// meaningful when the other figures do not.
void ctlTimeSeriesRes::ClearStats()
{
    for (auto& [index, label] : widget_->lblStats)
        if (index != 4) label->setText(QStringLiteral("--"));
}

// Takes a vector in which each figure sits at its label's number. Labels without a matching
// position keep their text, and a figure that fails to format does not stop the rest.
void ctlTimeSeriesRes::ShowStats(const std::vector<double>& s)
{
    TimeSeriesPanelWidget& w = *widget_;
    w.lblStats.at(1)->hide();
    w.lblStats.at(2)->hide();
    for (auto& [index, label] : w.lblStats) {
        if (index == 4 || static_cast<std::size_t>(index) >= s.size()) continue;
        try {
            // The correlation coefficient, number 22, can properly be negative; for the others a
            // negative value is treated as undefined.
            showStat(index, s[static_cast<std::size_t>(index)], index != 22);
        } catch (...) {
        }
    }
    w.lblStats.at(1)->show();
    w.lblStats.at(2)->show();
    // Has to come last: the lines above make the fitness label visible even when the outlier count
    // belongs in its place.
    ShowFitnessOrOutliers();
}

// Fitness and outliers share one place in the layout, so exactly one pair is visible, chosen by
// the error type. If the type cannot be read, the labels stay as they are.
void ctlTimeSeriesRes::ShowFitnessOrOutliers()
{
    try {
        if (!run_ || !run_->Parameters()) return;
        const std::int32_t id =
            static_cast<std::int32_t>(RunHelper::ToDouble(run_->Parameters()->GetValue("set_ff#ErrorType").Value));
        const bool outliers = tsr::ShowsOutliers(id);
        TimeSeriesPanelWidget& w = *widget_;
        w.lblStats.at(1)->setVisible(!outliers);
        w.lblStatsNames.at(1)->setVisible(!outliers);
        w.lblStats.at(15)->setVisible(outliers);
        w.lblStatsNames.at(15)->setVisible(outliers);
    } catch (...) {
    }
}

// Shows the count for the current view and points the label's Tag at the matching element, so
// later binding uses the right one. Only the testing count is written to the run here.
void ctlTimeSeriesRes::ShowCalcErrors()
{
    QLabel* four = widget_->lblStats.at(4);
    if (widget_->cmbResultsToShow->currentIndex() == 3) {
        four->setText(QString::number(testCalcErrors_));
        four->setProperty("Tag", QStringLiteral("test_CalcErrors"));
        if (run_) RunHelper::SetRunParameter("results_status#test_CalcErrors", qlm::Variant(testCalcErrors_), *run_);
    } else {
        four->setText(QString::number(trainCalcErrors_));
        four->setProperty("Tag", QStringLiteral("train_CalcErrors"));
    }
}

void ctlTimeSeriesRes::CalculateTrainingStats()
{
    // Limited to the rows actually drawn, since a short result may hold fewer than the training
    // samples.
    const std::int32_t n = std::min<std::int32_t>(trainingSamples_, static_cast<std::int32_t>(rows_.size()));
    if (n < 1) return;
    std::vector<double> s(23, 0.0);
    // The error measures only over outputs that were computed.
    const auto measures = tsr::ErrorMeasures(rows_, 0, n);
    std::vector<double> targets, outputs;
    std::vector<std::int32_t> flags;
    for (std::int32_t i = 0; i < n; ++i) {
        const tsr::SeriesRow& row = rows_[static_cast<std::size_t>(i)];
        targets.push_back(row.target);
        // Failed outputs go in as 0 with flag 0, which keeps the three lists equally long while
        // still telling the fitness calculation which entries to ignore.
        outputs.push_back(row.isError ? 0.0 : row.output);
        flags.push_back(row.isError ? 0 : 1);
    }
    if (!FitnessFunctionHelpers::CalculatePredictionFitness(*run_, n, targets, outputs, flags, s)) return;
    // Overwrites R-square and the error figures with those from ErrorMeasures. Fitness, maximum
    // fitness and outliers keep what the fitness calculation returned. Without measures the mark
    // for no value goes in, and showStat prints dashes.
    for (int i : {2, 16, 17, 18, 19, 20, 21, 22})
        s[static_cast<std::size_t>(i)] = measures ? (*measures)[static_cast<std::size_t>(i)] : kNoValue;
    ShowStats(s);
    if (run_->HasModels()) {
        auto model = run_->RunModels()->CurrentModel();
        // The value 1 stands for the training part; CalculatePredictionStats passes 2 for the
        // testing part.
        model->SetTested(1);
        model->StatsSet(1);
        model->setTrainingFitness(s[1]);
        model->setTrainingRSquare(s[2]);
        model->setTrainingFitnessMax(s[3]);
    }
    BindStatsLabels(widget_->cmbResultsToShow->currentIndex());
    SaveViewSettings();
}

// Handles the testing part in the same way, but takes the fitness from the model, where
// CalculatePredictions stored it. The outlier count is set even when calculation errors have
// cleared the other figures.
void ctlTimeSeriesRes::CalculatePredictionStats()
{
    const std::int32_t n = trainingSamples_;
    // Testing rows start right after the training rows. With 105 rows, 100 of them training, and
    // 10 test samples set, only 5 are used; with fewer rows than training samples the result is 0.
    const std::int32_t t = std::max(0, std::min<std::int32_t>(testSamples_, static_cast<std::int32_t>(rows_.size()) - n));
    const auto measures = t > 0 ? tsr::ErrorMeasures(rows_, n, t) : std::nullopt;
    if (hasCalcErrors_ || !measures) {
        ClearStats();
    } else {
        std::vector<double> s = *measures;
        ShowStats(s);
        // Replaces the fitness text that ShowStats has just written, so it must come after that
        // call.
        if (run_->HasModels())
            widget_->lblStats.at(1)->setText(
                q(RunHelper::FormatValueOrDash(dn::General(run_->RunModels()->CurrentModel()->TestingFitness()))));
    }
    if (run_->HasModels()) {
        auto model = run_->RunModels()->CurrentModel();
        model->SetTested(2);
        model->StatsSet(2);
    }
    // The testing part's outliers, from the flags: two configured colours may be equal.
    const std::int32_t k = std::min<std::int32_t>(wholeParameter("set_gen#tsTestSamples", *run_),
                                                  static_cast<std::int32_t>(rows_.size()));
    const std::int32_t outliers =
        k > 0 ? tsr::CountPart(rows_, static_cast<std::int32_t>(rows_.size()) - k, k).outliers : 0;
    widget_->lblStats.at(15)->setText(QString::number(outliers));
    BindStatsLabels(widget_->cmbResultsToShow->currentIndex());
    SaveViewSettings();
}

// ---- the chart -----------------------------------------------------------------------------

void ctlTimeSeriesRes::HideChart()
{
    widget_->chrtChart->hide();
    widget_->cmbChartType->setEnabled(false);
}

// Layout has the last word on visibility: with calculation errors it hides the chart again, and
// the type list stays disabled as well.
void ctlTimeSeriesRes::ShowChart()
{
    widget_->chrtChart->show();
    widget_->cmbChartType->setEnabled(!hasCalcErrors_);
    Layout();
}

void ctlTimeSeriesRes::ApplyChartAppearance()
{
    ChartModel& chart = widget_->chrtChart->Chart();
    const int mr = component("Predictions.Charts.Model.R"), mg = component("Predictions.Charts.Model.G"),
              mb = component("Predictions.Charts.Model.B");
    const int tr = component("Predictions.Charts.Target.R"), tg = component("Predictions.Charts.Target.G"),
              tb = component("Predictions.Charts.Target.B");
    const int er = component("Predictions.Charts.Extra.R"), eg = component("Predictions.Charts.Extra.G"),
              eb = component("Predictions.Charts.Extra.B");
    const int br = component("Predictions.Charts.Background.R"), bg = component("Predictions.Charts.Background.G"),
              bb = component("Predictions.Charts.Background.B");
    chart.setLegendFontName(widget_->font().family());
    chart.Backdrop().FillColor.Set(br, bg, bb);
    // chartTypeCode raises an error when nothing is selected, so an empty selection falls back to
    // a line chart here.
    chart.setChartType(widget_->cmbChartType->currentIndex() < 0 ? ChartControl::ChartType::Line2D : chartTypeCode());
    chart.setShowLegend(true);
    chart.setLegendLocation(ChartControl::LegendLocation::BottomLeft);
    // The three columns must exist before the styling below addresses them by number.
    chart.setColumnCount(3);
    if (chart.RowCount() < 1) chart.setRowCount(1);
    // Selects a column, then labels and colours its series. DrawChartData sets Hidden again
    // afterwards from the current view, so the value given here is only a start.
    const auto style = [&](int column, const QString& label, int r, int g, int b, int order) {
        chart.setColumn(column);
        chart.setColumnLabel(label);
        auto& series = chart.Plot().SeriesCollection(column);
        series.SecondaryAxis = false;
        series.SeriesPosition.Hidden = label.isEmpty();
        series.SeriesPen.Width = 2.0f;
        series.DrawingOrder = order;
        setColour(series, r, g, b);
    };
    style(2, QStringLiteral("Model"), mr, mg, mb, 1);
    style(1, QStringLiteral("Target"), tr, tg, tb, 2);
    style(3, PredictionMode() ? QStringLiteral("Prediction") : QStringLiteral("Testing"), er, eg, eb, 0);
    const std::string extraStyle = Library::appSetting("Predictions.Charts.Extra.Style", kObject);
    // The setting is text and has to read as a number. A bad value raises an error, which
    // DrawChart reports.
    const auto pen = dn::ParseDisplayNumber(extraStyle);
    if (!pen) qlm::raise(13, kObject, "Type mismatch: Predictions.Charts.Extra.Style");
    // Written as a negated comparison so that a value that is not a number fails as well; a plain
    // greater-than test would let it through to the rounding.
    if (!(std::fabs(*pen) <= 32767)) qlm::raise(6, kObject, "Overflow: Predictions.Charts.Extra.Style");
    // The chart's own pen-style codes: 0 no line, 1 solid, 2 dashed, 3 dotted.
    chart.Plot().SeriesCollection(3).SeriesPen.Style = static_cast<int>(std::lround(*pen));
}

// The number of points after the training samples: typed by the user in prediction mode, taken
// from the run in testing mode.
std::int32_t ctlTimeSeriesRes::seriesK()
{
    return PredictionMode() ? Predictions() : TimeSeriesHelpers::GetTimeSeriesTestSamples(*run_);
}

void ctlTimeSeriesRes::DrawChartData()
{
    const std::int32_t n = wholeParameter("data#train_Samples", *run_);
    const bool prediction = PredictionMode();
    const std::int32_t k = seriesK();
    // Starts from the full ranges for each series and then lets the chosen view adjust them, so
    // the ranges are only ready for use after ApplyView.
    auto ranges = tsr::SeriesRanges(n, k, chartTypeCode(), prediction);
    const tsr::View view = tsr::ApplyView(widget_->cmbResultsToShow->currentIndex(), prediction, n, k, ranges);
    // The view also says which statistics go with it, so they are recalculated on every redraw of
    // the data. A view that names neither part leaves the labels alone.
    if (view.stats == tsr::StatsPart::Fitted) CalculateTrainingStats();
    else if (view.stats == tsr::StatsPart::Testing) CalculatePredictionStats();
    ChartModel& chart = widget_->chrtChart->Chart();
    chart.setColumnCount(3);
    // Chart columns count from 1 and the ranges from 0, so series 1 uses ranges[0].
    for (int s = 1; s <= 3; ++s)
        chart.Plot().SeriesCollection(s).SeriesPosition.Hidden = !ranges[static_cast<std::size_t>(s - 1)].Visible;
    const std::int32_t maxRows =
        static_cast<std::int32_t>(RunHelper::ToDouble(SharedChartFunctions::GetResultsChartMaxRows(2)));
    SharedChartFunctions::FillChartFromGridSeries(*widget_->dgData, chart, {ranges.begin(), ranges.end()}, view.range,
                                                  maxRows, "Rows <START> to <END>");
    // The axis is fitted after the data has gone in, because it depends on the values now in the
    // chart.
    SharedChartFunctions::FitYAxisToData(chart);
}

// Redraws everything, appearance first and then data. It returns quietly without a run, without a
// selected view or during a suspension, so callers need not check these. Standard exceptions are
// wrapped as error 5 so that they are reported in the same way.
void ctlTimeSeriesRes::DrawChart()
{
    try {
        if (!widget_->cmbResultsToShow->isEnabled() || eventsSuspended_ || !run_) return;
        if (widget_->cmbResultsToShow->currentIndex() < 0) return;
        ApplyChartAppearance();
        DrawChartData();
        SaveViewSettings();
    } catch (const qlm::Error& e) {
        ReportError(e, "ctlResults", "cmbChartType_Click");
    } catch (const std::exception& e) {
        ReportError(qlm::Error(5, kObject, e.what()), "ctlResults", "cmbChartType_Click");
    }
}

// Copies one grid column into one chart series, starting at row first. The chart is hidden while
// it changes and shown again at the end, unless the error is passed on to the caller.
void ctlTimeSeriesRes::AddToChart(std::int32_t count, std::int32_t series, std::int32_t column, std::int32_t first)
{
    HideChart();
    try {
        ChartModel& chart = widget_->chrtChart->Chart();
        const GridControl::RecordGrid& grid = *widget_->dgData;
        if (count >= 1) {
            // The last row is included: first 101 with count 5 covers rows 101 to 105.
            const std::int32_t last = first + count - 1;
            // Columns and rows are only ever added, so series already in the chart are not cut
            // short.
            if (chart.ColumnCount() < series) chart.setColumnCount(series);
            if (chart.RowCount() < last) chart.setRowCount(last);
            for (std::int32_t i = first; i <= last; ++i) {
                const std::string text = grid.TextMatrix(i, column);
                if (text == "--") {
                    // Dashes mean there is no value. The final argument 1 sets such a point apart
                    // from a real zero, which is passed with 0.
                    chart.DataGrid().SetData(i, series, 0.0, 1);
                } else {
                    const auto value = dn::ParseDisplayNumber(text);
                    // Words such as ERROR in a cell do not read as numbers; they end the copy and
                    // lead to the calculation error state below.
                    if (!value) qlm::raise(13, kObject, "Type mismatch: " + qlm::outsideText(text));
                    chart.DataGrid().SetData(i, series, *value, 0);
                }
            }
        }
        chart.Plot().SeriesCollection(series).SeriesPosition.Hidden = false;
        SharedChartFunctions::FitYAxisToData(chart);
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "AddToChart")) throw;
        hasCalcErrors_ = true;
    }
    ShowChart();
}

// Writes the bound controls back to the run. It does nothing during a suspension, so the defaults
// Init sets for a moment do not overwrite the run's stored choices. A failure to save is ignored,
// since the view itself is still correct.
void ctlTimeSeriesRes::SaveViewSettings()
{
    if (eventsSuspended_) return;
    try {
        widget_->cmbChartType->setProperty("Tag", QStringLiteral("tsChartType"));
        widget_->cmbResultsToShow->setProperty("Tag", QStringLiteral("TSResultsToShow"));
        WriteBoundControls();
    } catch (...) {
    }
}

// ---- handlers ------------------------------------------------------------------------------

void ctlTimeSeriesRes::onResultsToShowClick()
{
    if (eventsSuspended_ || !run_) return;
    try {
        TimeSeriesPanelWidget& w = *widget_;
        const int chosen = w.cmbResultsToShow->currentIndex();
        if (chosen == 3) {
            try {
                // Row 0 is the heading and the training samples fill rows 1 to n, so the testing
                // part starts at n + 1. With 100 samples the grid scrolls to row 101.
                w.dgData->setTopRow((trainingSet_ ? trainingSet_->Rows() : 0) + 1);
            } catch (...) {
                // If that row cannot be shown, the last row is the nearest choice, but never the
                // heading.
                w.dgData->setTopRow(std::max(1, w.dgData->Rows() - 1));
            }
        } else if (resultsToShow_ == 3) {
            // Only leaving view 3 scrolls back to the top; switching among the other views keeps
            // the user's position.
            if (w.dgData->Rows() > 1) w.dgData->setTopRow(1);
        }
        // Binding comes first and the error count after it, so the count and Tag set by
        // ShowCalcErrors are the ones that remain.
        BindStatsLabels(chosen);
        ShowCalcErrors();
        resultsToShow_ = chosen;
        DrawChart();
        SaveViewSettings();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbResultsToShow_Click");
    }
}

void ctlTimeSeriesRes::onChartTypeClick()
{
    if (eventsSuspended_ || !run_) return;
    try {
        // A hidden chart is not redrawn, but the chosen type is still saved below. Colours do not
        // depend on the type, so only the data is drawn again and ApplyChartAppearance is skipped.
        if (widget_->chrtChart->isVisible()) {
            widget_->chrtChart->Chart().setChartType(chartTypeCode());
            DrawChartData();
        }
        SaveViewSettings();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbChartType_Click");
    }
}

void ctlTimeSeriesRes::onGridScroll()
{
    // Ignores scrolling caused by set-up, such as Init moving the grid to row 1.
    if (eventsSuspended_) return;
    DrawChart();
}

void ctlTimeSeriesRes::onStatDoubleClick(int index)
{
    try {
        // Shows the figure in a message box just as the label displays it.
        prompt(widget_->lblStats.at(index)->text().toStdString());
    } catch (...) {
    }
}

void ctlTimeSeriesRes::onChartMenu(int index)
{
    try {
        if (index == 0) {
            CopyChart();
        } else if (index == 2) {
            PrintChartAfterDialog(widget_, *widget_->chrtChart);
        }
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, index == 0 ? "mnuChart_Copy" : "mnuChart_Print");
    }
}

// Lets go of the run and its data set. The handlers test run_ and do nothing from then on, until
// Init supplies a run again.
void ctlTimeSeriesRes::onHidden()
{
    run_.reset();
    trainingSet_.reset();
}

// ---- saving --------------------------------------------------------------------------------

void ctlTimeSeriesRes::ClickSave()
{
    if (eventsSuspended_ || !run_) return;
    try {
        const std::string folder = TAL4Utilities::FileShared().PathWithoutFileName(shFolderWrapper::GetLastPath("*.*"));
        const std::string path = AskResultsSavePath(widget_, folder, "Text Files (*.txt)");
        // An empty path means no file was chosen, so nothing is written.
        if (path.empty()) return;
        // Set only after the path has been asked for, so the wait cursor does not appear over the
        // dialog.
        Hourglass wait;
        // The whole text goes to a new file that replaces the old one in one
        // step: a failure leaves any file there as it was.
        TAL4Utilities::FileShared().SaveGridToTextFile(GridText(*widget_->dgData), path, false, 1, 0);
    } catch (const qlm::Error& e) {
        ReportError(e, "ctlResults", "cmdSave_Click");
    }
}

// ---- the panel contract -----------------------------------------------------------------

qlm::Variant ctlTimeSeriesRes::Init(const qlm::VariantArray& params)
{
    // Takes the run in place 0 and the view text in place 1. Both are checked before the typed
    // Init is called, and a wrong object type is raised as an error instead of being passed on as
    // null.
    if (params.size() < 2) qlm::raise(9, kObject, "Subscript out of range");
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
    if (!run) qlm::raise(13, kObject, "Type mismatch");
    Init(run, params[1].toText());
    return {};
}

// Reopens the panel from saved state. Failures are held back until the run has been handed back
// through pRun, and are then raised once; if both steps fail, the later error wins.
void ctlTimeSeriesRes::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    std::optional<qlm::Error> failure;
    auto given = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
    try {
        if (dn::ParseDisplayNumber(pText)) {
            // Numeric view identifiers are translated to the names Init understands. Other numbers
            // go through unchanged, and Init then keeps the view stored with the run.
            if (pText == "1085") pText = "TABLE1";
            else if (pText == "1084") pText = "TABLE2";
        }
    } catch (const qlm::Error& e) {
        failure = e;
    }
    try {
        Init(given, pText);
    } catch (const qlm::Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = qlm::Error(5, kObject, e.what());
    }
    // Done even after a failure, because Init may have accepted the run before the error occurred.
    if (run_) pRun = run_;
    // Raised anew under one number with empty text; only the source of the first failure is kept.
    if (failure) throw qlm::Error(40001, failure->source(), std::string());
}

// Only command -13 is handled, bringing the run's state, status and menus up to date; other
// commands are ignored.
void ctlTimeSeriesRes::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    if (commandId != -13) return;
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
}

void ctlTimeSeriesRes::Copy() { ClipBoardHelpers::CopyGridText(*widget_->dgData, -1); }

void ctlTimeSeriesRes::CopyChart() { ClipBoardHelpers::CopyChart(*widget_->chrtChart); }

void ctlTimeSeriesRes::PrintContents()
{
    // A hidden chart prints nothing and says nothing.
    if (widget_->chrtChart->isVisible()) PrintChartAfterDialog(widget_, *widget_->chrtChart);
}

void TimeSeriesPanelWidget::flowStats(int width)
{
    // Picks how many name and value pairs fit side by side and moves the labels only when that
    // number changes.
    const int places = static_cast<int>(kStatPlaces.size());
    const int spacing = stats_->horizontalSpacing();
    const QMargins margins = frTop->layout() ? frTop->layout()->contentsMargins() : QMargins();
    const int room = width - margins.left() - margins.right();
    // The most columns whose widest names and values fit the width; a
    // width of 0 (not laid out yet) takes the two-row design.
    int columns = (places + 1) / 2;
    // Starts from five columns in two rows and takes one away until the labels fit. The loop stops
    // at one column without measuring it, so there is always a usable layout, however narrow the
    // panel.
    for (; width > 0 && columns > 1; --columns) {
        // Rounds up so that every place gets a cell: ten places in four columns need three rows.
        const int rows = (places + columns - 1) / columns;
        // Each pair takes two grid columns, so five pairs have nine gaps between them.
        int needed = spacing * (2 * columns - 1);
        for (int c = 0; c < columns; ++c) {
            int name = 0, value = 0;
            for (int i = c * rows; i < std::min(places, (c + 1) * rows); ++i)
                for (int index : kStatPlaces[static_cast<std::size_t>(i)]) {
                    // Fitness and outliers are both measured although only one shows, so switching
                    // between them does not call for more room.
                    name = std::max(name, lblStatsNames[index]->sizeHint().width());
                    value = std::max(value, std::max(lblStats[index]->minimumWidth(), lblStats[index]->sizeHint().width()));
                }
            needed += name + value;
        }
        if (needed <= room) break;
    }
    // Most resizes end here, which avoids rebuilding the grid for an unchanged arrangement.
    if (columns == statColumns_) return;
    statColumns_ = columns;
    const int rows = (places + columns - 1) / columns;
    for (int i = 0; i < places; ++i)
        for (int index : kStatPlaces[static_cast<std::size_t>(i)]) {
            stats_->removeWidget(lblStatsNames[index]);
            stats_->removeWidget(lblStats[index]);
            // Places fill downwards first. With two rows, place 3 goes to row 1 of the second
            // pair, so its name is in grid column 2 and its value in column 3.
            stats_->addWidget(lblStatsNames[index], i % rows, (i / rows) * 2);
            stats_->addWidget(lblStats[index], i % rows, (i / rows) * 2 + 1);
        }
}

void ctlTimeSeriesRes::Layout()
{
    try {
        TimeSeriesPanelWidget& w = *widget_;
        // Has to come before the size hint is read, since the number of statistic rows decides how
        // tall the frame must be.
        w.flowStats(w.width());
        // The frame never gets lower than 1515 twips, even when its contents need less.
        const int frameHeight = std::max(w.frTop->sizeHint().height(), 1515 / kTwips);
        w.frTop->setGeometry(0, 0, w.width(), frameHeight);
        // The widget's pixels are converted to twips for the calculation and back again below. The
        // frame height is passed twice because the grid starts directly under the frame.
        const TimeSeriesLayout l = ComputeTimeSeriesLayout(w.width() * kTwips, w.height() * kTwips, frameHeight * kTwips,
                                                           frameHeight * kTwips, w.dgData->ColWidth(0), hasCalcErrors_);
        // A very small panel gives negative sizes, which are raised to 0.
        w.dgData->setGeometry(0, frameHeight, std::max(0, l.gridWidth / kTwips), std::max(0, l.gridHeight / kTwips));
        // Before SetupGrid has run the grid may have fewer columns, and there is nothing to set a
        // width for.
        if (w.dgData->Cols() >= 4)
            for (int c = 1; c <= 3; ++c) w.dgData->setColWidth(c, std::max(0, l.columnWidth));
        w.chrtChart->setGeometry(60 / kTwips, l.chartTop / kTwips, std::max(0, l.chartWidth / kTwips),
                                 std::max(0, l.chartHeight / kTwips));
        // With calculation errors the grid takes the whole space below the frame.
        w.chrtChart->setVisible(!hasCalcErrors_);
    } catch (...) {
    }
}

namespace {
// The workspace hosts this panel as "Predictions".
const bool registered = ctlTimeSeriesRes::RegisterWithWorkspace("Predictions");
}  // namespace

}  // namespace TAL4BaseControl
