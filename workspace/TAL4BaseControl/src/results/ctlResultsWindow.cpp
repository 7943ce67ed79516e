// The results panel's window: its controls and their wiring, what its
// buttons and lists do, and the results saved to a file.
#include "TAL4BaseControl/results/ctlResults.h"

#include "ResultsPanelParts.h"

namespace TAL4BaseControl {

namespace {

// The statistic labels as designed: caption, element, display kind.
struct StatLabel {
    // The key under which the label pair is stored in lblStats and lblStatsNames. The table is
    // searched by this number, not by position.
    int index;
    const char* name;
    const char* element;
    // Handed to bind as the label's DataField.
    const char* kind;
};
// The constructor builds a label pair for each of these 22 entries, spread over its loops. An
// index used there without an entry here would give a label with no caption and no binding.
constexpr StatLabel kStats[] = {
    {1, "Best Fitness:", "Fitness", "27"},      {2, "R-square:", "RSquare", "27"},
    {3, "Max. Fitness:", "MaxFitness", "27"},   {4, "Calc. Errors:", "train_CalcErrors", "28"},
    {5, "Accuracy:", "ClassifAcc", "26"},       {6, "Error:", "ClassifError", "26"},
    {7, "Sensitivity:", "Sensivity", "26"},     {8, "Specificity:", "Specificity", "26"},
    {9, "PPV:", "PPV", "26"},                   {10, "NPV:", "NPV", "26"},
    {11, "TP", "train_TP", "28"},               {12, "FN", "train_FN", "28"},
    {13, "FP", "train_FP", "28"},               {14, "TN", "train_TN", "28"},
    {15, "Outliers:", "train_Outliers", "28"},  {16, "MSE:", "train_MSE", "29"},
    {17, "RMSE:", "train_RMSE", "29"},          {18, "MAE:", "train_MAE", "29"},
    {19, "RAE:", "train_RAE", "29"},            {20, "RSE:", "train_RSE", "29"},
    {21, "RRSE:", "train_RRSE", "29"},          {22, "Corr. Coef:", "train_CC", "29"},
};

// Stores the binding as dynamic Qt properties on the widget: the element name goes into Tag and
// the display kind into DataField, under the common member results_status.
void bind(QWidget* w, const char* element, const char* dataField)
{
    w->setProperty("DataMember", QStringLiteral("results_status"));
    w->setProperty("Tag", QString::fromLatin1(element));
    w->setProperty("DataField", QString::fromLatin1(dataField));
}

ctlResults::SavePathQuery& savePathQuery()
{
    // A function-local static is built on first use, so it does not depend on the start-up order
    // of other globals. One value serves all panels.
    static ctlResults::SavePathQuery value;
    return value;
}

}  // namespace

// ---- the window ------------------------------------------------------------------------

ResultsPanelWidget::ResultsPanelWidget(ctlResults& owner) : PanelWindow(owner)
{
    setObjectName(QStringLiteral("ctlResults"));
    // Lets the panel itself hold the focus, which focusOutEvent relies on to save the panel's
    // state.
    setFocusPolicy(Qt::ClickFocus);
    // Builds the caption and value labels for one statistic, binds the value and records both
    // under the index. It places neither; the caller adds the returned pair to its own layout.
    const auto statLabel = [this](int index, QWidget* parent) {
        auto* value = new QLabel(index <= 3 || (index >= 11 && index <= 14) ? QStringLiteral(" --") : QStringLiteral("--"), parent);
        value->setObjectName(QStringLiteral("lblStats%1").arg(index));
        value->setMinimumWidth(110);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        for (const StatLabel& s : kStats)
            if (s.index == index) bind(value, s.element, s.kind);
        lblStats[index] = value;
        auto* name = new QLabel(parent);
        name->setObjectName(QStringLiteral("lblStatsNames%1").arg(index));
        for (const StatLabel& s : kStats)
            if (s.index == index) name->setText(QString::fromLatin1(s.name));
        lblStatsNames[index] = name;
        return std::pair{name, value};
    };

    // Top: the set, fitness, R-square, maximum fitness and the confusion matrix.
    frTop = new QWidget(this);
    frTop->setObjectName(QStringLiteral("frTop"));
    auto* top = new QHBoxLayout(frTop);
    top->setContentsMargins(6, 4, 6, 2);
    frSetSel = new QGroupBox(QStringLiteral("Data set"), frTop);
    auto* sets = new QVBoxLayout(frSetSel);
    // Neither button is checked here, so the panel starts without a chosen set. The keys 1 and 2
    // are the set numbers that onSetClick receives.
    optSet[1] = new QRadioButton(QStringLiteral("Training"), frSetSel);
    optSet[2] = new QRadioButton(QStringLiteral("Testing"), frSetSel);
    optSet[1]->setObjectName(QStringLiteral("optSet1"));
    optSet[2]->setObjectName(QStringLiteral("optSet2"));
    sets->addWidget(optSet[1]);
    sets->addWidget(optSet[2]);
    top->addWidget(frSetSel);
    auto* mainStats = new QGridLayout;
    for (int i = 1; i <= 3; ++i) {
        auto [name, value] = statLabel(i, frTop);
        mainStats->addWidget(name, i - 1, 0);
        mainStats->addWidget(value, i - 1, 1);
    }
    top->addLayout(mainStats);
    Frame2 = new QGroupBox(QStringLiteral("Confusion matrix"), frTop);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* matrix = new QGridLayout(Frame2);
    // The matrix has its own fixed captions, which is why the caption labels made by statLabel are
    // hidden in the loop below.
    matrix->addWidget(new QLabel(QStringLiteral("TP"), Frame2), 0, 0);
    matrix->addWidget(new QLabel(QStringLiteral("FN"), Frame2), 0, 2);
    matrix->addWidget(new QLabel(QStringLiteral("FP"), Frame2), 1, 0);
    matrix->addWidget(new QLabel(QStringLiteral("TN"), Frame2), 1, 2);
    for (int i = 11; i <= 14; ++i) {
        auto [name, value] = statLabel(i, Frame2);
        name->hide();
        value->setMinimumWidth(60);
        // Puts TP (11) at row 0, column 1, FN (12) at row 0, column 3, FP (13) at row 1, column 1
        // and TN (14) at row 1, column 3, each to the right of its fixed caption.
        matrix->addWidget(value, (i == 13 || i == 14) ? 1 : 0, (i == 12 || i == 14) ? 3 : 1);
    }
    top->addWidget(Frame2);
    top->addStretch(1);
    txtLastStatus = new QLineEdit(frTop);
    txtLastStatus->setObjectName(QStringLiteral("txtLastStatus"));
    bind(txtLastStatus, "LastStatus", "8");
    // Hidden, but it still carries a bound value: onSetClick writes the chosen set number into it.
    txtLastStatus->hide();

    // Middle: commands, views, lists and the other measures.
    frMiddle = new QWidget(this);
    frMiddle->setObjectName(QStringLiteral("frMiddle"));
    auto* middle = new QHBoxLayout(frMiddle);
    middle->setContentsMargins(6, 2, 6, 2);
    auto* commands = new QVBoxLayout;
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), frMiddle);
    cmdSave = new QPushButton(QStringLiteral("Save..."), frMiddle);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    commands->addWidget(cmdRefresh);
    commands->addWidget(cmdSave);
    // Radio buttons exclude one another within a parent, so the two modes get a widget of their
    // own.
    auto* modes = new QWidget(frMiddle);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    optMode[0] = new QRadioButton(QStringLiteral("Grid"), modes);
    optMode[1] = new QRadioButton(QStringLiteral("Chart"), modes);
    optMode[0]->setObjectName(QStringLiteral("optMode0"));
    optMode[1]->setObjectName(QStringLiteral("optMode1"));
    // Checked before the handlers are connected below, so building the window does not run
    // onModeClick.
    optMode[0]->setChecked(true);
    modeRow->addWidget(optMode[0]);
    modeRow->addWidget(optMode[1]);
    commands->addWidget(modes);
    cmbResultsToShow = new QComboBox(frMiddle);
    cmbResultsToShow->setObjectName(QStringLiteral("cmbResultsToShow"));
    // DrawChart switches on the position in this list, so the order of the three entries must not
    // change without it.
    cmbResultsToShow->addItem(QStringLiteral("Both"), 0);
    cmbResultsToShow->addItem(QStringLiteral("Model"), 1);
    cmbResultsToShow->addItem(QStringLiteral("Target"), 2);
    bind(cmbResultsToShow, "train_ResultsToShow", "8");
    cmbChartType = new QComboBox(frMiddle);
    cmbChartType->setObjectName(QStringLiteral("cmbChartType"));
    bind(cmbChartType, "train_ChartType", "8");
    commands->addWidget(cmbResultsToShow);
    commands->addWidget(cmbChartType);
    middle->addLayout(commands);
    txtLastMode = new QLineEdit(frMiddle);
    txtLastMode->setObjectName(QStringLiteral("txtLastMode"));
    bind(txtLastMode, "train_LastMode", "8");
    txtLastMode->hide();

    auto* counts = new QGridLayout;
    int row = 0;
    for (int i : {4, 15, 22}) {
        auto [name, value] = statLabel(i, frMiddle);
        counts->addWidget(name, row, 0);
        counts->addWidget(value, row++, 1);
    }
    // This pair is hidden and joins no layout, yet onStatCaptionChanged keeps its total up to
    // date.
    lblTPTNNames = new QLabel(QStringLiteral("TP+TN:"), frMiddle);
    lblTPTN = new QLabel(QStringLiteral(" --"), frMiddle);
    lblTPTN->setObjectName(QStringLiteral("lblTPTN"));
    bind(lblTPTN, "train_TPTN", "28");
    lblTPTNNames->hide();
    lblTPTN->hide();
    lblFPFNNames = new QLabel(QStringLiteral("FP+FN:"), frMiddle);
    lblFPFN = new QLabel(QStringLiteral(" --"), frMiddle);
    lblFPFN->setObjectName(QStringLiteral("lblFPFN"));
    bind(lblFPFN, "train_FPFN", "28");
    counts->addWidget(lblFPFNNames, row, 0);
    counts->addWidget(lblFPFN, row++, 1);
    middle->addLayout(counts);

    frFF = new QGroupBox(QStringLiteral("Error measures"), frMiddle);
    frFF->setObjectName(QStringLiteral("frFF"));
    auto* ff = new QGridLayout(frFF);
    for (int i = 16; i <= 21; ++i) {
        auto [name, value] = statLabel(i, frFF);
        // Fills three rows downwards, then moves two columns right: 16 to 18 go to rows 0 to 2 in
        // columns 0 and 1, and 19 starts again at row 0 in columns 2 and 3.
        ff->addWidget(name, (i - 16) % 3, ((i - 16) / 3) * 2);
        ff->addWidget(value, (i - 16) % 3, ((i - 16) / 3) * 2 + 1);
    }
    middle->addWidget(frFF);
    frClassif = new QGroupBox(QStringLiteral("Classification measures"), frMiddle);
    frClassif->setObjectName(QStringLiteral("frClassif"));
    auto* cl = new QGridLayout(frClassif);
    for (int i = 5; i <= 10; ++i) {
        auto [name, value] = statLabel(i, frClassif);
        cl->addWidget(name, (i - 5) % 3, ((i - 5) / 3) * 2);
        cl->addWidget(value, (i - 5) % 3, ((i - 5) / 3) * 2 + 1);
    }
    middle->addWidget(frClassif);
    // Starts hidden beside the error measures, so a new panel shows just the frFF group.
    frClassif->hide();
    middle->addStretch(1);

    for (int i = 0; i < 3; ++i) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        lnSep.push_back(line);
    }

    dgData = new GridControl::RecordGrid(this);
    dgData->setObjectName(QStringLiteral("dgData"));
    chrtChart = new ChartControl::DataChart(this);
    chrtChart->setObjectName(QStringLiteral("chrtChart"));
    chrtChart->hide();
    hScroll = new QScrollBar(Qt::Horizontal, this);
    hScroll->setObjectName(QStringLiteral("hScroll"));
    // The bar's value is a grid row, and row 0 is the header, so it starts at 1. Until a larger
    // maximum is set it cannot move.
    hScroll->setMinimum(1);
    hScroll->setMaximum(1);
    hScroll->hide();
    mnuCopyMain = new QMenu(this);
    mnuCopy = mnuCopyMain->addAction(QStringLiteral("&Copy"));

    // The handlers: every rule is the panel's.
    for (auto [index, button] : optSet)
        connect(button, &QRadioButton::toggled, this, [this, i = index](bool on) {
            if (on && owner_) owner_->onSetClick(i);
        });
    for (auto [index, button] : optMode)
        connect(button, &QRadioButton::toggled, this, [this, i = index](bool on) {
            if (on && owner_) owner_->onModeClick(i);
        });
    // currentIndexChanged also fires when code changes the list, not just the user. The handlers
    // therefore test eventsSuspended_ themselves.
    forward(cmbChartType, &QComboBox::currentIndexChanged, &ctlResults::onChartTypeClick);
    forward(cmbResultsToShow, &QComboBox::currentIndexChanged, &ctlResults::onResultsToShowClick);
    forward(cmdRefresh, &QPushButton::clicked, &ctlResults::onRefreshClick);
    forward(cmdSave, &QPushButton::clicked, &ctlResults::onSaveClick);
    forward(hScroll, &QScrollBar::valueChanged, &ctlResults::onScrollChange);
    forward(dgData, &GridControl::RecordGrid::topRowChanged, &ctlResults::onGridScroll);
    connect(dgData, &GridControl::RecordGrid::contextRequested, this, [this](QPoint at) {
        if (owner_) owner_->onGridMouseDown(at);
    });
    connect(mnuCopy, &QAction::triggered, this, [this] {
        if (!owner_) return;
        // Caught here because an exception must not travel out of a slot into Qt's event loop.
        try {
            owner_->Copy();
        } catch (const qlm::Error& e) {
            ReportError(e, kObject, "mnuCopy_Click");
        }
    });
}

void ResultsPanelWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The base class handles the event first, so the owner is told once Qt has done its own part.
    if (owner_) owner_->onShown();
}

void ResultsPanelWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Runs when the panel itself loses the focus; a child control losing it sends the event to
    // that child instead.
    if (owner_) owner_->SavePanelState();
}

// ---- handlers ---------------------------------------------------------------------------

void ctlResults::onSetClick(int index)
{
    // Lives to the end of the handler, so the wait cursor also covers the Layout call.
    Hourglass wait;
    try {
        if (!eventsSuspended_) {
            // The results are refreshed before the set number is stored and the change announced,
            // so listeners find the new figures. If the refresh raises, neither happens.
            RefreshResults();
            widget_->txtLastStatus->setText(QString::number(index));
            qlm::VariantArray args{qlm::Variant(Status())};
            raise("StatusChanged", args);
            NotifyResultsChanged();
        }
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "optSet_Click");
    }
    // Outside the test and the try, so the panel is laid out even while events are suspended or
    // after a reported error.
    Layout();
}

void ctlResults::onModeClick(int index)
{
    // Setting a mode button from code fires toggled as well; the two flags keep such changes from
    // running the handler again.
    if (eventsSuspended_ || settingMode_) return;
    try {
        setMode(index);
        UpdateScrollBar();
        NotifyResultsChanged();
        qlm::VariantArray args{qlm::Variant(Status())};
        raise("StatusChanged", args);
        ApplySeriesColours();
        // Index 0 is the grid, which needs no drawing here. The chart is redrawn when it is chosen
        // and a run is present.
        if (index != 0 && run_) DrawChart();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "optMode_Click");
    }
}

void ctlResults::onChartTypeClick()
{
    if (eventsSuspended_ || !run_) return;
    try {
        ResultsPanelWidget& w = *widget_;
        // A hidden chart is left alone, since SetupChart reads the chosen type from the list at
        // the next draw. The change is announced either way.
        if (w.chrtChart->isVisible()) {
            w.chrtChart->Chart().setChartType(w.cmbChartType->currentData().toInt());
            SharedChartFunctions::ApplyResultsChartStyle(*run_, w.chrtChart->Chart());
            // The series colours go on after the style, so that they are what remains.
            ApplySeriesColours();
        }
        NotifyResultsChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbChartType_Click");
    }
}

void ctlResults::onResultsToShowClick()
{
    // A disabled list can still change from code; such a change does not redraw the chart.
    if (eventsSuspended_ || !run_ || !widget_->cmbResultsToShow->isEnabled()) return;
    try {
        DrawChart();
        NotifyResultsChanged();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbChartType_Click");
    }
}

void ctlResults::onRefreshClick()
{
    if (eventsSuspended_) return;
    Hourglass wait;
    try {
        RefreshResults();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdRefresh_Click");
    }
}

void ctlResults::onScrollChange()
{
    try {
        // Moving the grid can come back through onGridScroll, which sets the bar to the grid's top
        // row. Qt emits valueChanged only for a new value, so the exchange ends once both agree.
        widget_->dgData->setTopRow(widget_->hScroll->value());
        // The chart shows a window of the grid's rows, so it is redrawn for the new position.
        if (run_) DrawChart();
        widget_->setFocus();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "hScroll_Change");
    }
}

void ctlResults::onGridScroll()
{
    if (eventsSuspended_) return;
    try {
        // Qt holds the value within the bar's range: with the maximum still at 1, a top row of 30
        // leaves the bar at 1. A new value goes on to onScrollChange, which redraws the chart.
        widget_->hScroll->setValue(widget_->dgData->TopRow());
    } catch (...) {
    }
}

void ctlResults::onGridMouseDown(const QPoint& position) { widget_->mnuCopyMain->popup(position); }

// Keeps the two totals in step with the confusion matrix labels. It reads the displayed texts, so
// it must run after a caption has been changed.
void ctlResults::onStatCaptionChanged(int index)
{
    ResultsPanelWidget& w = *widget_;
    const auto sum = [&](int a, int b, QLabel* into) {
        const auto x = dn::ParseDisplayNumber(w.lblStats.at(a)->text().toStdString());
        const auto y = dn::ParseDisplayNumber(w.lblStats.at(b)->text().toStdString());
        try {
            // Both parts must parse as numbers: 40 and 35 give 75, while one unreadable part, or a
            // sum that cannot be formatted, gives the placeholder.
            if (x && y) into->setText(q(dn::WholeNumber(*x + *y)));
            else into->setText(QStringLiteral(" --"));
        } catch (...) {
            into->setText(QStringLiteral(" --"));
        }
    };
    // The indexes are those of kStats: 11 and 14 are TP and TN, 12 and 13 are FN and FP. Other
    // labels change no total.
    if (index == 11 || index == 14) sum(14, 11, w.lblTPTN);
    else if (index == 12 || index == 13) sum(12, 13, w.lblFPFN);
}

// ---- saving -------------------------------------------------------------------------------

std::string ctlResults::ResultsText(std::int32_t count, const std::vector<SamplePoint>& samples,
                                    TALInterfaces::IDataSet* dataSet)
{
    // Builds the file's text from the samples with the rules DrawDataGrid uses for the grid. A
    // change to the error rules or the wording must be made in both.
    const std::int32_t category = run_->ProblemCategory();
    fitnessFunctionId_ = run_->ErrorType();
    const double selectionRange = RunHelper::ToDouble(RunHelper::GetRunParameter("set_ff#SelectionRange", *run_, 0.0));
    const double precision = RunHelper::ToDouble(RunHelper::GetRunParameter("set_ff#Precision", *run_, 0.0));
    terminalCount_ = static_cast<std::int32_t>(
        RunHelper::ToDouble(RunHelper::GetRunParameter("data#train_TerminalCount", *run_, 0)));
    const std::int32_t header = BaseFitnessFunction(
        static_cast<std::int32_t>(RunHelper::ToDouble(RunHelper::GetRunParameter("set_ff#ErrorType", *run_, 0))));
    std::string text = std::string("Target\tModel\t") + (header == 0 || header == 1 ? "Relative Error" : "Residual") + "\r\n";
    // Unlike the grid's fill, this is not bound by the grid's rows, so the file can hold records
    // that a truncated grid leaves out.
    const std::int32_t rows = std::min<std::int32_t>(count, static_cast<std::int32_t>(samples.size()));
    if (rows > 0 && !dataSet) qlm::raise(91, kObject, "Object variable not set");
    for (std::int32_t k = 1; k <= rows; ++k) {
        const double target = dataSet->GetItem(terminalCount_, k - 1);
        std::string line = dn::General(target) + "\t";
        const SamplePoint& point = samples[static_cast<std::size_t>(k - 1)];
        if (!point.IsError) {
            line += dn::General(point.Value);
            std::int32_t hit = 0, undefined = 0;
            const double e = CalculateRecordError(target, point.Value, selectionRange, precision, hit, undefined,
                                                  fitnessFunctionId_);
            std::string error = undefined == 1 ? std::string("UNDEFINED") : dn::General(e);
            // A mismatch replaces the figure and also UNDEFINED. In such a category target 1 with
            // output 0 gives the fields 1, 0 and WRONG.
            if (!isFFOrTS(category) && point.Value != target) error = "WRONG";
            line += "\t" + error;
        } else {
            // Two fields, for the model and the error, so a failed record still has three columns.
            line += "ERROR\tERROR";
        }
        text += line + "\r\n";
    }
    return text;
}

void ctlResults::WriteResultsFile(const std::string& path, std::int32_t count, const std::vector<SamplePoint>& samples,
                                  TALInterfaces::IDataSet* dataSet)
{
    // The whole text first: a failing read writes nothing.
    const std::string text = ResultsText(count, samples, dataSet);
    const std::filesystem::path target(path);
    // The temporary file sits in the target's own folder under a derived name: results.txt becomes
    // .~results.txt.results. An existing target stays untouched until the text is completely
    // written.
    const std::filesystem::path temporary =
        target.parent_path() / (".~" + target.filename().string() + ".results");
    {
        // Binary mode keeps the line ends as ResultsText wrote them; text mode on Windows would
        // add a second carriage return. The block closes the stream before the file is copied.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) qlm::raise(75, kObject, "The file could not be written: " + qlm::outsideText(path));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes out the buffered text, so that a full disk shows in the stream state tested next.
        out.flush();
        if (!out) {
            // Closed first, because Windows does not delete a file that is still open. The
            // error_code form of remove does not throw, so the write error is the one raised.
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            qlm::raise(61, kObject, "The file could not be written: " + qlm::outsideText(path));
        }
    }
    try {
        qlm::replaceWithCopy(temporary.string(), path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        // The temporary file is gone by now, and the caller gets the original error.
        throw;
    }
    std::error_code ignored;
    // Clears away the temporary file after a successful copy; failing to remove it does not fail
    // the save.
    std::filesystem::remove(temporary, ignored);
}

// Replaces the save dialog for all panels, because the stored query is shared. An empty function
// brings the dialog back.
void ctlResults::setSavePathQuery(SavePathQuery query) { savePathQuery() = std::move(query); }

std::string AskResultsSavePath(QWidget* parent, const std::string& folder, const std::string& filter)
{
    // A query that has been set answers in place of the dialog and is not given the filter. Like a
    // cancelled dialog, it can return an empty path to mean no save.
    if (savePathQuery()) return savePathQuery()(parent, folder);
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), q(folder), q(filter)).toStdString();
}

void PrintChartAfterDialog(QWidget* parent, ChartControl::DataChart& chart)
{
    try {
        PrintHelpers::PrintJob job(parent);
        if (!job.chosen()) return;  // Cancel stays silent
        // The chart copies itself to the clipboard; that picture prints.
        chart.EditCopy();
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QImage picture = clipboard ? clipboard->image() : QImage();
        // Raised inside the try, so a missing picture ends in the same printer message as other
        // failures.
        if (picture.isNull()) qlm::raise(PrintHelpers::kNoPicture, kObject, "The clipboard holds no picture to print.");
        job.print([&](QPainter& painter, QPrinter& printer) { PrintHelpers::drawPicture(painter, printer, picture); });
    } catch (...) {
        PrintHelpers::reportFailure(parent, QString(), QString::fromLatin1(kPrinterMessage));
    }
}

void ctlResults::onSaveClick()
{
    if (eventsSuspended_ || !run_) return;
    try {
        const std::string folder = TAL4Utilities::FileShared().PathWithoutFileName(shFolderWrapper::GetLastPath("*.*"));
        const std::string path = AskResultsSavePath(widget_, folder, "All Files (*)");
        // An empty path means the user cancelled, and nothing is written or reported.
        if (path.empty()) return;
        // Created after the dialog has closed, so the wait cursor covers the writing alone.
        Hourglass wait;
        // Held in a local for the whole write, because WriteResultsFile gets just the raw pointer.
        auto set = dataSetOf(SelectedSet());
        try {
            WriteResultsFile(path, sampleCount_, samples_, set.get());
        } catch (const qlm::Error& e) {
            // A failed write is shown with its path and reason, and the handler then ends
            // normally. Errors raised before the write, such as in finding the folder, go to the
            // outer catch.
            prompt("The results could not be saved to " + qlm::outsideText(path) + ": " + e.description());
        }
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdSave_Click");
    }
}

}  // namespace TAL4BaseControl
