#pragma once
// The history panel ("History"): the run's best-so-far models, one row of a
// check-box list per model (name, generation, program size, training and
// testing fitness and R-square or accuracy), above it the best values of the
// listed models and the current model's maximum fitness. A click or check on
// a row makes that model current (saved as the models' selection); a click
// on a column header sorts the rows, largest first on the first click, and
// the direction flips with every click.
//
// Test Current, Test All and Refresh All evaluate the listed models again
// through the engine bridge (DLLcomm.TestModel, this panel being its
// ITestTarget: TestUpdateScreen per record, TestEnd with the results) under
// a wait form with Stop. The window (HistoryPanelWidget) only holds the
// controls; every rule lives in ctlHistory.

#include "TAL4BaseControl/shared/PanelBase.h"
#include "TAL4BaseControl/engine/TestTarget.h"
#include "TAL4BaseControl/shared/WaitForms.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace TAL4objs {
class Run;
}
namespace TAL4UtilitiesUI {
class HistoryList;
}

namespace TAL4BaseControl {

// The engine bridge of a re-test: DLLcomm.Init and DLLcomm.TestModel unless
// a test puts its own in their place.
struct HistoryTestingBridge {
    std::function<void(ITestTarget*, const std::shared_ptr<TAL4objs::Run>&)> Init;
    std::function<void(std::int32_t setType, std::int32_t algorithm)> TestModel;
};
void setHistoryTestingBridge(HistoryTestingBridge bridge);
void resetHistoryTestingBridge();

class ctlHistory;

// The controls of the panel; no signals of its own.
class HistoryPanelWidget : public PanelWindow<ctlHistory> {
public:
    explicit HistoryPanelWidget(ctlHistory& owner);

    QWidget* frTop = nullptr;
    std::map<int, QPushButton*> cmdResAction;  // 0 "Test Current", 1 "Test All", 2 "Refresh All"
    std::map<int, QLabel*> lblReportTitles;    // 7 "Training", 8 "Testing"
    QLabel* lblCapFitness = nullptr;
    QLabel* lblCapRsquare = nullptr;
    QLabel* Label1 = nullptr;
    std::map<int, QLabel*> lblFitness;  // 1 training, 2 testing
    std::map<int, QLabel*> lblRsquare;
    std::map<int, QLabel*> lblMaxFitness;
    QWidget* frHist = nullptr;
    QTreeWidget* lstModels = nullptr;
    QMenu* mnuCopyMain = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuPrint = nullptr;
};

class ctlHistory : public PanelBase<ctlHistory, HistoryPanelWidget>,
                   public TALInterfaces::IConstructor,
                   public TALInterfaces::IClipboard,
                   public TALInterfaces::IPrintable,
                   public CoreInterfaces::IBaseSetter,
                   public ITestTarget {
public:
    ctlHistory();
    ~ctlHistory() override;

    frmWait* waitForm() const { return waitDialog_.get(); }
    const TAL4UtilitiesUI::HistoryList* historyList() const { return history_.get(); }

    // Public members. newRun forgets the listed models (and their order):
    // the next fill lists the run's models as they are now.
    void newRun();
    void Refresh() { FillModelList(); }
    void TestUpdateScreen(std::int32_t record, std::int32_t& continueFlag);
    void TestEnd(std::vector<double>& results);

    // What a person does on the panel.
    void ClickRow(int row);                 // a click on a row (0-based)
    void ClickHeader(int column);           // a click on a column header (1-based)
    void ClickAction(int index);            // cmdResAction: 0 Test Current, 1 Test All, 2 Refresh All
    bool HasTesting() const;
    std::int32_t SetType() const { return setType_; }

    // IConstructor: params(0) the run.
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool ModelRequired() const override { return true; }
    std::string Status() const override { return {}; }
    std::string FeatureName() const override { return "History"; }
    void Clear() override;
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t command) const override;
    std::string GetCaption(std::int32_t command) const override;

    // IPrintable
    bool CanPrint() const override { return run_ != nullptr; }
    std::string PrintCaption() const override { return "&Print History"; }
    void PrintContents() override;

    // IBaseSetter: the host's late-bound calls ("newRun", "Refresh", "Enabled").
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t callType,
                  const qlm::Variant& params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t callType, const qlm::Variant& params = {}) override;
    bool Exists(const std::string& key, std::int32_t callType) override;

    // ITestTarget
    Kind targetKind() const override { return Kind::History; }
    void UpdateScreen(std::int32_t record, double, std::int32_t, std::int32_t& flag) override
    {
        TestUpdateScreen(record, flag);
    }
    void End(std::vector<double>& results) override { TestEnd(results); }

private:
    friend class HistoryPanelWidget;
    friend class PanelWindow<ctlHistory>;

    void AddColumns();
    void FillModelList();
    void SelectHistoryModel(QTreeWidgetItem& row);
    void UncheckAllItems();
    void NotifyModelsChanged();
    void SizeModelColumns();
    void Layout();
    bool TestListedModels(std::int32_t setType, const std::string& titlePrefix);
    void testCurrentModel(const std::string& title);
    void openWaitForm(const std::string& text);
    void onItemChanged(QTreeWidgetItem* item);
    void onHidden();
    bool isFFOrTS() const;

    std::shared_ptr<TAL4UtilitiesUI::HistoryList> history_;
    std::unique_ptr<frmWait> waitDialog_;
    bool cancelled_ = false;
    std::int32_t setType_ = 0;
    bool sortToggle_ = false;
    bool filling_ = false;       // the fill writes check boxes: no user change
    bool testEnded_ = false;     // TestEnd came for the model under test
    // Hidden while the models are tested (from inside the engine's
    // callbacks): the run goes once the tests are over.
    bool testing_ = false;
    bool releaseAfterTests_ = false;
    bool testStored_ = false;    // and its results were kept
    std::vector<std::string> failedTests_;
    QTreeWidgetItem* checkedByClick_ = nullptr;  // a check-box click also reports a click on its row
};

}  // namespace TAL4BaseControl
