#pragma once
// The change-data-set wizard ("TAL4RunWiz.ChangeSetWiz"): replaces the
// training set of an open run, replaces or adds its testing set, or, for a
// time-series run, replaces the series (both the reshaped records and the
// series as read). It runs the wizard form in its change mode, checks that
// the new set keeps the run consistent with its data and models (asks or
// refuses when it does not), copies the records into the run's set tables,
// records the data path and saves the run.
//
// Every change is one transaction of the run file: the sets, the path and
// the parameters commit together, and a failure at any point (a record copy
// that fails halfway, a save that fails) rolls the file back and puts the
// run object's sets and parameters back as they were.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4RunWiz {

class IWizardForm;

enum DataSourceTypeEnum : std::int32_t { dstSimpleText = 0, dstDatabase = 1 };

class ChangeSetWiz : public qlm::Object,
                     public CoreInterfaces::IErrorHandlerConsumer,
                     public CoreInterfaces::IConfigurationConsumer,
                     public CoreInterfaces::IResourceConsumer,
                     public CoreInterfaces::IBaseSetter {
public:
    // True when the new set was stored and the run saved. pConsistencyBroken
    // becomes True when the change broke consistency (untouched otherwise).
    bool ChangeSet(TAL4objs::Run& pRun, std::int32_t pSetType, std::int32_t pDataSourceType, bool& pConsistencyBroken);

    void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler) override
    {
        errorHandler_ = pErrorHandler;
    }
    void Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig) override;
    void SetResources(const std::shared_ptr<CoreInterfaces::IResources>& pResources) override;

    // The data panel calls "ChangeSet" by name: run (object), set type, data
    // source type and the consistency flag (answered in the parameters'
    // fourth value); the answer is the array (ChangeSet's answer, the
    // consistency flag afterwards).
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;

private:
    bool change(TAL4objs::Run& run, std::int32_t setType, IWizardForm& form, bool& consistencyBroken);
    bool ChangeTimeSeries(TAL4objs::Run& run, IWizardForm& form);
    bool SaveSet(TAL4objs::Run& run, const std::shared_ptr<TALInterfaces::IDataSet>& set, std::int32_t setType);
    bool BreaksConsistency(TAL4objs::Run& run, std::int32_t setType, IWizardForm& form);
    bool ConfirmConsistencyBreak(TAL4objs::Run& run);

    std::shared_ptr<CoreInterfaces::IErrorHandler> errorHandler_;
};

}  // namespace TAL4RunWiz
