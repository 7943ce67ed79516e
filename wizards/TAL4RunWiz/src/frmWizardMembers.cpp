// The wizard's members as the wizard classes call them, and the form's own
// state: its mode, category, steps, titles and buttons.
#include "TAL4RunWiz/frmWizard.h"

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

// ---- members of the wizard classes --------------------------------------------

std::int32_t frmWizard::FormMode()
{
    ensureLoaded();
    return formMode_;
}

void frmWizard::FormMode(std::int32_t mode)
{
    ensureLoaded();
    // Stored before SetStep is called, because the page check it starts names the set according to
    // the mode.
    formMode_ = mode;
    if (mode == 1) {
        for (int i : {navHelp, navBack, navNext}) cmdNav_[static_cast<std::size_t>(i)]->hide();
        // SetStep(1) first validates page 0, so the run name and the category must be filled in
        // before this mode is set; otherwise the page does not change.
        SetStep(1);
    } else if (mode == 0) {
        for (int i : {navHelp, navBack, navNext}) cmdNav_[static_cast<std::size_t>(i)]->show();
        SetStep(0);
    }
    formResize();
}

std::shared_ptr<TALInterfaces::IDataSet> frmWizard::GetDatasSet(std::int32_t index)
{
    ensureLoaded();
    // Sets are numbered from 1, training first; slot 0 is not a valid request.
    if (index != 1 && index != 2) qlm::raise(qlm::errc::SubscriptOutOfRange, "frmWizard", "Subscript out of range");
    // The caller shares the wizard's own set. A later reset puts a new object in the slot, so a
    // pointer taken earlier keeps referring to the old set.
    return m_DataSets[static_cast<std::size_t>(index)];
}

std::string frmWizard::GetDataPath(std::int32_t index)
{
    ensureLoaded();
    if (index != 1 && index != 2) qlm::raise(qlm::errc::SubscriptOutOfRange, "frmWizard", "Subscript out of range");
    // A text source is known by its file's full path, the others by the database of the tree's
    // connection. Without a connection the path is empty.
    if (SelectedSourceType() != 0) {
        const auto connection = dtTree_[static_cast<std::size_t>(index)]->Connection();
        return connection ? connection->Database() : std::string();
    }
    const auto connection = dsText_[static_cast<std::size_t>(index)]->Connection();
    return connection ? connection->FullPath() : std::string();
}

std::int32_t frmWizard::CurrentCategory()
{
    // The category is the number stored with the row, not the row itself; -1 stands for no
    // selection.
    const int row = cmbCategoria_->currentIndex();
    return row < 0 ? -1 : cmbCategoria_->itemData(row).toInt();
}

std::int32_t frmWizard::GetTerminalCount(std::int32_t index) { return GetDatasSet(index)->TerminalCount(); }

void frmWizard::SetDataSourceType(std::int32_t sourceType)
{
    ensureLoaded();
    // The old source's trees, browsers and sets are emptied before the type changes, so nothing
    // loaded from one kind of source appears under another.
    Clear();
    SelectedSourceType(sourceType);
    const bool text = sourceType == 0;
    for (std::size_t i = 1; i <= 2; ++i) {
        // Exactly one kind of selector is left unhidden. PreviewLoadedData depends on this to tell
        // which one is in use.
        dsText_[i]->setVisible(text);
        dtTree_[i]->setVisible(!text);
    }
    picTimeSeriesLabel_->setVisible(text && CategoryIsTimeSeries());
    formResize();
}

void frmWizard::ChooseCategory(std::int32_t category)
{
    ensureLoaded();
    RunWizHelper::SelectComboItemData(*cmbCategoria_, category);
}

void frmWizard::SetupChangeMode(std::int32_t setType, std::int32_t category, bool adding)
{
    ensureLoaded();
    // setName() reads this in the change modes to say training or testing in its messages.
    changeSetType_ = setType;
    QString caption = lblStep_[1]->text();
    std::string title;
    // In category 2 the title is the same for either set and adding has no effect, since a time
    // series is changed as a whole.
    if (category != 2) {
        if (setType == 2) {
            caption.replace(QStringLiteral("training"), QStringLiteral("testing"));
            title = adding ? "Add Testing Data" : "Change Testing Data";
        } else {
            title = "Change Training Data";
        }
    } else {
        // The phrase is removed together with its leading space first, so no double space stays
        // behind; the second replacement catches it where no space precedes it.
        if (setType == 2) caption.replace(QStringLiteral(" for training"), QString()).replace(QStringLiteral("for training"), QString());
        title = "Change Time Series";
    }
    lblStep_[1]->setText(caption);
    lblTitle_[1]->setText(QString::fromStdString(title));
    setWindowTitle(QString::fromStdString(title));
}

void frmWizard::LoadTimeSeriesSettings(TAL4objs::Run& run)
{
    ensureLoaded();
    const auto text = [&](const std::string& key) {
        const qlm::Variant value = RunWizHelper::GetRunParameterValue(run, key);
        // A parameter the run does not have leaves its field empty rather than showing a zero.
        return value.isEmpty() ? QString() : QString::fromStdString(value.toText());
    };
    const qlm::Variant testing = RunWizHelper::GetRunParameterValue(run, "set_gen#tsIsTesting");
    // The mode comes before the fields: its handler writes 10 or 0 into the test samples, which
    // would overwrite the run's own count if that were set first.
    cmbTimeSeriesMode_->setCurrentIndex(!testing.isEmpty() && testing.toText() == "1" ? 1 : 0);
    txtEmbeddDim_->setText(text("set_gen#tsEmbeddDim"));
    txtTestingSamples_->setText(text("set_gen#tsTestSamples"));
    txtDelayTime_->setText(text("set_gen#tsDelayTime"));
}

// ---- the form's own members ------------------------------------------------------

void frmWizard::Locked(bool locked)
{
    if (locked) {
        // A control's own state, not what a disabled page makes of it.
        const auto own = [](const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); };
        // The states are recorded before anything is disabled, and at each locking call, so every
        // lock should be released before the next one.
        for (std::size_t i = 0; i < 5; ++i) navEnabled_[i] = own(cmdNav_[i]);
        picNavEnabled_ = own(picNav_);
        for (std::size_t i = 1; i <= 2; ++i) {
            textEnabled_[i] = own(dsText_[i]);
            treeEnabled_[i] = own(dtTree_[i]);
        }
        for (auto* b : cmdNav_) b->setEnabled(false);
        picNav_->setEnabled(false);
        for (std::size_t i = 1; i <= 2; ++i) {
            dsText_[i]->setEnabled(false);
            dtTree_[i]->setEnabled(false);
        }
        locked_ = true;
    } else if (locked_) {
        // Each control gets back the state it had: a Back button that was disabled on the first
        // page stays disabled after the lock ends.
        for (std::size_t i = 0; i < 5; ++i) cmdNav_[i]->setEnabled(navEnabled_[i]);
        picNav_->setEnabled(picNavEnabled_);
        for (std::size_t i = 1; i <= 2; ++i) {
            dsText_[i]->setEnabled(textEnabled_[i]);
            dtTree_[i]->setEnabled(treeEnabled_[i]);
        }
        locked_ = false;
    } else {
        // An unlock without a lock has no recorded states, so it enables everything, the data
        // browsers included, which locking leaves alone.
        for (auto* b : cmdNav_) b->setEnabled(true);
        picNav_->setEnabled(true);
        for (std::size_t i = 1; i <= 2; ++i) {
            dsText_[i]->setEnabled(true);
            dtTree_[i]->setEnabled(true);
            dsBrowser_[i]->setBrowserEnabled(true);
        }
    }
}

void frmWizard::Clear()
{
    // Unlike ClearAllSets, this empties the trees and leaves the file selectors' choice in place.
    for (std::size_t i = 1; i <= 2; ++i) dtTree_[i]->Clear();
    for (std::size_t i = 1; i <= 2; ++i) dsBrowser_[i]->ClearData();
    ResetDataSet(1);
    ResetDataSet(2);
}

void frmWizard::ResetDataSet(std::int32_t setType)
{
    if (setType != 1 && setType != 2) qlm::raise(qlm::errc::SubscriptOutOfRange, "frmWizard", "Subscript out of range");
    const auto n = static_cast<std::size_t>(setType);
    // Anyone still holding the old set could change it later; without this its events would reach
    // the wizard for a set it no longer shows. subscribed_ is kept apart from m_DataSets because
    // CheckTimeSeries can put a copy in the slot.
    if (auto* source = dynamic_cast<TALInterfaces::IDataSetEventSource*>(subscribed_[n].get()))
        source->Unsubscribe(events_[n].get());
    subscribed_[n].reset();
    m_DataSets[n].reset();
    dsBrowser_[n]->ClearData();
    auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
    set->setDataSetType(setType);
    // Only a set that can send events is remembered, so subscribed_ is empty for any other kind.
    if (auto* source = dynamic_cast<TALInterfaces::IDataSetEventSource*>(set.get())) {
        source->Subscribe(events_[n].get());
        subscribed_[n] = set;
    }
    (setType == 1 ? m_TrainingSet : m_TestingSet) = set;
    m_DataSets[n] = set;
    // The record describes how set 2 was reshaped and has no meaning for a new one.
    if (setType == 2) reshaped_.reset();
    // Called after the new set is in its slot, since the label is built from m_DataSets.
    ShowDependentVariable(setType);
}

std::int32_t frmWizard::SelectedSourceType() const { return cmbDataSourceType_->currentIndex(); }

void frmWizard::SelectedSourceType(std::int32_t value) { cmbDataSourceType_->setCurrentIndex(value); }

void frmWizard::EventsSuspended(bool suspend)
{
    // Suspensions are counted so that nested ones work: after two suspends and one release, events
    // are still suspended.
    if (suspend)
        ++suspendCount_;
    else if (suspendCount_ > 0)
        --suspendCount_;
}

bool frmWizard::PreviewLoadedData(std::int32_t setType)
{
    const auto n = static_cast<std::size_t>(setType);
    // isHidden() asks for the control's own setting; isVisible() would also be false while its
    // page is not on screen. With the tree in use there is nothing to ask and the data is shown;
    // the file selector has its own choice.
    if (!dtTree_[n]->isHidden()) return true;
    if (!dsText_[n]->isHidden()) return dsText_[n]->ShowLoadedData();
    return false;
}

bool frmWizard::NoCategorySelected() const { return cmbCategoria_->currentIndex() < 0; }

bool frmWizard::IsTestingMode() const
{
    const int row = cmbTimeSeriesMode_->currentIndex();
    return row >= 0 && cmbTimeSeriesMode_->itemData(row).toInt() == 1;
}

std::int32_t frmWizard::TestingSampleCount() const
{
    // Gives 0 both outside testing mode and when the field holds no whole number, so callers need
    // no test of their own.
    return IsTestingMode() ? wholeNumber(*txtTestingSamples_).value_or(0) : 0;
}

int frmWizard::dataView() const
{
    const int row = cmbTimeSeriesFormat_->currentIndex();
    return row < 0 ? -1 : cmbTimeSeriesFormat_->itemData(row).toInt();
}

void frmWizard::EnableTimeSeries(bool enabled)
{
    frTimeSeries_->setEnabled(enabled);
    for (auto* l : lblTS_) l->setEnabled(enabled);
    for (QWidget* w : {static_cast<QWidget*>(txtEmbeddDim_), static_cast<QWidget*>(txtDelayTime_),
                       static_cast<QWidget*>(cmbTimeSeriesMode_), static_cast<QWidget*>(txtTestingSamples_)})
        w->setEnabled(enabled);
    // The test samples were enabled with the rest above; outside testing mode they are turned off
    // again, which therefore has to come after that loop.
    if (enabled && !IsTestingMode()) {
        txtTestingSamples_->setEnabled(false);
        lblTS_[3]->setEnabled(false);
    }
    cmbTimeSeriesFormat_->setVisible(enabled);
    // Text sources use this label and the others use lblTSData_, so at most one of the two is
    // shown.
    picTimeSeriesLabel_->setVisible(enabled && SelectedSourceType() == 0);
    lblTSData_->setVisible(enabled && !picTimeSeriesLabel_->isVisible() && SelectedSourceType() != 0);
}

void frmWizard::SetStep(std::int32_t page)
{
    // A failed check returns before anything is touched, so the current page stays as it was.
    if (!ValidateStep(page - 1)) return;
    double position = firstSplitterPosition();
    if (page == 1) {
        SizeControls(1, position);
        // The check is silent because the user has only just arrived and has chosen nothing wrong
        // yet. Next stays off for a time series, which has no testing page.
        nextAllowed_ = CheckDataSet(1, true) ? !CategoryIsTimeSeries() : false;
    } else if (page == 2) {
        SizeControls(2, position);
        nextAllowed_ = false;
    } else {
        nextAllowed_ = true;
    }
    // Disabling the old page comes before enabling the new one. When both are the same page, as on
    // a refresh, the other order would leave it disabled.
    if (currentPage_ >= 0) fraStep_[static_cast<std::size_t>(currentPage_)]->setEnabled(false);
    QFrame* next = fraStep_[static_cast<std::size_t>(page)];
    next->move(0, 0);
    // The old page is pushed far outside the form. The comparison keeps a page that is opened
    // again from being moved away after it was placed at the origin.
    if (page != currentPage_ && currentPage_ >= 0) fraStep_[static_cast<std::size_t>(currentPage_)]->move(px(-900000), 0);
    next->setEnabled(true);
    for (QFrame* frame : fraStep_) frame->setVisible(frame == next);
    // Raising the page puts it over everything, so the lines, the buttons and the progress area
    // are raised after it to stay on top.
    next->raise();
    for (auto* line : line1_) line->raise();
    picNav_->raise();
    picProgress_->raise();
    SetTitle(page);
    // Comes last because it changes currentPage_, which the steps above still need as the old
    // page, and because it reads nextAllowed_.
    UpdateNavButtons(page);
}

void frmWizard::ShowDependentVariable(std::int32_t setType)
{
    // The last column of a loaded set is the one the models predict; a time
    // series has no column of its own for it.
    const auto n = static_cast<std::size_t>(setType);
    QString text;
    try {
        const auto& set = m_DataSets[n];
        // From a file it is the file's last column; from a database or a
        // workbook the column whose role is predictable, which the chosen
        // columns' list puts last.
        if (set && set->IsReady() && !CategoryIsTimeSeries() && set->Columns() > 0)
            text = QStringLiteral("Dependent variable: %1 (%2)")
                       .arg(QString::fromStdString(set->GetLabel(set->Columns() - 1)),
                            dtTree_[n]->isHidden() ? QStringLiteral("the last column")
                                                   : QStringLiteral("the predictable column"));
    } catch (...) {
        // A set that cannot give its label simply shows none; the page remains usable.
        text.clear();
    }
    // The label may not have been created yet when a set is reset.
    if (!lblDependent_[n]) return;
    lblDependent_[n]->setText(text);
    lblDependent_[n]->setVisible(!text.isEmpty());
}

void frmWizard::ShowDependentVariables()
{
    for (std::int32_t setType : {1, 2}) ShowDependentVariable(setType);
}

void frmWizard::UpdateNavButtons(std::int32_t page)
{
    currentPage_ = page;
    cmdNav_[navBack]->setEnabled(page != 0);
    // Finish depends on the training set alone and not on the page, so it is available from any
    // page once that set is ready.
    cmdNav_[navFinish]->setEnabled(CanFinish());
    ShowDependentVariables();
    cmdNav_[navNext]->setEnabled(nextAllowed_);
}

void frmWizard::SetTitle(std::int32_t page)
{
    // Each page frame carries the resource number of its title in its Tag property, so a new page
    // needs that property set.
    std::int16_t id = static_cast<std::int16_t>(fraStep_[static_cast<std::size_t>(page)]->property("Tag").toInt());
    setWindowTitle(QStringLiteral("Quillmar 4.0 Wizard - ") + QString::fromStdString(modWizard::LoadResText(id)));
}

}  // namespace TAL4RunWiz
