#pragma once
// DataSetLite: a data set whose items live in a table of the run file, its
// labels in the table DataSetLabels (SetId, column, label).
//
// Every change of the rows (Parse, Replace, SetData, the time-series layout,
// reset and undo) runs in one transaction of the run file: a cancelled or
// failed change leaves the file and the set as they were.

#include "DataSetBase.h"
#include "TALInterfaces/LRServices.h"
#include "TALInterfaces/Lifecycle.h"
#include "TALInterfaces/TimeSeries.h"
#include "TableLite.h"
#include "TextData.h"
#include "qlm/Object.h"

#include <functional>
#include <memory>
#include <optional>

namespace TAL4DataManager {

class IDataSetLite {
public:
    virtual ~IDataSetLite() = default;
    virtual bool CopyTimeSeries() = 0;
    virtual void ClearUndo() = 0;
    virtual void UndoCopy() = 0;
};

class DataSetLite : public DataSetBase,
                    public TALInterfaces::IConstructor,
                    public TALInterfaces::ICloneableEx,
                    public TALInterfaces::IDisposable,
                    public TALInterfaces::ITimeSeriesChanges,
                    public QLMInterfaces::ILRServices,
                    public IDataSetLite {
public:
    // Releasing the set closes nothing: the connection is closed only by
    // Dispose(true), and only when the set opened it or got it from Init.
    // IDataSet
    std::int32_t Rows() override;
    std::int32_t Columns() override;
    void Parse(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels, std::int32_t pSetType,
               std::int32_t pDataType) override;
    void ParseString(std::string&, std::int32_t, bool, std::int32_t, std::int32_t,
                     TALInterfaces::IParseEventArgs* = nullptr) override
    {
    }
    void Replace(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels) override;
    bool FormatDataAs(std::int32_t pDataType) override;
    double GetItem(std::int32_t pColumn, std::int32_t pRow) override;
    std::string GetItemString(std::int32_t pColumn, std::int32_t pRow) override;
    std::string GetLabel(std::int32_t pColumn) override;
    void SetLabels(std::string& pLabels) override;
    void SetData(const qlm::ObjectPtr& pObject, std::int32_t pSetType) override;
    void Clear() override;

    // IIterator
    bool GetCurrentSample(std::vector<double>& sample) override;

    // IExtraSet
    std::int32_t ExtraRows() override;
    std::int32_t ExtraColumns() override;
    bool ExtraExists() const override { return extra_ != nullptr; }
    double GetExtraItem(std::int32_t pColumn, std::int32_t pRow) override;
    void SetExtraItem(std::int32_t pColumn, std::int32_t pRow, double pValue) override;

    // IPersistable, IConstructor, ICloneableEx, IDisposable
    bool Save(qlm::Variant& pRunStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant& pRunStream, qlm::Variant& pDataSetType) override;
    qlm::Variant Init(const qlm::VariantArray& params) override;
    qlm::ObjectPtr Clone(qlm::Variant& pNewSetType) override;
    void Dispose(bool pIsDisposing) override;

    // ITimeSeriesChanges and the class's own members
    bool ResetTimeSeries() override;
    void UndoReset() override;
    void ClearReset() override;
    bool CopyTimeSeries() override { return ResetTimeSeries(); }
    void ClearUndo() override { ClearReset(); }
    void UndoCopy() override { UndoReset(); }

    // ILRServices
    bool IsBinary() override { return table_ && table_->IsBinary(); }

private:
    Vellumdb::IConnection& requireStream() const;
    // Makes the set's table anew for `columns` columns and fills it; with
    // `alsoWrite`, more writes join the same transaction. False (nothing
    // changed) when fill answers false.
    bool rebuildTable(std::int32_t setType, std::int32_t columns, const std::function<bool(TableLite&)>& fill,
                      const std::function<void()>& alsoWrite = {});
    // Loads prepared text whose values are separated by blanks or by
    // delimiter; false when a BeforeDataLoad handler cancelled. Labels
    // taken from the file must number the columns (41013).
    // A survey of the file's text counts the records of text read in place
    // (afterFirstLine: text follows the labels row).
    bool loadPreparedText(std::string_view text, char delimiter, TALInterfaces::IParseEventArgs& e,
                          const std::optional<std::vector<std::string>>& labels,
                          const std::optional<std::vector<std::string>>& labelsToWrite,
                          const TextSurvey* survey = nullptr, bool afterFirstLine = false);
    // The same from what was found of the records before: their number, the
    // first, and the records one after the other.
    bool loadCountedRecords(std::int32_t rows, std::string_view first,
                            const std::function<bool(std::string_view&)>& nextRecord, char delimiter,
                            TALInterfaces::IParseEventArgs& e, const std::optional<std::vector<std::string>>& labels,
                            const std::optional<std::vector<std::string>>& labelsToWrite);
    // The common steps of Parse and Replace; with storeLabels the labels are
    // validated and written to DataSetLabels with the rows.
    void loadFile(const std::string& path, std::int32_t separator, bool hasLabels, std::int32_t dataType,
                  bool storeLabels, TALInterfaces::IParseEventArgs& e);
    // The records of a file's text: the text itself (delimiter the
    // separator) when preparing it would change nothing else, else a
    // prepared copy in `prepared` with blank separators. survey is set for
    // the text itself.
    std::string_view prepareFileText(std::string_view text, bool hasLabels, std::int32_t dataType,
                                     std::string& prepared, char& delimiter, std::optional<TextSurvey>& survey);
    std::vector<std::string> readLabelsFromFile(const std::string& path) const;
    void readStoredLabels();
    void writeStoredLabels(const std::vector<std::string>& labels);
    bool extremeRows(std::int32_t& rows) override;
    bool extremeValue(std::int32_t column, std::int32_t row, double& value) override;

    std::int32_t separatorCode_ = 0;
    std::vector<std::string> labels_;
    std::string labelsLine_;
    std::shared_ptr<TableLite> extra_;
    bool callersConnection_ = false;
    std::shared_ptr<Vellumdb::IConnection> connection_;
    std::shared_ptr<TableLite> table_;
};

}  // namespace TAL4DataManager
