// The data panel driven as a person drives it, on runs made from Debian's
// data sets: statsmodels' longley (function finding, labelled training and
// testing sets), scikit-learn's iris (classification), statsmodels' sunspots
// (time series) and a 6-multiplexer truth table (logic synthesis, no
// labels). Data-set changes go through the real change wizard, whose form
// the tests script.
#include "Fakes.h"
#include "RunControl.h"
#include "TabLook.h"
#include "TestSettings.h"

#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/data/ctlData.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "DataParts/ComboBoxAPI.h"
#include "RunFixture/RunFixture.h"
#include "TAL4RunWiz/WizardForm.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Run.h"
#include "qlmtest/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

using TAL4BaseControl::ctlData;
using TAL4BaseControl::DataPanelGeometry;
using tal4test::Settings;
using tal4test::UsingSettings;
using Rows = qlm::RunFixture::Rows;

namespace {

// These are absolute paths into installed Python packages, so the runs below can be made only
// where those packages put their data files at these places.
constexpr const char* kLongley = "/usr/lib/python3/dist-packages/statsmodels/datasets/longley/longley.csv";
constexpr const char* kIris = "/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv";
constexpr const char* kSunspots = "/usr/lib/python3/dist-packages/statsmodels/datasets/sunspots/sunspots.csv";
constexpr const char* kCancer = "/usr/lib/python3/dist-packages/sklearn/datasets/data/breast_cancer.csv";

// The numeric records of a comma-separated file after `skip` lines, the
// first `dropColumns` columns left out.
Rows readCsv(const std::string& path, int skip, int dropColumns = 0)
{
    // The -1 turns into the largest size_t, a record count that no file reaches, so the whole file
    // is read. Callers that want fewer records cut the result afterwards, as cancerRun and
    // sunspotRun do.
    return runcontrol_test::csvRows(path, skip, static_cast<std::size_t>(-1), dropColumns);
}

// Longley with TOTEMP last: GNPDEFL GNP UNEMP ARMED POP YEAR TOTEMP.
Rows longley()
{
    // Skips the header line and drops the leading column, which leaves TOTEMP first. Rotating each
    // row by one puts it last, where the panel expects the target: {60323, 83, ...} becomes {83,
    // ..., 60323}. The order must stay in step with kLongleyLabels.
    Rows rows = readCsv(kLongley, 1, 1);
    for (auto& r : rows) std::rotate(r.begin(), r.begin() + 1, r.end());
    return rows;
}

// Writes the labels straight into the finished run file, so it must be called after writeRun and
// before the run is loaded. Labels are numbered from 0 in column order. A failed ASSERT leaves
// only this helper, not the test that called it.
void addLabels(const std::string& path, int setId, const std::vector<std::string>& labels)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // longleyRun calls this twice on one file, for set 1 and set 2, so the second call has to
    // accept the table that the first one made.
    std::string sql = "CREATE TABLE IF NOT EXISTS DataSetLabels (SetId INTEGER, [column] INTEGER, label TEXT);";
    for (std::size_t c = 0; c < labels.size(); ++c)
        sql += "INSERT INTO DataSetLabels VALUES (" + std::to_string(setId) + "," + std::to_string(c) + ",'" + labels[c] + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The position in this list is the column number stored with the label, so it follows the rotated
// order that longley() returns, with the target last.
const std::vector<std::string> kLongleyLabels{"GNPDEFL", "GNP", "UNEMP", "ARMED", "POP", "YEAR", "TOTEMP"};

// A run of the category with the usual settings and four functions.
qlm::RunFixture baseRun(int category)
{
    // Indexed by the category, 0 to 3: function finding, classification, time series, logic
    // synthesis. Another category would read outside the array.
    static const int kFitness[] = {9, 12, 9, 23};
    qlm::RunFixture f;
    f.withEvolution(category, 30, 7, 3, kFitness[category]).set("data#UseTestSet", 1);
    const char* const symbols[] = {"+", "-", "*", "/"};
    for (int i = 0; i < 4; ++i) f.addFunction(qlm::RunFixture::builtIn(i, symbols[i], 2));
    return f;
}

// The fixture only gathers the run in memory. The file exists from this call on, which is why
// labels can be added only to the path it returns.
std::string writeRun(qlm::RunFixture& f, const qlmtest::TempDir& dir, const std::string& name)
{
    const std::string path = (dir.path() / name).string();
    f.write(path);
    return path;
}

// Function finding on longley: 12 training and 4 testing records, labelled.
std::string longleyRun(const qlmtest::TempDir& dir, bool testing = true)
{
    // Longley has 16 records: the first 12 train and the last 4 test. The tests count on these
    // numbers in the samples box and in the grid's row count.
    const Rows rows = longley();
    auto f = baseRun(0);
    f.trainingSet(Rows(rows.begin(), rows.begin() + 12));
    if (testing) f.testingSet(Rows(rows.begin() + 12, rows.end()));
    // The two variants get names of their own, so that a run with a testing set and one without
    // can stand side by side in the same directory.
    const std::string path = writeRun(f, dir, testing ? "longley.evx" : "longley1.evx");
    addLabels(path, 1, kLongleyLabels);
    if (testing) addLabels(path, 2, kLongleyLabels);
    return path;
}

// Classification on iris: 150 records, the class last, no labels.
std::string irisRun(const qlmtest::TempDir& dir)
{
    auto f = baseRun(1);
    f.trainingSet(readCsv(kIris, 1));
    return writeRun(f, dir, "iris.evx");
}

// Time series on the first 300 sunspot values: embedding 4, delay 1.
std::string sunspotRun(const qlmtest::TempDir& dir)
{
    // Takes the second column of each record as the series and cuts it to 300 values, so the
    // expected counts do not depend on the length of the file.
    std::vector<double> series;
    for (const auto& r : readCsv(kSunspots, 1)) series.push_back(r[1]);
    series.resize(300);
    Rows transformed;
    // Each row is a window of five neighbouring values: four inputs and the next value as the
    // target. Row 0 holds values 0 to 4, and 300 values give 296 rows. Writing the test as i + 4 <
    // size avoids the unsigned wrap that size - 4 would give on a shorter series.
    for (std::size_t i = 0; i + 4 < series.size(); ++i)
        transformed.push_back({series[i], series[i + 1], series[i + 2], series[i + 3], series[i + 4]});
    auto f = baseRun(2);
    f.set("set_gen#tsEmbeddDim", 4).set("set_gen#tsDelayTime", 1);
    Rows original;
    for (double v : series) original.push_back({v});
    // In a time series run the second set is not a set of testing records. It holds the original
    // series in one column, while the training set holds the windows made from it. Tests that open
    // the second tab of this run rely on that.
    f.trainingSet(transformed).testingSet(original);
    return writeRun(f, dir, "sunspots.evx");
}

// Logic synthesis: the 6-multiplexer (two address bits, four data bits).
std::string multiplexerRun(const qlmtest::TempDir& dir)
{
    Rows rows;
    // Counts through all 64 input patterns, highest bit first, so r[0] and r[1] are the address
    // and r[2] to r[5] the data. For i = 34 the bits are 1 0 0 0 1 0: the address is 2, and the
    // output is r[4], which is 1.
    for (int i = 0; i < 64; ++i) {
        std::vector<double> r;
        for (int b = 5; b >= 0; --b) r.push_back((i >> b) & 1);
        const int address = static_cast<int>(r[0]) * 2 + static_cast<int>(r[1]);
        r.push_back(r[2 + static_cast<std::size_t>(address)]);
        rows.push_back(r);
    }
    auto f = baseRun(3);
    f.trainingSet(rows);
    return writeRun(f, dir, "mux6.evx");
}

// Breast cancer's first `count` records as a function-finding run.
std::string cancerRun(const qlmtest::TempDir& dir, std::size_t count)
{
    Rows rows = readCsv(kCancer, 1);
    // Cuts the file to the wanted length. The count must not exceed the records in the file, since
    // resize would then append rows without columns.
    rows.resize(count);
    auto f = baseRun(0);
    f.trainingSet(rows);
    return writeRun(f, dir, "cancer.evx");
}

// Serves the texts of the English resource file, so the captions and messages the tests expect are
// the ones in that file. A key that is not in it gives a fixed marker text instead of an error,
// which shows up as a failed comparison.
class Resources : public qlm::Object, public CoreInterfaces::IResources {
public:
    Resources()
    {
        pugi::xml_document doc;
        doc.load_file((qlmtest::sourceDir() / "data" / "en-us.res.xml").string().c_str());
        for (auto d : doc.child("root").children("data")) texts_[d.attribute("name").value()] = d.child_value("value");
    }
    bool Ready() const override { return true; }
    void Init(const std::string&) override {}
    std::string GetString(const std::string& key) const override
    {
        auto it = texts_.find(key);
        return it == texts_.end() ? "RESOURCE NOT FOUND" : it->second;
    }
    // Returns the pattern as it stands and ignores the arguments, so placeholders in a text
    // fetched this way stay unfilled.
    std::string GetStringFormat(const std::string& key, const qlm::VariantArray&) const override { return GetString(key); }

private:
    std::map<std::string, std::string> texts_;
};

// Takes the place of the message box: it notes the text and answers at once, so no modal box stops
// a test. The answer is Yes unless a test changes it, and the tests that add or remove a testing
// set depend on that.
class Prompts : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t, const std::string&) override
    {
        texts.push_back(text);
        return answer;
    }
    std::vector<std::string> texts;
    std::int32_t answer = TAL4Utilities::mb::AnswerYes;
};

// Records the panel's events in the order they are raised, so a test can check both that an event
// came and that it did not come more often. For StatusChanged it also keeps the first argument,
// the new status.
class EventHost : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray& args) override
    {
        events.push_back(event);
        if (event == "StatusChanged" && !args.empty()) statuses.push_back(args[0].toInt32());
    }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
    std::vector<std::string> events;
    std::vector<std::int32_t> statuses;
};

// The change wizard's form as the user fills it: the set loaded, Finish.
class ScriptedForm : public TAL4RunWiz::IWizardForm {
public:
    // Indexed by the number the wizard asks for, and filled before the change starts. The tests
    // put the loaded set at 1 and, for a time series, the reshaped set at 2. GetTerminalCount
    // dereferences the entry, so an index that is asked for must not be empty.
    std::shared_ptr<TALInterfaces::IDataSet> sets[3];
    bool finishes = true;
    // Only the source kind and the set to change are logged. Tests compare the whole list, so
    // logging another call here would break them.
    std::vector<std::string> calls;
    void WizardErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler>) override {}
    void SetDataSourceType(std::int32_t t) override { calls.push_back("source " + std::to_string(t)); }
    void FormMode(std::int32_t) override {}
    void ChooseCategory(std::int32_t) override {}
    void SetupChangeMode(std::int32_t s, std::int32_t, bool adding) override
    {
        calls.push_back("set " + std::to_string(s) + (adding ? " adding" : ""));
    }
    void LoadTimeSeriesSettings(TAL4objs::Run&) override {}
    void CentreOver(QWidget&) override {}
    // One flag answers both this and Finished, so false plays a user who leaves the wizard without
    // finishing.
    bool ShowModal() override { return finishes; }
    bool Finished() const override { return finishes; }
    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t index) override { return sets[index]; }
    std::string GetDataPath(std::int32_t) override { return "/data/new.csv"; }
    std::int32_t CurrentCategory() override { return 0; }
    std::int32_t GetTerminalCount(std::int32_t index) override { return sets[index]->TerminalCount(); }
    std::string RunName() override { return "run"; }
    std::string EmbeddingDimensionText() override { return "4"; }
    void WriteParameters(TALInterfaces::IDictionary&) override {}
    QWidget* Window() override { return nullptr; }
};

// An in-memory set of the rows (the last column the target).
std::shared_ptr<TALInterfaces::IDataSet> memorySet(const Rows& rows, std::int32_t setType, std::int32_t dataType = 0)
{
    // The set is made by its registered class name, as the program makes it, and gets its type
    // before the text is parsed into it.
    auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
    set->setDataSetType(setType);
    // The numbers in the user's form, so tab-separated: under a decimal comma
    // a comma cannot separate them.
    std::string text;
    // Each record becomes one line. For the row {1.5, 2} the text is "1.5", a tab, "2" and a line
    // feed, or "1,5" in front under a decimal comma.
    for (const auto& r : rows) {
        for (std::size_t c = 0; c < r.size(); ++c) text += (c ? "\t" : "") + TAL4UtilitiesUI::DisplayNumbers::General(r[c]);
        text += "\n";
    }
    // A series of one column has no separator.
    set->ParseString(text, rows.empty() || rows[0].size() > 1 ? 1 : -1, false, setType, dataType);
    return set;
}

// Answers the source-kind dialog once it is open: kind 0 text, 1 database.
void answerSourceKind(int kind, bool ok = true)
{
    // Call this before the click that opens the dialog. The dialog is modal, so that click does
    // not return until the dialog closes, and only a timer running in the dialog's own event loop
    // can press its buttons in the meantime.
    auto* timer = new QTimer;
    // The lambda outlives this function, so the counter is shared with it and not a local
    // variable.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, kind, ok] {
        // The cast gives null when no modal widget is open and also when the open one is another
        // dialog. Both cases count as a try.
        auto* dialog = dynamic_cast<TAL4BaseControl::frmDataSourceType*>(QApplication::activeModalWidget());
        if (!dialog) {
            // At one try every 10 ms this gives up after about five seconds, so a dialog that
            // never opens does not leave the timer running for the tests that follow.
            if (++*tries > 500) timer->deleteLater();
            return;
        }
        // Stopped before the clicks, because a click may run events and the timer must not fire
        // into the same dialog twice. It is deleted later and not at once, since this code runs
        // inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        QTest::mouseClick(dialog->optDataSourceType[kind], Qt::LeftButton);
        QTest::mouseClick(ok ? dialog->OKButton : dialog->CancelButton, Qt::LeftButton);
    });
    timer->start(10);
}

// Gives each test fresh settings, resources, error recorder and prompts, then drives one panel
// through open(). Settings are changed before open(), since it makes a new panel that takes them
// up. The helpers that reach into the widget may be used only once a panel exists.
class DataPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = Settings::fromFile((qlmtest::sourceDir() / "data" / "App.config").string());
        TAL4BaseControl::Library::setConfiguration(settings);
        TAL4BaseControl::Library::setResources(std::make_shared<Resources>());
        TAL4BaseControl::Library::setErrorHandler(errors);
        TAL4Utilities::setMessageDisplay(prompts);
        // The source kind last chosen is kept in the registry and would carry over from one test
        // to the next. Starting from "0" lets a test tell whether its own choice was stored.
        TAL4Utilities::RegistryShared().RegSaveSetting("Data", "LastDataSource", "0");
    }
    void TearDown() override
    {
        // The factory holds the test's scripted form, so it is cleared first. The panel is
        // destroyed next, while the message display and the library's services are still in place,
        // and only then are those taken down.
        TAL4RunWiz::SetWizardFormFactory(nullptr);
        panel.reset();
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
    }
    // Opens the run as the workspace does: Init, shown, Restore.
    void open(const std::string& path, const std::string& text = "")
    {
        // May be called several times in a test. Each call replaces run and panel, so references
        // taken from the earlier panel, such as a chart axis, must not be used afterwards.
        run = runcontrol_test::loadRun(path);
        panel = std::make_shared<ctlData>();
        panel->SetPanelHost(host);
        panel->Init({qlm::Variant(qlm::ObjectPtr(run)), qlm::Variant(0)});
        w().resize(1000, 700);
        w().show();
        restore(text);
    }
    void restore(const std::string& text)
    {
        // Restore is given local copies, so whatever it does to its arguments does not reach the
        // fixture's run or the caller's text. The events are processed afterwards to let layout
        // and painting finish before a test looks at the widget.
        qlm::Variant parameters;
        qlm::ObjectPtr r = run;
        std::string t = text;
        panel->Restore(parameters, r, t);
        QApplication::processEvents();
    }
    TAL4BaseControl::DataPanelWidget& w() { return *panel->panel(); }
    QString header(int column) { return w().dgData->model()->headerData(column, Qt::Horizontal).toString(); }
    QString cell(int row, int column) { return w().dgData->model()->index(row, column).data().toString(); }
    void clickTab(int index)
    {
        // Clicks the tab itself instead of setting the index, because a click on the tab that is
        // already current also has a meaning: on a run without a testing set it offers to add one.
        QTest::mouseClick(w().tabStrip, Qt::LeftButton, {}, w().tabStrip->tabRect(index).center());
        QApplication::processEvents();
    }
    // The box goes through every stage of the text: "151" is seen as 1, then 15, then 151, and
    // each stage is checked and raises its own event.
    void typeSamples(const QString& text)
    {
        // Typed over the selected text: each key is one change.
        w().txtSamples->setFocus();
        w().txtSamples->selectAll();
        QTest::keyClicks(w().txtSamples, text);
    }
    ChartControl::ChartModel& chart(int i) { return w().chrtSamples[static_cast<std::size_t>(i)]->Chart(); }
    // The data rows a chart shows (1-based first data row) as its points.
    std::vector<double> series(int i, int column = 1)
    {
        // Skips empty cells, so the result is as long as the part of the table that is filled. A
        // chart table of 50 rows that shows only the last 21 records gives 21 values.
        std::vector<double> values;
        for (int r = 1; r <= chart(i).RowCount(); ++r)
            if (!chart(i).isNull(r, column)) values.push_back(chart(i).value(r, column));
        return values;
    }

    qlmtest::TempDir dir;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<fakes::ErrorRecorder> errors = std::make_shared<fakes::ErrorRecorder>();
    std::shared_ptr<Prompts> prompts = std::make_shared<Prompts>();
    std::shared_ptr<EventHost> host = std::make_shared<EventHost>();
    std::shared_ptr<TAL4objs::Run> run;
    std::shared_ptr<ctlData> panel;
};

}  // namespace

// ---- the frame --------------------------------------------------------------------------

TEST_F(DataPanel, ARunWithoutTestingSetShowsOneTabAndNoRemove)
{
    open(longleyRun(dir, false));
    EXPECT_EQ(w().tabStrip->count(), 1);
    EXPECT_EQ(w().tabStrip->tabText(0), "Training Set");
    EXPECT_EQ(panel->Status(), "1");
    EXPECT_FALSE(w().cmdRemoveDataSet->isEnabled());
    EXPECT_EQ(w().txtSamples->text(), "12");
    // Seven columns less the target make six terminals.
    EXPECT_EQ(w().txtTerminalCount->text(), "6");
    // A second load keeps the tab and only refills.
    restore("");
    EXPECT_EQ(w().tabStrip->count(), 1);
    EXPECT_TRUE(panel->Supports(1));
    EXPECT_FALSE(panel->Supports(2));
    EXPECT_EQ(panel->GetCaption(1), "&Copy Data");
    EXPECT_EQ(panel->GetCaption(3), "");
}

TEST_F(DataPanel, TheSelectedTabIsBoldExactlyWhenTheConfigurationSaysTrue)
{
    // The shipped configuration: bold, appearance 2.
    open(longleyRun(dir));
    ASSERT_EQ(w().tabStrip->count(), 2);
    // The ratio compares the ink of a tab's caption when selected with its ink when not selected.
    // Bold strokes put it clearly above 1, and the same weight leaves it near 1.
    EXPECT_GT(tabtest::selectedInkRatio(*w().tabStrip, 0), 1.15);
    EXPECT_GT(tabtest::selectedInkRatio(*w().tabStrip, 1), 1.15);
    EXPECT_EQ(w().tabStrip->property("Appearance"), QVariant(2));
    qlmtest::screenshot(w(), "data-panel-bold-tab-" + QGuiApplication::platformName().toStdString());
    // Only the exact text "True" turns bold on. The lower-case "true" and an empty value count as
    // off, just like "False".
    for (const char* text : {"False", "true", ""}) {
        settings->set("TabControls.PaintManager.BoldSelected", text);
        settings->set("TabControls.PaintManager.Appearance", "1");
        open(longleyRun(dir));
        const double ratio = tabtest::selectedInkRatio(*w().tabStrip, 0);
        EXPECT_GT(ratio, 0.9) << text;
        EXPECT_LT(ratio, 1.1) << text;
        EXPECT_EQ(w().tabStrip->property("Appearance"), QVariant(1)) << text;
    }
}

// The switch behaves as a counter. Two calls with true and one with false leave it suspended, and
// the next false releases it. The extra false must not take it to -1, for then the following true
// would only bring it back to 0 and events would still flow.
TEST_F(DataPanel, SuspensionNestsAndNeverGoesBelowZero)
{
    open(longleyRun(dir));
    panel->setSuspendEvents(true);
    panel->setSuspendEvents(true);
    panel->setSuspendEvents(false);
    EXPECT_TRUE(panel->SuspendEvents());
    panel->setSuspendEvents(false);
    panel->setSuspendEvents(false);
    EXPECT_FALSE(panel->SuspendEvents());
    panel->setSuspendEvents(true);
    EXPECT_TRUE(panel->SuspendEvents());
    panel->setSuspendEvents(false);
    EXPECT_FALSE(panel->SuspendEvents());
}

TEST_F(DataPanel, TheTestingTabPutsTheScrollBackAndRaisesStatus)
{
    open(longleyRun(dir));
    ASSERT_EQ(w().tabStrip->count(), 2);
    // Scrolls away from the top first, so that the zero checked after the tab change proves a
    // reset.
    w().dgData->verticalScrollBar()->setValue(3);
    clickTab(1);
    EXPECT_EQ(panel->Status(), "2");
    EXPECT_EQ(panel->CurrentSet(), 2);
    EXPECT_EQ(w().dgData->verticalScrollBar()->value(), 0);
    EXPECT_EQ(w().dgData->horizontalScrollBar()->value(), 0);
    // The whole list is compared, so this also shows that opening the run raised no StatusChanged:
    // the only one comes from the tab click.
    EXPECT_EQ(host->statuses, std::vector<std::int32_t>{2});
    EXPECT_EQ(w().txtSamples->text(), "4");
    EXPECT_EQ(w().txtSamples->property("Tag").toString(), "test_Samples");
    EXPECT_EQ(w().dgData->model()->rowCount(), 4);
    // The testing set shows the training set's labels.
    EXPECT_EQ(header(1), "GNPDEFL");
    EXPECT_EQ(header(7), "TOTEMP");
    EXPECT_TRUE(w().cmdRemoveDataSet->isEnabled());
}

TEST_F(DataPanel, CopyBoundsTheRowsBySamplesAndTheSeriesCopiesAll)
{
    open(longleyRun(dir));
    typeSamples("3");
    panel->Copy();
    // Empty parts are dropped, so a line break after the last record would not change the count.
    QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 4);  // the header and three records
    EXPECT_TRUE(lines[0].contains("TOTEMP")) << lines[0].toStdString();

    open(sunspotRun(dir));
    clickTab(1);
    ASSERT_EQ(panel->CurrentSet(), 2);
    panel->Copy();
    lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The 300 values and the header line. The original series is copied whole.
    EXPECT_EQ(lines.size(), 301);
    EXPECT_EQ(lines[0], "Time Series");
}

// ---- the grid ---------------------------------------------------------------------------

TEST_F(DataPanel, HeadersLabelsAndWidths)
{
    open(longleyRun(dir));
    EXPECT_EQ(header(0), "");
    EXPECT_EQ(header(1), "GNPDEFL");
    EXPECT_EQ(header(7), "TOTEMP");
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 7), "60323");
    // The expected text goes through local(), so the check also holds where the user's decimal
    // separator is a comma.
    EXPECT_EQ(cell(0, 1), QString::fromStdString(tal4test::local("83")));
    EXPECT_EQ(cell(11, 0), "12");
    const QFontMetrics metrics(w().font());
    // A data column is at least as wide as twelve capital Ms in the panel's font, and no column is
    // narrower than the one to its left. Column 0 holds the row numbers and is left out of both
    // rules.
    const int twelveMs = metrics.horizontalAdvance(QString(12, QLatin1Char('M')));
    for (int j = 1; j <= 7; ++j) {
        EXPECT_GE(w().dgData->columnWidth(j), twelveMs) << j;
        if (j > 1) {
            EXPECT_GE(w().dgData->columnWidth(j), w().dgData->columnWidth(j - 1)) << j;
        }
    }

    open(irisRun(dir));
    // Without labels the four inputs are named from d0 on and the last column is D.V. Grid column
    // j shows data column j - 1, because column 0 holds the row numbers.
    EXPECT_EQ(header(1), "d0");
    EXPECT_EQ(header(4), "d3");
    EXPECT_EQ(header(5), "D.V.");

    open(sunspotRun(dir));
    EXPECT_EQ(w().tabStrip->tabText(0), "Transformed Time Series");
    EXPECT_EQ(w().tabStrip->tabText(1), "Original Time Series");
    EXPECT_EQ(header(5), "D.V.");
    clickTab(1);
    EXPECT_EQ(w().dgData->model()->columnCount(), 2);
    EXPECT_EQ(header(1), "Time Series");
    EXPECT_EQ(cell(0, 1), "5");
}

TEST_F(DataPanel, LogicSynthesisColumnsShareOneWidthOfAtLeast400Twips)
{
    open(multiplexerRun(dir));
    const int width = w().dgData->columnWidth(1);
    // A pixel is 15 twips at 96 DPI, so 400 twips need a column of at least 27 pixels.
    EXPECT_GE(width * 15, 400);
    for (int j = 2; j <= 7; ++j) EXPECT_EQ(w().dgData->columnWidth(j), width) << j;
    EXPECT_EQ(header(7), "D.V.");
    // Its second chart is the two-series one.
    EXPECT_TRUE(w().chrtSamples[2]->isVisible());
    EXPECT_FALSE(w().chrtSamples[1]->isVisible());
    EXPECT_EQ(chart(2).ColumnCount(), 2);
}

TEST_F(DataPanel, CopySelectedColumnCopiesTheColumnUnderTheSelection)
{
    open(irisRun(dir));
    typeSamples("5");
    // Only the column of the current cell matters. Row 2 is selected, yet the copy starts at the
    // first record and runs for the five samples typed above.
    w().dgData->setCurrentIndex(w().dgData->model()->index(2, 5));
    w().mnuCopy[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "D.V.\r\n0\r\n0\r\n0\r\n0\r\n0");
    // The row numbers are no data column: nothing is copied (the clipboard keeps its text).
    QApplication::clipboard()->setText("kept");
    w().dgData->setCurrentIndex(w().dgData->model()->index(2, 0));
    w().mnuCopy[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    w().mnuCopy[0]->trigger();
    // The header and five records are six lines, joined by five breaks with none after the last.
    EXPECT_EQ(QApplication::clipboard()->text().count(QStringLiteral("\r\n")), 5);
}

// Sets beyond 32,767 samples are browsed to their last row; no notice.
TEST_F(DataPanel, AMillionRowsAreBrowsedToTheLastRow)
{
    Rows rows(1000000, std::vector<double>(10));
    // Each cell tells where it came from: the whole part is the row and the decimal the column.
    // Row 999999 with column 9 is 999999.9, which the grid shows in its column 10.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 10; ++c) rows[r][c] = static_cast<double>(r) + static_cast<double>(c) / 10;
    auto f = baseRun(0);
    f.trainingSet(rows);
    open(writeRun(f, dir, "million.evx"));
    EXPECT_EQ(w().dgData->model()->rowCount(), 1000000);
    // The click gives the grid the focus and a current cell, so that Ctrl+End acts on it.
    QTest::mouseClick(w().dgData->viewport(), Qt::LeftButton, {}, w().dgData->visualRect(w().dgData->model()->index(0, 1)).center());
    QTest::keyClick(w().dgData, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    const int top = w().dgData->verticalScrollBar()->value();
    EXPECT_EQ(w().dgData->verticalScrollBar()->maximum(), top);
    // rowAt gives a negative number where no row is drawn. Probing two pixels above the lower edge
    // therefore shows that rows reach down to the bottom of the view, and the text compared stays
    // empty if they do not.
    EXPECT_EQ(w().dgData->rowAt(w().dgData->viewport()->height() - 2) >= 0 ? cell(999999, 0) : QString(), "1000000");
    EXPECT_EQ(cell(999999, 10), QString::fromStdString(tal4test::local("999999.9")));
    EXPECT_TRUE(prompts->texts.empty());
    // The charts follow: they start at the first row in view.
    EXPECT_EQ(panel->FirstRow(), top + 1);
    const auto shown = series(0);
    ASSERT_FALSE(shown.empty());
    // The scroll bar counts rows from 0, and column 0 of the data holds the row's own number. The
    // first charted value therefore equals the bar's value, while FirstRow and the tooltip count
    // from 1.
    EXPECT_DOUBLE_EQ(shown.front(), top);
    EXPECT_EQ(chart(0).ToolTipText(), QStringLiteral(" Rows %1 to 1000000 ").arg(top + 1));
    w().dgData->verticalScrollBar()->setValue(500000);
    EXPECT_DOUBLE_EQ(series(0).front(), 500000);
    // The bar at 500000 puts record 500001 on top, and the chart takes 100 records from there.
    EXPECT_EQ(chart(0).ToolTipText(), " Rows 500001 to 500100 ");
}

// ---- the charts -------------------------------------------------------------------------

TEST_F(DataPanel, ChartsFollowTheFirstRowWithinTheirMaximum)
{
    // Set before open(), because the panel has to find the limit when it fills its charts.
    settings->set("Data.Charts.0.MaxRows.FF", "50");
    open(cancerRun(dir, 500));
    EXPECT_EQ(chart(0).ToolTipText(), " Rows 1 to 50 ");
    EXPECT_EQ(chart(0).RowCount(), 50);
    EXPECT_EQ(series(0).size(), 50u);
    // The value 479 puts record 480 on top. From there to 500 are 21 records, fewer than the limit
    // of 50, so the chart's rows from 22 on are empty.
    w().dgData->verticalScrollBar()->setValue(479);
    EXPECT_EQ(chart(0).ToolTipText(), " Rows 480 to 500 ");
    EXPECT_EQ(series(0).size(), 21u);
    EXPECT_TRUE(chart(0).isNull(22, 1));
    EXPECT_DOUBLE_EQ(series(0).front(), readCsv(kCancer, 1)[479][0]);
}

TEST_F(DataPanel, TheChartMenuCopiesTheChartRightClicked)
{
    open(longleyRun(dir));
    auto* second = w().chrtSamples[1];
    // The menu pops up at the mouse; Copy is chosen from it.
    QTest::mouseClick(second, Qt::RightButton, {}, second->rect().center());
    EXPECT_TRUE(w().ctxChart->isVisible());
    // The action is triggered after the menu has closed, so the panel must still remember which
    // chart was right-clicked.
    w().ctxChart->close();
    // An image left from an earlier copy could otherwise pass for this one.
    QApplication::clipboard()->clear();
    w().mnuChart[0]->trigger();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), second->size());
    // The second chart's picture, not the first's.
    const auto rgb = [](const QImage& i) { return i.convertToFormat(QImage::Format_RGB32); };
    // QImage compares formats as well as pixels, so both pictures are brought to one format first.
    EXPECT_EQ(rgb(copied), rgb(second->renderImage()));
    EXPECT_NE(rgb(copied), rgb(w().chrtSamples[0]->renderImage()));
}

TEST_F(DataPanel, ViewListsNameTheTrainingColumns)
{
    // Labels x1, x2 and y.
    auto f = baseRun(0);
    f.trainingSet(Rows{{1, 2, 3}, {2, 3, 5}, {4, 1, 5}});
    const std::string path = writeRun(f, dir, "xy.evx");
    addLabels(path, 1, {"x1", "x2", "y"});
    open(path);
    QStringList first, second;
    for (int i = 0; i < w().cmbChartView[0]->count(); ++i) first << w().cmbChartView[0]->itemText(i);
    for (int i = 0; i < w().cmbChartView[1]->count(); ++i) second << w().cmbChartView[1]->itemText(i);
    EXPECT_EQ(first, (QStringList{"x1", "x2", "y"}));
    // The second list pairs each input with the target, so it is one entry shorter than the first,
    // which also names the target itself.
    EXPECT_EQ(second, (QStringList{"x1 vs y", "x2 vs y"}));
    EXPECT_EQ(w().lblChart[0]->text(), "Distribution:");
    // Without labels: the pattern resource and "Dependent Variable".
    open(irisRun(dir));
    EXPECT_EQ(w().cmbChartView[0]->itemText(0), "d0");
    // The first list writes the unlabelled target out in full, while the pairs in the second list
    // use the short form.
    EXPECT_EQ(w().cmbChartView[0]->itemText(4), "Dependent Variable");
    EXPECT_EQ(w().cmbChartView[1]->itemText(3), "d3 vs D.V.");
}

TEST_F(DataPanel, TheClassFixesTheYRangeFromItsKeys)
{
    open(irisRun(dir));
    // Held as a reference, so the checks after each change of view read the axis as it then
    // stands.
    auto& y = chart(0).Plot().Axis(ChartControl::AxisId::Y);
    w().cmbChartView[0]->setCurrentIndex(4);
    EXPECT_FALSE(y.Values.Auto);
    // The class axis is fixed from 0 to 1 with 0.2 to spare at either end, whatever rows are in
    // view.
    EXPECT_DOUBLE_EQ(y.Values.Maximum, 1.2);
    EXPECT_DOUBLE_EQ(y.Values.Minimum, -0.2);
    w().cmbChartView[0]->setCurrentIndex(0);
    // An input: the range from the data again (1 % margin).
    EXPECT_NEAR(y.Values.Maximum, 7.0 * 1.01, 1e-9);  // the first 100 rows in view
}

TEST_F(DataPanel, ViewBoxesKeepTheirWidthAndWidenOnlyTheirDropDownList)
{
    open(longleyRun(dir));
    QComboBox& box = *w().cmbChartView[1];
    // A column label far longer than the box (the list holds the set's labels).
    const QString longLabel = QStringLiteral("Gross national product deflator vs total employment");
    box.addItem(longLabel, 1);
    // One pixel wider than open() made it, because a resize to the same size would not lay the
    // panel out again.
    w().resize(1001, 700);  // laid out again with the long entry
    QApplication::processEvents();
    EXPECT_EQ(box.width(), 200) << "the layout's 3000 twips";
    EXPECT_EQ(w().cmbChartView[0]->width(), 200);
    QTest::mouseClick(&box, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(box.view()->isVisible());
    // The list must hold the text's length less two characters, in average character widths: the
    // label has 51 characters, so 49 widths, far more than the box offers.
    const int expected =
        (static_cast<int>(longLabel.size()) - 2) * DataParts::ComboBoxAPI::GetAverageCharWidth(*box.window());
    EXPECT_GE(box.view()->width(), expected);
    EXPECT_GT(box.view()->width(), box.width());
    qlmtest::screenshot(*box.view()->window(), "data-panel-wide-view-list-" + QGuiApplication::platformName().toStdString());
    box.hidePopup();
    EXPECT_EQ(box.width(), 200);
}

TEST_F(DataPanel, ClassificationChartsLabelTheirValuesWithOneDecimalInTheUsersSeparator)
{
    // The separator is shared by the whole process. Restoring it in a destructor also covers the
    // case that the test is left early.
    struct Reset {
        ~Reset() { TAL4BaseControl::NumericValidationHelpers::SetDecimalSeparator(""); }
    } reset;
    for (const char* separator : {",", "."}) {
        // Set before open(), since the panel builds its label formats while it loads the run.
        TAL4BaseControl::NumericValidationHelpers::SetDecimalSeparator(separator);
        open(irisRun(dir));
        const QString oneDecimal = QStringLiteral("0") + QLatin1String(separator) + QStringLiteral("0");
        auto& first = chart(0).Plot().Axis(ChartControl::AxisId::Y);
        auto& second = chart(1).Plot().Axis(ChartControl::AxisId::Y);
        // The format depends on what a chart shows. The first chart starts with an input and keeps
        // the general form; the second already plots the class, so it has one decimal from the
        // start.
        EXPECT_EQ(first.LabelFormat, QString()) << "an input's distribution in the general form";
        EXPECT_EQ(second.LabelFormat, oneDecimal);
        w().cmbChartView[0]->setCurrentIndex(4);  // the class
        EXPECT_EQ(first.LabelFormat, oneDecimal);
        EXPECT_EQ(ChartControl::axisLabelText(first.Values.Minimum, first.LabelFormat),
                  QStringLiteral("-0") + QLatin1String(separator) + QStringLiteral("2"));
        w().cmbChartView[1]->setCurrentIndex(1);
        EXPECT_EQ(second.LabelFormat, oneDecimal) << "the same after another view";
        w().cmbChartView[0]->setCurrentIndex(0);
        EXPECT_EQ(first.LabelFormat, QString());
    }
    w().cmbChartView[0]->setCurrentIndex(4);
    qlmtest::screenshot(w(), "data-panel-classification-charts-" + QGuiApplication::platformName().toStdString());
}

// As a fresh process starts, before any real-number key filter has run: the
// one-decimal labels of a classification run's class chart take the user's
// separator all the same ("0,0 ... 1,0" under de_DE, "0.0 ... 1.0" under C).
TEST_F(DataPanel, ClassificationChartLabelsTakeTheUsersSeparatorFromTheStart)
{
    TAL4BaseControl::NumericValidationHelpers::SetDecimalSeparator("");  // as no filter had run
    open(irisRun(dir));
    w().cmbChartView[0]->setCurrentIndex(4);  // the class
    const auto& y = chart(0).Plot().Axis(ChartControl::AxisId::Y);
    EXPECT_EQ(ChartControl::axisLabelText(0.0, y.LabelFormat), QString::fromStdString(qlmtest::local("0.0")));
    EXPECT_EQ(ChartControl::axisLabelText(1.0, y.LabelFormat), QString::fromStdString(qlmtest::local("1.0")));
    EXPECT_EQ(ChartControl::axisLabelText(0.5, chart(1).Plot().Axis(ChartControl::AxisId::Y).LabelFormat),
              QString::fromStdString(qlmtest::local("0.5")));
}

TEST_F(DataPanel, LogicSynthesisColoursSwitchToTheDependentVariable)
{
    open(multiplexerRun(dir));
    // A reference to the colour in the chart itself, so the second check sees what the change of
    // view has done to it.
    auto& pen = chart(0).Plot().SeriesCollection(1).SeriesPen.Color;
    EXPECT_EQ(std::make_tuple(pen.Red, pen.Green, pen.Blue), std::make_tuple(31, 119, 180));
    // The last entry of the list is the output. Choosing it turns the series from blue to red.
    w().cmbChartView[0]->setCurrentIndex(w().cmbChartView[0]->count() - 1);
    EXPECT_EQ(std::make_tuple(pen.Red, pen.Green, pen.Blue), std::make_tuple(214, 39, 40));
    // Both series of the second chart: the input and the output.
    EXPECT_EQ(series(2, 1).size(), 64u);
    EXPECT_EQ(series(2, 2).size(), 64u);
}

TEST_F(DataPanel, AOneColumnSetHidesTheSecondChart)
{
    open(sunspotRun(dir));
    clickTab(1);
    EXPECT_FALSE(panel->ChartShown(1));
    EXPECT_FALSE(w().chrtSamples[1]->isVisible());
    EXPECT_TRUE(w().cmbFakeChartView->isVisible());
    EXPECT_EQ(chart(1).ToolTipText(), "");
    // With no second chart the first one takes the full width less 100 twips. The tolerance of 15
    // twips is one pixel of rounding.
    EXPECT_NEAR(w().chrtSamples[0]->width() * 15, w().geometry.tcData.Width - 100, 15);
}

// ---- events and commands ------------------------------------------------------------------

TEST_F(DataPanel, TheSamplesBoxChecksWhatIsTyped)
{
    open(irisRun(dir));
    typeSamples("150");
    EXPECT_TRUE(prompts->texts.empty());
    EXPECT_EQ(host->count("SamplesChanged"), 3);  // 1, 15, 150: one change a key
    typeSamples("151");
    ASSERT_FALSE(prompts->texts.empty());
    EXPECT_EQ(prompts->texts.back(), "Invalid number of samples. It must not be greater than 150.");
    // The box falls back to the largest allowed number and not to the 15 that stood there before
    // the last key.
    EXPECT_EQ(w().txtSamples->text(), "150");
    prompts->texts.clear();
    w().txtSamples->setText("00");  // pasted
    EXPECT_EQ(prompts->texts, std::vector<std::string>{"Invalid samples value."});
    EXPECT_EQ(w().txtSamples->text(), "150");
    // Letters are dropped as they are typed; backspace works.
    typeSamples("1a2b");
    EXPECT_EQ(w().txtSamples->text(), "12");
    QTest::keyClick(w().txtSamples, Qt::Key_Backspace);
    EXPECT_EQ(w().txtSamples->text(), "1");
    EXPECT_EQ(panel->SampleCount(), 1);
    // The grid follows the box at once, without a separate command to apply the number.
    EXPECT_EQ(w().dgData->model()->rowCount(), 1);
}

TEST_F(DataPanel, ResetWritesTheSamplesIntoTheRunFile)
{
    const std::string path = irisRun(dir);
    open(path);
    typeSamples("40");
    // The 40 samples are saved to the file first. The run is not saved again after the click, so
    // the 150 read back shows that Reset itself writes to the file.
    qlm::Variant p(run->Path()), what(0);
    run->Save(p, what);
    QTest::mouseClick(w().cmdReset, Qt::LeftButton);
    EXPECT_EQ(w().txtSamples->text(), "150");
    auto reopened = runcontrol_test::loadRun(run->Path());
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("data#train_Samples", *reopened), 150);
}

// ---- data-set change with the real change wizard -----------------------------------------

TEST_F(DataPanel, AddingATestingSetAddsTheTab)
{
    open(longleyRun(dir, false));
    auto form = std::make_shared<ScriptedForm>();
    const Rows rows = longley();
    // The wizard hands over the loaded set at index 1, even though it is a testing set, type 2.
    // These are the four records that longleyRun left out.
    form->sets[1] = memorySet(Rows(rows.begin() + 12, rows.end()), 2);
    TAL4RunWiz::SetWizardFormFactory([form] { return form; });
    // A click on the only tab asks; Yes starts the change.
    answerSourceKind(1);
    clickTab(0);
    EXPECT_EQ(prompts->texts.front(), "This run does not have a testing set. Do you want to add one?");
    // Source 1 is the kind picked in the dialog, and the set is announced as an addition because
    // the run has none yet.
    EXPECT_EQ(form->calls, (std::vector<std::string>{"source 1", "set 2 adding"}));
    EXPECT_EQ(w().tabStrip->count(), 2);
    EXPECT_EQ(w().tabStrip->currentIndex(), 1);
    EXPECT_EQ(host->count("AddedTestingSet"), 1);
    EXPECT_TRUE(w().cmdRemoveDataSet->isEnabled());
    EXPECT_TRUE(run->ContainsSet(2));
    EXPECT_EQ(w().txtSamples->text(), "4");
    // The kind chosen with OK is remembered.
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Data", "LastDataSource", qlm::Variant(0)), "1");

    // Removal: one tab again, the remove button off.
    QTest::mouseClick(w().cmdRemoveDataSet, Qt::LeftButton);
    EXPECT_FALSE(run->ContainsSet(2));
    EXPECT_EQ(w().tabStrip->count(), 1);
    EXPECT_EQ(panel->Status(), "1");
    EXPECT_FALSE(w().cmdRemoveDataSet->isEnabled());
    EXPECT_EQ(host->count("DeletedTestingSet"), 1);
}

TEST_F(DataPanel, RestoreWithChangeOnARunWithoutTestingSetStartsAdding)
{
    const std::string path = longleyRun(dir, false);
    // Does not use open(): the panel is restored without Init or show before it, so the request to
    // change has to work on a panel that nobody has touched yet.
    run = runcontrol_test::loadRun(path);
    panel = std::make_shared<ctlData>();
    panel->SetPanelHost(host);
    auto form = std::make_shared<ScriptedForm>();
    // The wizard is left without finishing, so the run must end as it began, with one tab and the
    // training set selected.
    form->finishes = false;
    TAL4RunWiz::SetWizardFormFactory([form] { return form; });
    answerSourceKind(0);
    // The text names the set and asks for a change. Restore opens the dialog by itself, so the
    // factory and the answer are in place before it is called.
    restore("2@CHANGE");
    EXPECT_EQ(w().tabStrip->currentIndex(), 0);
    EXPECT_EQ(form->calls, (std::vector<std::string>{"source 0", "set 2 adding"}));
    EXPECT_EQ(w().tabStrip->count(), 1);
}

TEST_F(DataPanel, AWiderTrainingSetBreaksConsistencyAndDropsTheTestingTab)
{
    open(longleyRun(dir));
    auto form = std::make_shared<ScriptedForm>();
    // Iris has five columns where longley has seven, so the testing set of the run no longer fits
    // the new training set and is dropped with its tab.
    form->sets[1] = memorySet(readCsv(kIris, 1), 1);
    TAL4RunWiz::SetWizardFormFactory([form] { return form; });
    answerSourceKind(0);
    QTest::mouseClick(w().cmdChangeSet, Qt::LeftButton);
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);
    EXPECT_EQ(host->count("DataSetChanged"), 1);
    EXPECT_EQ(w().tabStrip->count(), 1);
    EXPECT_EQ(w().txtSamples->text(), "150");
    // The five data columns and the column of row numbers.
    EXPECT_EQ(w().dgData->model()->columnCount(), 6);
    EXPECT_EQ(w().cmbChartView[0]->count(), 5);
    // The controls must be usable again once the change is over.
    for (QWidget* c : {w().frGeneral, w().frControls, w().frChangeSet, w().tcData}) EXPECT_TRUE(c->isEnabled());
}

TEST_F(DataPanel, CancelKeepsTheRememberedKindAndAFailedChangeEnablesTheControls)
{
    open(longleyRun(dir));
    auto form = std::make_shared<ScriptedForm>();
    TAL4RunWiz::SetWizardFormFactory([form] { return form; });
    // Picks the other kind and then cancels. The wizard must not start, and the registry must
    // still hold the "0" from SetUp.
    answerSourceKind(1, false);
    QTest::mouseClick(w().cmdChangeSet, Qt::LeftButton);
    EXPECT_TRUE(form->calls.empty());
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Data", "LastDataSource", qlm::Variant(0)), "0");
    // A wizard that cannot be made: reported, and the controls come back.
    TAL4RunWiz::SetWizardFormFactory([]() -> std::shared_ptr<TAL4RunWiz::IWizardForm> {
        // Makes the factory throw, so the change breaks off after the dialog was answered. The
        // loop below checks that the controls come back on this path too.
        qlm::raise(429, "test", "no form");
    });
    answerSourceKind(0);
    QTest::mouseClick(w().cmdChangeSet, Qt::LeftButton);
    for (QWidget* c : {w().frGeneral, w().frControls, w().frChangeSet, w().tcData,
                       static_cast<QWidget*>(w().cmbChartView[0]), static_cast<QWidget*>(w().cmbChartView[1])})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(DataPanel, ATimeSeriesChangeAsksForTheSeriesAndCountsBothSets)
{
    open(sunspotRun(dir));
    clickTab(1);
    std::vector<double> series;
    // Takes the whole file this time, while the run holds only the first 300 values, so the number
    // of samples changes in both sets.
    for (const auto& r : readCsv(kSunspots, 1)) series.push_back(r[1]);
    Rows original, transformed;
    for (double v : series) original.push_back({v});
    for (std::size_t i = 0; i + 4 < series.size(); ++i)
        transformed.push_back({series[i], series[i + 1], series[i + 2], series[i + 3], series[i + 4]});
    auto form = std::make_shared<ScriptedForm>();
    form->sets[1] = memorySet(original, 2);
    // The series reshaped as the wizard's form reshapes it: embedding 4, delay 1.
    form->sets[2] = memorySet(original, 2);
    // The reshaping works from these properties, so they are set before FormatDataAs is called.
    form->sets[2]->SetProperty("4", "EmbeddingDimension");
    form->sets[2]->SetProperty("1", "DelayTime");
    form->sets[2]->SetProperty("0", "TestingSamples");
    ASSERT_TRUE(form->sets[2]->FormatDataAs(1));
    TAL4RunWiz::SetWizardFormFactory([form] { return form; });
    answerSourceKind(0);
    QTest::mouseClick(w().cmdChangeSet, Qt::LeftButton);
    // The run already has its original series, so the set is changed and not added.
    EXPECT_EQ(form->calls, (std::vector<std::string>{"source 0", "set 2"}));
    EXPECT_TRUE(errors->handled.empty());
    // An embedding of 4 with a delay of 1 uses up four values, so the training set is four records
    // shorter than the series.
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("data#train_Samples", *run),
              static_cast<std::int32_t>(transformed.size()));
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("data#test_Samples", *run),
              static_cast<std::int32_t>(series.size()));
    EXPECT_EQ(w().txtSamples->text(), QString::number(series.size()));
    // A changed length is reported as broken consistency alone, not as a plain data-set change as
    // well.
    EXPECT_EQ(host->count("DataSetChanged"), 0);
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);  // the series' length changed
}

// ---- layout -----------------------------------------------------------------------------

TEST(DataPanelLayout, TheNumbersOfA10000By8000Panel)
{
    const std::array<double, 2> captions{1000, 600};
    auto g = TAL4BaseControl::ArrangeDataPanel(DataPanelGeometry::design(), 10000, 8000, true, true, captions);
    // The width is 10000 less 250. With charts the frame gets half the height less 100, so 4000 -
    // 100 = 3900; without them, in the last case below, it gets 8000 - 100 = 7900.
    EXPECT_DOUBLE_EQ(g.tcData.Width, 9750);
    EXPECT_DOUBLE_EQ(g.tcData.Height, 3900);
    // The charts share 9650, the frame's width less 100. With a gap of 100 between them each gets
    // (9650 - 100) / 2 = 4775, and a single chart gets all 9650.
    EXPECT_DOUBLE_EQ(g.chart[0].Width, 4775);
    EXPECT_DOUBLE_EQ(g.chart[0].Height, 3500);
    EXPECT_DOUBLE_EQ(g.chart[0].Top, g.tcData.Top + 3900 + 350);
    EXPECT_EQ(g.chart[1].Width, 4775);
    EXPECT_DOUBLE_EQ(g.chart[1].Left, g.chart[0].Left + 4775 + 100);
    EXPECT_EQ(g.chart[2], g.chart[1]);
    EXPECT_DOUBLE_EQ(g.dgData.Width, 9620);
    // The caption's text is 1000 wide and its label gets 50 more. The view box follows 150 after
    // it.
    EXPECT_DOUBLE_EQ(g.caption[0].Width, 1050);
    EXPECT_DOUBLE_EQ(g.view[0].Left, g.caption[0].Left + 1050 + 150);
    // Scroll bars 40 inside the grid's edges; the corner box between them.
    EXPECT_DOUBLE_EQ(g.vsData.Left + g.vsData.Width, g.dgData.Left + g.dgData.Width - 40);
    EXPECT_DOUBLE_EQ(g.hsData.Top + g.hsData.Height, g.dgData.Top + g.dgData.Height - 40);
    EXPECT_DOUBLE_EQ(g.picIntersection.Left, g.hsData.Left + g.hsData.Width);

    g = TAL4BaseControl::ArrangeDataPanel(DataPanelGeometry::design(), 10000, 8000, true, false, captions);
    EXPECT_DOUBLE_EQ(g.chart[0].Width, 9650);
    EXPECT_EQ(g.cmbFakeChartView.Left, g.view[0].Left);
    EXPECT_EQ(g.cmbFakeChartView.Top, g.view[0].Top);

    const auto design = DataPanelGeometry::design();
    g = TAL4BaseControl::ArrangeDataPanel(design, 10000, 8000, false, false, captions);
    EXPECT_DOUBLE_EQ(g.tcData.Height, 7900);
    // Hidden charts are not arranged at all and keep the place they have in the design.
    EXPECT_EQ(g.chart[0], design.chart[0]);
}

// ---- pictures ---------------------------------------------------------------------------

TEST_F(DataPanel, DataPanelPicturesOfEveryCategory)
{
    // The four runs are written up front into one directory, which works because each has a file
    // name of its own.
    const std::pair<std::string, std::string> runs[] = {{"ff", longleyRun(dir)},
                                                        {"cl", irisRun(dir)},
                                                        {"ts", sunspotRun(dir)},
                                                        {"ls", multiplexerRun(dir)}};
    // Pictures taken under xcb get a prefix, so they do not overwrite those made on another
    // platform.
    const std::string kind = QGuiApplication::platformName() == "xcb" ? "xvfb-" : "";
    for (const auto& [name, path] : runs) {
        open(path);
        w().resize(1100, 760);
        QApplication::processEvents();
        qlmtest::screenshot(w(), "data-panel-" + kind + name);
        EXPECT_TRUE(w().chrtSamples[0]->isVisible());
        EXPECT_GT(w().dgData->model()->rowCount(), 0);
    }
    open(runs[2].second);
    clickTab(1);
    qlmtest::screenshot(w(), "data-panel-" + kind + "ts-original");
}
