/*
 * Stands in for a data set without holding any data, so a run can be driven with no input file.
 * The constructor fixes the row and terminal counts, and the column count is worked out from the
 * latter. Connect, Dispose and Clear leave their trace in public fields, which a test reads after
 * the run has acted, while failConnect and dirty are set by the test beforehand. Item values,
 * labels and the minimum and maximum are constants.
 */
#pragma once
// A data set that records what the run asks of it: its size and properties
// are set by the test, Connect and Dispose are counted, and Connect can be
// made to fail.

#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Error.h"

#include <map>
#include <string>

namespace tal4objs_test {

class FakeDataSet : public qlm::Object,
                    public TALInterfaces::IDataSet,
                    public TALInterfaces::IIsDirty,
                    public TALInterfaces::IConnectable,
                    public TALInterfaces::IDisposable {
public:
    FakeDataSet(std::int32_t rows, std::int32_t terminals) : rows_(rows), terminals_(terminals) {}

    std::map<std::string, std::string> properties;
    // connects counts the calls that succeeded; a refused Connect is not in it.
    int connects = 0, disposes = 0, clears = 0;
    bool failConnect = false;
    bool dirty = false;
    // Text of the options given to the last successful Connect. Disconnect and Dispose do not
    // clear it.
    std::string connectedTo;

    void Connect(const qlm::Variant& options, const qlm::Variant&) override
    {
        // Tested before anything is recorded, so a refused call leaves connects and connectedTo as
        // they were.
        if (failConnect) qlm::raise(5, "FakeDataSet", "cannot attach");
        ++connects;
        connectedTo = options.toText();
    }
    void Disconnect(const qlm::Variant&) override {}
    void Dispose(bool) override { ++disposes; }
    bool IsDirty() const override { return dirty; }
    void setIsDirty(bool value) override { dirty = value; }

    std::int32_t DataSetType() const override { return 1; }
    void setDataSetType(std::int32_t) override {}
    bool HasLabels() const override { return false; }
    std::int32_t Rows() override { return rows_; }
    // One column more than the terminals: 3 terminals give 4 columns.
    std::int32_t Columns() override { return terminals_ + 1; }
    std::int32_t TerminalCount() override { return terminals_; }
    std::string IndependentVarsPrefix() const override { return "d"; }
    void setIndependentVarsPrefix(const std::string&) override {}
    std::string DependentVarName() const override { return "y"; }
    void setDependentVarName(const std::string&) override {}
    bool IsReady() const override { return true; }
    std::string Name() const override { return "Training"; }
    // The value comes first and the key second. The stored value is also the result.
    std::string SetProperty(const std::string& pValue, const std::string& pKey) override { return properties[pKey] = pValue; }
    // Asking for an unknown key returns an empty text and also adds that key to properties, which
    // matters to a test that counts entries.
    std::string GetProperty(const std::string& pKey) override { return properties[pKey]; }
    void Parse(const std::string&, std::int32_t, bool, std::int32_t, std::int32_t) override {}
    void ParseString(std::string&, std::int32_t, bool, std::int32_t, std::int32_t, TALInterfaces::IParseEventArgs*) override {}
    void Replace(const std::string&, std::int32_t, bool) override {}
    bool FormatDataAs(std::int32_t) override { return true; }
    double GetItem(std::int32_t, std::int32_t) override { return 0; }
    std::string GetItemString(std::int32_t, std::int32_t) override { return "0"; }
    std::string GetLabel(std::int32_t) override { return {}; }
    void ResetProperties() override {}
    std::string SeparatorToString(std::int32_t) override { return " "; }
    // Accepts any text and leaves both output arguments untouched.
    bool IsValidDataSet(const std::string&, bool, std::int32_t&, std::string&) override { return true; }
    qlm::Variant InvalidPosition(std::int32_t&, std::int32_t&) override { return {}; }
    void SetLabels(std::string&) override {}
    void SetData(const qlm::ObjectPtr&, std::int32_t) override {}
    void Clear() override { ++clears; }
    double GetMax(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
    double GetMin(std::int32_t, std::int32_t, std::int32_t) override { return 0; }

private:
    std::int32_t rows_, terminals_;
};

}  // namespace tal4objs_test
