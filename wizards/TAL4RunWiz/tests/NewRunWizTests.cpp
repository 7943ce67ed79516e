// The new-run wizard over a form of the tests' own: the run file it makes
// from the templates the build made and from Debian's data sets, and what
// it does when no template fits, a template is broken, the user stops the
// copy or the copy fails.
#include "TAL4RunWiz/NewRunWiz.h"
#include "TAL4RunWiz/TemplateFile.h"
#include "TAL4RunWiz/frmWait.h"
#include "WizardFixtures.h"

#include "CoreInterfaces/Window.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace TAL4RunWiz;
using runwiztest::TestForm;

// Gives each test a new wizard whose message boxes and error reports go to separate recorders, so
// a test can tell a plain message to the user from a reported error. The tests hand a scripted
// form to create() and then look at the run, the recorders and the temporary folder.
class NewRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A temporary folder of the test's own: other tests running at the
        // same time leave and remove files in the shared one.
        if (const char* previous = std::getenv("TMPDIR")) keptTmpDir = previous;
        // The folder has to exist before TMPDIR names it.
        fs::create_directories(dir.file("tmp"));
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        prompts = std::make_shared<runwiztest::Prompts>();
        TAL4Utilities::setMessageDisplay(prompts);
        errors = std::make_shared<runwiztest::Errors>();
        wizard = std::make_shared<NewRunWiz>();
        wizard->SetErrorHandler(errors);
        // Taken last, when TMPDIR already points to the test's folder, so files that the setup
        // itself leaves there do not count as the wizard's.
        before = runwiztest::temporaryFiles();
    }
    void TearDown() override
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        // The path is empty when no run was made. Otherwise the run file is removed while TMPDIR
        // still names the test's folder.
        if (!wizard->TempRunPath().empty()) fs::remove(wizard->TempRunPath());
        if (keptTmpDir) ::setenv("TMPDIR", keptTmpDir->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    // Runs the wizard over the form; the run file it made, loaded with its sets.
    std::shared_ptr<TAL4objs::Run> create(const std::shared_ptr<TestForm>& form)
    {
        // The form is in place just for this call, and goes again on each way out, the exception
        // included.
        const runwiztest::FormScope scope(form);
        // A null result means the wizard made no run. A run file that was made but does not load
        // throws instead, so a test expecting a refusal cannot pass on a damaged file.
        if (!wizard->Run(nullptr)) return nullptr;
        auto run = std::make_shared<TAL4objs::Run>();
        if (!run->Load(wizard->TempRunPath(), true)) throw std::runtime_error("the new run does not load");
        return run;
    }
    static std::string parameter(TAL4objs::Run& run, const std::string& key)
    {
        // FindOrdinal moves to the key and Value() then reads the entry found. "(missing)" keeps
        // an absent key apart from one stored with an empty value, which the tests also expect.
        auto p = run.Parameters();
        return p->FindOrdinal(key) ? p->Value().Value.toText() : std::string("(missing)");
    }
    static std::shared_ptr<TALInterfaces::IDataSet> set(TAL4objs::Run& run, std::int32_t type)
    {
        return qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(type));
    }
    // No file of the wizard is left in the temporary folder.
    void expectNoFileLeft()
    {
        // Names that were there before the test are taken out, so the check concerns new files
        // alone. now.front() is evaluated just when the check fails, and then the list has an
        // entry.
        auto now = runwiztest::temporaryFiles();
        std::erase_if(now, [&](const std::string& f) { return std::find(before.begin(), before.end(), f) != before.end(); });
        EXPECT_TRUE(now.empty()) << now.front();
    }

    // Declared first and so destroyed last: the folder outlives the wizard and the recorders.
    qlmtest::TempDir dir;
    std::shared_ptr<runwiztest::Prompts> prompts;
    std::shared_ptr<runwiztest::Errors> errors;
    std::shared_ptr<NewRunWiz> wizard;
    std::vector<std::string> before;
    // Empty when TMPDIR was not set, in which case TearDown unsets it rather than leaving it
    // blank. It holds a copy because a later setenv may invalidate the pointer from getenv.
    std::optional<std::string> keptTmpDir;
};

TEST_F(NewRun, MakesARegressionRunFromItsTemplateAndTheTrainingSet)
{
    auto form = std::make_shared<TestForm>();
    // Index 1 of paths and sets is the training set; index 2, used further down, is the testing
    // set.
    form->paths[1] = runwiztest::writeLongley(dir);
    form->sets[1] = runwiztest::loadSet(form->paths[1], 2, true, 1);
    form->runName = "Longley employment";
    auto run = create(form);
    ASSERT_TRUE(run) << (errors->reports.empty() ? "" : errors->reports[0].description);
    EXPECT_EQ(wizard->Name(), "Longley employment");
    EXPECT_EQ(wizard->Path(), wizard->TempRunPath());
    // The order is part of the check: the form has its error handler before it is shown, and
    // writes its parameters after that.
    EXPECT_EQ(form->calls, (std::vector<std::string>{"WizardErrorHandler", "ShowModal", "WriteParameters"}));

    EXPECT_EQ(run->ProblemCategory(), 0);
    EXPECT_EQ(parameter(*run, "run_gen#RunName"), "Longley employment");
    EXPECT_EQ(parameter(*run, "data#train_Samples"), "16");
    EXPECT_EQ(parameter(*run, "data#train_TerminalCount"), "6");
    EXPECT_EQ(parameter(*run, "data#train_Path"), form->paths[1]);
    EXPECT_EQ(parameter(*run, "data#test_Path"), "");  // as the template has it
    EXPECT_EQ(parameter(*run, "set_gen#Head"), "8");    // the template for 1 to 10 inputs
    EXPECT_EQ(parameter(*run, "set_ff#ErrorType"), "9");
    EXPECT_EQ(run->FunctionSet()->FunctionsCount(), 10);
    auto training = set(*run, 1);
    ASSERT_TRUE(training);
    EXPECT_EQ(training->Rows(), 16);
    EXPECT_EQ(training->GetLabel(0), "GNPDEFL");
    EXPECT_EQ(training->GetLabel(6), "TOTEMP");
    // GetItem takes the column first, then the row: column 6 is TOTEMP, and 60323 is its value in
    // the first record.
    EXPECT_DOUBLE_EQ(training->GetItem(6, 0), 60323);
    EXPECT_FALSE(run->ContainsSet(2));
    // Disposed of before TearDown removes the file the run was loaded from.
    run->Dispose(true);
    EXPECT_TRUE(prompts->texts.empty());
    EXPECT_TRUE(errors->reports.empty());
}

// One case of the fitness choice. testingBinary has a meaning just when testingSet is true.
struct Binary {
    const char* name;
    bool testingSet;
    bool testingBinary;
    int errorType;
};
// GoogleTest finds this by argument-dependent lookup and shows the name in its output instead of
// the bytes of the struct.
void PrintTo(const Binary& b, std::ostream* os) { *os << b.name; }
class BinaryFitness : public NewRun, public ::testing::WithParamInterface<Binary> {};

TEST_P(BinaryFitness, FunctionFindingOnBinaryDataCorrelates)
{
    const Binary b = GetParam();
    auto form = std::make_shared<TestForm>();
    form->paths[1] = runwiztest::writeBreastCancer(dir);
    form->sets[1] = runwiztest::loadSet(form->paths[1], 2, false, 1);
    if (b.testingSet) {
        std::string text = qlmtest::readFile(form->paths[1]);
        // Turns the first target 0 into 2. The line feed in the pattern ties the match to the last
        // column, since the inputs are followed by commas. One such value in the testing set is
        // enough to move the expected ErrorType from 26 to 9, although the training set stays
        // binary.
        if (!b.testingBinary) text.replace(text.find(",0\n"), 3, ",2\n");
        form->paths[2] = dir.file("testing.csv");
        qlmtest::writeFile(form->paths[2], text);
        form->sets[2] = runwiztest::loadSet(form->paths[2], 2, false, 2);
        form->useTestingSet = true;
    }
    auto run = create(form);
    ASSERT_TRUE(run);
    EXPECT_EQ(parameter(*run, "set_ff#ErrorType"), std::to_string(b.errorType));
    EXPECT_EQ(parameter(*run, "data#train_TerminalCount"), "30");
    EXPECT_EQ(parameter(*run, "set_gen#Head"), "10");  // the template for 11 to 50 inputs
    if (b.testingSet) {
        // The testing file is the training file with at most one digit changed, so it has the same
        // 569 records.
        EXPECT_EQ(parameter(*run, "data#test_Samples"), "569");
        EXPECT_EQ(parameter(*run, "data#test_Path"), form->paths[2]);
        EXPECT_EQ(parameter(*run, "data#UseTestSet"), "1");
    }
    run->Dispose(true);
}

// The lambda turns each case's name into the test's name, so names must be unique and consist of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, BinaryFitness,
                         ::testing::Values(Binary{"TrainingOnly", false, false, 26},
                                           Binary{"BinaryTestingSet", true, true, 26},
                                           Binary{"NonBinaryTestingSet", true, false, 9}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(NewRun, ATimeSeriesRunStoresTheReshapedSeriesAndTheSeries)
{
    auto form = std::make_shared<TestForm>();
    form->category = 2;
    form->embedding = "5";
    form->paths[1] = runwiztest::writeSunspots(dir, 100);
    // The form holds the plain series as set 1 and the reshaped one as set 2. The run stores them
    // the other way round, as the row counts below show.
    form->sets[1] = runwiztest::loadSet(form->paths[1], -1, false, 1);
    form->sets[2] = runwiztest::reshapedSeries(form->paths[1], 5, 1, 10);
    auto run = create(form);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->ProblemCategory(), 2);
    // A record needs 5 earlier values, which leaves 95 of the 100, and 10 are held back for
    // testing: 85 records. The 6 columns are the 5 inputs and the value to predict.
    EXPECT_EQ(set(*run, 1)->Rows(), 85);
    EXPECT_EQ(set(*run, 1)->Columns(), 6);
    EXPECT_EQ(set(*run, 2)->Rows(), 100);
    EXPECT_EQ(parameter(*run, "set_gen#tsEmbeddDim"), "5");
    EXPECT_EQ(parameter(*run, "set_gen#tsTestSamples"), "10");
    EXPECT_EQ(parameter(*run, "set_gen#tsIsTesting"), "1");
    EXPECT_EQ(parameter(*run, "set_ff#ErrorType"), "9");  // time series keep their fitness
    EXPECT_EQ(parameter(*run, "data#train_Path"), form->paths[1]);
    run->Dispose(true);
}

TEST_F(NewRun, ACancelledWizardMakesNothing)
{
    auto form = std::make_shared<TestForm>();
    // The form reports that the user did not finish. That is no error, so neither recorder may
    // hold anything.
    form->finishes = false;
    EXPECT_FALSE(create(form));
    EXPECT_TRUE(wizard->TempRunPath().empty());
    EXPECT_TRUE(prompts->texts.empty());
    EXPECT_TRUE(errors->reports.empty());
    expectNoFileLeft();
}

// A data folder of the test's own, with the given templates.
class DataFolderScope {
public:
    // Creates the folder before pointing the data variable at it. The folder lies inside the
    // test's temporary one, so that object must outlive this scope.
    explicit DataFolderScope(const qlmtest::TempDir& dir) : folder_(dir.file("data"))
    {
        fs::create_directories(folder_ + "/templates");
        setenv("QUILLMAR_DATA_DIR", folder_.c_str(), 1);
    }
    ~DataFolderScope() { unsetenv("QUILLMAR_DATA_DIR"); }
    std::string templ(const std::string& name) const { return folder_ + "/templates/" + name; }

private:
    std::string folder_;
};

TEST_F(NewRun, NoFittingTemplateSaysWhichCategoryAndInputCountLackOne)
{
    const std::string longley = runwiztest::writeLongley(dir);
    // Looked up before DataFolderScope moves the data folder; afterwards the templates of the
    // build would not be found there.
    const std::string builtFF = TemplateFile().GetTemplatePath(6, 0);
    const DataFolderScope data(dir);
    // A sound template under a name that covers 1 to 5 inputs. Longley has 6, so the refusal comes
    // from the range in the name and not from a file that fails to load.
    fs::copy_file(builtFF, data.templ("FF_1_5.db"));
    auto form = std::make_shared<TestForm>();
    form->paths[1] = longley;
    form->sets[1] = runwiztest::loadSet(longley, 2, true, 1);
    EXPECT_FALSE(create(form));
    ASSERT_EQ(prompts->texts.size(), 1u);
    // The user gets a message that names category and count; the error handler stays unused.
    EXPECT_NE(prompts->texts[0].find("no run template for function finding runs with 6 inputs"), std::string::npos)
        << prompts->texts[0];
    EXPECT_TRUE(errors->reports.empty());
    expectNoFileLeft();
}

TEST_F(NewRun, ATemplateThatDoesNotLoadIsReportedAndLeavesNothing)
{
    const std::string longley = runwiztest::writeLongley(dir);
    const DataFolderScope data(dir);
    // The name fits Longley's 6 inputs, so the lookup succeeds and the failure comes when the file
    // is loaded.
    qlmtest::writeFile(data.templ("FF_1_10.db"), "this is no run file");
    auto form = std::make_shared<TestForm>();
    form->paths[1] = longley;
    form->sets[1] = runwiztest::loadSet(longley, 2, true, 1);
    EXPECT_FALSE(create(form));
    ASSERT_EQ(errors->reports.size(), 1u);
    EXPECT_EQ(errors->reports[0].number, kTemplateNotLoaded);
    EXPECT_EQ(errors->reports[0].context, "TAL4RunWiz_NewRunWiz_Run");
    EXPECT_TRUE(wizard->TempRunPath().empty());
    expectNoFileLeft();
}

// Clicks Stop in the progress window as soon as it shows (the window as
// the user sees it then goes into a screenshot).
void clickStopWhenShown()
{
    // The timer belongs to the application, so it outlives this function, which returns before the
    // progress window exists.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<frmWait*>(w); wait && wait->isVisible() && wait->Value() > 10) {
                // The picture has to come before the click, which ends the copy. The condition
                // above waits for a progress over 10, so that Stop arrives while the copy is under
                // way and not before it starts.
                qlmtest::screenshot(*wait, "runwizard-copy-progress");
                wait->cmdStop()->click();
                // deleteLater and not delete, because this code runs inside the timer's own
                // signal. The return leaves the widget list, which the click may have made out of
                // date.
                timer->deleteLater();
                return;
            }
    });
    // An interval of 0 fires whenever the event loop has nothing else to do, so the windows are
    // looked through again and again until the progress window qualifies.
    timer->start(0);
}

TEST_F(NewRun, StopDuringTheCopyEndsWithoutAMessageAndLeavesNoFile)
{
    auto form = std::make_shared<TestForm>();
    // The last argument repeats the 569 records, here 100 times, which gives a copy long enough to
    // be stopped midway.
    form->paths[1] = runwiztest::writeBreastCancer(dir, "cancer.csv", 100);
    form->sets[1] = runwiztest::loadSet(form->paths[1], 2, false, 1);
    // This merely starts the timer while the form shows; the click follows later, during the copy.
    form->whileShown = clickStopWhenShown;
    EXPECT_FALSE(create(form));
    EXPECT_TRUE(prompts->texts.empty());
    EXPECT_TRUE(errors->reports.empty());
    EXPECT_TRUE(wizard->TempRunPath().empty());
    expectNoFileLeft();
}

TEST_F(NewRun, ACopyThatFailsIsReportedAndLeavesNoFile)
{
    auto form = std::make_shared<TestForm>();
    // 20 repeats of 569 records give the 11,380 named below.
    form->paths[1] = runwiztest::writeBreastCancer(dir, "cancer.csv", 20);
    form->sets[1] = runwiztest::loadSet(form->paths[1], 2, false, 1);
    // Run is called directly and not through create(), so that the file size limit covers nothing
    // but the wizard's work.
    const runwiztest::FormScope scope(form);
    bool made = true;
    {
        // Files may not grow past 1 MB: the copy of 11,380 records of 31
        // values fails halfway.
        const runwiztest::FileSizeLimit limit(1 << 20);
        // The limit ends with this block, before the checks, so whatever the test program writes
        // afterwards is not subject to it.
        made = wizard->Run(nullptr);
    }
    EXPECT_FALSE(made);
    ASSERT_EQ(errors->reports.size(), 1u);
    EXPECT_EQ(errors->reports[0].context, "TAL4RunWiz_NewRunWiz_Run");
    // Any number but 0 will do; the test does not depend on which write hits the limit.
    EXPECT_NE(errors->reports[0].number, 0);
    EXPECT_TRUE(wizard->TempRunPath().empty());
    expectNoFileLeft();
}

TEST_F(NewRun, AParentThatIsNoWindowIsReported)
{
    auto form = std::make_shared<TestForm>();
    const runwiztest::FormScope scope(form);
    // A plain object that is no window. The parent is checked before the form is touched, hence
    // the empty call list below.
    EXPECT_FALSE(wizard->Run(std::make_shared<qlm::Object>()));
    ASSERT_EQ(errors->reports.size(), 1u);
    EXPECT_EQ(errors->reports[0].number, 13);
    EXPECT_TRUE(form->calls.empty());
}

TEST_F(NewRun, IsTheShellsDocumentCreator)
{
    // Created by its registered name, as a caller without the class's header would do, and then
    // asked for each interface in turn.
    auto object = qlm::createObject("TAL4RunWiz.NewRunWiz");
    EXPECT_TRUE(qlm::query<CoreInterfaces::IDocumentCreator>(object));
    EXPECT_TRUE(qlm::query<CoreInterfaces::IErrorHandlerConsumer>(object));
    EXPECT_TRUE(qlm::query<CoreInterfaces::IConfigurationConsumer>(object));
    EXPECT_TRUE(qlm::query<CoreInterfaces::IResourceConsumer>(object));
}

}  // namespace
