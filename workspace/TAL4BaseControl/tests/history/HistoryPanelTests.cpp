// The history panel driven as a person drives it: the list of models and
// its best values, a row click, header clicks, the re-test buttons with a
// bridge that scripts what the engine reports (Stop, failures), and Copy.
#include "Fakes.h"
#include "RunControl.h"
#include "PanelTest.h"
#include "TestSettings.h"

#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/history/ctlHistory.h"

#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace runcontrol_test;
using TAL4BaseControl::ctlHistory;
using tal4test::Settings;
using tal4test::UsingSettings;

namespace {

// Keeps the name of each event in the order raised, so a test can count them. For ModelSelected it
// also keeps the first argument, the text that names the model.
class EventHost : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray& args) override
    {
        events.push_back(event);
        if (event == "ModelSelected" && !args.empty()) selected.push_back(args[0].toText());
    }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
    std::vector<std::string> events;
    std::vector<std::string> selected;
};

using fakes::ErrorRecorder;

// One model of the list: its figures as an evolution stored them.
struct Figures {
    int generation;
    // A testing fitness of -11111 stands for "no value" and is shown as "--"; an R-square of -1 is
    // shown as UNDEFINED.
    double trainFit, testFit, trainRsq, testRsq, trainAcc, testAcc;
};

// What the engine reports for each test: per model (in test order) the
// results, a failure (no results), or Stop pressed during it.
struct ScriptedEngine {
    // Tests fill this by position: {222, 0.8, 230, 0, 0, false, true} is fitness 222, R-square
    // 0.8, maximum 230, no errors, accuracy 0, no failure, and Stop pressed on the way.
    struct Test {
        double fitness = 0, rsquare = 0, maximum = 0, errors = 0, accuracy = 0;
        bool fail = false;
        bool stop = false;
    };
    std::vector<Test> tests;
    std::vector<std::pair<int, int>> calls;  // set, current model
    // open() has to set this before a scripted Stop can work, since the Stop button is reached
    // through the panel. The target and the run below arrive with the first callback of the
    // bridge.
    ctlHistory* panel = nullptr;
    TAL4BaseControl::ITestTarget* target = nullptr;
    std::shared_ptr<TAL4objs::Run> run;
    int records = 5;

    // Both callbacks keep a pointer to this object, so the bridge must be reset before the object
    // goes; the fixture's TearDown does that.
    void install()
    {
        TAL4BaseControl::setHistoryTestingBridge(
            {[this](TAL4BaseControl::ITestTarget* t, const std::shared_ptr<TAL4objs::Run>& r) {
                 target = t;
                 run = r;
             },
             [this](std::int32_t setType, std::int32_t) {
                 // Taken before the call is recorded, so the first test reads tests[0]. Tests
                 // beyond the script get results of 0 and do not fail.
                 const std::size_t n = calls.size();
                 calls.push_back({setType, run->RunModels()->CurrentModelIndex()});
                 const Test test = n < tests.size() ? tests[n] : Test{};
                 for (int i = 0; i < records; ++i) {
                     // The flag goes in as 1 and the panel answers through it: after Stop it comes
                     // back as 0 and the loop ends. With Stop pressed at i == 2, the third record
                     // is the last one reported.
                     std::int32_t flag = 1;
                     if (test.stop && i == 2 && panel->waitForm()) panel->waitForm()->cmdStop()->click();
                     target->UpdateScreen(i, 0, 0, flag);
                     if (flag == 0) break;
                 }
                 if (test.fail) return;  // the bridge hands no results on
                 // Slot 0 stays unused and only slots 1 to 5 are filled.
                 std::vector<double> results(23, 0.0);
                 results[1] = test.fitness;
                 results[2] = test.rsquare;
                 results[3] = test.maximum;
                 results[4] = test.errors;
                 results[5] = test.accuracy;
                 // Reached after a Stop as well, with the full scripted figures. It is therefore
                 // up to the panel to drop the results of a stopped test.
                 target->End(results);
             }});
    }
};

// A function-finding run (or the given category) with training and testing
// sets and the models given, model 1 current.
qlm::RunFixture historyRun(int category = 0, bool withTesting = true)
{
    qlm::RunFixture f;
    f.withEvolution(category, 30, 6, 3, category == 0 ? 2 : 10)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", withTesting ? 1 : 0)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2));
    qlm::RunFixture::Rows rows, test;
    for (int i = 0; i < 12; ++i) rows.push_back({double(i), category == 0 ? 2.0 * i + 1 : double(i % 2)});
    for (int i = 0; i < 6; ++i) test.push_back({double(i), category == 0 ? 2.0 * i + 1 : double(i % 2)});
    f.trainingSet(rows);
    if (withTesting) f.testingSet(test);
    f.selectedModel(900.0, 800.0);
    return f;
}

// A test writes a run with write(), shows it with open() and then works on the panel. The run
// object is shared with the panel, so changed figures can be read from it directly, while the
// stored state needs a new load from path.
class HistoryPanelTest : public tal4test::PanelTest {
protected:
    void SetUp() override
    {
        installServices();
        // Each test starts with the scripted engine; the fixture for the real one takes it out
        // again after this.
        engine.install();
    }
    void TearDown() override
    {
        // The panel goes first, while the bridge and the services it works with are still in
        // place.
        panel.reset();
        TAL4BaseControl::resetHistoryTestingBridge();
        removeServices();
    }

    // The run file with the fixture's model 1 and the models given after it
    // (ids 2, 3, ...), stored in the file.
    std::shared_ptr<TAL4objs::Run> write(const qlm::RunFixture& f, const std::vector<Figures>& models)
    {
        // The file is written twice: once by the fixture with its single model, then by the loaded
        // run with its models added. The run returned is the loaded one and matches the file.
        path = dir.file("run" + std::to_string(++files) + ".evx");
        f.write(path);
        auto r = loadRun(path);
        auto first = r->RunModels()->Item(qlm::Variant(1));
        for (std::size_t i = 0; i < models.size(); ++i) {
            std::shared_ptr<TAL4objs::Model> m;
            if (i == 0) {
                m = first;
                m->setId(1);
            } else {
                // Further models take over the gene sizes, results and items of model 1, so they
                // are the same program and differ only in their figures. The ids follow the order
                // of the list, which lets tests use row + 1 as the model number.
                m = r->RunModels()->CreateModel(r.get());
                m->setId(static_cast<std::int32_t>(i + 1));
                std::vector<std::int32_t> sizes;
                std::vector<double> outputs;
                first->GetModelGeneSize(sizes);
                first->GetModelResults(outputs);
                m->SetGeneSizes(sizes);
                m->SetResults(outputs);
                m->MutableItems() = first->Items();
            }
            const Figures& x = models[i];
            m->setGenerations(x.generation);
            m->setTrainingFitness(x.trainFit);
            m->setTestingFitness(x.testFit);
            m->setTrainingRSquare(x.trainRsq);
            m->setTestingRSquare(x.testRsq);
            m->setTrainingAccuracy(x.trainAcc);
            m->setTestingAccuracy(x.testAcc);
            // The two maxima differ so that a label showing the wrong one is noticed.
            m->setTrainingFitnessMax(1000);
            m->setTestingFitnessMax(600);
            m->SetTested(2);  // its testing figures are the engine's
        }
        // Set before saving, so that the stored selection starts at model 1 and a later click on
        // another row visibly changes it.
        r->RunModels()->SetModelCurrent(1);
        if (!r->Save(r->Path(), TAL4objs::pwModels)) throw std::runtime_error("cannot store the models");
        return r;
    }

    // A second call in the same test replaces the panel and its host, so widget references and
    // event counts from before are gone.
    TAL4BaseControl::HistoryPanelWidget& open(const std::shared_ptr<TAL4objs::Run>& r)
    {
        run = r;
        panel = std::make_shared<ctlHistory>();
        // The scripted engine presses Stop through this pointer, so it must follow each new panel.
        engine.panel = panel.get();
        host = std::make_shared<EventHost>();
        // The host is connected before Restore, so events raised while the list is filled are
        // recorded too.
        panel->SetPanelHost(host);
        auto& w = *panel->panel();
        w.resize(1100, 500);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        qlm::Variant parameters;
        qlm::ObjectPtr object = run;
        std::string text;
        panel->Restore(parameters, object, text);
        return w;
    }
    QTreeWidget& list() const { return *panel->panel()->lstModels; }
    // The row is the place in the list as shown and not the model number; after a sort the two
    // differ.
    std::string cell(int row, int col) const { return list().topLevelItem(row)->text(col).toStdString(); }
    std::string header(int col) const { return list().headerItem()->text(col).toStdString(); }
    std::string label(std::map<int, QLabel*>& labels, int i) const { return labels.at(i)->text().toStdString(); }
    std::string names() const
    {
        // Cuts the six characters of "Model " from each row, so a list of Model 3, Model 2, Model
        // 1 reads "3,2,1".
        std::string out;
        for (int i = 0; i < list().topLevelItemCount(); ++i) out += (i ? "," : "") + cell(i, 0).substr(6);
        return out;
    }

    qlmtest::TempDir dir;
    std::string path;
    int files = 0;
    std::shared_ptr<EventHost> host;
    std::shared_ptr<TAL4objs::Run> run;
    std::shared_ptr<ctlHistory> panel;
    ScriptedEngine engine;
};

// Models 2 and 3 tie in training fitness at 700 and in testing R-square at 0.6, to show which row
// wins. Model 2 also carries both special values, -11111 and -1.
const std::vector<Figures> kThree = {
    {10, 500, 400, 0.5, 0.4, 0, 0},
    {20, 700, -11111, -1, 0.6, 0, 0},
    {30, 700, 300, 0.7, 0.6, 0, 0},
};

}  // namespace

TEST_F(HistoryPanelTest, TheListShowsSevenColumnsCellsAndBestValues)
{
    auto& w = open(write(historyRun(), kThree));
    EXPECT_EQ(panel->FeatureName(), "History");
    EXPECT_EQ(panel->Status(), "");
    ASSERT_EQ(list().columnCount(), 7);
    const std::vector<std::string> headers = {"Model", "Generation", "Program Size", "Training Fitness",
                                              "Testing Fitness", "Training R-square", "Testing R-square"};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(header(c), headers[static_cast<std::size_t>(c)]) << c;
    EXPECT_TRUE(errors->handled.empty());
    ASSERT_EQ(list().topLevelItemCount(), 3);
    EXPECT_EQ(names(), "1,2,3");
    EXPECT_EQ(cell(0, 1), "10");
    EXPECT_EQ(cell(1, 3), "700");
    EXPECT_EQ(cell(1, 4), "--");         // -11111
    EXPECT_EQ(cell(1, 5), "UNDEFINED");  // an R-square of -1
    EXPECT_EQ(cell(2, 6), tal4test::local("0.6"));
    // The check mark shows the current model, so one row at a time has it.
    EXPECT_EQ(list().topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list().topLevelItem(1)->checkState(0), Qt::Unchecked);
    // Ties go to the later row; the sentinel never wins.
    EXPECT_EQ(label(w.lblFitness, 1), " Model 3: 700");
    // Of 400, -11111 and 300 the first is the largest.
    EXPECT_EQ(label(w.lblFitness, 2), " Model 1: 400");
    EXPECT_EQ(label(w.lblRsquare, 1), tal4test::local(" Model 3: 0.7"));
    EXPECT_EQ(label(w.lblRsquare, 2), tal4test::local(" Model 3: 0.6"));
    // The maximum is read from the current model and not searched for in the list; without a
    // current model this label shows dashes.
    EXPECT_EQ(label(w.lblMaxFitness, 1), " 1000");
    EXPECT_EQ(label(w.lblMaxFitness, 2), " 600");
    EXPECT_TRUE(w.cmdResAction.at(0)->isEnabled());
    EXPECT_TRUE(w.cmdResAction.at(1)->isEnabled());
    EXPECT_TRUE(panel->Supports(1));
    EXPECT_FALSE(panel->Supports(2));
    EXPECT_EQ(panel->GetCaption(1), "&Copy History");
    EXPECT_EQ(panel->GetCaption(3), "");
    // Construction raised nothing to the host.
    EXPECT_EQ(host->count("ModelsChanged"), 0);
    qlmtest::screenshot(w, "HistoryPanel-" + QGuiApplication::platformName().toStdString());
}

TEST_F(HistoryPanelTest, AccuracyRunsNameTheirColumnsAndNoModelZero)
{
    // Training accuracies never above 0: no best; a testing accuracy of 0 counts.
    auto& w = open(write(historyRun(1), {{1, 10, 5, 0, 0, 0, 0}, {2, 12, 6, 0, 0, -3, 87.5}, {3, 8, 4, 0, 0, 0, 100}}));
    // Category 1 replaces both R-square columns by accuracies, and the caption of the best values
    // follows.
    EXPECT_EQ(header(5), "Training Accuracy");
    EXPECT_EQ(header(6), "Testing Accuracy");
    EXPECT_EQ(w.lblCapRsquare->text().toStdString(), "Best Accuracy:");
    EXPECT_EQ(cell(1, 5), "--");  // -3
    // A fraction is shown with two decimals, while a full 100 has none.
    EXPECT_EQ(cell(1, 6), tal4test::local("87.50%"));
    EXPECT_EQ(cell(2, 6), "100%");
    // The training accuracies are 0, -3 and 0, and none of them is above 0.
    EXPECT_EQ(label(w.lblRsquare, 1), " --");
    EXPECT_EQ(label(w.lblRsquare, 2), " Model 3: 100%");
}

TEST_F(HistoryPanelTest, WithoutTestingTheTestingCellsAndLabelsShowDashes)
{
    struct Case {
        int category;
        bool testSet;
        const char* tsIsTesting;
        bool testing;
    };
    // Without a testing set, category 0 has no testing. Category 2 has it as soon as tsIsTesting
    // is "1", so the same stored figures are shown in one case and hidden in the other.
    for (const Case c : {Case{0, false, "0", false}, Case{2, false, "1", true}, Case{2, false, "0", false}}) {
        auto f = historyRun(c.category, c.testSet);
        f.set("set_gen#tsIsTesting", c.tsIsTesting);
        auto& w = open(write(f, kThree));
        SCOPED_TRACE(c.category);
        EXPECT_EQ(panel->HasTesting(), c.testing);
        EXPECT_EQ(w.cmdResAction.at(0)->isEnabled(), c.testing);
        EXPECT_EQ(w.cmdResAction.at(1)->isEnabled(), c.testing);
        // The third button also tests the training set, so it stays usable without testing data.
        EXPECT_TRUE(w.cmdResAction.at(2)->isEnabled());
        if (!c.testing) {
            // The models still hold 400 and 0.6 as testing figures; the dashes come from the run
            // having no testing and not from missing values.
            EXPECT_EQ(cell(0, 4), "--");
            EXPECT_EQ(cell(2, 6), "--");
            EXPECT_EQ(label(w.lblFitness, 2), " --");
            EXPECT_EQ(label(w.lblRsquare, 2), " --");
            EXPECT_EQ(label(w.lblMaxFitness, 2), " --");
        } else {
            EXPECT_EQ(cell(0, 4), "400");
        }
    }
}

TEST_F(HistoryPanelTest, HeaderClicksSortLargestFirstThenSmallestFirst)
{
    // The direction turns with each click, whichever column is hit: the five clicks up to the
    // command sort largest, smallest, largest, smallest and largest first.
    open(write(historyRun(), kThree));
    QTest::mouseClick(list().header()->viewport(), Qt::LeftButton, {},
                      QPoint(list().header()->sectionViewportPosition(1) + 5, list().header()->height() / 2));
    EXPECT_EQ(names(), "3,2,1");
    // ClickHeader counts columns from 1, while the list counts them from 0: 4 here is the column
    // that cell() calls 3.
    panel->ClickHeader(4);  // training fitness, smallest first; equal values keep their order (3 before 2)
    EXPECT_EQ(names(), "1,3,2");
    // From 1,3,2 a sort that kept equal values in place would give 3,2,1. Expecting 2,3,1 fixes
    // that the tie between 2 and 3 is turned round as well.
    panel->ClickHeader(4);  // largest first: the exact reverse
    EXPECT_EQ(names(), "2,3,1");
    panel->ClickHeader(1);  // the model column sorts by generation
    EXPECT_EQ(names(), "1,2,3");
    // Command 1087 shows the stored order again.
    panel->ClickHeader(1);
    EXPECT_EQ(names(), "3,2,1");
    qlm::Variant none;
    panel->ProcessCommand(nullptr, 1087, none);
    EXPECT_EQ(names(), "1,2,3");
}

TEST_F(HistoryPanelTest, ARowClickMakesItsModelCurrentAndSavesTheSelection)
{
    open(write(historyRun(), kThree));
    auto* row = list().topLevelItem(2);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, list().visualItemRect(row).center());
    EXPECT_EQ(run->RunModels()->CurrentModelIndex(), 3);
    EXPECT_TRUE(run->RunModels()->Item(qlm::Variant(3))->Selected());
    EXPECT_FALSE(run->RunModels()->Item(qlm::Variant(1))->Selected());
    EXPECT_EQ(host->count("CurrentModelChanged"), 1);
    // An assertion, because back() on an empty list is undefined.
    ASSERT_FALSE(host->selected.empty());
    EXPECT_EQ(host->selected.back(), "Model 3");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list().topLevelItem(i)->checkState(0), i == 2 ? Qt::Checked : Qt::Unchecked);
    // Saved as the models' selection: the file says so.
    auto stored = loadRun(path);
    EXPECT_EQ(stored->RunModels()->FirstSelectedId(), std::optional<std::int32_t>(3));
    // With events suspended a click changes nothing.
    panel->setSuspendEvents(true);
    panel->ClickRow(0);
    EXPECT_EQ(run->RunModels()->CurrentModelIndex(), 3);
    panel->setSuspendEvents(false);
    // A click on a row's check box makes it current once.
    const QRect box = list().visualItemRect(list().topLevelItem(1));
    QStyleOptionViewItem option;
    option.initFrom(&list());
    option.rect = box;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    // Where the check box lies depends on the style, so the style is asked for it instead of using
    // a fixed offset.
    const QRect indicator = list().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list());
    QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, indicator.center());
    EXPECT_EQ(run->RunModels()->CurrentModelIndex(), 2);
    // A click on the box changes the check mark and is a click on the row as well; the count shows
    // that the two together raise one event.
    EXPECT_EQ(host->count("CurrentModelChanged"), 2);
    // Lets anything still queued by the check box click run before the next click is counted.
    QApplication::processEvents();
    panel->ClickRow(2);
    EXPECT_EQ(host->count("CurrentModelChanged"), 3);
    // Clearing the current row's check box sets it again.
    list().topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(list().topLevelItem(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(host->count("CurrentModelChanged"), 4);
    EXPECT_TRUE(errors->handled.empty());
}

TEST_F(HistoryPanelTest, ARunWithoutACurrentModelShowsDashesForTheMaximum)
{
    auto r = write(historyRun(), kThree);
    // Index 0 means no current model. It is set in memory only, after the file was written.
    r->RunModels()->setCurrentModelIndex(0);
    auto& w = open(r);
    EXPECT_EQ(label(w.lblMaxFitness, 1), " --");
    EXPECT_EQ(label(w.lblMaxFitness, 2), " --");
    EXPECT_EQ(label(w.lblRsquare, 2), tal4test::local(" Model 3: 0.6"));  // the fill went on
    EXPECT_TRUE(errors->handled.empty());
}

TEST_F(HistoryPanelTest, TestAllWithStopDuringModelTwo)
{
    open(write(historyRun(), kThree));
    // Stop comes during the second test, so the third entry must not be used.
    engine.tests = {{111, 0.9, 120, 0, 0}, {222, 0.8, 230, 0, 0, false, true}, {333, 0.7, 340, 0, 0}};
    QTest::mouseClick(panel->panel()->cmdResAction.at(1), Qt::LeftButton);
    ASSERT_EQ(engine.calls.size(), 2u);
    // Each pair holds the set, 2 for testing, and the model that was current during the test. The
    // panel thus makes each model current before testing it.
    EXPECT_EQ(engine.calls[0], std::make_pair(2, 1));
    EXPECT_EQ(engine.calls[1], std::make_pair(2, 2));
    EXPECT_EQ(cell(0, 4), "111");
    EXPECT_EQ(cell(0, 6), tal4test::local("0.9"));
    // The engine did hand on 222 for this model after the Stop; the old value shows that the panel
    // did not take it.
    EXPECT_EQ(cell(1, 4), "--");  // kept: -11111
    EXPECT_EQ(cell(2, 4), "300");
    EXPECT_EQ(run->RunModels()->Item(qlm::Variant(1))->TestingFitness(), 111);
    EXPECT_EQ(run->RunModels()->Item(qlm::Variant(1))->TestingFitnessMax(), 120);
    EXPECT_EQ(run->RunModels()->Item(qlm::Variant(2))->TestingFitness(), -11111);
    // The run started with model 1 as current and stays at the one whose test was stopped.
    EXPECT_EQ(run->RunModels()->CurrentModelIndex(), 2);
    EXPECT_EQ(host->count("BeforeTestingStarts"), 1);
    EXPECT_EQ(host->count("TestingFinishes"), 1);
    // Raised once for the whole command and not once per tested model.
    EXPECT_EQ(host->count("ModelsChanged"), 1);
    EXPECT_EQ(panel->waitForm(), nullptr);
    EXPECT_TRUE(panel->panel()->frHist->isEnabled());
    EXPECT_TRUE(prompt->shown.empty());
}

TEST_F(HistoryPanelTest, RefreshAllTestsTrainingThenTesting)
{
    open(write(historyRun(), kThree));
    // Entries 0 to 2 answer the training tests of models 1 to 3 and entries 3 to 5 their testing
    // tests. So {5, 0.5, 6} is the training of model 3 and {7, 0.7, 8} the testing of model 1.
    engine.tests = {{1, 0.1, 2}, {3, 0.3, 4}, {5, 0.5, 6}, {7, 0.7, 8}, {9, 0.9, 10}, {11, 0.11, 12}};
    panel->ClickAction(2);
    ASSERT_EQ(engine.calls.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(engine.calls[static_cast<std::size_t>(i)].first, 1);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(engine.calls[static_cast<std::size_t>(i)].first, 2);
    EXPECT_EQ(cell(0, 3), "1");
    EXPECT_EQ(cell(2, 5), tal4test::local("0.5"));
    EXPECT_EQ(cell(0, 4), "7");
    EXPECT_EQ(cell(2, 6), tal4test::local("0.11"));
    EXPECT_EQ(run->RunModels()->Item(qlm::Variant(3))->TrainingFitnessMax(), 6);
    // The new training figures are 1, 3 and 5, so the best label has to be worked out again after
    // the tests; before them it showed 700.
    EXPECT_EQ(panel->panel()->lblFitness.at(1)->text().toStdString(), " Model 3: 5");
}

TEST_F(HistoryPanelTest, CalculationErrorsAndFailedTests)
{
    open(write(historyRun(1), {{1, 10, 5, 0, 0, 50, 40}, {2, 12, 6, 0, 0, 60, 30}, {3, 8, 4, 0, 0, 70, 20}}));
    // Model 1: calculation errors; model 2: the engine fails; model 3: fine.
    engine.tests = {{9, 0, 9, 2, 80}, {99, 0, 99, 0, 99, true}, {7, 0, 7, 0, 65}};
    panel->ClickAction(1);
    // Two calculation errors make the accuracy of 80 unusable, so -11111 is stored in its place
    // and shown as dashes.
    EXPECT_EQ(run->RunModels()->Item(qlm::Variant(1))->TestingAccuracy(), -11111);
    EXPECT_EQ(cell(0, 6), "--");
    EXPECT_EQ(cell(0, 4), "9");  // the fitness stays
    // A failed test stores nothing and is told.
    EXPECT_EQ(run->RunModels()->Item(qlm::Variant(2))->TestingFitness(), 6);
    EXPECT_EQ(cell(1, 6), tal4test::local("30.00%"));
    EXPECT_EQ(cell(2, 6), tal4test::local("65.00%"));
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_NE(prompt->shown[0].find("Testing Model 2"), std::string::npos);
    EXPECT_EQ(host->count("TestingFinishes"), 1);
}

TEST_F(HistoryPanelTest, AFailedSaveBeforeTheTestsStopsTheCommand)
{
    open(write(historyRun(), kThree));
    // A folder where the run file was: nothing can be written there.
    std::filesystem::remove(run->Path());
    // A folder of that name makes the write fail even for a user whom file permissions do not hold
    // back.
    std::filesystem::create_directory(run->Path());
    panel->ClickAction(1);
    EXPECT_TRUE(engine.calls.empty());
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_NE(prompt->shown[0].find("could not be saved"), std::string::npos);
    // The host gets its closing event although no test was run, so whatever it does at the start
    // of testing can be ended.
    EXPECT_EQ(host->count("TestingFinishes"), 1);
    EXPECT_EQ(cell(0, 4), "400");  // the list is shown again
}

TEST_F(HistoryPanelTest, TestCurrentWithoutASelectedRowIsReported)
{
    open(write(historyRun(), kThree));
    list().clearSelection();
    // Clearing the selection leaves the current item set, so both have to go for the list to have
    // no chosen row.
    list().setCurrentItem(nullptr);
    panel->ClickAction(0);
    EXPECT_TRUE(engine.calls.empty());
    ASSERT_EQ(errors->handled.size(), 1u);
    // The error goes to the error handler with the name of the procedure and not to the message
    // prompt.
    EXPECT_NE(errors->handled[0].find("ctlHistory_cmdResAction_Click"), std::string::npos);
    EXPECT_EQ(list().topLevelItemCount(), 3);
}

TEST_F(HistoryPanelTest, CopyPutsTheListOnTheClipboardAndHidingLetsTheRunGo)
{
    auto& w = open(write(historyRun(), kThree));
    panel->Copy();
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_NE(text.find("Model\tGeneration\tProgram Size\tTraining Fitness\tTesting Fitness"), std::string::npos);
    EXPECT_NE(text.find("Model 2\t20\t"), std::string::npos);
    // The copy holds the texts as displayed: dashes and UNDEFINED stand where the model has -11111
    // and -1.
    EXPECT_NE(text.find(tal4test::local("\t700\t--\tUNDEFINED\t0.6")), std::string::npos);
    w.hide();
    // The run is let go when the panel is hidden, so there is nothing left to copy or print.
    EXPECT_FALSE(panel->Supports(1));
    EXPECT_FALSE(panel->CanPrint());
}

TEST_F(HistoryPanelTest, PrintingFailuresShowThePrinterMessageAndCancelStaysSilent)
{
    open(write(historyRun(), kThree));
    // The folder in this path does not exist, so the printer cannot create its file.
    tal4test::expectPrintFailureReportedAndCancelSilent(*panel, dir.file("no-folder/history.pdf"));
}

namespace {

// The real engine: a short evolution gives the run its model, which is then
// listed many times over and tested again model by model.
class HistoryPanelEngine : public HistoryPanelTest {
protected:
    void SetUp() override
    {
        HistoryPanelTest::SetUp();
        // The base SetUp has just installed the scripted engine, so this must come after it for
        // the real one to be used.
        TAL4BaseControl::resetHistoryTestingBridge();
        // A fixed seed makes the evolution repeatable, so the same models are found in each run of
        // the test.
        setenv("QUILLMAR_ENGINE_SEED", "7", 1);
    }
    void TearDown() override
    {
        unsetenv("QUILLMAR_ENGINE_SEED");
        PrintHelpers::resetPrinterDialog();
        HistoryPanelTest::TearDown();
    }
};

// Returns what the program writes to its standard output. The exit status is not looked at: a
// program that is not installed gives an empty text, and the caller notices by that.
std::string runProgram(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

}  // namespace

TEST_F(HistoryPanelEngine, RefreshAllRetestsAHundredAndTwentyModels)
{
    auto r = write(historyRun(), {{1, 0, 0, 0, 0, 0, 0}});
    {
        // The view is declared before the controller, so it outlives the controller that holds its
        // address. The block ends both before the panel opens the run.
        RecordingView view;
        TAL4BaseControl::RunController ctl;
        ctl.setView(&view);
        ctl.Init(r);
        ctl.setStopConditionIndex(0);
        ctl.setStopValueText("30");
        ctl.Evolve();
    }
    ASSERT_TRUE(r->HasModels());
    auto best = r->RunModels()->CurrentModel();
    std::vector<std::int32_t> sizes;
    std::vector<double> outputs;
    best->GetModelGeneSize(sizes);
    best->GetModelResults(outputs);
    // The evolution's models, then the best of them again up to 120 models;
    // the fitness each should get again, and stored figures spoiled.
    std::vector<double> fitness;
    // Read before the figures are spoiled below. The loop that adds models extends this list in
    // step, so fitness[i] belongs to model i + 1.
    for (const auto& m : r->RunModels()->NewEnum()) fitness.push_back(m->TrainingFitness());
    while (r->RunModels()->count() < 120) {
        auto m = r->RunModels()->CreateModel(r.get());
        m->SetGeneSizes(sizes);
        m->SetResults(outputs);
        m->MutableItems() = best->Items();
        m->setGenerations(r->RunModels()->count());
        fitness.push_back(best->TrainingFitness());
    }
    for (const auto& m : r->RunModels()->NewEnum()) {
        // The value 1 marks a figure that was not tested again; a cell still showing it afterwards
        // gives the missed model away.
        m->setTrainingFitness(1);
        m->setTestingFitness(1);
    }
    r->RunModels()->SetModelCurrent(1);
    ASSERT_TRUE(r->Save(r->Path(), TAL4objs::pwModels));
    auto& w = open(r);
    ASSERT_EQ(list().topLevelItemCount(), 120);
    panel->ClickAction(2);
    // The message after << is evaluated only when the check fails, and then there is at least one
    // entry, so front() is valid.
    EXPECT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_TRUE(errors->handled.empty());
    for (int i = 0; i < 120; ++i) {
        const auto id = static_cast<std::size_t>(i);
        // The tolerance is relative, with a small fixed part for values near 0: for a fitness of
        // 900 it is 9e-7 + 1e-9.
        EXPECT_NEAR(r->RunModels()->Item(qlm::Variant(i + 1))->TrainingFitness(), fitness[id],
                    1e-9 * std::abs(fitness[id]) + 1e-9) << i;
        EXPECT_EQ(cell(i, 3), TAL4UtilitiesUI::DisplayNumbers::General(fitness[id])) << i;
        EXPECT_NE(cell(i, 4), "1") << i;
        EXPECT_NE(cell(i, 4), "--") << i;
    }
    // Each tested model becomes the current one, so a command that runs to its end leaves the last
    // model selected.
    EXPECT_EQ(r->RunModels()->CurrentModelIndex(), 120);
    qlmtest::screenshot(w, "HistoryPanelRefreshed-" + QGuiApplication::platformName().toStdString());

    // The list on paper: many pages, the header row on each.
    const std::string pdf = dir.file("history.pdf");
    // Takes the place of the printer dialog: it sends the output to a PDF file, and true stands
    // for a confirmed dialog. TearDown puts the normal dialog back.
    PrintHelpers::setPrinterDialog([&](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    w.mnuPrint->trigger();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // With -layout the words of a table row stay on one line, so a heading of two words can be
    // found as one text; the final "-" sends the result to the standard output.
    const std::string text = runProgram("pdftotext -layout '" + pdf + "' -");
    std::vector<std::string> pages;
    std::size_t from = 0;
    // pdftotext ends each page with a form feed, so each one found closes a page: "a\fb\f" gives
    // "a" and "b".
    for (std::size_t at; (at = text.find('\f', from)) != std::string::npos; from = at + 1)
        pages.push_back(text.substr(from, at - from));
    // A single page could not show that the header row is repeated. An empty text, as when
    // pdftotext is missing, fails here too.
    ASSERT_GE(pages.size(), 2u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_NE(pages[p].find("Training Fitness"), std::string::npos) << "page " << p + 1;
        EXPECT_NE(pages[p].find("Model"), std::string::npos) << "page " << p + 1;
    }
    EXPECT_NE(text.find("Model 120"), std::string::npos);
    const auto shots = qlmtest::screenshot(w, "HistoryPanelPrinted-" + QGuiApplication::platformName().toStdString()).parent_path();
    // Draws only the second page, at a low resolution, next to the screenshots. It is there to be
    // looked at; no check depends on it.
    runProgram("pdftoppm -png -r 50 -f 2 -l 2 '" + pdf + "' '" + (shots / "HistoryPrintPage").string() + "'");
}
