#pragma once
// The analysis control: the one class of the analysis views that callers
// create by identifier ("QLMAnalysisViews.LogisticRegression"). The workspace
// hands it the configuration and calls its members by name; each call runs
// to its end inside the caller's call.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Object.h"

#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}

namespace QLMAnalysisViews {

class LogisticRegression : public qlm::Object,
                           public CoreInterfaces::IConfigurationConsumer,
                           public CoreInterfaces::IBaseSetter {
public:
    // The configuration of the whole library; the last caller's wins.
    void Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig) override;

    // Shows the analysis window over the run, opened on the view of the
    // command id, until the user closes it.
    void ShowAnalysis(const std::shared_ptr<TAL4objs::Run>& pRun, std::int32_t pSelected,
                      const qlm::ObjectPtr& pOwner);
    // Drops the run file's stored analysis.
    void RemoveAnalysis(const std::string& pRunPath);
    // Shows the class re-coding dialog over the run file; true only when the
    // user confirmed it and both data sets were re-coded. Never raises.
    bool ChangeClasses(const std::string& pRunPath, bool pHasTestingSet, const qlm::ObjectPtr& pOwner);

    // IBaseSetter: the late-bound members.
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;
};

}  // namespace QLMAnalysisViews
