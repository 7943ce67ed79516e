#pragma once
// The data-set contract: the set itself, its iterator, its dirty flag and the
// extra set beside it. Items are addressed by column and row, both 0-based;
// the last column is the dependent variable. Failures raise qlm::Error with
// the library's numbers.
//
// C++ note: one class implements IDataSet and IExtraSet together, so the
// extra set's members carry the prefix "Extra" (ExtraRows, GetExtraItem, ...)
// where the two interfaces would otherwise share a name.

#include "TALInterfaces/Enumerations.h"
#include "TALInterfaces/EventArgs.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TALInterfaces {

class IDataSet {
public:
    virtual ~IDataSet() = default;

    virtual std::int32_t DataSetType() const = 0;
    virtual void setDataSetType(std::int32_t value) = 0;
    virtual bool HasLabels() const = 0;
    virtual std::int32_t Rows() = 0;
    virtual std::int32_t Columns() = 0;
    virtual std::int32_t TerminalCount() = 0;
    virtual std::string IndependentVarsPrefix() const = 0;
    virtual void setIndependentVarsPrefix(const std::string& value) = 0;
    virtual std::string DependentVarName() const = 0;
    virtual void setDependentVarName(const std::string& value) = 0;
    virtual bool IsReady() const = 0;
    virtual std::string Name() const = 0;

    // Stores the value under the key (keys compared without regard to case)
    // and returns the value.
    virtual std::string SetProperty(const std::string& pValue, const std::string& pKey) = 0;
    virtual std::string GetProperty(const std::string& pKey) = 0;

    virtual void Parse(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels,
                       std::int32_t pSetType, std::int32_t pDataType) = 0;
    // pValues is changed in place; e may be null (the events then carry none).
    virtual void ParseString(std::string& pValues, std::int32_t pSeparator, bool pHasLabels,
                             std::int32_t pSetType, std::int32_t pDataType, IParseEventArgs* e = nullptr) = 0;
    virtual void Replace(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels) = 0;
    virtual bool FormatDataAs(std::int32_t pDataType) = 0;

    virtual double GetItem(std::int32_t pColumn, std::int32_t pRow) = 0;
    virtual std::string GetItemString(std::int32_t pColumn, std::int32_t pRow) = 0;
    virtual std::string GetLabel(std::int32_t pColumn) = 0;
    virtual void ResetProperties() = 0;
    virtual std::string SeparatorToString(std::int32_t pType) = 0;

    // Checks a delimited text file without loading it; never raises.
    virtual bool IsValidDataSet(const std::string& pPath, bool pHasLabels, std::int32_t& pSeparator,
                                std::string& outMessage) = 0;
    // The last invalid position (1-based) found by IsValidDataSet in this thread.
    virtual qlm::Variant InvalidPosition(std::int32_t& pColumn, std::int32_t& pRow) = 0;

    virtual void SetLabels(std::string& pLabels) = 0;
    virtual void SetData(const qlm::ObjectPtr& pObject, std::int32_t pSetType) = 0;
    virtual void Clear() = 0;

    // Over rows pStartRow..pEndRow; a negative start means 0, an end below 1
    // or past the last row means the last row.
    virtual double GetMax(std::int32_t pColumn, std::int32_t pStartRow = -1, std::int32_t pEndRow = 0) = 0;
    virtual double GetMin(std::int32_t pColumn, std::int32_t pStartRow = -1, std::int32_t pEndRow = 0) = 0;
};

class IIterator {
public:
    virtual ~IIterator() = default;
    // Copies the current row into sample (which must hold a value per
    // column) and moves on; false once past the last row.
    virtual bool GetCurrentSample(std::vector<double>& sample) = 0;
    virtual std::int32_t CurrentRow() const = 0;
    virtual void ResetIterator() = 0;
};

class IIsDirty {
public:
    virtual ~IIsDirty() = default;
    virtual bool IsDirty() const = 0;
    virtual void setIsDirty(bool value) = 0;
};

// A second table beside a set's items (the time-series layout keeps its
// testing samples there).
class IExtraSet {
public:
    virtual ~IExtraSet() = default;
    virtual std::int32_t ExtraRows() = 0;
    virtual std::int32_t ExtraColumns() = 0;
    virtual bool ExtraExists() const = 0;
    virtual double GetExtraItem(std::int32_t pColumn, std::int32_t pRow) = 0;
    virtual void SetExtraItem(std::int32_t pColumn, std::int32_t pRow, double pValue) = 0;
};

}  // namespace TALInterfaces
