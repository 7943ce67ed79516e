// The wizard form driven as a person drives it: keys and clicks on its
// pages, real data files derived from Debian's data sets, and pictures of
// what a new user sees.
#include "FormSupport.h"

#include "DataParts/DataSelector.h"
#include "DataParts/DataSetBrowser.h"
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/frmWizard.h"
#include "qlm/Component.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/Dictionary.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TALInterfaces/DataSet.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include <sys/stat.h>

namespace {

using namespace TAL4RunWiz;
namespace fs = std::filesystem;


// Holds one form at a time with the folder and the environment it works in. Tests drive it through
// the helpers below and read three things back: the form's own state, the preview's grid, and
// env.shown, which gathers the texts and styles of the messages.
class WizardForm : public ::testing::Test {
protected:
    // The form takes its starting page, category and source type from remembered settings, so
    // choices left by an earlier test would change what the next one opens with.
    void SetUp() override { wiztest::resetWizardChoices(); }

    frmWizard& open()
    {
        // A second call replaces the form, and references to the earlier one are then dangling.
        // The error handler goes in before the form is shown, so that messages from its opening
        // are recorded too.
        form = std::make_unique<frmWizard>();
        form->WizardErrorHandler(env.errorHandler);
        form->show();
        QApplication::processEvents();
        return *form;
    }

    // The form as the change-data-set wizard sets it up for a text file; the
    // run's settings (when given) are read before it is shown.
    frmWizard& openChangeMode(int setType, int category, bool adding, TAL4objs::Run* run = nullptr)
    {
        form = std::make_unique<frmWizard>();
        form->WizardErrorHandler(env.errorHandler);
        // The form is told its source, mode and category before SetupChangeMode, and the run's
        // settings come after that, so that they are the last to fill the time-series boxes.
        // Source type 0 is the text file.
        form->SetDataSourceType(0);
        form->FormMode(1);
        form->ChooseCategory(category);
        form->SetupChangeMode(setType, category, adding);
        if (run) form->LoadTimeSeriesSettings(*run);
        form->show();
        QApplication::processEvents();
        return *form;
    }

    // Chooses the category with the arrow keys, as on the keyboard.
    void chooseCategory(int row)
    {
        // Each key moves the choice by one row, so the form sees every category on the way. The
        // row must exist: on the last item Down changes nothing and the loop would not end. If the
        // row is already chosen, no key is sent.
        QComboBox* combo = form->cmbCategoria();
        combo->setFocus();
        while (combo->currentIndex() < row) QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > row) QTest::keyClick(combo, Qt::Key_Up);
    }

    void type(QLineEdit* box, const QString& text)
    {
        // Selecting all and pressing Backspace empties the box even when the new text is empty.
        // Real key events pass through the form's key handling, which setText goes round; one test
        // below relies on that difference.
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

    // The button's handler has run by the time this returns. A disabled button ignores the click,
    // so a test that needs the page to move checks CurrentPage afterwards.
    void click(int button) { QTest::mouseClick(form->cmdNav(button), Qt::LeftButton); }

    // Picks the file through the page selector's Open dialog ("..."), as a
    // user does; the selector finds the separator and the labels row.
    void load(int page, const std::string& path, bool showLoaded = true)
    {
        DataParts::DataSelector* selector = form->dsText(page);
        // Space flips the box, so it is pressed only when the box differs from what is asked for.
        if (selector->chkShowLoadedData()->isChecked() != showLoaded) {
            selector->chkShowLoadedData()->setFocus();
            QTest::keyClick(selector->chkShowLoadedData(), Qt::Key_Space);
        }
        // The chooser stands in for the modal file dialog, which would otherwise wait for a
        // person. It stays in the selector after this call, so it keeps its own copy of the path.
        selector->setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
        QApplication::processEvents();
    }

    // These read the grid's model, not the data set: the preview can hold rows of a refused or
    // stopped load while the set is not ready, and for a time series it switches between views of
    // the same data.
    int previewRows(int page) const { return form->dsBrowser(page)->gridModel().rowCount(); }
    int previewColumns(int page) const { return form->dsBrowser(page)->gridModel().columnCount(); }
    std::string legend(int page) const { return form->dsBrowser(page)->lblLegend()->text().toStdString(); }

    // Members are destroyed in reverse order: the form goes first, while the folder with its files
    // and the error handler it was given still exist.
    wiztest::Environment env;
    qlmtest::TempDir folder;
    std::unique_ptr<frmWizard> form;
};

TEST_F(WizardForm, ANewUserSeesTheFirstPageWithItsDefaults)
{
    frmWizard& f = open();
    EXPECT_EQ(f.CurrentPage(), 0);
    EXPECT_EQ(f.cmbCategoria()->currentText(), "Function Finding or Logistic Regression");
    EXPECT_EQ(f.cmbDataSourceType()->currentText(), "Text File");
    EXPECT_EQ(f.txtRunName()->text(), "New Run");
    // Back has no page to go to and Finish has no training set yet, so Next is the only way on.
    EXPECT_FALSE(f.cmdNav(frmWizard::navBack)->isEnabled());
    EXPECT_TRUE(f.cmdNav(frmWizard::navNext)->isEnabled());
    EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    EXPECT_EQ(f.windowTitle(), "Quillmar 4.0 Wizard - Run Category");
    EXPECT_EQ(f.cmdNav(frmWizard::navNext)->text(), "&Next >");
    EXPECT_FALSE(f.frTimeSeries()->isEnabled());
    EXPECT_TRUE(env.shown->texts.empty());
    qlmtest::screenshot(f, wiztest::shotName("wizard-page0"));
    // Category 2 is the time series, the choice that turns the embedding, delay and testing boxes
    // on.
    chooseCategory(2);
    EXPECT_TRUE(f.frTimeSeries()->isEnabled());
    qlmtest::screenshot(f, wiztest::shotName("wizard-page0-timeseries"));
}

// On the training page a typed path turns Load on, as "..." does; Load
// shows the records at once (the box "Show loaded data" starts ticked), and
// the page names the dependent variable on a line shown whole.
TEST_F(WizardForm, ATypedPathLoadsOnTheTrainingPageAndThePreviewShowsAtOnce)
{
    const std::string path = wiztest::longleyCsv(folder.path());
    frmWizard& f = open();
    click(frmWizard::navNext);
    ASSERT_EQ(f.CurrentPage(), 1);
    DataParts::DataSelector* selector = f.dsText(1);
    EXPECT_FALSE(selector->cmdLoad()->isEnabled()) << "nothing to load yet";
    EXPECT_TRUE(selector->chkShowLoadedData()->isChecked());
    // The keys go to the line edit inside the combo box, so this way in uses no file chooser and
    // the separate Load button starts the load.
    QTest::keyClicks(selector->cmbPath()->lineEdit(), QString::fromStdString(path));
    ASSERT_TRUE(selector->cmdLoad()->isEnabled()) << "a typed path can be loaded";
    QTest::mouseClick(selector->cmdLoad(), Qt::LeftButton);
    QApplication::processEvents();
    // The text after << is evaluated only if the check fails, that is when at least one message
    // exists, so front() has something to return.
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    ASSERT_TRUE(f.GetDatasSet(1)->IsReady());
    EXPECT_EQ(previewRows(1), 16) << "the preview shows after Load";
    EXPECT_EQ(previewColumns(1), 7);
    QLabel* dependent = f.lblDependent(1);
    EXPECT_TRUE(dependent->isVisible());
    EXPECT_EQ(dependent->text(), "Dependent variable: TOTEMP (the last column)");
    // A child's geometry is in its parent's coordinates, so it can be compared with the parent's
    // rect directly. A label placed below the page's edge would still count as visible, which is
    // why visibility alone is not enough.
    EXPECT_TRUE(dependent->parentWidget()->rect().contains(dependent->geometry()))
        << dependent->geometry().bottom() << " in a page of " << dependent->parentWidget()->height();
    qlmtest::screenshot(f, wiztest::shotName("wizard-page1-typed-path"));
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
}

TEST_F(WizardForm, ARegressionRunTakesTrainingAndTestingSetsFromLongley)
{
    const std::string path = wiztest::longleyCsv(folder.path());
    frmWizard& f = open();
    click(frmWizard::navNext);
    ASSERT_EQ(f.CurrentPage(), 1);
    EXPECT_EQ(f.windowTitle(), "Quillmar 4.0 Wizard - Training Data");
    // The training set is required: both Next and Finish wait for a valid one. The testing set on
    // the following page is optional, so Finish is already on there before anything is loaded.
    EXPECT_FALSE(f.cmdNav(frmWizard::navNext)->isEnabled());
    load(1, path);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    EXPECT_TRUE(f.cmdNav(frmWizard::navNext)->isEnabled());
    EXPECT_TRUE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    EXPECT_EQ(previewRows(1), 16);
    EXPECT_EQ(previewColumns(1), 7);
    EXPECT_NE(legend(1).find(" Loaded 7 columns and 16 rows."), std::string::npos) << legend(1);
    // The selector's count carries a trailing space, which is part of the expected text.
    EXPECT_EQ(f.dsText(1)->lblFileInfo(1)->text(), "7 ");
    EXPECT_FALSE(f.chkUseTestingSet()->isChecked());
    // Before Finish the page names the column the models will predict.
    EXPECT_TRUE(f.lblDependent(1)->isVisible());
    EXPECT_EQ(f.lblDependent(1)->text(), "Dependent variable: TOTEMP (the last column)");
    // The second page's label belongs to a page not in view, so it must not show along with the
    // first page's.
    EXPECT_FALSE(f.lblDependent(2)->isVisible());
    qlmtest::screenshot(f, wiztest::shotName("wizard-page1"));

    click(frmWizard::navNext);
    ASSERT_EQ(f.CurrentPage(), 2);
    EXPECT_FALSE(f.cmdNav(frmWizard::navNext)->isEnabled());
    EXPECT_TRUE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    load(2, path);
    // Loading a testing file ticks the box by itself; nothing in the test clicks it.
    EXPECT_TRUE(f.chkUseTestingSet()->isChecked());
    qlmtest::screenshot(f, wiztest::shotName("wizard-page2"));

    click(frmWizard::navBack);  // the first page's checks run again, then the page moves
    EXPECT_EQ(f.CurrentPage(), 1);
    click(frmWizard::navNext);
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
    EXPECT_FALSE(f.isVisible());
    // The sets are read after the form has closed itself: Finish hides the window but leaves its
    // data for the caller to collect.
    EXPECT_EQ(f.GetDatasSet(1)->Rows(), 16);
    EXPECT_EQ(f.GetDatasSet(1)->Columns(), 7);
    EXPECT_EQ(f.GetDatasSet(1)->GetLabel(6), "TOTEMP");
    // GetItem takes the column first, then the record, both from 0. Column 6 is the last of seven,
    // and record 0 is the first line under the labels row.
    EXPECT_EQ(f.GetDatasSet(1)->GetItem(6, 0), 60323.0);
    EXPECT_TRUE(f.GetDatasSet(2)->IsReady());
    EXPECT_EQ(f.GetDataPath(1), path);
    // The dependent variable is not a terminal: 7 columns leave 6.
    EXPECT_EQ(f.GetTerminalCount(1), 6);
    // The form serves its sets by the numbers 1 and 2 here; an index past them throws instead of
    // returning an empty pointer.
    EXPECT_THROW(f.GetDatasSet(3), qlm::Error);
}

TEST_F(WizardForm, AClassificationRecordWithATwoStopsTheLoadAfterOneMessage)
{
    const std::string good = wiztest::breastCancerCsv(folder.path(), false);
    const std::string bad = wiztest::breastCancerCsv(folder.path(), true);
    frmWizard& f = open();
    chooseCategory(1);
    click(frmWizard::navNext);
    // Category 1 demands 0 or 1 in the last column of each record, so the file with a 2 is refused
    // while it loads and not only at Finish.
    load(1, bad);
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "The dependent variable is invalid. It must be either 0 or 1.");
    EXPECT_EQ(env.shown->styles[0], 16);
    // The preview still holds four rows when the load stops, although the set itself is not ready
    // and both buttons stay off.
    EXPECT_EQ(previewRows(1), 4);
    EXPECT_FALSE(f.cmdNav(frmWizard::navNext)->isEnabled());
    EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    EXPECT_FALSE(f.GetDatasSet(1)->IsReady());
    EXPECT_FALSE(f.IsLocked());
    qlmtest::screenshot(f, wiztest::shotName("wizard-classification-refused"));

    // Cleared so that the next check counts only the messages of the second load, which also shows
    // that a refusal does not keep the page from taking a good file.
    env.shown->clear();
    load(1, good);
    EXPECT_TRUE(env.shown->texts.empty());
    // The 30 measures and the class make 31 columns.
    EXPECT_EQ(f.GetDatasSet(1)->Rows(), 569);
    EXPECT_EQ(f.GetDatasSet(1)->Columns(), 31);
    EXPECT_TRUE(f.cmdNav(frmWizard::navFinish)->isEnabled());
}

TEST_F(WizardForm, SunspotsInTestingModeReshapeInto85RecordsOfSixAndTenTestingValues)
{
    const std::string path = wiztest::sunspotsSeries(folder.path(), 100);
    frmWizard& f = open();
    chooseCategory(2);
    f.cmbTimeSeriesMode()->setFocus();
    // One step down from the default mode turns testing on, which also fills in 10 testing
    // samples.
    QTest::keyClick(f.cmbTimeSeriesMode(), Qt::Key_Down);
    ASSERT_TRUE(f.IsTestingMode());
    EXPECT_EQ(f.txtTestingSamples()->text(), "10");
    EXPECT_EQ(f.cmbTimeSeriesFormat()->count(), 3);
    type(f.txtEmbeddDim(), "5");
    EXPECT_EQ(f.txtDelayTime()->text(), "1");
    click(frmWizard::navNext);
    ASSERT_EQ(f.CurrentPage(), 1) << (env.shown->texts.empty() ? "" : env.shown->texts.back());
    load(1, path);  // the labels row "SUNACTIVITY" is honoured
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    // For a time series set 1 keeps the raw values and set 2 holds the records made from them.
    // With 100 values, embedding 5, delay 1 and 10 values held back, 100 / 1 - 5 - 10 gives 85
    // records, each of 5 inputs and the value to predict, so 6 columns.
    ASSERT_TRUE(f.GetDatasSet(2)->IsReady());
    EXPECT_EQ(f.GetDatasSet(2)->Rows(), 85);
    EXPECT_EQ(f.GetDatasSet(2)->Columns(), 6);
    EXPECT_EQ(f.GetDatasSet(1)->Rows(), 100);
    // The first value is a number from the file: the labels row was taken as a name, not as a
    // record.
    EXPECT_EQ(f.GetDatasSet(1)->GetItem(0, 0), 5.0);
    EXPECT_EQ(previewRows(1), 85);
    EXPECT_EQ(previewColumns(1), 6);
    EXPECT_EQ(f.dsText(1)->lblFileInfo(1)->text(), "6 ");
    EXPECT_EQ(f.dsText(1)->lblFileInfo(2)->text(), "85 ");
    // The testing values come from the end of the same series, so there is no separate testing
    // page to go to.
    EXPECT_FALSE(f.cmdNav(frmWizard::navNext)->isEnabled());
    EXPECT_TRUE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    EXPECT_FALSE(f.lblDependent(1)->isVisible()) << "a series has no column of its own for the target";
    qlmtest::screenshot(f, wiztest::shotName("wizard-timeseries-view0"));

    // The three formats show the same load in different ways: 0 the 85 reshaped records, 1 the 100
    // values as read, 2 the 10 values kept for testing. The last line returns to 0 before Finish.
    f.cmbTimeSeriesFormat()->setCurrentIndex(2);
    EXPECT_EQ(previewRows(1), 10);
    EXPECT_EQ(previewColumns(1), 1);
    f.cmbTimeSeriesFormat()->setCurrentIndex(1);
    EXPECT_EQ(previewRows(1), 100);
    f.cmbTimeSeriesFormat()->setCurrentIndex(0);

    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
    // The held-back values travel with the reshaped set as extra rows, outside its Rows() count,
    // and are reached through this second interface.
    auto* extra = dynamic_cast<TALInterfaces::IExtraSet*>(f.GetDatasSet(2).get());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->ExtraRows(), 10);
}

TEST_F(WizardForm, AnEmptyOrZeroDelayIsAFailedCheckWithTheFieldsMessage)
{
    frmWizard& f = open();
    chooseCategory(2);
    type(f.txtDelayTime(), "");
    click(frmWizard::navNext);
    EXPECT_EQ(f.CurrentPage(), 0);
    ASSERT_FALSE(env.shown->texts.empty());
    EXPECT_EQ(env.shown->texts.back(), "The Delay Time is empty.");
    type(f.txtDelayTime(), "0");
    click(frmWizard::navNext);
    EXPECT_EQ(f.CurrentPage(), 0);
    EXPECT_EQ(env.shown->texts.back(), "The Delay Time cannot be zero.");
    // The old 0 is deleted before the letter is typed, so an empty box proves that the letter
    // never arrived.
    type(f.txtDelayTime(), "a");  // a letter is dropped by the key filter
    EXPECT_EQ(f.txtDelayTime()->text(), "");
    type(f.txtEmbeddDim(), "");
    // The delay is made valid again so that the embedding dimension is the only field left to
    // fail.
    type(f.txtDelayTime(), "1");
    click(frmWizard::navNext);
    EXPECT_EQ(env.shown->texts.back(), "The Embedding Dimension is empty.");
}

TEST_F(WizardForm, FinishNeedsTheSeriesReshapedWithTheFieldsAsTheyStand)
{
    const std::string path = wiztest::sunspotsSeries(folder.path(), 100);
    frmWizard& f = open();
    chooseCategory(2);
    type(f.txtEmbeddDim(), "5");
    click(frmWizard::navNext);
    load(1, path);
    // Without testing mode nothing is held back: 100 / 1 - 5 gives 95.
    ASSERT_EQ(f.GetDatasSet(2)->Rows(), 95);
    // Edited without typing (the box's own menu): no key empties the sets.
    f.txtDelayTime()->setText(QStringLiteral("0"));
    env.shown->clear();
    // The 95-record set is still loaded and ready at this point, so Finish can refuse only by
    // checking the fields themselves again.
    click(frmWizard::navFinish);
    EXPECT_FALSE(f.Finished());
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "The Delay Time cannot be zero.");
    f.txtDelayTime()->setText(QString());
    click(frmWizard::navFinish);
    EXPECT_FALSE(f.Finished());
    EXPECT_EQ(env.shown->texts.back(), "The Delay Time is empty.");
    f.txtDelayTime()->setText(QStringLiteral("2"));
    f.txtEmbeddDim()->setText(QStringLiteral("3"));
    // With valid fields Finish reshapes the series again without a new load: the 95 records made
    // earlier with delay 1 and embedding 5 are replaced. An embedding of 3 plus the value to
    // predict makes the 4 columns.
    click(frmWizard::navFinish);
    ASSERT_TRUE(f.Finished());
    EXPECT_EQ(f.GetDatasSet(2)->Rows(), 47);  // 100 / 2 - 3
    EXPECT_EQ(f.GetDatasSet(2)->Columns(), 4);
}

TEST_F(WizardForm, RunNamesAreChecked)
{
    frmWizard& f = open();
    // Each name breaks one rule only, so exactly one message is expected for it. A name may
    // contain digits, as "Run 1" below shows; it is refused when it is a number as a whole.
    const std::pair<const char*, const char*> cases[] = {
        {"", "The Run Name is empty."},
        {"2024", "The Run Name cannot be a number."},
        {"a/b", "The Run Name cannot contain special characters like \\ / : * ? \" < > |"},
    };
    for (const auto& [name, message] : cases) {
        env.shown->clear();
        type(f.txtRunName(), QString::fromUtf8(name));
        click(frmWizard::navNext);
        EXPECT_EQ(f.CurrentPage(), 0) << name;
        ASSERT_EQ(env.shown->texts.size(), 1u) << name;
        EXPECT_EQ(env.shown->texts[0], message);
    }
    // Typed over the last refused name on the same form: a failed check leaves the page usable.
    type(f.txtRunName(), "Run 1");
    click(frmWizard::navNext);
    EXPECT_EQ(f.CurrentPage(), 1);
}

TEST_F(WizardForm, AMultiplexerInTrueAndFalseWordsLoadsAsDigitsAndItsCopyGoes)
{
    const std::string path = wiztest::multiplexerWords(folder.path());
    const fs::path temporary = TAL4Utilities::FileShared().GetTemporaryPath();
    // The private temporary folder is shared by the user's processes: look
    // for the converted copy by its contents.
    const auto copies = [&] {
        // Counts files that begin with the converted copy's labels row. Other processes may delete
        // their files during the walk, so the error code makes a vanished entry one to skip
        // instead of an exception.
        int found = 0;
        for (const auto& entry : fs::directory_iterator(temporary)) {
            std::error_code ec;
            if (!entry.is_regular_file(ec)) continue;
            if (qlmtest::readFile(entry.path()).rfind("sa;sb;da;db;dc;dd;out", 0) == 0) ++found;
        }
        return found;
    };
    frmWizard& f = open();
    chooseCategory(3);
    click(frmWizard::navNext);
    load(1, path);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    auto set = f.GetDatasSet(1);
    ASSERT_TRUE(set->IsReady());
    // Two address inputs and four data inputs give 2^6 = 64 records, and the output makes the
    // seventh column.
    EXPECT_EQ(set->Rows(), 64);
    EXPECT_EQ(set->Columns(), 7);
    EXPECT_EQ(set->GetLabel(6), "out");
    EXPECT_EQ(set->GetItem(0, 63), 1.0);
    EXPECT_EQ(set->GetItem(6, 1), 0.0);  // sa sb = 0 0 selects da, which is 0
    // The copy with digits is needed only while the file is parsed, so none may be left after the
    // load. The path that the form reports is the user's own file, not the copy.
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(f.GetDataPath(1), path);
}

TEST_F(WizardForm, FilesOfTheWrongShapeGetOneMessageAndLoadNothing)
{
    // One column where a run needs inputs and a dependent variable (refused
    // by the data-set library, which finds no separator), and two columns
    // where a time series needs one: each shown once, nothing loaded,
    // whether or not the page previews.
    const std::string one = folder.file("one.txt");
    qlmtest::writeFile(one, "1\n2\n3\n");
    const std::string two = folder.file("two.txt");
    qlmtest::writeFile(two, "3 4\n5 6\n7 8\n");
    frmWizard& f = open();
    click(frmWizard::navNext);
    // Loaded with the preview off; the second file below is loaded with it on, so the two cases
    // cover both paths.
    load(1, one, false);
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "The data does not use the chosen separator.");
    EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    EXPECT_FALSE(f.IsLocked());
    click(frmWizard::navBack);
    chooseCategory(2);
    // An embedding of 1 suits a file of three lines (3 / 1 - 1 leaves 2 records), so the second
    // column is all that is wrong with it.
    type(f.txtEmbeddDim(), "1");
    click(frmWizard::navNext);
    env.shown->clear();
    load(1, two, true);
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "A time series must have exactly one column.");
    EXPECT_FALSE(f.GetDatasSet(1)->IsReady());
}

TEST_F(WizardForm, StopDuringALoadEndsItAndUnlocksTheForm)
{
    const std::string path = wiztest::largeCsv(folder.path(), 200000, 10);
    frmWizard& f = open();
    click(frmWizard::navNext);
    bool panelShown = false;
    bool lockedDuringLoad = false;
    // The timer is queued before the load starts and fires when the load first lets events
    // through, so its body runs in the middle of load(). The captured locals are still alive then,
    // as load() has not returned.
    QTimer::singleShot(0, &f, [&] {
        panelShown = f.picProgress()->isVisible();
        // While the form is locked Cancel is off too, which leaves the panel's Stop button as the
        // way to end the load.
        lockedDuringLoad = f.IsLocked() && !f.cmdNav(frmWizard::navCancel)->isEnabled();
        qlmtest::screenshot(f, wiztest::shotName("wizard-progress"));
        QTest::mouseClick(f.picProgress()->cmdStop(), Qt::LeftButton);
    });
    load(1, path);
    EXPECT_TRUE(panelShown);
    EXPECT_TRUE(lockedDuringLoad);
    EXPECT_FALSE(f.picProgress()->isVisible());
    EXPECT_FALSE(f.IsLocked());
    EXPECT_TRUE(f.cmdNav(frmWizard::navCancel)->isEnabled());
    EXPECT_TRUE(f.cmdNav(frmWizard::navBack)->isEnabled());
    EXPECT_FALSE(f.GetDatasSet(1)->IsReady());
    EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    // The preview may keep the rows that were read before the stop, so the check is only that it
    // is not complete; the set itself must not be ready.
    EXPECT_LT(previewRows(1), 200000);
    EXPECT_NE(f.dsText(1)->lblFileInfo(1)->text(), "10");  // the selector reports the file as not valid
}

TEST_F(WizardForm, TheChangeModeShowsOnlyTheTrainingPageWithCancelAndFinish)
{
    const std::string path = wiztest::longleyCsv(folder.path());
    // Set type 2 with adding is what makes this a page for testing data.
    frmWizard& f = openChangeMode(2, 0, true);
    EXPECT_EQ(f.CurrentPage(), 1);
    EXPECT_EQ(f.windowTitle(), "Add Testing Data");
    EXPECT_NE(f.lblStep(1)->text().indexOf(QStringLiteral("testing")), -1);
    EXPECT_FALSE(f.cmdNav(frmWizard::navHelp)->isVisible());
    EXPECT_FALSE(f.cmdNav(frmWizard::navBack)->isVisible());
    EXPECT_FALSE(f.cmdNav(frmWizard::navNext)->isVisible());
    EXPECT_TRUE(f.cmdNav(frmWizard::navCancel)->isVisible());
    load(1, path);
    qlmtest::screenshot(f, wiztest::shotName("wizard-change-mode"));
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
    // The change mode uses the training page for either kind of set, so even testing data comes
    // back as set 1, and the caller must know from its own set type which one it is.
    EXPECT_EQ(f.GetDatasSet(1)->Rows(), 16);
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("WizardTemplate", "DataSourceType", "x"), "0");
}

TEST_F(WizardForm, TheChangeModeOfATimeSeriesRunTakesTheRunsSettings)
{
    const std::string path = wiztest::sunspotsSeries(folder.path(), 100);
    auto run = qlm::createObjectAs<TAL4objs::Run>("TAL4objs.Run");
    // The run carries the settings that the user would otherwise enter on the first page, which
    // this mode does not show. They must be stored before openChangeMode, which reads them once.
    run->Parameters()->SetValueEx("set_gen#tsIsTesting", 2, qlm::Variant(1));
    run->Parameters()->SetValueEx("set_gen#tsEmbeddDim", 3, qlm::Variant(5));
    run->Parameters()->SetValueEx("set_gen#tsTestSamples", 3, qlm::Variant(10));
    run->Parameters()->SetValueEx("set_gen#tsDelayTime", 3, qlm::Variant(1));
    frmWizard& f = openChangeMode(2, 2, false, run.get());
    EXPECT_EQ(f.windowTitle(), "Change Time Series");
    EXPECT_EQ(fs::path(f.HelpPage()).filename(), "dialog-change-data-set.html") << "F1 opens the guide's page of the change";
    EXPECT_EQ(f.lblStep(1)->text().indexOf(QStringLiteral("for training")), -1);
    // The three checks show the run's values in the form's controls; the load then reshapes by
    // them with no further input.
    EXPECT_TRUE(f.IsTestingMode());
    EXPECT_EQ(f.txtEmbeddDim()->text(), "5");
    EXPECT_EQ(f.TestingSampleCount(), 10);
    load(1, path);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    click(frmWizard::navFinish);
    ASSERT_TRUE(f.Finished());
    EXPECT_EQ(f.GetDatasSet(1)->Rows(), 100);
    // 100 / 1 - 5 - 10 = 85, the same as when the fields are typed in a new run.
    EXPECT_EQ(f.GetDatasSet(2)->Rows(), 85);
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("WizardTemplate", "RunCategory", "x"), "2");
}

TEST_F(WizardForm, TheBoundControlsWriteTheRunsParameters)
{
    frmWizard& f = open();
    chooseCategory(2);
    type(f.txtRunName(), "Sunspots");
    type(f.txtEmbeddDim(), "7");
    auto run = qlm::createObjectAs<TAL4objs::Run>("TAL4objs.Run");
    // The form's controls are written straight into the run's dictionary, so Finish is not needed
    // and no data file has to be loaded.
    TAL4UtilitiesUI::ParamsShared().UpdateAddParams(f, *run->Parameters());
    // Values are stored with different types; as text they can all be compared in the same way.
    const auto value = [&](const char* key) { return run->Parameters()->GetValue(key).Value.toText(); };
    EXPECT_EQ(value("set_gen#ProblemCategory"), "2");
    EXPECT_EQ(value("run_gen#RunName"), "Sunspots");
    EXPECT_EQ(value("set_gen#tsIsTesting"), "0");
    EXPECT_EQ(value("set_gen#tsEmbeddDim"), "7");
    EXPECT_EQ(value("set_gen#tsDelayTime"), "1");
    // The mode was left at its default, so no values are held back and the count is written as 0.
    EXPECT_EQ(value("set_gen#tsTestSamples"), "0");
    EXPECT_EQ(value("data#UseTestSet"), "0");
    EXPECT_EQ(run->Parameters()->GetValue("data#UseTestSet").Type, 11);
    // Each selector's whole state is stored as one text under its own key, so the pages must not
    // change between the update and this comparison.
    EXPECT_EQ(value("train#"), f.dsText(1)->ToString());
    EXPECT_EQ(value("test#"), f.dsText(2)->ToString());
}

TEST_F(WizardForm, ARememberedIntroductionChoiceOpensOnTheTrainingPage)
{
    TAL4Utilities::RegistryShared settings;
    // The settings are saved before open(), because the form reads them as it opens.
    settings.RegSaveSetting("WizardTemplate", "IntroductionScreen", "ShowIntro");
    settings.RegSaveSetting("WizardTemplate", "RunCategory", "1");
    frmWizard& f = open();
    EXPECT_EQ(f.CurrentPage(), 1);
    // Go by the effect, not the name: the box is ticked when the first page is passed over.
    EXPECT_TRUE(f.chkShowIntro()->isChecked());
    EXPECT_EQ(f.CurrentCategory(), 1);
    EXPECT_EQ(f.txtRunName()->text(), "New Run");
    EXPECT_TRUE(env.shown->texts.empty());
    click(frmWizard::navBack);
    f.chkShowIntro()->setFocus();
    QTest::keyClick(f.chkShowIntro(), Qt::Key_Space);
    EXPECT_FALSE(f.chkShowIntro()->isChecked());
    // Unticking is saved at once, as an empty text, without waiting for Finish or Cancel.
    EXPECT_EQ(settings.RegGetSetting("WizardTemplate", "IntroductionScreen", "x"), "");
}

TEST_F(WizardForm, ANegativeRememberedCategoryOpensWithTheFirst)
{
    TAL4Utilities::RegistryShared().RegSaveSetting("WizardTemplate", "RunCategory", "-3");
    // A stored number below the first row falls back to category 0 instead of leaving the combo
    // box without a choice.
    frmWizard& f = open();
    EXPECT_EQ(f.CurrentCategory(), 0);
}

TEST_F(WizardForm, ChangingTheCategoryEmptiesTheSetsButLeavesFinishAsItWas)
{
    const std::string path = wiztest::longleyCsv(folder.path());
    frmWizard& f = open();
    click(frmWizard::navNext);
    load(1, path);
    click(frmWizard::navBack);
    chooseCategory(1);
    // Data checked under one category may not suit another (classification needs 0 or 1 in the
    // last column), so the sets are emptied and the file must be loaded again.
    EXPECT_FALSE(f.GetDatasSet(1)->IsReady());
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("WizardTemplate", "RunCategory", "x"), "1");
    // The button's state says nothing about the data here, so Finish has to test the training set
    // itself, and does so with a message. The new category has by then been saved, before any
    // Finish.
    EXPECT_TRUE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    click(frmWizard::navFinish);
    EXPECT_FALSE(f.Finished());
    EXPECT_EQ(env.shown->texts.back(), "The training set is not valid.");
}

TEST_F(WizardForm, F1OpensTheGuidesPageOfThePageInView)
{
    frmWizard& f = open();
    const fs::path guide = qlmtest::sourceDir() / "data" / "help" / "guide";
    EXPECT_EQ(fs::path(f.HelpPage()), guide / "dialog-new-run.html");
    QTest::keyClick(&f, Qt::Key_F1);
    auto* help = f.findChild<QDialog*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->findChild<QTextBrowser*>()->documentTitle(), QStringLiteral("The New Run wizard"));
    // Removed so that the next search by object name can find only the window that the Help button
    // opens.
    delete help;
    click(frmWizard::navNext);
    // The help page follows the page in view, and F1 and the Help button lead to it alike.
    EXPECT_EQ(fs::path(f.HelpPage()), guide / "dialog-new-run-training.html");
    click(frmWizard::navHelp);
    help = f.findChild<QDialog*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->findChild<QTextBrowser*>()->documentTitle(), QStringLiteral("New Run wizard: training data"));
}

TEST_F(WizardForm, FinishFromTheFirstPageChecksTheRunNameToo)
{
    const std::string path = wiztest::longleyCsv(folder.path());
    frmWizard& f = open();
    click(frmWizard::navNext);
    load(1, path);
    click(frmWizard::navBack);
    type(f.txtRunName(), "a|b");
    // Finish stays on after going back, so a user could close the wizard without passing Next and
    // its checks; the name is therefore checked here as well.
    click(frmWizard::navFinish);
    EXPECT_FALSE(f.Finished());
    EXPECT_EQ(env.shown->texts.back(), "The Run Name cannot contain special characters like \\ / : * ? \" < > |");
    type(f.txtRunName(), "Longley");
    // Only the name was wrong: the training set loaded earlier is still there, so no second load
    // is needed.
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
}

TEST_F(WizardForm, TheHelpFallbackOpensOnlyAFileInsideTheResourceFolder)
{
    // A data folder of its own: its configuration names a help file that is
    // not there, so the fallback page is the one asked for.
    const fs::path data = folder.path() / "data";
    fs::create_directories(data / "help");
    qlmtest::writeFile(data / "help" / "index.html", "<p>index</p>");
    qlmtest::writeFile(folder.path() / "outside.html", "<p>outside</p>");
    const std::string original = qlmtest::readFile(qlmtest::sourceDir() / "data" / "App.config");
    setenv("QUILLMAR_DATA_DIR", data.c_str(), 1);
    const auto helpPageWith = [&](const std::string& shellPath) {
        // Every call starts from the unchanged configuration, so the values of one case do not
        // carry over into the next.
        std::string config = original;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"App.HelpFile", "no-such-help.html"},
                                         {"App.Help.ShellPath", shellPath}}) {
            // The value is replaced in the text itself, from the end of the marker to the next
            // quotation mark. A missing key returns a message that matches none of the expected
            // results, so the test fails and shows why.
            const std::string marker = "key=\"" + key + "\" value=\"";
            const auto at = config.find(marker);
            if (at == std::string::npos) return std::string("no key ") + key;
            const auto end = config.find('"', at + marker.size());
            config.replace(at + marker.size(), end - at - marker.size(), value);
        }
        qlmtest::writeFile(data / "App.config", config);
        auto settings = qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
        settings->Init("App.config");
        // The library must have the new settings before the wizard is made and asked for its page.
        // The wizard is never shown.
        TAL4RunWiz::Library::setConfiguration(settings);
        frmWizard wizard;
        return wizard.HelpPage();
    };
    EXPECT_EQ(fs::path(helpPageWith("help/index.html")), fs::weakly_canonical(data / "help" / "index.html"));
    // The next three name a file that does exist, once by a relative path, once by an absolute one
    // and once by climbing out through help, so an empty result comes from where the file lies and
    // not from its absence. The last case is the reverse: inside the folder, but not there.
    EXPECT_EQ(helpPageWith("../outside.html"), "");
    EXPECT_EQ(helpPageWith((folder.path() / "outside.html").string()), "");
    EXPECT_EQ(helpPageWith("help/../../outside.html"), "");
    EXPECT_EQ(helpPageWith("help/missing.html"), "");
}

TEST_F(WizardForm, CancelSavesTheSourceTypeAndLeavesFinishedFalse)
{
    frmWizard& f = open();
    f.cmbDataSourceType()->setFocus();
    QTest::keyClick(f.cmbDataSourceType(), Qt::Key_Down);
    // Puts the old value back behind the form's back, so the 1 read at the end can have been
    // written only by Cancel.
    TAL4Utilities::RegistryShared().RegSaveSetting("WizardTemplate", "DataSourceType", "0");
    click(frmWizard::navCancel);
    EXPECT_FALSE(f.Finished());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("WizardTemplate", "DataSourceType", "x"), "1");
}

TEST_F(WizardForm, TheSplitterKeepsBothHalvesUsable)
{
    frmWizard& f = open();
    click(frmWizard::navNext);
    QFrame* handle = f.imgSplitter(1);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 10));
    // The move is built by hand so that it carries the left button as held, which makes it a drag.
    // Its position lies far left of the form, to run into the limit.
    QMouseEvent move(QEvent::MouseMove, QPointF(-2000, 10), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    // During the drag only the marker moves, and it stops at its own limit. The release then sizes
    // the selector, which has a larger least width, so the two checks expect different numbers.
    EXPECT_EQ(f.picSplitter(1)->x(), frmWizard::px(250));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-2000, 10));
    EXPECT_EQ(f.dsText(1)->width(), frmWizard::px(4500));
    f.resize(400, 300);  // springs back to the form's minimum
    QApplication::processEvents();
    EXPECT_GE(f.width(), frmWizard::px(11025));
    EXPECT_GE(f.height(), frmWizard::px(8070));
}

}  // namespace

namespace {

// What of a widget's own text is cut off: its width below what its text
// needs (a wrapping label: its height below what its width needs; a fixed
// width is as designed), or its right or bottom edge past its parent's.
std::string clipped(const QWidget& w)
{
    const std::string name = w.objectName().toStdString();
    std::string wrong;
    // Returns an empty text for a widget that is whole, and otherwise one phrase for each fault,
    // so that a test can join the results of many widgets and compare them once.
    const auto* label = qobject_cast<const QLabel*>(&w);
    if (label && label->wordWrap()) {
        if (label->height() < label->heightForWidth(label->width())) wrong += name + " is too low; ";
    } else if (w.width() < w.sizeHint().width() && w.minimumWidth() != w.maximumWidth()) {  // not a fixed width
        wrong += name + " is " + std::to_string(w.width()) + " wide of " + std::to_string(w.sizeHint().width()) + "; ";
    }
    if (const QWidget* parent = w.parentWidget()) {
        // QRect::right() is the last pixel inside, x + width - 1: a child at 0 that is 100 wide
        // ends at 99, level with a parent 100 wide, and passes; at 101 wide it ends at 100 and is
        // reported.
        if (w.geometry().right() > parent->rect().right()) wrong += name + " runs past the right edge; ";
        if (w.geometry().bottom() > parent->rect().bottom()) wrong += name + " runs past the bottom; ";
    }
    return wrong;
}

// The training page at 800 pixels (a small screen's width) and at the
// form's designed width: the selector's captions, boxes and buttons are
// whole and inside it, the selector ends left of the preview, and the
// preview's line under the records is whole.
TEST_F(WizardForm, TheDataPageShowsEveryCaptionWholeOnASmallScreen)
{
    // Semicolons, and the numbers as the user writes them, so that the file
    // reads alike where the decimal separator is the comma.
    const std::string path = (folder.path() / "longley-semicolons.txt").string();
    {
        // The streams live in this block so that the copy is flushed and closed before the form
        // reads it.
        const bool decimalComma = QLocale().decimalPoint() == QStringLiteral(",");
        std::ifstream in(wiztest::longleyCsv(folder.path()));
        std::ofstream out(path);
        for (std::string line; std::getline(in, line);) {
            // The commas must go first. "83.0,5" becomes "83.0;5" and then "83,0;5"; the other way
            // round the new decimal comma would turn into a separator as well.
            std::replace(line.begin(), line.end(), ',', ';');
            if (decimalComma) std::replace(line.begin(), line.end(), '.', ',');
            out << line << '\n';
        }
    }
    frmWizard& f = open();
    click(frmWizard::navNext);
    ASSERT_EQ(f.CurrentPage(), 1);
    load(1, path);
    for (int width : {800, frmWizard::px(11025), frmWizard::px(12900)}) {
        SCOPED_TRACE(width);
        f.resize(width, 560);
        QApplication::processEvents();
        DataParts::DataSelector& selector = *f.dsText(1);
        // Collects the faults of all the widgets, so that one failure at a given width lists
        // everything that is cut off.
        std::string wrong;
        for (QWidget* w : selector.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !qobject_cast<QComboBox*>(w)) wrong += clipped(*w);
        // Combo boxes are left out of the general check above; these two must be wide enough for
        // their hint, while the path box may be narrower than its contents.
        for (QComboBox* box : {selector.cmbSep(), selector.cmbDataMatrixFormat()})
            if (box->width() < box->sizeHint().width())
                wrong += box->objectName().toStdString() + " is " + std::to_string(box->width()) + " wide of " +
                         std::to_string(box->sizeHint().width()) + "; ";
        EXPECT_LE(selector.geometry().bottom(), f.dsBrowser(1)->geometry().bottom());
        EXPECT_EQ(wrong, "");
        EXPECT_LE(selector.geometry().right(), f.dsBrowser(1)->geometry().left());
        EXPECT_EQ(clipped(*f.dsBrowser(1)->lblLegend()), "") << legend(1);
        EXPECT_NE(legend(1).find(" Loaded 7 columns and 16 rows."), std::string::npos) << legend(1);
        qlmtest::screenshot(f, wiztest::shotName("wizard-page1-" + std::to_string(width)));
    }
}

}  // namespace

TEST_F(WizardForm, ADataFileThatCannotBeLoadedSaysWhyAndIsNotRead)
{
    // A named pipe (never opened for reading: it would wait for a writer), a
    // folder, a link to an endless device and a line past the limit (sparse
    // on disk: a hole after the first line), each chosen on the training
    // page as a user chooses a file.
    const std::string pipe = folder.file("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string directory = folder.file("folder.csv");
    fs::create_directory(directory);
    const std::string zero = folder.file("zero.csv");
    // The link itself is an ordinary entry in the folder, so the expected "a device" shows that
    // the kind is taken from what the link leads to.
    fs::create_symlink("/dev/zero", zero);
    const std::string longLine = folder.file("long-line.csv");
    qlmtest::writeFile(longLine, "x,y\n1,");
    // The first line takes 4 bytes with its line break, so this size makes the second line one
    // byte longer than the limit. The hole reads as zero bytes and contains no line break to end
    // the line sooner.
    fs::resize_file(longLine, 4 + TAL4Utilities::FileShared::MaxLineBytes + 1);
    const auto notRegular = [](const std::string& path, const std::string& kind) {
        return "\"" + path + "\" is " + kind + ", not a regular file: only a regular file can be loaded.";
    };
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {pipe, notRegular(pipe, "a named pipe")},
        {directory, notRegular(directory, "a folder")},
        {zero, notRegular(zero, "a device")},
        {longLine, "Line 2 of \"" + longLine +
                       "\" is longer than 64 MB, the longest line a data file may have: it is not loaded."},
    };
    // The new-run wizard's training page, then the same page as the data
    // view's change of a data set shows it.
    for (const bool changeMode : {false, true}) {
        SCOPED_TRACE(changeMode ? "changing a data set" : "a new run");
        // Either call replaces the form of the round before, so each round starts unlocked and
        // without data. The change mode opens on the training page; a new run has to go there with
        // Next.
        frmWizard& f = changeMode ? openChangeMode(1, 0, false) : open();
        if (!changeMode)
            click(frmWizard::navNext);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            env.shown->clear();
            {
                // The guard covers the load alone: the inner block ends it before the checks, and
                // a load that waits on the pipe or reads the device without end is caught instead
                // of stalling the whole test run.
                qlmtest::HangWatchdog guard(std::chrono::seconds(5), "choosing " + c.path + " as the training data");
                load(1, c.path);
            }
            // Exactly one message for each file, and it names the file and the reason, so a
            // second, general failure message after it would count as an error.
            ASSERT_EQ(env.shown->texts.size(), 1u);
            EXPECT_EQ(env.shown->texts[0], c.message);
            EXPECT_FALSE(f.GetDatasSet(1)->IsReady());
            EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());
            EXPECT_FALSE(f.cmdNav(frmWizard::navNext)->isEnabled());
            EXPECT_FALSE(f.IsLocked());
            if (c.path == longLine && !changeMode)
                qlmtest::screenshot(f, wiztest::shotName("wizard-long-line-refused"));
        }
        // A good file after them loads as ever.
        env.shown->clear();
        // The same form is used after four refusals in a row, so anything they left locked or half
        // loaded would show here.
        load(1, wiztest::longleyCsv(folder.path()));
        EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
        EXPECT_TRUE(f.GetDatasSet(1)->IsReady());
    }
}
