/*
 * Drives the logistic regression window, where the user picks a model, a dataset and a quantile
 * count and gets reports, eight chart tabs, legends and a property grid. Init loads the run and
 * its choices; the first showing queues activate, which announces the choice, and SetModelBuckets
 * then starts Calculate. Presenters created here call back through the setters, and SetListener
 * keeps the pointers by which the window reaches them. One tab index serves reports, charts and
 * legends. The flags loading_ and calculating_ keep handlers from setting each other off or
 * starting a second calculation.
 */
#include "QLMAnalysisViews/frmDecile.h"

#include "Hourglass.h"

#include "QLMAnalysis/Presenters.h"
#include "QLMAnalysisViews/ChartAdapter.h"
#include "QLMAnalysisViews/ClipboardHelpers.h"
#include "QLMAnalysisViews/Helper.h"
#include "CoreInterfaces/HelpPages.h"
#include "QLMAnalysisViews/ReportGrid.h"
#include "QLMAnalysisViews/Views.h"
#include "QLMAnalysisViews/WindowChoices.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Run.h"
#include "CoreUtility/CoreUtility.h"
#include "qlm/Component.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <filesystem>
#include <set>

namespace QLMAnalysisViews {

namespace {

constexpr const char* kSettingsSection = "Logistic Regression";
constexpr const char* kDummyPointsKey = "LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints";

// Clears a flag on leaving the scope, whatever way it is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // Sets the flag to false whatever it was before, so two scopes on the same flag must not nest:
    // the inner one would end the protection of the outer one.
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

TAL4Utilities::RegistryShared& registry()
{
    static TAL4Utilities::RegistryShared shared;
    return shared;
}

void promptInfo(const std::string& text)
{
    static TAL4Utilities::Prompt prompt;
    prompt.PromptInfo(text);
}

// Each search resumes behind the text just inserted, so a replacement containing the pattern is
// not replaced again. The pattern must not be empty, or the loop would not end. With "{0}" and
// "12", "Row {0} of {0}" becomes "Row 12 of 12".
std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The order fixes the tab index used all through the window: it numbers the pages, the entries of
// legends_, the help anchors and, when synchronized, the report tab that goes with a chart.
const char* const kChartTabs[] = {"Quantiles", "ROC",     "Cutoff Points", "Gains",
                                  "Lift",      "Log Odds", "Logistic Fit",  "Conf. Matrix"};

// Measures of the window in pixels (twips / 15 at 96 dots an inch).
constexpr int kMinimumWidth = 14525 / 15;
constexpr int kMinimumHeight = 9000 / 15;
constexpr int kPropertyWidth = 5250 / 15;  // a caption and a 15-digit figure side by side
constexpr int kReportsHeight = 3840 / 15;

}  // namespace

frmDecile::frmDecile(QWidget* parent) : QDialog(parent)
{
    buildControls();
}

frmDecile::~frmDecile() = default;

std::shared_ptr<frmDecile> frmDecile::self()
{
    // The presenters hold their view only while their call runs; the window
    // outlives every one of them, so the pointer owns nothing.
    return std::shared_ptr<frmDecile>(this, [](frmDecile*) {});
}

// Stacks the window from top to bottom: choices, reports, charts beside the properties, status
// bar. The order of building matters in places. buildCharts must have run before legendValue looks
// into a chart page and before chQuantile_ is connected, and the two views must exist before their
// selection models can be connected.
void frmDecile::buildControls()
{
    setWindowTitle(QStringLiteral("Logistic Regression"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // 14475 / 15 is 965, slightly under the minimum width of 14525 / 15 = 968, so Qt opens the
    // window at 968 by 711.
    resize(14475 / 15, 10665 / 15);
    QFont tahoma = font();
    tahoma.setFamily(QStringLiteral("Tahoma"));
    setFont(tahoma);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(9, 9, 9, 0);

    auto* top = new QHBoxLayout;
    auto addCombo = [&](const char* caption, bool editable, int width) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        auto* box = new QComboBox(this);
        box->setEditable(editable);
        box->setMinimumWidth(width);
        label->setBuddy(box);
        top->addWidget(label);
        top->addWidget(box);
        top->addSpacing(2);
        return box;
    };
    cmbBuckets_ = addCombo("Quantiles:", true, 1335 / 15);
    cmbBuckets_->setObjectName(QStringLiteral("cmbBuckets"));
    // A typed count is not added to the list; it stays in the edit field, from which Calculate and
    // GetBuckets read it.
    cmbBuckets_->setInsertPolicy(QComboBox::NoInsert);
    cmbBuckets_->setEditText(QStringLiteral("10"));
    cmbBuckets_->lineEdit()->installEventFilter(this);
    cmbDataset_ = addCombo("Dataset:", false, 1965 / 15);
    cmbDataset_->setObjectName(QStringLiteral("cmbDataset"));
    cmbDataset_->addItems({QStringLiteral("Training Set"), QStringLiteral("Testing Set")});
    cmbModels_ = addCombo("History:", false, 2415 / 15);
    cmbModels_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbModels_->setObjectName(QStringLiteral("cmbModels"));
    chkSynchro_ = new QCheckBox(QStringLiteral("Synchronize Tables && Charts"), this);
    chkSynchro_->setObjectName(QStringLiteral("chkSynchro"));
    chkSynchro_->setChecked(true);
    chkSynchro_->setMinimumWidth(chkSynchro_->sizeHint().width());
    top->addWidget(chkSynchro_);
    top->addStretch(1);
    cmdHelp_ = new QPushButton(QStringLiteral("&Help"), this);
    cmdHelp_->setObjectName(QStringLiteral("cmdHelp"));
    cmdClose_ = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    for (auto* button : {cmdHelp_, cmdClose_}) {
        button->setAutoDefault(false);
        button->setFixedWidth(1185 / 15);
        top->addWidget(button);
    }
    outer->addLayout(top);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);

    auto* reportsBox = new QVBoxLayout;
    reportsBox->setSpacing(0);
    ssReports_ = new QTabBar(this);
    ssReports_->setObjectName(QStringLiteral("ssReports"));
    ssReports_->setExpanding(false);
    // The index of a tab is used directly as an index into reports_, so captions and reports must
    // come in the same order.
    for (const auto& caption : ReportTabCaptions()) ssReports_->addTab(QString::fromStdString(caption));
    grid_ = new ReportGrid(this);
    auto* reportArea = new QWidget(this);
    // Tab bar and report area share a height of 3840 / 15 = 256 pixels, so the height of the bar
    // is taken off the area.
    reportArea->setFixedHeight(kReportsHeight - ssReports_->sizeHint().height());
    auto* areaBox = new QVBoxLayout(reportArea);
    areaBox->setContentsMargins(0, 0, 0, 0);
    areaBox->setSpacing(0);
    // The group box: the rows grouped by the column the user picks.
    grpGroupBox_ = new QFrame(reportArea);
    grpGroupBox_->setObjectName(QStringLiteral("grpGroupBox"));
    grpGroupBox_->setFrameShape(QFrame::StyledPanel);
    auto* groupRow = new QHBoxLayout(grpGroupBox_);
    groupRow->setContentsMargins(6, 3, 6, 3);
    auto* groupLabel = new QLabel(QStringLiteral("Group rows by:"), grpGroupBox_);
    cmbGroupBy_ = new QComboBox(grpGroupBox_);
    cmbGroupBy_->setObjectName(QStringLiteral("cmbGroupBy"));
    cmbGroupBy_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbGroupBy_->addItem(QStringLiteral("(no grouping)"));
    groupLabel->setBuddy(cmbGroupBy_);
    groupRow->addWidget(groupLabel);
    groupRow->addWidget(cmbGroupBy_);
    groupRow->addStretch(1);
    grpGroupBox_->hide();
    gridStack_ = new QStackedWidget(reportArea);
    // Both views are built on the same grid_, one flat and one grouped, and the stack shows one of
    // them at a time. Code that needs the selection therefore asks the stack first which view is
    // in front.
    rcDecile_ = new ReportView(grid_, gridStack_);
    rcDecile_->setObjectName(QStringLiteral("rcDecile"));
    rcGrouped_ = new GroupedReportView(grid_, gridStack_);
    rcGrouped_->setObjectName(QStringLiteral("rcGrouped"));
    gridStack_->addWidget(rcDecile_);
    gridStack_->addWidget(rcGrouped_);
    areaBox->addWidget(grpGroupBox_);
    areaBox->addWidget(gridStack_, 1);
    reportsBox->addWidget(ssReports_);
    reportsBox->addWidget(reportArea);
    outer->addLayout(reportsBox);

    auto* bottom = new QHBoxLayout;
    ssCharts_ = new QTabWidget(this);
    ssCharts_->setObjectName(QStringLiteral("ssCharts"));
    // The slots must exist before legendValue indexes into them; tabs without a legend keep an
    // empty list, which clearResults simply walks over.
    legends_.resize(8);
    for (int i = 0; i < 8; ++i) {
        auto* page = new QWidget(ssCharts_);
        // Each page gets its horizontal layout here because buildCharts and legendValue cast the
        // page's layout to QHBoxLayout without a test.
        new QHBoxLayout(page);
        ssCharts_->addTab(page, QString::fromUtf8(kChartTabs[i]));
    }
    buildCharts();
    // The setters fill these rows by position and not by caption, so the order of the captions is
    // binding: ShowROC writes entries 0 and 1 of tab 1, SetLogOddsStats entries 0 to 3 of tab 5.
    for (const char* caption : {"AUC:", "1 - AUC:"}) legendValue(1, caption);
    for (const char* caption : {"AUC:", "GRQ:"}) legendValue(3, caption);
    for (const char* caption : {"LRQ:", "ABC:", "Lift Area:", "Cum. Lift Area:"}) legendValue(4, caption);
    for (const char* caption : {"R-square:", "Slope:", "Intercept:", "Exp(slope):"}) legendValue(5, caption);
    pgProperties_ = new PropertyGridView(this);
    pgProperties_->setObjectName(QStringLiteral("pgProperties"));
    pgProperties_->setFixedWidth(kPropertyWidth);
    bottom->addWidget(ssCharts_, 1);
    bottom->addWidget(pgProperties_);
    outer->addLayout(bottom, 1);

    sbStatus_ = new QStatusBar(this);
    sbStatus_->setObjectName(QStringLiteral("sbStatus"));
    sbStatus_->setSizeGripEnabled(false);
    sbStatus_->showMessage(QStringLiteral("Ready"));
    outer->addWidget(sbStatus_);

    // A child of the window but part of no layout, so centreProgress can place it over the other
    // controls and SetCalculationMode can raise it above them.
    picProgress_ = new QFrame(this);
    picProgress_->setObjectName(QStringLiteral("picProgress"));
    picProgress_->setFrameShape(QFrame::Panel);
    picProgress_->setFrameShadow(QFrame::Raised);
    picProgress_->setAutoFillBackground(true);
    auto* progress = new QVBoxLayout(picProgress_);
    progress->setContentsMargins(36, 16, 36, 12);
    lblProgress_ = new QLabel(picProgress_);
    lblProgress_->setObjectName(QStringLiteral("lblProgress"));
    lblProgress_->setMinimumWidth(4335 / 15);
    pBar_ = new QProgressBar(picProgress_);
    pBar_->setObjectName(QStringLiteral("pBar"));
    cmdStop_ = new QPushButton(QStringLiteral("&Cancel"), picProgress_);
    cmdStop_->setObjectName(QStringLiteral("cmdStop"));
    cmdStop_->setAutoDefault(false);
    progress->addWidget(lblProgress_);
    progress->addWidget(pBar_);
    progress->addWidget(cmdStop_, 0, Qt::AlignHCenter);
    picProgress_->adjustSize();
    picProgress_->hide();

    // The pop-up menus of the grid and of the property grid.
    mnuTable_ = new QMenu(this);
    mnuTable_->setObjectName(QStringLiteral("mnuTable"));
    // An empty caption makes a separator, which takes up an index as well. "Show Group Box" is
    // therefore entry 4, and the connections and showTableMenu rely on these numbers.
    for (const char* caption : {"Copy &All Data", "Copy &Selected Column", "&Copy Selected Rows", "", "Show Group Box"}) {
        QAction* item = *caption ? mnuTable_->addAction(QString::fromUtf8(caption)) : mnuTable_->addSeparator();
        item->setObjectName(QStringLiteral("mnuTableCopy%1").arg(mnuTableCopy_.size()));
        mnuTableCopy_.push_back(item);
    }
    mnuTableCopy_[4]->setCheckable(true);
    // Looks the report up at the moment of the click, since Init replaces reports_. The handlers
    // check that the list is not empty before they call it.
    auto currentReport = [this]() -> IDataReport& {
        return *reports_.at(static_cast<std::size_t>(ssReports_->currentIndex()));
    };
    // Exceptions end inside the handler because Qt does not support one leaving a slot; a copy
    // that fails is dropped without a message.
    connect(mnuTableCopy_[0], &QAction::triggered, this, [this, currentReport] {
        try {
            if (!reports_.empty()) currentReport().CopyAllData();
        } catch (...) {
        }
    });
    connect(mnuTableCopy_[1], &QAction::triggered, this, [this, currentReport] {
        try {
            if (!reports_.empty() && grid_->FocusedColumn() >= 0) currentReport().CopyColumns({grid_->FocusedColumn()});
        } catch (...) {
        }
    });
    connect(mnuTableCopy_[2], &QAction::triggered, this, [this] { copySelectedRows(); });
    connect(mnuTableCopy_[4], &QAction::triggered, this, [this](bool checked) { showGroupBox(checked); });
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{rcDecile_, rcGrouped_}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint& at) { showTableMenu(view->viewport()->mapToGlobal(at)); });
        // The column of the cell clicked is the focused one.
        connect(view, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
            if (index.isValid()) grid_->SetFocusedColumn(index.column());
        });
    }
    connect(rcGrouped_->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { grid_->SetFocusedColumn(column); });
    connect(cmbGroupBy_, &QComboBox::activated, this, [this] { groupByChosen(); });
    connect(grid_, &QAbstractItemModel::modelReset, this, [this] { gridColumnsChanged(); });
    // These connections belong to the selection models the views have now. A view given another
    // model gets a new selection model, which would have to be connected again.
    connect(rcDecile_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { gridSelectionChanged(); });
    connect(rcGrouped_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { gridSelectionChanged(); });
    // The quantile link: a bar clicked selects its row, a row selected brings
    // its bar into the chart's window (not while the chart's own click is
    // selecting the row, so the bar clicked stays where it was).
    connect(chQuantile_, &QuantileChart::PointSelected, this, [this](std::int32_t bucket) {
        // The rollback restores the flag on every way out, an exception included; left at true, it
        // would keep later row selections from moving the chart.
        const QScopedValueRollback<bool> fromChart(pointFromChart_, true);
        QuantilePointSelected(bucket);
    });
    connect(this, &frmDecile::quantileRowSelected, chQuantile_, [this](int row) {
        if (!pointFromChart_) chQuantile_->ShowPoint(row);
    });

    ctxProperties_ = new QMenu(this);
    ctxProperties_->setObjectName(QStringLiteral("ctxProperties"));
    // The separator is entry 1, which puts "Print" at entry 2.
    for (const char* caption : {"&Copy", "", "&Print"}) {
        QAction* item = *caption ? ctxProperties_->addAction(QString::fromUtf8(caption)) : ctxProperties_->addSeparator();
        item->setObjectName(QStringLiteral("mnuProperties%1").arg(mnuProperties_.size()));
        mnuProperties_.push_back(item);
    }
    connect(mnuProperties_[0], &QAction::triggered, this, [this] {
        try {
            if (propertyGrid_) ClipboardHelpers::SetClipboardText(propertyGrid_->ToString());
        } catch (...) {
        }
    });
    connect(mnuProperties_[2], &QAction::triggered, this, [this] {
        try {
            if (propertyGrid_) ClipboardHelpers::PrintText(propertyGrid_->ToString(), this);
        } catch (...) {
        }
    });
    pgProperties_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pgProperties_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ctxProperties_->popup(pgProperties_->viewport()->mapToGlobal(at)); });

    // Only raises the flag, which Calculate clears before it starts. The click gets through during
    // a calculation because NotifyProgress processes events.
    connect(cmdStop_, &QPushButton::clicked, this, [this] { userCancelled_ = true; });
    connect(cmdClose_, &QPushButton::clicked, this, [this] { close(); });
    connect(cmdHelp_, &QPushButton::clicked, this, [this] { showHelp(); });
    CoreInterfaces::help::addHelpKey(this, [this] { showHelp(); });
    connect(ssReports_, &QTabBar::currentChanged, this, [this] { reportTabChanged(); });
    connect(ssCharts_, &QTabWidget::currentChanged, this, [this] { chartTabChanged(); });
    // activated reports a choice by the user and not setCurrentIndex, so SetModels can fill the
    // list without starting anything. Picking the model that was calculated last does nothing.
    connect(cmbModels_, &QComboBox::activated, this, [this] {
        if (loading_ || calculating_) return;
        if (GetModelId() != lastModelId_) announceModelChoice();
    });
    connect(cmbDataset_, &QComboBox::activated, this, [this] {
        if (loading_ || calculating_) return;
        if (GetDataSet() != lastDataSet_) announceModelChoice();
    });
    // A new quantile count leaves model and dataset as they are, so Calculate is called directly
    // without announcing a choice. Text that yields no count is ignored, as is the count used
    // last.
    connect(cmbBuckets_, &QComboBox::activated, this, [this] {
        if (loading_ || calculating_) return;
        const auto buckets = QLMAnalysis::CalculatePresenter::BucketCount(cmbBuckets_->currentText().toStdString());
        if (buckets && *buckets != lastBuckets_) Calculate();
    });
}

// Puts each chart first in the row of its page, with the options, where there are any, to its
// right. Buttons and boxes get their starting state before their signals are connected, so setting
// it runs no handler while the window is still being built.
void frmDecile::buildCharts()
{
    auto page = [this](int tab) { return ssCharts_->widget(tab); };
    auto row = [this](int tab) { return static_cast<QHBoxLayout*>(ssCharts_->widget(tab)->layout()); };
    // Options beside a chart, from the top of the tab down.
    auto column = [&](int tab, int top) {
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, top, 0, 0);
        row(tab)->addLayout(box);
        return box;
    };
    // Two exclusive options named name0 and name1 by their ids, the first
    // one listed checked; the group reports the id a click chose.
    auto pair = [&](QVBoxLayout* box, QWidget* parent, QRadioButton* (&buttons)[2], const char* name,
                    const char* first, const char* second, int firstIndex) {
        auto* group = new QButtonGroup(parent);
        // firstIndex separates the order on screen from the id. For optConfMatrixType it is 1:
        // "Logistic" is listed first, checked and has id 1, while "ROC" comes second with id 0.
        // ConfMatrixItem hands out these ids.
        buttons[firstIndex] = new QRadioButton(QString::fromUtf8(first), parent);
        buttons[1 - firstIndex] = new QRadioButton(QString::fromUtf8(second), parent);
        for (int k : {firstIndex, 1 - firstIndex}) {
            buttons[k]->setObjectName(QStringLiteral("%1%2").arg(QString::fromUtf8(name)).arg(k));
            group->addButton(buttons[k], k);
            box->addWidget(buttons[k]);
        }
        buttons[firstIndex]->setChecked(true);
        return group;
    };

    // Quantiles: the distribution and the regression in one place, one shown.
    chQuantile_ = new QuantileChart(page(0));
    chQuantile_->setObjectName(QStringLiteral("chQuantile"));
    trendChart_ = new TrendlineChart(page(0));
    trendChart_->setObjectName(QStringLiteral("trendChart"));
    // Both charts lie in the same cell of the grid, so exactly one may be visible; the toggle
    // handler below switches the two together.
    auto* both = new QGridLayout;
    both->addWidget(chQuantile_, 0, 0);
    both->addWidget(trendChart_, 0, 0);
    trendChart_->hide();
    row(0)->addLayout(both, 1);
    auto* quantileOptions = column(0, 0);
    pair(quantileOptions, page(0), optQuantiles_, "optQuantiles", "Distribution", "Regression", 0);
    quantileOptions->addStretch(1);

    rcChart_ = new ROCChart(page(1));
    rcChart_->setObjectName(QStringLiteral("rcChart"));
    row(1)->addWidget(rcChart_, 1);

    chCutoff_ = new CutoffChart(page(2));
    chCutoff_->setObjectName(QStringLiteral("chCutoff"));
    row(2)->addWidget(chCutoff_, 1);
    ckCutoffNormalized_ = new QCheckBox(QStringLiteral("Show OMT"), page(2));
    ckCutoffNormalized_->setObjectName(QStringLiteral("ckCutoffNormalized"));
    ckCutoffNormalized_->setChecked(true);
    auto* cutoffOptions = column(2, 270 / 15);
    cutoffOptions->addWidget(ckCutoffNormalized_);
    cutoffOptions->addStretch(1);

    chGains_ = new GainsChart(page(3));
    chGains_->setObjectName(QStringLiteral("chGains"));
    row(3)->addWidget(chGains_, 1);
    chLift_ = new LiftChart(page(4));
    chLift_->setObjectName(QStringLiteral("chLift"));
    row(4)->addWidget(chLift_, 1);
    chSlope_ = new SlopeChart(page(5));
    chSlope_->setObjectName(QStringLiteral("chSlope"));
    row(5)->addWidget(chSlope_, 1);

    lfChart_ = new LogisticFitChart(page(6));
    lfChart_->setObjectName(QStringLiteral("lfChart"));
    row(6)->addWidget(lfChart_, 1);
    chkShowPoints_ = new QCheckBox(QStringLiteral("Show Dummy Points"), page(6));
    chkShowPoints_->setObjectName(QStringLiteral("chkShowPoints"));
    chkShowPoints_->setChecked(true);
    auto* fitOptions = column(6, 270 / 15);
    fitOptions->addWidget(chkShowPoints_);
    fitOptions->addStretch(1);

    confMatrix_ = new ConfusionMatrix(page(7));
    confMatrix_->setObjectName(QStringLiteral("confMatrix"));
    row(7)->addWidget(confMatrix_, 1);
    auto* matrixOptions = column(7, 0);
    auto* matrixModes = pair(matrixOptions, page(7), optMatrix_, "optMatrix", "Table", "Distribution", 0);
    auto* rule = new QFrame(page(7));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    matrixOptions->addWidget(rule);
    auto* matrixTypes = pair(matrixOptions, page(7), optConfMatrixType_, "optConfMatrixType", "Logistic", "ROC", 1);
    matrixOptions->addStretch(1);

    // Listening to one button is enough: the pair is exclusive, so this one going off means that
    // "Distribution" was chosen.
    connect(optQuantiles_[1], &QRadioButton::toggled, this, [this](bool regression) {
        chQuantile_->setVisible(!regression);
        trendChart_->setVisible(regression);
        if (regression) trendChart_->Refresh();
    });
    connect(matrixModes, &QButtonGroup::idClicked, this, [this](int mode) { matrixModeClicked(mode); });
    connect(matrixTypes, &QButtonGroup::idClicked, this, [this](int item) { confMatrixTypeClicked(item); });
    // The toggle is ignored until one of the drawing setters has set chartAdapterMade_.
    // SetProbabilities reads the box itself, so a choice made earlier still takes effect.
    connect(chkShowPoints_, &QCheckBox::toggled, this, [this](bool checked) {
        if (!loading_ && chartAdapterMade_) ChartAdapter::ChangeLogisticFit(*lfChart_, checked);
    });
    connect(ckCutoffNormalized_, &QCheckBox::toggled, this, [this](bool checked) {
        if (loading_) return;
        chCutoff_->ShowOCP = checked;
        chCutoff_->Refresh();
    });
}

void frmDecile::resetCharts()
{
    trendChart_->Reset();
    chQuantile_->Reset();
    rcChart_->Reset();
    chCutoff_->Reset();
    chGains_->Reset();
    chLift_->Reset();
    chSlope_->Reset();
    lfChart_->Reset();
    confMatrix_->Reset();
}

// Adds one caption and value to the legend of a tab and remembers the label in legends_. The first
// call finds only the chart in the row and appends a form; later calls find that form as item 1.
// It therefore suits only tabs without an options column, which would sit in that place and be
// cast to the wrong type.
QLabel* frmDecile::legendValue(int tab, const char* caption)
{
    auto* page = ssCharts_->widget(tab);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    QFormLayout* form = nullptr;
    if (row->count() > 1) {
        form = static_cast<QFormLayout*>(row->itemAt(1)->layout());
    } else {
        form = new QFormLayout;
        row->addLayout(form);
    }
    auto* value = new QLabel(QStringLiteral("--"), page);
    value->setMinimumWidth(90);
    form->addRow(QString::fromUtf8(caption), value);
    legends_[static_cast<std::size_t>(tab)].emplace_back(caption, value);
    return value;
}

// Prepares the window for one run. loading_ stays true until the end, so controls filled on the
// way start no calculation, and the choices stay disabled until SetIdleMode enables them. A null
// run counts as zero samples and leaves the title alone.
void frmDecile::Init(const std::shared_ptr<TAL4objs::Run>& pRun, std::int32_t pSelected)
{
    Hourglass wait;
    selected_ = pSelected;
    loading_ = true;
    // -1 stands for nothing calculated yet, so the first choice made in any of the three boxes
    // counts as a change.
    lastBuckets_ = lastDataSet_ = lastModelId_ = -1;
    setChoicesEnabled(false);
    sbStatus_->showMessage(QStringLiteral("Ready"));
    lblProgress_->clear();
    picProgress_->hide();
    run_ = pRun;
    reports_ = CreateReports();

    const std::int32_t samples = run_ ? Helper::GetTrainingSamples(*run_) : 0;
    cmbBuckets_->clear();
    // With 90 training samples half is 45, so 20, 25, 30 and 40 follow the fixed counts; with no
    // run only the fixed ones up to 15 remain.
    for (const auto& text : BucketChoices(samples)) cmbBuckets_->addItem(QString::fromStdString(text));

    {
        // The presenter lives only as long as this block, and decileLoadEvents_ does not keep it
        // alive; if the lock yields nothing, loading is skipped. On a first Init propertyGrid_
        // does not exist yet, so the callbacks of the load must not use it.
        auto presenter = std::make_shared<QLMAnalysis::DecileLoadPresenter>();
        presenter->Init(self());
        if (auto events = decileLoadEvents_.lock()) events->Load(run_);
    }

    // The adapter receives a bare pointer to properties_, so both objects are replaced together
    // and the new adapter is tied to the new grid before anything is shown.
    properties_ = std::make_unique<PropertyGrid>();
    propertyGrid_ = std::make_unique<PropertyGridAdapter>();
    propertyGrid_->Init(properties_.get(), run_);
    showProperties();

    if (run_) {
        std::string name = std::filesystem::path(run_->OriginalPath()).filename().string();
        // Cuts an extension of three letters and its dot: "abcd.xyz" becomes "abcd". A name of
        // four characters or fewer stays whole, so the title never loses it entirely.
        if (name.size() > 4) name.resize(name.size() - 4);
        setWindowTitle(QString::fromStdString("Logistic Regression - " + name));
    }
    loading_ = false;
}

// Sorts a listener by the interface it implements; the first match wins and an unknown kind is
// ignored. A pointer not set by the time it is locked makes the step that needs it drop out
// without a message.
void frmDecile::SetListener(const qlm::ObjectPtr& listener)
{
    if (auto e = std::dynamic_pointer_cast<QLMAnalysis::DecileLoadViewEvents>(listener)) decileLoadEvents_ = e;
    else if (auto c = std::dynamic_pointer_cast<QLMAnalysis::CalculateViewEvents>(listener)) calculateEvents_ = c;
    else if (auto m = std::dynamic_pointer_cast<QLMAnalysis::ModelChangedViewEvents>(listener)) modelChangedEvents_ = m;
}

// Help and Close are switched together with the choices. Escape and the title bar remain, and
// reject and closeEvent decide whether they may close the window.
void frmDecile::setChoicesEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cmbModels_, cmbBuckets_, cmbDataset_, chkSynchro_, cmdHelp_,
                                                      cmdClose_})
        w->setEnabled(enabled);
}

void frmDecile::showEvent(QShowEvent* event)
{
    if (!activated_) {
        // The window is never narrower than its top row needs with the
        // choices filled in: squeezed, the check box ran under Help.
        const QMargins margins = layout()->contentsMargins();
        // Item 0 of the outer layout has to remain the row of choices, because its minimum width
        // is what is measured here. This waits for the first showing, when Init has filled the
        // lists.
        const int topRow = layout()->itemAt(0)->minimumSize().width() + margins.left() + margins.right();
        if (topRow > minimumWidth()) setMinimumWidth(topRow);
        if (width() < minimumWidth()) resize(minimumWidth(), height());
    }
    QDialog::showEvent(event);
    if (activated_) return;
    activated_ = true;
    // Queued, so the work starts from the event loop after the show event has been handled, and
    // not inside it. activated_ keeps a later showing from starting it again.
    QMetaObject::invokeMethod(this, [this] { activate(); }, Qt::QueuedConnection);
}

void frmDecile::activate()
{
    try {
        const int tab = FirstReportTab(selected_);
        // Setting the tab that is already current emits no signal, so the handler is called
        // directly in that case.
        if (ssReports_->currentIndex() == tab) reportTabChanged();
        else ssReports_->setCurrentIndex(tab);
        // Lets the window paint itself before the calculation takes over.
        QApplication::processEvents();
        {
            FlagScope loading(loading_);
            try {
                // The setting is read as text: "0" clears the box, another whole number ticks it,
                // and text that std::stoi rejects leaves it as it was.
                const std::string synchro = registry().RegGetSetting(kSettingsSection, "Synchro", qlm::Variant(1));
                chkSynchro_->setChecked(std::stoi(synchro) != 0);
            } catch (...) {
            }
        }
        announceModelChoice();
    } catch (...) {
        // A run without models, or one whose file cannot be read, leaves the
        // window with its choices disabled; it can still be closed.
    }
}

// Reports the chosen model and dataset and does not calculate itself; the calculation begins when
// SetModelBuckets is called. The presenter is local, so the announcement must be finished before
// this method returns.
void frmDecile::announceModelChoice()
{
    if (!run_) return;
    auto presenter = std::make_shared<QLMAnalysis::ModelChangedPresenter>();
    presenter->Init(self(), run_->Path());
    if (auto events = modelChangedEvents_.lock()) events->ModelChanged(GetModelId(), GetDataSet());
}

namespace {
// Not derived from std::exception, so the handler that shows a message does not catch it and a bad
// quantile text ends quietly.
struct NotANumber {};
}  // namespace

// Takes one calculation from the reading of the choices to the clean-up. calculating_ shuts out a
// second start, which is needed because events are processed while the first one runs. After a
// normal end, a bad quantile text or a standard exception alike, the last part clears the flag,
// disposes of the presenter, refreshes both tabs and shows queued faults.
void frmDecile::Calculate()
{
    if (calculating_) return;
    std::shared_ptr<QLMAnalysis::CalculatePresenter> presenter;
    try {
        // A bucket text that is no number goes straight to the clean-up,
        // without a message and without a calculation; one with a decimal
        // part is the whole number the calculation reads.
        const auto buckets = QLMAnalysis::CalculatePresenter::BucketCount(cmbBuckets_->currentText().toStdString());
        if (!buckets) throw NotANumber();
        // Noted before the work begins, so the boxes compare with the last attempt even if it
        // failed or was cancelled. After a run with 10 quantiles, picking 10 again does nothing,
        // whereas F5 calculates anew.
        lastBuckets_ = *buckets;
        lastDataSet_ = GetDataSet();
        lastModelId_ = GetModelId();
        try {
            // A setting that cannot be saved does not hold up the calculation.
            registry().RegSaveSetting(kSettingsSection, "Buckets", cmbBuckets_->currentText().toStdString());
        } catch (...) {
        }
        // Set only once the choices have been read. If reading them fails, clearResults has not
        // run yet and the earlier results stay on show.
        calculating_ = true;
        ++calculationsStarted_;
        clearResults();
        presenter = std::make_shared<QLMAnalysis::CalculatePresenter>();
        presenter->Init(self(), run_);
        userCancelled_ = false;
        if (auto events = calculateEvents_.lock()) events->StartCalculation();
    } catch (const NotANumber&) {
    } catch (const std::exception& e) {
        // The presenter reports the errors of the calculation itself; what is
        // left (a run file that does not open) is shown here, and the window
        // stays usable.
        ShowError(e.what());
        // An exception can arrive after SetCalculationMode has disabled the choices and shown the
        // progress panel; this undoes both.
        SetIdleMode();
    }
    calculating_ = false;
    try {
        // The pointer is declared outside the try block so that it can be disposed of after a
        // failure too; it is still null when the quantile text was no number.
        Helper::DisposeObject(presenter);
    } catch (...) {
    }
    presenter.reset();
    reportTabChanged();
    // Needed as well as the report refresh: with synchronization off, reportTabChanged does not
    // reach the chart side, and the properties would not follow.
    chartTabChanged();
    showConfigurationFaults();
}

void frmDecile::showConfigurationFaults()
{
    // Each fault of the configuration once a window, after the calculation
    // that met it has ended.
    auto faults = std::move(configurationFaults_);
    configurationFaults_.clear();
    for (const auto& fault : faults) {
        // insert reports false in second when the text was already in the set, which means this
        // window has shown it before.
        if (!shownFaults_.insert(fault).second) continue;
        promptInfo(fault);
    }
}

// Empties everything the setters fill, so figures of two calculations cannot stand side by side.
// Runs before each calculation and after a cancelled one.
void frmDecile::clearResults()
{
    dummyPoints_ = {};
    grid_->Clear();
    resetCharts();
    if (propertyGrid_) propertyGrid_->Reset();
    for (auto& report : reports_) report->ClearData();
    for (auto& legend : legends_)
        for (auto& [caption, label] : legend) label->setText(QStringLiteral("--"));
    showProperties();
}

// Lays the shared grid out for the report in front and refills it, then brings the chart tab along
// if synchronization is on. While loading_ is set the charts are left alone; that is how a change
// coming from chartTabChanged stops here.
void frmDecile::reportTabChanged()
{
    if (reports_.empty()) return;
    Hourglass wait;
    auto& report = reports_[static_cast<std::size_t>(ssReports_->currentIndex())];
    report->Init(grid_);
    report->Refresh();
    if (chkSynchro_->isChecked() && !loading_) {
        // When both tabs agree already, setCurrentIndex would emit nothing, so the chart handler
        // is called directly.
        if (ssCharts_->currentIndex() == ssReports_->currentIndex()) chartTabChanged();
        else ssCharts_->setCurrentIndex(ssReports_->currentIndex());
    }
}

// Brings the report tab along and selects the property category of the chart. Moving from chart 2
// to 3 sets report 3, whose handler refreshes the grid, sees loading_ and does not turn back to
// the charts.
void frmDecile::chartTabChanged()
{
    Hourglass wait;
    FlagScope loading(loading_);
    if (chkSynchro_->isChecked()) ssReports_->setCurrentIndex(ssCharts_->currentIndex());
    if (propertyGrid_) {
        const int tab = ssCharts_->currentIndex();
        // Tabs 0 to 6 have the category of the same number. The confusion matrix has two: 7 for
        // "Logistic", which is item 1, and 8 for "ROC", which is item 0.
        propertyGrid_->SelectCategory(tab == 7 ? (ConfMatrixItem() == 0 ? 8 : 7) : tab);
        showProperties();
    }
}

void frmDecile::showProperties()
{
    if (properties_) pgProperties_->Show(*properties_);
}

void frmDecile::showHelp()
{
    // The guide's section of the chart in front.
    static const char* const anchors[] = {"quantiles", "roc",       "cutoffs",      "gains",
                                          "lift",      "log-odds", "logistic-fit", "confusion-matrix"};
    const int tab = ssCharts_ ? ssCharts_->currentIndex() : -1;
    // The anchors follow the order of the chart tabs; an index outside 0 to 7 passes an empty
    // anchor.
    Helper::ShowHelpPage(this, {}, tab >= 0 && tab < 8 ? QString::fromLatin1(anchors[tab]) : QString(),
                         QStringLiteral("Logistic Regression"));
}

// Writes the value that activate reads at the next opening. A failure to write is swallowed so
// that closing goes on.
void frmDecile::saveSynchro()
{
    try {
        registry().RegSaveSetting(kSettingsSection, "Synchro", chkSynchro_->isChecked() ? "1" : "0");
    } catch (...) {
    }
}

void frmDecile::closeEvent(QCloseEvent* event)
{
    // The presenter calls back through self(), which does not keep the window alive, so the window
    // has to stay until the calculation has ended. Cancel is the way out meanwhile.
    if (calculating_) {
        event->ignore();
        return;
    }
    saveSynchro();
    QDialog::closeEvent(event);
}

void frmDecile::reject()
{
    // Escape and the title bar close only when no calculation runs.
    if (calculating_) return;
    // The base class calls reject when a visible dialog is closed, so this can save a second time
    // after closeEvent, with the same value.
    saveSynchro();
    QDialog::reject();
}

void frmDecile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        // F5 calculates even if no choice has changed, unlike the boxes. The key is used up here
        // whether or not a calculation starts.
        if (!loading_ && !calculating_) Calculate();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;  // no default button
    QDialog::keyPressEvent(event);
}

bool frmDecile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cmbBuckets_->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!loading_ && !calculating_) Calculate();
            // Keeps Enter from the combo box and the dialog, so the key means nothing beyond the
            // calculation started here.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmDecile::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The progress panel exists by now although the constructor resizes earlier: Qt holds the
    // resize event of a hidden widget back until it is shown.
    centreProgress();
}

void frmDecile::centreProgress()
{
    picProgress_->adjustSize();
    // The panel sits 100 / 15 = 6 pixels below the exact middle. In a window 968 wide, a panel 400
    // wide starts at 484 - 200 = 284.
    picProgress_->move(width() / 2 - picProgress_->width() / 2,
                       height() / 2 - picProgress_->height() / 2 + 100 / 15);
}

// ---- decile load

void frmDecile::SelectDataSet(std::int32_t pDataSet) { cmbDataset_->setCurrentIndex(pDataSet - 1); }

// The grid passed in is not read; the call only lays grid_ out for the first report, while the
// figures come later through SetDecileResults.
void frmDecile::SetDecileTable(const QLMAnalysis::VariantGrid&) { reports_.at(0)->Init(grid_); }

// The two lists run in step: text i belongs to id i, and at() throws if there are fewer ids than
// texts. The id is stored as item data, from which GetModelId takes it. If no id equals
// pSelectedId, the first entry stays current.
void frmDecile::SetModels(const std::vector<std::string>& pText, const std::vector<std::int32_t>& pItemData,
                          std::int32_t pSelectedId)
{
    cmbModels_->clear();
    int widest = 0;
    for (std::size_t i = 0; i < pText.size(); ++i) {
        const QString text = QString::fromStdString(pText[i]);
        cmbModels_->addItem(text, pItemData.at(i));
        // The widest text sets the width of the box: 200 pixels give 200 + 32 = 232, while the
        // result is held between 2415 / 15 = 161 and 300.
        widest = std::max(widest, cmbModels_->fontMetrics().horizontalAdvance(text));
        if (pItemData.at(i) == pSelectedId) cmbModels_->setCurrentIndex(static_cast<int>(i));
    }
    // The texts carry eight decimals: the box shows them whole, within reason.
    cmbModels_->setMinimumWidth(std::clamp(widest + 32, 2415 / 15, 300));
}

// ---- model changed

void frmDecile::SetModelBuckets(std::int32_t pBuckets)
{
    // Setting the text does not emit activated, so Calculate has to be called explicitly; it reads
    // the count back from the box.
    cmbBuckets_->setEditText(QString::number(pBuckets));
    Calculate();
}

// ---- calculation

void frmDecile::CurrentModelChanged(const qlm::ObjectPtr& pModel)
{
    // An empty pointer or an object that is no Model reaches SetModelStats as null.
    propertyGrid_->SetModelStats(dynamic_cast<const TAL4objs::Model*>(pModel.get()));
    showProperties();
}

// Shuts the choices and brings up the progress panel; SetIdleMode is the way back. Closing the
// choices matters because events are processed from here on and a click could otherwise change
// them in mid-calculation.
void frmDecile::SetCalculationMode()
{
    setChoicesEnabled(false);
    lblProgress_->setText(QStringLiteral("Calculating..."));
    sbStatus_->showMessage(QStringLiteral("Calculating..."));
    pBar_->setValue(pBar_->minimum());
    centreProgress();
    picProgress_->show();
    picProgress_->raise();
    // Painted at once, since an ordinary update would wait for the event loop, which the
    // calculation holds up.
    picProgress_->repaint();
    QApplication::processEvents();
}

void frmDecile::ClearProperties()
{
    propertyGrid_->Reset();
    showProperties();
}

void frmDecile::SetCalculationMessage(const std::string& pMessage)
{
    // Kept with its placeholder, because NotifyProgress fills in a new row number each time; until
    // the first report the label shows row 1.
    calculationMessage_ = pMessage;
    lblProgress_->setText(QString::fromStdString(replaceAll(pMessage, "{0}", "1")));
}

void frmDecile::SetTotalRows(std::int32_t pTotalRows) { pBar_->setMaximum(pTotalRows); }

// Shows the row reached and then processes events, which is also what lets a click on Cancel
// arrive. Other input gets through as well, hence the disabled choices and the calculating_ tests
// in the handlers.
void frmDecile::NotifyProgress(std::int32_t pCurrentRow)
{
    lblProgress_->setText(QString::fromStdString(replaceAll(calculationMessage_, "{0}", std::to_string(pCurrentRow))));
    pBar_->setValue(pCurrentRow);
    emit progressShown(pCurrentRow);
    QApplication::processEvents();
}

// Removes the partial results the setters may have delivered and redraws the current report
// without data.
void frmDecile::CalculationCancelled()
{
    clearResults();
    reportTabChanged();
}

std::int32_t frmDecile::GetModelId()
{
    // With nothing chosen there is no id to return, so an error is raised instead of passing on
    // the 0 that empty item data would convert to.
    if (cmbModels_->currentIndex() < 0) qlm::raise(qlm::errc::InvalidProcedureCall, "QLMAnalysisViews", "No model is chosen");
    return cmbModels_->currentData().toInt();
}

void frmDecile::SetIdleMode()
{
    setChoicesEnabled(true);
    sbStatus_->showMessage(QStringLiteral("Ready"));
    lblProgress_->clear();
    picProgress_->hide();
}

// One grid of results feeds three displays: the first report, the distribution chart and the trend
// line chart, whichever of the two charts is visible.
void frmDecile::SetDecileResults(std::int32_t, const QLMAnalysis::VariantGrid& pResults)
{
    reports_.at(0)->SetDataSourceVar(pResults);
    ChartAdapter::DrawDeciles(*chQuantile_, pResults);
    ChartAdapter::DrawTrendLine(*trendChart_, pResults);
}

// Gives the equation to the trend chart and the same three figures to the properties; the
// inversion flag concerns the chart alone.
void frmDecile::SetDecileWeightedLinearRegression(double pSlope, double pIntercept, double pRSquare, bool pIsInverted)
{
    trendChart_->SetEquationValues(pSlope, pIntercept, pRSquare, pIsInverted);
    propertyGrid_->SetWeightedLinearRegression(pSlope, pIntercept, pRSquare);
    showProperties();
}

void frmDecile::ShowBucketValueError(const std::string& pError) { promptInfo(pError); }

std::string frmDecile::GetBuckets() { return cmbBuckets_->currentText().toStdString(); }

void frmDecile::SetBuckets(std::int32_t pBuckets)
{
    // Unlike SetModelBuckets, this only corrects the number shown. loading_ is set for the moment
    // of the change so that handlers take no notice.
    FlagScope loading(loading_);
    cmbBuckets_->setEditText(QString::number(pBuckets));
}

// The box counts from 0 and the presenters from 1: "Training Set" is 1 and "Testing Set" is 2.
// SelectDataSet subtracts the 1 again.
std::int32_t frmDecile::GetDataSet() { return cmbDataset_->currentIndex() + 1; }

void frmDecile::ShowROC(const QLMAnalysis::DoubleGrid& pROCResults, double pAUC, std::int32_t pThresholdId)
{
    // The statistics go in before the drawing: the chart's legend is part of
    // its picture, so a chart already in front shows them at once.
    rcChart_->SetAUC(pAUC);
    ChartAdapter::DrawROC(*rcChart_, pROCResults, ChartAdapter::kROCPoints);
    auto& legend = legends_[1];
    legend[0].second->setText(QString::fromStdString(Helper::FormatNumber8(pAUC)));
    // The second legend row appears only below 0.5: an AUC of 0.4 adds a row with 0.6, while 0.5
    // or 0.7 hides it.
    const bool below = pAUC < 0.5;
    legend[1].second->setText(QString::fromStdString(Helper::FormatNumber8(1 - pAUC)));
    // Item 1 of the row is the form legendValue appended behind the chart, so nothing may be put
    // between the two on this page.
    auto* form = static_cast<QFormLayout*>(static_cast<QHBoxLayout*>(ssCharts_->widget(1)->layout())->itemAt(1)->layout());
    form->setRowVisible(1, below);
    // The ROC and cutoff reports draw on the same points. Report 7 receives only the threshold
    // here, as its data comes from SetProbabilities.
    reports_.at(1)->SetDataSourceDbl(pROCResults);
    reports_.at(2)->SetDataSourceDbl(pROCResults);
    reports_.at(1)->SetThresholdId(pThresholdId);
    reports_.at(2)->SetThresholdId(pThresholdId);
    reports_.at(7)->SetThresholdId(pThresholdId);
}

void frmDecile::ShowCutoffPoints(const QLMAnalysis::DoubleGrid& pResults)
{
    ChartAdapter::DrawCutoffPoints(*chCutoff_, pResults, ChartAdapter::kCutoffPoints, ckCutoffNormalized_->isChecked());
}

void frmDecile::SetLogOddsStats(double pSlope, double pIntercept, double pRSquare, bool pIsInverted)
{
    propertyGrid_->SetLogOddsStats(pSlope, pIntercept, pRSquare);
    showProperties();
    auto& legend = legends_[5];
    legend[0].second->setText(QString::fromStdString(TAL4UtilitiesUI::DisplayNumbers::General(pRSquare)));
    legend[1].second->setText(QString::fromStdString(TAL4UtilitiesUI::DisplayNumbers::General(pSlope)));
    legend[2].second->setText(QString::fromStdString(TAL4UtilitiesUI::DisplayNumbers::General(pIntercept)));
    // The exponential overflows to infinity for slopes above roughly 709, and the legend then says
    // UNDEFINED. A slope of 0 gives 1.
    const double e = std::exp(pSlope);
    legend[3].second->setText(std::isfinite(e) ? QString::fromStdString(TAL4UtilitiesUI::DisplayNumbers::General(e))
                                               : QStringLiteral("UNDEFINED"));
    // Legend and properties are filled by now, so a chart that fails on these values does not take
    // them down with it.
    try {
        chSlope_->SetEquationValues(pSlope, pIntercept, pRSquare, pIsInverted);
    } catch (...) {
    }
}

void frmDecile::ShowSlopeInterceptChart(const QLMAnalysis::VariantGrid& pValues)
{
    chartAdapterMade_ = true;
    ChartAdapter::DrawSlope(*chSlope_, pValues, ChartAdapter::kSlopePoints);
    reports_.at(5)->SetDataSourceVar(pValues);
}

void frmDecile::SetProbabilities(const QLMAnalysis::DoubleGrid& pResults)
{
    chartAdapterMade_ = true;
    ChartAdapter::DrawLogisticFit(*lfChart_, pResults, ChartAdapter::kLogisticFitPoints, chkShowPoints_->isChecked());
    // The logistic fit report and the confusion matrix report both work from these probabilities.
    reports_.at(6)->SetDataSourceDbl(pResults);
    reports_.at(7)->SetDataSourceDbl(pResults);
}

// Adds the dummy points to the fit chart and keeps the returned set in dummyPoints_. How many
// there may be is read afresh from the configuration at each calculation.
void frmDecile::SetZeroOnes(const QLMAnalysis::DoubleGrid& pResults)
{
    chartAdapterMade_ = true;
    // The count of dummy points comes from the configuration; a missing or
    // unreadable count is a fault of the installation, told as such after
    // the calculation, which goes on without the dummy points.
    std::optional<std::int32_t> count;
    try {
        const auto& config = Configuration();
        if (config && config->AppSettings() && config->AppSettings()->contains(kDummyPointsKey)) {
            const std::string text = config->AppSettings()->item(kDummyPointsKey).toText();
            std::int32_t value = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole text has to be one number that fits: "50" and "0" are taken, while "50 ",
            // "5x", "-1" and a number too large for 32 bits leave count empty.
            if (ec == std::errc() && end == text.data() + text.size() && value >= 0) count = value;
        }
    } catch (...) {
    }
    if (!count) {
        dummyPoints_ = {};
        // Only queued here, since a message box in mid-calculation would interrupt it; Calculate
        // shows the queue through showConfigurationFaults when it has finished.
        configurationFaults_.push_back(std::string("The configuration setting \"") + kDummyPointsKey +
                                       "\" is missing or is not a whole number, so the logistic fit is shown without "
                                       "its dummy points. The calculation itself is complete.");
        return;
    }
    // Thinned once: what the logistic-fit chart draws is what the window keeps.
    dummyPoints_ = ChartAdapter::AddZerosAndOnes(*lfChart_, pResults, *count);
}

// The answer is the id of the checked button: 0 for "ROC" and 1 for "Logistic", although
// "Logistic" is listed first.
std::int32_t frmDecile::ConfMatrixItem() const { return optConfMatrixType_[0]->isChecked() ? 0 : 1; }

void frmDecile::confMatrixTypeClicked(int item)
{
    // The chart shows the chosen classification; the statistics follow.
    confMatrix_->ShowItem(item);
    // Called for its choice of property category, which depends on ConfMatrixItem while the matrix
    // tab is in front.
    chartTabChanged();
}

void frmDecile::matrixModeClicked(int mode)
{
    // The chart switches between its table and its distribution.
    confMatrix_->SetMode(mode);
}

// ---- the grid's pop-up menu, group box and link to the quantile chart

void frmDecile::showTableMenu(const QPoint& at)
{
    try {
        const bool grouped = gridStack_->currentWidget() == rcGrouped_;
        // The grouped view is asked for the grid rows behind its selection, because its own
        // indexes count within groups; in the flat view any selection will do.
        const bool anySelected = grouped ? !rcGrouped_->SelectedGridRows().empty()
                                         : rcDecile_->selectionModel()->hasSelection();
        mnuTableCopy_[1]->setEnabled(anySelected);
        mnuTableCopy_[2]->setEnabled(anySelected);
        // The tick is taken from the frame itself each time, so the menu agrees with what is on
        // screen.
        mnuTableCopy_[4]->setChecked(grpGroupBox_->isVisible());
        mnuTable_->popup(at);
    } catch (...) {
    }
}

void frmDecile::copySelectedRows()
{
    try {
        std::vector<int> rows;
        if (gridStack_->currentWidget() == rcGrouped_) {
            rows = rcGrouped_->SelectedGridRows();
        } else {
            // selectedRows need not come in row order, so the set sorts them and drops duplicates;
            // the copy then follows the order on screen.
            std::set<int> chosen;
            for (const auto& index : rcDecile_->selectionModel()->selectedRows()) chosen.insert(index.row());
            rows.assign(chosen.begin(), chosen.end());
        }
        // Without rows the last position passed below would be -1; returning here also leaves the
        // clipboard as it was.
        if (rows.empty()) return;
        const std::string text = ClipboardHelpers::JoinReportText(
            0, static_cast<std::int32_t>(rows.size()) - 1, grid_->Columns().size(),
            [&](std::int32_t row, std::size_t position) {
                // The join counts positions from 0, and rows turns each into a grid row: with rows
                // 2 and 5 selected, position 1 reads row 5.
                return grid_->DisplayText(rows[static_cast<std::size_t>(row)], static_cast<int>(position));
            },
            nullptr, {});
        ClipboardHelpers::SetClipboardText(text);
    } catch (...) {
    }
}

void frmDecile::showGroupBox(bool shown)
{
    grpGroupBox_->setVisible(shown);
    mnuTableCopy_[4]->setChecked(shown);
    if (shown) return;
    // Hidden: no grouping, the rows as the report gave them.
    groupCaption_.clear();
    // Setting the index does not emit activated, so grouping and view are reset by hand in the
    // next two lines.
    cmbGroupBy_->setCurrentIndex(0);
    rcGrouped_->groups()->GroupBy(-1);
    gridStack_->setCurrentWidget(rcDecile_);
}

void frmDecile::groupByChosen()
{
    // The caption is remembered and not the index, because the same column can stand elsewhere in
    // another report.
    groupCaption_ = cmbGroupBy_->currentIndex() > 0 ? cmbGroupBy_->currentText() : QString();
    applyGrouping();
}

void frmDecile::applyGrouping()
{
    // Entry 0 means no grouping, so grid column 0 is entry 1 and the result -1 switches grouping
    // off and brings back the flat view.
    const int column = cmbGroupBy_->currentIndex() - 1;
    rcGrouped_->groups()->GroupBy(column);
    gridStack_->setCurrentWidget(column >= 0 ? static_cast<QWidget*>(rcGrouped_) : rcDecile_);
}

void frmDecile::gridColumnsChanged()
{
    // A report laid the grid out anew: the rows stay grouped by the column
    // the user picked whenever the new layout has it.
    QSignalBlocker quiet(cmbGroupBy_);
    cmbGroupBy_->clear();
    cmbGroupBy_->addItem(QStringLiteral("(no grouping)"));
    for (const auto& column : grid_->Columns()) cmbGroupBy_->addItem(QString::fromStdString(column.caption));
    const int found = groupCaption_.isEmpty() ? -1 : cmbGroupBy_->findText(groupCaption_, Qt::MatchExactly);
    // Position 0 is the entry for no grouping and -1 means not found, so only a positive match
    // counts. groupCaption_ is kept even without a match, and the grouping returns with the next
    // report that has the column.
    cmbGroupBy_->setCurrentIndex(found > 0 ? found : 0);
    applyGrouping();
}

// Passes the topmost selected row to the quantile chart. Only the first report has a row for each
// bar, so other tabs are ignored, and an empty selection sends nothing.
void frmDecile::gridSelectionChanged()
{
    if (ssReports_->currentIndex() != 0) return;
    int first = -1;
    if (gridStack_->currentWidget() == rcGrouped_) {
        const auto rows = rcGrouped_->SelectedGridRows();
        if (!rows.empty()) first = rows.front();
    } else {
        const auto rows = rcDecile_->selectionModel()->selectedRows();
        for (const auto& index : rows) first = first < 0 ? index.row() : std::min(first, index.row());
    }
    if (first >= 0) emit quantileRowSelected(first);
}

// Selects the row that belongs to a bar. Bars count from 1 and rows from 0, so bar 3 is row 2; a
// bar outside the grid is ignored. The caller sets pointFromChart_ around this, which stops the
// new selection from scrolling the chart.
void frmDecile::QuantilePointSelected(std::int32_t bucket)
{
    if (ssReports_->currentIndex() != 0) return;
    const int row = bucket - 1;
    if (row < 0 || row >= grid_->RecordCount()) return;
    if (gridStack_->currentWidget() == rcGrouped_) {
        auto* groups = rcGrouped_->groups();
        for (int g = 0; g < groups->GroupCount(); ++g) {
            const auto& rows = groups->GroupRows(g);
            const auto at = std::find(rows.begin(), rows.end(), row);
            if (at == rows.end()) continue;
            // In the grouped view a row is addressed by its place inside its group, with the
            // heading of group g as parent: if group 1 holds rows 4, 2 and 7, row 2 is child 1 of
            // heading 1.
            const auto index = groups->index(static_cast<int>(at - rows.begin()), 0, groups->index(g, 0));
            rcGrouped_->scrollTo(index);
            rcGrouped_->clearSelection();
            rcGrouped_->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            return;
        }
        return;
    }
    rcDecile_->scrollTo(grid_->index(row, 0));
    // The clearing reports an empty selection, which gridSelectionChanged drops, so only the row
    // selected next is passed on.
    rcDecile_->clearSelection();
    rcDecile_->selectRow(row);
}

void frmDecile::SetGainsChart(const QLMAnalysis::VariantGrid& pResults, double& pAUCGain, double& pRankingQuality)
{
    chGains_->SetStats(pAUCGain, pRankingQuality);  // before the drawing, as for the ROC chart
    ChartAdapter::DrawGainsChart(*chGains_, pResults, ChartAdapter::kGainsPoints);
    legends_[3][0].second->setText(QString::fromStdString(Helper::FormatNumber8(pAUCGain)));
    legends_[3][1].second->setText(QString::fromStdString(Helper::FormatNumber8(pRankingQuality)));
    propertyGrid_->SetGainsStats(pAUCGain, pRankingQuality);
    showProperties();
    reports_.at(3)->SetDataSourceVar(pResults);
}

void frmDecile::SetLiftChart(const QLMAnalysis::VariantGrid& pResults, const std::vector<double>& pStats)
{
    // The order of pStats is not that of the legend: 0 is ABC, 1 Cum. Lift Area, 2 Lift Area and 3
    // LRQ. Fewer than four values make at() throw before anything is drawn.
    chLift_->SetStats(pStats.at(0), pStats.at(3));  // before the drawing, as for the ROC chart
    ChartAdapter::DrawLiftChart(*chLift_, pResults, ChartAdapter::kLiftPoints);
    auto& legend = legends_[4];  // LRQ, ABC, Lift Area, Cum. Lift Area
    legend[1].second->setText(QString::fromStdString(Helper::FormatNumber8(pStats.at(0))));
    legend[2].second->setText(QString::fromStdString(Helper::FormatNumber8(pStats.at(2))));
    legend[3].second->setText(QString::fromStdString(Helper::FormatNumber8(pStats.at(1))));
    legend[0].second->setText(QString::fromStdString(Helper::FormatNumber8(pStats.at(3))));
    propertyGrid_->SetLiftStats(pStats);
    showProperties();
}

void frmDecile::SetConfusionMatrix(const std::vector<std::int32_t>& pConfMatrix,
                                   const QLMAnalysis::LongGrid& pConfMatrixPerBucket,
                                   const std::vector<std::int32_t>& pROCConfMatrix,
                                   const QLMAnalysis::LongGrid& pROCConfMatrixPerBucket)
{
    // Both classifications are handed over together with the one now chosen, so the chart can
    // later switch by ShowItem without a new calculation.
    confMatrix_->SetConfusionMatrixData(pConfMatrix, pConfMatrixPerBucket, pROCConfMatrix, pROCConfMatrixPerBucket,
                                        ConfMatrixItem());
}

void frmDecile::SetDecileStats(const QLMAnalysis::VariantList& pStats)
{
    // General and quantile figures come in the same list, and each call takes its own share of it.
    propertyGrid_->SetGeneralStats(pStats);
    propertyGrid_->SetDecileStats(pStats);
    showProperties();
}

void frmDecile::SetROCStats(const QLMAnalysis::VariantList& pStats)
{
    // Entry 2 also goes to the cutoff chart as its optimum; with fewer than three entries at()
    // throws and the properties are left unchanged.
    chCutoff_->SetOptimumModelValue(pStats.at(2).toDouble());
    propertyGrid_->SetROCStats(pStats);
    propertyGrid_->SetCutoffPointsStats(pStats);
    showProperties();
}

void frmDecile::SetConfMatrixStats(const QLMAnalysis::VariantList& pStats, const QLMAnalysis::VariantList& pROCStats)
{
    propertyGrid_->SetConfusionMatrixStats(pStats);
    propertyGrid_->SetROCConfusionMatrixStats(pROCStats);
    showProperties();
}

void frmDecile::InvalidateModelFitness(std::int32_t pModelId, std::int32_t pDataSet)
{
    // The entry renamed is the one currently chosen and is not looked up by id, so pModelId must
    // be the model the box shows. Its item data stays, and GetModelId goes on returning the same
    // id.
    if (cmbModels_->currentIndex() >= 0)
        cmbModels_->setItemText(cmbModels_->currentIndex(),
                                QStringLiteral("Model %1 - RS: --").arg(pModelId));
    propertyGrid_->InvalidateModel(pModelId, pDataSet);
    showProperties();
}

void frmDecile::SetCalculationErrorsCount(std::int32_t pCount)
{
    // The count is filed under the dataset now in the box, which cannot change during a
    // calculation because the box is disabled.
    propertyGrid_->SetCalculationErrors(pCount, GetDataSet());
    showProperties();
}

void frmDecile::ShowError(const std::string& pMessage) { promptInfo(pMessage); }

}  // namespace QLMAnalysisViews
