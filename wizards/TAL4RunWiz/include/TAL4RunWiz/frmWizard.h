#pragma once
// The one window of both run wizards. In its new-run mode (0) it collects a
// run name, a problem category, a data source type, the time-series settings,
// a training set and an optional testing set on three pages; in its
// change-data-set mode (1) it collects one replacement set on the training
// page. The loaded data lives in two in-memory sets that the wizard classes
// read after a modal show. Controls bound to run parameters carry the Qt
// dynamic properties "Tag" (element), "DataMember" (namespace) and
// "DataField" (type code); numeric "Tag"s of other widgets are ids of the
// library's string table.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4RunWiz/WaitForm.h"
#include "TALInterfaces/DataSetEvents.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace DataParts {
class DataSelector;
class DataSetBrowser;
class DataTree;
}  // namespace DataParts
namespace DataPartsLib {
class DataTreeEventArgs;
class SimpleTextFileEventArgs;
}
namespace TALInterfaces {
class IDataSet;
}
namespace TAL4objs {
class Run;
}
namespace qlm {
class Error;
}

namespace TAL4RunWiz {

class frmWizard : public QDialog {
    Q_OBJECT
public:
    enum Button { navHelp = 0, navCancel = 1, navBack = 2, navNext = 3, navFinish = 4 };

    explicit frmWizard(QWidget* parent = nullptr);
    ~frmWizard() override;

    // ---- what the wizard classes use, in their calling order
    std::shared_ptr<CoreInterfaces::IErrorHandler> WizardErrorHandler() const { return errorHandler_; }
    void WizardErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler> handler);
    std::int32_t FormMode();
    void FormMode(std::int32_t mode);
    void SetDataSourceType(std::int32_t sourceType);
    void ChooseCategory(std::int32_t category);
    void SetupChangeMode(std::int32_t setType, std::int32_t category, bool adding);
    void LoadTimeSeriesSettings(TAL4objs::Run& run);
    // exec() of the loaded form; true when the user finished.
    bool ShowModal();
    bool Finished() const { return finished_; }
    // Index 1 or 2; any other raises 9.
    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index);
    std::string GetDataPath(std::int32_t index);
    std::int32_t CurrentCategory();
    std::int32_t GetTerminalCount(std::int32_t index);
    QLineEdit* txtRunName() const { return txtRunName_; }
    QLineEdit* txtEmbeddDim() const { return txtEmbeddDim_; }
    // The bound controls are the form's own widgets: ParamsShared walks the form.

    // ---- the form's own members
    void Locked(bool locked);
    bool IsLocked() const { return locked_; }
    void Clear();
    // Lays out page i for a position in twips and hands back the one used.
    void SizeControls(std::int32_t page, double& position);
    void ResetDataSet(std::int32_t setType);
    std::int32_t SelectedSourceType() const;
    void SelectedSourceType(std::int32_t value);
    bool EventsSuspended() const { return suspendCount_ > 0; }
    void EventsSuspended(bool suspend);
    bool PreviewLoadedData(std::int32_t setType);
    bool CategoryIsTimeSeries() { return CurrentCategory() == 2; }
    bool NoCategorySelected() const;
    bool IsTestingMode() const;
    std::int32_t TestingSampleCount() const;
    bool IsDataView0() const { return dataView() == 0; }
    bool IsDataView1() const { return dataView() == 1; }
    bool IsDataView2() const { return dataView() == 2; }
    void EnableTimeSeries(bool enabled);
    void SetStep(std::int32_t page);
    void UpdateNavButtons(std::int32_t page);
    void ShowDependentVariable(std::int32_t setType);
    void ShowDependentVariables();  // both data pages, whenever Finish is re-checked
    void SetTitle(std::int32_t page);
    std::int32_t CurrentPage() const { return currentPage_; }

    // ---- page checks
    bool ValidateStep(std::int32_t step);
    bool CheckDataSet(std::int32_t setType, bool silent);
    bool CheckTextFile(std::int32_t setType);
    bool ValidateRunName();
    bool ValidateTimeSeriesFields();
    bool CheckTimeSeries();
    std::int32_t TimeSeriesRowCount();
    bool CanGoNext(std::int32_t setType);
    bool CanFinish();

    // ---- help
    void ShowWizardHelp();
    // The page the help shows (the help file or the fallback); empty when none.
    std::string HelpPage();
    // The guide's page of the wizard's page in view (relative to the help folder).
    QString HelpTopic() const;

    // ---- controls, for the wizards and the tests
    QFrame* fraStep(int i) const { return fraStep_.at(static_cast<std::size_t>(i)); }
    QPushButton* cmdNav(int i) const { return cmdNav_.at(static_cast<std::size_t>(i)); }
    QComboBox* cmbCategoria() const { return cmbCategoria_; }
    QComboBox* cmbDataSourceType() const { return cmbDataSourceType_; }
    QComboBox* cmbTimeSeriesMode() const { return cmbTimeSeriesMode_; }
    QComboBox* cmbTimeSeriesFormat() const { return cmbTimeSeriesFormat_; }
    QLineEdit* txtDelayTime() const { return txtDelayTime_; }
    QLineEdit* txtTestingSamples() const { return txtTestingSamples_; }
    QCheckBox* chkShowIntro() const { return chkShowIntro_; }
    QCheckBox* chkUseTestingSet() const { return chkUseTestingSet_; }
    QGroupBox* frTimeSeries() const { return frTimeSeries_; }
    QLabel* lblStep(int i) const { return lblStep_.at(static_cast<std::size_t>(i)); }
    QLabel* lblErrors(int i) const { return lblErrors_.at(static_cast<std::size_t>(i)); }
    // Under the preview: which column becomes the dependent variable.
    QLabel* lblDependent(int i) const { return lblDependent_.at(static_cast<std::size_t>(i)); }
    QLabel* lblTSData() const { return lblTSData_; }
    QLabel* picTimeSeriesLabel() const { return picTimeSeriesLabel_; }
    DataParts::DataSelector* dsText(int i) const { return dsText_.at(static_cast<std::size_t>(i)); }
    DataParts::DataTree* dtTree(int i) const { return dtTree_.at(static_cast<std::size_t>(i)); }
    DataParts::DataSetBrowser* dsBrowser(int i) const { return dsBrowser_.at(static_cast<std::size_t>(i)); }
    QFrame* imgSplitter(int i) const { return imgSplitter_.at(static_cast<std::size_t>(i)); }
    QFrame* picSplitter(int i) const { return picSplitter_.at(static_cast<std::size_t>(i)); }
    ProgressPanel* picProgress() const { return picProgress_; }
    WaitForm& progress() { return wait_; }

    // Twips of the design and the screen's pixels (15 twips a pixel).
    static int px(double twips);
    static double twips(int pixels);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SetEvents;
    friend class SetEvents;

    void build();
    void buildIntroPage();
    void buildDataPage(int i);
    void ensureLoaded();
    void loadForm();
    void unloadForm();
    void formResize();
    int dataView() const;
    int innerHeightTwips() const;
    double firstSplitterPosition() const;
    std::string setName(std::int32_t setType);

    // handlers
    void cmdNav_Click(int index);
    void chkShowIntro_Click();
    void cmbCategoria_Click();
    void cmbDataSourceType_Click();
    void cmbTimeSeriesMode_Click();
    void cmbTimeSeriesFormat_Click();
    bool numberField_KeyPress(int key);
    void ClearAllSets();
    void dsText_FileSelected(int index, DataPartsLib::SimpleTextFileEventArgs& e);
    void dsText_ClearData(int index);
    void dtTree_ShowData(int index, DataPartsLib::DataTreeEventArgs& e);
    void dtTree_SelectedColumnsChanged(int index);
    // Whether a request of the tree is for all rows of its chosen columns.
    static bool RequestsChosenColumns(DataParts::DataTree& tree, const DataPartsLib::DataTreeEventArgs& e);
    void dtTree_ClearData(int index);
    void updateButtonsAfterCheck(int index);
    void cmdStop_Click();

    // loading
    bool ShowData(const std::string& path, std::int32_t separator, bool hasLabels, std::int32_t setType,
                  std::int32_t dataType);
    // Loads the typed records of a database selection into the set of the type.
    bool ShowRecords(std::vector<double> values, std::int32_t columns, const std::vector<std::string>& labels,
                     std::int32_t setType);
    void ShowLoadedSize(TALInterfaces::IDataSet& set, std::int32_t setType);
    // path: the data file whose load failed, if any (its separator and labels row).
    void reportLoadError(const qlm::Error& error, std::int32_t setType, const std::string& path = {},
                         std::int32_t separator = 0, bool hasLabels = false);
    bool handled(const qlm::Error& error, const char* context);
    void clearPage(int index);
    void BeforeDataLoad(int page, TALInterfaces::IParseEventArgs* e);
    void RecordParsed(int page, TALInterfaces::IRecordParsedEventArgs& e);
    void AfterDataLoad(int page, bool loaded);
    void DataLoadCancelled(int page);

    std::shared_ptr<CoreInterfaces::IErrorHandler> errorHandler_;
    std::int32_t formMode_ = 0;
    std::int32_t currentPage_ = -1;
    bool nextAllowed_ = false;
    bool finished_ = false;
    std::int32_t suspendCount_ = 0;
    std::int32_t changeSetType_ = 1;
    std::int32_t category_ = 0;  // m_Category, copied when a load begins
    bool loaded_ = false;
    bool loading_ = false;
    bool unloaded_ = false;
    bool helpReady_ = false;
    std::string helpFile_;
    bool showIntro_ = false;
    bool dragging_ = false;

    std::shared_ptr<TALInterfaces::IDataSet> m_TrainingSet;
    std::shared_ptr<TALInterfaces::IDataSet> m_TestingSet;
    std::array<std::shared_ptr<TALInterfaces::IDataSet>, 3> m_DataSets;  // [1] and [2]
    std::array<std::unique_ptr<SetEvents>, 3> events_;
    std::array<std::shared_ptr<TALInterfaces::IDataSet>, 3> subscribed_;  // the sets whose events come here
    // The settings the reshaped series in slot 2 was made with.
    struct Reshape {
        std::int32_t embedding;
        std::int32_t delay;
        std::int32_t testing;
        bool operator==(const Reshape&) const = default;
    };
    std::optional<Reshape> reshaped_;

    // lock memory
    bool locked_ = false;
    std::array<bool, 5> navEnabled_{};
    bool picNavEnabled_ = true;
    std::array<bool, 3> textEnabled_{};
    std::array<bool, 3> treeEnabled_{};

    std::array<QFrame*, 3> fraStep_{};
    std::array<QLabel*, 3> lblTitle_{};
    std::array<QLabel*, 3> lblStep_{};
    std::array<QPushButton*, 5> cmdNav_{};
    QFrame* picNav_ = nullptr;
    std::array<QFrame*, 2> line1_{};
    QLabel* lblHeading_ = nullptr;
    QLabel* imgStep_ = nullptr;
    QLineEdit* txtRunName_ = nullptr;
    QComboBox* cmbCategoria_ = nullptr;
    QComboBox* cmbDataSourceType_ = nullptr;
    QGroupBox* frTimeSeries_ = nullptr;
    std::array<QLabel*, 4> lblTS_{};
    QLineEdit* txtEmbeddDim_ = nullptr;
    QLineEdit* txtDelayTime_ = nullptr;
    QComboBox* cmbTimeSeriesMode_ = nullptr;
    QLineEdit* txtTestingSamples_ = nullptr;
    QCheckBox* chkShowIntro_ = nullptr;
    QCheckBox* chkUseTestingSet_ = nullptr;
    std::array<QLabel*, 3> lblField_{};
    std::array<DataParts::DataSelector*, 3> dsText_{};
    std::array<DataParts::DataTree*, 3> dtTree_{};
    std::array<DataParts::DataSetBrowser*, 3> dsBrowser_{};
    std::array<QLabel*, 3> lblErrors_{};
    std::array<QLabel*, 3> lblDependent_{};
    std::array<QFrame*, 3> imgSplitter_{};
    std::array<QFrame*, 3> picSplitter_{};
    QComboBox* cmbTimeSeriesFormat_ = nullptr;
    QLabel* picTimeSeriesLabel_ = nullptr;
    QLabel* lblTSData_ = nullptr;
    ProgressPanel* picProgress_ = nullptr;
    WaitForm wait_;
};

}  // namespace TAL4RunWiz
