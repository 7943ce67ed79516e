#pragma once
// The texts with which the script editor tests a script function: the
// function itself, and for a user-defined function one call per training
// record that first fills the global array `terminals` with the record's
// inputs (as the engine does) and then calls the function:
//   terminals = new Array();terminals[0]=1.5;terminals[1]=-2;UDF0();
// Numbers are written in the fixed form (decimal point, at most 15
// significant digits) whatever the user's locale. Made anew for every test.

#include "TAL4objs/Types.h"

#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}
namespace TALInterfaces {
class IDataSet;
}

namespace TAL4BaseControl {

class ScriptStorage {
public:
    // The input count follows the training set and the number of calls its
    // sample count (data#train_Samples), whichever set gives the values.
    // 91 when the run has no training set or no set of that type.
    void Init(const TAL4objs::FunctionItem& item, TAL4objs::Run& run, std::int32_t setType);
    // "function " symbol "()" Body; 1000 "The script is not an UDF" for any other type.
    std::string GetUDFScript() const;
    // "function " symbol ParameterList Body; 1000 "The script is not a DDF".
    std::string GetDDFScript() const;
    // The call of the record at the cursor; false (call untouched) past the
    // last record. The cursor moves on either way.
    bool GetNextUdfCallPlusData(std::string& call);

    std::int32_t InputCount() const { return inputs_; }
    std::int32_t SampleCount() const { return samples_; }

private:
    TAL4objs::FunctionItem item_;
    qlm::ObjectPtr holder_;
    TALInterfaces::IDataSet* data_ = nullptr;
    std::int32_t inputs_ = 0;
    std::int32_t cursor_ = 0;
    std::int32_t samples_ = 0;
};

}  // namespace TAL4BaseControl
