// The scoring evaluator over a real script control (a stub evxModel and the
// model program of the real Javascript grammar), and the scoring panel
// driven as a person drives it: a text file of scikit-learn's Boston
// records scored with a model the real engine tests, the start checks and
// their messages, the output-file questions, Stop, the grid limit, the
// settings in the run, logic values, the matrix layout, Copy and pictures.
#include "CodeRuns.h"
#include "EngineOutputs.h"
#include "Fakes.h"
#include "RunControl.h"
#include "TabLook.h"
#include "TestSettings.h"

#include "TAL4BaseControl/engine/DLLcomm.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/scoring/ScoringHelpers.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/engine/TestTarget.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/scoring/ctlScoring.h"

#include "DataParts/DataSelector.h"
#include "DataParts/DataSetBrowser.h"
#include "DataParts/DataTree.h"
#include "DataParts/LargeSetBrowser.h"
#include "DataParts/LargeSetBrowserWindow.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/DataSourceItems.h"
#include "TAL4Utilities/ControlsShared.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "qlmtest/DatabaseServers.h"
#include "GridControl/RecordGrid.h"
#include "ScriptControl/ScriptControl.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"
#include "TAL4objs/Run.h"
#include "qlm/NumberForm.h"
#include "qlmtest/TestSupport.h"
#include "qlmtest/UserActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <tuple>

#include <unistd.h>

using TAL4BaseControl::ctlScoring;
using TAL4BaseControl::LogisticScoring;
namespace sh = TAL4BaseControl::ScoringHelpers;
namespace fs = std::filesystem;

namespace {

// ---- evaluator ------------------------------------------------------------------------------

// s = d0 + 10 d1 + 100 d2 ...: every input's place shows in the result.
const char* const kStub =
    "var terminals;\r\nfunction evxModel(d) {\r\n terminals = d; var s = 0;\r\n"
    " for (var i = 0; i < d.length; i++) s += d[i] * Math.pow(10, i);\r\n return s;\r\n}\r\n";

// Puts fixed numbers in place of a real logistic analysis, so a test can tell the extra output
// fields at a glance. The fixture hands the same object to the panel and to the test, which can
// then flip `ready` or read `inits` while the panel lives.
class FixedLogistic : public LogisticScoring {
public:
    bool ReadyForScoring(const std::shared_ptr<TAL4objs::Run>&) override { return ready; }
    void InitLRScoring(const std::shared_ptr<TAL4objs::Run>&) override { ++inits; }
    // Only a value above zero counts as positive: 2 gives p1 0.75, p0 0.25 and class 1, while 0
    // and negative values give 0.25, 0.75 and class 0. Both probabilities are exact in binary, so
    // their text in the output has no rounding tail.
    void GetLRScoring(double value, double& p0, double& p1, std::int32_t& likely) override
    {
        p1 = value > 0 ? 0.75 : 0.25;
        p0 = 1 - p1;
        likely = value > 0 ? 1 : 0;
    }
    // Set to false to make the panel refuse a logistic run; it is read at each call, so a change
    // takes effect without opening the panel again.
    bool ready = true;
    // Counts the set-ups, so a test can prove that one scoring run prepares the analysis once and
    // a refused run not at all.
    int inits = 0;
};

// Works on its own copy of the text, taken by value, so the caller's string stays as it was and
// can be compared afterwards.
std::string replaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// Builds a record from literals and keeps two kinds of nothing apart: nullptr becomes an absent
// value, a database NULL, while "" becomes a field that is present but empty. The evaluator marks
// the first NULL SAMPLE and the second INVALID SAMPLE.
sh::ScoringRecord record(std::initializer_list<const char*> fields)
{
    sh::ScoringRecord r;
    for (const char* f : fields) r.emplace_back(f ? std::optional<std::string>(f) : std::nullopt);
    return r;
}

// Gives each caller a script control of its own with the code already loaded. The code has to
// define evxModel before the control goes to EvaluateRecord, which scores by calling that
// function.
std::shared_ptr<ScriptControl::IScriptControl> engineWith(const std::string& code)
{
    auto engine = ScriptControl::create();
    engine->AddCode(code);
    return engine;
}

// One row of the table below. `count` is the number of variables the model expects and may differ
// on purpose from the number of fields in `values`; `line` is the whole output line, not the score
// that EvaluateRecord returns.
struct EvalCase {
    const char* name;
    std::int32_t count;
    sh::ScoringRecord values;
    bool includeInputs;
    std::string line;
};

// Runs every case through one engine and then scores a known good record, so each case is checked
// twice: for its own line and for leaving the model unharmed.
TEST(ScoringEvaluator, LinesAndMarkersOfTheStubModel)
{
    // Expected scores follow from the stub's place values: "1,5" and "2" give 1.5 + 2 * 10 = 21.5,
    // and " 2 " with "1e1" gives 2 + 10 * 10 = 102. With inputs included, a record of the wrong
    // length is cut or filled with empty fields to the model's count, so the marker stands in the
    // same column as a score would.
    const std::vector<EvalCase> cases = {
        {"one variable", 1, record({"5"}), true, "5;5"},
        {"one variable, output only", 1, record({"5"}), false, "5"},
        {"decimal commas are read as points and kept in the line", 2, record({"1,5", "2"}), true, "1,5;2;21.5"},
        {"grouping is no number", 1, record({"1,234.5"}), true, "1,234.5;#ERROR: INVALID SAMPLE"},
        {"an empty field", 2, record({"", "2"}), true, ";2;#ERROR: INVALID SAMPLE"},
        {"four fields for three variables", 3, record({"1", "2", "3", "4"}), true,
         "1;2;3;#ERROR: INVALID NUMBER OF INDEPENDENT VARIABLES"},
        {"two fields for three variables", 3, record({"1", "2"}), true,
         "1;2;;#ERROR: INVALID NUMBER OF INDEPENDENT VARIABLES"},
        {"a failure without inputs is the marker alone", 3, record({"1", "2"}), false,
         "#ERROR: INVALID NUMBER OF INDEPENDENT VARIABLES"},
        {"code in a field does not run", 2, record({"1);throw 0;(", "2"}), true, "1);throw 0;(;2;#ERROR: INVALID SAMPLE"},
        {"a field cannot redefine the model", 1, record({"evxModel = function () { return 666; }"}), false,
         "#ERROR: INVALID SAMPLE"},
        {"a database NULL", 2, record({"1", nullptr}), true, "1;;#ERROR: NULL SAMPLE"},
        {"a logic word left invalid", 1, record({sh::kInvalidSample}), true, "INVALID SAMPLE;#ERROR: INVALID SAMPLE"},
        {"surrounding blanks are allowed, exponents too", 2, record({" 2 ", "1e1"}), false, "102"},
    };
    // One engine serves all cases on purpose. If a field ran as code or replaced evxModel, the
    // damage would stay in the engine and spoil the control score that follows; a new engine for
    // each case would hide it.
    auto engine = engineWith(kStub);
    for (const auto& c : cases) {
        sh::EvaluateOptions o;
        o.count = c.count;
        o.includeInputs = c.includeInputs;
        o.separator = ";";
        std::string line;
        // The last argument receives the full line, inputs and all. The argument before it is the
        // logistic scoring, and null there leaves the model's output as the only result field.
        sh::EvaluateRecord(o, c.values, *engine, nullptr, nullptr, &line);
        EXPECT_EQ(line, c.line) << c.name;
        // The next record scores right whatever the last one held.
        o.count = 2;
        o.includeInputs = false;
        // The control record scores 3 + 4 * 10 = 43. Here the returned text is compared, which
        // holds the result alone.
        EXPECT_EQ(sh::EvaluateRecord(o, record({"3", "4"}), *engine, nullptr, nullptr, &line), "43") << c.name;
    }
}

// The small model has one branch for each outcome: 11 is above 10 and returns null, -1 throws, and
// 1 gives a third. A null result shares the marker of a NULL input, and a script exception that of
// an unreadable field, so neither leaves EvaluateRecord as a C++ exception.
TEST(ScoringEvaluator, NullResultsScriptErrorsAndThePrefix)
{
    auto engine = engineWith("function evxModel(d) { if (d[0] < 0) throw new Error('no'); return d[0] > 10 ? null : d[0] / 3; }");
    sh::EvaluateOptions o;
    o.count = 1;
    o.separator = "|";
    std::string line;
    EXPECT_EQ(sh::EvaluateRecord(o, record({"11"}), *engine, nullptr, nullptr, &line), "#ERROR: NULL SAMPLE");
    EXPECT_EQ(sh::EvaluateRecord(o, record({"-1"}), *engine, nullptr, nullptr, &line), "#ERROR: INVALID SAMPLE");
    o.prefix = "id7";
    // A third is written with fifteen significant digits. The prefix shows in the line only, never
    // in the returned score; the inputs are absent because includeInputs was left at its default.
    EXPECT_EQ(sh::EvaluateRecord(o, record({"1"}), *engine, nullptr, nullptr, &line), "0.333333333333333");
    EXPECT_EQ(line, "id7|0.333333333333333");
    sh::EvaluateRecord(o, record({"-1"}), *engine, nullptr, nullptr, &line);
    EXPECT_EQ(line, "#ERROR: INVALID SAMPLE") << "a failed line carries no prefix";
}

// The order of the fields is output, probability of 1, probability of 0, class: input 2 makes the
// stub return 2, and FixedLogistic turns that into 0.75, 0.25 and 1. A field that is no number
// ends in the single marker, with no probabilities after it.
TEST(ScoringEvaluator, LogisticLinesHaveFourFieldsAndFailuresOne)
{
    auto engine = engineWith(kStub);
    FixedLogistic lr;
    sh::EvaluateOptions o;
    o.count = 1;
    o.separator = ";";
    std::string line;
    sh::EvaluateRecord(o, record({"2"}), *engine, nullptr, &lr, &line);
    EXPECT_EQ(line, "2;0.75;0.25;1");
    sh::EvaluateRecord(o, record({"x"}), *engine, nullptr, &lr, &line);
    EXPECT_EQ(line, "#ERROR: INVALID SAMPLE");
}

// ConvertLogicValues rewrites the record in place. Numbers equal to 0 or 1 and the words true and
// false, in either case and with blanks around them, become "0" or "1"; all else becomes the
// invalid text, which EvaluateRecord later refuses. NULL must stay NULL, or its own marker would
// be lost.
TEST(ScoringEvaluator, LogicWords)
{
    sh::ScoringRecord r = record({"1", "0", "1.0", "TRUE", " false ", "2", "yes", nullptr});
    sh::ConvertLogicValues(r);
    EXPECT_EQ(r, record({"1", "0", "1", "1", "0", sh::kInvalidSample, sh::kInvalidSample, nullptr}));
}

// The text is read back only after Close, so buffered output cannot make the comparison fail. The
// two-byte character has to come out byte for byte, and every line, the last one too, ends in CR
// LF.
TEST(ScoringEvaluator, TheOutputFileIsCrLfAndReportsWhereItCannotWrite)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("out.txt");
    {
        TAL4BaseControl::ScoringOutputFile out;
        out.Open(path);
        out.WriteLine("a;b");
        out.WriteLine("\xC3\xA9");
        out.Close();
    }
    EXPECT_EQ(qlmtest::readFile(path), "a;b\r\n\xC3\xA9\r\n");
    TAL4BaseControl::ScoringOutputFile out;
    try {
        out.Open(dir.file("no/such/folder/out.txt"));
        FAIL() << "opened a file in a missing folder";
    } catch (const qlm::Error& e) {
        // The error number is what callers see: the panel test for a missing folder expects the
        // same 76 in the text given to the error handler.
        EXPECT_EQ(e.number(), 76);
    }
}

// ---- the real engine and grammar ----------------------------------------------------------------

// The Boston inputs as scikit-learn ships them: the column names, then the
// first count records' thirteen fields, exactly as written in the file.
std::string bostonInputsCsv(std::size_t count)
{
    // The first line of the shipped file comes before the column names and is thrown away. The
    // loop then takes count + 1 lines, names included, so 80 gives 81 lines. Blank lines are
    // skipped without being counted, a CR is dropped, and everything from the last comma on is
    // cut, which leaves the target out of the inputs.
    std::istringstream in(qlmtest::readFile("/usr/lib/python3/dist-packages/sklearn/datasets/data/boston_house_prices.csv"));
    std::string line, out;
    std::getline(in, line);
    for (std::size_t i = 0; i <= count && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        out += line.substr(0, line.rfind(',')) + "\n";
        ++i;
    }
    return out;
}

class ScoringModel : public coderuns::WithShippedServices {};

// Compares two independent paths to the same numbers: the model translated to script and run by
// the script control, and the outputs the engine gives for the run's own records. They agree only
// if the CSV's records are in the same order as the training records.
TEST_F(ScoringModel, TheTranslatedModelScoresAsTheEngineTestsIt)
{
    coderuns::CodeRun code(0);
    const std::string script = sh::TranslateModel(code.run);
    ASSERT_NE(script.find("evxModel"), std::string::npos);
    const std::vector<double> expected = qlmtest::engineOutputs(code.run);
    ASSERT_EQ(expected.size(), 80u);
    auto engine = engineWith(script);
    std::istringstream csv(bostonInputsCsv(80));
    std::string line;
    // Skips the column names, so that line i of the rest belongs to expected[i].
    std::getline(csv, line);
    sh::EvaluateOptions o;
    o.count = 13;
    o.separator = ",";
    for (std::size_t i = 0; std::getline(csv, line); ++i) {
        sh::ScoringRecord values;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) values.emplace_back(f);
        const auto got = qlm::number::parse(sh::EvaluateRecord(o, values, *engine, nullptr, nullptr));
        ASSERT_TRUE(got) << i;
        // The tolerance is relative for large values and absolute below 1: an expected 20 allows
        // 2e-11, an expected 0.001 allows 1e-12. Exact equality cannot be asked for, because the
        // score went through decimal text with a limited number of digits.
        EXPECT_NEAR(*got, expected[i], 1e-12 * std::max(1.0, std::fabs(expected[i]))) << i;
    }
}

// ---- the panel --------------------------------------------------------------------------------

class ScriptedPrompt : public CoreInterfaces::IPrompt {
public:
    // Answers in place of a person and keeps what was asked. Each call uses up one queued answer,
    // and an empty queue answers 1. Tests assign the whole queue before a start, so an answer left
    // over from a start that asked nothing cannot leak into a later question.
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string&) override
    {
        shown.push_back(text);
        styles.push_back(style);
        if (answers.empty()) return 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::string> shown;
    std::vector<std::int32_t> styles;
    std::deque<int> answers;
};

// Stands in for the panel's host: it writes down the names of the events in the order they arrive
// and can veto a start.
class EventLog : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray& args) override
    {
        events.push_back(event);
        // The host cancels by setting the event's first argument to true, which the panel reads
        // back after the call. The test for an empty list keeps the index valid.
        if (event == "BeforeScoringStarts" && cancel && !args.empty()) args[0] = qlm::Variant(true);
    }
    std::vector<std::string> events;
    // Stays in force until a test resets it, so each later start is vetoed too.
    bool cancel = false;
};

class ScoringPanel : public ::testing::Test {
protected:
    // Settings, resources, prompt, error recorder and logistic factory are all installed before
    // open() builds the panel, since the panel uses them from its set-up on. Installed later,
    // set-up errors would miss the recorder and texts would have no resources to come from.
    void SetUp() override
    {
        TAL4BaseControl::Engines::setFolder("");
        use = std::make_unique<tal4test::UsingSettings>(tal4test::Settings::fromFile(tal4test::appConfigPath()));
        auto res = qlm::createObjectAs<CoreInterfaces::IResources>("CoreObjects.Resources");
        res->Init("en-us");
        TAL4BaseControl::Library::setResources(res);
        prompt = std::make_shared<ScriptedPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
        errors = std::make_shared<fakes::ErrorRecorder>();
        TAL4BaseControl::Library::setErrorHandler(errors);
        logistic = std::make_shared<FixedLogistic>();
        // The lambda captures the fixture and returns the one shared object, so the test and the
        // panel see the same flags. Because it holds `this`, TearDown has to take it out again
        // before the fixture is gone.
        sh::setLogisticScoringFactory([this] { return logistic; });
        code = std::make_unique<coderuns::CodeRun>(0);
        events = std::make_shared<EventLog>();
        open(code->run);
        input = dir.file("boston.csv");
        write(input, bostonInputsCsv(80));
        output = dir.file("scored.txt");
    }
    // The panel goes first, while the run, the resources and the settings it works with still
    // stand. The global hooks are cleared next, so that nothing in them points at a finished test,
    // and the settings are given back last.
    void TearDown() override
    {
        panel.reset();
        code.reset();
        sh::setLogisticScoringFactory(nullptr);
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
        use.reset();
    }
    // Replaces the panel with a new one restored from the run, as opening the run file would.
    // State "1" brings up the text file tab and "0" the database tab. The host is set before
    // Restore, and the events are processed so that the layout is done before a test clicks or
    // measures.
    void open(const std::shared_ptr<TAL4objs::Run>& run, const std::string& state = "1")
    {
        panel = std::make_shared<ctlScoring>();
        panel->SetPanelHost(events);
        qlm::Variant unused;
        qlm::ObjectPtr r = run;
        std::string s = state;
        panel->Restore(unused, r, s);
        w().resize(1100, 720);
        w().show();
        QApplication::processEvents();
    }
    // Follows the current panel, so call it anew after open(); a reference kept from an earlier
    // call would point into a panel that has been destroyed.
    TAL4BaseControl::ScoringPanelWidget& w() { return *panel->panel(); }
    // Binary mode keeps the line ends exactly as the test spells them, LF or CR LF. An existing
    // file is replaced, and the temporary stream has closed it by the time the function returns.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // laidOut: a comma-separated file with records, which the selector lays
    // out as such under every locale (a decimal comma one too); an input it
    // cannot lay out (no records, no regular file) keeps what stood, and the
    // user picks the comma.
    void chooseInput(const std::string& path, bool laidOut = false)
    {
        // The injected chooser takes the place of the file dialog, which would wait for a person;
        // the rest of the way, from the button click on, is the real one.
        w().dsText->setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        QTest::mouseClick(w().dsText->cmdGetDbPath(), Qt::LeftButton);
        QComboBox* sep = w().dsText->cmbSep();
        if (laidOut) {
            // Checked before the comma is picked below; afterwards the check would pass even if
            // the selector had recognised nothing.
            EXPECT_EQ(sep->currentText().toStdString(), "Comma");
        }
        const int comma = sep->findText(QStringLiteral("Comma"));
        // Changes the box only if the entry exists and is not yet current, so an input that was
        // laid out correctly is not disturbed by a second change.
        if (comma >= 0 && sep->currentIndex() != comma) sep->setCurrentIndex(comma);
    }
    void chooseOutput(const std::string& path)
    {
        // Again only the dialog is replaced; the path reaches the panel through a click on its own
        // button.
        panel->setFileChooser([path](QWidget*) { return path; });
        QTest::mouseClick(w().cmdFileOutput, Qt::LeftButton);
    }
    void start() { QTest::mouseClick(w().cmdStart, Qt::LeftButton); }
    // Reads an output file line by line and checks the line ends on the way. A last line without
    // its end is caught as well, since it has no CR to strip.
    std::vector<std::string> lines(const std::string& path)
    {
        std::vector<std::string> out;
        std::istringstream in(qlmtest::readFile(path));
        for (std::string l; std::getline(in, l);) {
            EXPECT_FALSE(l.empty() || l.back() != '\r') << "CR LF line ends";
            if (!l.empty() && l.back() == '\r') l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    std::string resource(const std::string& key) { return TAL4BaseControl::Library::resources()->GetString(key); }
    // Fills one value into the message. Tests compare with the resource text instead of a copy of
    // it, so a reworded message does not break them, while a wrong key does.
    std::string resource(const std::string& key, const qlm::Variant& v)
    {
        return TAL4BaseControl::Library::resources()->GetStringFormat(key, {v});
    }

    qlmtest::TempDir dir;
    // Holds the settings in force for the test; changes made through it are seen by the panel
    // without touching the configuration file.
    std::unique_ptr<tal4test::UsingSettings> use;
    std::shared_ptr<ScriptedPrompt> prompt;
    std::shared_ptr<fakes::ErrorRecorder> errors;
    std::shared_ptr<FixedLogistic> logistic;
    std::unique_ptr<coderuns::CodeRun> code;
    // Outlives the panels, so the list runs on across several starts and open() calls unless a
    // test clears it.
    std::shared_ptr<EventLog> events;
    std::shared_ptr<ctlScoring> panel;
    std::string input, output;
};

// The whole path once, from the choice of a file to the copied grid, with each record's output
// compared to the engine's.
TEST_F(ScoringPanel, ATextFileIsScoredAsTheEngineTestsTheModel)
{
    EXPECT_EQ(panel->Status(), "1");
    EXPECT_EQ(w().tcMain->currentIndex(), 1);
    chooseInput(input, true);
    EXPECT_EQ(w().dsText->model().FileInfo(1), DataParts::DataSelectorModel::CountCaption(13)) << "columns";
    EXPECT_EQ(w().dsText->model().FileInfo(2), DataParts::DataSelectorModel::CountCaption(80)) << "records";
    chooseOutput(output);
    w().cmbSepOut->setCurrentIndex(2);  // Comma
    ASSERT_TRUE(w().cmdStart->isEnabled());
    start();
    EXPECT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
    const auto got = lines(output);
    // The header line and 80 records.
    ASSERT_EQ(got.size(), 81u);
    const std::vector<double> expected = qlmtest::engineOutputs(code->run);
    ASSERT_EQ(expected.size(), 80u);
    std::istringstream csv(bostonInputsCsv(80));
    std::string header;
    // Taking the header off here lets each getline in the loop fetch the inputs that belong to
    // got[i]. The engine's list has no header, hence the index i - 1 further down.
    std::getline(csv, header);
    EXPECT_EQ(got[0], header + ",Output");
    for (std::size_t i = 1; i < got.size(); ++i) {
        std::string inputs;
        std::getline(csv, inputs);
        // The inputs must appear letter for letter as in the source, with no number reformatted.
        // Including the comma in the comparison makes sure that what follows is the output field
        // alone.
        ASSERT_EQ(got[i].substr(0, inputs.size() + 1), inputs + ",") << i;
        const auto value = qlm::number::parse(got[i].substr(inputs.size() + 1));
        ASSERT_TRUE(value) << got[i];
        EXPECT_NEAR(*value, expected[i - 1], 1e-12 * std::max(1.0, std::fabs(expected[i - 1]))) << i;
    }
    EXPECT_EQ(w().txtLegend->text().toStdString(), "Showing 80 records; 80 evaluated and saved to file.");
    EXPECT_EQ(w().dgData->Rows(), 81);
    // Column 0 holds the row number and columns 1 to 13 the inputs, so the output stands in column
    // 14. Row 0 holds the titles, which is why 80 records need 81 rows.
    EXPECT_EQ(w().dgData->TextMatrix(0, 14), "Output");
    EXPECT_EQ(w().dgData->TextMatrix(1, 1), "0.00632");
    EXPECT_GT(w().dgData->TopRow(), 1) << "the grid follows the newest rows";
    EXPECT_EQ(events->events, (std::vector<std::string>{"BeforeScoringStarts", "FinishedScoring"}));
    EXPECT_TRUE(w().cmdStart->isEnabled());
    EXPECT_FALSE(w().cmdStop->isEnabled());
    // Copy gives the grid's text.
    ASSERT_TRUE(panel->Supports(1));
    panel->Copy();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied.substr(0, copied.find('\t')), "\"CRIM\"") << "the title row first";
    EXPECT_NE(copied.find(w().dgData->TextMatrix(80, 14)), std::string::npos);
}


// Takes away one requirement after another and expects one message for each start. The messages
// pile up in the prompt, so the index grows with every step, and the ASSERT on the size guards the
// access that follows.
TEST_F(ScoringPanel, TheStartChecksRunInOrderAndScoreNothing)
{
    // A refused start must leave no trace: no output file, no event to the host, no summary. The
    // empty event list shows that the checks run before BeforeScoringStarts is raised.
    const auto scoredNothing = [&](const char* step) {
        EXPECT_FALSE(fs::exists(output)) << step;
        EXPECT_TRUE(events->events.empty()) << step;
        EXPECT_TRUE(w().txtLegend->text().isEmpty()) << step;
    };
    // Start waits for a source; a start without one (as after the selector
    // was cleared) says what is missing.
    EXPECT_FALSE(w().cmdStart->isEnabled());
    // Called directly because the button is disabled here, and Qt delivers no click to a disabled
    // button.
    panel->ClickStart();
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_EQ(prompt->shown[0], resource("CALC_MSG_002"));
    scoredNothing("no file");

    chooseInput(input);
    start();
    ASSERT_EQ(prompt->shown.size(), 2u);
    EXPECT_EQ(prompt->shown[1], resource("CALC_MSG_003"));
    // Without an active window no widget has the focus, as can happen on some platforms; only a
    // focus on some other widget is wrong.
    EXPECT_TRUE(w().cmdFileOutput->hasFocus() || QApplication::focusWidget() == nullptr);
    scoredNothing("no output path");

    // A database source with no input columns chosen: the model has 13.
    w().cmbPath->setEditText(QString::fromStdString(output));
    // The tab in front decides which source is checked. The text file chosen above is still there,
    // yet the message is the one about database columns.
    w().tcMain->setCurrentIndex(0);
    start();
    ASSERT_EQ(prompt->shown.size(), 3u);
    EXPECT_EQ(prompt->shown[2], resource("CALC_MSG_005", qlm::Variant(13)));
    scoredNothing("no columns");

    // A text file of three fields a record.
    w().tcMain->setCurrentIndex(1);
    const std::string narrow = dir.file("narrow.csv");
    write(narrow, "a,b,c\n1,2,3\n");
    chooseInput(narrow);
    start();
    ASSERT_EQ(prompt->shown.size(), 4u);
    EXPECT_EQ(prompt->shown[3], resource("CALC_MSG_005_TXT", qlm::Variant(13)));
    scoredNothing("too few fields");

    chooseInput(input);
    w().cmbContent->setCurrentIndex(-1);
    start();
    ASSERT_EQ(prompt->shown.size(), 5u);
    EXPECT_EQ(prompt->shown[4], resource("CALC_MSG_006"));
    // Put back before the separator is taken away, so that each start lacks exactly one thing and
    // the message can be tied to it.
    w().cmbContent->setCurrentIndex(0);
    w().cmbSepOut->setCurrentIndex(-1);
    start();
    ASSERT_EQ(prompt->shown.size(), 6u);
    EXPECT_EQ(prompt->shown[5], resource("CALC_MSG_007"));
    w().cmbSepOut->setCurrentIndex(2);
    scoredNothing("no content, no separator");

    // The input offered as output, through a link and through a relative path.
    const std::string link = dir.file("link.txt");
    fs::create_symlink(input, link);
    const std::string before = qlmtest::readFile(input);
    // Neither spelling equals the input's path as text, so the check has to find out whether both
    // names lead to the same file. Exactly one new message also shows that the question about
    // replacing an existing file is not asked first; a Yes there would cost the user the input.
    for (const std::string& same : {link, fs::relative(input).string()}) {
        const auto shown = prompt->shown.size();
        w().cmbPath->setEditText(QString::fromStdString(same));
        start();
        ASSERT_EQ(prompt->shown.size(), shown + 1) << same;
        EXPECT_EQ(prompt->shown.back(), resource("CALC_MSG_008")) << same;
    }
    EXPECT_EQ(qlmtest::readFile(input), before) << "the input survives";
    EXPECT_TRUE(events->events.empty());
}

// No and Cancel both have to leave the old file and start nothing; only Yes replaces it.
TEST_F(ScoringPanel, AnExistingOutputFileIsReplacedOnlyOnYes)
{
    chooseInput(input);
    chooseOutput(output);
    write(output, "keep me");
    for (int answer : {TAL4Utilities::mb::AnswerNo, TAL4Utilities::mb::AnswerCancel}) {
        prompt->answers = {answer};
        start();
        EXPECT_EQ(prompt->shown.back(), resource("CALC_OUTPUT_FILE_EXISTS", qlm::Variant(std::string("scored.txt"))));
        // The low four bits of the style hold the button set; the mask leaves out icon and default
        // button, which may change without harm.
        EXPECT_EQ(prompt->styles.back() & 0xF, TAL4Utilities::mb::YesNoCancel);
        EXPECT_EQ(qlmtest::readFile(output), "keep me");
        EXPECT_TRUE(events->events.empty());
    }
    prompt->answers = {TAL4Utilities::mb::AnswerYes};
    start();
    EXPECT_EQ(lines(output).size(), 81u);
    EXPECT_EQ(events->events, (std::vector<std::string>{"BeforeScoringStarts", "FinishedScoring"}));

    // A folder given as the output file is not deleted on Yes.
    const std::string folder = dir.file("folder");
    fs::create_directory(folder);
    w().cmbPath->setEditText(QString::fromStdString(folder));
    prompt->answers = {TAL4Utilities::mb::AnswerYes};
    const auto shown = prompt->shown.size();
    start();
    // Two messages: the question, answered with Yes, and then the failure to replace the folder.
    // The second is compared only at its beginning, because rfind with position 0 matches nowhere
    // else, so any detail added after the resource text does not matter.
    ASSERT_EQ(prompt->shown.size(), shown + 2);
    EXPECT_EQ(prompt->shown.back().rfind(resource("CALC_MSG_009"), 0), 0u) << prompt->shown.back();
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ScoringPanel, StopAfterRecordTenKeepsTenLines)
{
    chooseInput(input);
    chooseOutput(output);
    // The hook is called from inside the scoring loop, which lets the click on Stop arrive at a
    // known record instead of depending on timing. Record 10 itself is still finished and written,
    // which gives the header and ten lines.
    panel->setRecordHook([this](std::int64_t record) {
        if (record == 10) QTest::mouseClick(w().cmdStop, Qt::LeftButton);
    });
    start();
    const auto got = lines(output);
    EXPECT_EQ(got.size(), 11u) << "the header and ten records";
    EXPECT_EQ(w().lblSampleNo->text().trimmed().toStdString(), "10");
    EXPECT_EQ(w().txtLegend->text().toStdString(), "Showing 10 records; 10 evaluated and saved to file.");
    EXPECT_TRUE(w().cmdStart->isEnabled());
    EXPECT_FALSE(w().cmdStop->isEnabled());
    EXPECT_EQ(events->events.back(), "FinishedScoring");
}

// The limit holds for the grid only: with 250 records and a limit of 100 the file gets 251 lines,
// the grid 101 rows with its title row, and the summary names both counts.
TEST_F(ScoringPanel, TheGridShowsAtMostMaxRowsRecords)
{
    use->settings->set("Scoring.Grid.MaxRows", "100");
    write(input, bostonInputsCsv(250));
    chooseInput(input);
    chooseOutput(output);
    start();
    EXPECT_EQ(lines(output).size(), 251u);
    EXPECT_EQ(w().dgData->Rows(), 101);
    EXPECT_EQ(w().txtLegend->text().toStdString(), "Showing 100 records; 250 evaluated and saved to file.");
    // One record reads in the singular; without labels there is no header line.
    std::istringstream csv(bostonInputsCsv(1));
    std::string header, first;
    std::getline(csv, header);
    std::getline(csv, first);
    // Only the record is written, without the names, so the scored file must have a single line
    // and no header.
    write(input, first + "\n");
    chooseInput(input);
    // The output of the first run is still there, so the start asks before replacing it.
    prompt->answers = {TAL4Utilities::mb::AnswerYes};
    start();
    const auto got = lines(output);
    ASSERT_EQ(got.size(), 1u);
    // The separator box was never touched in this test, so the default applies: the input's commas
    // come back as blanks.
    EXPECT_EQ(got[0].substr(0, first.size()), replaced(first, ',', ' ')) << "the space separator by default";
    EXPECT_EQ(w().txtLegend->text().toStdString(), "Showing 1 record; 1 evaluated and saved to file.");
    EXPECT_EQ(w().dgData->TextMatrix(0, 1), "d0") << "the training set's labels title the grid";
    EXPECT_EQ(w().dgData->TextMatrix(0, 14), "Output");
}

// Saves the choices by scoring, loads the run from disk and expects the new panel to show them;
// then it rebuilds the single key of older runs and expects the selector to be restored from that
// as well.
TEST_F(ScoringPanel, SettingsRoundTripThroughTheRunFile)
{
    chooseInput(input);
    chooseOutput(output);
    w().cmbContent->setCurrentIndex(1);
    w().cmbSepOut->setCurrentIndex(3);
    start();
    EXPECT_EQ(lines(output)[1].find(';'), std::string::npos) << "output only: one field";
    auto& parameters = *code->run->Parameters();
    for (const char* element : {"OutputContent", "Separator", "DataTree", "TextFile"})
        EXPECT_TRUE(parameters.Find(parameters.CreateKey("scoring", element))) << element;
    EXPECT_TRUE(parameters.Find(parameters.CreateKey("1", "dtb_1")));
    EXPECT_FALSE(parameters.Find(parameters.CreateKey("scoring", ""))) << "no shared key any more";
    // Taken while the panel still exists, for use further down as the content of the old single
    // key.
    const std::string selectorState = w().dsText->ToString();

    // The run was saved when the scoring started; open it again.
    panel.reset();
    // Reads the run from its file again, so the settings checked below have really been saved and
    // are not just left in memory.
    code->load();
    open(code->run);
    EXPECT_EQ(w().cmbContent->currentIndex(), 1);
    EXPECT_EQ(w().cmbSepOut->currentIndex(), 3);
    EXPECT_EQ(w().cmbPath->currentText().toStdString(), output);
    // The box shows the end of a long path; its tooltip the whole of it,
    // read back from the run or typed.
    EXPECT_EQ(w().cmbPath->toolTip().toStdString(), output);
    w().cmbPath->lineEdit()->selectAll();
    QTest::keyClicks(w().cmbPath->lineEdit(), QStringLiteral("/a/long/folder/of/results/scores.txt"));
    EXPECT_EQ(w().cmbPath->toolTip(), QStringLiteral("/a/long/folder/of/results/scores.txt"));
    w().cmbPath->setEditText(QString::fromStdString(output));
    ASSERT_NE(w().dsText->Connection(), nullptr);
    EXPECT_EQ(w().dsText->Connection()->FullPath(), fs::absolute(input).string());
    EXPECT_TRUE(w().cmdStart->isEnabled());

    // An older run keeps the selector's state under "scoring#" alone.
    auto& p = *code->run->Parameters();
    ASSERT_TRUE(p.Find(p.CreateKey("scoring", "TextFile")));
    // Remove takes away the record that the Find just before it stopped at, so the two calls
    // belong together; another Find in between would delete the wrong one.
    p.Remove();
    if (p.Find(p.CreateKey("scoring", "DataTree"))) p.Remove();
    // With both newer keys gone, the state under the empty element name is the only source left
    // from which the selector can learn its file.
    p.SetValue(p.CreateKey("scoring", ""), {qlm::Variant(selectorState), 8});
    panel.reset();
    open(code->run);
    ASSERT_NE(w().dsText->Connection(), nullptr) << "the old key is read by the selector";
    EXPECT_EQ(w().dsText->Connection()->FullPath(), fs::absolute(input).string());
}

TEST_F(ScoringPanel, AnInputWithoutRecordsCountsNoneInTheSummary)
{
    // A matrix of variables along the lines that holds their names only:
    // once turned, a label line and no record.
    std::istringstream csv(bostonInputsCsv(1));
    std::string header;
    std::getline(csv, header);
    std::string matrix;
    // Puts each name on a line of its own. A search that finds no further comma is clamped to the
    // end of the text: for "a,b" the rounds take 0 to 1 and 2 to 3, and then from = 4 is past the
    // size 3 and ends the loop.
    for (std::size_t from = 0, to = 0; from <= header.size(); from = to + 1) {
        to = std::min(header.find(',', from), header.size());
        matrix += header.substr(from, to - from) + "\n";
    }
    write(input, matrix);
    chooseInput(input);
    w().dsText->cmbDataMatrixFormat()->setCurrentIndex(1);
    QApplication::processEvents();
    // Makes sure the selector really took the matrix layout; without it the names would count as
    // records and the zero below would test something else.
    ASSERT_EQ(w().dsText->DataType(), 2);
    chooseOutput(output);
    start();
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_TRUE(errors->handled.empty());
    EXPECT_EQ(w().txtLegend->text().toStdString(), "Showing 0 records; 0 evaluated and saved to file.");
    EXPECT_EQ(lines(output).size(), 1u) << "the header line alone";
    // The title row alone. Copying depends on rows below it, so the command is not offered.
    EXPECT_EQ(w().dgData->Rows(), 1);
    EXPECT_FALSE(panel->Supports(1)) << "nothing to copy";
}

// Both paths would hang a program that simply opens and reads them. The panel therefore has to
// recognise the kind of file before it reads, say so in one message, and leave nothing chosen.
TEST_F(ScoringPanel, AnInputThatIsNoRegularFileSaysWhatItIsAndIsNeverRead)
{
    // A named pipe (a reader would wait on it for ever) and a link to an
    // endless device, chosen as the file to score.
    const std::string pipe = dir.file("pipe.csv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string zero = dir.file("zero.csv");
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::pair<std::string, std::string> cases[] = {{pipe, "a named pipe"}, {zero, "a device"}};
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        // Starts each case with an empty list, so the one expected message is at index 0.
        prompt->shown.clear();
        {
            // Turns a hang into a prompt failure: reading the pipe would wait for a writer that
            // never comes. The inner block ends the guard as soon as the choice is made.
            qlmtest::HangWatchdog guard(std::chrono::seconds(5), "choosing " + path + " to score");
            chooseInput(path);
        }
        ASSERT_EQ(prompt->shown.size(), 1u);
        EXPECT_EQ(prompt->shown[0],
                  "\"" + path + "\" is " + kind + ", not a regular file: only a regular file can be loaded.");
        EXPECT_EQ(w().dsText->Connection(), nullptr) << "nothing chosen to score";
    }
}

// One good run first, so there is a summary that the failing run has to clear.
TEST_F(ScoringPanel, FailuresAreReportedAndClearTheSummary)
{
    chooseInput(input);
    chooseOutput(output);
    start();
    ASSERT_FALSE(w().txtLegend->text().isEmpty());
    events->events.clear();
    w().cmbPath->setEditText(QString::fromStdString(dir.file("missing/folder/out.txt")));
    start();
    EXPECT_TRUE(w().txtLegend->text().isEmpty()) << "no summary of an earlier run";
    ASSERT_EQ(errors->handled.size(), 1u);
    // The recorder's text is the place where the error was handled, followed by its number, here
    // the 76 of a folder that does not exist.
    EXPECT_EQ(errors->handled[0], "Curvewright_frmCalcSetDb_cmdStart_Click 76");
    // The finishing event is raised after a failure too, so a host that locked something at the
    // start is told to let go. The buttons return to their idle state in the same way.
    EXPECT_EQ(events->events, (std::vector<std::string>{"BeforeScoringStarts", "FinishedScoring"}));
    EXPECT_TRUE(w().cmdStart->isEnabled());
    EXPECT_FALSE(w().cmdStop->isEnabled());

    // A handler that cancels the start: nothing is scored.
    events->cancel = true;
    events->events.clear();
    w().cmbPath->setEditText(QString::fromStdString(dir.file("other.txt")));
    start();
    // A cancelled start ends after the first event: there is no finishing event, because nothing
    // had begun, and no output file.
    EXPECT_EQ(events->events, std::vector<std::string>{"BeforeScoringStarts"});
    EXPECT_FALSE(fs::exists(dir.file("other.txt")));
}

// The refusal is tested at both places where it can happen, when the box is ticked and when
// scoring starts, and then the run that goes through once the analysis is ready.
TEST_F(ScoringPanel, NoLogisticRunWhileTheAnalysisIsNotReady)
{
    EXPECT_FALSE(w().chkLogistic->isEnabled()) << "Boston's target has many values";
    chooseInput(input);
    chooseOutput(output);
    logistic->ready = false;
    w().chkLogistic->setChecked(true);
    // The box is disabled for this target, so no mouse click would reach it; the test sets the
    // state in code and calls the handler itself.
    panel->ClickLogistic();
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_EQ(prompt->shown[0], resource("ScoringLRMessage"));
    EXPECT_FALSE(w().chkLogistic->isChecked());
    // Ticked again behind the handler's back, so the start has to make its own check. It unticks
    // the box and scores nothing, rather than going on without the logistic fields.
    w().chkLogistic->setChecked(true);
    start();
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(events->events.empty());
    EXPECT_FALSE(w().chkLogistic->isChecked());

    logistic->ready = true;
    w().chkLogistic->setChecked(true);
    w().cmbContent->setCurrentIndex(1);
    w().cmbSepOut->setCurrentIndex(3);
    start();
    // Once for 80 records, and not at all for the refused start before.
    EXPECT_EQ(logistic->inits, 1);
    const auto got = lines(output);
    ASSERT_EQ(got.size(), 81u);
    EXPECT_EQ(got[0], "Output;Probability 1;Probability 0;Class");
    EXPECT_EQ(std::count(got[1].begin(), got[1].end(), ';'), 3);
    // The row number and the four results; with output only, no input takes a column.
    EXPECT_EQ(w().dgData->Cols(), 5);
}

// With the blank as separator the captions of two words ("Probability 1")
// stay one field of the header, and every value stands under its caption
// in the grid: with labels and without, inputs and output only.
TEST_F(ScoringPanel, EveryCaptionIsOneFieldOverItsValuesWithTheBlankAsSeparator)
{
    // Splits at any run of blanks, just as a reader of a blank-separated file would, so a caption
    // such as "Probability 1" written unchanged would count as two fields.
    const auto fields = [](const std::string& line) {
        std::vector<std::string> out;
        std::istringstream in(line);
        for (std::string f; in >> f;) out.push_back(f);
        return out;
    };
    std::istringstream csv(bostonInputsCsv(1));
    std::string labels, first;
    std::getline(csv, labels);
    std::getline(csv, first);
    const std::string unlabelled = dir.file("unlabelled.csv");
    write(unlabelled, first + "\n");
    struct Case {
        const char* name;
        int content;  // 0 inputs and output, 1 output only
        bool withLabels;
        // Thirteen inputs and four results make 17; output only leaves 4. It also describes the
        // file when the grid leaves out the inputs.
        std::size_t columns;  // grid columns after the row number
        const char* maxColumns = "100";
    };
    const Case cases[] = {
        {"inputs and output, labels", 0, true, 17},
        {"output only, labels", 1, true, 4},
        {"inputs and output, no labels", 0, false, 17},
        {"output only, no labels", 1, false, 4},
        // More inputs than the grid shows: the outputs alone, in the grid.
        {"inputs beyond the grid, no labels", 0, false, 17, "5"},
    };
    const std::vector<std::string> outputs = {"Output", "Probability 1", "Probability 0", "Class"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use->settings->set("Scoring.Grid.MaxColumns", c.maxColumns);
        // Boston's 13 inputs exceed the limit of 5, so in that case the grid shows the results
        // alone while the file keeps all 17 fields.
        const bool gridInputs = std::string(c.maxColumns) != "5";
        chooseInput(c.withLabels ? input : unlabelled);
        ASSERT_EQ(w().dsText->Connection()->HasLabels(), c.withLabels);
        chooseOutput(output);
        w().chkLogistic->setChecked(true);
        w().cmbContent->setCurrentIndex(c.content);
        w().cmbSepOut->setCurrentIndex(w().cmbSepOut->findText(QStringLiteral("Space")));
        // The output file exists from the second case on, so the question needs a Yes. In the
        // first case nothing is asked, and the unused answer is overwritten in the next round.
        prompt->answers = {TAL4Utilities::mb::AnswerYes};
        start();
        ASSERT_TRUE(errors->handled.empty()) << errors->handled.front();
        const auto got = lines(output);
        ASSERT_GE(got.size(), 1u);
        // The last line is a record in every case, with or without a header, so its number of
        // fields is the measure for the header.
        const std::size_t perRow = fields(got.back()).size();
        EXPECT_EQ(perRow, c.columns);
        if (c.withLabels) {
            const auto header = fields(got[0]);
            EXPECT_EQ(header.size(), perRow) << got[0];
            EXPECT_EQ(header.back(), "Class");
            // Counted from the end, the header closes with output, probability 1, probability 0
            // and class, so third from last is the first caption of two words. Its blank is
            // written "_" to keep it one field.
            EXPECT_EQ(header[header.size() - 3], "Probability_1");
            if (c.content == 0) {
                EXPECT_EQ(header[0], "\"CRIM\"");
            }
        }
        auto& grid = *w().dgData;
        ASSERT_EQ(grid.Cols(), static_cast<std::int32_t>(gridInputs ? c.columns : outputs.size()) + 1);
        // The last record's values under the captions, as the file has them.
        const auto values = fields(got.back());
        const std::int32_t row = grid.Rows() - 1;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // Both the grid column and the file field are counted from the end, which lets the
            // same loop serve rows with and without inputs. With 18 columns the results stand in
            // 14 to 17.
            const auto col = grid.Cols() - 4 + static_cast<std::int32_t>(i);
            const std::string caption = grid.TextMatrix(0, col);
            // With labels the grid takes its titles from the file's header line, where the blank
            // has become "_"; without labels it uses its own captions, which keep the blank.
            EXPECT_EQ(c.withLabels ? replaced(caption, '_', ' ') : caption, outputs[i]) << col;
            EXPECT_EQ(grid.TextMatrix(row, col), values[values.size() - 4 + i]) << caption;
        }
        if (c.content == 0 && gridInputs) {
            EXPECT_EQ(grid.TextMatrix(0, 1), c.withLabels ? "\"CRIM\"" : "d0");
        }
        // The outputs in view, as a person scrolls to them.
        grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
        QApplication::processEvents();
        qlmtest::screenshot(w(), std::string("scoring-blank-separator-") + (c.content ? "output-" : "inputs-") +
                                     (c.withLabels ? "labels" : "no-labels") + (gridInputs ? "" : "-beyond-grid"));
    }
}

TEST_F(ScoringPanel, MoreInputsThanMaxColumnsShowTheOutputAlone)
{
    // Boston has 13 inputs: above the limit the grid shows only the output,
    // whatever the content; at the limit the inputs are shown too.
    struct Case {
        const char* maxColumns;
        int cols;
    };
    // Tests both sides of the limit: 12 is one below the thirteen inputs and leaves the row number
    // and the output, 2 columns; 13 just fits and gives 1 + 13 + 1 = 15.
    for (const Case c : {Case{"12", 2}, Case{"13", 15}}) {
        use->settings->set("Scoring.Grid.MaxColumns", c.maxColumns);
        chooseInput(input);
        chooseOutput(output);
        prompt->answers = {TAL4Utilities::mb::AnswerYes};
        start();
        const auto got = lines(output);
        ASSERT_EQ(got.size(), 81u) << c.maxColumns;
        EXPECT_EQ(w().dgData->Cols(), c.cols) << c.maxColumns;
        EXPECT_EQ(w().dgData->TextMatrix(0, c.cols - 1), "Output") << c.maxColumns;
        // The file keeps the inputs either way; the grid's last column is the output.
        const std::string& line = got[1];
        // The text after the line's last blank is the output, which must match the grid whether or
        // not the inputs are shown there.
        EXPECT_EQ(w().dgData->TextMatrix(1, c.cols - 1), line.substr(line.rfind(' ') + 1)) << c.maxColumns;
        if (c.cols == 2) {
            EXPECT_NE(got[0].find("Output"), std::string::npos) << "the file's header is not the grid's";
        } else {
            EXPECT_EQ(w().dgData->TextMatrix(1, 1), line.substr(0, line.find(' '))) << "the first input shown";
        }
    }
}

TEST_F(ScoringPanel, LogisticOutputOnlyWithoutLabelsTitlesTheFourResultColumns)
{
    // An input without its label line: no header reaches the grid.
    const std::string csv = bostonInputsCsv(5);
    // Cuts off everything up to the first line end, that is the names, and leaves five records.
    write(input, csv.substr(csv.find('\n') + 1));
    chooseInput(input);
    chooseOutput(output);
    w().chkLogistic->setChecked(true);
    w().cmbContent->setCurrentIndex(1);
    start();
    ASSERT_EQ(lines(output).size(), 5u) << "no header line in the file";
    EXPECT_EQ(logistic->inits, 1);
    ASSERT_EQ(w().dgData->Cols(), 5);
    const char* titles[] = {"Output", "Probability 1", "Probability 0", "Class"};
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(w().dgData->TextMatrix(0, c), titles[c - 1]);
    EXPECT_EQ(w().dgData->Rows(), 6);
    for (int r = 1; r <= 5; ++r) {
        const std::string likely = w().dgData->TextMatrix(r, 4);
        EXPECT_TRUE(likely == "0" || likely == "1") << likely;
        // The class and the probability must come from the same value: class 1 goes with 0.75 and
        // class 0 with 0.25, so swapped columns would show here.
        EXPECT_EQ(w().dgData->TextMatrix(r, 2), likely == "1" ? "0.75" : "0.25");
    }
    // Above the column limit, with the labels and the inputs asked for, the
    // grid is output-only under the four output titles of the file's header
    // line, where a title's blank (the separator) is written "_".
    use->settings->set("Scoring.Grid.MaxColumns", "5");
    write(input, csv);
    chooseInput(input);
    w().cmbContent->setCurrentIndex(0);
    prompt->answers = {TAL4Utilities::mb::AnswerYes};
    start();
    const auto written = lines(output);
    ASSERT_EQ(written.size(), 6u);
    // The leading blank shows that the results follow the inputs in the file, although the grid
    // leaves the inputs out.
    EXPECT_NE(written[0].find(" Output Probability_1 Probability_0 Class"), std::string::npos) << written[0];
    ASSERT_EQ(w().dgData->Cols(), 5);
    const char* headerTitles[] = {"Output", "Probability_1", "Probability_0", "Class"};
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(w().dgData->TextMatrix(0, c), headerTitles[c - 1]);
}

// Scores the same five records twice, first as a normal table and then turned on its side, and
// expects two identical files.
TEST_F(ScoringPanel, AGeneExpressionMatrixIsScoredAsItsRowsAndLeavesNoTemporaryFile)
{
    // Variables along the lines: the transposed Boston inputs.
    std::istringstream csv(bostonInputsCsv(5));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(csv, line);) {
        rows.emplace_back();
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, ',');) rows.back().push_back(field);
    }
    std::string matrix;
    for (std::size_t c = 0; c < rows[0].size(); ++c) {
        // Writes column c of the table as line c of the matrix, so each line holds one variable's
        // name followed by its values.
        for (std::size_t r = 0; r < rows.size(); ++r) matrix += (r ? "," : "") + rows[r][c];
        matrix += "\n";
    }
    const std::string matrixFile = dir.file("matrix.csv");
    write(matrixFile, matrix);
    write(input, bostonInputsCsv(5));
    chooseInput(input);
    chooseOutput(output);
    start();
    const auto plain = lines(output);

    // The temporary files of this process.
    const fs::path temp = TAL4Utilities::FileShared().GetTemporaryPath();
    const std::string pid = std::to_string(::getpid());
    // Looks only at entries whose name contains this process's number, so files that other
    // programs make in the shared folder during the test do not change the count.
    auto count = [&] {
        return std::count_if(fs::directory_iterator(temp), fs::directory_iterator(), [&](const fs::directory_entry& e) {
            return e.path().filename().string().find(pid) != std::string::npos;
        });
    };
    // Taken before the matrix is chosen, since the turned copy may be made as early as that.
    const auto tempFiles = count();
    chooseInput(matrixFile);
    w().dsText->cmbDataMatrixFormat()->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_EQ(w().dsText->DataType(), 2);
    prompt->answers = {TAL4Utilities::mb::AnswerYes};
    start();
    EXPECT_EQ(lines(output), plain);
    EXPECT_EQ(count(), tempFiles) << "the transposed copy is deleted";
}

// The clipboard gets a known text first; if Copy put even an empty text there, the marker would be
// gone.
TEST_F(ScoringPanel, CopyBeforeAnyRunGivesNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    EXPECT_FALSE(panel->Supports(1));
    panel->Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    EXPECT_EQ(panel->GetCaption(1), "&Copy Data");
    EXPECT_EQ(panel->FeatureName(), "Scoring");
}

TEST_F(ScoringPanel, TheTabsTakeTheirLookFromTheConfigurationAndMissingKeysFailTheSetUp)
{
    QTabBar& tabs = *w().tcMain->tabBar();
    EXPECT_GT(tabtest::selectedInkRatio(tabs, 0), 1.15) << "the shipped configuration asks for bold";
    EXPECT_GT(tabtest::selectedInkRatio(tabs, 1), 1.15);
    EXPECT_EQ(w().tcMain->property("Appearance"), QVariant(2));
    use->settings->set("TabControls.PaintManager.BoldSelected", "False");
    // The look is taken over during the panel's set-up, so the changed setting needs a new panel
    // to show.
    open(code->run);
    const double plain = tabtest::selectedInkRatio(*w().tcMain->tabBar(), 0);
    EXPECT_GT(plain, 0.9);
    EXPECT_LT(plain, 1.1);
    // A configuration without either key: error 5, reported under the set-up's
    // context; the later steps are skipped, so no separators are listed.
    for (const char* key : {"TabControls.PaintManager.Appearance", "TabControls.PaintManager.BoldSelected"}) {
        // Both keys are put back in each round before one is erased; otherwise the second round
        // would lack both, and its error could come from the wrong key.
        use->settings->set("TabControls.PaintManager.Appearance", "2");
        use->settings->set("TabControls.PaintManager.BoldSelected", "True");
        use->settings->erase(key);
        errors->handled.clear();
        open(code->run);
        EXPECT_EQ(errors->handled, std::vector<std::string>{"Curvewright_ctlScoring_Init 5"}) << key;
        EXPECT_EQ(w().cmbSepOut->count(), 0) << key;
    }
}

// Checks that the run succeeded and then keeps a picture of each tab for a person to look at. The
// platform's name in the file name keeps the pictures of different platforms apart.
TEST_F(ScoringPanel, ARunLooksRight)
{
    chooseInput(input);
    chooseOutput(output);
    w().cmbSepOut->setCurrentIndex(2);
    start();
    ASSERT_EQ(lines(output).size(), 81u);
    qlmtest::screenshot(w(), "scoring-text-" + QGuiApplication::platformName().toStdString());
    w().tcMain->setCurrentIndex(0);
    QApplication::processEvents();
    qlmtest::screenshot(w(), "scoring-database-" + QGuiApplication::platformName().toStdString());
}


// ---- databases through the data tree ------------------------------------------------------------

// The SQLite file and the private PostgreSQL server with the Debian data
// sets, behind ODBC: made once, before the program's first ODBC call.
struct ScoringDatabases {
    // Shared by all database tests and made at the first call of get(). If `missing` holds a
    // reason, the two pointers were never filled, so a test has to look at it before it touches
    // `postgres`.
    std::unique_ptr<qlmtest::OdbcConfig> odbc;
    std::unique_ptr<qlmtest::PostgresServer> postgres;
    std::string missing;
    static ScoringDatabases& get()
    {
        static ScoringDatabases d = [] {
            ScoringDatabases made;
            made.missing = qlmtest::debianDataSetsMissing();
            // Leaves before anything is set up, with the reason in place for the tests to give
            // when they skip.
            if (!made.missing.empty()) return made;
            made.odbc = std::make_unique<qlmtest::OdbcConfig>();
            const auto file = made.odbc->folder() / "sets.db";
            qlmtest::runSqliteScript(file, qlmtest::loadScript(qlmtest::Dialect::SQLite));
            made.odbc->addDataSource("QlmSQLite", "SQLite3", {{"Database", file.string()}});
            made.postgres = std::make_unique<qlmtest::PostgresServer>();
            // A machine without the server still gets the SQLite source; only the tests that ask
            // for PostgreSQL are skipped.
            if (made.postgres->available()) {
                made.postgres->runScript(qlmtest::loadScript(qlmtest::Dialect::PostgreSQL));
                made.odbc->addServer(*made.postgres);
            }
            // Comes after the sources have been added, so that the configuration contains them
            // all.
            made.odbc->write();
            return made;
        }();
        return d;
    }
};

// The run file at path with the model of the seed text as its current model.
std::shared_ptr<TAL4objs::Run> runWithSeed(const std::string& path, const std::string& seed)
{
    // Loads the run, adds the model, makes it the current one and saves, so that the file and the
    // returned object hold the same model. Failures throw, because the function returns a value
    // and cannot use gtest's ASSERT macros; an unreadable seed is reported along with its parse
    // error.
    auto run = std::make_shared<TAL4objs::Run>();
    if (!run->Load(path, true)) throw std::runtime_error("cannot load " + path);
    auto model = run->RunModels()->CreateModel(run.get());
    std::string error;
    double fitness = 0;
    std::int32_t size = 0;
    if (!model->FromString(seed, error, fitness, size)) throw std::runtime_error(seed + ": " + error);
    model->setSelected(true);
    run->RunModels()->SetModelCurrent(model->Id());
    qlm::Variant where(path);
    qlm::Variant what(-1);
    run->Save(where, what);
    return run;
}

// The order is binding: it decides which input is d0 to d5 in the training set, the order in which
// the columns are chosen in the tree, and the header the test expects. Changing it in one place
// only would feed the model the wrong variables.
const std::vector<std::string> kLongleyInputs = {"GNPDEFL", "GNP", "UNEMP", "ARMED", "POP", "YEAR"};

// A function-finding run on statsmodels' longley: six inputs, TOTEMP the
// target, with a model over all six that the engine tests.
std::shared_ptr<TAL4objs::Run> longleyRun(const std::string& path)
{
    const auto set = qlmtest::debianDataSet("longley");
    auto at = [&](const std::string& name) {
        // An unknown name yields the index after the last column; at() then throws instead of
        // reading past the row.
        return static_cast<std::size_t>(std::find(set.columns.begin(), set.columns.end(), name) - set.columns.begin());
    };
    qlm::RunFixture::Rows rows;
    for (const auto& r : set.rows) {
        std::vector<double> row;
        // Picks the columns by name, so their order in the data set does not matter, and puts the
        // target last.
        for (const auto& name : kLongleyInputs) row.push_back(r.at(at(name)));
        row.push_back(r.at(at("TOTEMP")));
        rows.push_back(row);
    }
    qlm::RunFixture f = coderuns::fixture(0);
    f.trainingSet(rows);
    f.write(path);
    return runWithSeed(path, "+.*.d5.d4.d0.d1.d2.d3.d4\r\n+\r\n-.d1.d3.d2.d0.d0.d0.d0.d0");
}

// Adds the data source through the tree's Add command (its dialog answered
// with the source) and answers the node of its longley table.
QTreeWidgetItem* addLongleyTable(DataParts::DataTree& tree, const std::string& dsn)
{
    // Answers the connection dialog, which would otherwise wait for a person. User and password
    // are set for the server only; the SQLite source has neither.
    tree.setConnectionDialogRunner([dsn](QWidget*, const DataPartsLib::ConnectionInfo*) {
        auto c = std::make_shared<DataPartsLib::ConnectionInfo>();
        c->setDriver(TAL4Utilities::drvODBC);
        c->setConnection(dsn);
        if (dsn == "QlmPostgres") {
            c->setUserId(qlmtest::DatabaseServer::kUser);
            c->setPassword(qlmtest::DatabaseServer::kPassword);
        }
        return c;
    });
    tree.executeCommand(DataParts::commands::AddSource);
    // Searches the whole tree and compares the picture as well as the text, so a node of another
    // kind with the same name is passed over. The result belongs to the tree; callers must check
    // for null, which means that the source or the table did not appear.
    for (QTreeWidgetItemIterator it(tree.tvTree()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("longley") &&
            (*it)->data(0, TAL4Utilities::roles::Image).toInt() == DataParts::images::Table)
            return *it;
    return nullptr;
}

// Inherits the panel fixture with all its fakes and adds the name of the data source as the
// parameter.
class ScoringDatabase : public ScoringPanel, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScoringDatabase, TheChosenColumnsAreScoredAsTheEngineTestsTheModel)
{
    auto& db = ScoringDatabases::get();
    if (!db.missing.empty()) GTEST_SKIP() << db.missing;
    const std::string dsn = GetParam();
    if (dsn == "QlmPostgres" && !db.postgres->available()) GTEST_SKIP() << db.postgres->skipReason();
    auto run = longleyRun(dir.file("longley.evx"));
    panel.reset();
    // State "0" opens the database tab, so the start takes its records from the tree and not from
    // the text selector.
    open(run, "0");
    ASSERT_EQ(w().tcMain->currentIndex(), 0);
    DataParts::DataTree& tree = *w().dtTree;
    QTreeWidgetItem* table = addLongleyTable(tree, dsn);
    ASSERT_NE(table, nullptr) << errors->handled.size();
    table->setExpanded(true);
    for (const auto& name : kLongleyInputs) {
        QTreeWidgetItem* column = nullptr;
        for (int i = 0; i < table->childCount(); ++i)
            if (table->child(i)->text(0).toStdString() == name) column = table->child(i);
        ASSERT_NE(column, nullptr) << name;
        tree.tvTree()->scrollToItem(column);
        // The item's rectangle is given in the viewport's coordinates and is useful only while the
        // item is in view, hence the scrolling before it. The click makes the column current, and
        // the command then adds it to the inputs.
        QTest::mouseClick(tree.tvTree()->viewport(), Qt::LeftButton, {}, tree.tvTree()->visualItemRect(column).center());
        tree.executeCommand(DataParts::commands::AddSelection);
    }
    ASSERT_NE(tree.Inputs(), nullptr);
    ASSERT_EQ(tree.Inputs()->Count(), 6);
    EXPECT_TRUE(w().cmdStart->isEnabled()) << "the chosen columns enable Start";
    auto& parameters = *run->Parameters();
    EXPECT_TRUE(parameters.Find(parameters.CreateKey("scoring", "DataTree"))) << "the tree's state is kept";
    chooseOutput(output);
    w().cmbSepOut->setCurrentIndex(3);
    start();
    EXPECT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
    const auto got = lines(output);
    const std::vector<double> expected = qlmtest::engineOutputs(run);
    ASSERT_EQ(expected.size(), 16u);
    ASSERT_EQ(got.size(), 17u);
    EXPECT_EQ(got[0], "GNPDEFL;GNP;UNEMP;ARMED;POP;YEAR;Output");
    for (std::size_t i = 1; i < got.size(); ++i) {
        const auto fields = std::count(got[i].begin(), got[i].end(), ';');
        // Six separators make seven fields, the six inputs and the output, so the text after the
        // last one is the score.
        ASSERT_EQ(fields, 6) << got[i];
        const auto value = qlm::number::parse(got[i].substr(got[i].rfind(';') + 1));
        ASSERT_TRUE(value) << got[i];
        // Compares by position, so the database has to deliver the sixteen records in the order of
        // the training set.
        EXPECT_NEAR(*value, expected[i - 1], 1e-12 * std::max(1.0, std::fabs(expected[i - 1]))) << got[i];
    }
    EXPECT_EQ(w().txtLegend->text().toStdString(), "Showing 16 records; 16 evaluated and saved to file.");
    // A database output path is not remembered.
    EXPECT_EQ(w().cmbPath->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(SQLiteAndPostgreSQL, ScoringDatabase, ::testing::Values("QlmSQLite", "QlmPostgres"));

// Opens a table's context menu as a person would and checks the three entries and the window that
// "Return all rows" brings up.
TEST_F(ScoringPanel, ATablesMenuShowsItsRowsInTheBrowserWindow)
{
    auto& db = ScoringDatabases::get();
    if (!db.missing.empty()) GTEST_SKIP() << db.missing;
    auto run = longleyRun(dir.file("longley.evx"));
    panel.reset();
    open(run, "0");
    DataParts::DataTree& tree = *w().dtTree;
    EXPECT_TRUE(tree.ShowContextMenus());
    QTreeWidgetItem* table = addLongleyTable(tree, "QlmSQLite");
    ASSERT_NE(table, nullptr);
    auto* window = DataParts::LargeSetBrowserWindow::Of(tree);
    ASSERT_NE(window, nullptr);
    QStringList entries;
    // Registered before the right click, because the menu has to be answered while it is open. The
    // entries are collected first, since picking one closes the menu.
    qlmtest::whenShown<QMenu>([&](QMenu& menu) {
        for (QAction* action : menu.actions()) entries << action->text();
        EXPECT_TRUE(qlmtest::pick(menu, QStringLiteral("Return all rows")));
    });
    tree.tvTree()->scrollToItem(table);
    qlmtest::rightClick(tree.tvTree(), tree.tvTree()->visualItemRect(table).center());
    QApplication::processEvents();
    EXPECT_EQ(entries, (QStringList{"Return Top 100", "Return Top...", "Return all rows"}));
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->browser()->gridModel().rowCount(), 16);
    // The tree lists the table's columns as its child nodes, so the window must show one column
    // for each of them.
    EXPECT_EQ(window->browser()->gridModel().columnCount(), table->childCount());
    EXPECT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
    qlmtest::screenshot(*window, "scoring-browser-window");
}


// ---- logic synthesis ---------------------------------------------------------------------------

TEST_F(ScoringPanel, ALogicFileInTrueAndFalseWords)
{
    qlm::RunFixture f;
    f.withEvolution(3, 10, 2, 1, 0).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0)
        .set("set_gen#LinkingFunction", 10002);
    for (auto [idx, symbol, arity] : {std::tuple{10001, "And", 2}, {10000, "Not", 1}, {10002, "Or", 2}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, arity));
    // The four rows are the truth table of And: two inputs and a target that is 1 only where both
    // are 1.
    f.trainingSet({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}});
    const std::string path = dir.file("logic.evx");
    f.write(path);
    // The model is And of d0 and d1, so the expected output of each record below can be worked out
    // by hand.
    auto run = runWithSeed(path, "And.d0.d1.d0.d0");
    panel.reset();
    open(run);

    // Mixes words, upper case, digits and "1.0". "true,false" is converted to 1 and 0 and scores
    // 0, and the converted values are what the output file shows. "yes" is no logic word: its
    // field is replaced by the invalid text and the record ends in the error marker, while the
    // records before it are scored as usual.
    write(input, "a,b\r\ntrue,false\r\nTRUE,true\r\n0,1\r\n1.0,1\r\nyes,1\r\n");
    chooseInput(input);
    chooseOutput(output);
    w().cmbSepOut->setCurrentIndex(2);
    start();
    EXPECT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_EQ(lines(output), (std::vector<std::string>{"a,b,Output", "1,0,0", "1,1,1", "0,1,0", "1,1,1",
                                                       "INVALID SAMPLE,1,#ERROR: INVALID SAMPLE"}));
}

}  // namespace
