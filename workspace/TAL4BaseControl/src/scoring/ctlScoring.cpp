/*
 * Scores fresh records with the model of a run and writes the results to a text file and a grid.
 * The constructor builds and wires the widgets, and Init then binds a run, creates the script
 * engine and restores the stored settings, so it has to come before any scoring. ClickStart checks
 * the choices and hands over to ApplyModelToRecordset or ApplyModelToFile, depending on the chosen
 * page. Both load the translated model, prepare the header and grid, and pass their records one by
 * one to scoreRecord. That method evaluates, refreshes the labels and reports stop_, the flag that
 * ends either loop early.
 */
#include "TAL4BaseControl/scoring/ctlScoring.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/scoring/ScoringHelpers.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "DataAccess/DataAccess.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/DataSourceItems.h"
#include "DataParts/DataSelector.h"
#include "DataParts/DataTree.h"
#include "DataParts/LargeSetBrowserWindow.h"
#include "GridControl/RecordGrid.h"
#include "ScriptControl/ScriptControl.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4Utilities/StringShared.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace TAL4BaseControl {

namespace {

// Source name for the errors raised and reported here.
const char* const kObject = "ctlScoring";
// With kHistorySection this names the stored list of output paths: ClickStart adds to it and
// LoadPathHistory reads it, so both must use the same pair.
const char* const kHistoryApp = "TAL4BaseControl";
const char* const kHistorySection = "Scoring_OutputFilePath";
// Layout reckons in twips and converts to pixels with px() when it sets a geometry.
constexpr int kTwips = GridControl::kTwipsPerPixel;
constexpr qint64 kRefreshMs = 30;  // labels and events at most this often during a run
// These two names serve both as the controls' Tag and as the second half of the keys ReadSettings
// looks up. A changed name would no longer match the state already stored in runs.
const char* const kTreeElement = "DataTree";
const char* const kTextElement = "TextFile";

using Suspend = InterfaceHelpers::SuspendScope;

// Marks a control with three properties that tie it to a stored setting. For the tree and the file
// selector the first two are the same pair of names that ReadSettings passes to CreateKey, so they
// have to be changed together.
void bind(QWidget* w, const char* nameSpace, const char* element, const char* dataField)
{
    w->setProperty("DataMember", QString::fromLatin1(nameSpace));
    w->setProperty("Tag", QString::fromLatin1(element));
    w->setProperty("DataField", QString::fromLatin1(dataField));
}

// Integer division drops the remainder, and a negative measure stays negative or becomes 0. Layout
// therefore clamps widths and heights that may fall below zero.
int px(std::int32_t twips) { return twips / kTwips; }

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // An empty search text is found at any position, so the loop below would go on inserting
    // without end.
    if (from.empty()) return text;
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// One field of the header line: a caption that holds the separator (a label
// of two words with the blank as separator) would read as two fields, so
// the separator inside it becomes an underscore.
std::string headerField(const std::string& caption, const std::string& separator)
{
    return replaceAll(caption, separator, "_");
}

// The captions as one header line, one field each.
std::string headerLine(const std::vector<std::string>& captions, const std::string& separator)
{
    // The separator goes between fields, not after the last. With a blank as separator, "Age" and
    // "Net income" become "Age Net_income", which splits back into two fields.
    std::string line;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (i) line += separator;
        line += headerField(captions[i], separator);
    }
    return line;
}

// The same file, whatever path leads to it (relative, through links).
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    // If either path cannot be examined the answer is false, so an output file that does not exist
    // yet never counts as the source.
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Device and inode together identify a file, which the spelling of its path does not.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True for folders as well as for files, since it asks just whether the path can be examined.
// CheckOutputFile relies on unlink to refuse a folder.
bool fileExists(const std::string& path)
{
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0;
}

// A line without its CR LF or LF.
bool readLine(std::istream& in, std::string& line)
{
    // A last line without a line end is still delivered; false means that nothing more could be
    // read, be it the end or an error. ApplyModelToFile tells the two apart with bad().
    if (!std::getline(in, line)) return false;
    // The files are opened in binary mode, so the CR of a CR LF pair arrives as part of the line
    // and would stick to the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Deletes a temporary file when the run ends.
struct TempFile {
    // Empty as long as there is nothing to delete.
    std::string path;
    ~TempFile()
    {
        if (!path.empty()) std::remove(path.c_str());
    }
};

// Fetches the data set that gives the column count, labels and separators. It raises error 91
// rather than return null, so callers use the result without a test.
std::shared_ptr<TALInterfaces::IDataSet> trainingSet(TAL4objs::Run& run)
{
    auto set = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(1));
    if (!set) qlm::raise(91, kObject, "The run has no training data set.");
    return set;
}

}  // namespace

// ---- the window --------------------------------------------------------------------------

ScoringPanelWidget::ScoringPanelWidget(ctlScoring& owner) : PanelWindow(owner)
{
    setObjectName(QStringLiteral("ctlScoring"));
    tcMain = new QTabWidget(this);
    tcMain->setObjectName(QStringLiteral("tcMain"));

    // The two source pages belong to the panel from the start (hidden until
    // the set-up hands them to the tab control), so that they go with it
    // even when the panel was never set up.
    picDatabase = new QWidget(this);
    picDatabase->hide();
    picDatabase->setObjectName(QStringLiteral("picDatabase"));
    dtTree = new DataParts::DataTree(picDatabase);
    dtTree->setObjectName(QStringLiteral("dtTree"));
    auto* dbLayout = new QVBoxLayout(picDatabase);
    dbLayout->setContentsMargins(2, 2, 2, 2);
    dbLayout->addWidget(dtTree);

    picText = new QWidget(this);
    picText->hide();
    picText->setObjectName(QStringLiteral("picText"));
    frSourceFile = new QGroupBox(QStringLiteral(" Source File "), picText);
    frSourceFile->setObjectName(QStringLiteral("frSourceFile"));
    dsText = new DataParts::DataSelector(frSourceFile);
    dsText->setObjectName(QStringLiteral("dsText"));
    auto* sourceLayout = new QVBoxLayout(frSourceFile);
    sourceLayout->addWidget(dsText);
    sourceLayout->addStretch(1);

    frOutput = new QGroupBox(QStringLiteral(" Output File  "), this);
    frOutput->setObjectName(QStringLiteral("frOutput"));
    auto* grid = new QGridLayout(frOutput);
    grid->setHorizontalSpacing(8);
    const char* const titles[] = {"Output:", "Sample No:", "Content:", "Path:", "Separator:"};
    // The array order is not the order on screen: the grid rows below pick the captions by index,
    // for example index 3, "Path:", for row 0. Inserting a title in the middle shifts those
    // indexes.
    for (int i = 0; i < 5; ++i) lblReportTitles[i] = new QLabel(QString::fromLatin1(titles[i]), frOutput);
    cmbPath = new DataParts::WideningComboBox(frOutput);
    cmbPath->setObjectName(QStringLiteral("cmbPath"));
    cmbPath->setEditable(true);
    cmbPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cmbPath->setMinimumContentsLength(20);
    cmbPath->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    bind(cmbPath, "1", "dtb_1", "8");
    cmdFileOutput = new QPushButton(QStringLiteral("..."), frOutput);
    cmdFileOutput->setObjectName(QStringLiteral("cmdFileOutput"));
    cmdFileOutput->setFixedWidth(cmdFileOutput->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    cmbContent = new QComboBox(frOutput);
    cmbContent->setObjectName(QStringLiteral("cmbContent"));
    // The item data, not the position or the caption, is what the scoring code reads: "0" writes
    // the inputs and the output, "1" the output alone.
    cmbContent->addItem(QStringLiteral("Independent variables plus output"), QStringLiteral("0"));
    cmbContent->addItem(QStringLiteral("Output only"), QStringLiteral("1"));
    bind(cmbContent, "scoring", "OutputContent", "3");
    cmbSepOut = new QComboBox(frOutput);
    cmbSepOut->setObjectName(QStringLiteral("cmbSepOut"));
    bind(cmbSepOut, "scoring", "Separator", "3");
    chkLogistic = new QCheckBox(QStringLiteral("Logistic Regression"), frOutput);
    chkLogistic->setObjectName(QStringLiteral("chkLogistic"));
    cmdStart = new QPushButton(QStringLiteral("Start"), frOutput);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStop = new QPushButton(QStringLiteral("Stop"), frOutput);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    lblSampleNo = new QLabel(frOutput);
    lblSampleNo->setObjectName(QStringLiteral("lblSampleNo"));
    txtOutput = new QLineEdit(frOutput);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setReadOnly(true);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(cmbPath, 1);
    pathRow->addWidget(cmdFileOutput);
    grid->addWidget(lblReportTitles[3], 0, 0);
    grid->addLayout(pathRow, 0, 1);
    grid->addWidget(lblReportTitles[2], 1, 0);
    grid->addWidget(cmbContent, 1, 1);
    grid->addWidget(lblReportTitles[4], 2, 0);
    grid->addWidget(cmbSepOut, 2, 1);
    grid->addWidget(chkLogistic, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 1);
    grid->addWidget(lblReportTitles[1], 5, 0);
    grid->addWidget(lblSampleNo, 5, 1);
    grid->addWidget(lblReportTitles[0], 6, 0);
    grid->addWidget(txtOutput, 6, 1);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);

    dgData = new GridControl::RecordGrid(this);
    dgData->setObjectName(QStringLiteral("dgData"));
    txtLegend = new QLineEdit(this);
    txtLegend->setObjectName(QStringLiteral("txtLegend"));
    txtLegend->setReadOnly(true);
    txtLegend->setFrame(false);
    // The frame and the tab control are siblings whose areas overlap, so the frame has to be
    // lifted above the pages.
    frOutput->raise();
}

// ---- the panel ---------------------------------------------------------------------------

ctlScoring::ctlScoring()
{
    widget_ = new ScoringPanelWidget(*this);
    ScoringPanelWidget& w = *widget_;
    w.dtTree->setScoring(true);
    // The tree's right-click menus show the rows of a table or of the chosen
    // columns in a window of their own.
    w.dtTree->setShowContextMenus(true);
    DataParts::LargeSetBrowserWindow::PairWith(*w.dtTree);
    w.dsText->setScoring(true);
    // Start stays disabled until there is something to score: a file is picked, the chosen columns
    // change, or Init finds a restored source.
    w.cmdStart->setEnabled(false);
    w.cmdStop->setEnabled(false);
    w.dtTree->setDataMember("scoring");
    w.dsText->setDataMember("scoring");
    bind(w.dtTree, "scoring", kTreeElement, "8");
    bind(w.dsText, "scoring", kTextElement, "8");

    // describeFile fills the event's row and column counts in place, so it has to run inside this
    // handler, while the selector still waits for them.
    QObject::connect(w.dsText, &DataParts::DataSelector::FileSelected, w.dsText,
                     [this](QObject*, DataPartsLib::SimpleTextFileEventArgs& e) {
                         describeFile(e);
                         widget_->cmdStart->setEnabled(true);
                     });
    QObject::connect(w.dtTree, &DataParts::DataTree::SelectedColumnsChanged, w.dtTree,
                     [this](QObject*, const DataParts::DataTree::EventArgsPtr&) {
                         // The error is reported here because an exception must not leave a slot
                         // and travel through Qt's event loop.
                         try {
                             SaveSettings();
                         } catch (const qlm::Error& e) {
                             ReportError(e, kObject, "dtTree_SelectedColumnsChanged");
                         }
                         widget_->cmdStart->setEnabled(true);
                     });
    // The grid has another place and width on each page, so a change of page needs a new layout.
    QObject::connect(w.tcMain, &QTabWidget::currentChanged, &w, [this](int) { Layout(); });
    QObject::connect(w.cmbContent, &QComboBox::currentIndexChanged, &w, [this](int) { onContentOrSeparatorChanged(); });
    QObject::connect(w.cmbSepOut, &QComboBox::currentIndexChanged, &w, [this](int) { onContentOrSeparatorChanged(); });
    // The box shows the end of a long path; its tooltip shows the whole path,
    // however it came there (typed, picked, chosen in the dialog or restored).
    QObject::connect(w.cmbPath, &QComboBox::editTextChanged, &w,
                     [this](const QString& path) { widget_->cmbPath->setToolTip(path); });
    // The buttons' handlers are entry points (GuardedSlot).
    QObject::connect(w.chkLogistic, &QCheckBox::clicked, &w,
                     GuardedSlot(kObject, "chkLogistic_Click", [this] { ClickLogistic(); }));
    QObject::connect(w.cmdFileOutput, &QPushButton::clicked, &w,
                     GuardedSlot(kObject, "cmdFileOutput_Click", [this] { ClickFileOutput(); }));
    QObject::connect(w.cmdStart, &QPushButton::clicked, &w, GuardedSlot(kObject, "cmdStart_Click", [this] { ClickStart(); }));
    QObject::connect(w.cmdStop, &QPushButton::clicked, &w, GuardedSlot(kObject, "cmdStop_Click", [this] { ClickStop(); }));
}

ctlScoring::~ctlScoring()
{
    // SetUpResultsGrid leaves a pointer to this grid with the scoring helpers. It is withdrawn
    // before the window goes, and just when it is still ours, so that a grid registered by another
    // panel stays in place.
    if (ScoringHelpers::gridIs(widget_ ? widget_->dgData : nullptr)) ScoringHelpers::SetResultsGrid(nullptr);
    releaseWindow();
}

// Gives 0 for the database page and 1 for the text page, the values ClickStart chooses the source
// by. While the panel is not initialised, or the tab control has no current page (-1), the answer
// is 0.
std::int32_t ctlScoring::SelectedTab() const
{
    if (!initialised_ || !widget_) return 0;
    return widget_->tcMain->currentIndex() < 0 ? 0 : widget_->tcMain->currentIndex();
}

void ctlScoring::setSelectedTab(std::int32_t index)
{
    if (!initialised_ || !widget_) return;
    // An index outside the existing pages is ignored and the current page stays.
    if (index >= 0 && index < widget_->tcMain->count()) widget_->tcMain->setCurrentIndex(index);
}

// Without resources the key itself is returned, so a message still shows something that can be
// traced.
std::string ctlScoring::text(const std::string& key) const
{
    if (auto resources = Library::resources()) return resources->GetString(key);
    return key;
}

std::string ctlScoring::textFormat(const std::string& key, const qlm::Variant& value) const
{
    if (auto resources = Library::resources()) return resources->GetStringFormat(key, {value});
    // The fallback keeps the value visible: key "CALC_MSG_005" with 3 gives "CALC_MSG_005 3".
    return key + " " + value.toText();
}

void ctlScoring::prompt(const std::string& message) const
{
    TAL4Utilities::Prompt box;
    box.PromptInfo(message);
}

// ---- set-up ------------------------------------------------------------------------------

void ctlScoring::Init(const std::shared_ptr<TAL4objs::Run>& run)
{
    Hourglass wait;
    try {
        // Filling and resetting the boxes below fires their change signals. While events are
        // suspended onContentOrSeparatorChanged returns at once, so the defaults set here are not
        // written over the settings of the run.
        Suspend suspend(*this);
        ScoringPanelWidget& w = *widget_;
        // The pages are handed over on the first call; a later Init with another run finds both
        // there and adds nothing.
        if (w.tcMain->count() < 2) {
            w.tcMain->insertTab(0, w.picDatabase, QStringLiteral("Databases"));
            w.tcMain->insertTab(1, w.picText, QStringLiteral("Text Files"));
            // The pages' controls (on the left) come first on Tab, then the
            // output's, as the eye reads them.
            QWidget* last = nullptr;
            // The focus chain is a ring, so the walk ends when it comes back to the tab control.
            // What remains in last is the final page control that Tab can reach, and the output's
            // controls are chained on behind it.
            for (QWidget* x = w.tcMain->nextInFocusChain(); x && x != w.tcMain; x = x->nextInFocusChain())
                if ((w.picDatabase->isAncestorOf(x) || w.picText->isAncestorOf(x)) && (x->focusPolicy() & Qt::TabFocus))
                    last = x;
            for (QWidget* next : std::initializer_list<QWidget*>{w.cmbPath, w.cmdFileOutput, w.cmbContent, w.cmbSepOut,
                                                                  w.chkLogistic, w.cmdStart, w.cmdStop, w.txtOutput,
                                                                  w.dgData, w.txtLegend}) {
                if (last) QWidget::setTabOrder(last, next);
                last = next;
            }
        }
        TabAppearance::Apply(*w.tcMain, kObject);
        Clear();
        // Comes after Clear, so a null run still leaves the panel emptied.
        if (!run) qlm::raise(91, kObject, "Object variable not set");
        run_ = run;
        // Each Init creates a new engine without any model in it. LoadModel puts the code in at
        // every start, so a model changed since then is picked up.
        sctModel_ = ScriptControl::create();
        sctModel_->SetLanguage("JScript");
        sctModel_->SetAllowUI(false);
        sctModel_->SetTimeout(0);
        w.cmbSepOut->clear();
        const char* const separators[] = {"Space", "Tab", "Comma", "Semicolon", "Pipe"};
        // The item data is the number that SeparatorToString turns into the separator's text when
        // scoring starts, so the order of the names must agree with those numbers.
        for (int i = 0; i < 5; ++i) w.cmbSepOut->addItem(QString::fromLatin1(separators[i]), QString::number(i));
        // The defaults go in before ReadSettings, so that a run without stored settings shows the
        // first entries.
        w.cmbContent->setCurrentIndex(0);
        w.cmbSepOut->setCurrentIndex(0);
        // The history is loaded before the settings: filling the list puts back the text that
        // stood in the box, and a path stored in the run then replaces it.
        LoadPathHistory();
        ReadSettings();
        // Falls back to the first entry if the restored settings left none chosen.
        if (w.cmbContent->currentIndex() < 0) w.cmbContent->setCurrentIndex(0);
        w.cmbContent->setEnabled(true);

        // Logistic scoring: a function-finding run with a two-class target,
        // and the analysis library there to compute the probabilities.
        bool binary = false;
        if (run_->ProblemCategory() == 0) {
            if (auto* lr = InterfaceHelpers::AsLRServices(run_->GetDataSet(1))) binary = lr->IsBinary();
        }
        // The reason is asked for just when the target has two classes; an empty reason means that
        // the library can be used. The same text then serves as the tooltip that explains a
        // disabled box.
        const std::string missing = binary ? ScoringHelpers::LogisticUnavailableReason() : std::string();
        w.chkLogistic->setEnabled(binary && missing.empty());
        w.chkLogistic->setToolTip(!binary ? QStringLiteral("Only for function-finding runs with a two-class target.")
                                          : QString::fromStdString(missing));
        // A restored source can be scored at once.
        w.cmdStart->setEnabled(w.dsText->Connection() != nullptr || w.dtTree->Inputs() != nullptr);
    } catch (const qlm::Error& e) {
        // ReportError returns false when the error is not dealt with and has to go on to the
        // caller. The throw would skip the Layout at the end, so it is done here first.
        if (!ReportError(e, kObject, "Init")) {
            Layout();
            throw;
        }
    }
    Layout();
}

void ctlScoring::LoadPathHistory()
{
    QComboBox* list = widget_->cmbPath;
    // Clearing the list also empties the edit field, so the text is kept and put back at the end.
    // ClickStart can thus reload the history after a run without losing the path.
    const QString typed = list->currentText();
    list->clear();
    try {
        if (auto entries = TAL4Utilities::RegistryShared().GetList(kHistoryApp, kHistorySection))
            for (std::size_t i = 1; i <= entries->count(); ++i)
                list->addItem(QString::fromStdString(entries->item(i).toText()));
    } catch (const qlm::Error&) {
    }
    // The first item added to an empty box becomes the current one and fills the edit field.
    // Taking the choice away keeps an old path from looking like the user's.
    list->setCurrentIndex(-1);
    list->setEditText(typed);
}

void ctlScoring::ReadSettings()
{
    if (!run_ || !run_->Parameters()) return;
    ScoringPanelWidget& w = *widget_;
    TALInterfaces::IDictionary& parameters = *run_->Parameters();
    TAL4UtilitiesUI::ParamsShared().ReadParams(parameters, {w.cmbContent, w.cmbSepOut, w.cmbPath, w.dtTree, w.dsText});
    // Older runs keep one state under "scoring#": the control whose state it is takes it.
    if (parameters.Find(parameters.CreateKey("scoring", ""))) {
        // Value() takes no key and gives the entry of the last Find, so the text is copied before
        // the two searches below move on.
        const std::string old = parameters.Value().Value.toText();
        const bool treeStored = parameters.Find(parameters.CreateKey("scoring", kTreeElement));
        const bool textStored = parameters.Find(parameters.CreateKey("scoring", kTextElement));
        try {
            // A control that has a state of its own keeps it; the old shared state goes to the one
            // whose format it has. If it cannot be read, the control is left as it is and the run
            // still opens.
            if (!treeStored && w.dtTree->IsTypeOf(old)) w.dtTree->FromString(old);
            else if (!textStored && w.dsText->IsTypeOf(old)) w.dsText->FromString(old);
        } catch (const std::exception&) {
        }
    }
}

// Puts the settings into the parameters of the run in memory; without a run or parameters nothing
// is stored. ClickStart later saves the run itself.
void ctlScoring::SaveSettings()
{
    widget_->dtTree->setDataMember("scoring");
    widget_->dsText->setDataMember("scoring");
    if (!run_ || !run_->Parameters()) return;
    ScoringPanelWidget& w = *widget_;
    TAL4UtilitiesUI::ParamsShared().UpdateAddParams({w.cmbContent, w.cmbSepOut, w.cmbPath, w.dtTree, w.dsText},
                                                    *run_->Parameters());
}

void ctlScoring::onContentOrSeparatorChanged()
{
    // Changes made by Init and Clear are not the user's and must not be saved.
    if (eventsSuspended_) return;
    try {
        SaveSettings();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmbContent_Click");
    }
}

// ---- the panel contract ------------------------------------------------------------------

qlm::Variant ctlScoring::Init(const qlm::VariantArray& params)
{
    if (params.empty()) qlm::raise(9, kObject, "Subscript out of range");
    // An object of another type becomes null in the cast, and the Init called next raises error 91
    // for it.
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
    Init(run);
    return {};
}

void ctlScoring::Clear()
{
    Suspend suspend(*this);
    ScoringPanelWidget& w = *widget_;
    w.dtTree->Clear();
    w.dsText->Clear();
    w.cmbPath->setEditText(QString());
    // An empty box has no entry 0, which is the case before the first Init for the separators.
    if (w.cmbContent->count()) w.cmbContent->setCurrentIndex(0);
    if (w.cmbSepOut->count()) w.cmbSepOut->setCurrentIndex(0);
    w.cmdStop->setEnabled(false);
    w.chkLogistic->setChecked(false);
}

// Sets the panel up on the first call and just activates it on later ones. If Init throws,
// initialised_ stays false and the next call tries again.
void ctlScoring::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string& pText)
{
    if (!initialised_) {
        Init(std::dynamic_pointer_cast<TAL4objs::Run>(pRun));
        initialised_ = true;
    }
    // Has to come after initialised_ is set, since setSelectedTab does nothing before that. A text
    // other than "0" or "1" leaves the page as it is.
    if (pText == "0" || pText == "1") setSelectedTab(pText == "1" ? 1 : 0);
    isActive_ = true;
}

void ctlScoring::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    if (commandId != -13) return;
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
}

bool ctlScoring::Supports(std::int32_t command) const
{
    // The sample label doubles as the sign that there are results: showRecord fills it and
    // ClickStart clears it. Copy makes the same test.
    return command == 1 && run_ && widget_ && !widget_->lblSampleNo->text().isEmpty();
}

void ctlScoring::Copy()
{
    try {
        if (widget_->lblSampleNo->text().isEmpty()) return;
        // A failed copy is dropped silently; the results themselves are not touched.
        ClipBoardHelpers::CopyGridText(*widget_->dgData, -1);
    } catch (...) {
    }
}

// ---- layout ------------------------------------------------------------------------------

void ctlScoring::Layout()
{
    // Works in twips and runs on a change of page and after Init. Before Init there are no pages,
    // which is the third case for the grid below.
    if (!widget_) return;
    try {
        ScoringPanelWidget& w = *widget_;
        const int W = w.width() * kTwips, H = w.height() * kTwips;
        w.tcMain->setGeometry(px(100), px(100), std::max(0, px(W - 250)), std::max(0, px(H - 250)));
        const int tabHeight = w.tcMain->height() * kTwips;
        w.picDatabase->setMinimumHeight(0);
        w.dtTree->setMinimumHeight(std::max(0, px(tabHeight - 600 - 30)));
        // The source pages are 4800 twips wide, or as wide as the selector
        // needs in this font; the output frame keeps 200 twips right of them.
        const int pageWidth = std::max(4800, (w.dsText->sizeHint().width() + 40) * kTwips);
        w.picText->setFixedWidth(px(pageWidth));
        w.picDatabase->setFixedWidth(px(pageWidth));
        const int frLeft = pageWidth + 200, frTop = 100 + 660, frHeight = 3950;
        const int frWidth = W - frLeft - 350;
        // In a window too narrow for the output frame the rest keeps its former place instead of
        // getting a negative width.
        if (frWidth <= 0) return;
        w.frOutput->setGeometry(px(frLeft), px(frTop), px(frWidth), px(frHeight));
        w.frSourceFile->setGeometry(px(100), px(330), px(pageWidth - 200), px(frHeight));
        // The grid starts below the frame: 760 + 3950 + 160 = 4870 twips from the top, whatever
        // the window's size.
        const int G = frTop + frHeight + 160;
        int left = 0, width = 0, height = 0;
        // On the text page the grid runs across the whole tab control, below the selector and the
        // frame. On the database page the tree fills the left side down to the bottom, so the grid
        // keeps to the right of it, in line with the frame.
        if (w.tcMain->count() >= 2 && w.tcMain->currentIndex() == 1) {
            left = 100 + 180;
            width = w.tcMain->width() * kTwips - 320;
            height = H - G - 480;
        } else if (w.tcMain->count() >= 2) {
            left = frLeft - 20;
            width = frWidth + 20;
            height = H - G - 480;
        } else {
            left = frLeft;
            width = frWidth;
            height = H - G - 300;
        }
        w.dgData->setGeometry(px(left), px(G), std::max(0, px(width)), std::max(0, px(height)));
        w.txtLegend->setGeometry(px(left + 50), px(G + height + 20), std::max(0, px(width - 50)),
                                 w.txtLegend->sizeHint().height());
        // Grid and legend lie over the tab control, as its siblings, and would be hidden behind
        // its pages otherwise.
        w.dgData->raise();
        w.txtLegend->raise();
        const int cols = w.dgData->Cols();
        w.dgData->setColWidth(0, 500);
        if (cols == 2) {
            w.dgData->setColWidth(1, 3000);
        } else if (cols > 2) {
            // Shares the width left beside column 0 but never goes below 2200. With width 6670 and
            // 4 columns, 6170 / 3 - 300 gives 1756, so each column gets 2200. These widths replace
            // those SetUpResultsGrid took from the captions.
            const int each = (width - 500) / (cols - 1) - 300;
            for (int c = 1; c < cols; ++c) w.dgData->setColWidth(c, std::max(each, 2200));
        }
    } catch (...) {
    }
}

// ---- the results grid --------------------------------------------------------------------

std::string ctlScoring::outputTitle(const std::string& separator) const
{
    // The logistic text holds several captions parted by "|", which become one header field each;
    // the plain output has a single field.
    if (widget_->chkLogistic->isChecked())
        return headerLine(TAL4Utilities::SplitFields(text("LogisticRegressionOUTPUT"), "|"), separator);
    return headerField(text("OUTPUT"), separator);
}

// Sizes and titles the grid for one run. Both texts are taken by value because the header may be
// replaced below; two empty texts mean that the source has no label line. Row 0 holds the captions
// and column 0 is kept apart from the data.
void ctlScoring::SetUpResultsGrid(std::string header, std::string separator)
{
    ScoringHelpers::ResetGridLimits();
    GridControl::RecordGrid& grid = *widget_->dgData;
    GridControl::RecordGrid::FillScope fill(grid);
    grid.Clear();
    grid.setRows(1);
    std::int32_t content = widget_->cmbContent->currentData().toString().toInt();
    auto set = trainingSet(*run_);
    const auto maxColumns = qlm::number::parseInteger(Library::appSetting("Scoring.Grid.MaxColumns", kObject));
    // A setting that is no number stops the run here, before the limit is used.
    if (!maxColumns) qlm::raise(13, kObject, "Type mismatch: Scoring.Grid.MaxColumns");
    const bool logistic = widget_->chkLogistic->isChecked();
    // With more inputs than the grid may show, it falls back to the output alone. The change is
    // made to local copies, so the file keeps the content the user chose.
    if (set->TerminalCount() > *maxColumns) {
        content = 1;
        // Without a header line (and so without a separator) the output's
        // captions below title the columns.
        header = separator.empty() ? std::string() : outputTitle(separator);
    }
    std::vector<std::string> titles;
    if (content == 1) {
        // Without a header line the captions are the output's own, each
        // over its column.
        if (logistic && header.empty()) titles = TAL4Utilities::SplitFields(text("LogisticRegressionOUTPUT"), "|");
        else if (header.empty()) titles = {text("OUTPUT")};
        else if (separator.empty() || header.find(separator) == std::string::npos) titles = {header};
        else titles = TAL4Utilities::SplitFields(header, separator);
        // One more than the captions, for column 0.
        grid.setCols(static_cast<std::int32_t>(titles.size()) + 1);
    } else {
        // Column 0, the inputs and one output: a training set of 4 columns (3 inputs and the
        // target) gives 5 grid columns, with captions in 1 to 4.
        std::int32_t columns = 1 + set->Columns();
        if (!header.empty()) {
            titles = TAL4Utilities::SplitFields(header, separator);
            // The logistic output has several fields, so the width follows the header instead of
            // the training set.
            if (logistic) columns = static_cast<std::int32_t>(titles.size()) + 1;
            // Stops with an error rather than lose captions: in a grid of 5 columns a header may
            // have at most 4 fields.
            if (static_cast<std::int32_t>(titles.size()) > columns - 1)
                qlm::raise(381, kObject, "The header has more fields than the grid has columns.");
        } else {
            // The last column of the training set is the target and is left out; the output's
            // caption takes its place.
            for (std::int32_t i = 0; i < set->Columns() - 1; ++i) titles.push_back(set->GetLabel(i));
            if (logistic) {
                const auto parts = TAL4Utilities::SplitFields(text("LogisticRegressionOUTPUT"), "|");
                // The logistic output takes four columns where the plain one takes one, hence
                // three more.
                columns += 3;
                titles.insert(titles.end(), parts.begin(), parts.end());
            } else {
                titles.push_back(text("OUTPUT"));
            }
        }
        grid.setCols(columns);
    }
    grid.setColWidth(0, 500);
    const QFontMetrics metrics(widget_->font());
    for (std::size_t i = 0; i < titles.size() && static_cast<std::int32_t>(i) + 1 < grid.Cols(); ++i) {
        const auto c = static_cast<std::int32_t>(i) + 1;
        grid.setTextMatrix(0, c, titles[i]);
        // Estimates the width with one "M", a wide letter, for each byte of the caption, so the
        // caption fits in a proportional font.
        const int wide = metrics.horizontalAdvance(QString(static_cast<int>(titles[i].size()), QLatin1Char('M'))) * kTwips;
        grid.setColWidth(c, std::max(2200, wide));
    }
    // Columns beyond the last caption get the default width.
    for (std::int32_t c = static_cast<std::int32_t>(titles.size()) + 1; c < grid.Cols(); ++c) grid.setColWidth(c, 2200);
    // EvaluateRecord is not given a grid, so the helpers have to know this one before the first
    // record is evaluated. The destructor takes it back.
    ScoringHelpers::SetResultsGrid(&grid);
}

// ---- commands ----------------------------------------------------------------------------

void ctlScoring::ClickLogistic()
{
    // Runs on a click and once more from ClickStart, which learns the outcome from the box: if the
    // analysis is not ready, the tick is gone afterwards. Clearing the box needs no check.
    if (eventsSuspended_ || !widget_->chkLogistic->isChecked()) return;
    bool ready = false;
    std::string why;
    try {
        ready = ScoringHelpers::CreateLogisticScoring()->ReadyForScoring(run_);
    } catch (const std::exception&) {
        // An exception means that the analysis could not be asked at all, so the user gets the
        // library's reason; a plain "not ready" gets the general message.
        why = ScoringHelpers::LogisticUnavailableReason();
    }
    if (ready) return;
    prompt(why.empty() ? text("ScoringLRMessage") : why);
    eventsSuspended_ = true;
    widget_->chkLogistic->setChecked(false);
    // Not simply false: if a suspend scope is still open further out, events have to stay
    // suspended until it ends.
    eventsSuspended_ = suspendCount_ > 0;
}

void ctlScoring::ClickFileOutput()
{
    try {
        std::string chosen;
        // A chooser that has been set takes the place of the dialog.
        if (chooser_) {
            chosen = chooser_(widget_);
        } else {
            // The dialog does not ask about overwriting because CheckOutputFile does so at the
            // start, also for paths that were typed in.
            chosen = QFileDialog::getSaveFileName(widget_, QString::fromStdString(text("CALC_OUTPUT_FILE")), QString(),
                                                  QString::fromStdString(text("FILTER_ALL_FILES")), nullptr,
                                                  QFileDialog::DontConfirmOverwrite)
                         .toStdString();
        }
        // An empty name means the dialog was cancelled; the former path stays.
        if (chosen.empty()) return;
        widget_->cmbPath->setEditText(QString::fromStdString(chosen));
        SaveSettings();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdFileOutput_Click");
    }
}

// The selector's captions: the fields of the first record and the number of records.
void ctlScoring::describeFile(DataPartsLib::SimpleTextFileEventArgs& e)
{
    try {
        const auto connection = widget_->dsText->Connection();
        if (!connection || !run_) return;
        std::ifstream in(connection->FullPath(), std::ios::binary);
        std::string line;
        if (connection->HasLabels()) readLine(in, line);
        std::int32_t rows = 0;
        while (readLine(in, line)) {
            // The column count is taken again on each line until a record has been counted, so
            // blank lines at the top do not decide it. A blank line followed by "1,2,3" ends with
            // 3 columns and 1 row.
            if (rows == 0) {
                const std::string separator = trainingSet(*run_)->SeparatorToString(connection->Separator());
                e.setColumns(static_cast<std::int32_t>(TAL4Utilities::SplitFields(line, separator).size()));
            }
            // Blank lines are not counted as records.
            if (!line.empty()) ++rows;
        }
        e.setRows(rows);
    } catch (const std::exception&) {
        // The captions stay as they were.
    }
}

bool ctlScoring::CheckTextFileColumns()
{
    DataParts::DataSelector& ds = *widget_->dsText;
    // A file of this type is rearranged by ApplyModelToFile before it is read, so the fields of
    // its raw lines say nothing about the inputs.
    if (ds.DataType() == 2) return true;
    const auto connection = ds.Connection();
    if (!connection || !fileExists(connection->FullPath())) return false;
    std::ifstream in(connection->FullPath(), std::ios::binary);
    std::string row;
    if (connection->HasLabels()) readLine(in, row);
    // If the file ends after its label line, the next read may leave the text untouched, and the
    // labels would then be checked as if they were a record.
    row.clear();
    readLine(in, row);
    auto set = trainingSet(*run_);
    const std::int32_t t = set->TerminalCount();
    const auto fields = TAL4Utilities::SplitFields(row, set->SeparatorToString(connection->Separator()));
    // Just the first record is compared. With 5 inputs expected, "1,2,3,4" gives 4 fields, and the
    // message names the 5 that are needed.
    if (static_cast<std::int32_t>(fields.size()) == t) return true;
    prompt(t == 1 ? text("CALC_MSG_004_TXT") : textFormat("CALC_MSG_005_TXT", qlm::Variant(t)));
    return false;
}

// True means that the path is free to be written: either nothing was there, or the user agreed and
// the old file has been deleted. No and Cancel both call the start off.
bool ctlScoring::CheckOutputFile(const std::string& path)
{
    if (!fileExists(path)) return true;
    const std::string name = std::filesystem::path(path).filename().string();
    TAL4Utilities::Prompt box;
    const int answer = box.PromptShow(textFormat("CALC_OUTPUT_FILE_EXISTS", qlm::Variant(name)),
                                      TAL4Utilities::mb::YesNoCancel | TAL4Utilities::mb::Question);
    if (answer != TAL4Utilities::mb::AnswerYes) return false;
    // unlink, not remove: a folder given as the output path is never deleted.
    if (::unlink(path.c_str()) != 0) {
        prompt(text("CALC_MSG_009") + "\n" + std::strerror(errno));
        return false;
    }
    return true;
}

// Makes its checks first, each with its own message and an early return, and changes the panel's
// state just when all have passed. The flag started tells the end of the method whether there is
// anything to put back.
void ctlScoring::ClickStart()
{
    if (!run_ || !widget_) return;
    ScoringPanelWidget& w = *widget_;
    bool started = false;
    try {
        const std::int32_t source = SelectedTab();
        const auto connection = w.dsText->Connection();
        if (source == 1 && !connection) {
            prompt(text("CALC_MSG_002"));
            return;
        }
        const std::string path = w.cmbPath->currentText().toStdString();
        if (path.empty()) {
            prompt(text("CALC_MSG_003"));
            w.cmdFileOutput->setFocus();
            return;
        }
        auto set = trainingSet(*run_);
        if (source == 0) {
            // The tree must supply one column for each input, which is the training set without
            // its target.
            const std::int32_t n = set->Columns() - 1;
            const auto inputs = w.dtTree->Inputs();
            if (!inputs || static_cast<std::int32_t>(inputs->Count()) != n) {
                prompt(n == 1 ? text("CALC_MSG_004") : textFormat("CALC_MSG_005", qlm::Variant(n)));
                return;
            }
        }
        if (source == 1 && !CheckTextFileColumns()) return;
        if (w.cmbContent->currentIndex() < 0) {
            prompt(text("CALC_MSG_006"));
            w.cmbContent->setFocus();
            return;
        }
        if (w.cmbSepOut->currentIndex() < 0) {
            prompt(text("CALC_MSG_007"));
            w.cmbSepOut->setFocus();
            return;
        }
        // Has to come before CheckOutputFile, which deletes an existing output file and would
        // delete the source with it.
        if (source == 1 && sameFile(path, connection->FullPath())) {
            prompt(text("CALC_MSG_008"));
            return;
        }
        if (!CheckOutputFile(path)) return;

        // The logistic option once more: no probabilities from an analysis that is not ready.
        if (w.chkLogistic->isChecked()) {
            ClickLogistic();
            if (!w.chkLogistic->isChecked()) return;
        }
        // A listener calls the run off by setting the first argument to true. As started is still
        // false then, FinishedScoring is not raised either.
        qlm::VariantArray cancel{qlm::Variant(false)};
        raise("BeforeScoringStarts", cancel);
        if (!cancel.empty() && cancel[0].toBool()) return;
        // From here on the buttons are put back and FinishedScoring is raised at the end, after a
        // failure too.
        started = true;
        w.txtLegend->clear();
        w.lblSampleNo->clear();
        w.txtOutput->clear();
        w.cmdStart->setEnabled(false);
        w.cmdStop->setEnabled(true);
        QApplication::processEvents();
        {
            qlm::Variant where(run_->Path());
            qlm::Variant what(std::int32_t{6});
            run_->Save(where, what);
        }
        if (source == 1) TAL4Utilities::RegistryShared().AddToList(kHistoryApp, kHistorySection, path, 4);
        // Cleared before the loops begin; a flag left from an earlier stop would end this run
        // after its first record.
        stop_ = false;
        if (source == 0) ApplyModelToRecordset();
        else ApplyModelToFile();
        // Brings the path just added into the list; the text in the box stays.
        if (source == 1) LoadPathHistory();

        // The label holds the final count because both loops end with a forced showRecord. It is
        // already formatted for the locale with a blank in front, so it is trimmed and used as
        // text.
        std::string n = w.lblSampleNo->text().trimmed().toStdString();
        if (n.empty()) n = "0";  // no record was read
        const auto R = qlm::number::parseInteger(Library::appSetting("Scoring.Grid.MaxRows", kObject)).value_or(0);
        // Rows() includes the caption row, so a full grid has R + 1 rows. With a limit of 1000,
        // 250 records give 251 rows and the legend names 250 twice; from 1000 records on it names
        // the limit and the number evaluated.
        if (w.dgData->Rows() < R + 1) {
            w.txtLegend->setText(QString::fromStdString(
                n == "1" ? std::string("Showing 1 record; 1 evaluated and saved to file.")
                         : "Showing " + n + " records; " + n + " evaluated and saved to file."));
        } else {
            w.txtLegend->setText(QString::fromStdString(
                "Showing " + QLocale::system().toString(static_cast<qlonglong>(R)).toStdString() + " records; " + n +
                " evaluated and saved to file."));
        }
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const qlm::Error*>(&e);
        // Other exceptions are wrapped as error 5, so that both kinds are logged and reported the
        // same way.
        const qlm::Error failure = error ? *error : qlm::Error(5, kObject, e.what());
        Logger::Log(started ? "ApplyModel" : "cmdStart_Click", failure.description());
        w.txtLegend->clear();
        // The user is told here if ReportError did not deal with the failure.
        if (!ReportError(failure, "frmCalcSetDb", "cmdStart_Click"))
            prompt(textFormat("SCORING_FAILED", qlm::Variant(failure.description())));
    }
    if (started) {
        w.cmdStart->setEnabled(true);
        w.cmdStop->setEnabled(false);
        qlm::VariantArray none;
        raise("FinishedScoring", none);
    }
    StateHelper::ApplyCopyPrintState(shared_from_this());
}

// The step both sources share. It returns true when the loop has to end; by then this record has
// been evaluated, so it belongs to the count.
bool ctlScoring::scoreRecord(const ScoringHelpers::EvaluateOptions& options, ScoringHelpers::ScoringRecord& values,
                             ScoringOutputFile& output, LogisticScoring* services, bool logic, std::int64_t record,
                             std::string& value)
{
    // Must come before the evaluation, which works on the converted values.
    if (logic) ScoringHelpers::ConvertLogicValues(values);
    value = ScoringHelpers::EvaluateRecord(options, values, *sctModel_, &output, services);
    showRecord(record, value, false);
    if (recordHook_) recordHook_(record);
    // Read last, because showRecord lets pending events run and a click on Stop can be handled
    // there.
    return stop_;
}

void ctlScoring::showRecord(std::int64_t record, const std::string& value, bool force)
{
    // A run without records ends with 0 here and leaves the labels empty, which ClickStart takes
    // as "0".
    if (record <= 0) return;
    // One clock for all panels and runs. At 1 ms a record about one in thirty is shown, so that
    // drawing does not slow the scoring; force gets the last record through regardless.
    static QElapsedTimer clock;
    if (!force && clock.isValid() && clock.elapsed() < kRefreshMs) return;
    clock.start();
    lastShown_ = record;
    widget_->lblSampleNo->setText(QStringLiteral(" ") + QLocale::system().toString(static_cast<qlonglong>(record)));
    widget_->txtOutput->setText(QStringLiteral(" ") + QString::fromStdString(value));
    // Keeps the window alive during the loop, which runs on the same thread.
    QApplication::processEvents();
}

void ctlScoring::LoadModel()
{
    const std::string script = ScoringHelpers::TranslateModel(run_);
    // Both callers load the model before they open the output, so a model that cannot be
    // translated leaves no new file behind.
    if (script.empty()) qlm::raise(5, kObject, "The current model cannot be translated into Javascript (no grammar).");
    // The engine is kept between starts, so the code of the former model is dropped before the new
    // one goes in.
    sctModel_->Reset();
    sctModel_->AddCode(script);
}

// Null means plain scoring, and scoreRecord passes that on to the evaluation. Otherwise the
// analysis is prepared once here and used for all records of the run.
std::shared_ptr<LogisticScoring> ctlScoring::StartLogistic()
{
    if (!widget_->chkLogistic->isChecked()) return nullptr;
    auto services = ScoringHelpers::CreateLogisticScoring();
    services->InitLRScoring(run_);
    return services;
}

ScoringHelpers::EvaluateOptions ctlScoring::recordOptions(TALInterfaces::IDataSet& set, std::int32_t content,
                                                          const std::string& separator)
{
    ScoringHelpers::EvaluateOptions options;
    options.count = set.TerminalCount();
    options.includeInputs = content == 0;
    options.separator = separator;
    return options;
}

void ctlScoring::ApplyModelToRecordset()
{
    ScoringPanelWidget& w = *widget_;
    LoadModel();
    Hourglass wait;
    auto set = trainingSet(*run_);
    const std::int32_t content = w.cmbContent->currentData().toString().toInt();
    const std::string sep = set->SeparatorToString(w.cmbSepOut->currentData().toString().toInt());
    const std::string title = outputTitle(sep);
    auto records = w.dtTree->GetRecordset(1);
    if (!records) qlm::raise(91, kObject, "The chosen columns cannot be read.");
    std::string header;
    if (content == 0) {
        // A second recordset, opened just for the names of its fields and closed before scoring
        // begins.
        auto all = w.dtTree->GetRecordset(0);
        std::string names;
        if (all)
            for (const auto& field : all->Fields()) names += headerField(field.Name, sep) + sep;
        // The loop leaves a separator behind the last name; it is cut off here, by its full
        // length.
        if (!names.empty()) names.resize(names.size() - sep.size());
        header = names + sep + title;
        if (all) all->Close();
    } else {
        header = title;
    }
    // Comes before the output is opened, so a header that does not fit the grid raises its error
    // before a file is created.
    SetUpResultsGrid(header, sep);
    ScoringOutputFile output;
    output.Open(w.cmbPath->currentText().toStdString());
    output.WriteLine(header);
    const ScoringHelpers::EvaluateOptions options = recordOptions(*set, content, sep);
    const auto services = StartLogistic();
    const bool logic = run_->ProblemCategory() == 3;
    const std::size_t fields = records->Fields().size();
    // The same values are used again for each record; the loop below sets or resets all of them,
    // so nothing carries over.
    ScoringHelpers::ScoringRecord values(fields);
    std::int64_t record = 1;
    std::string value;
    while (!records->IsEOF()) {
        for (std::size_t i = 0; i < fields; ++i) {
            // A database null becomes a missing value, which is not the same as an empty text.
            if (records->IsNull(i)) values[i].reset();
            else values[i] = records->Value(i).toText();
        }
        if (scoreRecord(options, values, output, services.get(), logic, record, value)) break;
        ++record;
        records->MoveNext();
    }
    // A loop that runs to the end leaves record one too high: after 3 records it is 4, and 3 is
    // shown. A stop leaves the loop before the increment, so record is already the last one
    // evaluated.
    showRecord(stop_ ? record : record - 1, value, true);
    records->Close();
    output.Close();
}

void ctlScoring::ApplyModelToFile()
{
    ScoringPanelWidget& w = *widget_;
    LoadModel();
    Hourglass wait;
    auto set = trainingSet(*run_);
    const auto connection = w.dsText->Connection();
    if (!connection) qlm::raise(91, kObject, "No text file is chosen.");
    const std::string inSep = set->SeparatorToString(connection->Separator());
    const std::string sep = set->SeparatorToString(w.cmbSepOut->currentData().toString().toInt());
    // Declared before the input stream, so it is destroyed after it: the stream is closed by the
    // time the temporary file is deleted.
    TempFile matrix;
    std::string source = connection->FullPath();
    if (w.dsText->DataType() == 2) {
        std::ifstream whole(source, std::ios::binary);
        if (!whole) qlm::raise(53, kObject, "File not found: " + source);
        std::string textAll((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        // Brings the line ends to one form before the text is transformed as a whole.
        textAll = replaceAll(std::move(textAll), "\r\n", "\n");
        matrix.path = TAL4Utilities::FileShared().SaveToTempFile(
            TAL4Utilities::StringShared().TransformStringScoring(textAll, inSep, 2));
        // From here on the rearranged copy is read like any other text file.
        source = matrix.path;
    }
    std::ifstream in(source, std::ios::binary);
    // Tested before the output is opened, so a source that cannot be read creates no output file.
    if (!in) qlm::raise(53, kObject, "File not found: " + source);
    ScoringOutputFile output;
    output.Open(w.cmbPath->currentText().toStdString());
    const std::int32_t content = w.cmbContent->currentData().toString().toInt();
    std::string line;
    // The label line is consumed here, so that it is not scored as a record. Without one the
    // output gets no header either, and the grid takes its captions from the training set.
    if (connection->HasLabels()) {
        readLine(in, line);
        // The labels are split by the input's separator and joined by the output's: "x1,x2"
        // becomes "x1;x2" with a semicolon chosen.
        const std::string labels = headerLine(TAL4Utilities::SplitFields(line, inSep), sep);
        const std::string title = outputTitle(sep);
        const std::string header = content == 0 ? labels + sep + title : title;
        output.WriteLine(header);
        SetUpResultsGrid(header, sep);
    } else {
        SetUpResultsGrid("", "");
    }
    const ScoringHelpers::EvaluateOptions options = recordOptions(*set, content, sep);
    const auto services = StartLogistic();
    const bool logic = run_->ProblemCategory() == 3;
    std::int64_t record = 1;
    std::string value;
    ScoringHelpers::ScoringRecord values;
    while (readLine(in, line)) {
        const auto parts = TAL4Utilities::SplitFields(line, inSep);
        // The number of values follows the line. An empty field arrives as an empty text, not as a
        // missing value as a database null does.
        values.assign(parts.begin(), parts.end());
        if (scoreRecord(options, values, output, services.get(), logic, record, value)) break;
        ++record;
    }
    showRecord(stop_ ? record : record - 1, value, true);
    // The loop ends in the same way at the end of the file and on a read error. The test keeps a
    // broken read from passing as a complete run.
    if (in.bad()) qlm::raise(75, kObject, "The text file could not be read: " + source);
    output.Close();
}

namespace {
// The workspace hosts this panel as "Scoring".
const bool registered = ctlScoring::RegisterWithWorkspace("Scoring");
}  // namespace

}  // namespace TAL4BaseControl
