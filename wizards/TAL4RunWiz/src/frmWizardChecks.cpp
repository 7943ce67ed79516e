// The wizard's checks: the time-series settings and the checks of each page
// before the wizard moves on or finishes.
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

// ---- time-series settings ---------------------------------------------------------

void frmWizard::cmbTimeSeriesMode_Click()
{
    // While the form is neither loaded nor loading, a change of the mode is ignored; during
    // loading it is let through, so the first fill of the view list can run.
    if (EventsSuspended() || (!loaded_ && !loading_)) return;
    try {
        // Clearing and refilling the list moves its current row, which could call back into these
        // handlers. The suspension makes them return at once until the list is complete.
        EventsSuspended(true);
        cmbTimeSeriesFormat_->clear();
        cmbTimeSeriesFormat_->addItem(QString::fromStdString(Library::resourceText("RunWiz.TimeSeries.DataView.0")), 0);
        cmbTimeSeriesFormat_->addItem(QString::fromStdString(Library::resourceText("RunWiz.TimeSeries.DataView.1")), 1);
        // The number stored with each entry is what dataView() later returns, not the row. View 2
        // shows the test samples, so it is offered in testing mode alone.
        if (!IsTestingMode()) {
            txtTestingSamples_->setEnabled(false);
            txtTestingSamples_->setText(QStringLiteral("0"));
            lblTS_[3]->setEnabled(false);
        } else {
            txtTestingSamples_->setEnabled(true);
            txtTestingSamples_->setText(QStringLiteral("10"));
            lblTS_[3]->setEnabled(true);
            cmbTimeSeriesFormat_->addItem(QString::fromStdString(Library::resourceText("RunWiz.TimeSeries.DataView.2")),
                                          2);
        }
        // The suspension has to end before the format handler is called below, because that
        // handler does nothing while events are suspended. The explicit call is needed since row 0
        // may already be current and then gives no change signal.
        EventsSuspended(false);
        cmbTimeSeriesFormat_->setCurrentIndex(0);
        cmbTimeSeriesFormat_Click();
        // Data loaded under the old mode is dropped, so the user loads the series again after a
        // mode change.
        ClearAllSets();
    } catch (...) {
        // If the exception came after the release above, this is a second release; the counter
        // stops at zero, so it does not go negative.
        EventsSuspended(false);
    }
}

void frmWizard::cmbTimeSeriesFormat_Click()
{
    if (EventsSuspended()) return;
    try {
        // The result is not needed here: the check itself rebuilds set 2 from set 1 and fills the
        // browser in the newly chosen view.
        CheckTimeSeries();
    } catch (...) {
        // A view change with settings that are no numbers is a failed check.
    }
}

void frmWizard::ClearAllSets()
{
    // New, empty sets replace both old ones before the file selectors are cleared, so neither data
    // nor a connection made with the old settings is left.
    ResetDataSet(1);
    ResetDataSet(2);
    for (int i = 1; i <= 2; ++i) dsText_[static_cast<std::size_t>(i)]->Clear();
}

bool frmWizard::numberField_KeyPress(int key)
{
    // The filter gives 0 for a key to be refused. An accepted key, Backspace included, changes the
    // number, and the loaded sets no longer match it, so they are cleared at once rather than when
    // the field is left.
    if (RunWizHelper::DigitKeyFilter(static_cast<std::int16_t>(key)) == 0) return false;
    ClearAllSets();
    return true;
}

bool frmWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress &&
        (watched == txtEmbeddDim_ || watched == txtDelayTime_ || watched == txtTestingSamples_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        int code = 0;
        // Backspace is passed on as its character code 8, because its text is a control character
        // and would fail the printable test of the next branch.
        if (key->key() == Qt::Key_Backspace)
            code = 8;
        else if (!key->text().isEmpty() && key->text().at(0).isPrint())
            code = key->text().at(0).unicode();
        else
            return QDialog::eventFilter(watched, event);  // no typed character: moves, Delete
        // The two results have opposite senses: numberField_KeyPress returns true to accept a key,
        // while an event filter returns true to swallow the event.
        return !numberField_KeyPress(code);
    }
    for (int i = 1; i <= 2; ++i) {
        const auto n = static_cast<std::size_t>(i);
        // Each splitter has a handle (imgSplitter_) that gets the mouse and a bar (picSplitter_)
        // that shows the drag. The panes themselves are resized once, on release.
        if (watched != imgSplitter_[n]) continue;
        try {
            if (event->type() == QEvent::MouseButtonPress) {
                QFrame* handle = imgSplitter_[n];
                // The bar starts at the handle's place, at half its width and a little shorter.
                // The lower bound of 1 keeps it at least a pixel wide and high on a very small
                // form.
                picSplitter_[n]->setGeometry(handle->x(), handle->y(), std::max(1, handle->width() / 2),
                                             std::max(1, handle->height() - px(20)));
                picSplitter_[n]->show();
                picSplitter_[n]->raise();
                dragging_ = true;
                return true;
            }
            if (event->type() == QEvent::MouseMove && dragging_) {
                // Only a mouse event is one (other events reach the filter too).
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // The mouse position is relative to the handle, which stays put during the drag,
                // so the handle's own x is passed along with it. All three values are in twips,
                // and the result goes back through px() for the move.
                const double position =
                    DragPosition(twips(imgSplitter_[n]->x()), twips(static_cast<int>(mouse->position().x())),
                                 twips(width()));
                picSplitter_[n]->move(px(position), picSplitter_[n]->y());
                return true;
            }
            if (event->type() == QEvent::MouseButtonRelease && dragging_) {
                // The final position is read from the bar, not from the mouse, so the panes end
                // exactly where the user last saw the bar.
                double position = twips(picSplitter_[n]->x());
                SizeControls(i, position);
                picSplitter_[n]->hide();
                dragging_ = false;
                return true;
            }
        } catch (...) {
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool frmWizard::ValidateTimeSeriesFields()
{
    using namespace RunWizHelper;
    // The order matters: the text must be a number before its range is looked at, and in range
    // before it is compared with zero. The first check that fails ends the whole validation.
    if (!IsFilledNumeric(*txtEmbeddDim_, "Embedding Dimension") || !IsValidLong(*txtEmbeddDim_, "Embedding Dimension") ||
        !IsNonZero(*txtEmbeddDim_, "Embedding Dimension"))
        return false;
    if (!IsFilledNumeric(*txtDelayTime_, "Delay Time") || !IsValidLong(*txtDelayTime_, "Delay Time") ||
        !IsNonZero(*txtDelayTime_, "Delay Time"))
        return false;
    if (IsTestingMode()) {
        if (!IsFilledNumeric(*txtTestingSamples_, "Test Samples") || !IsValidLong(*txtTestingSamples_, "Test Samples") ||
            !IsNonZero(*txtTestingSamples_, "Test Samples"))
            return false;
    } else {
        // Outside testing mode the field is set to 0 rather than checked, so that code reading it
        // afterwards, such as ValidateStep, finds a whole number there.
        txtTestingSamples_->setText(QStringLiteral("0"));
    }
    return true;
}

std::int32_t frmWizard::TimeSeriesRowCount()
{
    // The count belongs to the view on show: the reshaped rows for 0, the original series for 1,
    // the rows held back for testing for 2. With no view chosen dataView() is -1 and the count is
    // 0.
    switch (dataView()) {
    case 0:
        return m_DataSets[2]->IsReady() ? m_DataSets[2]->Rows() : 0;
    case 1:
        return m_DataSets[1]->IsReady() ? m_DataSets[1]->Rows() : 0;
    case 2:
        // Not every set keeps extra rows; one without that interface counts as having none.
        if (auto* extra = dynamic_cast<TALInterfaces::IExtraSet*>(m_DataSets[2].get())) return extra->ExtraRows();
        return 0;
    default:
        return 0;
    }
}

bool frmWizard::CheckTimeSeries()
{
    if (!m_DataSets[1] || !m_DataSets[1]->IsReady()) return false;
    // The reset also forgets the last reshape. If a later step here fails, reshaped_ stays empty
    // and ValidateStep does not take the half-made set for a finished one.
    ResetDataSet(2);
    qlm::Variant type(std::int32_t{2});
    auto cloneable = qlm::query<TALInterfaces::ICloneableEx>(qlm::query<qlm::Object>(m_TrainingSet));
    if (!cloneable) return false;
    // The series is reshaped in a copy marked as type 2, so the training set keeps its original
    // rows for view 1 and for another reshape with other settings.
    m_TestingSet = qlm::query<TALInterfaces::IDataSet>(cloneable->Clone(type));
    // m_TestingSet and m_DataSets[2] are two names for one set and have to be changed together.
    m_DataSets[2] = m_TestingSet;
    // Settings that are no numbers, or a delay of 0, fail like a short series.
    const auto e = wholeNumber(*txtEmbeddDim_);
    const auto d = wholeNumber(*txtDelayTime_);
    const auto t = wholeNumber(*txtTestingSamples_);
    const std::int32_t n = m_DataSets[2]->Rows();
    // The optionals are tested first, so none is read while empty. On failure no property has been
    // written yet, and set 2 is left as an unformatted copy.
    if (!e || !d || !t || !RunWizHelper::IsValidTimeSeriesSettings(n, *e, *d, *t)) {
        tell(Library::resourceText("NewRun.InvalidSettings.TS"), TAL4Utilities::mb::Information);
        return false;
    }
    // The count is taken from TestingSampleCount(), which gives 0 outside testing mode whatever
    // the field holds.
    const std::string testing = std::to_string(TestingSampleCount());
    m_DataSets[2]->SetProperty(txtEmbeddDim_->text().toStdString(), "EmbeddingDimension");
    m_DataSets[2]->SetProperty(testing, "TestingSamples");
    m_DataSets[2]->SetProperty(txtDelayTime_->text().toStdString(), "DelayTime");
    // The training set stays the same object from one check to the next, so its old properties are
    // removed before the same three values are written to it.
    m_DataSets[1]->ResetProperties();
    m_DataSets[1]->SetProperty(txtEmbeddDim_->text().toStdString(), "EmbeddingDimension");
    m_DataSets[1]->SetProperty(testing, "TestingSamples");
    m_DataSets[1]->SetProperty(txtDelayTime_->text().toStdString(), "DelayTime");
    // Formatting can refuse settings that passed the check above. The message is chosen by the
    // test count: with 40 rows, 40 or more test samples blame the testing values, fewer blame the
    // dimension or the delay.
    if (!m_DataSets[2]->FormatDataAs(TALInterfaces::dtTimeSeries)) {
        if (TestingSampleCount() >= m_DataSets[2]->Rows())
            RunWizHelper::ShowMessage("The testing values must be lower than the Time Series size.");
        else
            RunWizHelper::ShowMessage("The Embedding Dimension or the Delay Time are too high.");
        dsBrowser_[1]->ClearData();
        return false;
    }
    // Recorded only once formatting has succeeded. ValidateStep compares these three numbers with
    // the fields to decide whether the series must be reshaped again.
    reshaped_ = Reshape{*e, *d, TestingSampleCount()};
    // From here on it is display only. If there is no preview to show, the reshape still stands
    // and the check succeeds.
    if (PreviewLoadedData(1)) {
        switch (dataView()) {
        case 0:
            // Every view goes to the first browser, even when the rows come from set 2, because a
            // time series has no second data page.
            dsBrowser_[1]->ShowDataset(m_DataSets[2]);
            // The reshaped view has one column more than the dimension: a dimension of 4 gives 5.
            // The two other views pass 1 here.
            dsText_[1]->SetCaptionValues(1, *e + 1);
            ShowLoadedSize(*m_DataSets[2], 1);
            break;
        case 1:
            dsBrowser_[1]->ShowDataset(m_DataSets[1]);
            dsText_[1]->SetCaptionValues(1, 1);
            ShowLoadedSize(*m_DataSets[1], 1);
            break;
        case 2: {
            // The test samples are put into a temporary set for the browser. It is not stored in
            // m_DataSets, so the reshaped set stays as it was.
            auto series = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
            series->SetData(qlm::query<qlm::Object>(m_DataSets[2]), 5);
            dsBrowser_[1]->ShowDataset(series);
            dsText_[1]->SetCaptionValues(1, 1);
            ShowLoadedSize(*series, 1);
            break;
        }
        default:
            break;
        }
        dsText_[1]->SetRowsValue(TimeSeriesRowCount());
    }
    return true;
}

// ---- page checks --------------------------------------------------------------------

bool frmWizard::ValidateStep(std::int32_t step)
{
    // SetStep(page) passes page - 1, so this checks the page before the one being opened. For page
    // 0 the step is -1, which passes through the default case.
    switch (step) {
    case 0:
        if (!ValidateRunName()) return false;
        if (NoCategorySelected()) {
            RunWizHelper::ShowMessage("Choose a problem category from the list.");
            cmbCategoria_->setFocus();
            return false;
        }
        // With unusable settings, whatever was chosen on the data page cannot be reshaped, so both
        // of its selectors are emptied too.
        if (CategoryIsTimeSeries() && !ValidateTimeSeriesFields()) {
            dsText_[1]->Clear();
            dtTree_[1]->Clear();
            return false;
        }
        return true;
    case 1:
        return CheckDataSet(1, false);
    case 2: {
        // The run's name is also its file's suggested name: Finish from any
        // page checks it.
        if (!ValidateRunName()) return false;
        if (!m_DataSets[1] || !m_DataSets[1]->IsReady()) {
            RunWizHelper::ShowMessage("The training set is not valid.");
            return false;
        }
        if (!CategoryIsTimeSeries()) {
            // The testing set is optional: without a ready one the run may still finish. If there
            // is one, its column count must equal the training set's, so 5 columns against 4 are
            // refused.
            if (!m_DataSets[2] || !m_DataSets[2]->IsReady()) return true;
            if (m_DataSets[1]->Columns() != m_DataSets[2]->Columns()) {
                RunWizHelper::ShowMessage("The Training set and the Testing set must have the same number of inputs.");
                return false;
            }
            return true;
        }
        // A time series: the fields must hold valid numbers (a delay of 0 is
        // refused here, never divided by), the series must be long enough,
        // and the reshaped series must match the fields as they stand now.
        if (!ValidateTimeSeriesFields()) return false;
        // These optionals are read without a test and rely on the field validation just above; the
        // two must stay in this order.
        const std::int32_t e = *wholeNumber(*txtEmbeddDim_);
        const std::int32_t d = *wholeNumber(*txtDelayTime_);
        const std::int32_t t = *wholeNumber(*txtTestingSamples_);
        // The length is measured on the original series in set 1, as set 2 may not have been made
        // yet.
        if (!RunWizHelper::IsValidTimeSeriesSettings(m_DataSets[1]->Rows(), e, d, t)) {
            RunWizHelper::ShowMessage(Library::resourceText("NewRun.InvalidSettings.TS"));
            return false;
        }
        // If the series was reshaped with dimension 3 and delay 1 and the delay field now says 2,
        // the records differ and CheckTimeSeries runs again. Equal records save that work.
        const Reshape wanted{e, d, TestingSampleCount()};
        if (reshaped_ && *reshaped_ == wanted && m_DataSets[2] && m_DataSets[2]->IsReady()) return true;
        return CheckTimeSeries();
    }
    default:
        return true;
    }
}

std::string frmWizard::setName(std::int32_t setType)
{
    // In the change modes the first data page serves either set, so the page number says nothing
    // about which one it is; changeSetType_ does.
    if (formMode_ != 0) return changeSetType_ == 1 ? "training" : "testing";
    return setType == 1 ? "training" : "testing";
}

bool frmWizard::CheckDataSet(std::int32_t setType, bool silent)
{
    const auto n = static_cast<std::size_t>(setType);
    const std::string name = setName(setType);
    QLabel* errors = lblErrors_[n];
    errors->clear();
    // Sources other than 1 need a connection in the file selector. In silent mode the text is
    // still put in the label, but no message box appears.
    if (SelectedSourceType() != 1) {
        errors->hide();
        if (!dsText_[n]->Connection()) {
            const std::string text = resourceFormat("NewRun.FileOrSepMissing", name);
            if (!silent) RunWizHelper::ShowMessage(text);
            errors->setText(QString::fromStdString(text));
            dsText_[n]->Clear();
            return false;
        }
    }
    const bool ready = m_DataSets[n] && m_DataSets[n]->IsReady();
    DataParts::DataTree* tree = dtTree_[n];
    // The columns' roles are checked only once the tree has a connection. Without one, the result
    // is simply whether the set is ready.
    if (SelectedSourceType() == 1 && tree->Connection()) {
        const bool timeSeries = CategoryIsTimeSeries();
        // Used for a wrong choice: it shows a message unless silent. Returning false lets callers
        // report and leave in one statement.
        const auto report = [&](const std::string& text) {
            if (!silent) {
                RunWizHelper::ShowMessage(text);
                if (tree->isVisible()) tree->setFocus();
            }
            errors->setText(QString::fromStdString(text));
            errors->show();
            return false;
        };
        // Used for a choice that is fine but not loaded yet: the label tells the user, and no
        // message box interrupts even when the check is not silent.
        const auto labelOnly = [&](const std::string& text) {
            errors->setText(QString::fromStdString(text));
            errors->show();
            return false;
        };
        const auto inputs = tree->Inputs();
        const auto predictables = tree->Predictables();
        if (!inputs || inputs->Count() == 0)
            return report(timeSeries ? Library::resourceText("NewRun.MissingInputs.TS")
                                     : resourceFormat("NewRun.MissingInputs", name));
        // One predictable column and no data means the choice is complete and waits for loading.
        // This is asked before the errors below, and holds for a time series as well.
        if (predictables && !ready && predictables->Count() == 1)
            return labelOnly(resourceFormat("NewRun.ReadyToLoad", name));
        // Outside a time series exactly one predictable column is required: none and two or more
        // each have their own message.
        if (!timeSeries) {
            if (!predictables || predictables->Count() == 0)
                return report(resourceFormat("NewRun.MissingPredict", name));
            if (predictables->Count() > 1) return report(resourceFormat("NewRun.MultiplePredict", name));
        } else if (!ready) {
            return labelOnly(resourceFormat("NewRun.ReadyToLoad", "training"));
        }
    }
    errors->clear();
    return ready;
}

bool frmWizard::CheckTextFile(std::int32_t setType)
{
    // True only for a text file source whose chosen file exists; the other source types fail here
    // even with a connection.
    if (SelectedSourceType() != 0) return false;
    const auto connection = dsText_[static_cast<std::size_t>(setType)]->Connection();
    return connection && TAL4Utilities::FileShared().FileExists(connection->FullPath());
}

bool frmWizard::ValidateRunName()
{
    const std::string name = txtRunName_->text().toStdString();
    std::string message;
    try {
        // An empty name is tested first, so it gets its own message. A name such as 12 is refused
        // as a number, and one such as a/b because the name is also suggested as a file name.
        if (name.empty())
            message = "The Run Name is empty.";
        else if (TAL4UtilitiesUI::parseUserNumber(name))
            message = "The Run Name cannot be a number.";
        else if (name.find_first_of("\\/:*?\"<>|") != std::string::npos)
            message = "The Run Name cannot contain special characters like \\ / : * ? \" < > |";
    } catch (...) {
    }
    if (message.empty()) return true;
    RunWizHelper::ShowMessage(message);
    txtRunName_->setFocus();
    return false;
}

// Only the training page leads on to another one. A time series derives its second set from the
// first and so ends there.
bool frmWizard::CanGoNext(std::int32_t setType) { return setType != 2 && !CategoryIsTimeSeries(); }

// A ready training set is enough, since the testing set is optional; the full checks are in
// ValidateStep.
bool frmWizard::CanFinish() { return m_DataSets[1] && m_DataSets[1]->IsReady(); }

}  // namespace TAL4RunWiz
