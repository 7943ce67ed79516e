#pragma once
// The scoring panel ("Scoring"): the run's current model applied to new
// records, from a database table through the data tree or from a delimited
// text file through the data selector, one output line per record in a text
// file, the first records in the results grid.
//
// The window (ScoringPanelWidget) holds the controls; every rule lives in
// ctlScoring, so a test drives the panel through its buttons. A run of
// Start raises BeforeScoringStarts and always ends with FinishedScoring,
// Start enabled and Stop disabled, whatever failed in between; failures
// are reported and no summary is shown for a run that did not score.
//
// Settings kept in the run: "scoring#OutputContent", "scoring#Separator",
// "1#dtb_1" (the output path), "scoring#DataTree" and "scoring#TextFile"
// (the two source controls' states). A run that still holds the single
// "scoring#" of older files has it read by the control whose state it is.

#include "TAL4BaseControl/shared/PanelBase.h"
#include "TAL4BaseControl/scoring/ScoringHelpers.h"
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

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace DataParts {
class DataSelector;
class DataTree;
}  // namespace DataParts
namespace DataPartsLib {
class SimpleTextFileEventArgs;
}
namespace GridControl {
class RecordGrid;
}
namespace ScriptControl {
class IScriptControl;
}
namespace TAL4objs {
class Run;
}
namespace TALInterfaces {
class IDataSet;
}

namespace TAL4BaseControl {

class ctlScoring;

class ScoringPanelWidget : public PanelWindow<ctlScoring> {
public:
    explicit ScoringPanelWidget(ctlScoring& owner);

    QTabWidget* tcMain = nullptr;
    QWidget* picDatabase = nullptr;
    DataParts::DataTree* dtTree = nullptr;
    QWidget* picText = nullptr;
    QGroupBox* frSourceFile = nullptr;
    DataParts::DataSelector* dsText = nullptr;
    QGroupBox* frOutput = nullptr;
    std::map<int, QLabel*> lblReportTitles;  // 0 "Output:", 1 "Sample No:", 2 "Content:", 3 "Path:", 4 "Separator:"
    QLabel* lblSampleNo = nullptr;
    QPushButton* cmdFileOutput = nullptr;
    QComboBox* cmbPath = nullptr;
    QComboBox* cmbContent = nullptr;
    QComboBox* cmbSepOut = nullptr;
    QCheckBox* chkLogistic = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdStop = nullptr;
    QLineEdit* txtOutput = nullptr;
    GridControl::RecordGrid* dgData = nullptr;
    QLineEdit* txtLegend = nullptr;
};

class ctlScoring : public PanelBase<ctlScoring, ScoringPanelWidget>,
                   public TALInterfaces::IConstructor,
                   public TALInterfaces::IClipboard {
public:
    // What the Yes/No/Cancel question about an existing output file answers
    // and what the output-file dialog returns (tests put their own in place;
    // the defaults are the message display and QFileDialog).
    using FileChooser = std::function<std::string(QWidget* owner)>;

    ctlScoring();
    ~ctlScoring() override;

    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    std::int32_t SelectedTab() const;
    void setSelectedTab(std::int32_t index);
    bool StopRequested() const { return stop_; }

    // The set-up with the run.
    void Init(const std::shared_ptr<TAL4objs::Run>& run);
    void SaveSettings();
    void ReadSettings();
    void SetUpResultsGrid(std::string header, std::string separator);

    // What a person does on the panel.
    void ClickStart();
    void ClickStop() { stop_ = true; }
    void ClickFileOutput();
    void ClickLogistic();

    // Called after every record with its number (tests stop a run here).
    void setRecordHook(std::function<void(std::int64_t)> hook) { recordHook_ = std::move(hook); }

    // IConstructor: params(0) the run.
    qlm::Variant Init(const qlm::VariantArray& params) override;

    // IPanel
    bool ModelRequired() const override { return true; }
    std::string Status() const override { return std::to_string(SelectedTab()); }
    std::string FeatureName() const override { return "Scoring"; }
    void Clear() override;
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;

    // IClipboard
    void Cut() override {}
    void Copy() override;
    void Paste() override {}
    bool Supports(std::int32_t command) const override;
    std::string GetCaption(std::int32_t) const override { return "&Copy Data"; }

private:
    friend class ScoringPanelWidget;
    friend class PanelWindow<ctlScoring>;
    void Layout();
    void LoadPathHistory();
    bool CheckTextFileColumns();
    void describeFile(DataPartsLib::SimpleTextFileEventArgs& e);
    bool CheckOutputFile(const std::string& inputPath);
    void LoadModel();
    std::shared_ptr<LogisticScoring> StartLogistic();
    static ScoringHelpers::EvaluateOptions recordOptions(TALInterfaces::IDataSet& set, std::int32_t content,
                                                         const std::string& separator);
    void ApplyModelToRecordset();
    void ApplyModelToFile();
    // Evaluates one record and shows it; true when Stop was pressed.
    bool scoreRecord(const ScoringHelpers::EvaluateOptions& options, ScoringHelpers::ScoringRecord& values,
                     ScoringOutputFile& output, LogisticScoring* services, bool logic, std::int64_t record,
                     std::string& value);
    void showRecord(std::int64_t record, const std::string& value, bool force);
    std::string outputTitle(const std::string& separator) const;
    std::string text(const std::string& key) const;
    std::string textFormat(const std::string& key, const qlm::Variant& value) const;
    void prompt(const std::string& message) const;
    void onContentOrSeparatorChanged();
    void onHidden() {}  // the panel keeps its run while hidden

    std::shared_ptr<ScriptControl::IScriptControl> sctModel_;
    FileChooser chooser_;
    std::function<void(std::int64_t)> recordHook_;
    std::int64_t lastShown_ = 0;
    bool stop_ = false;
    bool initialised_ = false;
};

}  // namespace TAL4BaseControl
