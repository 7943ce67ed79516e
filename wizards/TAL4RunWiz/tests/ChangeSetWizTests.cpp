// The change-data-set wizard on runs the new-run wizard made from Debian's
// data sets: the consistency cases, the time series, and a copy that fails
// halfway, which leaves the run file and the open run as they were.
#include "TAL4RunWiz/ChangeSetWiz.h"
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/NewRunWiz.h"
#include "FormSupport.h"
#include "TAL4RunWiz/frmWizard.h"
#include "WizardFixtures.h"

#include "DataParts/DataSelector.h"

#include "RunFixture/RunFixture.h"
#include "qlmtest/UserActions.h"
#include "TALInterfaces/DataSetEvents.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlmtest/CrashTesting.h"
#include "qlmtest/TestSupport.h"

#include <algorithm>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace TAL4RunWiz;
using runwiztest::TestForm;

// Runs the wizard against a real run file in a temporary folder. A test makes the run with
// makeRun, calls change with a prepared form, and calls open again to read back what was saved
// rather than what the open run holds in memory.
class ChangeSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        prompts = std::make_shared<runwiztest::Prompts>();
        // The display is shared by the whole library, so message boxes land in `prompts`, where
        // tests read their texts and styles and set the answer.
        TAL4Utilities::setMessageDisplay(prompts);
        errors = std::make_shared<runwiztest::Errors>();
        wizard = std::make_shared<ChangeSetWiz>();
        wizard->SetErrorHandler(errors);
        auto resources = qlm::createObjectAs<CoreInterfaces::IResources>("CoreObjects.Resources");
        resources->Init("en-us");
        wizard->SetResources(resources);
        longley = runwiztest::writeLongley(dir);
    }
    void TearDown() override
    {
        // A test that has already disposed of the run resets the pointer, so it is not disposed of
        // twice.
        if (run) run->Dispose(true);
        TAL4Utilities::setMessageDisplay(nullptr);
        Library::reset();
    }

    // A run made by the new-run wizard over the form, moved into the test
    // folder and opened with its sets.
    void makeRun(const std::shared_ptr<TestForm>& form)
    {
        NewRunWiz creator;
        {
            // The inner block ends the form's scope before the run is moved and opened, so a later
            // change can put its own form in place.
            const runwiztest::FormScope scope(form);
            ASSERT_TRUE(creator.Run(nullptr));
        }
        path = dir.file("run.evx");
        // The new run lies at the creator's temporary path; it is moved while `creator` still
        // exists.
        fs::rename(creator.TempRunPath(), path);
        open();
    }
    void open()
    {
        // The run opened before is disposed of first, since the same file is loaded again.
        if (run) run->Dispose(true);
        run = std::make_shared<TAL4objs::Run>();
        // A failed assertion returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(run->Load(path, true));
    }
    std::shared_ptr<TestForm> longleyForm()
    {
        auto form = std::make_shared<TestForm>();
        form->paths[1] = longley;
        // Separator 2 is the comma, and `true` says that the first line holds labels.
        form->sets[1] = runwiztest::loadSet(longley, 2, true, 1);
        return form;
    }
    // The form of a change: the new set in slot 1.
    static std::shared_ptr<TestForm> changeForm(const std::string& file, std::int32_t separator, bool labels)
    {
        auto form = std::make_shared<TestForm>();
        form->paths[1] = file;
        form->sets[1] = runwiztest::loadSet(file, separator, labels, 1);
        return form;
    }
    // `broken` is the wizard's second answer: whether the change broke the run's consistency with
    // its earlier data. The form stands in for the library's own only during this call.
    bool change(const std::shared_ptr<TestForm>& form, std::int32_t setType, bool& broken)
    {
        const runwiztest::FormScope scope(form);
        return wizard->ChangeSet(*run, setType, dstSimpleText, broken);
    }
    std::string parameter(const std::string& key)
    {
        auto p = run->Parameters();
        // Value() takes no key: it reads the entry FindOrdinal has just moved to, so the search
        // must come first.
        return p->FindOrdinal(key) ? p->Value().Value.toText() : std::string("(missing)");
    }
    std::int32_t rows(std::int32_t type)
    {
        auto set = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(type));
        // -1 tells a missing set from one without records.
        return set ? set->Rows() : -1;
    }
    // Longley without its first regressor (six columns).
    std::string narrowLongley()
    {
        std::ifstream in(longley);
        // Cuts each line after its first comma, the labels line too, so labels and values stay in
        // step.
        std::string text, line;
        while (std::getline(in, line)) text += line.substr(line.find(',') + 1) + "\n";
        const std::string file = dir.file("narrow.csv");
        qlmtest::writeFile(file, text);
        return file;
    }

    // Declared first and so destroyed last, after the run and the wizard that work on files in it.
    qlmtest::TempDir dir;
    std::string longley, path;
    std::shared_ptr<runwiztest::Prompts> prompts;
    std::shared_ptr<runwiztest::Errors> errors;
    std::shared_ptr<ChangeSetWiz> wizard;
    std::shared_ptr<TAL4objs::Run> run;
};

TEST_F(ChangeSet, AddingATestingSetOfTheSameWidthSavesItAndItsPath)
{
    makeRun(longleyForm());
    const std::string testing = dir.file("testing.csv");
    fs::copy_file(longley, testing);
    auto form = changeForm(testing, 2, true);
    bool broken = false;
    ASSERT_TRUE(change(form, 2, broken));
    EXPECT_FALSE(broken);
    // The calls are checked by position: the source type is set before the mode, and both before
    // the change is set up.
    EXPECT_EQ(form->calls[1], "SetDataSourceType 0");
    EXPECT_EQ(form->calls[2], "FormMode 1");
    EXPECT_EQ(form->calls[4], "SetupChangeMode 2 0 adding");
    open();  // what the file holds
    // Longley has 16 records; the labels line is not counted.
    EXPECT_EQ(rows(2), 16);
    EXPECT_EQ(parameter("data#test_Path"), testing);
    EXPECT_EQ(parameter("data#test_Samples"), "16");
    EXPECT_EQ(parameter("data#UseTestSet"), "1");
    EXPECT_TRUE(prompts->texts.empty());
}

TEST_F(ChangeSet, ATestingSetOfAnotherWidthIsRefused)
{
    makeRun(longleyForm());
    // Taken before the refused change, to show at the end that the file was left as it was.
    const std::string before = qlmtest::crash::fingerprint(path);
    open();
    bool broken = false;
    EXPECT_FALSE(change(changeForm(narrowLongley(), 2, true), 2, broken));
    EXPECT_FALSE(broken);
    ASSERT_EQ(prompts->texts.size(), 1u);
    EXPECT_NE(prompts->texts[0].find("as many columns as the training set"), std::string::npos);
    // The mask keeps the icon bits of the style, so the choice of buttons does not matter here.
    EXPECT_EQ(prompts->styles[0] & 0x70, 64);
    EXPECT_FALSE(run->ContainsSet(2));
    // The run is let go before the file is compared, so anything written on closing would show as
    // well.
    run->Dispose(true);
    run.reset();
    EXPECT_EQ(qlmtest::crash::fingerprint(path), before);
}

TEST_F(ChangeSet, ANarrowerTrainingSetForARunWithoutModelsDropsTheTestingSet)
{
    auto form = longleyForm();
    form->paths[2] = longley;
    form->sets[2] = runwiztest::loadSet(longley, 2, true, 2);
    makeRun(form);
    // Without a testing set to begin with, its absence after the change would prove nothing.
    ASSERT_TRUE(run->ContainsSet(2));
    const std::string narrow = narrowLongley();
    bool broken = false;
    ASSERT_TRUE(change(changeForm(narrow, 2, true), 1, broken));
    EXPECT_TRUE(broken);
    EXPECT_TRUE(prompts->texts.empty());  // no models: no question
    open();
    EXPECT_FALSE(run->ContainsSet(2));
    // Six columns are five inputs and the response.
    EXPECT_EQ(parameter("data#train_TerminalCount"), "5");
    EXPECT_EQ(parameter("data#train_Path"), narrow);
    EXPECT_EQ(parameter("data#UseTestSet"), "0");
}

TEST_F(ChangeSet, ATrainingSetOfTheSameWidthKeepsTheTestingSetAndTheFlag)
{
    auto form = longleyForm();
    form->paths[2] = longley;
    form->sets[2] = runwiztest::loadSet(longley, 2, true, 2);
    makeRun(form);
    const std::string other = dir.file("other.csv");
    std::string text = qlmtest::readFile(longley);
    // The search starts before the final line end and so finds the one before the last record:
    // "a\nb\n" becomes "a\n". The text must end with a line end.
    text = text.substr(0, text.rfind('\n', text.size() - 2) + 1);  // 15 records
    qlmtest::writeFile(other, text);
    bool broken = false;
    ASSERT_TRUE(change(changeForm(other, 2, true), 1, broken));
    EXPECT_FALSE(broken);
    open();
    EXPECT_EQ(rows(1), 15);
    // The testing set keeps its 16 records though the training set now has 15.
    EXPECT_EQ(rows(2), 16);
}

// A run with a model, made from scikit-learn's breast cancer set.
class ChangeSetWithModels : public ChangeSet {
protected:
    // Writes the run file through the fixture instead of the new-run wizard, because the run must
    // hold a model. It replaces `path`, so open and the comparisons work on this file.
    void makeRunWithModel()
    {
        qlm::RunFixture fixture;
        fixture.withEvolution(0, 30, 6, 3, 9);
        for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
            fixture.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
        qlm::RunFixture::Rows rows;
        // Three of the columns are kept, which makes two inputs and a response. Longley's seven
        // columns therefore differ in width, and changing to them breaks consistency.
        for (const auto& r : readRows(runwiztest::writeBreastCancer(dir))) rows.push_back({r[0], r[1], r[30]});
        fixture.set("set_ncs#NCuse", "0").set("data#UseTestSet", 1);
        fixture.trainingSet(rows).testingSet(rows).selectedModel(0.5, 0.5);
        path = dir.file("modelled.evx");
        fixture.write(path);
        open();
        // The wizard's question depends on the run having models, so the tests rest on this.
        ASSERT_TRUE(run->HasModels());
    }
    static std::vector<std::vector<double>> readRows(const std::string& file)
    {
        auto set = runwiztest::loadSet(file, 2, false, 1);
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(set->Rows()));
        // GetItem takes the column first and the row second, while the result is ordered by row.
        for (std::int32_t r = 0; r < set->Rows(); ++r)
            for (std::int32_t c = 0; c < set->Columns(); ++c) rows[static_cast<std::size_t>(r)].push_back(set->GetItem(c, r));
        return rows;
    }
};

// Covers both answers on the same file: No must leave it unchanged, Yes must carry out the same
// change.
TEST_F(ChangeSetWithModels, AskFirstAndNoChangesNothing)
{
    makeRunWithModel();
    const std::string before = qlmtest::crash::fingerprint(path);
    open();
    prompts->answer = 7;  // No
    bool broken = false;
    EXPECT_FALSE(change(changeForm(longley, 2, true), 1, broken));
    EXPECT_FALSE(broken);
    ASSERT_EQ(prompts->texts.size(), 1u);
    EXPECT_NE(prompts->texts[0].find("Do you want to go on?"), std::string::npos);
    // 35 is 32 + 3, in the Windows message box numbers the question icon with Yes, No and Cancel.
    EXPECT_EQ(prompts->styles[0], 35);
    run->Dispose(true);
    run.reset();
    EXPECT_EQ(qlmtest::crash::fingerprint(path), before);

    // Starts again from the unchanged file, so the second call does not depend on the state the
    // refusal left in memory.
    open();
    prompts->answer = 6;  // Yes
    EXPECT_TRUE(change(changeForm(longley, 2, true), 1, broken));
    EXPECT_TRUE(broken);
    open();
    // Longley's seven columns are six inputs and the response; the run had two inputs before.
    EXPECT_EQ(parameter("data#train_TerminalCount"), "6");
}

class ChangeSeries : public ChangeSet {
protected:
    // The form holds the series as read in slot 1 and the reshaped one in slot 2. The run keeps
    // them the other way round: set 1 is the reshaped series, set 2 the series as read.
    void makeSeriesRun(int values)
    {
        auto form = std::make_shared<TestForm>();
        form->category = 2;
        form->embedding = "5";
        form->paths[1] = runwiztest::writeSunspots(dir, values, "series0.txt");
        form->sets[1] = runwiztest::loadSet(form->paths[1], -1, false, 1);
        form->sets[2] = runwiztest::reshapedSeries(form->paths[1], 5, 1, 10);
        makeRun(form);
    }
    // The caller names the file, so it can differ from the run's "series0.txt" and a changed path
    // shows in the parameters.
    std::shared_ptr<TestForm> seriesForm(int values, const std::string& name)
    {
        auto form = std::make_shared<TestForm>();
        form->category = 2;
        form->paths[1] = runwiztest::writeSunspots(dir, values, name);
        form->sets[1] = runwiztest::loadSet(form->paths[1], -1, false, 1);
        form->sets[2] = runwiztest::reshapedSeries(form->paths[1], 5, 1, 10);
        return form;
    }
};

TEST_F(ChangeSeries, ASeriesOfTheSameLengthKeepsConsistencyAndSavesItsPath)
{
    makeSeriesRun(100);
    auto form = seriesForm(100, "series1.txt");
    bool broken = false;
    ASSERT_TRUE(change(form, 1, broken));
    EXPECT_FALSE(broken);
    // Nothing more is called on the form once it has been shown.
    EXPECT_EQ(form->calls.back(), "ShowModal");
    EXPECT_NE(std::find(form->calls.begin(), form->calls.end(), "LoadTimeSeriesSettings"), form->calls.end());
    open();  // the path went into the file with the sets
    EXPECT_EQ(parameter("data#train_Path"), form->paths[1]);
    // Reshaping leaves 15 records fewer than the series has values: 85 of 100 here, 135 of 150 in
    // the longer series.
    EXPECT_EQ(rows(1), 85);
    EXPECT_EQ(rows(2), 100);
}

TEST_F(ChangeSeries, ALongerSeriesBreaksConsistency)
{
    makeSeriesRun(100);
    bool broken = false;
    ASSERT_TRUE(change(seriesForm(150, "series1.txt"), 1, broken));
    EXPECT_TRUE(broken);
    open();
    EXPECT_EQ(rows(1), 135);
    EXPECT_EQ(rows(2), 150);
    EXPECT_EQ(parameter("data#train_Samples"), "135");
}

// Fails the copy into the run's series table at its 50th record, as a full
// disk would.
class FailingCopy : public TALInterfaces::IDataSetEvents {
public:
    void RecordParsed(TALInterfaces::IRecordParsedEventArgs& e) override
    {
        // The new series has 150 records, so the error comes with a third of them read and the
        // rest still to copy.
        if (e.Current() == 50) qlm::raise(30013, "Vellumdb", "database or disk is full");
    }
};

TEST_F(ChangeSeries, ACopyThatFailsHalfwayLeavesTheRunAsItWas)
{
    makeSeriesRun(100);
    const std::string before = qlmtest::crash::fingerprint(path);
    open();
    // The reshaped series goes in first; the series as read fails halfway.
    FailingCopy failing;
    // The subscription is to the run's own set, the target of the copy, not to the set the form
    // brings. Set 2 takes the series as read, so the reshaped set has been written by the time the
    // copy fails and must be taken back too.
    auto events = qlm::query<TALInterfaces::IDataSetEventSource>(run->GetDataSet(2));
    ASSERT_TRUE(events);
    events->Subscribe(&failing);
    bool broken = false;
    EXPECT_FALSE(change(seriesForm(150, "series1.txt"), 1, broken));
    // Done before the checks: `failing` is a local object, and an assertion that returned early
    // would leave the set pointing at it.
    events->Unsubscribe(&failing);
    // The same longer series sets this flag when the copy succeeds; after a failure it stays
    // false.
    EXPECT_FALSE(broken);
    // The error does not leave ChangeSet as an exception: it goes to the handler once, under the
    // name of the method, and the call returns false.
    ASSERT_EQ(errors->reports.size(), 1u);
    EXPECT_EQ(errors->reports[0].number, 30013);
    EXPECT_EQ(errors->reports[0].context, "TAL4RunWiz_ChangeSetWiz_ChangeSet");
    // The open run is as it was, and so is its file.
    EXPECT_EQ(rows(1), 85);
    EXPECT_EQ(rows(2), 100);
    EXPECT_EQ(parameter("data#train_Samples"), "85");
    EXPECT_EQ(parameter("data#train_Path"), dir.file("series0.txt"));
    run->Dispose(true);
    run.reset();
    EXPECT_EQ(qlmtest::crash::fingerprint(path), before);
}

TEST_F(ChangeSet, ACancelledWizardChangesNothing)
{
    makeRun(longleyForm());
    auto form = changeForm(longley, 2, true);
    // The form ends as if the user had cancelled. That is no failure, so no error is reported
    // either.
    form->finishes = false;
    bool broken = false;
    EXPECT_FALSE(change(form, 1, broken));
    EXPECT_FALSE(broken);
    EXPECT_TRUE(errors->reports.empty());
}

TEST_F(ChangeSet, IsCalledByNameAsTheDataPanelCallsIt)
{
    makeRun(longleyForm());
    const std::string testing = dir.file("testing.csv");
    fs::copy_file(longley, testing);
    // Stays in force to the end of the test, since the wizard called here is a new object and not
    // the one `change` uses.
    const runwiztest::FormScope scope(changeForm(testing, 2, true));
    auto object = qlm::createObject("TAL4RunWiz.ChangeSetWiz");
    auto byName = qlm::query<CoreInterfaces::IBaseSetter>(object);
    ASSERT_TRUE(byName);
    auto consumer = qlm::query<CoreInterfaces::IErrorHandlerConsumer>(object);
    ASSERT_TRUE(consumer);
    consumer->SetErrorHandler(errors);
    // The arguments go as one array: the run, the set type, the source type and the flag. A call
    // by name cannot write to the caller's variable, so the answer is an array too, the return
    // value first and then the flag.
    const qlm::Variant answer = byName->GetValue(
        "ChangeSet", CoreInterfaces::CallKind::Method,
        qlm::Variant(qlm::VariantArray{qlm::Variant(qlm::ObjectPtr(run)), qlm::Variant(2), qlm::Variant(0),
                                       qlm::Variant(false)}));
    ASSERT_EQ(answer.toArray().size(), 2u);
    EXPECT_TRUE(answer.toArray()[0].toBool());
    EXPECT_FALSE(answer.toArray()[1].toBool());
    EXPECT_TRUE(run->ContainsSet(2));
}

// Picks a testing file on the form's data page as the user does: the
// button of its file chooser.
void pickTestingFile(frmWizard& form, const std::string& path)
{
    // The form counts its selectors from 0, so selector 1 belongs to set type 2.
    DataParts::DataSelector* selector = form.dsText(1);
    // Replaces the file dialog, which would wait for a user. The path is captured by copy, so the
    // chooser does not depend on the caller's string.
    selector->setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
    QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
    // Lets events the click has queued run before the caller looks at the form or clicks Finish.
    QApplication::processEvents();
}

// The library's own form in its change mode, as the data panel shows it:
// the user picks a testing file of the run's width and clicks Finish.
TEST_F(ChangeSet, TheLibrarysFormAddsATestingSetInItsChangeMode)
{
    makeRun(longleyForm());
    const std::string testing = dir.file("testing.csv");
    fs::copy_file(longley, testing);
    std::string title;
    bool finishShown = false;
    // Registered before ChangeSet is called, because that call returns only when the form is done.
    // The callback writes to locals of the test, which outlive the call.
    qlmtest::whenShown<frmWizard>([&](frmWizard& form) {
        title = form.windowTitle().toStdString();
        pickTestingFile(form, testing);
        qlmtest::screenshot(form, wiztest::shotName("wizard-change-mode-testing"));
        finishShown = form.cmdNav(frmWizard::navFinish)->isVisible();
        QTest::mouseClick(form.cmdNav(frmWizard::navFinish), Qt::LeftButton);
    });
    bool broken = false;
    // No form is put in place here, so the wizard shows the library's own. On failure the first
    // message box's text is printed, which tells why the form refused.
    ASSERT_TRUE(wizard->ChangeSet(*run, 2, dstSimpleText, broken)) << (prompts->texts.empty() ? "" : prompts->texts[0]);
    EXPECT_EQ(title, "Add Testing Data");
    EXPECT_TRUE(finishShown);
    EXPECT_FALSE(broken);
    EXPECT_TRUE(prompts->texts.empty());
    open();
    EXPECT_EQ(rows(2), 16);
    EXPECT_EQ(parameter("data#test_Path"), testing);
}

// A testing set as a German spreadsheet saves it (semicolons, decimal
// commas), picked in the library's form in its change mode: the file's
// decimal commas are read as such whatever the locale, value for value the
// training set's own file.
TEST_F(ChangeSet, ATestingSetWithDecimalCommasIsReadAsTheFileWritesIt)
{
    makeRun(longleyForm());
    std::string text = qlmtest::readFile(longley);
    // The order matters: "1.5,2.5" becomes "1.5;2.5" and then "1,5;2,5". With the points replaced
    // first, decimal commas and separators could no longer be told apart.
    std::replace(text.begin(), text.end(), ',', ';');
    std::replace(text.begin(), text.end(), '.', ',');
    const std::string testing = dir.file("testing-de.csv");
    qlmtest::writeFile(testing, text);
    qlmtest::whenShown<frmWizard>([&](frmWizard& form) {
        pickTestingFile(form, testing);
        QTest::mouseClick(form.cmdNav(frmWizard::navFinish), Qt::LeftButton);
    });
    bool broken = false;
    ASSERT_TRUE(wizard->ChangeSet(*run, 2, dstSimpleText, broken)) << (prompts->texts.empty() ? "" : prompts->texts[0]);
    EXPECT_TRUE(prompts->texts.empty());
    open();
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    auto tested = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(2));
    ASSERT_TRUE(training && tested);
    // Equal sizes are required first, so the loops read no cell the training set lacks.
    ASSERT_EQ(tested->Rows(), training->Rows());
    ASSERT_EQ(tested->Columns(), training->Columns());
    // The values are compared exactly, without a tolerance: both files hold the same digits, so
    // they must give the same numbers.
    for (std::int32_t r = 0; r < tested->Rows(); ++r)
        for (std::int32_t c = 0; c < tested->Columns(); ++c)
            ASSERT_EQ(tested->GetItem(c, r), training->GetItem(c, r)) << "row " << r + 1 << ", column " << c + 1;
}

}  // namespace
