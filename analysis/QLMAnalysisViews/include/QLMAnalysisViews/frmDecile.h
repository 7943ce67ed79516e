#pragma once
// The modal analysis window over one run: the choices of model, data set and
// bucket count, the report tables, the chart tabs, the statistics, and the
// progress of a calculation. It is the view of the three presenter triads of
// the calculation library; the presenters call it back through the view
// contracts while they run.

#include "QLMAnalysis/Contracts.h"
#include "QLMAnalysisViews/PropertyGrid.h"
#include "QLMAnalysisViews/Reports.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QFrame;
class QMenu;
class QAction;
class QRadioButton;
class QStackedWidget;

namespace TAL4objs {
class Run;
}

namespace QLMAnalysisViews {

class ReportGrid;
class ReportView;
class GroupedReportView;
class PropertyGridView;
class QuantileChart;
class TrendlineChart;
class ROCChart;
class CutoffChart;
class GainsChart;
class LiftChart;
class SlopeChart;
class LogisticFitChart;
class ConfusionMatrix;

class frmDecile : public QDialog,
                  public qlm::Object,
                  public QLMAnalysis::IListener,
                  public QLMAnalysis::DecileLoadViewInter,
                  public QLMAnalysis::ModelChangedViewInter,
                  public QLMAnalysis::CalculateViewInter {
    Q_OBJECT
public:
    explicit frmDecile(QWidget* parent = nullptr);
    ~frmDecile() override;

    // Fills the choices for the run; pSelected is the command id of the view
    // the user chose, which picks the first report tab.
    void Init(const std::shared_ptr<TAL4objs::Run>& pRun, std::int32_t pSelected);

    void SetListener(const qlm::ObjectPtr& listener) override;

    // decile load
    void SelectDataSet(std::int32_t pDataSet) override;
    void SetDecileTable(const QLMAnalysis::VariantGrid& pValues) override;
    void SetModels(const std::vector<std::string>& pText, const std::vector<std::int32_t>& pItemData,
                   std::int32_t pSelectedId) override;
    // model changed
    void SetModelBuckets(std::int32_t pBuckets) override;
    // calculation
    void CurrentModelChanged(const qlm::ObjectPtr& pModel) override;
    void SetCalculationMode() override;
    void ClearProperties() override;
    void SetCalculationMessage(const std::string& pMessage) override;
    void SetTotalRows(std::int32_t pTotalRows) override;
    void NotifyProgress(std::int32_t pCurrentRow) override;
    void CalculationCancelled() override;
    bool GetUserCancelled() override { return userCancelled_; }
    std::int32_t GetModelId() override;
    void SetIdleMode() override;
    void SetDecileResults(std::int32_t pCalculatedRows, const QLMAnalysis::VariantGrid& pResults) override;
    void SetDecileWeightedLinearRegression(double pSlope, double pIntercept, double pRSquare,
                                           bool pIsInverted) override;
    void ShowBucketValueError(const std::string& pError) override;
    std::string GetBuckets() override;
    void SetBuckets(std::int32_t pBuckets) override;
    std::int32_t GetDataSet() override;
    void ShowROC(const QLMAnalysis::DoubleGrid& pROCResults, double pAUC, std::int32_t pThresholdId) override;
    void ShowCutoffPoints(const QLMAnalysis::DoubleGrid& pResults) override;
    void SetLogOddsStats(double pSlope, double pIntercept, double pRSquare, bool pIsInverted) override;
    void ShowSlopeInterceptChart(const QLMAnalysis::VariantGrid& pValues) override;
    void SetProbabilities(const QLMAnalysis::DoubleGrid& pResults) override;
    void SetZeroOnes(const QLMAnalysis::DoubleGrid& pResults) override;
    void SetGainsChart(const QLMAnalysis::VariantGrid& pResults, double& pAUCGain, double& pRankingQuality) override;
    void SetLiftChart(const QLMAnalysis::VariantGrid& pResults, const std::vector<double>& pStats) override;
    void SetConfusionMatrix(const std::vector<std::int32_t>& pConfMatrix, const QLMAnalysis::LongGrid& pConfMatrixPerBucket,
                            const std::vector<std::int32_t>& pROCConfMatrix,
                            const QLMAnalysis::LongGrid& pROCConfMatrixPerBucket) override;
    void SetDecileStats(const QLMAnalysis::VariantList& pStats) override;
    void SetROCStats(const QLMAnalysis::VariantList& pStats) override;
    void SetConfMatrixStats(const QLMAnalysis::VariantList& pStats, const QLMAnalysis::VariantList& pROCStats) override;
    void InvalidateModelFitness(std::int32_t pModelId, std::int32_t pDataSet) override;
    void SetCalculationErrorsCount(std::int32_t pCount) override;
    void ShowError(const std::string& pMessage) override;

    // One analysis of the current choices.
    void Calculate();

    // For tests and the control: the window's state and parts.
    bool IsLoading() const { return loading_; }
    bool IsCalculating() const { return calculating_; }
    std::int32_t LastBuckets() const { return lastBuckets_; }
    std::int32_t LastModelId() const { return lastModelId_; }
    std::int32_t LastDataSet() const { return lastDataSet_; }
    const std::vector<std::shared_ptr<IDataReport>>& Reports() const { return reports_; }
    ReportGrid* Grid() const { return grid_; }
    const PropertyGridAdapter* Properties() const { return propertyGrid_.get(); }
    // How many calculations have started since the window opened.
    int CalculationsStarted() const { return calculationsStarted_; }
    // The dummy points of the last logistic fit, thinned to the configured count.
    const QLMAnalysis::DoubleGrid& DummyPoints() const { return dummyPoints_; }
    // The confusion-matrix item chosen: 0 "ROC", 1 "Logistic".
    std::int32_t ConfMatrixItem() const;
    // The pop-up menus of the grid and of the property grid.
    QMenu* TableMenu() const { return mnuTable_; }
    QMenu* PropertiesMenu() const { return ctxProperties_; }
    GroupedReportView* GroupedGrid() const { return rcGrouped_; }

    // The quantile chart's point of bucket n (from 1) was clicked: the grid
    // selects row n - 1 while the quantile report shows.
    void QuantilePointSelected(std::int32_t bucket);

    // The charts of the chart tabs.
    QuantileChart* QuantileChartControl() const { return chQuantile_; }
    TrendlineChart* TrendChartControl() const { return trendChart_; }
    ROCChart* ROCChartControl() const { return rcChart_; }
    CutoffChart* CutoffChartControl() const { return chCutoff_; }
    GainsChart* GainsChartControl() const { return chGains_; }
    LiftChart* LiftChartControl() const { return chLift_; }
    SlopeChart* SlopeChartControl() const { return chSlope_; }
    LogisticFitChart* LogisticFitChartControl() const { return lfChart_; }
    ConfusionMatrix* ConfusionMatrixControl() const { return confMatrix_; }

signals:
    // Each progress report, after the window has shown it (before it yields).
    void progressShown(int currentRow);
    // A row of the quantile report was selected: the quantile chart shows
    // the point of that index.
    void quantileRowSelected(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setChoicesEnabled(bool enabled);
    void activate();
    void announceModelChoice();
    void clearResults();
    void reportTabChanged();
    void chartTabChanged();
    void showProperties();
    void centreProgress();
    QLabel* legendValue(int tab, const char* caption);
    void buildCharts();
    void resetCharts();
    void saveSynchro();
    void showHelp();
    void showTableMenu(const QPoint& at);
    void copySelectedRows();
    void showGroupBox(bool shown);
    void groupByChosen();
    void applyGrouping();
    void gridColumnsChanged();
    void gridSelectionChanged();
    void confMatrixTypeClicked(int item);
    void matrixModeClicked(int mode);
    void showConfigurationFaults();
    std::shared_ptr<frmDecile> self();

    std::shared_ptr<TAL4objs::Run> run_;
    std::int32_t selected_ = 0;
    bool loading_ = false;
    bool calculating_ = false;
    bool userCancelled_ = false;
    bool activated_ = false;
    std::int32_t lastBuckets_ = -1;
    std::int32_t lastDataSet_ = -1;
    std::int32_t lastModelId_ = -1;
    int calculationsStarted_ = 0;
    std::vector<std::shared_ptr<IDataReport>> reports_;
    std::unique_ptr<PropertyGrid> properties_;
    std::unique_ptr<PropertyGridAdapter> propertyGrid_;
    std::string calculationMessage_;
    std::weak_ptr<QLMAnalysis::DecileLoadViewEvents> decileLoadEvents_;
    std::weak_ptr<QLMAnalysis::CalculateViewEvents> calculateEvents_;
    std::weak_ptr<QLMAnalysis::ModelChangedViewEvents> modelChangedEvents_;

    QComboBox* cmbBuckets_ = nullptr;
    QComboBox* cmbDataset_ = nullptr;
    QComboBox* cmbModels_ = nullptr;
    QCheckBox* chkSynchro_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QTabBar* ssReports_ = nullptr;
    ReportGrid* grid_ = nullptr;
    ReportView* rcDecile_ = nullptr;
    QTabWidget* ssCharts_ = nullptr;
    PropertyGridView* pgProperties_ = nullptr;
    QStatusBar* sbStatus_ = nullptr;
    QFrame* picProgress_ = nullptr;
    QLabel* lblProgress_ = nullptr;
    QProgressBar* pBar_ = nullptr;
    QPushButton* cmdStop_ = nullptr;
    std::vector<std::vector<std::pair<std::string, QLabel*>>> legends_;
    QLMAnalysis::DoubleGrid dummyPoints_;
    std::vector<std::string> configurationFaults_;
    std::set<std::string> shownFaults_;

    QStackedWidget* gridStack_ = nullptr;
    GroupedReportView* rcGrouped_ = nullptr;
    QFrame* grpGroupBox_ = nullptr;
    QComboBox* cmbGroupBy_ = nullptr;
    QString groupCaption_;  // the column the user groups by; empty: none
    QMenu* mnuTable_ = nullptr;
    std::vector<QAction*> mnuTableCopy_;
    QMenu* ctxProperties_ = nullptr;
    std::vector<QAction*> mnuProperties_;

    // The chart tabs: the charts and the options beside them.
    QuantileChart* chQuantile_ = nullptr;
    TrendlineChart* trendChart_ = nullptr;
    ROCChart* rcChart_ = nullptr;
    CutoffChart* chCutoff_ = nullptr;
    GainsChart* chGains_ = nullptr;
    LiftChart* chLift_ = nullptr;
    SlopeChart* chSlope_ = nullptr;
    LogisticFitChart* lfChart_ = nullptr;
    ConfusionMatrix* confMatrix_ = nullptr;
    QRadioButton* optQuantiles_[2] = {};
    // The confusion matrix: "Table"/"Distribution" and "ROC" (0)/"Logistic" (1).
    QRadioButton* optMatrix_[2] = {};
    QRadioButton* optConfMatrixType_[2] = {};
    QCheckBox* ckCutoffNormalized_ = nullptr;
    QCheckBox* chkShowPoints_ = nullptr;
    // The logistic-fit chart can redraw its dummy points once its first result has come.
    bool chartAdapterMade_ = false;
    // A click on a quantile bar is selecting its grid row.
    bool pointFromChart_ = false;
};

}  // namespace QLMAnalysisViews
