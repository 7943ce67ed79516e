// The scoring evaluator over a real script control (a stub evxModel and the
// model program of the real Javascript grammar), and the scoring panel
// driven as a person drives it: a text file of scikit-learn's Boston
// records scored with a model the real engine tests, the start checks and
// their messages, the output-file questions, Stop, the grid limit, the
// settings in the run, logic values, the matrix layout, Copy and pictures.
#include "CodeRuns.h"
#include "Fakes.h"
#include "RunControl.h"
#include "TestSettings.h"

#include "TAL4BaseControl/DLLcomm.h"
#include "TAL4BaseControl/EngineAccess.h"
#include "TAL4BaseControl/ScoringHelpers.h"
#include "TAL4BaseControl/Services.h"
#include "TAL4BaseControl/TestTarget.h"
#include "TAL4BaseControl/Workspace.h"
#include "TAL4BaseControl/ctlScoring.h"

#include "DataParts/DataSelector.h"
#include "GridControl/RecordGrid.h"
#include "ScriptControl/ScriptControl.h"
#include "TAL4Utilities/Prompt.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"
#include "TAL4objs/Run.h"
#include "qlm/NumberForm.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// Answers with fixed probabilities, so a test can state a whole output line. A value above 0 gives
// 0.75 for p1 and the class 1; 0 or less gives 0.25 and the class 0.
class FixedLogistic : public LogisticScoring {
public:
    bool ReadyForScoring(const std::shared_ptr<TAL4objs::Run>&) override { return ready; }
    void InitLRScoring(const std::shared_ptr<TAL4objs::Run>&) override { ++inits; }
    void GetLRScoring(double value, double& p0, double& p1, std::int32_t& likely) override
    {
        p1 = value > 0 ? 0.75 : 0.25;
        p0 = 1 - p1;
        likely = value > 0 ? 1 : 0;
    }
    bool ready = true;
    int inits = 0;
};

sh::ScoringRecord record(std::initializer_list<const char*> fields)
{
    sh::ScoringRecord r;
    // A null pointer becomes a field without a value, as a database NULL would be, while "" stays
    // an empty text. The evaluator answers the two with different markers.
    for (const char* f : fields) r.emplace_back(f ? std::optional<std::string>(f) : std::nullopt);
    return r;
}

std::shared_ptr<ScriptControl::IScriptControl> engineWith(const std::string& code)
{
    auto engine = ScriptControl::create();
    engine->AddCode(code);
    return engine;
}

struct EvalCase {
    const char* name;
    std::int32_t count;
    sh::ScoringRecord values;
    bool includeInputs;
    std::string line;
};

// Runs every kind of good and bad record through one script engine. Because the stub weights each
// input by its place, swapped or shifted inputs change the result: 1.5 and 2 give 1.5 + 10 * 2 =
// 21.5.
TEST(ScoringEvaluator, LinesAndMarkersOfTheStubModel)
{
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
    // Shared by all cases on purpose: a field that managed to run as code or to replace the model
    // would spoil the records that follow.
    auto engine = engineWith(kStub);
    for (const auto& c : cases) {
        sh::EvaluateOptions o;
        o.count = c.count;
        o.includeInputs = c.includeInputs;
        o.separator = ";";
        std::string line;
        sh::EvaluateRecord(o, c.values, *engine, nullptr, nullptr, &line);
        EXPECT_EQ(line, c.line) << c.name;
        // The next record scores right whatever the last one held.
        o.count = 2;
        o.includeInputs = false;
        // 3 + 10 * 4 = 43. Another answer would mean that the previous record left something
        // behind in the engine.
        EXPECT_EQ(sh::EvaluateRecord(o, record({"3", "4"}), *engine, nullptr, nullptr, &line), "43") << c.name;
    }
}

// Separates a result that is null from a script that throws, and checks where the prefix appears.
TEST(ScoringEvaluator, NullResultsScriptErrorsAndThePrefix)
{
    // One function covers three outcomes: a negative input throws, an input above 10 returns null,
    // and the rest is divided by 3.
    auto engine = engineWith("function evxModel(d) { if (d[0] < 0) throw new Error('no'); return d[0] > 10 ? null : d[0] / 3; }");
    sh::EvaluateOptions o;
    o.count = 1;
    o.separator = "|";
    std::string line;
    EXPECT_EQ(sh::EvaluateRecord(o, record({"11"}), *engine, nullptr, nullptr, &line), "#ERROR: NULL SAMPLE");
    EXPECT_EQ(sh::EvaluateRecord(o, record({"-1"}), *engine, nullptr, nullptr, &line), "#ERROR: INVALID SAMPLE");
    o.prefix = "id7";
    // The result comes back without the prefix, which goes into the line alone. One third is
    // written with 15 digits.
    EXPECT_EQ(sh::EvaluateRecord(o, record({"1"}), *engine, nullptr, nullptr, &line), "0.333333333333333");
    EXPECT_EQ(line, "id7|0.333333333333333");
    sh::EvaluateRecord(o, record({"-1"}), *engine, nullptr, nullptr, &line);
    EXPECT_EQ(line, "#ERROR: INVALID SAMPLE") << "a failed line carries no prefix";
}

// A logistic line holds the model's output, p1, p0 and the likely class. The input 2 therefore
// gives 2;0.75;0.25;1, with the higher probability ahead of the lower one here.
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
    // The text x is no number, so the line is the bare marker, without empty places for the
    // probabilities.
    sh::EvaluateRecord(o, record({"x"}), *engine, nullptr, &lr, &line);
    EXPECT_EQ(line, "#ERROR: INVALID SAMPLE");
}

// The spellings of one and zero, with blanks or in capitals, become "1" and "0". Other values turn
// into the invalid marker instead of being passed on as numbers, and a missing value stays
// missing.
TEST(ScoringEvaluator, LogicWords)
{
    sh::ScoringRecord r = record({"1", "0", "1.0", "TRUE", " false ", "2", "yes", nullptr});
    sh::ConvertLogicValues(r);
    EXPECT_EQ(r, record({"1", "0", "1", "1", "0", sh::kInvalidSample, sh::kInvalidSample, nullptr}));
}

// The two bytes of an accented letter must arrive unchanged, and each line, the last one included,
// must end in CR LF.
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
        // Reached if Open does not throw, so that a missing error fails the test instead of
        // passing unnoticed.
        FAIL() << "opened a file in a missing folder";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 76);
    }
}

// ---- the real engine and grammar ----------------------------------------------------------------

class EngineOutputs : public TAL4BaseControl::ITestTarget {
public:
    Kind targetKind() const override { return Kind::Results; }
    void UpdateScreen(std::int32_t, double output, std::int32_t, std::int32_t& flag) override
    {
        // The outputs are collected here, one per call, in the order in which the engine reports
        // the records. The comparisons below rely on that order.
        outputs.push_back(output);
        flag = 1;
    }
    void End(std::vector<double>&) override {}
    std::vector<double> outputs;
};

// The engine's own outputs of the current model on the training records.
std::vector<double> engineOutputs(const std::shared_ptr<TAL4objs::Run>& run)
{
    EngineOutputs target;
    // The target is a local object that the engine side holds by address, so it must stay
    // registered no longer than this function runs.
    TAL4BaseControl::DLLcomm::Init(&target, run);
    std::vector<double> results;
    // The results vector is required by the call but not used; the outputs are taken from the
    // target.
    EXPECT_EQ(TAL4BaseControl::DLLcomm::RunTestingMainFF(1, 0, results), 0);
    // Takes the target out again before it is destroyed at the end of the function. A later engine
    // call would otherwise report to an object that is gone.
    TAL4BaseControl::DLLcomm::Init(nullptr, nullptr);
    return target.outputs;
}

// The Boston inputs as scikit-learn ships them: the column names, then the
// first count records' thirteen fields, exactly as written in the file.
std::string bostonInputsCsv(std::size_t count)
{
    std::istringstream in(qlmtest::readFile("/usr/lib/python3/dist-packages/sklearn/datasets/data/boston_house_prices.csv"));
    std::string line, out;
    // Reads past the first line of the file, which comes before the column names.
    std::getline(in, line);
    // Counts from 0 up to and including count, so 80 gives 81 lines: the names and 80 records.
    // Blank lines are passed over without being counted, as i grows at the end of the body.
    for (std::size_t i = 0; i <= count && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Cuts at the last comma, which drops the final column, the value to be predicted, and
        // leaves the thirteen inputs.
        out += line.substr(0, line.rfind(',')) + "\n";
        ++i;
    }
    return out;
}

class ScoringModel : public coderuns::WithShippedServices {};

// Compares two independent routes to the same numbers: the model translated to script and
// evaluated record by record, and the engine testing the model itself.
TEST_F(ScoringModel, TheTranslatedModelScoresAsTheEngineTestsIt)
{
    coderuns::CodeRun code(0);
    const std::string script = sh::TranslateModel(code.run);
    ASSERT_NE(script.find("evxModel"), std::string::npos);
    const std::vector<double> expected = engineOutputs(code.run);
    // The run's training records have to match the 80 records read below one by one, so the count
    // is settled before they are compared.
    ASSERT_EQ(expected.size(), 80u);
    auto engine = engineWith(script);
    std::istringstream csv(bostonInputsCsv(80));
    std::string line;
    // Skips the column names, so that index i of the records agrees with index i of the engine's
    // outputs.
    std::getline(csv, line);
    sh::EvaluateOptions o;
    o.count = 13;
    o.separator = ",";
    for (std::size_t i = 0; std::getline(csv, line); ++i) {
        sh::ScoringRecord values;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) values.emplace_back(f);
        // Uses the returned text, so no line is asked for. Parsing it back also shows that the
        // output reads as a number.
        const auto got = qlm::number::parse(sh::EvaluateRecord(o, values, *engine, nullptr, nullptr));
        ASSERT_TRUE(got) << i;
        // The tolerance is relative for large values and absolute for small ones: an expected 25
        // allows 2.5e-11, an expected 0.1 allows 1e-12.
        EXPECT_NEAR(*got, expected[i], 1e-12 * std::max(1.0, std::fabs(expected[i]))) << i;
    }
}

// ---- the panel --------------------------------------------------------------------------------

class ScriptedPrompt : public CoreInterfaces::IPrompt {
public:
    // Records the question and takes the next prepared answer. When none is left the answer is 1,
    // so a test prepares answers just for the questions where another one matters.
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

// Notes the panel's events in order. With cancel set, it writes true into the first argument of
// "BeforeScoringStarts", which is how a host asks the panel not to start.
class EventLog : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray& args) override
    {
        events.push_back(event);
        if (event == "BeforeScoringStarts" && cancel && !args.empty()) args[0] = qlm::Variant(true);
    }
    std::vector<std::string> events;
    bool cancel = false;
};

class ScoringPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAL4BaseControl::Engines::setFolder("");
        use = std::make_unique<tal4test::UsingSettings>(tal4test::Settings::fromFile(QUILLMAR_APP_CONFIG));
        auto res = qlm::createObjectAs<CoreInterfaces::IResources>("CoreObjects.Resources");
        res->Init("en-us");
        TAL4BaseControl::Library::setResources(res);
        prompt = std::make_shared<ScriptedPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
        errors = std::make_shared<fakes::ErrorRecorder>();
        TAL4BaseControl::Library::setErrorHandler(errors);
        logistic = std::make_shared<FixedLogistic>();
        // Hands out the fixture's own object, so a test can change ready or read inits after the
        // panel has obtained it.
        sh::setLogisticScoringFactory([this] { return logistic; });
        code = std::make_unique<coderuns::CodeRun>(0);
        events = std::make_shared<EventLog>();
        // Comes after the services are installed, since the panel is restored and shown here and
        // may use them.
        open(code->run);
        input = dir.file("boston.csv");
        write(input, bostonInputsCsv(80));
        output = dir.file("scored.txt");
    }
    // Takes things down in the reverse sense: the panel first, then its run, then the services
    // they use. The factory must go as well, because it captures this fixture.
    void TearDown() override
    {
        panel.reset();
        code.reset();
        sh::setLogisticScoringFactory(nullptr);
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
        use.reset();
    }
    void open(const std::shared_ptr<TAL4objs::Run>& run, const std::string& state = "1")
    {
        panel = std::make_shared<ctlScoring>();
        panel->SetPanelHost(events);
        qlm::Variant unused;
        qlm::ObjectPtr r = run;
        // A local copy, because the state parameter is const and the panel receives a variable of
        // its own.
        std::string s = state;
        panel->Restore(unused, r, s);
        w().resize(1100, 720);
        w().show();
        // Lets the show and layout events run, so that the widgets are in place before the first
        // simulated click.
        QApplication::processEvents();
    }
    TAL4BaseControl::ScoringPanelWidget& w() { return *panel->panel(); }
    // Binary mode keeps the line ends as given on each platform. The temporary stream closes the
    // file at the end of the statement.
    static void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    void chooseInput(const std::string& path)
    {
        // Replaces the file dialog, which would wait for a person, while the click still goes
        // through the panel's own button.
        w().dsText->setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        QTest::mouseClick(w().dsText->cmdGetDbPath(), Qt::LeftButton);
    }
    void chooseOutput(const std::string& path)
    {
        panel->setFileChooser([path](QWidget*) { return path; });
        QTest::mouseClick(w().cmdFileOutput, Qt::LeftButton);
    }
    void start() { QTest::mouseClick(w().cmdStart, Qt::LeftButton); }
    // Splitting at LF leaves the CR at the end of each line, where it is checked and then removed,
    // so callers compare plain text.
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
    std::string resource(const std::string& key, const qlm::Variant& v)
    {
        return TAL4BaseControl::Library::resources()->GetStringFormat(key, {v});
    }

    qlmtest::TempDir dir;
    std::unique_ptr<tal4test::UsingSettings> use;
    std::shared_ptr<ScriptedPrompt> prompt;
    std::shared_ptr<fakes::ErrorRecorder> errors;
    std::shared_ptr<FixedLogistic> logistic;
    std::unique_ptr<coderuns::CodeRun> code;
    std::shared_ptr<EventLog> events;
    std::shared_ptr<ctlScoring> panel;
    std::string input, output;
};

// Scores the 80 records from file to file and compares every line with the input and with the
// engine, then checks the grid, the events, the buttons and the clipboard.
TEST_F(ScoringPanel, ATextFileIsScoredAsTheEngineTestsTheModel)
{
    EXPECT_EQ(panel->Status(), "1");
    EXPECT_EQ(w().tcMain->currentIndex(), 1);
    chooseInput(input);
    chooseOutput(output);
    w().cmbSepOut->setCurrentIndex(2);  // Comma
    ASSERT_TRUE(w().cmdStart->isEnabled());
    start();
    EXPECT_TRUE(prompt->shown.empty()) << prompt->shown.front();
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
    const auto got = lines(output);
    // One title line and 80 records.
    ASSERT_EQ(got.size(), 81u);
    const std::vector<double> expected = engineOutputs(code->run);
    ASSERT_EQ(expected.size(), 80u);
    std::istringstream csv(bostonInputsCsv(80));
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(got[0], header + ",Output");
    for (std::size_t i = 1; i < got.size(); ++i) {
        std::string inputs;
        std::getline(csv, inputs);
        // The input fields must be copied character for character; one more character is compared
        // to include the separator before the output.
        ASSERT_EQ(got[i].substr(0, inputs.size() + 1), inputs + ",") << i;
        const auto value = qlm::number::parse(got[i].substr(inputs.size() + 1));
        ASSERT_TRUE(value) << got[i];
        EXPECT_NEAR(*value, expected[i - 1], 1e-12 * std::max(1.0, std::fabs(expected[i - 1]))) << i;
    }
    EXPECT_EQ(w().txtLegend->text().toStdString(), "Showing 80 records; 80 evaluated and saved to file.");
    EXPECT_EQ(w().dgData->Rows(), 81);
    // Column 1 holds the first input, so the thirteen inputs end at column 13 and the output
    // follows in column 14. Row 0 is the title row, which makes 81 rows.
    EXPECT_EQ(w().dgData->TextMatrix(0, 14), "Output");
    EXPECT_EQ(w().dgData->TextMatrix(1, 1), "0.00632");
    // Comparing the whole list checks the order as well, and that no other event was sent.
    EXPECT_EQ(events->events, (std::vector<std::string>{"BeforeScoringStarts", "FinishedScoring"}));
    EXPECT_TRUE(w().cmdStart->isEnabled());
    EXPECT_FALSE(w().cmdStop->isEnabled());
    // Copy gives the grid's text.
    ASSERT_TRUE(panel->Supports(1));
    panel->Copy();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    // Cells are separated by tabs and the names are quoted, so the text before the first tab is
    // the quoted first column name.
    EXPECT_EQ(copied.substr(0, copied.find('\t')), "\"CRIM\"") << "the title row first";
    // The output of the last record is looked for, which shows that the copy reaches the end of
    // the grid.
    EXPECT_NE(copied.find(w().dgData->TextMatrix(80, 14)), std::string::npos);
}

}  // namespace
