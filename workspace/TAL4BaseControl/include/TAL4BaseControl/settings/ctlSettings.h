#pragma once
// The settings panel ("Settings"): the run's general settings, fitness
// function, genetic-operator rates and random numerical constants on four
// tabs. Every control that carries a setting is bound to one run parameter
// through its "DataMember", "Tag" and "DataField" properties; the panel
// reads the run's parameters into its controls and writes them all back
// after every accepted change. Edits that make the run's models meaningless
// are confirmed (while the per-user option "CheckedMenus"/"1049" is 1) and
// reported to the host as "ConsistencyBroken"; the host drops the models.
//
// The window (SettingsPanelWidget) only holds the controls; every rule lives
// in ctlSettings. Handlers do nothing while events are suspended, and the
// panel suspends itself around every fill of its controls.

#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

class SettingsPanelWidget;

class ctlSettings : public qlm::Object,
                    public std::enable_shared_from_this<ctlSettings>,
                    public TALInterfaces::IPanel,
                    public TALInterfaces::IConstructor,
                    public TALInterfaces::IClipboard,
                    public CoreInterfaces::IWindow,
                    public CoreInterfaces::IBaseSetter,
                    public IPanelEventSource {
public:
    ctlSettings();
    ~ctlSettings() override;
    ctlSettings(const ctlSettings&) = delete;
    ctlSettings& operator=(const ctlSettings&) = delete;

    SettingsPanelWidget* panel() const { return widget_; }
    QWidget* widget() const override;
    const std::shared_ptr<TAL4objs::Run>& run() const { return run_; }

    bool Enabled() const { return enabledFlag_; }
    void setEnabled(bool RHS) { enabledFlag_ = RHS; }
    void ReinitFunctionFrame();

    // IConstructor: params(0) the run, params(1) a text (not used).
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool IsActive() const override { return isActive_; }
    void setIsActive(bool RHS) override;
    bool ModelRequired() const override { return false; }
    std::string Status() const override;
    std::string FeatureName() const override { return "Settings"; }
    bool SuspendEvents() const override { return suspended_; }
    void setSuspendEvents(bool RHS) override;
    void Clear() override;
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t command) const override;
    std::string GetCaption(std::int32_t) const override { return "Copy"; }

    // IBaseSetter: "ReinitFunctionFrame" and "Enabled" by name.
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t callType,
                  const qlm::Variant& params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t callType, const qlm::Variant& params = {}) override;
    bool Exists(const std::string& key, std::int32_t callType) override;

    // IPanelEventSource
    void SetPanelHost(const std::weak_ptr<IPanelEventHost>& host) override { host_ = host; }

    // The deferred time-series update (1000 ms).
    QTimer& timeSeriesTimer() { return tmrUpdateTS_; }
    void fireTimeSeriesUpdate() { onTimeSeriesTimer(); }

private:
    friend class SettingsPanelWidget;
    void raise(const std::string& event, qlm::VariantArray& args);
    void raise(const std::string& event);

    void initRun(const std::shared_ptr<TAL4objs::Run>& run, const std::string& status);
    void SetupControls();
    void RefreshControls();
    void ReadParameters();
    void SaveToRun();
    void MarkChanged();
    void InvalidateModels();
    bool ConfirmInvalidation(const std::string& subject);
    bool AskToProceed(const std::string& message);
    void UpdateDefaultsButton();

    void FillProblemCategories();
    void FillLinkingFunctions(std::int32_t category);
    void ShowStoredLinkingFunction();
    void FillFitnessFunctions(std::int32_t category);
    void ApplyCategoryLayout();
    void ApplyLinkingFunctionLayout();
    void ApplyFitnessFunctionLayout();
    void ApplyComplexityIncreaseState();
    void SyncFieldLabels();
    void SyncFieldSpinners();
    void ClampMaxComplexity();
    void ShowTimeSeriesFields(bool visible);
    void UpdateChromosomeSize();
    void ClearCustomFitnessFunction();
    void PrepareTestingPredictions();
    void RestoreTimeSeriesSettings();
    void ResetGeneticOperators();
    void ResetNumericalConstants();
    void EnableNumericalConstants(bool enabled);
    void syncField(std::int32_t index);

    // Handlers.
    void onTabChanged();
    void onOpValChanged(std::int32_t index);
    void onUpDownChanged(std::int32_t index);
    void onSamplesReset(std::int32_t which);
    void onCategoryClick();
    void onLinkFunctionClick();
    void onTimeSeriesModeClick();
    void onTimeSeriesTimer();
    void onErrorTypeClick();
    void onParsimonyClick();
    void onAGCClick();
    void onSaveHistoryClick();
    void onCustomFitnessChanged();
    void onTestFunction();
    void onGeneOpChanged(std::int32_t index);
    void onGeneOpsValidate();
    void onUseNCsClick();
    void onNCValsChanged(std::int32_t index);
    void onNCncsChanged();
    void onNCnscChanged();
    void onNCTypeClick();
    void onNCGeneOpChanged(std::int32_t index);
    void onDefaults();

    std::shared_ptr<TAL4objs::Run> run_;
    std::weak_ptr<IPanelEventHost> host_;
    QPointer<SettingsPanelWidget> widget_;
    QTimer tmrUpdateTS_;
    bool initialised_ = false;
    bool isActive_ = false;
    bool enabledFlag_ = true;
    std::int32_t suspendCount_ = 0;
    bool suspended_ = false;
};

// The panel's window; its controls are reachable for tests.
class SettingsPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanelWidget(ctlSettings& owner);

    QTabWidget* tcSettings = nullptr;
    QWidget* picGeneral = nullptr;
    QWidget* picFitnessFunction = nullptr;
    QWidget* picGenOperators = nullptr;
    QWidget* picNumConsts = nullptr;

    std::map<std::int16_t, QLineEdit*> txtOpVals;
    std::map<std::int16_t, QLabel*> lblOpVals;
    std::map<std::int16_t, QScrollBar*> vsOpVals;
    std::array<QLabel*, 2> lblOpValsSp{};
    QComboBox* cmbCategoria = nullptr;
    QComboBox* cmbLinkFunction = nullptr;
    QComboBox* cmbTimeSeriesMode = nullptr;
    QLabel* lblTimeSeriesMode = nullptr;
    QCheckBox* chkAGC = nullptr;
    QCheckBox* chkSaveHistory = nullptr;
    QLabel* chromSize = nullptr;
    QLabel* maxAr = nullptr;
    std::map<std::int16_t, QPushButton*> cmdSamplesReset;

    QComboBox* cmbErrorType = nullptr;
    QLabel* lblErrorType = nullptr;
    QCheckBox* chkWithParsimony = nullptr;
    QGroupBox* frCustFunc = nullptr;
    QPlainTextEdit* txtCustomFitnessFunction = nullptr;
    QPlainTextEdit* txtErrors = nullptr;
    QPushButton* cmdTestFunction = nullptr;

    std::array<QLineEdit*, 8> txtGeneOps{};
    std::array<QLabel*, 8> lblGeneOps{};

    QCheckBox* chkUseNCs = nullptr;
    QComboBox* cmbNCType = nullptr;
    QLineEdit* txtNCncs = nullptr;
    QScrollBar* vsNCnsc = nullptr;
    std::array<QLineEdit*, 2> txtNCVals{};
    std::array<QLineEdit*, 4> txtNCGeneOps{};
    std::array<QLabel*, 8> lblNC{};

    QPushButton* cmdDefaults = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ctlSettings& owner_;
};

}  // namespace TAL4BaseControl
