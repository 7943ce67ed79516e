/*
 * Turns analysis result arrays into grid tables and clipboard text. Each report is a list of
 * ReportColumn entries plus a few constructor settings; the shared TableReport code does the rest.
 * A caller attaches a grid with Init, hands over an array with one of the SetDataSource methods,
 * then calls Refresh, which checks the cells and gives the grid a Rows object that reads them on
 * demand. Copying takes a separate path straight from the report's array, so it needs no grid.
 * DelegatedReport holds no table of its own and passes its calls to another report.
 */
#include "QLMAnalysisViews/Reports.h"

#include "QLMAnalysisViews/ClipboardHelpers.h"
#include "QLMAnalysisViews/Helper.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "qlm/Error.h"

#include <cmath>

namespace QLMAnalysisViews {

namespace dn = TAL4UtilitiesUI::DisplayNumbers;
using QLMAnalysis::DoubleGrid;
using QLMAnalysis::VariantGrid;

// The report's own copy of its result array, of either kind.
struct TableReport::Data {
    // Selects which of the two arrays is in use; the other keeps its default state.
    bool variant = false;
    VariantGrid cells;
    DoubleGrid numbers;

    std::int32_t FirstRow() const { return variant ? cells.FirstRow() : numbers.FirstRow(); }
    std::int32_t LastRow() const { return variant ? cells.LastRow() : numbers.LastRow(); }
    std::int32_t ColumnCount() const { return variant ? cells.ColumnCount() : numbers.ColumnCount(); }
    bool IsNumeric(std::int32_t row, std::int32_t column) const
    {
        // Every cell of a double array is a number. The read discards its value and is made only
        // so that a cell outside the array fails here as it does for variants.
        if (!variant) {
            (void)numbers.at(row, column);
            return true;
        }
        const auto& cell = cells.at(row, column);
        return cell.isNumeric() && !cell.isEmpty();
    }
    // The strict read: text and Empty cells raise a type mismatch instead of being converted.
    // Refresh relies on this to find cells that cannot be shown as numbers.
    double Number(std::int32_t row, std::int32_t column) const
    {
        if (!variant) return numbers.at(row, column);
        const auto& cell = cells.at(row, column);
        if (!cell.isNumeric() || cell.isEmpty()) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch");
        return cell.toDouble();
    }
    // The lenient counterpart of Number: text and Empty cells come back as they are.
    qlm::Variant Cell(std::int32_t row, std::int32_t column) const
    {
        if (!variant) return numbers.at(row, column);
        return cells.at(row, column);
    }
};

namespace {

// Match and TypeCode count as numeric because their words are worked out from a number.
// TypeFromMatch is left out because its own dataColumn is only a marker with no cell behind it.
bool needsNumber(CellKind kind)
{
    return kind != CellKind::NumberOrText && kind != CellKind::TypeFromMatch;
}

std::string typeFromCode(double code)
{
    // The comparison is exact, so a code such as 1.5 or 4 gives an empty text.
    if (code == 0) return "True Pos.";
    if (code == 1) return "True Neg.";
    if (code == 2) return "False Pos.";
    if (code == 3) return "False Neg.";
    return {};
}

// The per-record tables: match flag in data column 8, target in 1.
std::string typeFromMatch(double match, double target)
{
    // The match flag says whether the prediction was right, the target what was true. A miss on
    // target 0 must have predicted positive, hence "False Pos."; a miss on a nonzero target is
    // "False Neg.". Any flag other than 1 counts as a miss.
    if (match == 1) return target != 0 ? "True Pos." : "True Neg.";
    return target != 0 ? "False Neg." : "False Pos.";
}

// Positions in the per-record array, which must agree with the data columns listed in
// logisticFitColumns and confMatrixColumns.
constexpr std::int32_t kTargetColumn = 1;
constexpr std::int32_t kMatchColumn = 8;
constexpr std::int32_t kLikelyClassColumn = 7;

// A cell's value and text by its kind.
qlm::Variant cellValue(const TableReport::Data& data, std::int32_t row, const ReportColumn& column)
{
    switch (column.kind) {
    // Numeric cells become doubles whatever number type they held; text and Empty cells pass
    // through unchanged.
    case CellKind::NumberOrText: {
        const auto cell = data.Cell(row, column.dataColumn);
        return data.IsNumeric(row, column.dataColumn) ? qlm::Variant(cell.toDouble()) : cell;
    }
    case CellKind::WholeNumber:
        return dn::RoundHalfEven(data.Number(row, column.dataColumn), 0);
    case CellKind::Match:
        return data.Number(row, column.dataColumn) == 1 ? "OK" : "Wrong";
    case CellKind::TypeCode:
        return typeFromCode(data.Number(row, column.dataColumn));
    case CellKind::TypeFromMatch:
        return typeFromMatch(data.Number(row, kMatchColumn), data.Number(row, kTargetColumn));
    // Percent and fixed-decimal kinds return the unformatted number here; their formatting happens
    // only in cellText.
    default:
        return data.Number(row, column.dataColumn);
    }
}

std::string cellText(const TableReport::Data& data, std::int32_t row, const ReportColumn& column)
{
    switch (column.kind) {
    case CellKind::Percent:
        return dn::Percent(data.Number(row, column.dataColumn), 2);
    case CellKind::Decimals8:
        return Helper::FormatNumber8(data.Number(row, column.dataColumn));
    case CellKind::Decimals15:
        return Helper::FormatNumber15(data.Number(row, column.dataColumn));
    // The remaining kinds have no format of their own, so their text is made from the same value
    // that Value returns.
    default:
        return ClipboardHelpers::CellText(cellValue(data, row, column));
    }
}

// The cell a copy writes: computed columns as the grid shows them, every
// other column as the plain number (or text) of its data cell.
std::string copyText(const TableReport::Data& data, std::int32_t row, const ReportColumn* column,
                     std::int32_t dataColumn)
{
    // These kinds must go through cellValue: the raw cell holds only a flag or code, and for
    // TypeFromMatch there is no cell at all. A Percent or WholeNumber column is copied from its
    // unformatted, unrounded cell.
    if (column && (column->kind == CellKind::Match || column->kind == CellKind::TypeCode ||
                   column->kind == CellKind::TypeFromMatch))
        return ClipboardHelpers::CellText(cellValue(data, row, *column));
    return ClipboardHelpers::CellText(data.Cell(row, dataColumn));
}

// The rows of one refresh, read on demand.
class Rows final : public ReportGrid::RowSource {
public:
    // Shares ownership of the array and copies the column list, so the grid can go on reading
    // these rows after the report has received other data or been cleared.
    Rows(std::shared_ptr<const TableReport::Data> data, const std::vector<ReportColumn>& columns,
         std::int32_t firstRow, bool itemPerDataColumn, TableReport::Colours colours, std::int32_t thresholdId)
        : data_(std::move(data)), columns_(columns), first_(firstRow), itemPerDataColumn_(itemPerDataColumn),
          colours_(colours), thresholdId_(thresholdId)
    {
    }

    // Both ends are inclusive: data rows 1 to 10 make 10 grid rows, and a last row of 0 with a
    // first of 1 makes none.
    int RowCount() const override { return data_->LastRow() - first_ + 1; }

    qlm::Variant Value(int row, int itemIndex) const override
    {
        const auto dataRow = first_ + row;
        if (const auto* column = columnOf(itemIndex)) return cellValue(*data_, dataRow, *column);
        // An item that matches no report column is taken as a data column number and shown as a
        // plain cell.
        const ReportColumn plain{"", itemIndex, 0, CellKind::NumberOrText};
        return cellValue(*data_, dataRow, plain);
    }

    std::string Text(int row, int itemIndex) const override
    {
        const auto dataRow = first_ + row;
        if (const auto* column = columnOf(itemIndex)) return cellText(*data_, dataRow, *column);
        const ReportColumn plain{"", itemIndex, 0, CellKind::NumberOrText};
        return cellText(*data_, dataRow, plain);
    }

    std::optional<std::uint32_t> BackColor(int row) const override
    {
        const auto dataRow = first_ + row;
        // Later tests overwrite earlier ones, so a class switch wins over the threshold, which
        // wins over a calculation error. A mark whose colour is not set is skipped, and its cells
        // are not read.
        std::optional<std::uint32_t> colour;
        if (colours_.calculationError && data_->Number(dataRow, colours_.errorColumn) == 1) colour = colours_.calculationError;
        // Data column 0 holds the record id, so the threshold mark falls on the row whose id was
        // given as the threshold.
        if (colours_.threshold && data_->Number(dataRow, 0) == thresholdId_) colour = colours_.threshold;
        // Every row is compared with its successor, the last two included.
        if (colours_.classSwitch && dataRow < data_->LastRow() &&
            dn::RoundHalfEven(data_->Number(dataRow + 1, kLikelyClassColumn), 0) !=
                dn::RoundHalfEven(data_->Number(dataRow, kLikelyClassColumn), 0))
            colour = colours_.classSwitch;
        // The class switch marks the last row before a change: likely classes 0, 0, 1 colour the
        // second row. Classes are rounded first, so 0.6 followed by 1.4 is no switch. The final
        // data row has no successor and is never marked this way.
        return colour;
    }

private:
    // Item numbers must follow the scheme BuildColumns used for the grid. By position, item 6 of
    // the quantile table is "Positive Cases %", stored in data column 7; by data column, item 12
    // of the gains table is "Total Cases", its fifth column. The pointer refers into columns_ and
    // lives as long as this object.
    const ReportColumn* columnOf(int itemIndex) const
    {
        if (!itemPerDataColumn_)
            return itemIndex >= 0 && itemIndex < static_cast<int>(columns_.size())
                       ? &columns_[static_cast<std::size_t>(itemIndex)]
                       : nullptr;
        for (const auto& column : columns_)
            if (column.dataColumn == itemIndex) return &column;
        return nullptr;
    }

    std::shared_ptr<const TableReport::Data> data_;
    std::vector<ReportColumn> columns_;
    // Data row shown as grid row 0; added to each grid row before the array is read.
    std::int32_t first_;
    bool itemPerDataColumn_;
    TableReport::Colours colours_;
    std::int32_t thresholdId_;
};

}  // namespace

// variantData decides which SetDataSource method takes effect. A negative firstRow means the
// array's own first row; any other value is used as the starting data row.
TableReport::TableReport(std::vector<ReportColumn> columns, bool variantData, std::int32_t firstRow,
                         bool itemPerDataColumn)
    : columns_(std::move(columns)), variantData_(variantData), firstRow_(firstRow),
      itemPerDataColumn_(itemPerDataColumn)
{
}

void TableReport::Init(ReportGrid* pReport)
{
    // Raised before grid_ changes, so a failed call leaves an earlier grid attached.
    if (!pReport) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch");
    grid_ = pReport;
    // Shows the captions at once, before there is any data.
    BuildColumns();
}

// Needs grid_ to be set, which both callers make sure of. Clear comes first because AddColumn
// appends; without it each refresh would add the whole set of columns again. The result is a grid
// with captions and no rows.
void TableReport::BuildColumns()
{
    grid_->Clear();
    for (std::size_t position = 0; position < columns_.size(); ++position) {
        const auto& column = columns_[position];
        grid_->AddColumn(itemPerDataColumn_ ? column.dataColumn : static_cast<int>(position), column.caption,
                         column.width, true);
    }
    grid_->Populate();
}

void TableReport::SetDataSourceDbl(const DoubleGrid& pData)
{
    // An array of the wrong kind is ignored without an error, and the data already held stays.
    if (variantData_) return;
    // A new Data object is built instead of changing the present one, since Rows objects in a grid
    // may still be reading that. The grid shows the new values only after Refresh.
    auto data = std::make_shared<Data>();
    data->numbers = pData;
    data_ = std::move(data);
    hasData_ = true;
}

void TableReport::SetDataSourceVar(const VariantGrid& pData)
{
    // Mirror of the check in SetDataSourceDbl: a report accepts exactly one kind of array.
    if (!variantData_) return;
    auto data = std::make_shared<Data>();
    data->variant = true;
    data->cells = pData;
    data_ = std::move(data);
    hasData_ = true;
}

void TableReport::ClearData()
{
    // Gives up only the report's share; the grid is not touched, and rows it is showing keep the
    // array alive through their own.
    data_.reset();
    hasData_ = false;
}

// Data columns in display order. For the confusion matrix this includes kComputedColumn, which
// CopyText resolves through its report column instead of reading a cell.
std::vector<std::int32_t> TableReport::ColumnMap() const
{
    std::vector<std::int32_t> map;
    map.reserve(columns_.size());
    for (const auto& column : columns_) map.push_back(column.dataColumn);
    return map;
}

void TableReport::Refresh()
{
    if (!hasData_ || !grid_) return;
    try {
        // Colours are read anew on each refresh and then fixed in the Rows object. If reading them
        // fails, the grid keeps its columns but loses its rows.
        const Colours colours = ReadColours();
        BuildColumns();
        // All required cells are checked before the rows are handed over. Rows reads cells only
        // when the view asks, and a failure at that point would blank single cells instead of
        // emptying the table.
        const auto first = firstRow_ < 0 ? data_->FirstRow() : firstRow_;
        // A cell that must be a number and is none, or is missing from the
        // data (of either kind), leaves the table empty.
        for (auto row = first; row <= data_->LastRow(); ++row)
            for (const auto& column : columns_)
                if (needsNumber(column.kind)) (void)data_->Number(row, column.dataColumn);
        grid_->SetRecords(std::make_shared<Rows>(data_, columns_, first, itemPerDataColumn_, colours, thresholdId_));
        grid_->Populate();
    } catch (...) {
        // The columns stay, so after a failure the user sees captions without rows.
        grid_->ClearRecords();
    }
}

std::string TableReport::CopyText(const std::vector<std::int32_t>& dataColumns, bool useCaptions,
                                  const std::string& header) const
{
    if (!hasData_ || !data_) qlm::raise(9, kSource, "Subscript out of range");
    // The report column that shows each data column (none: a plain cell).
    std::vector<const ReportColumn*> shownBy;
    // Builds shownBy in step with dataColumns, so one position indexes both. The pointers refer
    // into columns_, which does not change during the call.
    for (const auto dataColumn : dataColumns) {
        const ReportColumn* shown = nullptr;
        for (const auto& column : columns_)
            if (column.dataColumn == dataColumn) shown = &column;
        shownBy.push_back(shown);
    }
    std::string captions;
    if (useCaptions) {
        // Joins the captions of all report columns, not just the requested ones, so they line up
        // with the cells only when dataColumns is ColumnMap(), as in AllDataText.
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i) captions += '\t';
            captions += columns_[i].caption;
        }
    }
    // Same starting row as in Refresh, so a copy covers the rows the grid shows.
    const auto first = firstRow_ < 0 ? data_->FirstRow() : firstRow_;
    return ClipboardHelpers::JoinReportText(
        first, data_->LastRow(), dataColumns.size(),
        [&](std::int32_t row, std::size_t position) {
            return copyText(*data_, row, shownBy[position], dataColumns[position]);
        },
        useCaptions ? &captions : nullptr, header);
}

// Any failure, such as missing data, becomes an empty optional, and CopyAllData then leaves the
// clipboard as it was.
std::optional<std::string> TableReport::AllDataText() const
{
    try {
        return CopyText(ColumnMap(), true, {});
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> TableReport::ColumnText(std::int32_t position) const
{
    try {
        // Caught just below, so a bad position ends as an empty optional and not as an error for
        // the caller.
        if (position < 0 || position >= static_cast<std::int32_t>(columns_.size()))
            qlm::raise(9, kSource, "Subscript out of range");
        // The argument is a display position, not a data column: position 4 of the gains table
        // copies data column 12 under the header "Total Cases".
        const auto& column = columns_[static_cast<std::size_t>(position)];
        return CopyText({column.dataColumn}, false, column.caption);
    } catch (...) {
        return std::nullopt;
    }
}

void TableReport::CopyAllData()
{
    if (auto text = AllDataText()) ClipboardHelpers::SetClipboardText(*text);
}

void TableReport::CopyColumns(const std::vector<std::int32_t>& pColumnsIndexes)
{
    // Only the first index is used; an empty list leaves the clipboard alone.
    if (pColumnsIndexes.empty()) return;
    if (auto text = ColumnText(pColumnsIndexes[0])) ClipboardHelpers::SetClipboardText(*text);
}

// ---- the tables

namespace {

using K = CellKind;

// Each entry gives caption, data column, width and kind, and list order is display order. The data
// column need not equal the position: columns 6 and 8 of this array are not shown, so positions
// and data columns part after "Total Cases".
std::vector<ReportColumn> quantileColumns()
{
    return {{"Quantile", 0, 60, K::Number},
            {"Upper Boundary", 1, 100, K::Number},
            {"Lower Boundary", 2, 100, K::Number},
            {"Positive Cases", 3, 100, K::Number},
            {"Negative Cases", 4, 100, K::Number},
            {"Total Cases", 5, 100, K::Number},
            {"Positive Cases %", 7, 100, K::Percent},
            {"Negative Cases %", 9, 100, K::Percent},
            {"Cumulative Positives", 10, 100, K::Number},
            {"Cumulative Positives %", 11, 100, K::Percent}};
}

// Data columns 7 and 10 are skipped. Every kind here needs a number, so one unusable cell empties
// the table on Refresh.
std::vector<ReportColumn> rocColumns()
{
    return {{"Id", 0, 100, K::Number},
            {"Target", 1, 100, K::Number},
            {"Model Output", 2, 100, K::Number},
            {"True Positives", 3, 100, K::Number},
            {"True Negatives", 4, 100, K::Number},
            {"False Positives", 5, 100, K::Number},
            {"False Negatives", 6, 100, K::Number},
            {"Sensitivity", 8, 100, K::Decimals15},
            {"1-Specificity", 9, 100, K::Decimals15},
            {"SE + SP - 1", 11, 100, K::Decimals15}};
}

// Display order departs from data order: column 8 comes before 7. The last two columns turn the
// flag in 14 and the code in 15 into words.
std::vector<ReportColumn> cutoffColumns()
{
    return {{"Id", 0, 100, K::Number},
            {"Target", 1, 100, K::Number},
            {"Model Output", 2, 100, K::Number},
            {"TPR (Sens)", 8, 100, K::Decimals15},
            {"TNR (Spec)", 7, 100, K::Decimals15},
            {"FPR (1-Spec)", 9, 100, K::Decimals15},
            {"FNR", 10, 100, K::Decimals15},
            {"SE + SP - 1", 11, 100, K::Decimals15},
            {"Predicted Class", 13, 100, K::WholeNumber},
            {"Match", 14, 100, K::Match},
            {"Type", 15, 100, K::TypeCode}};
}

// Counts and boundaries may hold text, while the rates and lifts must be numbers or the table
// stays empty. The grid items of this table are data column numbers, so 12 sits between 4 and 5.
std::vector<ReportColumn> gainsColumns()
{
    return {{"Quantile", 0, 60, K::NumberOrText},
            {"Upper Boundary", 1, 100, K::NumberOrText},
            {"Lower Boundary", 2, 100, K::NumberOrText},
            {"Positive Cases", 4, 100, K::NumberOrText},
            {"Total Cases", 12, 100, K::NumberOrText},
            {"Positives Rate", 5, 100, K::Decimals8},
            {"Lift", 6, 100, K::Decimals8},
            {"Cumulative Positives", 7, 100, K::NumberOrText},
            {"Cumulative Positives Rate", 8, 100, K::Decimals8},
            {"Cumulative Lift", 10, 100, K::Decimals8}};
}

// "Odds Ratio" and "Log Odds" accept text, so a quantile without a numeric ratio does not empty
// the table; the two percent columns must be numeric.
std::vector<ReportColumn> logOddsColumns()
{
    return {{"Quantile", 0, 60, K::NumberOrText},
            {"Upper Boundary", 1, 100, K::NumberOrText},
            {"Lower Boundary", 2, 100, K::NumberOrText},
            {"Positive Cases", 3, 100, K::NumberOrText},
            {"Negative Cases", 4, 100, K::NumberOrText},
            {"Total Cases", 5, 100, K::NumberOrText},
            {"Positive Cases %", 6, 100, K::Percent},
            {"Negative Cases %", 7, 100, K::Percent},
            {"Odds Ratio", 8, 100, K::NumberOrText},
            {"Log Odds", 9, 100, K::NumberOrText}};
}

// The likely class in column 7 also drives the class switch colour, so moving it means changing
// kLikelyClassColumn as well.
std::vector<ReportColumn> logisticFitColumns()
{
    return {{"Id", 0, 100, K::Number},
            {"Target", 1, 100, K::Number},
            {"Model Output", 2, 100, K::Number},
            {"Log Odds", 3, 100, K::Number},
            {"Odds Ratio", 4, 100, K::Number},
            {"Probability[1]", 5, 100, K::Decimals15},
            {"Probability[0]", 6, 100, K::Decimals15},
            {"Most Likely Class", 7, 100, K::Number},
            {"Match", 8, 100, K::Match}};
}

// "Type" is worked out from data columns 8 and 1. Refresh does not check it directly, but both
// sources are listed here as columns of their own and are checked that way.
std::vector<ReportColumn> confMatrixColumns()
{
    return {{"Id", 0, 100, K::Number},
            {"Target", 1, 100, K::Number},
            {"Model Output", 2, 100, K::Number},
            {"Probability[1]", 5, 100, K::Decimals15},
            {"Probability[0]", 6, 100, K::Decimals15},
            {"Most Likely Class", 7, 100, K::Number},
            {"Match", 8, 100, K::Match},
            {"Type", kComputedColumn, 100, K::TypeFromMatch}};
}

// Configuration keys for the row marks. The ROC, cutoff and confusion matrix reports share the
// threshold key; the logistic fit and the confusion matrix share the class switch key.
constexpr const char* kThresholdColour = "LogisticRegression.Cutoff.Chart.Threshold.Backcolor";
constexpr const char* kClassSwitchColour = "LogisticRegression.Logistic.Threshold.Backcolor";

}  // namespace

QuantileReport::QuantileReport() : TableReport(quantileColumns(), true, -1, false) {}
RocReport::RocReport() : TableReport(rocColumns(), false, -1, false) {}
CutoffReport::CutoffReport() : TableReport(cutoffColumns(), false, -1, false) {}
// Unlike the others, this table starts at data row 1 whatever the array's first row is, and
// numbers its grid items by data column.
GainsReport::GainsReport() : TableReport(gainsColumns(), true, 1, true) {}
LogOddsReport::LogOddsReport() : TableReport(logOddsColumns(), true, -1, false) {}
LogisticFitReport::LogisticFitReport() : TableReport(logisticFitColumns(), false, -1, false) {}
ConfMatrixReport::ConfMatrixReport() : TableReport(confMatrixColumns(), false, -1, false) {}

TableReport::Colours RocReport::ReadColours() const
{
    // The order is error colour, error column, threshold colour, class switch colour. An empty
    // optional turns its mark off.
    return {Helper::GetCalculationErrorColor(), QLMAnalysis::rcCalculationError,
            ChartsHelper::GetConfigColor(kThresholdColour), std::nullopt};
}

TableReport::Colours CutoffReport::ReadColours() const
{
    return {Helper::GetCalculationErrorColor(), QLMAnalysis::rcCalculationError,
            ChartsHelper::GetConfigColor(kThresholdColour), std::nullopt};
}

TableReport::Colours LogisticFitReport::ReadColours() const
{
    // No threshold colour here, so a threshold id has no visible effect on this table.
    return {Helper::GetCalculationErrorColor(), QLMAnalysis::lfCalculationError, std::nullopt,
            ChartsHelper::GetConfigColor(kClassSwitchColour)};
}

TableReport::Colours ConfMatrixReport::ReadColours() const
{
    // The one report with all three marks; where they meet on a row, the class switch colour is
    // shown.
    return {Helper::GetCalculationErrorColor(), QLMAnalysis::lfCalculationError,
            ChartsHelper::GetConfigColor(kThresholdColour), ChartsHelper::GetConfigColor(kClassSwitchColour)};
}

// ---- the delegated tab

void DelegatedReport::SetDelegate(std::shared_ptr<IDataReport> pDelegate, std::int32_t pIndex)
{
    delegate_ = std::move(pDelegate);
    index_ = pIndex;
}

// Every forwarded call passes through here, HasData included, so SetDelegate must come first or
// the call raises error 91.
IDataReport& DelegatedReport::target() const
{
    if (!delegate_) qlm::raise(91, kSource, "Object variable or With block variable not set");
    return *delegate_;
}

bool DelegatedReport::HasData() const { return target().HasData(); }
std::int32_t DelegatedReport::ReportDataType() const { return target().ReportDataType(); }
void DelegatedReport::Init(ReportGrid* pReport) { target().Init(pReport); }
void DelegatedReport::SetDataSourceDbl(const DoubleGrid& pData) { target().SetDataSourceDbl(pData); }
void DelegatedReport::SetDataSourceVar(const VariantGrid& pData) { target().SetDataSourceVar(pData); }
void DelegatedReport::Refresh() { target().Refresh(); }
void DelegatedReport::CopyAllData() { target().CopyAllData(); }
void DelegatedReport::CopyColumns(const std::vector<std::int32_t>& pColumnsIndexes)
{
    target().CopyColumns(pColumnsIndexes);
}
void DelegatedReport::ClearData() { target().ClearData(); }
void DelegatedReport::SetThresholdId(std::int32_t pId) { target().SetThresholdId(pId); }

// The gains report appears twice, directly and behind the delegate that follows it. Both entries
// work on the same data and grid, so an Init or ClearData through one also affects the other. Each
// call creates a fresh, independent set.
std::vector<std::shared_ptr<IDataReport>> CreateReports()
{
    auto gains = std::make_shared<GainsReport>();
    auto delegated = std::make_shared<DelegatedReport>();
    delegated->SetDelegate(gains, 5);
    return {std::make_shared<QuantileReport>(), std::make_shared<RocReport>(), std::make_shared<CutoffReport>(),
            gains, delegated, std::make_shared<LogOddsReport>(), std::make_shared<LogisticFitReport>(),
            std::make_shared<ConfMatrixReport>()};
}

}  // namespace QLMAnalysisViews
