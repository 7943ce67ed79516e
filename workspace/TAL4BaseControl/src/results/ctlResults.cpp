// The results panel: its set-up, the testing pass over the records, and
// the contract the workspace calls.
#include "TAL4BaseControl/results/ctlResults.h"

#include "ResultsPanelParts.h"

namespace TAL4BaseControl {

namespace {

// One bridge serves all panels and is built on first use. RefreshResults takes each function that
// is set here and falls back to DLLcomm for each that is empty.
ResultsTestingBridge& bridge()
{
    static ResultsTestingBridge value;
    return value;
}

}  // namespace

// ---- free functions -------------------------------------------------------------------

ResultsLayout ComputeResultsLayout(std::int32_t W, std::int32_t H, std::int32_t innerWidth, std::int32_t topHeight,
                                   std::int32_t middleHeight, std::int32_t scrollHeight, bool scrollVisible,
                                   std::int32_t column0Width)
{
    ResultsLayout l;
    l.scrollTop = H - scrollHeight - 60;
    l.scrollWidth = W - 60;
    l.chartWidth = innerWidth;
    // With H = 9000, topHeight = 1500, middleHeight = 0 and a visible bar of 255, the chart gets
    // 9000 - 1500 - 100 - 255 = 7145; without the bar it gets 7500.
    l.chartHeight = scrollVisible ? H - topHeight - middleHeight - 100 - scrollHeight : H - topHeight - middleHeight;
    l.gridWidth = W - 50;
    l.gridHeight = H - topHeight - middleHeight - 50;
    // A width W of 9050 gives a grid of 9000; with a first column of 600, each of the other three
    // gets 8400 / 3 - 150 = 2650. A narrow panel can make this negative, which Layout clamps to 0.
    l.gridColumnWidth = static_cast<std::int32_t>((l.gridWidth - column0Width) / 3 - 150);
    return l;
}

void setResultsTestingBridge(ResultsTestingBridge value) { bridge() = std::move(value); }
void resetResultsTestingBridge() { bridge() = {}; }

// Ids 34 to 37 share the error calculation of 0 to 3, so 35 becomes 1, while 12 stays 12.
std::int32_t BaseFitnessFunction(std::int32_t id) { return id >= 34 && id <= 37 ? id - 34 : id; }

double CalculateRecordError(double target, double output, double selectionRange, double precision,
                            std::int32_t& outOfRange, std::int32_t& undefined, std::int32_t fitnessFunctionId)
{
    const auto calculate = Engines::plainExport<decltype(&::CalculateError)>("CalculateError", kObject);
    // Both flags are cleared first, so the caller never sees values left from an earlier record if
    // the engine does not write them.
    outOfRange = 0;
    undefined = 0;
    return calculate(target, output, selectionRange, precision, &outOfRange, &undefined,
                     BaseFitnessFunction(fitnessFunctionId));
}

// ---- the panel ---------------------------------------------------------------------------

ctlResults::ctlResults() { widget_ = new ResultsPanelWidget(*this); }

ctlResults::~ctlResults()
{
    // An exception leaving a destructor would end the program, so a failure to close the form is
    // dropped and the window is still released.
    try {
        WaitHelpers::CloseWaitForm(waitDialog_);
    } catch (...) {
    }
    releaseWindow();
}

std::shared_ptr<TALInterfaces::IDataSet> ctlResults::dataSetOf(std::int32_t setType) const
{
    if (!run_) return nullptr;
    return qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(setType));
}

std::int32_t ctlResults::resultsChartMaxRows() const
{
    // Without a run, 10000 stands in for the category, the same value CalcEnd falls back on.
    return SharedChartFunctions::GetResultsChartMaxRows(run_ ? run_->ProblemCategory() : 10000).toInt32();
}

// ---- mode and set -------------------------------------------------------------------------

std::int32_t ctlResults::Mode() const { return widget_->optMode[0]->isChecked() ? 0 : 1; }

void ctlResults::setMode(std::int32_t newMode)
{
    try {
        ResultsPanelWidget& w = *widget_;
        {
            // Marks the button change as made by code. The earlier value is put back rather than
            // false, so a nested call does not clear an outer one's mark.
            const bool was = settingMode_;
            settingMode_ = true;
            w.optMode[newMode != 0 ? 1 : 0]->setChecked(true);
            settingMode_ = was;
        }
        mode_ = newMode;
        w.txtLastMode->setText(QString::number(newMode));
        if (newMode != 0) {
            w.chrtChart->show();
            w.dgData->hide();
            w.cmdSave->setEnabled(false);
            // The two chart lists are switched on only for a ready model; otherwise they keep the
            // state they had.
            if (run_ && run_->HasModels() && run_->RunModels()->CurrentModel()->IsReady()) {
                w.cmbChartType->setEnabled(true);
                w.cmbResultsToShow->setEnabled(true);
            }
        } else {
            w.chrtChart->hide();
            w.dgData->show();
            w.cmbChartType->setEnabled(false);
            w.cmbResultsToShow->setEnabled(false);
            w.cmdSave->setEnabled(true);
        }
        UpdateScrollBar();
        // While events are suspended the mode changes without storing state or placing the
        // controls, so the caller has to see to the layout, as Restore does at its end.
        if (!eventsSuspended_) {
            NotifyResultsChanged();
            Layout();
        }
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Mode")) throw;
    }
}

void ctlResults::SetModeByName(const std::string& name)
{
    try {
        // Only the exact text "CHART" selects the chart; any other name selects the grid, yet is
        // stored in the registry as given.
        setMode(name == "CHART" ? 1 : 0);
        TAL4Utilities::RegistryShared().RegSaveSetting("Results", "Mode", name);
        qlm::VariantArray args{qlm::Variant(Status())};
        raise("StatusChanged", args);
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "SetModeByName")) throw;
    }
}

// Returns 1 for training, 2 for testing, and 1000 when neither button is checked.
std::int32_t ctlResults::SelectedSet() const
{
    if (widget_->optSet.at(1)->isChecked()) return 1;
    if (widget_->optSet.at(2)->isChecked()) return 2;
    return 1000;
}

void ctlResults::setSelectedSet(std::int32_t setType)
{
    Suspend suspend(*this);
    // The buttons know only two sets, so everything but 2 shows as training. Restore later reads
    // the number back from txtLastStatus, not from the buttons.
    const std::int32_t shown = setType == 2 ? 2 : 1;
    try {
        widget_->optSet.at(shown)->setChecked(true);
    } catch (...) {
    }
    // Left as the stored value: an unknown set shows training but keeps its text.
    widget_->txtLastStatus->setText(QString::number(setType));
}

void ctlResults::UpdateSetSelection()
{
    // Without a testing set there is nothing to choose, so the whole frame is disabled along with
    // the testing button.
    const bool testing = dataSetOf(2) != nullptr;
    widget_->frSetSel->setEnabled(testing);
    widget_->optSet.at(2)->setEnabled(testing);
}

// ---- set-up --------------------------------------------------------------------------------

void ctlResults::InitPanel(const std::shared_ptr<TAL4objs::Run>& run)
{
    try {
        // The suspension ends on every way out, so one failure does not leave the panel deaf.
        Suspend suspend(*this);
        // Stays false until the end of a set-up that worked. After a failure that was only
        // reported, the next Restore therefore runs the whole set-up again.
        initialized_ = false;
        run_ = run;
        ResultsPanelWidget& w = *widget_;
        ArrangeStatisticLabels();
        SharedChartFunctions::FillChartTypeList(*w.cmbChartType);
        w.cmbChartType->setCurrentIndex(0);
        w.cmbResultsToShow->setCurrentIndex(0);
        const bool ready = run_ && run_->HasModels() && run_->RunModels()->CurrentModel()->IsReady();
        w.cmdRefresh->setEnabled(ready);
        w.cmbChartType->setEnabled(ready);
        w.cmbResultsToShow->setEnabled(ready);
        w.frSetSel->setEnabled(false);
        const std::string stored = RunHelper::GetRunParameter("results_status#dataset", *run_, qlm::Variant("1")).toText();
        w.txtLastStatus->setText(q(stored));
        const auto number = dn::ParseDisplayNumber(stored);
        // Unreadable text becomes 0 and so fails the check below, while 1.4 rounds to 1 and
        // passes. The set is never guessed from a damaged run.
        const std::int32_t n = number ? static_cast<std::int32_t>(qlm::roundHalfEven(*number)) : 0;
        if (n != 1 && n != 2) qlm::raise(380, kObject, "Invalid property value: results_status#dataset " + stored);
        w.optSet.at(n)->setChecked(true);
        // The controls are bound to the chosen set before ReadPanelState fills them from the run's
        // parameters.
        DataBindingHelpers::BindControls(n == 1 ? "train" : "test", w);
        ReadPanelState();
        const std::string storedMode = RunHelper::GetRunParameter("results_status#mode", *run_, qlm::Variant("0")).toText();
        w.txtLastMode->setText(q(storedMode));
        const auto modeNumber = dn::ParseDisplayNumber(storedMode);
        // In contrast to the data set, an unreadable mode is accepted and means the grid.
        setMode(modeNumber ? static_cast<std::int32_t>(qlm::roundHalfEven(*modeNumber)) : 0);
        UpdateSetSelection();
        SelectDataSet();
        w.lblStatsNames.at(2)->setText(RunHelper::IsFFOrTSRun(*run_) ? QStringLiteral("R-square:")
                                                                    : QStringLiteral("Accuracy:"));
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
        return;
    }
    initialized_ = true;
    qlm::VariantArray args{qlm::Variant(Status())};
    raise("StatusChanged", args);
}

void ctlResults::ArrangeStatisticLabels()
{
    ResultsPanelWidget& w = *widget_;
    // Functions 0 to 3 show statistic 15 and hide 22; for the others 15 is hidden, 22 is shown for
    // function finding and time series, and the FP/FN pair for the remaining categories. The run
    // must be set, since it is read without a test.
    const std::int32_t f =
        BaseFitnessFunction(RunHelper::GetRunParameterLong("set_ff#ErrorType", *run_));
    const auto show = [&](int index, bool visible) {
        w.lblStats.at(index)->setVisible(visible);
        w.lblStatsNames.at(index)->setVisible(visible);
    };
    if (f >= 0 && f <= 3) {
        show(22, false);
        show(15, true);
        w.lblFPFN->setVisible(false);
        w.lblFPFNNames->setVisible(false);
    } else {
        const bool ffOrTs = RunHelper::IsFFOrTSRun(*run_);
        w.lblFPFN->setVisible(!ffOrTs);
        w.lblFPFNNames->setVisible(!ffOrTs);
        show(22, ffOrTs);
        show(15, false);
        w.lblStatsNames.at(4)->setText(run_->ProblemCategory() == 3 ? QStringLiteral("R-square:")
                                                                    : QStringLiteral("Calc. Errors:"));
    }
}

std::int32_t ctlResults::boundedSamples(double stored) const
{
    // A damaged file can name billions of samples: what is sized for the
    // results never goes past one record beyond the rows of the data set
    // they are computed on, where reading the set fails as it would have.
    const auto set = dataSetOf(widget_->optSet.at(1)->isChecked() ? 1 : 2);
    const double rows = set ? std::max(0, set->Rows()) : 0.0;
    // With a set of 200 rows, a stored 5000 gives 201. Values that are not finite or are negative
    // are turned away first, because the cast is undefined for them. With no set, the result is at
    // most 1.
    if (!std::isfinite(stored) || stored < 0) return 0;
    return static_cast<std::int32_t>(std::min(stored, rows + 1));
}

void ctlResults::CountSamples()
{
    const std::string key = widget_->optSet.at(1)->isChecked() ? "data#train_Samples" : "data#test_Samples";
    auto parameters = run_->Parameters();
    // FindOrdinal has to succeed before Value is read. When the key is absent the count keeps its
    // earlier value, which is why RefreshResults sets it to 0 beforehand.
    if (parameters && parameters->FindOrdinal(key))
        expectedSamples_ = qlm::Variant(RunHelper::ToDouble(parameters->Value().Value)).toInt32();
    try {
        // The bar holds the first row shown: 500 samples in a window of 100 give a last start of
        // 401. The 64-bit subtraction cannot overflow.
        const std::int64_t maximum = std::int64_t{expectedSamples_} - resultsChartMaxRows() + 1;
        // No 16-bit cap: the scroll bar takes any whole number, at least 1.
        widget_->hScroll->setMaximum(static_cast<int>(std::clamp<std::int64_t>(maximum, 1, std::numeric_limits<int>::max())));
    } catch (...) {
    }
}

// Takes over the selected set and the run's settings for it. Call it again after the set buttons
// change, because dataSet_ and the counts do not follow them.
void ctlResults::SelectDataSet()
{
    CountSamples();
    fitnessFunctionId_ = RunHelper::GetRunParameterLong("set_ff#ErrorType", *run_);
    terminalCount_ = RunHelper::GetRunParameterLong("data#train_TerminalCount", *run_);
    dataSet_ = dataSetOf(widget_->optSet.at(1)->isChecked() ? 1 : 2);
}

void ctlResults::PrepareResults()
{
    if (expectedSamples_ < 1) return;
    // Replaces all points, so nothing of an earlier pass survives. The length is bounded although
    // expectedSamples_ is not, and CalcUpdateScreen uses it as its limit.
    samples_.assign(static_cast<std::size_t>(boundedSamples(expectedSamples_)), SamplePoint{});
    samplesReady_ = true;
}

// ---- the testing pass --------------------------------------------------------------------

void ctlResults::CalcUpdateScreen(std::int32_t, double value, std::int32_t calculationError, std::int32_t& continueFlag)
{
    // Never past the records counted before the pass: more make it a failed pass.
    if (sampleCount_ >= 0 && static_cast<std::size_t>(sampleCount_) < samples_.size()) {
        // sampleCount_ is both the number of records received and the next index to write. A
        // record with an error keeps the point's initial value and is only marked.
        SamplePoint& point = samples_[static_cast<std::size_t>(sampleCount_)];
        if (calculationError == 0) point.Value = value;
        point.IsError = calculationError != 0;
        ++sampleCount_;
    } else {
        // RefreshResults sees this mark and treats the pass as stopped; the zero flag asks the
        // engine to send no more records.
        overflowed_ = true;
        continueFlag = 0;
        return;
    }
    try {
        if (waitDialog_) waitDialog_->Increment();
    } catch (...) {
    }
    // Hiding the panel overrides everything and stops the pass. It is read after Increment, so a
    // hide that happens during that call takes effect with this record. Without a wait form the
    // pass goes on.
    continueFlag = hiddenDuringPass_ ? 0 : waitDialog_ ? waitDialog_->ContinueFlag() : 1;
}

void ctlResults::failedPassLabels()
{
    for (auto& [index, label] : widget_->lblStats) label->setText(QStringLiteral(" --"));
}

void ctlResults::CalcEnd(std::vector<double>& s)
{
    // RefreshResults takes a pass that never got here as stopped, and then does not mark the model
    // tested.
    passEnded_ = true;
    // The labels index this vector directly, up to 22, so a shorter one is filled up with zeros.
    if (s.size() < 23) s.resize(23, 0.0);
    ResultsPanelWidget& w = *widget_;
    const bool training = w.optSet.at(1)->isChecked();
    // These values hold if the run cannot be read. Category 10000 is neither 1 nor 3, so the
    // function-finding frame is then shown.
    std::int32_t category = 10000, ff = 0;
    try {
        category = run_->ProblemCategory();
        ff = BaseFitnessFunction(run_->ErrorType());
    } catch (...) {
    }
    const auto text = [](double v) { return QString::fromStdString(dn::General(v)); };
    // Each group of labels runs on its own, so a failure in one does not keep the later ones from
    // being filled.
    const auto step = [](const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
        }
    };
    const bool cancelled = (waitDialog_ && waitDialog_->Stopped()) || overflowed_ || hiddenDuringPass_;
    // Figures are shown in full, and passed to the model, only when the pass was not cancelled and
    // s[4], the number of calculation errors, is not above zero.
    if (!cancelled && s[4] <= 0) {
        for (auto& [i, label] : w.lblStats) {
            step([&, i = i, label = label] {
                // Negative values show as undefined for every statistic but 22, which may be
                // negative.
                ResultsControlHelper::FormatStatLabel(*label, s[static_cast<std::size_t>(i)], i != 22);
                if (i <= 3) label->setText(QLatin1Char(' ') + label->text());
                if (i == 1) label->setText(QLatin1Char(' ') + q(RunHelper::FormatValueOrDash(dn::General(s[1]))));
                if (i == 2 && isFFOrTS(category))
                    label->setText(QLatin1Char(' ') + q(RunHelper::FormatStatValue(dn::General(s[2]))));
                // Label 2 is shared: for categories 1 and 3 it carries the accuracy from s[5], for
                // function finding and time series the R-square from s[2].
                if (i == 5 && isClassificationOrLS(category))
                    w.lblStats.at(2)->setText(QLatin1Char(' ') + q(RunHelper::FormatPercentValue(qlm::Variant(s[5]))));
            });
        }
        step([&] {
            if (!run_ || !run_->HasModels()) return;
            auto model = run_->RunModels()->CurrentModel();
            if (training) {
                model->setTrainingFitness(s[1]);
                model->setTrainingAccuracy(s[5]);
                model->setTrainingRSquare(s[2]);
                model->setTrainingFitnessMax(s[3]);
            } else {
                model->setTestingFitness(s[1]);
                model->setTestingAccuracy(s[5]);
                model->setTestingRSquare(s[2]);
                model->setTestingFitnessMax(s[3]);
            }
        });
        step([&] {
            QLabel* four = w.lblStats.at(4);
            if (category == 3) {
                four->setText(text(s[2]));
                four->setProperty("Tag", QStringLiteral("RsquareLS"));
            } else {
                four->setProperty("Tag", training ? QStringLiteral("train_CalcErrors") : QStringLiteral("test_CalcErrors"));
            }
        });
    } else {
        // Dashes go in first, and only then the figures that still mean something despite
        // calculation errors. A cancelled pass without such errors keeps the dashes here.
        failedPassLabels();
        if (s[4] > 0) {
            step([&] { w.lblStats.at(4)->setText(text(s[4])); });
            if (isClassificationOrLS(category)) {
                step([&] {
                    for (int i : {12, 13, 14, 11}) w.lblStats.at(i)->setText(text(s[static_cast<std::size_t>(i)]));
                    if (ff == 11) {
                        // The error count is taken off the fitness: s[1] = 95 with s[4] = 3 shows
                        // 92.
                        w.lblStats.at(1)->setText(QLatin1Char(' ') + text(s[1] - s[4]));
                        w.lblStats.at(3)->setText(QLatin1Char(' ') + text(s[3]));
                    }
                });
            }
            if (ff >= 0 && ff <= 3) step([&] { w.lblStats.at(15)->setText(text(s[15])); });
            step([&] { w.lblStats.at(4)->setText(category == 3 ? text(s[2]) : text(s[4])); });
        }
    }
    step([&] {
        if (isClassificationOrLS(category)) {
            w.frClassif->setVisible(true);
            w.frFF->setVisible(false);
        } else {
            w.frFF->setVisible(true);
            w.frClassif->setVisible(false);
            // These four figures belong to classification, so the other categories get dashes even
            // after a good pass.
            for (int i = 11; i <= 14; ++i) w.lblStats.at(i)->setText(QStringLiteral("--"));
        }
    });
    step([&] {
        // Runs after either outcome, so a positive maximum fitness reaches both label and model
        // even when the other figures were replaced by dashes.
        if (s[3] > 0) {
            w.lblStats.at(3)->setText(QLatin1Char(' ') + text(s[3]));
            if (run_ && run_->HasModels()) {
                auto model = run_->RunModels()->CurrentModel();
                if (training) model->setTrainingFitnessMax(s[3]);
                else model->setTestingFitnessMax(s[3]);
            }
        }
    });
    step([&] {
        if (category != 3) return;
        // For category 3 this replaces what the earlier steps put in label 4: with s[11] = 40 and
        // s[14] = 35 it now shows 75. It has to stay after them.
        w.lblStatsNames.at(4)->setText(QStringLiteral("TP+TN:"));
        QLabel* four = w.lblStats.at(4);
        four->setProperty("DataMember", QStringLiteral("results_status"));
        four->setProperty("DataField", QStringLiteral("8"));
        four->setProperty("Tag", training ? QStringLiteral("train_TPTN") : QStringLiteral("test_TPTN"));
        four->setText(text(s[11] + s[14]));
    });
    step([&] {
        // Stores the text of label 3 rather than s[3], so it must follow the steps that write that
        // label.
        run_->Parameters()->SetValueEx(training ? "set_calc#train_MaxFitness" : "set_calc#test_MaxFitness", 8,
                                       qlm::Variant(w.lblStats.at(3)->text().toStdString()));
    });
    onStatCaptionChanged(11);
    onStatCaptionChanged(12);
}

// Called before a pass; EnableCommands undoes it according to the mode then in force, not by
// remembering earlier states.
void ctlResults::DisableCommands()
{
    ResultsPanelWidget& w = *widget_;
    w.cmdRefresh->setEnabled(false);
    w.cmdSave->setEnabled(false);
    w.chrtChart->hide();
    w.frSetSel->setEnabled(false);
    w.frMiddle->setEnabled(false);
    w.cmbChartType->setEnabled(false);
    w.cmbResultsToShow->setEnabled(false);
}

void ctlResults::EnableCommands()
{
    ResultsPanelWidget& w = *widget_;
    w.cmdRefresh->setEnabled(true);
    // The choice of set comes back only if the run has a testing set, the same rule as in
    // UpdateSetSelection.
    w.frSetSel->setEnabled(dataSetOf(2) != nullptr);
    w.frMiddle->setEnabled(true);
    if (Mode() != 1) {
        w.chrtChart->hide();
        w.cmbChartType->setEnabled(false);
        w.cmbResultsToShow->setEnabled(false);
        w.dgData->show();
        w.cmdSave->setEnabled(true);
    } else {
        w.chrtChart->show();
        w.cmbChartType->setEnabled(true);
        w.cmbResultsToShow->setEnabled(true);
        w.dgData->hide();
        w.cmdSave->setEnabled(false);
    }
    // Handlers of waiting events run inside this call, so members such as run_ may have changed
    // when it returns.
    QCoreApplication::processEvents();
    UpdateScrollBar();
}

void ctlResults::RefreshResults()
{
    if (!run_) return;
    if (!FitnessFunctionHelpers::ValidateCustomFitness(*run_)) return;
    // No second engine call while one runs (the run panel's evolution, another test).
    if (EngineBusy::RefuseWhileBusy()) return;
    // The pass keeps its run to its end, whatever happens to the panel's own
    // reference meanwhile (the panel hidden from inside the pass lets it go
    // only once the pass is over).
    const std::shared_ptr<TAL4objs::Run> passRun = run_;
    // The pass stores the figures it finds and the panel's view: a run
    // without changes before the pass has none after it.
    const RunHelper::UnchangedByLooking looking(passRun);
    // Set before any work, because onHidden looks at it to decide whether the run can be let go at
    // once or must wait for endPass.
    passRunning_ = true;
    hiddenDuringPass_ = false;
    retestOnRestore_ = false;
    // Zero means no pass: if CountSamples finds no count for the set, the block below is skipped
    // and neither grid nor labels are touched.
    expectedSamples_ = 0;
    sampleCount_ = 0;
    std::optional<qlm::Error> failure;
    bool engineFailed = false;
    try {
        CountSamples();
        if (expectedSamples_ > 0) {
            DisableCommands();
            // The engine reads its settings from the run file: a pass on stale settings is no pass.
            bool saved = false;
            try {
                // A false return and an exception count alike; both end in the error raised below,
                // before the engine is started.
                saved = run_->Save(run_->Path(), TAL4objs::pwParameters);
            } catch (...) {
                saved = false;
            }
            if (!saved)
                qlm::raise(kErrParametersNotSaved, kObject,
                           "The run's settings could not be saved, so the model was not tested.");
            // The order matters: PrepareResults sizes the points from the count SelectDataSet
            // reads, and the points must exist before the engine delivers records to
            // CalcUpdateScreen.
            SelectDataSet();
            PrepareResults();
            SetupChart();
            SetUpGrid();
            WaitHelpers::ShowWaitForm(waitDialog_, 0, expectedSamples_, "Processing the results...",
                                      " processed samples.", widget_);
            std::int32_t setCode = 0;
            if (widget_->optSet.at(1)->isChecked()) {
                setCode = 1;
                DataBindingHelpers::BindControls("train", *widget_);
            } else if (widget_->optSet.at(2)->isChecked()) {
                setCode = 2;
                DataBindingHelpers::BindControls("test", *widget_);
            }
            // Cleared just before the engine starts, so that what is found afterwards comes from
            // this pass: CalcEnd sets the first, CalcUpdateScreen the second.
            passEnded_ = false;
            overflowed_ = false;
            ResultsTestingBridge& b = bridge();
            if (b.Init) b.Init(this, run_);
            else DLLcomm::Init(this, run_);
            try {
                if (b.CalculateCharts) b.CalculateCharts(setCode, run_->Algorithm());
                else DLLcomm::CalculateCharts(setCode, run_->Algorithm());
            } catch (const qlm::Error& e) {
                // Only this error number leads to the engine prompt further down. The exception
                // goes on to the outer handler, which keeps it until the panel is usable again.
                engineFailed = e.number() == DLLcomm::kErrTestingSet;
                throw;
            }
            // A stopped pass hands no statistics on: it shows none.
            const bool stopped = !passEnded_ || overflowed_;
            if (stopped) failedPassLabels();
            // onHidden may have closed the form during the pass, so it is tested again.
            if (waitDialog_)
                WaitHelpers::ResetWaitForm(*waitDialog_, 0, sampleCount_, "Showing the results...", " processed samples.");
            dataSet_ = dataSetOf(setCode);
            bool hasCalculationErrors = false;
            // Draws only the sampleCount_ records that arrived, also after a stopped pass, and
            // reports through its last argument whether any had an error.
            DrawDataGrid(true, sampleCount_, samples_, dataSet_.get(), hasCalculationErrors);
            DrawChart();
            if (hasCalculationErrors) {
                widget_->lblStats.at(1)->setText(QStringLiteral(" --"));
                widget_->lblStats.at(2)->setText(QStringLiteral(" --"));
            }
            WaitHelpers::CloseWaitForm(waitDialog_);
            EnableCommands();
            NotifyResultsChanged();
            // Only a whole pass marks the model tested.
            if (!stopped && setCode != 0 && run_->HasModels()) {
                auto model = run_->RunModels()->CurrentModel();
                model->SetTested(setCode);
                model->StatsSet(setCode);
            }
            run_->setIsDirty(true);
        }
    } catch (const qlm::Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = qlm::Error(5, kObject, e.what());
    }
    // An exception skips the closing steps above, so they are repeated here; after a good pass
    // they run a second time. FinishedCalculating is raised for good and failed passes alike.
    if (expectedSamples_ > 0) {
        WaitHelpers::CloseWaitForm(waitDialog_);
        EnableCommands();
        raise("FinishedCalculating");
    }
    if (failure) {
        WaitHelpers::CloseWaitForm(waitDialog_);
        EnableCommands();
        if (engineFailed) {
            try {
                // Leaves a single row, so that no results of an earlier pass stay beside the
                // dashes.
                widget_->dgData->setRows(1);
            } catch (...) {
            }
            failedPassLabels();
            // The engine's own account of what went wrong, when it gave one.
            prompt(failure->description().empty() ? std::string("Uknown error.")
                                                  : "Uknown error.\r\n" + failure->description());
        } else if (failure->number() == kErrParametersNotSaved) {
            prompt(failure->description());
        }
        // Has to come before the throw; otherwise passRunning_ would stay set and the panel would
        // take itself to be testing from then on.
        endPass();
        // The caller gets 45000 whatever went wrong; only source and description are kept. Restore
        // wraps it once more as 40001.
        throw qlm::Error(45000, failure->source(), failure->description());
    }
    // Must stand before endPass, which clears hiddenDuringPass_: a hidden panel shows no prompt.
    if (gridTruncated_ && !hiddenDuringPass_)
        prompt("Not enough memory to show all the results.\r\nShowing the first 10,000 data points.");
    endPass();
}

void ctlResults::endPass()
{
    passRunning_ = false;
    if (!hiddenDuringPass_) return;
    // Hidden while the pass ran: the stopped pass is done again when the
    // panel is next restored, and what the hiding put off now happens.
    hiddenDuringPass_ = false;
    retestOnRestore_ = true;
    // onShown clears this mark, so a panel shown again before the pass ended keeps its run.
    if (!releaseAfterPass_) return;
    releaseAfterPass_ = false;
    run_.reset();
    dataSet_.reset();
}

// ---- the panel contract -----------------------------------------------------------------

qlm::Variant ctlResults::Init(const qlm::VariantArray& params)
{
    if (params.empty()) qlm::raise(5, kObject, "Invalid procedure call or argument");
    // An object of another type, or none, gives null here and is refused as a type mismatch before
    // any panel state changes.
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
    if (!run) qlm::raise(13, kObject, "Type mismatch");
    InitPanel(run);
    // Rows count from 1; CountSamples keeps the maximum at 1 or more, so the range is never
    // inverted.
    widget_->hScroll->setMinimum(1);
    return {};
}

void ctlResults::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    std::optional<qlm::Error> failure;
    // Showing the view is no change of the run.
    const RunHelper::UnchangedByLooking looking(std::dynamic_pointer_cast<TAL4objs::Run>(pRun));
    try {
        auto given = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
        // A hidden panel let its run go: the run it is given is its run again.
        if (given && initialized_) run_ = given;
        std::int32_t mode = Mode();
        std::int32_t set = 0;
        // The four texts fix both mode and set: 1042 is grid with training, 1085 chart with
        // training, 1043 grid with testing, 1084 chart with testing. Any other text keeps the mode
        // and takes the set from txtLastStatus, or training if that is unreadable.
        if (pText == "1042") {
            mode = 0;
            set = 1;
        } else if (pText == "1085") {
            mode = 1;
            set = 1;
        } else if (pText == "1043") {
            mode = 0;
            set = 2;
        } else if (pText == "1084") {
            mode = 1;
            set = 2;
        } else {
            const auto stored = dn::ParseDisplayNumber(widget_->txtLastStatus->text().toStdString());
            set = stored ? static_cast<std::int32_t>(*stored) : 1;
        }
        const auto runNow = initialized_ ? run_ : given;
        // A testing set that is asked for but absent falls back to training, rather than failing
        // in the pass.
        if (set == 2 && (!runNow || !runNow->GetDataSet(2))) set = 1;
        if (runNow) {
            run_ = runNow;
            UpdateSetSelection();
        }
        if (initialized_) {
            // A pass is costly, so an initialized panel runs one only if the set changes or the
            // last pass was cut short by hiding. A change of mode alone just switches the view.
            if (set != SelectedSet()) {
                setSelectedSet(set);
                RefreshResults();
            } else if (retestOnRestore_ && !passRunning_) {
                // The last pass was stopped when the panel was hidden.
                RefreshResults();
            }
            if (mode != Mode()) setMode(mode);
        } else {
            if (!given) qlm::raise(91, kObject, "Object variable not set");
            InitPanel(given);
            pRun = run_;
            // With "-1" the set and mode that InitPanel read from the run stay in force; every
            // other text replaces them before the first pass.
            if (pText != "-1") {
                setSelectedSet(set);
                setMode(mode);
            }
            RefreshResults();
        }
        widget_->cmdSave->setEnabled(Mode() == 0);
        Layout();
    } catch (const qlm::Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = qlm::Error(5, kObject, e.what());
    }
    if (failure) throw qlm::Error(40001, failure->source(), failure->description());
}

void ctlResults::Clear()
{
    try {
        for (auto& [index, label] : widget_->lblStats) label->setText(QStringLiteral(" --"));
        onStatCaptionChanged(11);
        onStatCaptionChanged(12);
        // Shows the empty chart whatever the mode is, and the event says 1 to match. mode_ and the
        // buttons are left alone.
        widget_->dgData->hide();
        widget_->chrtChart->show();
        UpdateScrollBar();
        qlm::VariantArray args{qlm::Variant(1)};
        raise("Show", args);
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Clear")) throw;
    }
}

void ctlResults::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    if (commandId == -13) {
        StateHelper::ApplyRunState(run_);
        StateHelper::ShowRunStatus(run_, 1);
        StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
    } else if (commandId == 1022) {
        // Makes the next Restore go through InitPanel with the run it is given, instead of reusing
        // the present state.
        initialized_ = false;
    }
}

void ctlResults::Copy()
{
    // Text is copied when the grid is visible, or when neither is visible and the mode is the
    // grid, as in a hidden panel. Otherwise the chart is copied.
    if (widget_->dgData->isVisible() || (!widget_->chrtChart->isVisible() && Mode() == 0)) {
        try {
            // Built in memory: no temporary file to leave behind.
            const std::string text = ResultsText(sampleCount_, samples_, dataSetOf(SelectedSet()).get());
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(q(text));
        } catch (...) {
        }
        return;
    }
    ClipBoardHelpers::CopyChart(*widget_->chrtChart);
}

// Needs a run and accepts command 1 alone.
bool ctlResults::Supports(std::int32_t command) const { return run_ && command == 1; }

std::string ctlResults::GetCaption(std::int32_t) const
{
    return Mode() == 0 ? "&Copy Data" : "&Copy Chart";
}

bool ctlResults::CanPrint() const { return run_ && Mode() == 1; }

void ctlResults::PrintContents()
{
    if (Mode() != 1 || !run_) return;
    PrintChartAfterDialog(widget_, *widget_->chrtChart);
}

void ctlResults::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t, const qlm::Variant&)
{
    // Keys are compared without regard to case, and an unknown one raises 438 rather than being
    // ignored. Setting "Mode" goes through setMode with all its effects on the controls.
    const QString k = q(key);
    if (k.compare("Initialized", Qt::CaseInsensitive) == 0) initialized_ = value.toBool();
    else if (k.compare("Enabled", Qt::CaseInsensitive) == 0) enabled_ = value.toBool();
    else if (k.compare("Mode", Qt::CaseInsensitive) == 0) setMode(value.toInt32());
    else qlm::raise(438, kObject, "Object doesn't support this property or method");
}

qlm::Variant ctlResults::GetValue(const std::string& key, std::int32_t, const qlm::Variant& params)
{
    const QString k = q(key);
    // This key and SetModeByName are actions reached through a read: they change the panel and
    // return an empty value.
    if (k.compare("newRun", Qt::CaseInsensitive) == 0) {
        newRun();
        return {};
    }
    if (k.compare("SetModeByName", Qt::CaseInsensitive) == 0) {
        // The name may come as the first element of an array or as a plain value.
        SetModeByName(params.isArray() && !params.toArray().empty() ? params.toArray()[0].toText() : params.toText());
        return {};
    }
    if (k.compare("Enabled", Qt::CaseInsensitive) == 0) return qlm::Variant(enabled_);
    if (k.compare("Mode", Qt::CaseInsensitive) == 0) return qlm::Variant(Mode());
    qlm::raise(438, kObject, "Object doesn't support this property or method");
}

bool ctlResults::Exists(const std::string& key, std::int32_t)
{
    // Holds the keys of SetValue and GetValue together, so a name found here need not work both
    // ways: "Initialized" can only be set. Keep the list in step with both.
    for (const char* name : {"Initialized", "Enabled", "Mode", "newRun", "SetModeByName"})
        if (q(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

void ctlResults::ReadPanelState()
{
    if (!run_ || !run_->Parameters()) return;
    TAL4UtilitiesUI::ParamsShared().ReadParams(*run_->Parameters(), *widget_);
    // The two captions were filled without CalcEnd, so what depends on them is brought up to date
    // here, as Clear does too.
    onStatCaptionChanged(11);
    onStatCaptionChanged(12);
}

void ctlResults::SavePanelState()
{
    try {
        if (!run_ || !run_->Parameters()) return;
        TAL4UtilitiesUI::ParamsShared params;
        params.UpdateAddParams(*widget_, *run_->Parameters());
        // InitPanel reads these two keys back the next time the run is opened. Failures are
        // swallowed, so storing the view never disturbs the action that led to it.
        params.AddUpdateParam("results_status#dataset", qlm::Variant(SelectedSet()), 3, *run_->Parameters());
        params.AddUpdateParam("results_status#mode", qlm::Variant(Mode()), 3, *run_->Parameters());
    } catch (...) {
    }
}

void ctlResults::NotifyResultsChanged()
{
    if (eventsSuspended_ || !run_) return;
    try {
        // State is saved before the event goes out, so that receivers find the current set and
        // mode in the parameters they are handed.
        SavePanelState();
        qlm::VariantArray args{qlm::Variant(qlm::ObjectPtr(std::dynamic_pointer_cast<qlm::Object>(run_->Parameters())))};
        // The parameters mark the run changed when the state stored really
        // differs from what was there.
        raise("ResultsChanged", args);
    } catch (...) {
    }
}

void ctlResults::Layout()
{
    try {
        ResultsPanelWidget& w = *widget_;
        // Sizes are turned into twips for ComputeResultsLayout and divided back when the controls
        // are placed; the heights of the two frames stay in pixels.
        const int W = w.width() * kTwips, H = w.height() * kTwips;
        const int topHeight = w.frTop->sizeHint().height();
        const int middleHeight = w.frMiddle->sizeHint().height();
        w.frTop->setGeometry(0, 0, w.width(), topHeight);
        w.frMiddle->setGeometry(0, topHeight + 2, w.width(), middleHeight);
        for (std::size_t i = 0; i < w.lnSep.size(); ++i)
            w.lnSep[i]->setGeometry(0, i == 0 ? topHeight : topHeight + 2 + middleHeight, w.width(), 2);
        const int scrollHeight = w.hScroll->sizeHint().height();
        const int top = topHeight + middleHeight + 4;
        // The top value already includes the middle frame, which is why 0 is passed for it;
        // passing its height too would subtract it twice.
        const ResultsLayout l = ComputeResultsLayout(W, H, w.contentsRect().width() * kTwips, top * kTwips, 0,
                                                     scrollHeight * kTwips, w.hScroll->isVisible(),
                                                     w.dgData->ColWidth(0));
        w.hScroll->setGeometry(2, l.scrollTop / kTwips, l.scrollWidth / kTwips, scrollHeight);
        w.chrtChart->setGeometry(0, top, l.chartWidth / kTwips, std::max(0, l.chartHeight / kTwips));
        w.dgData->setGeometry(0, top, l.gridWidth / kTwips, std::max(0, l.gridHeight / kTwips));
        // The grid reaches down over the scroll bar, which only the chart uses.
        w.dgData->raise();
        // Column 0 keeps its own width, so the three data columns need a grid of at least four.
        if (w.dgData->Cols() >= 4)
            for (int c = 1; c <= 3; ++c) w.dgData->setColWidth(c, std::max(0, l.gridColumnWidth));
    } catch (...) {
    }
}

void ctlResults::onShown()
{
    try {
        // Shown again before a pass stopped by hiding has ended: the run stays.
        releaseAfterPass_ = false;
        qlm::VariantArray args{qlm::Variant(Mode())};
        raise("Show", args);
        Layout();
    } catch (...) {
    }
}

void ctlResults::onHidden()
{
    try {
        qlm::VariantArray args{qlm::Variant(Mode())};
        // Raised while the run is still held, so a handler can still reach it through the panel.
        raise("Hide", args);
        if (passRunning_) {
            // Hidden from inside a pass (another view chosen while the wait
            // form shows): the pass stops at its next record and ends with
            // its run; the run goes once the pass is over.
            hiddenDuringPass_ = true;
            releaseAfterPass_ = true;
        }
        WaitHelpers::CloseWaitForm(waitDialog_);
        if (passRunning_) return;
        // The run goes with the panel; the next Restore hands it back.
        run_.reset();
        dataSet_.reset();
    } catch (...) {
    }
}

namespace {
// The workspace hosts this panel as "Results".
const bool registered = ctlResults::RegisterWithWorkspace("Results");
}  // namespace

}  // namespace TAL4BaseControl
