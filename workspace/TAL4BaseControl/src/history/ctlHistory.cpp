/*
 * Shows the models of a run with their training and testing figures, makes one of them current,
 * and has the engine test them again. FillModelList builds the rows from history_, which keeps the
 * sort order, and works out the best values. Clicks and list tests both choose a row through
 * SelectHistoryModel, because TestEnd writes its results to the current row and the run's current
 * model. ClickAction saves the run, starts the tests and refills the list. filling_ mutes the
 * check box signals meanwhile, and testing_ delays the release of the run.
 */
#include "TAL4BaseControl/history/ctlHistory.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/engine/DLLcomm.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/SettingsHelpers.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "GridControl/RecordGrid.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4UtilitiesUI/HistoryList.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace TAL4BaseControl {

namespace {

namespace dn = TAL4UtilitiesUI::DisplayNumbers;
using TAL4UtilitiesUI::HistoryList;
using TAL4UtilitiesUI::HistoryListItem;
const char* const kObject = "ctlHistory";
constexpr int kTwips = GridControl::kTwipsPerPixel;
constexpr int kTopHeight = 1515;
constexpr double kUndefined = -11111;
// The save before a re-test failed: the engine would test stale settings.
constexpr std::int32_t kErrNotSaved = 42010;
const char* const kPrinterMessage = "Printer error. Please check that the printer is installed and ready.";

// Column keys and header texts; the sub-item keys of columns 2 to 7.
struct Column {
    const char* key;
    const char* header;
};
constexpr Column kColumns[] = {
    {"Model", "Model"},
    {"Generation", "Generation"},
    {"ProgramSize", "Program Size"},
    {"TrainingFitness", "Training Fitness"},
    {"TestingFitness", "Testing Fitness"},
    {"TrainingRS", "Training R-square"},
    {"TestingRS", "Testing R-square"},
};

QString q(const std::string& text) { return QString::fromStdString(text); }
// Turns a rectangle in twips into whole pixels; the integer division drops any remainder.
QRect twips(int left, int top, int width, int height)
{
    return {left / kTwips, top / kTwips, width / kTwips, height / kTwips};
}

// Holds the replaceable engine calls. Init and TestModel are looked up separately, and an empty
// one falls back to DLLcomm, so either can be replaced alone.
HistoryTestingBridge& bridge()
{
    static HistoryTestingBridge value;
    return value;
}

void prompt(const std::string& text)
{
    TAL4Utilities::Prompt box;
    box.PromptInfo(text);
}

bool isSentinel(double value) { return value == kUndefined || value == -1 || value == -2 || value == -3; }

// The best value of one column: only real values (no sentinel, not below 0)
// compete; ties go to the later row.
struct Best {
    std::optional<double> value;
    std::int32_t model = 0;
    // Offering 80 for model 3, -1 for model 4, then 95 for models 5 and 8 leaves 95 with model 8.
    // With mustBePositive a value of 0 is turned away too. The check for finite values comes first
    // because NaN would pass the comparisons after it.
    void offer(double v, std::int32_t id, bool mustBePositive = false)
    {
        if (!std::isfinite(v) || isSentinel(v) || v < 0 || (mustBePositive && v <= 0)) return;
        if (!value || v >= *value) {
            value = v;
            model = id;
        }
    }
};

std::string fitnessText(double v) { return RunHelper::FormatValueOrDash(dn::General(v)); }

// Whether the list stands for exactly these models (in any order).
bool listsTheseModels(const HistoryList& list, const std::vector<std::shared_ptr<TAL4objs::Model>>& models)
{
    // Models are compared as objects, not by name, so a run loaded anew does not match an old
    // list. Each match is erased from the set, which makes a model listed twice fail the second
    // time.
    if (static_cast<std::size_t>(list.Count()) != models.size()) return false;
    std::set<const TAL4objs::Model*> wanted;
    for (const auto& model : models) wanted.insert(model.get());
    for (const auto& item : list.NewEnum())
        if (!wanted.erase(item->ItemModel().get())) return false;
    return wanted.empty();
}

}  // namespace

void setHistoryTestingBridge(HistoryTestingBridge value) { bridge() = std::move(value); }
void resetHistoryTestingBridge() { bridge() = {}; }

// ---- the window ----------------------------------------------------------------------------

HistoryPanelWidget::HistoryPanelWidget(ctlHistory& owner) : PanelWindow(owner)
{
    setObjectName(QStringLiteral("ctlHistory"));
    frTop = new QWidget(this);
    frTop->setObjectName(QStringLiteral("frTop"));
    frTop->setAutoFillBackground(true);
    QPalette topPalette = frTop->palette();
    topPalette.setColor(QPalette::Window, QColor(232, 233, 238));
    frTop->setPalette(topPalette);
    frTop->setGeometry(twips(0, 0, 10500, kTopHeight));

    // The index, not the position on screen, is what ClickAction receives: 0 tests the current
    // model, 1 tests all, 2 refreshes all. The buttons are created from top to bottom, which also
    // gives the Tab key that order.
    const auto button = [this](int index, const char* text, int top) {
        auto* b = new QPushButton(QString::fromLatin1(text), frTop);
        b->setObjectName(QStringLiteral("cmdResAction_%1").arg(index));
        b->setGeometry(twips(450, top, 1500, 350));
        cmdResAction[index] = b;
        forward(b, &QPushButton::clicked, &ctlHistory::ClickAction, index);
    };
    button(1, "Test All", 180);
    button(0, "Test Current", 600);
    button(2, "Refresh All", 1020);

    const auto label = [this](const char* text, int left, int top, int width, int height) {
        auto* l = new QLabel(QString::fromLatin1(text), frTop);
        l->setGeometry(twips(left, top, width, height));
        return l;
    };
    lblReportTitles[7] = label("Training", 3840, 75, 3000, 195);
    lblReportTitles[8] = label("Testing", 6960, 75, 3000, 195);
    for (auto& [index, title] : lblReportTitles) title->setAlignment(Qt::AlignCenter);
    lblCapFitness = label("Best Fitness:", 2400, 330, 1215, 255);
    lblCapRsquare = label("Best R-square:", 2400, 690, 1455, 255);
    Label1 = label("Max. Fitness:", 2400, 1050, 1455, 255);
    // Creates the pair of value labels for one line under the given name. Key 1 is the training
    // column and key 2 the testing column, and FillModelList addresses them by these keys.
    const auto value = [&](std::map<int, QLabel*>& into, const char* name, int top) {
        for (int i = 1; i <= 2; ++i) {
            QLabel* l = label("", i == 1 ? 3840 : 6960, top, 3000, 255);
            l->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
            l->setAutoFillBackground(true);
            l->setBackgroundRole(QPalette::Base);
            into[i] = l;
        }
    };
    value(lblFitness, "lblFitness", 330);
    value(lblRsquare, "lblRsquare", 690);
    value(lblMaxFitness, "lblMaxFitness", 1050);

    frHist = new QWidget(this);
    frHist->setObjectName(QStringLiteral("frHist"));
    lstModels = new QTreeWidget(frHist);
    lstModels->setObjectName(QStringLiteral("lstModels"));
    lstModels->setRootIsDecorated(false);
    lstModels->setSelectionMode(QAbstractItemView::SingleSelection);
    lstModels->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstModels->setAllColumnsShowFocus(true);
    lstModels->setUniformRowHeights(true);
    lstModels->header()->setSectionsClickable(true);
    lstModels->header()->setStretchLastSection(false);
    lstModels->setContextMenuPolicy(Qt::CustomContextMenu);
    // itemChanged also fires when TestEnd writes figures into columns 3 to 6. Only column 0 has
    // the check box, so the other columns must not select a row.
    connect(lstModels, &QTreeWidget::itemChanged, this,
            GuardedSlot(kObject, "lstModels_ItemCheck", [this](QTreeWidgetItem* item, int column) {
                if (owner_ && column == 0) owner_->onItemChanged(item);
            }));
    connect(lstModels, &QTreeWidget::itemClicked, this,
            GuardedSlot(kObject, "lstModels_ItemClick", [this](QTreeWidgetItem* item, int) {
                if (!owner_ || !item) return;
                // The check box's change has made this row current already.
                if (owner_->checkedByClick_ == item) {
                    owner_->checkedByClick_ = nullptr;
                    return;
                }
                owner_->ClickRow(lstModels->indexOfTopLevelItem(item));
            }));
    connect(lstModels->header(), &QHeaderView::sectionClicked, this,
            GuardedSlot(kObject, "lstModels_ColumnClick", [this](int section) {
                // Sections count from 0 and ClickHeader counts from 1: a click on Training
                // Fitness, section 3, arrives as column 4.
                if (owner_) owner_->ClickHeader(section + 1);
            }));

    mnuCopyMain = new QMenu(this);
    mnuCopy = mnuCopyMain->addAction(QStringLiteral("Copy"));
    mnuCopyMain->addSeparator();
    mnuPrint = mnuCopyMain->addAction(QStringLiteral("Print"));
    connect(lstModels, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // For a scroll area the requested position is relative to the viewport, so the viewport
        // has to map it to the screen.
        mnuCopyMain->popup(lstModels->viewport()->mapToGlobal(at));
    });
    connect(mnuCopy, &QAction::triggered, this, GuardedSlot(kObject, "mnuCopy_Click", [this] {
                if (owner_) owner_->Copy();
            }));
    forward(mnuPrint, &QAction::triggered, &ctlHistory::PrintContents);
    resize(10500 / kTwips, 6000 / kTwips);
}

// ---- the panel -----------------------------------------------------------------------------

ctlHistory::ctlHistory() { widget_ = new HistoryPanelWidget(*this); }

ctlHistory::~ctlHistory()
{
    // An exception leaving a destructor would end the program, so a failure to close the wait form
    // is dropped.
    try {
        WaitHelpers::CloseWaitForm(waitDialog_);
    } catch (...) {
    }
    releaseWindow();
}

// Dropping the list also drops its sort order; the next FillModelList takes the models in the
// order the run gives them.
void ctlHistory::newRun() { history_.reset(); }

bool ctlHistory::isFFOrTS() const { return run_ && RunHelper::IsFFOrTSRun(*run_); }

// Tells whether there is anything to test on. For problem category 2 a run parameter decides, with
// 0 as its default; for the others it is the presence of data set 2.
bool ctlHistory::HasTesting() const
{
    if (!run_) return false;
    if (run_->ProblemCategory() == 2)
        return RunHelper::ToDouble(RunHelper::GetRunParameter("set_gen#tsIsTesting", *run_, qlm::Variant(0))) == 1;
    return run_->GetDataSet(2) != nullptr;
}

void ctlHistory::AddColumns()
{
    auto* list = widget_->lstModels;
    list->clear();
    list->setColumnCount(static_cast<int>(std::size(kColumns)));
    QStringList headers;
    for (const auto& c : kColumns) headers << QString::fromLatin1(c.header);
    list->setHeaderLabels(headers);
    // The key stays with the column even when FillModelList changes the caption from R-square to
    // Accuracy.
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        list->headerItem()->setData(i, Qt::UserRole, QString::fromLatin1(kColumns[i].key));
}

void ctlHistory::FillModelList()
{
    if (!run_) qlm::raise(91, kObject, "Object variable not set");
    auto& w = *widget_;
    // Setting a check box raises itemChanged, which would select and save the run for each row
    // built. The guard also clears the flag when an exception leaves the method. It ends with
    // false and not with the earlier value, so a call from inside another filling scope would end
    // that scope early.
    struct FillGuard {
        bool& flag;
        explicit FillGuard(bool& f) : flag(f) { flag = true; }
        ~FillGuard() { flag = false; }
    } guard(filling_);
    const auto setAll = [](std::map<int, QLabel*>& labels, const QString& text) {
        for (auto& [index, label] : labels) label->setText(text);
    };
    if (!run_->GetDataSet(2)) {
        for (auto* labels : {&w.lblFitness, &w.lblRsquare, &w.lblMaxFitness}) setAll(*labels, QStringLiteral(" --"));
    }
    const bool testing = HasTesting();
    w.cmdResAction.at(0)->setEnabled(testing);
    w.cmdResAction.at(1)->setEnabled(testing);
    w.cmdResAction.at(2)->setEnabled(true);
    // The rows are deleted here, so a row pointer taken before a fill must not be used after it.
    w.lstModels->clear();
    const bool rsq = isFFOrTS();
    w.lstModels->headerItem()->setText(5, rsq ? QStringLiteral("Training R-square") : QStringLiteral("Training Accuracy"));
    w.lstModels->headerItem()->setText(6, rsq ? QStringLiteral("Testing R-square") : QStringLiteral("Testing Accuracy"));
    w.lblCapRsquare->setText(rsq ? QStringLiteral("Best R-square:") : QStringLiteral("Best Accuracy:"));
    // The list keeps its order between fills, but only while it holds the
    // run's models: after anything replaced them it is built again.
    const auto models = run_->RunModels();
    const std::vector<std::shared_ptr<TAL4objs::Model>> present =
        models ? models->NewEnum() : std::vector<std::shared_ptr<TAL4objs::Model>>();
    // A sorted list still passes, since the order is not compared; this is how the order chosen in
    // ClickHeader outlives a refill.
    if (history_ && !listsTheseModels(*history_, present)) history_.reset();
    if (!history_) {
        auto list = std::make_shared<HistoryList>();
        for (const auto& model : present) list->AddModel(model);
        history_ = list;
    }
    Best trainFit, trainRsq, trainAcc, testFit, testRsq, testAcc;
    // Columns 5 and 6 share one rule: function finding and time series runs show the R-square, the
    // others show the accuracy as a percentage.
    const auto shareText = [rsq](double rsquare, double accuracy) {
        return rsq ? RunHelper::FormatStatValue(dn::General(rsquare)) : RunHelper::FormatPercentValue(qlm::Variant(accuracy));
    };
    for (const auto& item : history_->NewEnum()) {
        auto* row = new QTreeWidgetItem(w.lstModels);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, item->Selected() ? Qt::Checked : Qt::Unchecked);
        row->setSelected(item->Selected());
        row->setText(0, q(item->Name()));
        row->setText(1, q(dn::WholeNumber(item->Generation())));
        row->setText(2, q(dn::WholeNumber(item->ProgramSize())));
        row->setText(3, q(fitnessText(item->TrainingFitness())));
        const std::int32_t id = item->Index();
        trainFit.offer(item->TrainingFitness(), id);
        trainRsq.offer(item->TrainingRSquare(), id);
        // A training accuracy of 0 does not compete, so a column holding only zeros shows " --"
        // instead of a best model.
        trainAcc.offer(item->TrainingAccuracy(), id, true);
        // A row whose testing values cannot be read shows "--" there; the
        // model's stored figures are left as they are.
        try {
            row->setText(4, q(fitnessText(item->TestingFitness())));
            row->setText(5, q(shareText(item->TrainingRSquare(), item->TrainingAccuracy())));
            row->setText(6, q(shareText(item->TestingRSquare(), item->TestingAccuracy())));
            // Only models tested on set 2 compete for the testing bests; a row without a model
            // object is let through. The figures written just above for an untested model are
            // replaced by "ne" further down.
            if (const auto model = item->ItemModel(); !model || model->IsTested(2)) {
                testFit.offer(item->TestingFitness(), id);
                testRsq.offer(item->TestingRSquare(), id);
                testAcc.offer(item->TestingAccuracy(), id);
            }
        } catch (...) {
            row->setText(4, QStringLiteral("--"));
            row->setText(6, QStringLiteral("--"));
        }
        // Without testing both columns show dashes, whatever figures the models hold from earlier.
        // The testing bests gathered above are not shown in that case either.
        if (!testing) {
            row->setText(4, QStringLiteral("--"));
            row->setText(6, QStringLiteral("--"));
        } else if (const auto model = item->ItemModel(); model && !model->IsTested(2)) {
            // Never tested on the testing set: no figure yet, as the run
            // report says ("ne", not evaluated), and no best of the column.
            for (int column : {4, 6}) {
                row->setText(column, QStringLiteral("ne"));
                row->setToolTip(column, QStringLiteral("Not evaluated on the testing set: Test All tests the listed models."));
            }
        }
    }
    // A column without a real value names no model.
    const auto bestText = [](const Best& best, bool percent) {
        if (!best.value) return QStringLiteral(" --");
        const std::string value =
            percent ? RunHelper::FormatPercentVariant(qlm::Variant(*best.value)) : dn::General(*best.value);
        return q(" Model " + std::to_string(best.model) + ": " + value);
    };
    std::shared_ptr<TAL4objs::Model> current;
    // The current model only supplies the two maximum figures, so a failure to get it leaves
    // dashes there and the rest of the panel is still filled.
    try {
        if (run_->HasModels()) current = run_->RunModels()->CurrentModel();
    } catch (...) {
        current = nullptr;
    }
    w.lblFitness.at(1)->setText(bestText(trainFit, false));
    w.lblMaxFitness.at(1)->setText(current ? q(" " + dn::General(current->TrainingFitnessMax())) : QStringLiteral(" --"));
    w.lblRsquare.at(1)->setText(rsq ? bestText(trainRsq, false) : bestText(trainAcc, true));
    if (testing) {
        w.lblFitness.at(2)->setText(bestText(testFit, false));
        w.lblMaxFitness.at(2)->setText(current ? q(" " + dn::General(current->TestingFitnessMax()))
                                               : QStringLiteral(" --"));
        w.lblRsquare.at(2)->setText(rsq ? bestText(testRsq, false) : bestText(testAcc, true));
    } else {
        for (auto* labels : {&w.lblFitness, &w.lblRsquare, &w.lblMaxFitness}) labels->at(2)->setText(QStringLiteral(" --"));
    }
    SizeModelColumns();
}

void ctlHistory::UncheckAllItems()
{
    auto* list = widget_->lstModels;
    for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

// Makes a row current in three places, in this order: the tree, history_ and the run. The name in
// column 0 links the row to its entry in history_, and the index of that entry links it to the
// run's model. Needs run_ and history_ to be set. Tests depend on all three agreeing, because
// TestEnd looks up the row and the model separately.
void ctlHistory::SelectHistoryModel(QTreeWidgetItem& row)
{
    {
        // Moving the check mark raises itemChanged for the old and the new row, and each would
        // come back here through ClickRow. The flag returns to its earlier value, so the method
        // can also run inside another filling scope.
        struct FillGuard {
            bool& flag;
            bool before;
            explicit FillGuard(bool& f) : flag(f), before(f) { flag = true; }
            ~FillGuard() { flag = before; }
        } guard(filling_);
        UncheckAllItems();
        row.setCheckState(0, Qt::Checked);
        widget_->lstModels->setCurrentItem(&row);
        row.setSelected(true);
    }
    history_->SelectItemByName(row.text(0).toStdString());
    if (!run_->RunModels()) qlm::raise(91, kObject, "Object variable not set");
    run_->RunModels()->SetModelCurrent(history_->SelectedIndex());
    // By now the model is current, so a failure in a listener or in the status display must not
    // stop a click or a series of tests.
    try {
        qlm::VariantArray args{qlm::Variant(history_->SelectedItem()->Name())};
        raise("ModelSelected", args);
        StateHelper::ApplyRunState(run_);
        StateHelper::ShowRunStatus(run_, 1);
    } catch (...) {
    }
}

void ctlHistory::ClickRow(int index)
{
    if (eventsSuspended_ || filling_ || !run_ || !history_) return;
    try {
        // An item that is not in the tree has index -1, which gives no row and ends in the
        // reported error below.
        QTreeWidgetItem* row = widget_->lstModels->topLevelItem(index);
        if (!row) qlm::raise(35600, kObject, "Index out of bounds");
        SelectHistoryModel(*row);
        // The run is marked and CurrentModelChanged raised only after the new selection has been
        // saved. If the save fails the error is reported, and the row stays the current one.
        if (!run_->Save(run_->Path(), TAL4objs::pwModelsUpdateSelected))
            qlm::raise(kErrNotSaved, kObject, "The run could not be saved.");
        run_->setIsDirty(true);
        raise("CurrentModelChanged");
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "lstModels_ItemCheck");
    }
}

void ctlHistory::onItemChanged(QTreeWidgetItem* item)
{
    if (filling_ || !item) return;
    // A mouse click on the box reports the row click in the same event; a
    // key press does not, so the mark lasts only until the event is done.
    checkedByClick_ = item;
    // The widget is the context of the timer, so the call is dropped if the window goes first.
    QTimer::singleShot(0, widget_.data(), [this] { checkedByClick_ = nullptr; });
    // Clearing the box of the current row comes through here too, and SelectHistoryModel then
    // checks it again.
    ClickRow(widget_->lstModels->indexOfTopLevelItem(item));
}

void ctlHistory::ClickHeader(int column)
{
    if (!history_) return;
    try {
        // One switch serves all the columns, so each click on a header turns the direction round,
        // even on a different column than before. From false, the first click passes false to Sort
        // and the second passes true.
        sortToggle_ = !sortToggle_;
        const bool rsq = isFFOrTS();
        // Columns 1 and 2, Model and Generation, both sort by generation, as neither has a case of
        // its own.
        std::int32_t property = TAL4UtilitiesUI::hiGeneration;
        switch (column) {
        case 3: property = TAL4UtilitiesUI::hiProgramSize; break;
        case 4: property = TAL4UtilitiesUI::hiTrainingFitness; break;
        case 5: property = TAL4UtilitiesUI::hiTestingFitness; break;
        case 6: property = rsq ? TAL4UtilitiesUI::hiTrainingRSquare : TAL4UtilitiesUI::hiTrainingAccuracy; break;
        case 7: property = rsq ? TAL4UtilitiesUI::hiTestingRSquare : TAL4UtilitiesUI::hiTestingAccuracy; break;
        default: break;
        }
        history_->Sort(property, !sortToggle_);
        FillModelList();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "lstModels_ColumnClick");
    }
}

void ctlHistory::NotifyModelsChanged()
{
    if (eventsSuspended_) return;
    try {
        qlm::VariantArray args{qlm::Variant(qlm::ObjectPtr(run_))};
        raise("ModelsChanged", args);
        if (run_) run_->setIsDirty(true);
    } catch (...) {
    }
}

// ---- re-testing ----------------------------------------------------------------------------

void ctlHistory::openWaitForm(const std::string& text)
{
    WaitHelpers::ShowWaitForm(waitDialog_, 0, 0, "Initializing", text, widget_);
}

// Tests the model that is current at the moment of the call. TestEnd sets testEnded_ before the
// engine call returns, so the flag is cleared before the call and read after it. A cancelled test
// is not listed as failed.
void ctlHistory::testCurrentModel(const std::string& title)
{
    if (waitDialog_) waitDialog_->FormCaption(title);
    testEnded_ = false;
    testStored_ = false;
    HistoryTestingBridge& b = bridge();
    if (b.TestModel) b.TestModel(setType_, run_->Algorithm());
    else DLLcomm::TestModel(setType_, run_->Algorithm());
    // The engine hands no results on for a failed test: the row and the
    // model keep their values, and the failure is told at the end.
    if (!testEnded_ && !cancelled_) failedTests_.push_back(title);
}

// Tests the rows from top to bottom, with setType 1 for the training and 2 for the testing set.
// The result is false once the user has cancelled, which lets a refresh skip its second pass. The
// last row tested stays current.
bool ctlHistory::TestListedModels(std::int32_t setType, const std::string& titlePrefix)
{
    setType_ = setType;
    bool result = true;
    HistoryTestingBridge& b = bridge();
    if (b.Init) b.Init(this, run_);
    else DLLcomm::Init(this, run_);
    auto* list = widget_->lstModels;
    // The count is taken once, so the list must keep its rows until the loop is over.
    const int n = list->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        SelectHistoryModel(*row);
        testCurrentModel(titlePrefix + row->text(0).toStdString());
        // TestEnd resets the form only after storing a result; this also covers a test that gave
        // none, so the next model starts its count afresh.
        if (waitDialog_) waitDialog_->Reset();
        if (cancelled_) {
            result = false;
            break;
        }
    }
    return result;
}

void ctlHistory::ClickAction(int index)
{
    if (eventsSuspended_ || !run_) return;
    if (!FitnessFunctionHelpers::ValidateCustomFitness(*run_)) return;
    // One engine call at a time (an evolution, another test).
    if (EngineBusy::RefuseWhileBusy()) return;
    // Raised only once nothing refuses the start. Failures after the start are collected instead
    // of thrown, so that TestingFinishes can follow as its counterpart.
    raise("BeforeTestingStarts");
    auto& w = *widget_;
    std::optional<qlm::Error> failure;
    failedTests_.clear();
    // The tests keep their run to their end, whatever happens to the panel's
    // own reference meanwhile.
    const std::shared_ptr<TAL4objs::Run> testedRun = run_;
    testing_ = true;
    releaseAfterTests_ = false;
    try {
        bool saved = false;
        try {
            saved = run_->Save(run_->Path(), TAL4objs::pwModelsAndParams);
        } catch (...) {
            saved = false;
        }
        if (!saved)
            qlm::raise(kErrNotSaved, kObject, "The run could not be saved, so the models were not tested.");
        cancelled_ = false;
        // The wait form lets events through while the engine works. A click on the list would move
        // the current row, and TestEnd would then write to the wrong model. FillModelList turns
        // the buttons on again at the end.
        for (auto& [i, button] : w.cmdResAction) button->setEnabled(false);
        w.frHist->setEnabled(false);
        for (auto* labels : {&w.lblFitness, &w.lblRsquare, &w.lblMaxFitness})
            for (auto& [i, label] : *labels) label->setText(QString());
        // The empty default lets a parameter that is not there be told from a count of 0, and
        // stops the action with an error.
        const auto count = [this](const std::string& key) {
            qlm::Variant value = RunHelper::GetRunParameter(key, *run_, qlm::Variant());
            if (value.isEmpty()) qlm::raise(5, kObject, "The run has no sample count " + key + ".");
            return static_cast<std::int32_t>(RunHelper::ToDouble(value));
        };
        const bool timeSeries = run_->ProblemCategory() == 2;
        const std::int32_t trainCount = count("data#train_Samples");
        const std::int32_t testCount = count(timeSeries ? "set_gen#tsTestSamples" : "data#test_Samples");
        const std::string testText = timeSeries ? " recursive iterations." : " processed samples.";
        if (index == 0) {
            // The row must be both current and selected, as TestEnd writes to the current one.
            // This path does not call SelectHistoryModel and relies on the click that chose the
            // row.
            QTreeWidgetItem* row = w.lstModels->currentItem();
            if (!row || !row->isSelected()) qlm::raise(91, kObject, "No model is selected.");
            openWaitForm(testText);
            // Only TestListedModels sets the set type by itself, so a single test has to do it
            // here. TestEnd uses it to choose the columns and the model values.
            setType_ = 2;
            waitDialog_->MaxValue(testCount);
            HistoryTestingBridge& b = bridge();
            if (b.Init) b.Init(this, run_);
            else DLLcomm::Init(this, run_);
            testCurrentModel("Testing " + row->text(0).toStdString());
        } else if (index == 1) {
            openWaitForm(testText);
            waitDialog_->MaxValue(testCount);
            TestListedModels(2, "Testing ");
        } else if (index == 2) {
            openWaitForm(" processed samples.");
            waitDialog_->MaxValue(trainCount);
            // The training pass comes first, and the testing pass starts only if it was not
            // cancelled.
            if (TestListedModels(1, "Training: Refreshing ")) {
                const bool testing = timeSeries ? HasTesting() : run_->GetDataSet(2) != nullptr;
                // The unit in the form's text changes from samples to iterations, and the text is
                // given only on opening, so the form is closed and opened again.
                if (timeSeries) {
                    WaitHelpers::CloseWaitForm(waitDialog_);
                    openWaitForm(" recursive iterations.");
                }
                if (testing) {
                    waitDialog_->MaxValue(testCount);
                    TestListedModels(2, "Testing: Refreshing ");
                }
            }
        }
        // A cancelled series gets here too, because the models tested before the cancel have
        // already taken their new values.
        NotifyModelsChanged();
    } catch (const qlm::Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        // Given the qlm form, such a failure takes the same way to the user as the others.
        failure = qlm::Error(5, kObject, e.what());
    }
    if (failure) {
        // A failed save gets a plain message with its own text; other errors go through
        // ReportError.
        if (failure->number() == kErrNotSaved) prompt(failure->description());
        else ReportError(*failure, kObject, "cmdResAction_Click");
    }
    WaitHelpers::CloseWaitForm(waitDialog_);
    // Has its own try so that an error while filling still lets the list be enabled, the failed
    // tests be told and TestingFinishes be raised.
    try {
        FillModelList();
    } catch (const qlm::Error& e) {
        ReportError(e, kObject, "cmdResAction_Click");
    }
    w.frHist->setEnabled(true);
    if (!failedTests_.empty()) {
        std::string text = "The engine could not test these models; they keep their earlier values:";
        for (const auto& title : failedTests_) text += "\r\n" + title;
        prompt(text);
    }
    testing_ = false;
    // onHidden only left a mark while the tests ran. The run goes here because the fill above
    // still needed it.
    if (releaseAfterTests_) {
        releaseAfterTests_ = false;
        run_.reset();
    }
    raise("TestingFinishes");
}

// Progress call from the engine during a test. continueFlag carries the form's answer back, and
// cancelled_ ends the loop over the models in TestListedModels. Without a form the flag stays as
// the engine passed it. Exceptions are kept from the engine.
void ctlHistory::TestUpdateScreen(std::int32_t, std::int32_t& continueFlag)
{
    if (!waitDialog_) return;
    try {
        waitDialog_->Increment();
        continueFlag = waitDialog_->ContinueFlag();
        cancelled_ = waitDialog_->Stopped();
    } catch (...) {
    }
}

void ctlHistory::TestEnd(std::vector<double>& results)
{
    // Set before the early returns below, so a stopped test or a short result list is not reported
    // as a model the engine could not test.
    testEnded_ = true;
    try {
        // Indexes 1 to 5 are read below, so a shorter list is ignored and the model keeps its
        // values.
        if (results.size() < 6) return;
        const double fitness = results[1], rsquare = results[2], maximum = results[3];
        // With results[4] at 0 the accuracy is results[5]. With 2 it becomes kUndefined, which
        // isSentinel keeps out of the best values.
        const double accuracy = results[4] > 0 ? kUndefined : results[5];
        // A stopped test is no test.
        if (waitDialog_ && waitDialog_->ContinueFlag() == 0) return;
        QTreeWidgetItem* row = widget_->lstModels->currentItem();
        if (!row || !run_ || !run_->HasModels()) return;
        auto model = run_->RunModels()->CurrentModel();
        if (!model) return;
        const bool rsq = isFFOrTS();
        const std::string share =
            rsq ? RunHelper::FormatStatValue(dn::General(rsquare)) : RunHelper::FormatPercentValue(qlm::Variant(accuracy));
        // Set type 1 goes to the training columns 3 and 5, any other to the testing columns 4 and
        // 6. The texts show the result at once; the model's values are what the next FillModelList
        // reads.
        if (setType_ != 1) {
            row->setText(4, q(fitnessText(fitness)));
            row->setText(6, q(share));
            widget_->lstModels->scrollToItem(row);
            model->setTestingFitness(fitness);
            model->setTestingRSquare(rsquare);
            model->setTestingAccuracy(accuracy);
            model->setTestingFitnessMax(maximum);
        } else {
            row->setText(3, q(fitnessText(fitness)));
            row->setText(5, q(share));
            widget_->lstModels->scrollToItem(row);
            model->setTrainingFitness(fitness);
            model->setTrainingRSquare(rsquare);
            model->setTrainingAccuracy(accuracy);
            model->setTrainingFitnessMax(maximum);
        }
        testStored_ = true;
        if (waitDialog_) waitDialog_->Reset();
        widget_->lstModels->viewport()->update();
    } catch (...) {
    }
}

// ---- layout --------------------------------------------------------------------------------

namespace {
// The width a list header's section needs for its whole caption.
int captionWidth(QTreeWidget& list, int column)
{
    // Asking the style lets it add its own margins round the caption, which the width of the text
    // alone would lack.
    QHeaderView* header = list.header();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = column;
    option.text = list.headerItem()->text(column);
    return header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
}
}  // namespace

void ctlHistory::SizeModelColumns()
{
    auto* list = widget_->lstModels;
    // Holds back repainting while the columns change one by one. It is turned on again after the
    // try block, so a failure cannot leave the list frozen.
    list->setUpdatesEnabled(false);
    try {
        // 1200 twips each, or what the header's caption needs ("Program Size").
        for (int i = 0; i < 3 && i < list->columnCount(); ++i)
            list->setColumnWidth(i, std::max(1200 / kTwips, captionWidth(*list, i)));
        // The model column also holds the check box: wide enough for its names.
        if (list->columnCount() > 0) {
            int widest = 0;
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->topLevelItem(i)->text(0)));
            // Room for the check box of the style in use, plus 16 pixels of spacing.
            const int box = list->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 16;
            list->setColumnWidth(0, std::max(list->columnWidth(0), widest + box));
        }
        const int n = list->columnCount();
        if (n > 3) {
            const int fixed = list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2);
            // The remaining columns share what the first three leave: in a viewport of 1000 pixels
            // with 300 taken, the other four get 175 each. In a narrow panel the share may even be
            // negative, and the lower limit of 40 pixels applies.
            const float share = static_cast<float>(list->viewport()->width() - fixed) /
                                static_cast<float>(n - 3);
            for (int i = 3; i < n; ++i) list->setColumnWidth(i, std::max(40, static_cast<int>(share)));
        }
    } catch (...) {
    }
    list->setUpdatesEnabled(true);
}

void ctlHistory::Layout()
{
    if (!widget_) return;
    auto& w = *widget_;
    const int top = kTopHeight / kTwips;
    // The list takes its size from frHist, so frHist is placed first. The columns come last
    // because their widths depend on the list's viewport.
    w.frHist->setGeometry(0, top, w.width(), std::max(0, w.height() - top));
    w.lstModels->setGeometry(0, 0, w.frHist->width(), w.frHist->height());
    w.frTop->setGeometry(0, 0, w.width(), top);
    SizeModelColumns();
}

// ---- the panel contract ------------------------------------------------------------------

qlm::Variant ctlHistory::Init(const qlm::VariantArray& params)
{
    // These two checks stand before the try block, so a wrong argument goes straight to the caller
    // and is not shown through ReportError. The run shown so far is left in place.
    if (params.empty()) qlm::raise(5, kObject, "Invalid procedure call or argument");
    auto run = std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
    if (!run) qlm::raise(13, kObject, "Type mismatch");
    InterfaceHelpers::SuspendScope suspended(*this);
    try {
        run_ = run;
        // The columns must exist before the fill, which writes to headers and cells up to column
        // 6.
        AddColumns();
        Clear();
        FillModelList();
        NotifyModelsChanged();
    } catch (const qlm::Error& e) {
        if (!ReportError(e, kObject, "Init")) throw;
    }
    return {};
}

void ctlHistory::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string&)
{
    // Both steps are tried and a failure of either is remembered, so the caller gets a single
    // error 40001 at the end. An object that is not a Run leaves run_ empty, and Init then turns
    // it away.
    bool failed = false;
    try {
        InterfaceHelpers::SuspendScope suspended(*this);
        run_.reset();
        run_ = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
        releaseAfterTests_ = false;  // shown again: the run stays
    } catch (...) {
        failed = true;
    }
    try {
        Init(qlm::VariantArray{qlm::Variant(qlm::ObjectPtr(run_))});
    } catch (...) {
        failed = true;
    }
    if (failed) qlm::raise(40001, kObject, "");
}

void ctlHistory::Clear() { widget_->lstModels->clear(); }

void ctlHistory::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    if (commandId == -13) {
        StateHelper::ApplyRunState(run_);
        StateHelper::ShowRunStatus(run_, 1);
        // shared_from_this needs the panel to be held by a shared pointer already, so this command
        // must not be sent to one that is not.
        StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
    } else if (commandId == 1087 && run_) {
        if (run_->HasModels()) {
            // The kept order goes first, so that the next fill lists the models as the run has
            // them.
            history_.reset();
            Refresh();
        }
    }
}

void ctlHistory::Copy() { ClipBoardHelpers::CopyListViewText(*widget_->lstModels); }

// Command 1, the copy, is offered only while a run is loaded; GetCaption gives its text in either
// case.
bool ctlHistory::Supports(std::int32_t command) const { return command == 1 && run_ != nullptr; }

std::string ctlHistory::GetCaption(std::int32_t command) const { return command == 1 ? "&Copy History" : std::string(); }

void ctlHistory::PrintContents()
{
    if (!run_) return;
    try {
        // Seven columns: across the page unless the user turns it.
        PrintHelpers::PrintJob job(widget_, [](QPrinter& printer) { printer.setPageOrientation(QPageLayout::Landscape); });
        if (!job.chosen()) return;  // Cancel stays silent
        PrintHelpers::PrintListView(job.printer(), *widget_->lstModels, job.copies());
    } catch (const qlm::Error& e) {
        PrintHelpers::reportFailure(widget_, QString(),
                                    QString::fromLatin1(kPrinterMessage) + QStringLiteral("\n\n") + q(e.description()));
    } catch (...) {
        PrintHelpers::reportFailure(widget_, QString(), QString::fromLatin1(kPrinterMessage));
    }
}

void ctlHistory::onHidden()
{
    // Hidden from inside the tests (another view chosen while the wait form
    // shows): the run goes once they are over.
    if (testing_) {
        releaseAfterTests_ = true;
        return;
    }
    // history_ is not cleared here. If Restore brings back the same model objects, FillModelList
    // accepts the list and the chosen sort order is still there.
    run_.reset();
}

namespace {
bool named(const std::string& key, const char* name) { return q(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }
}  // namespace

void ctlHistory::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t, const qlm::Variant&)
{
    if (named(key, "Enabled")) setEnabled(value.toBool());
    else qlm::raise(438, kObject, "Object doesn't support this property or method");
}

// Reading newRun or Refresh carries out that action and returns an empty value; only Enabled gives
// a real one. Upper and lower case make no difference in the key, and an unknown key raises error
// 438.
qlm::Variant ctlHistory::GetValue(const std::string& key, std::int32_t, const qlm::Variant&)
{
    if (named(key, "newRun")) {
        newRun();
        return {};
    }
    if (named(key, "Refresh")) {
        Refresh();
        return {};
    }
    if (named(key, "Enabled")) return qlm::Variant(Enabled());
    qlm::raise(438, kObject, "Object doesn't support this property or method");
}

bool ctlHistory::Exists(const std::string& key, std::int32_t)
{
    // These names have to match the ones GetValue answers to. Of the three, SetValue accepts only
    // Enabled.
    for (const char* name : {"newRun", "Refresh", "Enabled"})
        if (named(key, name)) return true;
    return false;
}

namespace {
// The workspace hosts this panel as "History".
const bool registered = ctlHistory::RegisterWithWorkspace("History");
}  // namespace

}  // namespace TAL4BaseControl
