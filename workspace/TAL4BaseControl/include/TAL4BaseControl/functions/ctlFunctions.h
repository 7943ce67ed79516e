#pragma once
// The function-set panel ("Functions"): the built-in functions of the run's
// problem category with the dynamically defined script functions (DDFs) on
// the tab "Functions", the user-defined script functions (UDFs) on the tab
// "Static UDFs", each list with its "use" check box. Every accepted change
// is committed at once: the lists are written into the run's function set
// and parameters and the function-set part of the run's working file is
// saved. The panel answers every event of its two lists: the weight limits
// (1024 functions, 100 UDFs), the questions that protect the run's models
// (while the per-user option "CheckedMenus"/"1049" is not 0; the host drops
// the models on "ConsistencyBroken"), the script editor for new and edited
// script functions and the default function set of the run's template.
//
// The window (FunctionsPanelWidget) only holds the controls; the rules are
// in ctlFunctions. Handlers do nothing while events are suspended, and the
// panel suspends itself while it fills its controls from a run.

#include "TAL4BaseControl/functions/FunctionTable.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Dictionary.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QTabWidget;

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

class ctlFunctionList;
class FunctionsPanelWidget;

class ctlFunctions : public qlm::Object,
                     public std::enable_shared_from_this<ctlFunctions>,
                     public TALInterfaces::IPanel,
                     public TALInterfaces::IConstructor,
                     public CoreInterfaces::IWindow,
                     public IPanelEventSource {
public:
    static constexpr std::int32_t kFunctionLimit = 1024;
    static constexpr std::int32_t kUdfLimit = 100;

    ctlFunctions();
    ~ctlFunctions() override;
    ctlFunctions(const ctlFunctions&) = delete;
    ctlFunctions& operator=(const ctlFunctions&) = delete;

    FunctionsPanelWidget* panel() const { return widget_; }
    QWidget* widget() const override;
    const std::shared_ptr<TAL4objs::Run>& run() const { return run_; }

    bool Enabled() const { return enabledFlag_; }
    void setEnabled(bool RHS) { enabledFlag_ = RHS; }
    std::int16_t CurrentFunctionSetType() const { return currentType_; }
    // Namespace "FF" (type 0) or "UDF" (type 1), element "FunctionSet"; empty texts otherwise.
    TALInterfaces::DictionaryKey FunctionSetKey(std::int32_t type) const;
    void ResetAll();
    void Reset(std::int32_t type);
    // The selected tab; -1 when there is none.
    std::int32_t status() const;
    // Initialises the panel again from the run; 40001 when that fails.
    void Restore(const std::shared_ptr<TAL4objs::Run>& run, const qlm::Variant& parameter);

    // IConstructor: params(0) the run, params(1) a text (not used).
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool IsActive() const override { return isActive_; }
    void setIsActive(bool RHS) override { isActive_ = RHS; }
    bool ModelRequired() const override { return false; }
    std::string Status() const override;
    std::string FeatureName() const override { return "Functions"; }
    bool SuspendEvents() const override { return suspended_; }
    void setSuspendEvents(bool RHS) override;
    void Clear() override {}
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IPanelEventSource
    void SetPanelHost(const std::weak_ptr<IPanelEventHost>& host) override { host_ = host; }

    // The commit of every accepted change.
    void Commit();

private:
    friend class FunctionsPanelWidget;
    class ListEvents;

    void raise(const std::string& event, qlm::VariantArray& args);
    void initRun(const std::shared_ptr<TAL4objs::Run>& run);
    void writeToRun();
    ctlFunctionList& list(std::int32_t type) const;
    QCheckBox& useBox(std::int32_t type) const;

    // The rules of the lists' events.
    bool limitReached(std::int32_t type, bool strictlyAbove) const;
    void showLimit(std::int32_t type) const;
    bool warningsOn() const;
    bool ask(const std::string& question) const;
    bool functionUsed(std::int32_t index) const;
    bool arityKeepsModels(std::int32_t arity) const;
    void consistencyBroken();
    bool editScript(std::int32_t type, TAL4objs::FunctionItem& item, bool isNew);
    void loadDefaults();

    void onTabChanged();
    void onUseMathFunctions();
    void onUseUdfs();

    std::shared_ptr<TAL4objs::Run> run_;
    std::shared_ptr<TALInterfaces::IDictionary> parameters_;
    std::weak_ptr<IPanelEventHost> host_;
    QPointer<FunctionsPanelWidget> widget_;
    std::unique_ptr<ListEvents> mathEvents_, udfEvents_;
    std::int16_t currentType_ = 0;
    bool initialised_ = false;
    bool isActive_ = false;
    bool enabledFlag_ = true;
    std::int32_t suspendCount_ = 0;
    bool suspended_ = false;
};

// The panel's window; its controls are reachable for tests.
class FunctionsPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit FunctionsPanelWidget(ctlFunctions& owner);

    QTabWidget* tcFunctionSetType = nullptr;
    QWidget* picMathFunctions = nullptr;
    QWidget* picUDFs = nullptr;
    QCheckBox* chkUseMathFunctions = nullptr;
    QCheckBox* chkUseUdfFunctions = nullptr;
    ctlFunctionList* ctlMathFuncs = nullptr;
    ctlFunctionList* ctlUdfFuncs = nullptr;
    // The script editor's window icons, keyed "DDF" and "UDF".
    std::map<std::string, QIcon> imlScriptIcons;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    ctlFunctions& owner_;
};

}  // namespace TAL4BaseControl
