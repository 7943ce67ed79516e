#pragma once
// What the in-memory and the run-file set share: the contract's plain
// fields, the named properties, the file check and the subscribers.

#include "DataSetCommon.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/DataSetEvents.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

namespace TAL4DataManager {

class DataSetBase : public qlm::Object,
                    public TALInterfaces::IDataSet,
                    public TALInterfaces::IIterator,
                    public TALInterfaces::IIsDirty,
                    public TALInterfaces::IExtraSet,
                    public TALInterfaces::IPersistable,
                    public TALInterfaces::IDataSetEventSource {
public:
    // IDataSet
    std::int32_t DataSetType() const override { return setType_; }
    void setDataSetType(std::int32_t value) override { setType_ = value; }
    bool HasLabels() const override { return hasLabels_; }
    std::int32_t TerminalCount() override;
    std::string IndependentVarsPrefix() const override { return prefix_; }
    void setIndependentVarsPrefix(const std::string& value) override { prefix_ = value; }
    std::string DependentVarName() const override { return dependentName_; }
    void setDependentVarName(const std::string& value) override { dependentName_ = value; }
    bool IsReady() const override { return ready_; }
    std::string Name() const override { return setName(setType_); }
    std::string SetProperty(const std::string& pValue, const std::string& pKey) override;
    std::string GetProperty(const std::string& pKey) override { return properties_.get(pKey); }
    void ResetProperties() override;
    std::string SeparatorToString(std::int32_t pType) override;
    bool IsValidDataSet(const std::string& pPath, bool pHasLabels, std::int32_t& pSeparator,
                        std::string& outMessage) override;
    qlm::Variant InvalidPosition(std::int32_t& pColumn, std::int32_t& pRow) override;
    // The best value strictly beyond the start value over the rows, which
    // start at 0 for a negative start row and end at the last row for an
    // end below 1 or past the last. Starts from -1.79769313486231E+308
    // (GetMax) or from +infinity (GetMin).
    double GetMax(std::int32_t pColumn, std::int32_t pStartRow = -1, std::int32_t pEndRow = 0) override;
    double GetMin(std::int32_t pColumn, std::int32_t pStartRow = -1, std::int32_t pEndRow = 0) override;

    // IIterator
    std::int32_t CurrentRow() const override { return position_; }
    void ResetIterator() override { position_ = 0; }

    // IIsDirty
    bool IsDirty() const override { return dirty_; }
    void setIsDirty(bool value) override { dirty_ = value; }

    // IDataSetEventSource
    void Subscribe(TALInterfaces::IDataSetEvents* sink) override { hub_.Subscribe(sink); }
    void Unsubscribe(TALInterfaces::IDataSetEvents* sink) override { hub_.Unsubscribe(sink); }

    const PropertyBag& properties() const { return properties_; }

protected:
    // The rows GetMax and GetMin walk; false makes them answer 0.
    virtual bool extremeRows(std::int32_t& rows) = 0;
    // One value of the walk; false skips the row.
    virtual bool extremeValue(std::int32_t column, std::int32_t row, double& value) = 0;

    PropertyBag properties_;
    std::int32_t setType_ = 0;
    bool hasLabels_ = false;
    std::string prefix_ = "d";
    std::string dependentName_ = "D.V.";
    bool ready_ = false;
    bool dirty_ = false;
    std::int32_t position_ = -1;
    std::int32_t columnCount_ = -1;
    EventHub hub_;

private:
    double extreme(std::int32_t column, std::int32_t startRow, std::int32_t endRow, bool largest);
};

}  // namespace TAL4DataManager
