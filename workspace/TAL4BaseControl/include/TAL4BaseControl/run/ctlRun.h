#pragma once
// The run panel: the stop condition and the run buttons on top, the
// progress and best-of-run labels on the left with the sub-program chart, and
// on the right the status strip, the variable-usage panel, the dynamics chart
// and the curve-fitting or run-size chart. The workspace hosts it as the
// panel "Run" (IPanel); the run state and its logic live in RunController.
//
// Labels and charts are repainted at most every RunController::kPaintInterval
// while a run goes on; the engine gets the continue state on every report.
#include "TAL4BaseControl/run/RunController.h"

#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QHideEvent;
class QResizeEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qlmtCharts {
class RTChart;
class BarChart;
class BlockPanel;
class ChartSurface;
}  // namespace qlmtCharts

namespace TAL4BaseControl {

class RunPanelWidget;

class ctlRun : public qlm::Object,
               public TALInterfaces::IPanel,
               public TALInterfaces::IConstructor,
               public CoreInterfaces::IWindow,
               public std::enable_shared_from_this<ctlRun> {
public:
    explicit ctlRun(QWidget* parent = nullptr);
    ~ctlRun() override;
    ctlRun(const ctlRun&) = delete;
    ctlRun& operator=(const ctlRun&) = delete;

    RunController& controller() { return *controller_; }
    RunPanelWidget* panel() const { return widget_; }
    QWidget* widget() const override;

    // IConstructor: params(0) the run, params(1) a view text.
    qlm::Variant Init(const qlm::VariantArray& params) override;
    void InitRun(const std::shared_ptr<TAL4objs::Run>& run);

    // IPanel
    bool IsActive() const override { return active_; }
    void setIsActive(bool RHS) override { active_ = RHS; }
    bool ModelRequired() const override { return false; }
    std::string Status() const override { return {}; }
    std::string FeatureName() const override { return "Run"; }
    bool SuspendEvents() const override { return controller_->EventsSuspended(); }
    void setSuspendEvents(bool RHS) override;
    void Clear() override;
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

private:
    std::unique_ptr<RunController> controller_;
    QPointer<RunPanelWidget> widget_;
    bool active_ = false;
};

// The panel's window; its controls are reachable for tests.
class RunPanelWidget : public QWidget, public IRunView {
    Q_OBJECT
public:
    RunPanelWidget(RunController& controller, QWidget* parent = nullptr);
    ~RunPanelWidget() override;

    // Fills the lists for the run's category (the panel's own run when none is given).
    void InitCombos(const TAL4objs::Run* run = nullptr);
    // The usage panel's colouring as its popup entry would set it, as a
    // command: not announced again (the announcement comes back as this
    // command).
    void ToggleUsageMode(std::int32_t popupIndex);
    // IRunView
    void refresh(bool force) override;
    void pumpEvents() override;
    void stripChanged() override;
    void runStateChanged() override;
    QWidget* dialogOwner() override { return this; }

    QComboBox* cmbStopCondition = nullptr;
    QLineEdit* txtStopValue = nullptr;
    QComboBox* cmbLeftCharts = nullptr;
    QComboBox* cmbRightCharts = nullptr;
    QPushButton* cmdEvolve = nullptr;
    QPushButton* cmdOptimize = nullptr;
    QPushButton* cmdSimplify = nullptr;
    QPushButton* cmdStop = nullptr;
    std::array<QLabel*, RunController::kValueCount> lblVal{};
    QLabel* lblActualGeneration = nullptr;
    QLabel* lblThirdCaption = nullptr;
    QLabel* lblReportTitle = nullptr;  // "R-square" or "Accuracy" in the best-of-run table
    std::array<QLabel*, 4> lblConfMatrix{};
    QLabel *lblTrainFitness = nullptr, *lblTrainRsquare = nullptr, *lblTrainMaxFitness = nullptr,
           *lblTestFitness = nullptr, *lblTestRsquare = nullptr, *lblTestMaxFitness = nullptr;
    qlmtCharts::RTChart* rtDynamics = nullptr;
    qlmtCharts::RTChart* rtCurveFitting = nullptr;
    qlmtCharts::RTChart* rtSizes = nullptr;
    qlmtCharts::BarChart* chrtProgLengths = nullptr;
    qlmtCharts::BarChart* chrtSizes = nullptr;
    qlmtCharts::BarChart* chrtFitnesses = nullptr;
    qlmtCharts::BarChart* chrtProgTotLength = nullptr;
    qlmtCharts::BlockPanel* bpUsage = nullptr;

    // How many times labels and charts were painted from the controller.
    std::int64_t paints() const { return paints_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupCharts();
    void setupRealTimeCharts();
    void fitCurveAxisToModel();
    void setupBarCharts();
    void feedCharts();
    void showViews();
    void layoutCharts();
    std::array<qlmtCharts::ChartSurface*, 8> boundCharts() const;
    void saveChartStates(TALInterfaces::IDictionary& parameters);
    void loadChartStates(TAL4objs::Run& run);

    RunController& ctl_;
    QWidget* right_ = nullptr;
    // What the charts were last given.
    struct Shown {
        std::vector<double> model, allFitnesses;
        std::vector<std::int32_t> geneSizes, allSizes, usage;
        std::int32_t totalSize = -1;
    } shown_;
    std::int64_t setups_ = -1, barSetups_ = -1;
    std::size_t fedDynamics_ = 0, fedSizes_ = 0;
    std::int32_t bestIndex_ = 0, averageIndex_ = 1, thirdIndex_ = 2;
    std::int64_t paints_ = 0;
    bool syncing_ = false;
    bool usageCommand_ = false;
};

}  // namespace TAL4BaseControl
