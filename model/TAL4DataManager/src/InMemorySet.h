#pragma once
// InMemorySet: a data set held in memory, filled from delimited text. The
// items are one contiguous block of doubles, row after row.

#include "DataSetBase.h"
#include "TextData.h"
#include "TALInterfaces/RowsFill.h"

#include <functional>
#include <memory>
#include <vector>

namespace TAL4DataManager {

class IInMemorySet {
public:
    virtual ~IInMemorySet() = default;
    virtual std::shared_ptr<TALInterfaces::IDataSet> Clone() = 0;
    virtual void SetDataSetType(std::int32_t pDataSetType) = 0;
};

// Outside the library the copy is made through TALInterfaces::ICloneableEx.
class InMemorySet : public DataSetBase,
                    public IInMemorySet,
                    public TALInterfaces::ICloneableEx,
                    public TALInterfaces::IRowsFill {
public:
    // IDataSet
    std::int32_t Rows() override;
    std::int32_t Columns() override;
    void Parse(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels, std::int32_t pSetType,
               std::int32_t pDataType) override;
    void ParseString(std::string& pValues, std::int32_t pSeparator, bool pHasLabels, std::int32_t pSetType,
                     std::int32_t pDataType, TALInterfaces::IParseEventArgs* e = nullptr) override;
    void Replace(const std::string&, std::int32_t, bool) override {}
    bool FormatDataAs(std::int32_t pDataType) override;
    double GetItem(std::int32_t pColumn, std::int32_t pRow) override;
    std::string GetItemString(std::int32_t pColumn, std::int32_t pRow) override;
    std::string GetLabel(std::int32_t pColumn) override;
    void SetLabels(std::string& pLabels) override;
    void SetData(const qlm::ObjectPtr& pObject, std::int32_t pSetType) override;
    void Clear() override { Reset(); }

    // IIterator
    bool GetCurrentSample(std::vector<double>& sample) override;

    // IExtraSet
    std::int32_t ExtraRows() override { return extraRows_; }
    std::int32_t ExtraColumns() override;
    bool ExtraExists() const override { return extraExists_; }
    double GetExtraItem(std::int32_t pColumn, std::int32_t pRow) override;
    void SetExtraItem(std::int32_t pColumn, std::int32_t pRow, double pValue) override;

    // IPersistable
    bool Save(qlm::Variant& pStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant&, qlm::Variant&) override { return false; }

    // IRowsFill
    void FillRows(std::vector<double> values, std::int32_t columns, const std::vector<std::string>& labels,
                  std::int32_t pSetType, TALInterfaces::IParseEventArgs* e = nullptr) override;

    // IInMemorySet
    std::shared_ptr<TALInterfaces::IDataSet> Clone() override;
    // ICloneableEx: the same copy, of the given set type.
    qlm::ObjectPtr Clone(qlm::Variant& pNewType) override;
    void SetDataSetType(std::int32_t pDataSetType) override { setType_ = pDataSetType; }

    // For the run-file set's copy.
    const double* itemData() const { return items_.data(); }
    std::int32_t itemStride() const { return itemColumns_; }

    // Empties the set (type 1000); the cached column count stays.
    void Reset();

private:
    void parseFile(const std::string& path, std::int32_t separator, bool hasLabels, std::int32_t setType,
                   std::int32_t dataType);
    // The records are in place (rows_ x itemColumns_); fillRow(i) completes
    // record i before its RecordParsed. Raises the events of a load from
    // BeforeDataLoad to AfterDataLoad; false when it was cancelled.
    template <typename FillRow>
    bool raiseRecordEvents(std::int32_t columns, TALInterfaces::IParseEventArgs* e, FillRow&& fillRow);
    // After a failure: not ready, "Data load failed.", AfterDataLoad.
    void loadFailed(TALInterfaces::IParseEventArgs* e);
    void createLabels(std::int32_t columns);
    void saveLabels(std::string_view text);
    // Reads the records of prepared text (its labels, if any, already
    // taken from its first line) and raises the events of the load; a
    // survey of text counts its records.
    void loadRecords(std::string_view text, const std::string& separator, bool hasLabelsRow,
                     TALInterfaces::IParseEventArgs* e, const TextSurvey* survey = nullptr);
    // The same from what was found of the records before: their number,
    // the first, the columns of the line that holds it, and the records
    // one after the other.
    void loadCountedRecords(std::int64_t recordCount, std::string_view firstRecord, std::int32_t columns,
                            const std::string& separator, TALInterfaces::IParseEventArgs* e,
                            const std::function<bool(std::string_view&)>& nextRecord);
    bool hasItems() const { return rows_ > 0 && itemColumns_ > 0; }
    bool extremeRows(std::int32_t& rows) override;
    bool extremeValue(std::int32_t column, std::int32_t row, double& value) override;

    std::vector<double> items_;  // rows_ x itemColumns_, row after row
    std::int32_t rows_ = 0;
    std::int32_t itemColumns_ = 0;
    std::vector<std::string> labels_;
    std::vector<double> extra_;  // extraRows_ x extraColumns_
    std::int32_t extraRows_ = 0;
    std::int32_t extraColumns_ = 0;
    bool extraExists_ = false;
};

}  // namespace TAL4DataManager
