#pragma once
// The eight report tables of the analysis window. Each lays the shared
// report grid out for its table, shows its own copy of the result array it
// was given, marks special rows with a colour and copies its table as text.
// The window drives them alike through IDataReport.

#include "QLMAnalysis/Contracts.h"
#include "QLMAnalysisViews/ReportGrid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QLMAnalysisViews {

class IDataReport {
public:
    virtual ~IDataReport() = default;
    virtual std::int32_t Index() const = 0;
    virtual bool HasData() const = 0;
    // 0: the report takes Double arrays, 1: Variant arrays.
    virtual std::int32_t ReportDataType() const = 0;
    virtual void Init(ReportGrid* pReport) = 0;
    virtual void SetDataSourceDbl(const QLMAnalysis::DoubleGrid& pData) = 0;
    virtual void SetDataSourceVar(const QLMAnalysis::VariantGrid& pData) = 0;
    virtual void Refresh() = 0;
    virtual void CopyAllData() = 0;
    // Element 0 is the position of the grid column to copy (the focused one).
    virtual void CopyColumns(const std::vector<std::int32_t>& pColumnsIndexes) = 0;
    virtual void ClearData() = 0;
    // The record number of the optimal threshold row; reports that mark no
    // threshold row ignore it.
    virtual void SetThresholdId(std::int32_t /*pId*/) {}
};

// The marker of a column that a report computes (the confusion matrix's
// classification type).
inline constexpr std::int32_t kComputedColumn = 999;

// How a report cell is built from its data cell.
enum class CellKind {
    Number,        // the cell as a Double
    NumberOrText,  // a Double when numeric, else the cell's text
    Percent,       // a number shown as a percentage of 100 with two decimals
    Decimals8,     // a number shown with at most 8 decimals
    Decimals15,    // a number shown with at most 15 decimals
    WholeNumber,   // the number rounded, halves to even
    Match,         // "OK" when the cell is 1, else "Wrong"
    TypeCode,      // the type text of a code 0 to 3
    TypeFromMatch  // the type text from the match flag and the target
};

struct ReportColumn {
    const char* caption;
    std::int32_t dataColumn;  // kComputedColumn for a computed one
    int width;
    CellKind kind;
};

// What the reports share: the column set-up, the lazy rows, the marks and
// the copies. A subclass names its table, its data kind and its marks.
class TableReport : public IDataReport {
public:
    bool HasData() const override { return hasData_; }
    void Init(ReportGrid* pReport) override;
    void SetDataSourceDbl(const QLMAnalysis::DoubleGrid& pData) override;
    void SetDataSourceVar(const QLMAnalysis::VariantGrid& pData) override;
    void Refresh() override;
    void CopyAllData() override;
    void CopyColumns(const std::vector<std::int32_t>& pColumnsIndexes) override;
    void ClearData() override;

    // The report's column map: the data column of each grid column.
    std::vector<std::int32_t> ColumnMap() const;
    // The texts CopyAllData and CopyColumns put on the clipboard; nothing
    // when there is no data.
    std::optional<std::string> AllDataText() const;
    std::optional<std::string> ColumnText(std::int32_t position) const;

    // One data set the rows are read from (Double or Variant cells).
    struct Data;
    // The row colours a refresh reads from the configuration.
    struct Colours {
        std::optional<std::uint32_t> calculationError;
        std::int32_t errorColumn = -1;  // the data column of the error flag
        std::optional<std::uint32_t> threshold;
        std::optional<std::uint32_t> classSwitch;
    };

protected:
    TableReport(std::vector<ReportColumn> columns, bool variantData, std::int32_t firstRow, bool itemPerDataColumn);
    virtual Colours ReadColours() const { return {}; }
    std::int32_t thresholdId_ = 0;

private:
    void BuildColumns();
    std::string CopyText(const std::vector<std::int32_t>& dataColumns, bool useCaptions,
                         const std::string& header) const;

    std::vector<ReportColumn> columns_;
    bool variantData_;
    std::int32_t firstRow_;
    bool itemPerDataColumn_;
    ReportGrid* grid_ = nullptr;
    std::shared_ptr<const Data> data_;
    bool hasData_ = false;
};

class QuantileReport final : public TableReport {
public:
    QuantileReport();
    std::int32_t Index() const override { return 1; }
    std::int32_t ReportDataType() const override { return 1; }
};

class RocReport final : public TableReport {
public:
    RocReport();
    std::int32_t Index() const override { return 2; }
    std::int32_t ReportDataType() const override { return 0; }
    void SetThresholdId(std::int32_t pId) override { thresholdId_ = pId; }

protected:
    Colours ReadColours() const override;
};

class CutoffReport final : public TableReport {
public:
    CutoffReport();
    std::int32_t Index() const override { return 3; }
    std::int32_t ReportDataType() const override { return 0; }
    void SetThresholdId(std::int32_t pId) override { thresholdId_ = pId; }

protected:
    Colours ReadColours() const override;
};

class GainsReport final : public TableReport {
public:
    GainsReport();
    std::int32_t Index() const override { return 4; }
    std::int32_t ReportDataType() const override { return 1; }
};

class LogOddsReport final : public TableReport {
public:
    LogOddsReport();
    std::int32_t Index() const override { return 6; }
    std::int32_t ReportDataType() const override { return 1; }
};

class LogisticFitReport final : public TableReport {
public:
    LogisticFitReport();
    std::int32_t Index() const override { return 7; }
    std::int32_t ReportDataType() const override { return 0; }

protected:
    Colours ReadColours() const override;
};

class ConfMatrixReport final : public TableReport {
public:
    ConfMatrixReport();
    std::int32_t Index() const override { return 8; }
    std::int32_t ReportDataType() const override { return 0; }
    void SetOptimalModelThresholdId(std::int32_t pId) { thresholdId_ = pId; }
    void SetThresholdId(std::int32_t pId) override { thresholdId_ = pId; }

protected:
    Colours ReadColours() const override;
};

// A second tab over another report's table: every member but Index goes to
// the delegate.
class DelegatedReport final : public IDataReport {
public:
    void SetDelegate(std::shared_ptr<IDataReport> pDelegate, std::int32_t pIndex);
    std::int32_t Index() const override { return index_; }
    bool HasData() const override;
    std::int32_t ReportDataType() const override;
    void Init(ReportGrid* pReport) override;
    void SetDataSourceDbl(const QLMAnalysis::DoubleGrid& pData) override;
    void SetDataSourceVar(const QLMAnalysis::VariantGrid& pData) override;
    void Refresh() override;
    void CopyAllData() override;
    void CopyColumns(const std::vector<std::int32_t>& pColumnsIndexes) override;
    void ClearData() override;
    void SetThresholdId(std::int32_t pId) override;

private:
    // Raises 91 before SetDelegate.
    IDataReport& target() const;
    std::shared_ptr<IDataReport> delegate_;
    std::int32_t index_ = 0;
};

// The eight reports in tab order (the fifth shows the fourth's table).
std::vector<std::shared_ptr<IDataReport>> CreateReports();

}  // namespace QLMAnalysisViews
