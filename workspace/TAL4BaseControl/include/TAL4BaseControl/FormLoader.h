#pragma once
// The library's entry for the shell ("TAL4BaseControl.FormLoader"): Load
// with "FRMTREE" makes the run navigator, the form of the "Runs" pane.

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Object.h"

namespace TAL4BaseControl {

class FormLoader : public qlm::Object,
                   public CoreInterfaces::IFormLoader,
                   public CoreInterfaces::IDisposable,
                   public CoreInterfaces::IBaseSetter,
                   public CoreInterfaces::IResourceConsumer {
public:
    // "FRMTREE" (any case) makes a new navigator; any other name loads the
    // navigator there is, and raises 5 when there is none.
    qlm::ObjectPtr Load(const std::string& className, const qlm::ObjectPtr& parent, bool show) override;
    std::int32_t hWnd() const override;
    void Dispose() override;
    bool Exists(const std::string&, std::int32_t callType) override { return callType != 0; }
    qlm::Variant GetValue(const std::string& name, std::int32_t callType, const qlm::Variant& value = {}) override;
    void SetValue(const std::string& name, const qlm::Variant& value, std::int32_t callType,
                  const qlm::Variant& extra = {}) override;
    void SetResources(const std::shared_ptr<CoreInterfaces::IResources>& pResources) override;
};

}  // namespace TAL4BaseControl
