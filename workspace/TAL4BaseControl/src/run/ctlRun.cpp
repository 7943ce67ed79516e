/*
 * Runs the panel on which an evolution run is started, stopped and watched. ctlRun is the host's
 * side: it makes the controller and the widget and turns calls and command numbers into calls on
 * one or the other. The widget takes its figures from the controller's texts and chart data:
 * refresh copies the texts into labels, and feedCharts hands the charts only what is new since the
 * last call. What is typed or clicked goes back to the controller through guarded slots. Set-up
 * numbers in the chart data, compared with the widget's own copies, tell when a group of charts
 * must be built afresh. The widget keeps a reference to the controller, so the controller must
 * outlive it.
 */
#include "TAL4BaseControl/run/ctlRun.h"

#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/run/RunControlHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "TALInterfaces/DataSet.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/RTChart.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHideEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace TAL4BaseControl {

namespace {

// The fallback counts only where the setting is absent; a setting that is present but empty comes
// back as an empty text.
std::string appText(const std::string& key, const std::string& fallback = {})
{
    return RunControlHelpers::AppSetting(key).value_or(fallback);
}

// The fallback goes through the same text conversion as a stored value, so there is one path for
// both. A text that cannot be converted raises a qlm::Error and gives the fallback too.
std::int32_t appNumber(const std::string& key, std::int32_t fallback)
{
    try {
        return qlm::Variant(appText(key, std::to_string(fallback))).toInt32();
    } catch (const qlm::Error&) {
        return fallback;
    }
}

// An OLE colour from the three keys base.R, base.G and base.B.
std::int32_t configColor(const std::string& base, std::int32_t fallback = 0xFFFFFF)
{
    // The red key alone decides: if it is absent or empty the fallback is taken whole, even if
    // green and blue are set. With red given, an absent green or blue counts as 0.
    if (appText(base + ".R").empty()) return fallback;
    // Red is the lowest byte. R=30, G=90, B=200 gives 30 + 23040 + 13107200 = 13130270, which is
    // 0xC85A1E, so hexadecimal defaults in this file read blue, green, red.
    return appNumber(base + ".R", 0) + 256 * appNumber(base + ".G", 0) + 65536 * appNumber(base + ".B", 0);
}

QLabel* valueLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Since the Ignored policy below takes the text's width out of the layout, this minimum is
    // what keeps the label readable. The confusion matrix and the best-of-run table replace it
    // with their own widths.
    label->setMinimumWidth(110);
    // A new text never changes the layout (and with it the whole panel's picture).
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

// The width of a value label that shows a whole number of the general
// format (15 significant digits, a sign, a point, an exponent) uncut.
int numberWidth(const QLabel& label)
{
    // The sample text begins with a blank because refresh puts one before each best-of-run figure.
    const QFontMetrics metrics(label.font());
    // A framed QLabel without an indent of its own moves its text in by half the width of an x, so
    // that space has to be added to the text and the two frame edges.
    const int indent = metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    return metrics.horizontalAdvance(QStringLiteral(" -0.000000000000000")) + 2 * label.frameWidth() + indent + 2;
}

// An unchanged text is not set again, which spares the label a repaint when refresh runs often.
void setText(QLabel* label, const std::string& text)
{
    const QString q = QString::fromStdString(text);
    if (label->text() != q) label->setText(q);
}

// Entry i belongs to the chart at index i of boundCharts. Saving and loading both pair the two by
// index, so a change of order in only one of them would load a chart with another chart's text.
const char* const kChartKeys[8] = {"run_status#RTData",        "run_status#CurveFitting",    "run_status#RTSizes",
                                   "run_status#SubProgLengths", "run_status#AllSizesChart",   "run_status#AllFitnessesChart",
                                   "run_status#ProgLength",     "run_status#UsageChart"};

}  // namespace

// ---- the panel object -----------------------------------------------------------

ctlRun::ctlRun(QWidget* parent) : controller_(std::make_unique<RunController>())
{
    // The widget's constructor already reads lists, button states and views from the controller,
    // so the controller has to be complete by now. It gets its view only once the widget is fully
    // built.
    widget_ = new RunPanelWidget(*controller_, parent);
    controller_->setView(widget_);
}

ctlRun::~ctlRun()
{
    // The view is taken away first so that the controller makes no call to a widget that is going.
    // The widget is deleted here, in the body, because its destructor still writes to the
    // controller, which is destroyed with the members afterwards.
    controller_->setView(nullptr);
    delete widget_.data();
}

QWidget* ctlRun::widget() const { return widget_.data(); }

// Only the first argument is read. An empty list raises error 5 and an object that is not a Run
// raises error 13, both before the panel is changed.
qlm::Variant ctlRun::Init(const qlm::VariantArray& params)
{
    if (params.empty()) qlm::raise(5, "ctlRunner", "Invalid procedure call or argument");
    auto run = qlm::query<TAL4objs::Run>(params[0].toObject());
    if (!run) qlm::raise(13, "ctlRunner", "Type mismatch");
    InitRun(run);
    return {};
}

// The run is passed to InitCombos because the controller does not have it until Init. Without the
// argument the lists would be built from the run the controller held before.
void ctlRun::InitRun(const std::shared_ptr<TAL4objs::Run>& run)
{
    // The lists are filled for this run's category before the run is shown.
    widget_->InitCombos(run.get());
    controller_->Init(run);
}

void ctlRun::setSuspendEvents(bool RHS) { controller_->setEventsSuspended(RHS); }

void ctlRun::Clear()
{
    try {
        controller_->Clear();
    } catch (const qlm::Error& e) {
        // ReportError decides: if it returns false the same exception goes on to the caller,
        // otherwise Clear ends normally.
        if (!ReportError(e, "ctlRunner", "Clear")) throw;
    }
}

// An object that is not a Run is answered by a message in pText, not by an exception, and the
// controller is then left as it was.
void ctlRun::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    auto run = qlm::query<TAL4objs::Run>(pRun);
    if (!run) {
        pText = "Object variable not set";
        return;
    }
    controller_->Restore(run, pText);
}

void ctlRun::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    switch (commandId) {
    case -13:
        controller_->ProcessCommand(commandId);
        // The menu states follow the command so that they show the run as the command left it.
        // shared_from_this needs this object to be held by a shared_ptr.
        StateHelper::ApplyRunMenuStates(shared_from_this(), controller_->run());
        return;
    case -50002:
        // The controller takes in the new category first, since the lists and texts rebuilt in the
        // next two steps are read from it.
        controller_->CategoryChanged();
        widget_->InitCombos();
        widget_->refresh(true);
        return;
    // The usage chart's commands do not map to its popup entries in sequence: 1078 is entry 2,
    // while 1074 and 1075 are entries 4 and 5. They go to the chart through ToggleUsageMode, which
    // keeps them from being relayed to the host again.
    case 1072: widget_->ToggleUsageMode(0); return;
    case 1073: widget_->ToggleUsageMode(1); return;
    case 1078: widget_->ToggleUsageMode(2); return;
    case 1074: widget_->ToggleUsageMode(4); return;
    case 1075: widget_->ToggleUsageMode(5); return;
    default: controller_->ProcessCommand(commandId);
    }
}

// ---- the window -----------------------------------------------------------------

RunPanelWidget::RunPanelWidget(RunController& controller, QWidget* parent) : QWidget(parent), ctl_(controller)
{
    // The controls are all created before the first signal is connected, so no handler can meet a
    // control that is not there yet. The closing calls then bring lists, buttons and views into
    // line with the controller.
    setObjectName("ctlRun");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);

    // frTop: the stop condition and the run buttons.
    auto* top = new QFrame(this);
    top->setObjectName("frTop");
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->addWidget(new QLabel("Evolve until:", top));
    cmbStopCondition = new QComboBox(top);
    cmbStopCondition->setObjectName("cmbStopCondition");
    cmbStopCondition->setMinimumWidth(230);
    topRow->addWidget(cmbStopCondition);
    txtStopValue = new QLineEdit(top);
    txtStopValue->setObjectName("txtStopValue");
    txtStopValue->setMaximumWidth(130);
    topRow->addWidget(txtStopValue);
    topRow->addStretch(1);
    cmdEvolve = new QPushButton("Evolve", top);
    cmdOptimize = new QPushButton("Optimize", top);
    cmdSimplify = new QPushButton("Simplify", top);
    cmdStop = new QPushButton("Stop", top);
    for (auto* b : {cmdEvolve, cmdOptimize, cmdSimplify, cmdStop}) topRow->addWidget(b);
    cmdEvolve->setObjectName("cmdEvolve");
    cmdOptimize->setObjectName("cmdOptimize");
    cmdSimplify->setObjectName("cmdSimplify");
    cmdStop->setObjectName("cmdStop");
    outer->addWidget(top);

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    // frRunRepInt: the progress labels, best of run, the sub-program charts.
    auto* left = new QFrame(this);
    left->setObjectName("frRunRepInt");
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;
    // The status strip's label is made here with the other values, although it belongs to the
    // right-hand side; adding it to that layout below gives it its new parent.
    for (std::size_t i = 0; i < lblVal.size(); ++i) lblVal[i] = valueLabel(left);
    lblActualGeneration = new QLabel("Generation:", left);
    lblThirdCaption = new QLabel("R-square:", left);
    int row = 0;
    // The row counter is shared by reference, so the order of the calls below is the order of the
    // rows.
    const auto add = [&](QLabel* caption, int index) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(lblVal[static_cast<std::size_t>(index)], row, 1);
        ++row;
    };
    add(lblActualGeneration, RunController::vGeneration);
    add(new QLabel("Best fitness:", left), RunController::vBestFitness);
    add(lblThirdCaption, RunController::vRSquare);
    add(new QLabel("Max. fitness:", left), RunController::vMaxFitness);
    add(new QLabel("Changed at generation:", left), RunController::vChangedGen);
    add(new QLabel("Time of last change:", left), RunController::vChangeTime);
    add(new QLabel("Program size:", left), RunController::vProgramSize);
    add(new QLabel("Used variables:", left), RunController::vUsedVariables);
    add(new QLabel("Number of literals:", left), RunController::vLiterals);
    leftColumn->addLayout(grid);

    auto* matrix = new QGridLayout;
    const char* matrixCaptions[4] = {"TP:", "FN:", "FP:", "TN:"};
    for (int i = 0; i < 4; ++i) {
        lblConfMatrix[static_cast<std::size_t>(i)] = valueLabel(left);
        lblConfMatrix[static_cast<std::size_t>(i)]->setMinimumWidth(60);
        // Captions take columns 0 and 2, values the column after. For i = 3, TN, that is row 1
        // with the caption in column 2 and the value in column 3.
        matrix->addWidget(new QLabel(matrixCaptions[i], left), i / 2, (i % 2) * 2);
        matrix->addWidget(lblConfMatrix[static_cast<std::size_t>(i)], i / 2, (i % 2) * 2 + 1);
    }
    leftColumn->addLayout(matrix);

    // Best of run: a row per figure, a column for training and one for
    // testing, each as wide as a whole number of the general format, so
    // that no figure is cut.
    auto* report = new QGridLayout;
    report->addWidget(new QLabel("<b>Best of run</b>", left), 0, 0);
    report->addWidget(new QLabel("Training", left), 0, 1);
    report->addWidget(new QLabel("Testing", left), 0, 2);
    report->addWidget(new QLabel("Fitness", left), 1, 0);
    lblReportTitle = new QLabel("R-square", left);
    lblReportTitle->setObjectName("lblReportTitles1");
    report->addWidget(lblReportTitle, 2, 0);
    report->addWidget(new QLabel("Max.", left), 3, 0);
    lblTrainFitness = valueLabel(left);
    lblTrainRsquare = valueLabel(left);
    lblTrainMaxFitness = valueLabel(left);
    lblTestFitness = valueLabel(left);
    lblTestRsquare = valueLabel(left);
    lblTestMaxFitness = valueLabel(left);
    QLabel* best[6] = {lblTrainFitness, lblTrainRsquare, lblTrainMaxFitness, lblTestFitness, lblTestRsquare, lblTestMaxFitness};
    const char* names[6] = {"lblTrainFitness", "lblTrainRsquare", "lblTrainMaxFitness",
                            "lblTestFitness",  "lblTestRsquare",  "lblTestMaxFitness"};
    // The six labels are made alike and share one font, so measuring one is enough.
    const int figure = numberWidth(*lblTrainFitness);
    for (int i = 0; i < 6; ++i) {
        best[i]->setObjectName(names[i]);
        best[i]->setMinimumWidth(figure);
        best[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The first three labels fill the training column and the last three the testing column.
        // For i = 4, lblTestRsquare, this gives row 1 + 1 = 2 and column 1 + 1 = 2, in the row of
        // lblReportTitle.
        report->addWidget(best[i], 1 + i % 3, 1 + i / 3);
    }
    report->setColumnStretch(1, 1);
    report->setColumnStretch(2, 1);
    leftColumn->addLayout(report);

    cmbLeftCharts = new QComboBox(left);
    cmbLeftCharts->setObjectName("cmbLeftCharts");
    cmbLeftCharts->addItems({"Sub-Program Sizes", "All Sizes", "All Fitnesses"});
    leftColumn->addWidget(cmbLeftCharts);
    chrtProgLengths = new qlmtCharts::BarChart(left);
    chrtSizes = new qlmtCharts::BarChart(left);
    chrtFitnesses = new qlmtCharts::BarChart(left);
    // The three charts share one place in the column with equal stretch; showViews shows one at a
    // time, and that one takes the space.
    for (auto* chart : {chrtProgLengths, chrtSizes, chrtFitnesses}) leftColumn->addWidget(chart, 1);
    chrtProgTotLength = new qlmtCharts::BarChart(left);
    chrtProgTotLength->setFixedHeight(34);
    leftColumn->addWidget(chrtProgTotLength);
    // Wide enough for the best-of-run table's captions and two whole figures.
    left->setFixedWidth(std::max(300, left->minimumSizeHint().width()));
    body->addWidget(left);

    // The right-hand side: strip, usage, dynamics, curve fitting or run sizes.
    right_ = new QWidget(this);
    auto* rightColumn = new QVBoxLayout(right_);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    // The status strip keeps its place when closed, so opening it moves nothing.
    lblVal[RunController::vStrip]->setAlignment(Qt::AlignCenter);
    lblVal[RunController::vStrip]->setObjectName("lblStrip");
    lblVal[RunController::vStrip]->setFrameShape(QFrame::NoFrame);
    lblVal[RunController::vStrip]->setFixedHeight(22);
    rightColumn->addWidget(lblVal[RunController::vStrip]);
    bpUsage = new qlmtCharts::BlockPanel(right_);
    rightColumn->addWidget(bpUsage);
    rtDynamics = new qlmtCharts::RTChart(right_);
    rightColumn->addWidget(rtDynamics, 1);
    cmbRightCharts = new QComboBox(right_);
    cmbRightCharts->setObjectName("cmbRightCharts");
    rightColumn->addWidget(cmbRightCharts);
    rtCurveFitting = new qlmtCharts::RTChart(right_);
    rtSizes = new qlmtCharts::RTChart(right_);
    rightColumn->addWidget(rtCurveFitting, 1);
    rightColumn->addWidget(rtSizes, 1);
    body->addWidget(right_, 1);

    // Binding: every chart is stored under run_status#<element>.
    const auto charts = boundCharts();
    for (std::size_t i = 0; i < charts.size(); ++i) {
        // The part after the prefix becomes tag and object name, for example RTSizes from
        // run_status#RTSizes. The full key is what the run's parameters are stored under.
        const std::string element = std::string(kChartKeys[i]).substr(std::string("run_status#").size());
        charts[i]->setProperty("DataMember", "run_status");
        charts[i]->setProperty("DataField", 3);
        charts[i]->setProperty("Tag", QString::fromStdString(element));
        charts[i]->setObjectName(QString::fromStdString(element));
    }

    // The controls' handlers are entry points (GuardedSlot): what they let out
    // is reported, and the panel goes on.
    const char* const object = "ctlRunner";
    connect(cmdEvolve, &QPushButton::clicked, this, GuardedSlot(object, "cmdEvolve_Click", [this] { ctl_.Evolve(); }));
    connect(cmdOptimize, &QPushButton::clicked, this,
            GuardedSlot(object, "cmdOptimize_Click", [this] { ctl_.Optimize(); }));
    connect(cmdSimplify, &QPushButton::clicked, this,
            GuardedSlot(object, "cmdSimplify_Click", [this] { ctl_.Simplify(); }));
    connect(cmdStop, &QPushButton::clicked, this, GuardedSlot(object, "cmdStop_Click", [this] { ctl_.Stop(); }));
    // The activated signal comes only from a choice made in the list, not from setCurrentIndex, so
    // the lists can be set from the controller's state without calling these handlers.
    connect(cmbStopCondition, &QComboBox::activated, this, GuardedSlot(object, "cmbStopCondition_Click", [this](int index) {
                ctl_.setStopConditionIndex(index);
                refresh(true);
            }));
    txtStopValue->installEventFilter(this);
    // The textEdited signal is not sent by setText, so writing the corrected text back in this
    // handler does not call it again.
    connect(txtStopValue, &QLineEdit::textEdited, this,
            GuardedSlot(object, "txtStopValue_Change", [this](const QString& text) {
                ctl_.setStopValueText(text.toStdString());
                // A pasted negative number became 0: the box shows what counts.
                if (txtStopValue->text().toStdString() != ctl_.stopValueText())
                    txtStopValue->setText(QString::fromStdString(ctl_.stopValueText()));
            }));
    connect(cmbLeftCharts, &QComboBox::activated, this,
            GuardedSlot(object, "cmbLeftCharts_Click", [this](int index) { ctl_.ToggleLeftCharts(index); }));
    connect(cmbRightCharts, &QComboBox::activated, this,
            GuardedSlot(object, "cmbRightCharts_Click", [this](int index) { ctl_.ToggleRightCharts(index); }));
    // Only a choice made on the chart itself is passed on. During ToggleUsageMode the flag is set,
    // and as the signal arrives within that call, on the same thread, the check catches it.
    connect(bpUsage, &qlmtCharts::BlockPanel::SetMenuOptionItem, this,
            GuardedSlot(object, "bpUsage_SetMenuOptionItem", [this](std::int32_t id) {
                if (!usageCommand_) ctl_.RelayMenuOption(id);
            }));
    // Both hooks capture this widget, so they must not be called after it is gone; the destructor
    // empties them.
    ctl_.SaveChartStates = [this](TALInterfaces::IDictionary& p) { saveChartStates(p); };
    ctl_.LoadChartStates = [this](TAL4objs::Run& run) { loadChartStates(run); };

    // The lists need their entries before showViews can select one of them.
    InitCombos();
    runStateChanged();
    showViews();
}

RunPanelWidget::~RunPanelWidget()
{
    ctl_.SaveChartStates = nullptr;
    ctl_.LoadChartStates = nullptr;
}

void RunPanelWidget::InitCombos(const TAL4objs::Run* run)
{
    // Without an argument the controller's run is used, which may itself be null; the code below
    // copes with that.
    if (!run) run = ctl_.run().get();
    syncing_ = true;
    cmbStopCondition->clear();
    for (int i = 0; i < 4; ++i) cmbStopCondition->addItem(QString::fromStdString(ctl_.stopConditionText(i, run)), i);
    cmbStopCondition->setCurrentIndex(ctl_.stopConditionIndex());
    // Clearing loses the selected view and the first entry becomes current. The next showViews
    // selects the controller's view again, while the stop condition is put back directly above.
    cmbRightCharts->clear();
    // With no run the list is worded as for an FF or TS run, so the first entry reads Curve
    // Fitting.
    const bool ff = !run || RunHelper::IsFFOrTSRun(*run);
    cmbRightCharts->addItem(ff ? "Curve Fitting" : "Target/Model", 0);
    cmbRightCharts->addItem("Avg/Best Size", 1);
    syncing_ = false;
}

void RunPanelWidget::ToggleUsageMode(std::int32_t popupIndex)
{
    // The host echoes every announced colouring back as a command; relaying
    // it again would go round for ever.
    usageCommand_ = true;
    try {
        bpUsage->ToggleChartMode(popupIndex);
    } catch (...) {
        // Without this reset a toggle that fails would leave the flag set, and later choices made
        // on the chart would no longer reach the host.
        usageCommand_ = false;
        throw;
    }
    usageCommand_ = false;
}

// Pending Qt events are handled inside the caller's work, which lets repaints and a click on Stop
// through. Slots may therefore change the controller before this call returns, and the caller must
// not rely on state it read earlier.
void RunPanelWidget::pumpEvents() { QCoreApplication::processEvents(); }

// The strip is brought up to date here alone, because refresh leaves its label out.
void RunPanelWidget::stripChanged()
{
    auto* strip = lblVal[RunController::vStrip];
    setText(strip, ctl_.lblVal[RunController::vStrip]);
    // A style sheet set again, even the same one, polishes the label afresh.
    const QString style = ctl_.stripVisible ? QStringLiteral("background: #fff4c2; color: #202020; font-weight: bold;")
                                            : QString();
    if (strip->styleSheet() != style) strip->setStyleSheet(style);
}

void RunPanelWidget::runStateChanged()
{
    const bool running = ctl_.running();
    // Evolving needs a run to be present; whether optimizing and simplifying are possible is the
    // controller's answer. Stop is the exact opposite of the other three: enabled only while
    // running.
    cmdEvolve->setEnabled(!running && ctl_.run());
    cmdOptimize->setEnabled(!running && ctl_.canOptimize());
    cmdSimplify->setEnabled(!running && ctl_.canSimplify());
    cmdStop->setEnabled(running);
    cmbStopCondition->setEnabled(!running);
    // The list's type is spelled out because the charts are of different classes, and a bare brace
    // list would have no common type to deduce. Copying and printing are offered only while no run
    // is going on.
    for (auto* chart : std::initializer_list<qlmtCharts::ChartSurface*>{rtDynamics, rtCurveFitting, rtSizes, chrtProgLengths,
                                                                         chrtSizes, chrtFitnesses, chrtProgTotLength, bpUsage})
        chart->setShowCopyPrint(!running);
}

// The argument has no name and no effect: each call goes through all texts and leaves it to the
// comparisons below to skip what has not changed.
void RunPanelWidget::refresh(bool)
{
    ++paints_;
    for (std::size_t i = 0; i < lblVal.size(); ++i)
        if (i != RunController::vStrip) setText(lblVal[i], ctl_.lblVal[i]);
    setText(lblActualGeneration, ctl_.lblActualGeneration);
    setText(lblThirdCaption, ctl_.thirdCaption);
    // The best-of-run title follows the caption: "R-square" or "Accuracy".
    setText(lblReportTitle, QString::fromStdString(ctl_.thirdCaption).remove(QLatin1Char(':')).toStdString());
    for (std::size_t i = 0; i < 4; ++i) setText(lblConfMatrix[i], ctl_.lblConfMatrix[i]);
    // The pointers refer to the controller's own strings, so the table is built without copying
    // any text.
    const std::pair<QLabel*, const std::string*> best[6] = {
        {lblTrainFitness, &ctl_.lblTrainFitness}, {lblTrainRsquare, &ctl_.lblTrainRsquare},
        {lblTrainMaxFitness, &ctl_.lblTrainMaxFitness}, {lblTestFitness, &ctl_.lblTestFitness},
        {lblTestRsquare, &ctl_.lblTestRsquare}, {lblTestMaxFitness, &ctl_.lblTestMaxFitness}};
    for (const auto& [label, text] : best) {
        // The figure is stripped and given exactly one blank in front: a text of "  0.95 " shows
        // as " 0.95", and the tool tip holds "0.95". The width reckoned by numberWidth counts on
        // that single blank.
        const std::string trimmed = QString::fromStdString(*text).trimmed().toStdString();
        setText(label, " " + trimmed);
        if (label->toolTip().toStdString() != trimmed) label->setToolTip(QString::fromStdString(trimmed));
    }
    if (cmbStopCondition->currentIndex() != ctl_.stopConditionIndex()) cmbStopCondition->setCurrentIndex(ctl_.stopConditionIndex());
    // The comparison matters while somebody is typing: setText moves the cursor to the end and
    // drops the selection, even if the text is the same.
    if (txtStopValue->text().toStdString() != ctl_.stopValueText()) txtStopValue->setText(QString::fromStdString(ctl_.stopValueText()));
    // The condition with index 3 takes no value, so its box is closed.
    txtStopValue->setEnabled(ctl_.stopConditionIndex() != 3);
    // Visibility is settled before the data is fed, because feedCharts gives the population charts
    // nothing while they are hidden. In the other order a view just chosen would stay without its
    // data until the next refresh.
    showViews();
    // A failing chart never stops the engine: the display just misses a picture.
    try {
        feedCharts();
    } catch (const qlm::Error& e) {
        Logger::Log("Curvewright_ctlRunner_refresh", e.description());
    }
}

// The controller's left and right numbers each pick one chart of their group. The dynamics, total
// length and usage charts belong to neither group and are not switched here.
void RunPanelWidget::showViews()
{
    const auto& d = ctl_.charts;
    chrtProgLengths->setVisible(d.left == 0);
    chrtSizes->setVisible(d.left == 1);
    chrtFitnesses->setVisible(d.left == 2);
    rtCurveFitting->setVisible(d.right == 0);
    rtSizes->setVisible(d.right == 1);
    if (cmbLeftCharts->currentIndex() != d.left) cmbLeftCharts->setCurrentIndex(d.left);
    if (cmbRightCharts->currentIndex() != d.right) cmbRightCharts->setCurrentIndex(d.right);
}

// Both groups are set up without comparing set-up numbers, unlike in feedCharts.
void RunPanelWidget::setupCharts()
{
    setupBarCharts();
    setupRealTimeCharts();
}

// The curve-fitting chart's scale: the targets' range, widened to a model
// output beyond it (by the same margin), so that the model's line shows
// where it goes instead of being cut at the edge; by at most twice the
// targets' range a side, so the targets keep a fifth of the height whatever
// the model gives. Each model is scaled afresh: a better one narrows it again.
void RunPanelWidget::fitCurveAxisToModel()
{
    const RunChartData& d = ctl_.charts;
    const qlmtCharts::AxisPtr axis = rtCurveFitting->AxisAt(0);
    // Without continuous curve data the scale stays as the set-up gave it.
    if (!axis || !d.curveContinuous) return;
    // With curveMin 0, curveMax 100 and targetMax 95, the span is 100 and the margin 5. A model
    // value of 120 raises the top to 125; a value of 900 would ask for 905 and is held at 300. At
    // both limits the axis runs from -200 to 300, of which the curve's 100 is a fifth.
    const double span = d.curveMax - d.curveMin;
    const double margin = d.curveMax - d.targetMax;
    double low = d.curveMin, high = d.curveMax;
    for (const double v : d.model) {
        // An infinite value would push the scale straight to its limit, and a NaN has no place on
        // it, so neither takes part.
        if (!std::isfinite(v)) continue;
        if (v - margin < low) low = v - margin;
        if (v + margin > high) high = v + margin;
    }
    low = std::max(low, d.curveMin - 2 * span);
    high = std::min(high, d.curveMax + 2 * span);
    if (low != axis->Minimum() || high != axis->Maximum()) axis->Init(low, high, false);
}

void RunPanelWidget::setupRealTimeCharts()
{
    using namespace qlmtCharts;
    const RunChartData& d = ctl_.charts;
    setups_ = d.setups;
    // The charts are emptied below, so the count of points handed over starts at 0 and feedCharts
    // gives them the whole course again. Clearing the remembered model and usage does the same for
    // those two.
    fedDynamics_ = fedSizes_ = 0;
    shown_.model.clear();
    shown_.usage.clear();
    const auto axis = [](double min, double max, bool secondary, const char* name) {
        auto a = std::make_shared<Axis>();
        a->Init(min, max, secondary);
        a->setName(name);
        return a;
    };
    // At least one column is asked for, even where the run has no samples or columns yet.
    const auto series = [](std::int32_t count, double min, double max, DataSettingType kind, bool secondary,
                           std::int32_t colour, const std::string& name) {
        auto s = std::make_shared<Series>();
        s->Init(std::max(1, count), min, max, kind, secondary);
        s->setColour(colour);
        s->setName(name);
        return s;
    };

    const std::int32_t columns = std::max(1, d.dynamicsColumns);
    rtDynamics->Reset();
    rtDynamics->setBackColor(configColor("Run.Dynamics.Background"));
    rtDynamics->SetMainYAxis(axis(0, d.fitnessMax, false, "main"));
    // The third figure has an axis of its own, since its range is not that of the fitness; its
    // series is therefore marked as secondary below.
    auto secondary = axis(0, d.thirdMax, true, d.thirdIsPercent ? "secAccuracy" : "secRsquare");
    if (d.thirdIsPercent) secondary->setFormat("Percent");
    rtDynamics->SetSecondaryYAxis(secondary);
    // The indices are kept because feedCharts addresses the three series by them.
    bestIndex_ = rtDynamics->AddSeries(series(columns, 0, d.fitnessMax, DripFeed, false, configColor("Run.Dynamics.BestFitness", 0xC85A00),
                                              appText("Run.Dynamics.BestFitness.Legend", "Best Fitness")));
    averageIndex_ = rtDynamics->AddSeries(series(columns, 0, d.fitnessMax, DripFeed, false, configColor("Run.Dynamics.AvgFitness", 0x0078E6),
                                                 appText("Run.Dynamics.AvgFitness.Legend", "Average Fitness")));
    thirdIndex_ = rtDynamics->AddSeries(series(columns, 0, d.thirdMax, DripFeed, true, configColor("Run.Dynamics.Rsquare", 0x3C9600),
                                               d.thirdIsPercent ? appText("Run.Dynamics.Rsquare.Legend.2", "Accuracy")
                                                                : appText("Run.Dynamics.Rsquare.Legend.1", "R-square")));
    rtDynamics->setShowXAxis(false);

    const std::int32_t sizeColumns = std::max(1, d.sizeColumns);
    rtSizes->Reset();
    rtSizes->setBackColor(configColor("Run.RunSize.Background"));
    rtSizes->SetMainYAxis(axis(0, d.sizeTop, false, "mainSizes"));
    // The order of these two calls is fixed: the average is series 0 and the best series 1, and
    // feedCharts uses those numbers directly.
    rtSizes->AddSeries(series(sizeColumns, 0, d.sizeTop, DripFeed, false, configColor("Run.RunSize.AvgSize", 0x0078E6),
                              appText("Run.RunSize.AvgSize.Legend", "Average Size")));
    rtSizes->AddSeries(series(sizeColumns, 0, d.sizeTop, DripFeed, false, configColor("Run.RunSize.BestSize", 0xC85A00),
                              appText("Run.RunSize.BestSize.Legend", "Best Size")));
    rtSizes->setShowXAxis(false);

    const auto samples = static_cast<std::int32_t>(d.target.size());
    rtCurveFitting->setShowRecordsOnToolTip(true);
    rtCurveFitting->Reset();
    // The axis starts at the curve's range; fitCurveAxisToModel later widens or narrows it when a
    // model arrives.
    rtCurveFitting->SetMainYAxis(axis(d.curveMin, d.curveMax, false, "main"));
    auto target = series(samples, d.targetMin, d.targetMax, Bulk, false, configColor("Run.CurveFitting.Target", 0xC85A1E),
                         appText("Run.CurveFitting.Target.Legend", "Target"));
    auto model = series(samples, d.targetMin, d.targetMax, Bulk, false, configColor("Run.CurveFitting.Model", 0x1E3CDC),
                        appText("Run.CurveFitting.Model.Legend", "Model"));
    model->setPoint(ptRound);
    if (!d.curveContinuous) {
        target->setDataType(NonContinuous);
        model->setDataType(NonContinuous);
    }
    rtCurveFitting->setShowXAxis(false);
    // The target must be added first: it is filled as series 0 just below, and feedCharts fills
    // the model as series 1.
    rtCurveFitting->AddSeries(target);
    rtCurveFitting->AddSeries(model);
    // The target values are handed over here once per set-up; afterwards only the model's line is
    // replaced.
    if (!d.target.empty()) rtCurveFitting->SetSeriesData(0, d.target);
    rtCurveFitting->setBackColor(configColor("Run.CurveFitting.Background"));

    bpUsage->setBackColor(configColor("Run.UsageChart.Background"));
    // The usage panel is initialised only if a run, a configuration and the data set are all
    // there. Otherwise this step is passed over, and feedCharts asks Ready before giving the panel
    // data.
    if (const auto run = ctl_.run(); run && Library::configuration()) {
        if (auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1)))
            bpUsage->Init(training, Library::configuration());
    }
    // The height is worked out after Init because it is taken from the panel's blocks.
    layoutCharts();
}

void RunPanelWidget::setupBarCharts()
{
    using namespace qlmtCharts;
    const RunChartData& d = ctl_.charts;
    barSetups_ = d.barSetups;
    // The charts are cleared below, so the remembered data is forgotten and the next feedCharts
    // treats the controller's arrays as new.
    shown_.geneSizes.clear();
    shown_.allSizes.clear();
    shown_.allFitnesses.clear();
    // A total of 0 or more differs from -1 and so counts as changed.
    shown_.totalSize = -1;
    const auto bars = [](BarChart* chart, std::int32_t columnsOf, double max, std::int32_t type, std::int32_t values,
                         const char* name, std::int32_t colour, std::int32_t back) {
        chart->Clear();
        // A chart without columns gets one, and a maximum of 0 or less becomes 1, so the scale has
        // a height even before there is data.
        chart->Init(std::max(1, columnsOf), static_cast<float>(max > 0 ? max : 1), type, values);
        chart->setDataPointName(name);
        chart->setBarColor(colour);
        chart->setBackColor(back);
        chart->setRoundedCorner(5);
    };
    // The numbers of bars come from the lengths of the arrays, so these must have their size when
    // the set-up runs; the ready flags tell later whether values have come. The fitness chart
    // takes its number from allSizes as well.
    const auto chromosomes = static_cast<std::int32_t>(d.allSizes.size());
    const auto genes = static_cast<std::int32_t>(d.geneSizes.size());
    // Bar colours are read from three keys each, but the backgrounds of these charts from a single
    // key that holds the whole number.
    bars(chrtFitnesses, chromosomes, d.allFitnessesMax, ctMultiVerticalBars, kDoubleValues, "Fitness: ",
         configColor("Run.AllFitnesses", 0xC85A00), appNumber("Run.AllFitnesses.Background", 0xFFFFFF));
    bars(chrtSizes, chromosomes, d.allSizesMax, ctMultiVerticalBars, kLongValues, "Program size: ",
         configColor("Run.AllSizes", 0x3C9600), appNumber("Run.AllSizes.Background", 0xFFFFFF));
    bars(chrtProgLengths, genes, d.geneSizeMax, ctMultiVerticalBars, kLongValues, "Sub-ET size: ",
         configColor("Run.GeneLengths", 0x0078E6), appNumber("Run.GeneLengths.Background", 0xFFFFFF));
    // The total is drawn on the scale of the population's sizes, not on that of the single genes.
    bars(chrtProgTotLength, genes, d.allSizesMax, ctSingleHorizontal, kLongValues, "Program size: ",
         configColor("Run.ProgramLength", 0xC85A00), appNumber("Run.ProgramLength.Background", 0xFFFFFF));
    layoutCharts();
}

// Must run after showViews when the view has changed, since several steps here depend on which
// charts are visible.
void RunPanelWidget::feedCharts()
{
    const RunChartData& d = ctl_.charts;
    // Each group of charts is set up again only when its own set-up ran: a
    // new model structure (the bars) leaves the run's progress standing.
    if (barSetups_ != d.barSetups) setupBarCharts();
    if (setups_ != d.setups) setupRealTimeCharts();
    // Only what changed is handed on and repainted: a paint of every chart
    // would cost the engine more than the evolution itself.
    if (fedDynamics_ < d.best.size()) {
        // The counter is the number of points already handed over. If it stands at 40 and best
        // holds 43, the points 40, 41 and 42 are added, followed by one repaint. The average and
        // third arrays are read at the same index and must be at least as long as best.
        for (; fedDynamics_ < d.best.size(); ++fedDynamics_) {
            rtDynamics->AddPoint(bestIndex_, d.best[fedDynamics_]);
            rtDynamics->AddPoint(averageIndex_, d.average[fedDynamics_]);
            rtDynamics->AddPoint(thirdIndex_, d.third[fedDynamics_]);
        }
        rtDynamics->Refresh();
    }
    if (fedSizes_ < d.bestSize.size()) {
        for (; fedSizes_ < d.bestSize.size(); ++fedSizes_) {
            rtSizes->AddPoint(1, d.bestSize[fedSizes_]);
            rtSizes->AddPoint(0, d.averageSize[fedSizes_]);
        }
        // Hidden or not, the chart gets its points, because the counter moves on and they would
        // not be offered again. Only the repaint is saved.
        if (rtSizes->isVisible()) rtSizes->Refresh();
    }
    // No model line before there is a model.
    if (d.modelReady && !d.model.empty() && d.model != shown_.model) {
        shown_.model = d.model;
        // The axis is fitted before the line is handed over, so that the one repaint below shows
        // both together.
        fitCurveAxisToModel();
        rtCurveFitting->SetSeriesData(1, d.model);
        if (rtCurveFitting->isVisible()) rtCurveFitting->Refresh();
    }
    // The total is compared as well as the genes, since the two bars are fed together here and
    // either may have changed alone.
    if (!d.geneSizes.empty() && (d.geneSizes != shown_.geneSizes || d.totalSize != shown_.totalSize)) {
        shown_.geneSizes = d.geneSizes;
        shown_.totalSize = d.totalSize;
        chrtProgLengths->SetLongData(d.geneSizes);
        if (chrtProgLengths->isVisible()) chrtProgLengths->Redraw();
        chrtProgTotLength->SetLongHValue(d.totalSize);
        chrtProgTotLength->Redraw();
    }
    // The population's charts change every generation; they are fed only
    // while they show, and in full when they are shown (showViews).
    if (chrtSizes->isVisible() && d.allSizesReady && d.allSizes != shown_.allSizes) {
        shown_.allSizes = d.allSizes;
        chrtSizes->SetLongData(d.allSizes);
        chrtSizes->Redraw();
    }
    // While the chart is hidden the remembered copy is left alone, so the latest values still
    // count as changed when it is shown.
    if (chrtFitnesses->isVisible() && d.allFitnessesReady && d.allFitnesses != shown_.allFitnesses) {
        shown_.allFitnesses = d.allFitnesses;
        chrtFitnesses->SetDoubleData(d.allFitnesses);
        chrtFitnesses->Redraw();
    }
    // Usage that comes before the panel is ready is not marked as shown and is therefore handed
    // over on a later call.
    if (bpUsage->Ready() && !d.usage.empty() && d.usage != shown_.usage) {
        shown_.usage = d.usage;
        bpUsage->SetData(d.usage);
        bpUsage->Refresh();
    }
}

void RunPanelWidget::layoutCharts()
{
    // The usage panel as tall as its blocks are square (within bounds).
    float squared = 0;
    try {
        // If the panel is not ready or its height cannot be had, the value stays 0 and the
        // smallest height is used.
        squared = bpUsage->Ready() ? bpUsage->GetSquaredHeight() : 0;
    } catch (const qlm::Error&) {
    }
    // A squared height of 900 gives 60 pixels; 3000 would give 200 and is held at 120 below.
    const int pixels = squared > 0 ? static_cast<int>(squared / 15.0f) : 13;
    bpUsage->setFixedHeight(std::clamp(pixels, 13, 120));
}

// Returning true swallows the key before the line edit sees it. Pasted text does not come through
// here as typed characters; it reaches the controller through the textEdited handler.
bool RunPanelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Typed characters of the stop value: whole numbers for a generation
    // number, unsigned reals otherwise (editing keys pass).
    if (watched == txtStopValue && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // A shortcut such as Ctrl+V (paste) is no typed character.
        const auto mods = key->modifiers();
        // Ctrl together with Alt is not taken for a shortcut, because on some keyboards that is
        // how AltGr arrives, and AltGr types characters.
        const bool shortcut = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
        // Codes below 32, such as Backspace with 8 and Enter with 13, are editing keys and pass
        // unchecked. The upper bound keeps the code positive in the 16-bit number the filters
        // take.
        if (!shortcut && text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 0x7fff) {
            const auto code = static_cast<std::int16_t>(text[0].unicode());
            const std::int16_t kept = ctl_.stopConditionIndex() == 0 ? NumericValidationHelpers::UnsignedIntegerKeyFilter(code)
                                                                     : NumericValidationHelpers::UnsignedRealKeyFilter(code);
            // A filter result of 0 means that the character is not allowed.
            if (kept == 0) return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RunPanelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCharts();
}

void RunPanelWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The panel itself hidden (not its window minimised): the testing dialog closes.
    if (!event->spontaneous()) ctl_.PanelHidden();
}

std::array<qlmtCharts::ChartSurface*, 8> RunPanelWidget::boundCharts() const
{
    // In the order of kChartKeys.
    return {rtDynamics, rtCurveFitting, rtSizes, chrtProgLengths, chrtSizes, chrtFitnesses, chrtProgTotLength, bpUsage};
}

void RunPanelWidget::saveChartStates(TALInterfaces::IDictionary& parameters)
{
    // The stored texts hold the last data of every chart, shown or not.
    const RunChartData& d = ctl_.charts;
    // An error while the last data is handed over does not stop the saving: the charts are then
    // stored as they stand.
    try {
        // A run shorter than one paint interval has reported data that no
        // paint has handed to the charts yet.
        feedCharts();
        // Only what the engine gave: a run shown from its file keeps the
        // stored population charts until it evolves again.
        if (d.allSizesReady) chrtSizes->SetLongData(d.allSizes);
        // The remembered copies in shown_ are not touched here, so a hidden chart is still fed and
        // redrawn by feedCharts once it is shown.
        if (d.allFitnessesReady) chrtFitnesses->SetDoubleData(d.allFitnesses);
    } catch (const qlm::Error&) {
    }
    const auto charts = boundCharts();
    for (std::size_t i = 0; i < charts.size(); ++i) {
        // Each chart has its own try block, so one that cannot be stored is logged and the others
        // are still saved.
        try {
            parameters.SetValueEx(kChartKeys[i], 8, qlm::Variant(charts[i]->ToString()));
        } catch (const qlm::Error& e) {
            Logger::Log("Curvewright_ctlRunner_SaveBoundValues", e.description());
        }
    }
}

void RunPanelWidget::loadChartStates(TAL4objs::Run& run)
{
    // A stored chart keeps its shape and values, not its colours: the charts
    // are set up for the run first, as the panel's set-up does.
    if (barSetups_ != ctl_.charts.barSetups) setupBarCharts();
    // The set-up has to come before the stored texts are read in, because it resets the charts and
    // would wipe them out.
    if (setups_ != ctl_.charts.setups) setupRealTimeCharts();
    const auto charts = boundCharts();
    bool any = false;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const qlm::Variant text = RunHelper::TryGetRunParameter(kChartKeys[i], run, qlm::Variant());
        // A chart with no stored text, or an empty one, stays as the set-up left it.
        if (text.isEmpty() || text.toText().empty()) continue;
        try {
            charts[i]->FromString(text.toText());
            // Set only after a text was taken in without error. If no chart could be restored, the
            // marks below are not made and feedCharts fills the charts from the controller's data
            // as usual.
            any = true;
        } catch (const qlm::Error& e) {
            Logger::Log("Curvewright_ctlRunner_LoadBoundValues", e.description());
        }
    }
    // The stored pictures stand until the next run sets the charts up again.
    if (any) {
        const RunChartData& d = ctl_.charts;
        setups_ = d.setups;
        barSetups_ = d.barSetups;
        // All points the controller holds count as handed over. With 120 points in best the next
        // one added is index 120, so it continues the restored picture and the earlier points are
        // not drawn a second time.
        fedDynamics_ = d.best.size();
        fedSizes_ = d.bestSize.size();
        // The set-up's empty arrays are not drawn over them.
        shown_.model = d.model;
        shown_.geneSizes = d.geneSizes;
        shown_.totalSize = d.totalSize;
        shown_.allSizes = d.allSizes;
        shown_.allFitnesses = d.allFitnesses;
    }
}

}  // namespace TAL4BaseControl
