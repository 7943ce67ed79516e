// The results panel's grid and chart: the records' targets, outputs and
// errors as rows and as series.
#include "TAL4BaseControl/results/ctlResults.h"

#include "ResultsPanelParts.h"

namespace TAL4BaseControl {

// ---- the grid and the chart -----------------------------------------------------------------

void ctlResults::AddSamplePoint(double value, bool isError)
{
    try {
        // samples_ is sized before the pass and does not grow here. sampleCount_ is both the
        // number of filled slots and the index of the next one, so with 100 slots the 101st point
        // raises.
        if (sampleCount_ < 0 || static_cast<std::size_t>(sampleCount_) >= samples_.size())
            qlm::raise(qlm::errc::SubscriptOutOfRange, kObject, "Subscript out of range");
        SamplePoint& point = samples_[static_cast<std::size_t>(sampleCount_)];
        // A failed sample leaves the slot's former Value in place, so readers must test IsError
        // before they use Value.
        if (!isError) point.Value = value;
        point.IsError = isError;
        // The count moves on last, so a raise above leaves it at the number of slots really
        // filled.
        ++sampleCount_;
    } catch (const qlm::Error& e) {
        // When ReportError returns true the error ends here and the point is dropped; otherwise
        // the caller's pass sees it.
        if (!ReportError(e, kObject, "AddSamplePoint")) throw;
    }
}

// Sizes the grid to n rows, header included. If memory runs out it falls back to kTruncatedRows,
// and other errors are swallowed, so the grid may end up with fewer rows than asked. Callers must
// go by grid.Rows(), not by n.
void ctlResults::SetGridRows(std::int32_t n)
{
    gridTruncated_ = false;
    try {
        widget_->dgData->setRows(n);
    } catch (const qlm::Error& e) {
        if (e.number() == GridControl::kErrNoMemory) {
            try {
                widget_->dgData->setRows(kTruncatedRows);
                // Set after the smaller size has been accepted, so the flag means that the grid
                // really holds the cut-down row count.
                gridTruncated_ = true;
            } catch (...) {
            }
        }
    }
}

// Clears the grid, sizes it from the run's stored sample count for the chosen set and writes the
// header row. A failure at any step is turned into false, and the steps already done stay in
// effect.
bool ctlResults::SetUpGrid()
{
    try {
        GridControl::RecordGrid& grid = *widget_->dgData;
        const std::string key = widget_->optSet.at(1)->isChecked() ? "data#train_Samples" : "data#test_Samples";
        const std::int32_t n = boundedSamples(RunHelper::ToDouble(RunHelper::GetRunParameter(key, *run_, 0)));
        grid.setColWidth(0, 550);
        grid.Clear();
        grid.setCols(4);
        // One row more than the samples, because row 0 is the header: 200 samples need 201 rows.
        SetGridRows(n + 1);
        // The control's width is converted to column units and split in three, then column 0's
        // width is taken off each share. With w = 3000 and column 0 at 550, the three columns get
        // 2450 each.
        const double w = grid.width() * kTwips / 3.0;
        const auto width = static_cast<std::int32_t>(qlm::roundHalfEven(w - grid.ColWidth(0)));
        for (int c = 1; c <= 3; ++c) grid.setColWidth(c, width);
        for (int c = 1; c <= 3; ++c) grid.setColAlignmentFixed(c, GridControl::Align::CenterCenter);
        // Row 1 exists only when there is at least one data row, so a grid with just the header
        // skips the selection.
        if (grid.Rows() > 1) grid.setRow(1);
        grid.setCol(1);
        // The run's error type is reduced to its base function first; bases 0 and 1 are headed as
        // relative errors, the rest as residuals. ResultsText makes the same choice for the saved
        // file, so change both together.
        const std::int32_t f = BaseFitnessFunction(RunHelper::GetRunParameterLong("set_ff#ErrorType", *run_));
        grid.setTextMatrix(0, 1, std::string("Target"));
        grid.setTextMatrix(0, 2, std::string("Model"));
        grid.setTextMatrix(0, 3, std::string(f == 0 || f == 1 ? "Relative Error" : "Residual"));
        return true;
    } catch (...) {
        return false;
    }
}

// Fills one grid row per sample with target, model output and error, and styles the row by its
// outcome. It returns false at once while the samples are not ready, and then hasCalculationErrors
// keeps the caller's value.
bool ctlResults::DrawDataGrid(bool setUp, std::int32_t count, const std::vector<SamplePoint>& samples,
                              TALInterfaces::IDataSet* dataSet, bool& hasCalculationErrors)
{
    if (!samplesReady_) return false;
    try {
        const std::int32_t category = run_->ProblemCategory();
        hasCalculationErrors = false;
        fitnessFunctionId_ = run_->ErrorType();
        const double selectionRange = RunHelper::ToDouble(RunHelper::GetRunParameter("set_ff#SelectionRange", *run_, 0.0));
        const double precision = RunHelper::ToDouble(RunHelper::GetRunParameter("set_ff#Precision", *run_, 0.0));
        // Kept as a member because it is also the item index at which the target is read from the
        // data set below.
        terminalCount_ = static_cast<std::int32_t>(
            RunHelper::ToDouble(RunHelper::GetRunParameter("data#train_TerminalCount", *run_, 0)));
        ResultsControlHelper::LoadRowColors();
        GridControl::RecordGrid& grid = *widget_->dgData;
        {
            // The inner block ends the lock before the viewport is repainted below.
            GridLock lock(grid);
            grid.setTopRow(1);
            if (setUp) SetUpGrid();
            // SetUpGrid sized the grid from the run's parameter; this sizes it again from the
            // count of samples really passed in.
            SetGridRows(count + 1);
            // Never past the samples the pass held, nor past the rows the grid took.
            const std::int32_t rows = std::min<std::int32_t>({count, static_cast<std::int32_t>(samples.size()), grid.Rows() - 1});
            // A data set is needed only if there are rows to fill, so an empty pass may come with
            // a null one.
            if (rows > 0 && !dataSet) qlm::raise(91, kObject, "Object variable not set");
            // i is the grid row and starts at 1 under the header; the sample and the data record
            // for it are at i - 1.
            for (std::int32_t i = 1; i <= rows; ++i) {
                const double target = dataSet->GetItem(terminalCount_, i - 1);
                grid.setTextMatrix(i, 1, dn::General(target));
                const SamplePoint& point = samples[static_cast<std::size_t>(i - 1)];
                if (!point.IsError) {
                    const double m = point.Value;
                    grid.setTextMatrix(i, 2, dn::General(m));
                    std::int32_t outOfRange = 0, undefined = 0;
                    const double e = CalculateRecordError(target, m, selectionRange, precision, outOfRange, undefined,
                                                          fitnessFunctionId_);
                    grid.setTextMatrix(i, 3, dn::General(e));
                    grid.setCol(1);
                    // Undefined is tested before out of range, so a record flagged as both shows
                    // as undefined.
                    if (undefined == 1) {
                        ResultsControlHelper::SetGridRowStyle(i, RowKind::Undefined, grid);
                        grid.setTextMatrix(i, 3, std::string("UNDEFINED"));
                    } else if (outOfRange == 1) {
                        ResultsControlHelper::SetGridRowStyle(i, RowKind::OutOfRange, grid);
                    } else {
                        ResultsControlHelper::SetGridRowStyle(i, RowKind::Normal, grid);
                    }
                    // For these categories the output must equal the target exactly. The check
                    // comes last and overwrites the error text and the style set above, so target
                    // 1 with output 0 reads WRONG even where the error was undefined.
                    if (!isFFOrTS(category) && m != target) {
                        grid.setTextMatrix(i, 3, std::string("WRONG"));
                        grid.setCol(1);
                        ResultsControlHelper::SetGridRowStyle(i, RowKind::OutOfRange, grid);
                    }
                } else {
                    grid.setTextMatrix(i, 2, std::string("ERROR"));
                    grid.setTextMatrix(i, 3, std::string("ERROR"));
                    grid.setCol(1);
                    ResultsControlHelper::SetGridRowStyle(i, RowKind::CalculationError, grid);
                    hasCalculationErrors = true;
                }
                if (waitDialog_) {
                    waitDialog_->Increment();
                    // The pointer is tested again because it may no longer be set once Increment
                    // has returned.
                    if (waitDialog_ && waitDialog_->Stopped()) {
                        widget_->hScroll->setMaximum(i + 1);
                        widget_->hScroll->setValue(1);
                        // Keeps the header and the i rows filled so far: a stop at record 40
                        // leaves 41 rows. The method still returns true, so a stopped fill counts
                        // as drawn.
                        grid.setRows(i + 1);
                        break;
                    }
                }
            }
            UpdateScrollBar();
        }
        grid.viewport()->update();
        return true;
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "DrawDataGrid");
        return false;
    } catch (const std::exception& e) {
        ReportError(qlm::Error(5, kObject, e.what()), kObject, "DrawDataGrid");
        return false;
    }
}

void ctlResults::UpdateScrollBar()
{
    // Rows() counts the header, so with a chart limit of 100 the bar appears from 99 records on.
    widget_->hScroll->setVisible(run_ && widget_->dgData->Rows() >= resultsChartMaxRows());
}

// Redraws the chart from what the grid shows, so the grid must be filled first. SetupChart runs
// before the rest because it makes both series visible again and resets the styles that the later
// steps refine.
bool ctlResults::DrawChart()
{
    try {
        ResultsPanelWidget& w = *widget_;
        ChartModel& chart = w.chrtChart->Chart();
        SetupChart();
        std::int32_t firstRow = 0, lastRow = 0;
        // The two lists pair grid column 1, Target, with chart column 2, and grid column 2, Model,
        // with chart column 1, as SetupChart labels them. The rows used come back in firstRow and
        // lastRow for the tool tip.
        SharedChartFunctions::FillChartFromGridColumns(*w.dgData, chart, {1, 2}, {2, 1}, resultsChartMaxRows(),
                                                       firstRow, lastRow, 0);
        chart.setToolTipText(QStringLiteral(" Rows %1 to %2 ").arg(firstRow).arg(lastRow));
        // Series 1 is the model and series 2 the target. The cases follow the order in which the
        // window fills the list: both, model, target.
        switch (w.cmbResultsToShow->currentIndex()) {
        case 0:
            chart.Plot().SeriesCollection(2).SeriesPosition.Hidden = false;
            chart.Plot().SeriesCollection(1).SeriesPosition.Hidden = false;
            break;
        case 1:
            chart.Plot().SeriesCollection(2).SeriesPosition.Hidden = true;
            chart.Plot().SeriesCollection(1).SeriesPosition.Hidden = false;
            break;
        case 2:
            chart.Plot().SeriesCollection(2).SeriesPosition.Hidden = false;
            chart.Plot().SeriesCollection(1).SeriesPosition.Hidden = true;
            break;
        default: break;
        }
        SharedChartFunctions::SetResultsYAxisScale(*run_, chart);
        ApplySeriesColours();
        return true;
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "DrawChart");
        return false;
    }
}

// Puts the configured model and target colours on the two series. Errors are swallowed, so a
// component that cannot be read leaves that series as it was and the chart stays usable.
void ctlResults::ApplySeriesColours()
{
    try {
        ChartModel& chart = widget_->chrtChart->Chart();
        const int mr = component("Results.Charts.Model.R"), mg = component("Results.Charts.Model.G"),
                  mb = component("Results.Charts.Model.B");
        setColour(chart.Plot().SeriesCollection(1), mr, mg, mb);
        const int tr = component("Results.Charts.Target.R"), tg = component("Results.Charts.Target.G"),
                  tb = component("Results.Charts.Target.B");
        setColour(chart.Plot().SeriesCollection(2), tr, tg, tb);
    } catch (...) {
    }
}

void ctlResults::SetupChart()
{
    ResultsPanelWidget& w = *widget_;
    ChartModel& chart = w.chrtChart->Chart();
    const int r = component("Results.Charts.Background.R"), g = component("Results.Charts.Background.G"),
              b = component("Results.Charts.Background.B");
    const QVariant type = w.cmbChartType->currentData();
    // With nothing selected in the list the data is invalid, and the chart keeps its present type.
    if (type.isValid()) chart.setChartType(type.toInt());
    chart.setShowLegend(true);
    chart.setColumnCount(2);
    chart.Backdrop().FillColor.Set(r, g, b);
    // setColumn picks the column that the next setColumnLabel names, so these calls must stay in
    // pairs.
    chart.setColumn(1);
    chart.setColumnLabel(QStringLiteral("Model"));
    chart.setColumn(2);
    chart.setColumnLabel(QStringLiteral("Target"));
    for (int s = 1; s <= 2; ++s) {
        auto& series = chart.Plot().SeriesCollection(s);
        series.SecondaryAxis = false;
        // Undoes the hiding left by an earlier draw; DrawChart hides a series again afterwards if
        // the list asks for it.
        series.SeriesPosition.Hidden = false;
    }
    SharedChartFunctions::ApplyResultsChartStyle(*run_, chart);
    // The colour key carries the problem category, so category 2 reads from "Results.2.Chart".
    SharedChartFunctions::ApplyChartColours("Results." + std::to_string(run_->ProblemCategory()) + ".Chart", chart);
}

}  // namespace TAL4BaseControl
