#include "QLMAnalysisViews/frmDecile.h"

#include "QLMAnalysisViews/ChartAdapter.h"

#include "QLMAnalysis/Helpers.h"
#include "QLMAnalysis/Presenters.h"
#include "QLMAnalysisViews/Helper.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace QLMAnalysisViews {

namespace {

constexpr const char* kSettingsSection = "Logistic Regression";

// The wait pointer for as long as the scope lives.
class Hourglass {
public:
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// Clears a flag on leaving the scope, whatever way it is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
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

std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

const char* const kChartTabs[] = {"Quantiles", "ROC",     "Cutoff Points", "Gains",
                                  "Lift",      "Log Odds", "Logistic Fit",  "Conf. Matrix"};

// Measures of the window in pixels (twips / 15 at 96 dots an inch).
constexpr int kMinimumWidth = 14525 / 15;
constexpr int kMinimumHeight = 9000 / 15;
constexpr int kPropertyWidth = 4110 / 15;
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

void frmDecile::buildControls()
{
    setWindowTitle(QStringLiteral("Logistic Regression"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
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
    for (const auto& caption : ReportTabCaptions()) ssReports_->addTab(QString::fromStdString(caption));
    grid_ = new ReportGrid(this);
    rcDecile_ = new ReportView(grid_, this);
    rcDecile_->setObjectName(QStringLiteral("rcDecile"));
    rcDecile_->setFixedHeight(kReportsHeight - ssReports_->sizeHint().height());
    reportsBox->addWidget(ssReports_);
    reportsBox->addWidget(rcDecile_);
    outer->addLayout(reportsBox);

    auto* bottom = new QHBoxLayout;
    ssCharts_ = new QTabWidget(this);
    ssCharts_->setObjectName(QStringLiteral("ssCharts"));
    legends_.resize(8);
    for (int i = 0; i < 8; ++i) {
        auto* page = new QWidget(ssCharts_);
        new QHBoxLayout(page);
        ssCharts_->addTab(page, QString::fromUtf8(kChartTabs[i]));
    }
    buildCharts();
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

    connect(cmdStop_, &QPushButton::clicked, this, [this] { userCancelled_ = true; });
    connect(cmdClose_, &QPushButton::clicked, this, [this] { close(); });
    connect(cmdHelp_, &QPushButton::clicked, this, [this] { showHelp(); });
    connect(ssReports_, &QTabBar::currentChanged, this, [this] { reportTabChanged(); });
    connect(ssCharts_, &QTabWidget::currentChanged, this, [this] { chartTabChanged(); });
    connect(cmbModels_, &QComboBox::activated, this, [this] {
        if (loading_ || calculating_) return;
        if (GetModelId() != lastModelId_) announceModelChoice();
    });
    connect(cmbDataset_, &QComboBox::activated, this, [this] {
        if (loading_ || calculating_) return;
        if (GetDataSet() != lastDataSet_) announceModelChoice();
    });
    connect(cmbBuckets_, &QComboBox::activated, this, [this] {
        if (loading_ || calculating_) return;
        bool ok = false;
        const int buckets = cmbBuckets_->currentText().toInt(&ok);
        if (ok && buckets != lastBuckets_) Calculate();
    });
}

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
    auto pair = [&](QVBoxLayout* box, QWidget* parent, QRadioButton* (&buttons)[2], const char* first,
                    const char* second, int firstIndex) {
        auto* group = new QButtonGroup(parent);
        buttons[firstIndex] = new QRadioButton(QString::fromUtf8(first), parent);
        buttons[1 - firstIndex] = new QRadioButton(QString::fromUtf8(second), parent);
        for (int k : {firstIndex, 1 - firstIndex}) {
            group->addButton(buttons[k], k);
            box->addWidget(buttons[k]);
        }
        buttons[firstIndex]->setChecked(true);
    };

    // Quantiles: the distribution and the regression in one place, one shown.
    chQuantile_ = new QuantileChart(page(0));
    chQuantile_->setObjectName(QStringLiteral("chQuantile"));
    trendChart_ = new TrendlineChart(page(0));
    trendChart_->setObjectName(QStringLiteral("trendChart"));
    auto* both = new QGridLayout;
    both->addWidget(chQuantile_, 0, 0);
    both->addWidget(trendChart_, 0, 0);
    trendChart_->hide();
    row(0)->addLayout(both, 1);
    auto* quantileOptions = column(0, 0);
    pair(quantileOptions, page(0), optQuantiles_, "Distribution", "Regression", 0);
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
    pair(matrixOptions, page(7), optMatrix_, "Table", "Distribution", 0);
    auto* rule = new QFrame(page(7));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    matrixOptions->addWidget(rule);
    pair(matrixOptions, page(7), optConfMatrixType_, "Logistic", "ROC", 1);
    matrixOptions->addStretch(1);

    connect(optQuantiles_[1], &QRadioButton::toggled, this, [this](bool regression) {
        chQuantile_->setVisible(!regression);
        trendChart_->setVisible(regression);
        if (regression) trendChart_->Refresh();
    });
    connect(optConfMatrixType_[1], &QRadioButton::toggled, this, [this](bool logistic) {
        confMatrix_->ShowItem(logistic ? 1 : 0);
        chartTabChanged();
    });
    connect(optMatrix_[1], &QRadioButton::toggled, this,
            [this](bool distribution) { confMatrix_->SetMode(distribution ? 1 : 0); });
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

void frmDecile::Init(const std::shared_ptr<TAL4objs::Run>& pRun, std::int32_t pSelected)
{
    Hourglass wait;
    selected_ = pSelected;
    loading_ = true;
    lastBuckets_ = lastDataSet_ = lastModelId_ = -1;
    setChoicesEnabled(false);
    sbStatus_->showMessage(QStringLiteral("Ready"));
    lblProgress_->clear();
    picProgress_->hide();
    run_ = pRun;
    reports_ = CreateReports();

    std::int32_t samples = 0;
    try {
        if (run_) samples = QLMAnalysis::Helper::GetRunParameter("data#train_Samples", *run_, qlm::Variant(0)).toInt32();
    } catch (const qlm::Error&) {
        samples = 0;
    }
    cmbBuckets_->clear();
    for (const auto& text : BucketChoices(samples)) cmbBuckets_->addItem(QString::fromStdString(text));

    {
        auto presenter = std::make_shared<QLMAnalysis::DecileLoadPresenter>();
        presenter->Init(self());
        if (auto events = decileLoadEvents_.lock()) events->Load(run_);
    }

    properties_ = std::make_unique<PropertyGrid>();
    propertyGrid_ = std::make_unique<PropertyGridAdapter>();
    propertyGrid_->Init(properties_.get(), run_);
    showProperties();

    if (run_) {
        std::string name = std::filesystem::path(run_->OriginalPath()).filename().string();
        if (name.size() > 4) name.resize(name.size() - 4);
        setWindowTitle(QString::fromStdString("Logistic Regression - " + name));
    }
    loading_ = false;
}

void frmDecile::SetListener(const qlm::ObjectPtr& listener)
{
    if (auto e = std::dynamic_pointer_cast<QLMAnalysis::DecileLoadViewEvents>(listener)) decileLoadEvents_ = e;
    else if (auto c = std::dynamic_pointer_cast<QLMAnalysis::CalculateViewEvents>(listener)) calculateEvents_ = c;
    else if (auto m = std::dynamic_pointer_cast<QLMAnalysis::ModelChangedViewEvents>(listener)) modelChangedEvents_ = m;
}

void frmDecile::setChoicesEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cmbModels_, cmbBuckets_, cmbDataset_, chkSynchro_, cmdHelp_,
                                                      cmdClose_})
        w->setEnabled(enabled);
}

void frmDecile::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (activated_) return;
    activated_ = true;
    QMetaObject::invokeMethod(this, [this] { activate(); }, Qt::QueuedConnection);
}

void frmDecile::activate()
{
    try {
        const int tab = FirstReportTab(selected_);
        if (ssReports_->currentIndex() == tab) reportTabChanged();
        else ssReports_->setCurrentIndex(tab);
        QApplication::processEvents();
        {
            FlagScope loading(loading_);
            try {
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

void frmDecile::announceModelChoice()
{
    if (!run_) return;
    auto presenter = std::make_shared<QLMAnalysis::ModelChangedPresenter>();
    presenter->Init(self(), run_->Path());
    if (auto events = modelChangedEvents_.lock()) events->ModelChanged(GetModelId(), GetDataSet());
}

void frmDecile::Calculate()
{
    if (calculating_) return;
    std::shared_ptr<QLMAnalysis::CalculatePresenter> presenter;
    try {
        bool ok = false;
        const int buckets = cmbBuckets_->currentText().trimmed().toInt(&ok);
        if (!ok) return;
        lastBuckets_ = buckets;
        lastDataSet_ = GetDataSet();
        lastModelId_ = GetModelId();
        try {
            registry().RegSaveSetting(kSettingsSection, "Buckets", cmbBuckets_->currentText().toStdString());
        } catch (...) {
        }
        calculating_ = true;
        ++calculationsStarted_;
        clearResults();
        presenter = std::make_shared<QLMAnalysis::CalculatePresenter>();
        presenter->Init(self(), run_);
        userCancelled_ = false;
        if (auto events = calculateEvents_.lock()) events->StartCalculation();
    } catch (const std::exception& e) {
        // The presenter reports the errors of the calculation itself; what is
        // left (a run file that does not open) is shown here, and the window
        // stays usable.
        ShowError(e.what());
        SetIdleMode();
    }
    calculating_ = false;
    if (presenter) {
        try {
            presenter->Dispose();
        } catch (...) {
        }
        presenter.reset();
    }
    reportTabChanged();
    chartTabChanged();
}

void frmDecile::clearResults()
{
    grid_->Clear();
    resetCharts();
    if (propertyGrid_) propertyGrid_->Reset();
    for (auto& report : reports_) report->ClearData();
    for (auto& legend : legends_)
        for (auto& [caption, label] : legend) label->setText(QStringLiteral("--"));
    showProperties();
}

void frmDecile::reportTabChanged()
{
    if (reports_.empty()) return;
    Hourglass wait;
    auto& report = reports_[static_cast<std::size_t>(ssReports_->currentIndex())];
    report->Init(grid_);
    report->Refresh();
    if (chkSynchro_->isChecked() && !loading_) {
        if (ssCharts_->currentIndex() == ssReports_->currentIndex()) chartTabChanged();
        else ssCharts_->setCurrentIndex(ssReports_->currentIndex());
    }
}

void frmDecile::chartTabChanged()
{
    Hourglass wait;
    FlagScope loading(loading_);
    if (chkSynchro_->isChecked()) ssReports_->setCurrentIndex(ssCharts_->currentIndex());
    if (propertyGrid_) {
        const int tab = ssCharts_->currentIndex();
        propertyGrid_->SelectCategory(tab == 7 ? (optConfMatrixType_[0]->isChecked() ? 8 : 7) : tab);
        showProperties();
    }
}

void frmDecile::showProperties()
{
    if (properties_) pgProperties_->Show(*properties_);
}

void frmDecile::showHelp()
{
    // Our own page of the resource folder, in the program's help viewer: a
    // local page without scripting. Any error leaves the window as it is.
    try {
        const auto& config = Configuration();
        if (!config || !config->AppSettings()) return;
        const std::string key = "App.Help.LogisticRegression";
        if (!config->AppSettings()->contains(key)) return;
        static auto locations = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
        const std::filesystem::path page =
            std::filesystem::path(locations->ResourcePath()) / config->AppSettings()->item(key).toText();
        if (!std::filesystem::exists(page)) return;
        auto* help = new QDialog(this);
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->setObjectName(QStringLiteral("HelpWindow"));
        help->setWindowTitle(QStringLiteral("Logistic Regression"));
        auto* browser = new QTextBrowser(help);
        browser->setOpenExternalLinks(false);
        browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
        auto* layout = new QVBoxLayout(help);
        layout->addWidget(browser);
        help->resize(640, 520);
        help->show();
    } catch (...) {
    }
}

void frmDecile::saveSynchro()
{
    try {
        registry().RegSaveSetting(kSettingsSection, "Synchro", chkSynchro_->isChecked() ? "1" : "0");
    } catch (...) {
    }
}

void frmDecile::closeEvent(QCloseEvent* event)
{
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
    saveSynchro();
    QDialog::reject();
}

void frmDecile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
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
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmDecile::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    centreProgress();
}

void frmDecile::centreProgress()
{
    picProgress_->adjustSize();
    picProgress_->move(width() / 2 - picProgress_->width() / 2,
                       height() / 2 - picProgress_->height() / 2 + 100 / 15);
}

// ---- decile load

void frmDecile::SelectDataSet(std::int32_t pDataSet) { cmbDataset_->setCurrentIndex(pDataSet - 1); }

void frmDecile::SetDecileTable(const QLMAnalysis::VariantGrid&) { reports_.at(0)->Init(grid_); }

void frmDecile::SetModels(const std::vector<std::string>& pText, const std::vector<std::int32_t>& pItemData,
                          std::int32_t pSelectedId)
{
    cmbModels_->clear();
    for (std::size_t i = 0; i < pText.size(); ++i) {
        cmbModels_->addItem(QString::fromStdString(pText[i]), pItemData.at(i));
        if (pItemData.at(i) == pSelectedId) cmbModels_->setCurrentIndex(static_cast<int>(i));
    }
}

// ---- model changed

void frmDecile::SetModelBuckets(std::int32_t pBuckets)
{
    cmbBuckets_->setEditText(QString::number(pBuckets));
    Calculate();
}

// ---- calculation

void frmDecile::CurrentModelChanged(const qlm::ObjectPtr& pModel)
{
    propertyGrid_->SetModelStats(dynamic_cast<const TAL4objs::Model*>(pModel.get()));
    showProperties();
}

void frmDecile::SetCalculationMode()
{
    setChoicesEnabled(false);
    lblProgress_->setText(QStringLiteral("Calculating..."));
    sbStatus_->showMessage(QStringLiteral("Calculating..."));
    pBar_->setValue(pBar_->minimum());
    centreProgress();
    picProgress_->show();
    picProgress_->raise();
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
    calculationMessage_ = pMessage;
    lblProgress_->setText(QString::fromStdString(replaceAll(pMessage, "{0}", "1")));
}

void frmDecile::SetTotalRows(std::int32_t pTotalRows) { pBar_->setMaximum(pTotalRows); }

void frmDecile::NotifyProgress(std::int32_t pCurrentRow)
{
    lblProgress_->setText(QString::fromStdString(replaceAll(calculationMessage_, "{0}", std::to_string(pCurrentRow))));
    pBar_->setValue(pCurrentRow);
    emit progressShown(pCurrentRow);
    QApplication::processEvents();
}

void frmDecile::CalculationCancelled()
{
    clearResults();
    reportTabChanged();
}

std::int32_t frmDecile::GetModelId()
{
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

void frmDecile::SetDecileResults(std::int32_t, const QLMAnalysis::VariantGrid& pResults)
{
    reports_.at(0)->SetDataSourceVar(pResults);
    ChartAdapter::DrawDeciles(*chQuantile_, pResults);
    ChartAdapter::DrawTrendLine(*trendChart_, pResults);
}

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
    FlagScope loading(loading_);
    cmbBuckets_->setEditText(QString::number(pBuckets));
}

std::int32_t frmDecile::GetDataSet() { return cmbDataset_->currentIndex() + 1; }

void frmDecile::ShowROC(const QLMAnalysis::DoubleGrid& pROCResults, double pAUC, std::int32_t pThresholdId)
{
    ChartAdapter::DrawROC(*rcChart_, pROCResults, ChartAdapter::kROCPoints);
    rcChart_->SetAUC(pAUC);
    auto& legend = legends_[1];
    legend[0].second->setText(QString::fromStdString(Helper::FormatNumber8(pAUC)));
    const bool below = pAUC < 0.5;
    legend[1].second->setText(QString::fromStdString(Helper::FormatNumber8(1 - pAUC)));
    auto* form = static_cast<QFormLayout*>(static_cast<QHBoxLayout*>(ssCharts_->widget(1)->layout())->itemAt(1)->layout());
    form->setRowVisible(1, below);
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
    const double e = std::exp(pSlope);
    legend[3].second->setText(std::isfinite(e) ? QString::fromStdString(TAL4UtilitiesUI::DisplayNumbers::General(e))
                                               : QStringLiteral("UNDEFINED"));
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
    reports_.at(6)->SetDataSourceDbl(pResults);
    reports_.at(7)->SetDataSourceDbl(pResults);
}

void frmDecile::SetZeroOnes(const QLMAnalysis::DoubleGrid& pResults)
{
    chartAdapterMade_ = true;
    // The configured number of dummy points; all of them when none is configured.
    std::int32_t count = pResults.RowCount();
    const std::string key = "LogisticRegression.LogisticFit.Chart.NumberOfDummyPoints";
    const auto& config = Configuration();
    if (config && config->AppSettings() && config->AppSettings()->contains(key))
        count = config->AppSettings()->item(key).toInt32();
    ChartAdapter::AddZerosAndOnes(*lfChart_, pResults, count);
}

void frmDecile::SetGainsChart(const QLMAnalysis::VariantGrid& pResults, double& pAUCGain, double& pRankingQuality)
{
    ChartAdapter::DrawGainsChart(*chGains_, pResults, ChartAdapter::kGainsPoints);
    chGains_->SetStats(pAUCGain, pRankingQuality);
    legends_[3][0].second->setText(QString::fromStdString(Helper::FormatNumber8(pAUCGain)));
    legends_[3][1].second->setText(QString::fromStdString(Helper::FormatNumber8(pRankingQuality)));
    propertyGrid_->SetGainsStats(pAUCGain, pRankingQuality);
    showProperties();
    reports_.at(3)->SetDataSourceVar(pResults);
}

void frmDecile::SetLiftChart(const QLMAnalysis::VariantGrid& pResults, const std::vector<double>& pStats)
{
    ChartAdapter::DrawLiftChart(*chLift_, pResults, ChartAdapter::kLiftPoints);
    chLift_->SetStats(pStats.at(0), pStats.at(3));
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
    confMatrix_->SetConfusionMatrixData(pConfMatrix, pConfMatrixPerBucket, pROCConfMatrix, pROCConfMatrixPerBucket,
                                        optConfMatrixType_[1]->isChecked() ? 1 : 0);
}

void frmDecile::SetDecileStats(const QLMAnalysis::VariantList& pStats)
{
    propertyGrid_->SetGeneralStats(pStats);
    propertyGrid_->SetDecileStats(pStats);
    showProperties();
}

void frmDecile::SetROCStats(const QLMAnalysis::VariantList& pStats)
{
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
    if (cmbModels_->currentIndex() >= 0)
        cmbModels_->setItemText(cmbModels_->currentIndex(),
                                QStringLiteral("Model %1 - RS: --").arg(pModelId));
    propertyGrid_->InvalidateModel(pModelId, pDataSet);
    showProperties();
}

void frmDecile::SetCalculationErrorsCount(std::int32_t pCount)
{
    propertyGrid_->SetCalculationErrors(pCount, GetDataSet());
    showProperties();
}

void frmDecile::ShowError(const std::string& pMessage) { promptInfo(pMessage); }

}  // namespace QLMAnalysisViews
