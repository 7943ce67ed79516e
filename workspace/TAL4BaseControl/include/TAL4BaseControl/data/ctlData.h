#pragma once
// The data panel ("Data"): the run's two data sets on two tabs (training and
// testing set; for a time-series run the transformed and the original
// series), each in a grid and in two charts, the number of samples used for
// evolution, the number of inputs (or the embedding dimension), and the
// buttons Refresh, Reset, Change Data Set and Remove Data Set.
//
// ctlData holds every rule; DataPanelWidget only holds the controls. The
// grid is a QTableView over DataGridModel, which reads the current set where
// the view looks, so a set of any size is browsed to its last row; its
// vertical scroll bar's value (0-based, one step per row) is the charts'
// first row. Lengths of the layout are twips (15 a pixel), computed by the
// pure ArrangeDataPanel.
//
// Replacing, adding and removing a set: the change-data-set wizard
// ("TAL4RunWiz.ChangeSetWiz", called by name) after the source-kind dialog
// frmDataSourceType, whose last choice is kept per user ("Data",
// "LastDataSource").

#include "TAL4BaseControl/shared/PanelBase.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Error.h"
#include "qlm/Object.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTableView;

namespace ChartControl {
class DataChart;
}
namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

// ---- layout (twips) ------------------------------------------------------------------

struct TwipRect {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TwipRect&) const = default;
};

// The controls' positions and sizes; what ArrangeDataPanel does not set
// keeps the value it is given.
struct DataPanelGeometry {
    TwipRect tcData, dgData, vsData, hsData, picIntersection, cmbFakeChartView;
    std::array<TwipRect, 3> chart;
    std::array<TwipRect, 2> caption, view;
    TwipRect frGeneral, frControls, frChangeSet;
    // The design values of a new panel.
    static DataPanelGeometry design();
};

// Lays the panel out for its size W x H: charts 0 and 1 take part when shown;
// captionWidths are the caption texts' widths in the panel's font. Single-
// precision arithmetic, each step on what the steps before set.
DataPanelGeometry ArrangeDataPanel(DataPanelGeometry g, double W, double H, bool chart0Shown, bool chart1Shown,
                                   const std::array<double, 2>& captionWidths);

// ---- the grid's model ------------------------------------------------------------------

// Column 0 numbers the rows (1-based); column j >= 1 shows data column
// ColumnOf(j). Cells are read from the set when the view asks for them.
class DataGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The set, the rows shown (at most the set's rows) and the column headers.
    void Fill(std::shared_ptr<TALInterfaces::IDataSet> set, std::int32_t rows, std::vector<QString> headers);
    void Clear();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The cell text as the grid shows it (row and column of the grid, row 0
    // the first data row).
    QString text(int row, int column) const;
    const std::shared_ptr<TALInterfaces::IDataSet>& set() const { return set_; }

private:
    std::shared_ptr<TALInterfaces::IDataSet> set_;
    std::int32_t rows_ = 0;
    std::int32_t columns_ = 0;
    std::vector<QString> headers_;
};

// ---- the source-kind dialog ------------------------------------------------------------

class frmDataSourceType : public QDialog {
public:
    explicit frmDataSourceType(QWidget* parent = nullptr);
    bool TextDataSource() const;
    void setTextDataSource(bool value);
    bool accepted = false;
    QRadioButton* optDataSourceType[2] = {nullptr, nullptr};
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

class ctlData;

class DataPanelWidget : public PanelWindow<ctlData> {
public:
    explicit DataPanelWidget(ctlData& owner);

    QWidget* tcData = nullptr;  // the tab control: its strip and the page
    QTabBar* tabStrip = nullptr;
    QTableView* dgData = nullptr;
    DataGridModel* gridModel = nullptr;
    std::array<ChartControl::DataChart*, 3> chrtSamples{};
    std::array<QLabel*, 2> lblChart{};
    std::array<QComboBox*, 2> cmbChartView{};
    QComboBox* cmbFakeChartView = nullptr;
    std::array<QLabel*, 2> lblData{};
    QLineEdit* txtSamples = nullptr;
    QLineEdit* txtTerminalCount = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdChangeSet = nullptr;
    QPushButton* cmdRemoveDataSet = nullptr;
    QWidget* frGeneral = nullptr;
    QWidget* frControls = nullptr;
    QWidget* frChangeSet = nullptr;
    QMenu* mnuCopyMain = nullptr;
    std::array<QAction*, 2> mnuCopy{};  // "Copy All Data", "Copy Selected Column"
    QMenu* ctxChart = nullptr;
    std::array<QAction*, 3> mnuChart{};  // "Copy", a separator, "Print"
    DataPanelGeometry geometry = DataPanelGeometry::design();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class ctlData : public PanelBase<ctlData, DataPanelWidget>,
                public TALInterfaces::IConstructor,
                public TALInterfaces::IClipboard {
public:
    ctlData();
    ~ctlData() override;

    // Public members.
    std::int32_t CurrentSet() const { return currentSet_; }
    void setCurrentSet(std::int32_t setType);
    std::shared_ptr<TALInterfaces::IDataSet> CurrentDataSet();
    bool ChangeDataSet(std::int32_t setType);
    std::int32_t SampleCount() const { return sampleCount_; }
    // The data-set column (0-based) under a grid column; -1 for the
    // row-number column and columns beyond the map.
    std::int32_t gridColumnMap(int gridColumn) const;
    // The first data row (1-based) the grid shows: the charts start there.
    std::int32_t FirstRow() const;
    bool ChartShown(int index) const;

    // IConstructor: params(0) the run.
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool ModelRequired() const override { return false; }
    std::string Status() const override;
    std::string FeatureName() const override { return "Data"; }
    void Clear() override;
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t command) const override { return command == 1; }
    std::string GetCaption(std::int32_t command) const override { return command == 1 ? "&Copy Data" : ""; }

private:
    friend class DataPanelWidget;
    friend class PanelWindow<ctlData>;

    void InitRun(const std::shared_ptr<TAL4objs::Run>& run);
    void LoadDataSets(std::shared_ptr<TALInterfaces::IDataSet> training,
                      std::shared_ptr<TALInterfaces::IDataSet> testing, std::int32_t setType);
    void AssignDataSet(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet);
    void ShowDataSet(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet, std::int32_t setType, bool show);
    void ReadSettings(std::int32_t setType);
    void WriteSettings();
    void RefreshSettings();
    void UpdateCaptions();
    void ShowCurrentData();
    void RestoreForChange(std::int32_t setType);
    std::int32_t AskDataSourceType();
    bool RemoveTestingSet();
    void StoreSettings();
    void StoreSettingsAndNotify();
    void DisableControls();
    void EnableControls();
    void InsertTestingTab();
    void RemoveTestingTab();
    void SelectTab(int index);
    std::int32_t SelectedSetType() const;
    std::int32_t Category() const;
    std::int32_t SamplesParameter(std::int32_t setType) const;
    void SaveParameters();

    // Grid and charts.
    void FillDataGrid(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet, std::int32_t sampleCount);
    void SetUpChart(int index);
    void FillChartViewList(int index);
    void RefreshCharts();
    void FillCharts(std::int32_t kind);
    void StyleLogicCharts();
    void ArrangeControls(bool refillGrid);
    void Layout() { ArrangeControls(true); }  // on every resize
    void ArrangeCharts();
    void ShowChart(int index, bool visible);

    // Handlers, as the widget calls them.
    void onChartViewClick(int index);
    void onGridScroll();
    void onChartMenu(int item);
    void onGridMenu(int item);
    void onRefresh();
    void onReset();
    void onChangeSet();
    void onRemoveDataSet();
    void onSamplesChange();
    bool onTabBeforeClick(int index);  // false cancels the selection
    void onTabClick(int index);
    void onHidden();
    void refreshView();

    std::shared_ptr<TALInterfaces::IDictionary> runParameters_;
    std::shared_ptr<TALInterfaces::IDataSet> trainingSet_;
    std::shared_ptr<TALInterfaces::IDataSet> testingSet_;
    std::int32_t currentSet_ = 1;
    bool initialised_ = false;
    std::int32_t sampleCount_ = 0;
    bool scrollBusy_ = false;
    int popupChart_ = 0;
    std::array<bool, 11> chartReady_{};
    std::vector<std::int32_t> gridColumnMap_;
    std::array<QString, 3> chartTag_;  // "1": the chart takes part in the layout
};

}  // namespace TAL4BaseControl
