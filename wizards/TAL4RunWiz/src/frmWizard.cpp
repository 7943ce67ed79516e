/*
 * The wizard dialog: a first page for name, category and data source, then a training and a
 * testing page. Data comes from a text file through dsText_FileSelected and ShowData, or from a
 * database through dtTree_ShowData and ShowRecords; both fill the page's data set. During a load,
 * BeforeDataLoad, RecordParsed and AfterDataLoad or DataLoadCancelled check records, feed the
 * preview and drive the progress panel, with the form locked against closing. Afterwards the
 * navigation buttons are set from the state of the sets. Arrays use the page number as index, and
 * layout is reckoned in twips.
 */
#include "TAL4RunWiz/frmWizard.h"

#include "CoreInterfaces/HelpPages.h"
#include "CoreUtility/CoreUtility.h"
#include "DataParts/DataSelector.h"
#include "DataParts/DataSetBrowser.h"
#include "DataParts/DataTree.h"
#include "DataParts/LargeSetBrowserWindow.h"
#include "DataAccess/DataAccess.h"
#include "TALInterfaces/RowsFill.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/EventArgs.h"
#include "TAL4RunWiz/FieldChecks.h"
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/RunWizHelper.h"
#include "TAL4RunWiz/Utility.h"
#include "TAL4RunWiz/WindowLimits.h"
#include "TAL4RunWiz/modWizard.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/Dictionary.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "frmWizardParts.h"

namespace TAL4RunWiz {

// Rounds to the nearest pixel, so a pixel count taken through twips and back comes out unchanged.
int frmWizard::px(double twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

double frmWizard::twips(int pixels) { return pixels * kTwipsPerPixel; }

frmWizard::frmWizard(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWizard"));
    setProperty("Tag", QStringLiteral("10"));
    setSizeGripEnabled(true);
    // Index 1 is training and 2 is testing, the same numbers as the pages. Place 0 has no events
    // object because the first page has no data.
    events_[1] = std::make_unique<SetEvents>(*this, 1);
    events_[2] = std::make_unique<SetEvents>(*this, 2);
    build();
    // Designed wider than its minimum, so the text selector shows its captions whole.
    resize(px(12900), px(8400));
}

frmWizard::~frmWizard()
{
    // The data sets are shared and can outlive the form, while the event receivers die with it.
    // Without this a set could call a receiver that is gone.
    for (std::size_t i = 1; i <= 2; ++i)
        if (auto* source = dynamic_cast<TALInterfaces::IDataSetEventSource*>(subscribed_[i].get()))
            source->Unsubscribe(events_[i].get());
}

// ---- building -----------------------------------------------------------------

void frmWizard::build()
{
    for (int i = 0; i < 3; ++i) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("fraStep_%1").arg(i));
        frame->setProperty("Tag", QString::number(i == 0 ? 1000 : (i == 1 ? 2000 : 2002)));
        fraStep_[static_cast<std::size_t>(i)] = frame;
        auto* title = label(frame, "lblTitle", {});
        title->setObjectName(QStringLiteral("lblTitle_%1").arg(i));
        title->setProperty("Tag", frame->property("Tag"));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.25);
        title->setFont(bold);
        lblTitle_[static_cast<std::size_t>(i)] = title;
        auto* step = label(frame, "lblStep", {});
        step->setObjectName(QStringLiteral("lblStep_%1").arg(i));
        step->setProperty("Tag", QString::number(i == 0 ? 1001 : (i == 1 ? 2001 : 2003)));
        step->setWordWrap(true);
        step->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        lblStep_[static_cast<std::size_t>(i)] = step;
    }
    buildIntroPage();
    buildDataPage(1);
    buildDataPage(2);

    picNav_ = new QFrame(this);
    picNav_->setObjectName(QStringLiteral("picNav"));
    const int ids[] = {100, 101, 102, 103, 104};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QPushButton(picNav_);
        button->setObjectName(QStringLiteral("cmdNav_%1").arg(i));
        button->setProperty("Tag", QString::number(ids[i]));
        // Otherwise Enter in a text field would press one of these buttons.
        button->setAutoDefault(false);
        cmdNav_[static_cast<std::size_t>(i)] = button;
        // The button's position is also its command: cmdNav_Click compares it with the nav
        // constants, which index cmdNav_ elsewhere. The order of creation must therefore match
        // them.
        connect(button, &QPushButton::clicked, this, [this, i] { cmdNav_Click(i); });
    }
    for (int i = 0; i < 2; ++i) {
        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("Line1_%1").arg(i));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line1_[static_cast<std::size_t>(i)] = line;
    }
    picProgress_ = new ProgressPanel(this);
    connect(picProgress_->cmdStop(), &QPushButton::clicked, this, [this] { cmdStop_Click(); });
}

void frmWizard::buildIntroPage()
{
    QFrame* page = fraStep_[0];
    lblHeading_ = label(page, "lblHeading", QStringLiteral("New Run Wizard"));
    QFont big = lblHeading_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblHeading_->setFont(big);
    imgStep_ = label(page, "imgStep", {});
    imgStep_->setFrameShape(QFrame::NoFrame);
    imgStep_->setAlignment(Qt::AlignCenter);
    // The picture is decoration; if the resource path cannot be found the page is shown without
    // it.
    try {
        const QString icon = QString::fromStdString(Utility::LocationsHelper().ResourcePath()) + "icons/quillmar.svg";
        imgStep_->setPixmap(QIcon(icon).pixmap(96, 96));
    } catch (...) {
    }

    const char* captions[] = {"Run Name", "Run Category:", "Data Source Type:"};
    for (int i = 0; i < 3; ++i)
        lblField_[static_cast<std::size_t>(i)] = label(page, "lblField", QString::fromLatin1(captions[i]));
    for (int i = 0; i < 3; ++i) lblField_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("lblField_%1").arg(i));

    txtRunName_ = new QLineEdit(page);
    txtRunName_->setObjectName(QStringLiteral("txtRunName"));
    setProps(txtRunName_, "RunName", "run_gen", "8");
    cmbCategoria_ = new QComboBox(page);
    cmbCategoria_->setObjectName(QStringLiteral("cmbCategoria"));
    setProps(cmbCategoria_, "ProblemCategory", "set_gen", "2");
    const char* categories[] = {"Function Finding or Logistic Regression", "Classification", "Time Series Prediction",
                                "Logic Synthesis"};
    // The item's data equals its position, and that number is the category code used throughout: 0
    // function finding, 1 classification, 2 time series, 3 logic synthesis. The entries must keep
    // this order.
    for (int i = 0; i < 4; ++i) cmbCategoria_->addItem(QString::fromLatin1(categories[i]), i);
    // Adding the first item to an empty combo box selects it, so the choice is taken back here;
    // loadForm makes the real one.
    cmbCategoria_->setCurrentIndex(-1);
    cmbDataSourceType_ = new QComboBox(page);
    cmbDataSourceType_->setObjectName(QStringLiteral("cmbDataSourceType"));
    cmbDataSourceType_->addItems({QStringLiteral("Text File"), QStringLiteral("Excel & Databases")});
    cmbDataSourceType_->setCurrentIndex(-1);

    frTimeSeries_ = new QGroupBox(QStringLiteral("Time Series"), page);
    frTimeSeries_->setObjectName(QStringLiteral("frTimeSeries"));
    const char* tsCaptions[] = {"Embedding Dimension:", "Delay Time:", "Prediction Mode:", "Testing Predictions:"};
    for (int i = 0; i < 4; ++i) {
        lblTS_[static_cast<std::size_t>(i)] = label(frTimeSeries_, "lblTS", QString::fromLatin1(tsCaptions[i]));
        lblTS_[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("lblTS_%1").arg(i));
    }
    txtEmbeddDim_ = new QLineEdit(QStringLiteral("10"), frTimeSeries_);
    txtEmbeddDim_->setObjectName(QStringLiteral("txtEmbeddDim"));
    setProps(txtEmbeddDim_, "tsEmbeddDim", "set_gen", "3");
    txtDelayTime_ = new QLineEdit(QStringLiteral("1"), frTimeSeries_);
    txtDelayTime_->setObjectName(QStringLiteral("txtDelayTime"));
    setProps(txtDelayTime_, "tsDelayTime", "set_gen", "3");
    cmbTimeSeriesMode_ = new QComboBox(frTimeSeries_);
    cmbTimeSeriesMode_->setObjectName(QStringLiteral("cmbTimeSeriesMode"));
    setProps(cmbTimeSeriesMode_, "tsIsTesting", "set_gen", "2");
    cmbTimeSeriesMode_->addItem(QStringLiteral("Prediction"), 0);
    cmbTimeSeriesMode_->addItem(QStringLiteral("Testing"), 1);
    cmbTimeSeriesMode_->setCurrentIndex(-1);
    txtTestingSamples_ = new QLineEdit(QStringLiteral("10"), frTimeSeries_);
    txtTestingSamples_->setObjectName(QStringLiteral("txtTestingSamples"));
    setProps(txtTestingSamples_, "tsTestSamples", "set_gen", "3");
    for (QLineEdit* box : {txtEmbeddDim_, txtDelayTime_, txtTestingSamples_}) box->installEventFilter(this);

    chkShowIntro_ = new QCheckBox(page);
    chkShowIntro_->setObjectName(QStringLiteral("chkShowIntro"));
    chkShowIntro_->setProperty("Tag", QStringLiteral("1002"));
    chkUseTestingSet_ = new QCheckBox(QStringLiteral("Use testing set"), page);
    chkUseTestingSet_->setObjectName(QStringLiteral("chkUseTestingSet"));
    setProps(chkUseTestingSet_, "UseTestSet", "data", "11");
    chkUseTestingSet_->hide();  // state only: a load into the testing page ticks it

    // Connected after the boxes are filled, so building the page runs no handler. The check box
    // uses clicked, which a setChecked from code does not send; the combo boxes use
    // currentIndexChanged, which code does trigger, hence the EventsSuspended guard in their
    // handlers.
    connect(chkShowIntro_, &QCheckBox::clicked, this, [this] { chkShowIntro_Click(); });
    connect(cmbCategoria_, &QComboBox::currentIndexChanged, this, [this] { cmbCategoria_Click(); });
    connect(cmbDataSourceType_, &QComboBox::currentIndexChanged, this, [this] { cmbDataSourceType_Click(); });
    connect(cmbTimeSeriesMode_, &QComboBox::currentIndexChanged, this, [this] { cmbTimeSeriesMode_Click(); });

    // Design positions (twips) of the fields, which no resize rule moves.
    place(lblHeading_, 2600, 1450, 6000, 450);
    place(imgStep_, 700, 1500, 1500, 1500);
    // Captions start at 2600 and fields 2250 further right at 4850. With a width of 4850 the
    // fields end at 9700, the same right edge as the time series group: 2600 + 2250 + 4850.
    const double left = 2600;
    const double field = 4850;
    place(lblField_[0], left, 2100, 2200, 300);
    place(txtRunName_, left + 2250, 2060, field, 330);
    place(lblField_[1], left, 2600, 2200, 300);
    place(cmbCategoria_, left + 2250, 2560, field, 330);
    place(lblField_[2], left, 3100, 2200, 300);
    place(cmbDataSourceType_, left + 2250, 3060, field, 330);
    place(frTimeSeries_, left, 3600, 2250 + field, 1350);
    place(lblTS_[0], 200, 380, 2200, 300);
    place(txtEmbeddDim_, 2450, 350, 1000, 330);
    place(lblTS_[1], 3950, 380, 2000, 300);
    place(txtDelayTime_, 5950, 350, 1000, 330);
    place(lblTS_[2], 200, 830, 2200, 300);
    place(cmbTimeSeriesMode_, 2450, 800, 1400, 330);
    place(lblTS_[3], 3950, 830, 2000, 300);
    place(txtTestingSamples_, 5950, 800, 1000, 330);
    place(chkShowIntro_, left, 5250, 6000, 330);
}

// Called for 1 and 2 only. Both pages are built alike, except that the controls for the time
// series view exist once, on the training page.
void frmWizard::buildDataPage(int i)
{
    const auto n = static_cast<std::size_t>(i);
    QFrame* page = fraStep_[n];
    // Both parts are bound under the set's namespace with an empty element; the
    // tree comes first among the page's children, so the selector's state text is
    // the one the binding leaves behind when both write.
    const char* member = i == 1 ? "train" : "test";
    dtTree_[n] = new DataParts::DataTree(page);
    dtTree_[n]->setObjectName(QStringLiteral("dtTree_%1").arg(i));
    dtTree_[n]->setDataMember(member);
    dsText_[n] = new DataParts::DataSelector(page);
    dsText_[n]->setObjectName(QStringLiteral("dsText_%1").arg(i));
    dsText_[n]->setDataMember(member);
    // Hidden at first, so the text selector is what a new page offers.
    dtTree_[n]->hide();
    // The rows a request of the tree asks for show in a window of their own.
    DataParts::LargeSetBrowserWindow::PairWith(*dtTree_[n]);
    // The page number is captured by value, so one set of handlers serves both pages.
    connect(dtTree_[n], &DataParts::DataTree::ShowData, this,
            [this, i](QObject*, const DataParts::DataTree::EventArgsPtr& e) {
                if (e) dtTree_ShowData(i, *e);
            });
    connect(dtTree_[n], &DataParts::DataTree::SelectedColumnsChanged, this,
            [this, i](QObject*, const DataParts::DataTree::EventArgsPtr&) { dtTree_SelectedColumnsChanged(i); });
    connect(dtTree_[n], &DataParts::DataTree::ClearData, this,
            [this, i](QObject*, const DataParts::DataTree::EventArgsPtr&) { dtTree_ClearData(i); });
    dsBrowser_[n] = new DataParts::DataSetBrowser(page);
    dsBrowser_[n]->setObjectName(QStringLiteral("dsBrowser_%1").arg(i));
    lblErrors_[n] = label(page, "lblErrors", {});
    lblErrors_[n]->setObjectName(QStringLiteral("lblErrors_%1").arg(i));
    lblErrors_[n]->setWordWrap(true);
    lblErrors_[n]->setStyleSheet(QStringLiteral("color: #a00000;"));
    lblErrors_[n]->hide();
    lblDependent_[n] = label(page, "lblDependent", {});
    lblDependent_[n]->setObjectName(QStringLiteral("lblDependent_%1").arg(i));
    lblDependent_[n]->hide();
    imgSplitter_[n] = new QFrame(page);
    imgSplitter_[n]->setObjectName(QStringLiteral("imgSplitter_%1").arg(i));
    imgSplitter_[n]->setCursor(Qt::SplitHCursor);
    // The handle's mouse events go to the form's eventFilter, since a plain frame has no drag
    // signals.
    imgSplitter_[n]->installEventFilter(this);
    picSplitter_[n] = new QFrame(page);
    picSplitter_[n]->setObjectName(QStringLiteral("picSplitter_%1").arg(i));
    picSplitter_[n]->setFrameShape(QFrame::VLine);
    picSplitter_[n]->setStyleSheet(QStringLiteral("background: palette(dark);"));
    picSplitter_[n]->hide();
    // The left edge of this frame is also the store of the splitter position: SizeControls writes
    // it and formResize reads it back, even while the frame is hidden.
    picSplitter_[n]->move(px(4500), px(kPageTop));
    connect(dsText_[n], &DataParts::DataSelector::FileSelected, this,
            [this, i](QObject*, DataPartsLib::SimpleTextFileEventArgs& e) { dsText_FileSelected(i, e); });
    connect(dsText_[n], &DataParts::DataSelector::ClearData, this,
            [this, i](QObject*, DataPartsLib::SimpleTextFileEventArgs&) { dsText_ClearData(i); });
    if (i == 1) {
        cmbTimeSeriesFormat_ = new QComboBox(page);
        cmbTimeSeriesFormat_->setObjectName(QStringLiteral("cmbTimeSeriesFormat"));
        connect(cmbTimeSeriesFormat_, &QComboBox::currentIndexChanged, this, [this] { cmbTimeSeriesFormat_Click(); });
        picTimeSeriesLabel_ = label(page, "picTimeSeriesLabel", QStringLiteral("Time series view:"));
        lblTSData_ = label(page, "lblTSData", QStringLiteral("Data:"));
        lblTSData_->hide();
    }
}

// ---- loading and unloading --------------------------------------------------

void frmWizard::WizardErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler> handler)
{
    errorHandler_ = std::move(handler);
}

void frmWizard::ensureLoaded()
{
    // The loading flag stops a second entry while loadForm runs. It also lets the combo box
    // handlers work during the load, as they accept either flag.
    if (loaded_ || loading_) return;
    loading_ = true;
    loadForm();
    loading_ = false;
    loaded_ = true;
}

void frmWizard::loadForm()
{
    try {
        // The selections made below would otherwise run the combo box handlers, which write to the
        // registry and act on controls that are not set up yet.
        EventsSuspended(true);
        if (errorHandler_)
            for (int i = 1; i <= 2; ++i) {
                dsBrowser_[static_cast<std::size_t>(i)]->SetErrorHandler(errorHandler_);
                dsText_[static_cast<std::size_t>(i)]->SetErrorHandler(errorHandler_);
                dtTree_[static_cast<std::size_t>(i)]->SetErrorHandler(errorHandler_);
            }
        for (QFrame* frame : fraStep_) {
            // All pages start out of view and disabled; SetStep at the end of the load chooses the
            // one to show.
            frame->move(px(-10000), 0);
            frame->setEnabled(false);
            frame->hide();
        }
        modWizard::LoadFormTexts(*this);
        showIntro_ = registry().RegGetSetting(kSection, "IntroductionScreen", "") == "ShowIntro";
        // The remembered category and source are used for a new run only.
        if (formMode_ == 0) {
            const auto category = TAL4UtilitiesUI::parseUserInteger(registry().RegGetSetting(kSection, "RunCategory", "0"));
            const auto source = TAL4UtilitiesUI::parseUserInteger(registry().RegGetSetting(kSection, "DataSourceType", "0"));
            const int c = category.value_or(0);
            const int s = source.value_or(0);
            // Text that is no number was read as 0, and a number outside the list selects nothing.
            // A stored "7" gives -1 here, and the check after this block turns that into 0.
            cmbCategoria_->setCurrentIndex(c >= 0 && c < cmbCategoria_->count() ? c : -1);
            cmbDataSourceType_->setCurrentIndex(s >= 0 && s < cmbDataSourceType_->count() ? s : -1);
        }
        if (cmbCategoria_->currentIndex() <= 0) cmbCategoria_->setCurrentIndex(0);
        if (cmbDataSourceType_->currentIndex() < 0) cmbDataSourceType_->setCurrentIndex(0);
        EnableTimeSeries(CategoryIsTimeSeries());
        cmbTimeSeriesMode_->setCurrentIndex(0);
        txtRunName_->setText(QStringLiteral("New Run"));
        txtRunName_->selectAll();
        for (std::size_t i = 1; i <= 2; ++i) {
            DataParts::DataTree* tree = dtTree_[i];
            tree->setSingleColumn(true);
            tree->setSupportsPredictables(true);
            tree->setAutoDataSet(true);
            tree->setSingleColumn(CategoryIsTimeSeries());
            tree->setSingleDataSource(true);
            // Only numbers make a data set: text and date columns are not
            // offered. A key column identifies the records and is not loaded.
            tree->setNumericOnly(true);
            tree->setSupportsKeys(true);
            tree->setShowContextMenus(true);
        }
        // Has to come before the first load, as the progress calls show nothing without a form and
        // panel.
        wait_.InitProgress(*this, *picProgress_);
        ResetDataSet(1);
        ResetDataSet(2);
        if (showIntro_) {
            chkShowIntro_->setChecked(true);
            SetStep(1);
        } else {
            SetStep(0);
        }
        HookWindow(*this);
    } catch (...) {
        // A failed load ends quietly.
        EventsSuspended(false);
        return;
    }
    try {
        double position = firstSplitterPosition();
        // Needs the controls' size hints and the width of the form, so it follows the setup. The
        // clamped position is stored for later resizes.
        SizeControls(1, position);
        EventsSuspended(false);
        // The changes made while events were suspended have had no effect yet. Both handlers are
        // called by hand once to apply the chosen source and category.
        cmbDataSourceType_Click();
        cmbCategoria_Click();
    } catch (...) {
    }
}

void frmWizard::unloadForm()
{
    // Several ways of closing meet here: closeEvent unloads and then QDialog's own closeEvent
    // calls reject, which unloads again. The flag makes the second call do nothing; ShowModal
    // clears it for the next showing.
    if (unloaded_) return;
    unloaded_ = true;
    try {
        registry().RegSaveSetting(kSection, "DataSourceType", std::to_string(cmbDataSourceType_->currentIndex()));
    } catch (...) {
    }
    UnhookWindow();
}

bool frmWizard::ShowModal()
{
    ensureLoaded();
    unloaded_ = false;
    exec();
    // The result is the flag that Finish sets, not the code returned by exec.
    return finished_;
}

void frmWizard::showEvent(QShowEvent* event)
{
    // Covers a form that is shown without ShowModal. After ShowModal it returns at once.
    ensureLoaded();
    QDialog::showEvent(event);
    formResize();
}

void frmWizard::reject()
{
    if (IsLocked()) return;  // a load runs: Stop ends it first
    unloadForm();
    QDialog::reject();
}

void frmWizard::closeEvent(QCloseEvent* event)
{
    // A load handles events while it runs, so a close can arrive in the middle of it. Closing then
    // would take the form away from under the load.
    if (IsLocked()) {
        event->ignore();
        return;
    }
    unloadForm();
    QDialog::closeEvent(event);
}

void frmWizard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        // F1 does the same as the Help button and is not passed on.
        cmdNav_Click(navHelp);
        return;
    }
    QDialog::keyPressEvent(event);
}


// ---- handlers of the navigation and the first page --------------------------------

void frmWizard::cmdNav_Click(int index)
{
    switch (index) {
    case navHelp:
        ShowWizardHelp();
        break;
    case navCancel:
        reject();
        break;
    case navBack:
        SetStep(currentPage_ - 1);
        break;
    case navNext:
        SetStep(currentPage_ + 1);
        // The page just shown may need its controls placed for the current size and source.
        formResize();
        break;
    case navFinish:
        // A failed validation leaves the dialog open. After a good one the flag is set before
        // accept ends exec, so ShowModal returns true.
        if (ValidateStep(2)) {
            finished_ = true;
            unloadForm();
            accept();
        }
        break;
    default:
        break;
    }
}

void frmWizard::chkShowIntro_Click()
{
    try {
        registry().RegSaveSetting(kSection, "IntroductionScreen", chkShowIntro_->isChecked() ? "ShowIntro" : "");
    } catch (...) {
    }
}

void frmWizard::cmbCategoria_Click()
{
    // Ignores changes made by code under suspension and those from before the form is loaded.
    if (EventsSuspended() || (!loaded_ && !loading_)) return;
    Hourglass wait;
    // Stores the position, which is also the category code, for the next new run.
    registry().RegSaveSetting(kSection, "RunCategory", std::to_string(cmbCategoria_->currentIndex()));
    Clear();
    const bool timeSeries = CategoryIsTimeSeries();
    EnableTimeSeries(timeSeries);
    if (timeSeries) cmbTimeSeriesMode_Click();
    // A time series is one column of values, so both trees then allow a single column only.
    dtTree_[1]->setSingleColumn(timeSeries);
    dtTree_[2]->setSingleColumn(timeSeries);
    dsText_[1]->setIsTimeSeries(timeSeries);
    formResize();
}

void frmWizard::cmbDataSourceType_Click()
{
    if (EventsSuspended() || (!loaded_ && !loading_)) return;
    registry().RegSaveSetting(kSection, "DataSourceType", std::to_string(cmbDataSourceType_->currentIndex()));
    SetDataSourceType(cmbDataSourceType_->currentIndex());
}


// ---- choosing and loading data --------------------------------------------------------

void frmWizard::dsText_FileSelected(int index, DataPartsLib::SimpleTextFileEventArgs& e)
{
    // Declared outside the try block, so that the handler below can delete the temporary file when
    // the load raises.
    std::string converted;
    try {
        const auto n = static_cast<std::size_t>(index);
        // The common end of a refused file: no way on to the next page, and Finish only if the
        // state of the sets allows it.
        const auto refuse = [&] {
            cmdNav_[navFinish]->setEnabled(CanFinish());
            ShowDependentVariables();
            cmdNav_[navNext]->setEnabled(false);
            chkUseTestingSet_->setChecked(false);
        };
        if (!CheckTextFile(index)) {
            refuse();
            return;
        }
        std::string path = e.Path();
        bool hasLabels = e.HasLabels();
        // Logic synthesis also accepts files of true/false words, which are loaded from a
        // temporary 1/0 copy. Whether there are labels is then decided by the conversion, not by
        // the selector; if nothing is converted, the selector's setting stands.
        if (CurrentCategory() == 3) {
            std::string output;
            bool labels = hasLabels;
            if (RunWizHelper::ConvertBooleanFile(path, e.Separator(), output, labels)) {
                converted = output;
                path = output;
                hasLabels = labels;
            }
        }
        if (CurrentCategory() == 2) {
            // Puts the view back to its first format without running that combo box's handler in
            // the middle of the load.
            EventsSuspended(true);
            cmbTimeSeriesFormat_->setCurrentIndex(0);
            EventsSuspended(false);
        }
        const bool loaded = ShowData(path, e.Separator(), hasLabels, index, e.DataType());
        if (!converted.empty()) {
            std::error_code ignored;
            std::filesystem::remove(converted, ignored);
            // Cleared after the deletion, so the error handler below does not try again.
            converted.clear();
        }
        if (loaded) {
            // A time series is reported as the table made from it, not as the single column of the
            // file: an embedding dimension of 10 gives 11 columns. If the box holds no whole
            // number the column count is left unset here.
            const auto embedding = wholeNumber(*txtEmbeddDim_);
            if (CategoryIsTimeSeries()) {
                if (IsDataView0() && embedding) e.setColumns(*embedding + 1);
                if (!IsDataView0()) e.setColumns(1);
            }
            cmdNav_[navFinish]->setEnabled(CanFinish());
            ShowDependentVariables();
            cmdNav_[navNext]->setEnabled(CanGoNext(index));
            chkUseTestingSet_->setChecked(index == 2);
            // Asked separately from the result of the load, so a stopped load marks the file as
            // not valid even if ShowData returned true.
            if (wait_.IsProgressStopped()) {
                e.setFileIsValid(false);
            } else {
                if (CategoryIsTimeSeries()) {
                    e.setRows(TimeSeriesRowCount());
                    if (embedding) e.setColumns(*embedding + 1);
                } else {
                    e.setRows(m_DataSets[n]->Rows());
                    e.setColumns(m_DataSets[n]->Columns());
                }
                e.setFileIsValid(true);
            }
        } else {
            refuse();
            e.setFileIsValid(false);
        }
    } catch (const qlm::Error& error) {
        if (!converted.empty()) {
            std::error_code ignored;
            std::filesystem::remove(converted, ignored);
        }
        // Without a handler, or if it declines, the error goes on to the caller.
        if (!handled(error, "frmWizard_dsText_FileSelected"))
            throw;
    }
}

void frmWizard::clearPage(int index)
{
    ResetDataSet(index);
    // On the first page the buttons do not depend on the data, so they are left alone.
    if (currentPage_ != 0) {
        cmdNav_[navNext]->setEnabled(false);
        cmdNav_[navFinish]->setEnabled(CanFinish());
        ShowDependentVariables();
    }
}

bool frmWizard::handled(const qlm::Error& error, const char* context)
{
    // Without an error handler the answer is false, and the caller either rethrows or shows its
    // own message.
    return errorHandler_ && errorHandler_->Handle(error.number(), error.source(), error.description(), context);
}

// A load that failed: the data-set errors of bad values and rows, and of a
// second kind of separator, with their own description (which says where),
// anything else through the error handler.
void frmWizard::reportLoadError(const qlm::Error& error, std::int32_t setType, const std::string& path,
                                std::int32_t separator, bool hasLabels)
{
    // A bad value of a file is told by its line and its column's label, a
    // record of another width by its line.
    if ((error.number() == 41011 || error.number() == 41020) && !path.empty() &&
        m_DataSets[static_cast<std::size_t>(setType)]) {
        // Reads the file again to find the line of the bad value. A converted 1/0 copy is still
        // there at this point, as dsText_FileSelected deletes it only after ShowData returns. If
        // the reading fails, or no place is found, the original error is reported below.
        try {
            if (const auto told = valueMessage(error.description(), TAL4Utilities::FileShared().ReadToEnd(path),
                                               separator, hasLabels, *m_DataSets[static_cast<std::size_t>(setType)])) {
                tell(*told, TAL4Utilities::mb::Exclamation);
                return;
            }
        } catch (const qlm::Error&) {
        }
    }
    // 41024 counts only with a description, because its text is all the user would be shown.
    if (error.number() == 41011 || error.number() == 41020 ||
        (error.number() == 41024 && !error.description().empty())) {
        tell(error.description(), TAL4Utilities::mb::Exclamation);
    } else if (!handled(error, "frmWizard_ShowData")) {
        dsBrowser_[static_cast<std::size_t>(setType)]->ClearData();
        tell("Error loading data.", TAL4Utilities::mb::Exclamation);
    }
}

void frmWizard::dsText_ClearData(int index)
{
    try {
        clearPage(index);
    } catch (const qlm::Error& error) {
        if (!handled(error, "frmWizard_dsText_ClearData"))
            throw;
    }
}

// Finish follows CanFinish either way; the check of this page's set decides about Next. A good set
// ticks the testing box on page 2 and unticks it on page 1.
void frmWizard::updateButtonsAfterCheck(int index)
{
    if (CheckDataSet(index, true)) {
        cmdNav_[navFinish]->setEnabled(CanFinish());
        ShowDependentVariables();
        cmdNav_[navNext]->setEnabled(CanGoNext(index));
        chkUseTestingSet_->setChecked(index == 2);
    } else {
        cmdNav_[navFinish]->setEnabled(CanFinish());
        ShowDependentVariables();
        cmdNav_[navNext]->setEnabled(false);
        chkUseTestingSet_->setChecked(false);
    }
}

void frmWizard::dtTree_ShowData(int index, DataPartsLib::DataTreeEventArgs& e)
{
    try {
        const auto n = static_cast<std::size_t>(index);
        // A look at some rows, or at another table's, is the preview's;
        // the set loads from all rows of the chosen columns.
        if (!RequestsChosenColumns(*dtTree_[n], e)) return;
        // Key columns identify the records; they are not data.
        const bool keys = dtTree_[n]->Keys() != nullptr;
        // With key columns present the request is narrowed to inputs and predicted columns,
        // otherwise the tree's own choice is used.
        auto records = dtTree_[n]->GetRecordset(keys ? DataPartsLib::rwInputsAndPredictables : e.ShowWhich());
        if (!records) return;
        // A new recordset stands on its first record; at its end it has none.
        if (records->IsEOF()) {
            // Cancelling tells the tree that nothing was loaded.
            e.setCancel(true);
            prompt().PromptInfo("No data present.");
            return;
        }
        // Typed values, row after row; a NULL or a text is no number. The
        // predicted column goes last, wherever the recordset has it.
        const auto& fields = records->Fields();
        const auto columns = static_cast<std::int32_t>(fields.size());
        // Positions of the fields in the order they are stored. Fields A, B, C with B predicted
        // give 0, 2, 1, so B ends up last, where the 0/1 check for classification looks. Labels
        // and values both follow this order.
        std::vector<std::size_t> order;
        std::vector<std::size_t> predicted;
        const auto predictables = dtTree_[n]->Predictables();
        for (std::size_t c = 0; c < fields.size(); ++c) {
            bool isPredicted = false;
            if (predictables)
                for (std::int32_t k = 1; k <= predictables->Count(); ++k)
                    if (predictables->Item(k)->Name() == fields[c].Name) isPredicted = true;
            (isPredicted ? predicted : order).push_back(c);
        }
        order.insert(order.end(), predicted.begin(), predicted.end());
        std::vector<std::string> labels;
        for (std::size_t c : order) labels.push_back(RunWizHelper::EncodeLabelSpaces(fields[c].Name));
        std::vector<double> values;
        const std::int64_t expected = records->RecordCount();
        // A count that is zero or negative is no use for reserving; the vector then grows as
        // records arrive.
        if (expected > 0) values.reserve(static_cast<std::size_t>(expected) * fields.size());
        std::int64_t row = 0;
        for (; !records->IsEOF(); records->MoveNext()) {
            // Counts from 1, as the number appears in the message to the user.
            ++row;
            for (std::size_t c : order) {
                const qlm::Variant value = records->Value(c);
                std::string problem;
                if (value.isNull() || value.isEmpty())
                    problem = "holds no value";
                else if (value.isText() || value.isObject() || value.isArray())
                    problem = "holds a text, not a number";
                // One bad value refuses the whole request. The data set is reset only in
                // ShowRecords, so up to here this handler has not changed it.
                if (!problem.empty()) {
                    tell("Row " + std::to_string(row) + ", column \"" + qlm::outsideText(fields[c].Name) + "\" " +
                             problem + ". Every value must be a number.",
                         TAL4Utilities::mb::Exclamation);
                    e.setCancel(true);
                    return;
                }
                values.push_back(value.toDouble());
            }
        }
        if (!ShowRecords(std::move(values), columns, labels, index)) {
            e.setCancel(true);
            return;
        }
        // Only after a successful fill, since the check looks at the set just loaded.
        updateButtonsAfterCheck(index);
    } catch (const qlm::Error& error) {
        if (!handled(error, "frmWizard_dtTree_ShowData"))
            tell("Error loading data.", TAL4Utilities::mb::Information);
    } catch (const std::exception&) {
        tell("Error loading data.", TAL4Utilities::mb::Information);
    }
}

// True only for a request for all rows (-1) of exactly the chosen columns, over the same
// connection and in the same order. Anything else is a preview and must not replace the data set.
// A missing part counts as no match.
bool frmWizard::RequestsChosenColumns(DataParts::DataTree& tree, const DataPartsLib::DataTreeEventArgs& e)
{
    if (e.MaxRows() != -1) return false;
    const auto chosen = tree.Columns();
    const auto asked = e.Columns();
    const auto connection = tree.Connection();
    if (!chosen || !asked || !connection || !e.Connection()) return false;
    if (e.Connection()->HashCode() != connection->HashCode() || chosen->Count() != asked->Count()) return false;
    for (std::int32_t k = 1; k <= chosen->Count(); ++k)
        if (chosen->Item(k)->Name() != asked->Item(k)->Name()) return false;
    return true;
}

void frmWizard::dtTree_SelectedColumnsChanged(int index)
{
    try {
        // A set loaded from the earlier selection no longer matches the columns, so it is dropped
        // before the buttons are worked out anew.
        ResetDataSet(index);
        updateButtonsAfterCheck(index);
    } catch (const qlm::Error& error) {
        if (!handled(error, "frmWizard_dtTree_SelectedColumnsChanged"))
            throw;
    }
}

void frmWizard::dtTree_ClearData(int index)
{
    try {
        clearPage(index);
        lblErrors_[static_cast<std::size_t>(index)]->clear();
    } catch (const qlm::Error& error) {
        if (!handled(error, "frmWizard_dtTree_ClearData"))
            throw;
    }
}

// Fills the page's set from values laid out row after row, each row as wide as the column count.
// The vector is taken over, not copied. On failure the user has been told, the preview is emptied
// and the answer is false.
bool frmWizard::ShowRecords(std::vector<double> values, std::int32_t columns, const std::vector<std::string>& labels,
                            std::int32_t setType)
{
    const auto n = static_cast<std::size_t>(setType);
    try {
        // The set must be renewed before its pointer is taken, as the old one may be replaced.
        ResetDataSet(setType);
        // Taking records is an extra interface of a data set, so it has to be asked for.
        auto* fill = dynamic_cast<TALInterfaces::IRowsFill*>(m_DataSets[n].get());
        if (!fill) qlm::raise(5, "frmWizard", "The data set cannot take records.");
        auto args = qlm::createObjectAs<TALInterfaces::IParseEventArgs>("TAL4DataManager.ParseEventArgs");
        fill->FillRows(std::move(values), columns, labels, setType, args.get());
        // A time series is judged by its own settings as well, so CheckTimeSeries gives the answer
        // in place of IsReady.
        if (CategoryIsTimeSeries()) return CheckTimeSeries();
        return m_DataSets[n]->IsReady();
    } catch (const qlm::Error& error) {
        reportLoadError(error, setType);
    }
    dsBrowser_[n]->ClearData();
    return false;
}

// The way in for text files. False means that the user has been told or the file was refused, and
// after a failed load the preview is empty.
bool frmWizard::ShowData(const std::string& path, std::int32_t separator, bool hasLabels, std::int32_t setType,
                         std::int32_t dataType)
{
    const auto n = static_cast<std::size_t>(setType);
    try {
        if (!CheckTextFile(setType)) return false;
        ResetDataSet(setType);
        // Checked before parsing, so a binary file or UTF-16 text gets a message that names the
        // cause instead of a complaint about some value.
        if (const auto line = lineOfZeroByte(path)) {
            tell("The file is not a text file in UTF-8: line " + std::to_string(*line) +
                     " holds a zero byte, as compressed and other binary files and text saved as UTF-16 do.",
                 TAL4Utilities::mb::Exclamation);
            dsBrowser_[n]->ClearData();
            return false;
        }
        if (CategoryIsTimeSeries()) {
            // One column of values, read without a separator; a labels row,
            // when the file has one, is its label. Without a separator the
            // data-set library would join the values of a row of several
            // columns into one number, so such a file is refused first.
            if (!holdsOneColumn(TAL4Utilities::FileShared().ReadToEnd(path), hasLabels))
                qlm::raise(41021, "frmWizard", "A time series must have exactly one column.");
            m_DataSets[n]->Parse(path, -1, hasLabels, setType, dataType);
            return CheckTimeSeries();
        }
        m_DataSets[n]->Parse(path, separator, hasLabels, setType, dataType);
        return m_DataSets[n]->IsReady();
    } catch (const qlm::Error& error) {
        // Passes on the same separator the parsing used, -1 for a time series, so that the message
        // splits the line as the parser did.
        reportLoadError(error, setType, path, CategoryIsTimeSeries() ? -1 : separator, hasLabels);
    } catch (const std::exception&) {
        tell("Error loading data.", TAL4Utilities::mb::Exclamation);
    }
    dsBrowser_[n]->ClearData();
    return false;
}

void frmWizard::BeforeDataLoad(int page, TALInterfaces::IParseEventArgs* e)
{
    try {
        // Set before anything is shown: the progress panel handles events at once, and from then
        // on reject and closeEvent must refuse.
        Locked(true);
        // Without arguments the number of records is taken as 0, and the bar then runs from 0 to
        // 1.
        wait_.ShowProgress(static_cast<float>(e ? e->Rows() : 0), "Loading Record ");
        // Read once here, so all records of a load are checked against the same category without
        // asking the combo box each time.
        category_ = CurrentCategory();
        if (!PreviewLoadedData(page)) {
            dsBrowser_[static_cast<std::size_t>(page)]->ClearData();
            dsBrowser_[static_cast<std::size_t>(page)]->ClearDataSource();
        }
    } catch (...) {
        // If the start fails, panel and lock are undone here before the error goes on; a lock left
        // behind would keep the form from closing.
        wait_.HideProgress();
        Locked(false);
        throw;
    }
}

// Runs for each record while the set is being filled. Checks come first, so a refused record never
// reaches the preview; then the panel steps on and the Stop flag is passed back.
void frmWizard::RecordParsed(int page, TALInterfaces::IRecordParsedEventArgs& e)
{
    const auto n = static_cast<std::size_t>(page);
    TALInterfaces::IDataSet& set = *m_DataSets[n];
    // Classification needs 0 or 1 in the last column only; logic synthesis, checked next, needs it
    // in all columns.
    if (category_ == 1 && !Utility::IsZeroOrOne(set, e.Columns(), e.Current())) {
        tell("The dependent variable is invalid. It must be either 0 or 1.", TAL4Utilities::mb::Critical);
        e.setCancel(true);
        return;
    }
    if (category_ == 3 && !Utility::AllZeroOrOne(set, e.Columns(), e.Current())) {
        tell(page == 1 ? Library::resourceText("RunWiz.LogicSynthesis.InvalidDataset")
                       : std::string("The dataset is invalid. All the values must be either 0 or 1 or true or false."),
             TAL4Utilities::mb::Critical);
        e.setCancel(true);
        return;
    }
    // The column checks run whether or not the page previews the records.
    if (e.Current() == 0) {
        if (page == 1 && category_ != 2 && e.Columns() < 2) e.setError(41022);
        if (page == 1 && category_ == 2 && e.Columns() != 1) e.setError(41021);
        if (page == 2 && e.Columns() < 2) e.setError(41022);
        if (e.Error() > 0) return;
    }
    if (PreviewLoadedData(page)) {
        // The first record sets up the preview's columns; it must come before the first AddRow.
        if (e.Current() == 0) dsBrowser_[n]->InitializeDataSource(set);
        dsBrowser_[n]->AddRow(set, e.Current());
    }
    wait_.StepProgress();
    // StepProgress may just have handled a click on Stop, so the flag is read after it. The record
    // that was being read then ends the load.
    e.setCancel(wait_.IsProgressStopped());
}

void frmWizard::AfterDataLoad(int page, bool loaded)
{
    const auto n = static_cast<std::size_t>(page);
    dsBrowser_[n]->setResizeToWidestHeader(category_ == 3);
    dsBrowser_[n]->RefreshDataSource();
    // The size is added to the legend only for a complete load.
    if (m_DataSets[n] && loaded) ShowLoadedSize(*m_DataSets[n], page);
    // Hiding the panel handles pending events, so the lock is lifted after it; a close arriving in
    // between is still refused.
    wait_.HideProgress();
    Locked(false);
}

void frmWizard::DataLoadCancelled(int page)
{
    // The records shown so far stay in the preview.
    dsBrowser_[static_cast<std::size_t>(page)]->RefreshDataSource();
    wait_.HideProgress();
    Locked(false);
}

// Reached through the events that StepProgress lets in. The load ends when RecordParsed next reads
// the flag.
void frmWizard::cmdStop_Click() { wait_.StopProgress(); }

void frmWizard::ShowLoadedSize(TALInterfaces::IDataSet& set, std::int32_t setType)
{
    try {
        const std::int32_t columns = set.Columns();
        const std::int32_t rows = set.Rows();
        // The text begins with a blank because it is appended to the legend. Eleven columns and
        // one row give " Loaded 11 columns and 1 row."
        std::string text = columns == 1 ? " Loaded 1 column" : " Loaded " + std::to_string(columns) + " columns";
        text += rows == 1 ? " and 1 row." : " and " + std::to_string(rows) + " rows.";
        // Which decimal separator the file's numbers were read with (the
        // file decides it; a database's values have none).
        try {
            const std::string decimal = set.GetProperty("DecimalSeparator");
            text += decimal == "." ? " Decimal separator: point."
                    : decimal == "," ? " Decimal separator: comma."
                                     : " Decimal separator: \"" + decimal + "\".";
        } catch (const qlm::Error&) {
        }
        dsBrowser_[static_cast<std::size_t>(setType)]->AppendToLegend(text);
    } catch (...) {
    }
}

// ---- help -------------------------------------------------------------------------------

QString frmWizard::HelpTopic() const
{
    // A change of data set has one topic of its own, whichever page is in view.
    if (formMode_ != 0) return QStringLiteral("guide/dialog-change-data-set.html");
    switch (currentPage_) {
    case 1: return QStringLiteral("guide/dialog-new-run-training.html");
    case 2: return QStringLiteral("guide/dialog-new-run-testing.html");
    default: return QStringLiteral("guide/dialog-new-run.html");
    }
}

std::string frmWizard::HelpPage()
{
    namespace fs = std::filesystem;
    try {
        const auto configuration = Library::configuration();
        const auto settings = configuration ? configuration->AppSettings() : nullptr;
        const fs::path folder = Utility::LocationsHelper().ResourcePath();
        if (!helpReady_) {
            // Set before the lookup, so the file is searched for once, even if the search fails.
            helpReady_ = true;
            if (settings && settings->contains("App.HelpFile")) {
                const fs::path file = folder / settings->item("App.HelpFile").toText();
                if (fs::is_regular_file(file)) helpFile_ = file.string();
            }
        }
        // The guide's page of the wizard's page in view, then the contents.
        if (!helpFile_.empty()) {
            const QUrl topic = CoreInterfaces::help::topicUrl(folder, HelpTopic());
            // If the guide has no page for this topic, the help file itself is opened.
            return topic.isEmpty() ? helpFile_ : topic.toLocalFile().toStdString();
        }
        if (!settings || !settings->contains("App.Help.ShellPath")) return {};
        // The fallback opens only a file inside the resource folder.
        return CoreInterfaces::help::pageInside(folder, settings->item("App.Help.ShellPath").toText());
    } catch (...) {
        return {};
    }
}

void frmWizard::ShowWizardHelp()
{
    try {
        // Must run first: it fills helpFile_, and the check below uses that to choose between the
        // help window and the desktop's viewer.
        const std::string page = HelpPage();
        if (page.empty()) return;
        if (helpFile_.empty()) {
            // Opened by the desktop's viewer for the file's type, never through a shell.
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
            return;
        }
        CoreInterfaces::help::showHelpWindow(this, QUrl::fromLocalFile(QString::fromStdString(page)),
                                             QString::fromStdString(Library::appTitle()) + QStringLiteral(" Help"));
    } catch (...) {
    }
}

// ---- layout -------------------------------------------------------------------------------

int frmWizard::innerHeightTwips() const { return static_cast<int>(twips(height())); }

// A height of 8400 twips gives 8400 / 1.7, about 4941. SizeControls then keeps the result within
// its limits, 4500 to 7400 for a width of 12900.
double frmWizard::firstSplitterPosition() const
{
    // The inner height / 1.7, widened to what the text selector needs to show
    // its captions whole.
    return std::max(innerHeightTwips() / 1.7, twips(dsText_[1]->sizeHint().width() + 8));
}

// Sets only horizontal places and widths of the page's parts; tops and heights are formResize's,
// apart from the handle's. The position goes in as wished and comes back as allowed.
void frmWizard::SizeControls(std::int32_t page, double& position)
{
    try {
        const auto n = static_cast<std::size_t>(page);
        // The namespace has to be written out, because inside the class the plain name finds this
        // method and hides the calculating function.
        const SplitterLayout layout = TAL4RunWiz::SizeControls(twips(width()), position);
        position = layout.position;
        QWidget* left = dsText_[n];
        left->setGeometry(px(kTreeLeft), left->y(), px(layout.treeWidth), left->height());
        dtTree_[n]->setGeometry(px(kTreeLeft), dtTree_[n]->y(), px(layout.treeWidth), dtTree_[n]->height());
        imgSplitter_[n]->move(px(layout.handleLeft), imgSplitter_[n]->y());
        dsBrowser_[n]->setGeometry(px(layout.browserLeft), dsBrowser_[n]->y(), px(layout.browserWidth),
                                   dsBrowser_[n]->height());
        const int treeHeight = std::max(dsText_[n]->sizeHint().height(), px(2400));
        imgSplitter_[n]->setGeometry(imgSplitter_[n]->x(), px(kPageTop), px(90), treeHeight - px(50));
        // Keeps the clamped position for the next formResize.
        picSplitter_[n]->move(px(layout.position), picSplitter_[n]->y());
    } catch (...) {
    }
}

void frmWizard::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    formResize();
}

void frmWizard::formResize()
{
    try {
        for (int i = 1; i <= 2; ++i) {
            // Reapplies the stored position, so the splitter stays where the user put it as long
            // as the new width allows.
            double position = twips(picSplitter_[static_cast<std::size_t>(i)]->x());
            SizeControls(i, position);
        }
        if (twips(width()) < 11025 || twips(height()) < 8070) {
            // Each side is raised only if it is too small. The pass ends here because the rest
            // would be computed from the old size.
            resize(std::max(width(), px(11025)), std::max(height(), px(8070)));
            return;  // the resize comes back here
        }
        const double w = twips(width());
        const double h = twips(height());
        // The pages take what is left above the navigation bar, with a gap of 50.
        const double frameHeight = h - kNavHeight - 50;
        place(picNav_, 0, h - kNavHeight, w, kNavHeight);
        for (std::size_t i = 0; i < 3; ++i) {
            QFrame* frame = fraStep_[i];
            frame->resize(px(w + 150), px(frameHeight));
            place(lblTitle_[i], 300, 150, w - 600, 360);
            place(lblStep_[i], 300, 500, w - 600, 700);
        }
        const double top = 180;
        // The row is laid out from the right edge inwards, so it follows the width of the form.
        // Next stands 1900 left of Finish, Back 1200 further and Cancel another 1600, which is
        // 4700 from Finish.
        const double finishLeft = w - kButtonWidth - 250;
        place(cmdNav_[navFinish], finishLeft, top, kButtonWidth, 375);
        place(cmdNav_[navHelp], 250, top, kButtonWidth, 375);
        if (formMode_ == 0) {
            const double next = finishLeft - 1900;
            place(cmdNav_[navNext], next, top, kButtonWidth, 375);
            place(cmdNav_[navBack], next - 1200, top, kButtonWidth, 375);
            place(cmdNav_[navCancel], next - 1200 - 1600, top, kButtonWidth, 375);
        } else {
            // Changing a data set uses no Back and Next, so Cancel moves up beside Finish.
            place(cmdNav_[navCancel], finishLeft - 1150, top, kButtonWidth, 375);
        }
        place(line1_[0], 0, h - kNavHeight - 15, w, 30);
        place(line1_[1], 0, 1220, w, 30);

        // Decides where the format box goes: above the preview for a database series, otherwise
        // below the text selector, a place the data tree would cover.
        const bool databaseTimeSeries = CategoryIsTimeSeries() && SelectedSourceType() == 1;
        lblTSData_->setVisible(databaseTimeSeries);
        // The preview leaves room under it for the dependent variable's line,
        // whole, inside the page.
        const double dependentHeight = twips(lblDependent_[1]->sizeHint().height());
        const double previewHeight = frameHeight - kPageTop - 60 - dependentHeight - 120;
        for (std::size_t i = 1; i <= 2; ++i) {
            DataParts::DataSetBrowser* browser = dsBrowser_[i];
            // Keeps the left edge and width that SizeControls has just set, so that loop has to
            // run before this one.
            browser->setGeometry(browser->x(), px(kPageTop), browser->width(), px(previewHeight));
            QWidget* selector = dsText_[i];
            selector->setGeometry(px(kTreeLeft), px(kPageTop), selector->width(), selector->sizeHint().height());
            // The status line goes under the data tree, never over its rows;
            // it takes the rest of the page, two lines when it wraps.
            const int errorsTop = px(kPageTop + previewHeight - 190) - 20;
            // Takes the rest of the page below the tree, but never less than 400 twips, even on a
            // low form.
            const int errorsHeight = std::max(px(400), px(frameHeight) - errorsTop);
            dtTree_[i]->setGeometry(px(kTreeLeft), px(kPageTop), dtTree_[i]->width(), errorsTop - px(kPageTop) - px(30));
            QLabel* errors = lblErrors_[i];
            errors->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            errors->setGeometry(px(kTreeLeft + 120), errorsTop, std::max(0, selector->width() - px(150)), errorsHeight);
            // The label can overlap its neighbours, so it is put on top to stay readable.
            errors->raise();
            lblDependent_[i]->setGeometry(browser->x(), browser->y() + browser->height() + px(60), browser->width(),
                                          lblDependent_[i]->sizeHint().height());
        }
        if (databaseTimeSeries) {
            lblTSData_->move(dsBrowser_[1]->x() + px(25), px(1000));
            lblTSData_->adjustSize();
            cmbTimeSeriesFormat_->setGeometry(lblTSData_->x() + lblTSData_->width() + px(20), px(960), px(2415),
                                              cmbTimeSeriesFormat_->sizeHint().height());
        } else {
            // Under the text selector's own controls.
            const int below = dsText_[1]->y() + dsText_[1]->height() + px(150);
            picTimeSeriesLabel_->setGeometry(px(kTreeLeft + 120), below, px(2415), px(300));
            cmbTimeSeriesFormat_->setGeometry(px(kTreeLeft + 120), below + px(300), px(2415),
                                              cmbTimeSeriesFormat_->sizeHint().height());
        }
        for (std::size_t i = 1; i <= 2; ++i) {
            // SizeControls gave the handle the selector's height; here it gets the full height of
            // the preview, so this must follow both. Raising it keeps the handle reachable for the
            // mouse between its neighbours.
            imgSplitter_[i]->setGeometry(imgSplitter_[i]->x(), px(kPageTop), px(90), dsBrowser_[i]->height());
            imgSplitter_[i]->raise();
        }
        // Keeps the panel centred, by the same rule as ShowProgress, when the form is resized
        // during a load.
        if (picProgress_->isVisible())
            picProgress_->move((width() - picProgress_->width()) / 2, (height() - picProgress_->height()) / 2);
    } catch (...) {
    }
}

}  // namespace TAL4RunWiz
