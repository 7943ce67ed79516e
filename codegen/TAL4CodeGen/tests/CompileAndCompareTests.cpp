// Programs written by the shipped grammars, compiled or run, give the
// engine's values: every built-in function alone over a grid of inputs
// (NaN and infinities included) against the engine's function catalogue,
// and whole random models over real data against the engine's testing pass.
// Languages with the C library's functions must agree bit for bit, the
// others within 1e-12 relative.
#include "CodeGenTestSupport.h"
#include "LanguageRunners.h"

#include "Functions.h"
#include "Grammar.h"
#include "Helpers.h"
#include "TAL3FF.h"
#include "TALInterfaces/DataSet.h"
#include "TAL4objs/EngineLibraries.h"
#include "ScriptControl/ScriptControl.h"
#include "TAL4objs/FunctionSet.h"
#include "qlm/KeyedCollection.h"
#include "qlmtest/Errors.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

using codegentest::Batch;
using codegentest::ModelRun;
using codegentest::Outputs;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Builtin {
    int idx;
    std::string symbol;
    int arity;
};

// The catalogue's functions of one part, read from the function templates.
std::vector<Builtin> catalogue(bool logic)
{
    std::ifstream in(qlmtest::sourceDir() / "data" / "grammars" / "templates.xml");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<Builtin> out;
    const std::string marker = "<function name=\"";
    for (std::size_t p = text.find(marker); p != std::string::npos; p = text.find(marker, p + 1)) {
        auto value = [&](const char* name) {
            const std::string key = std::string(" ") + name + "=\"";
            const std::size_t b = text.find(key, p) + key.size();
            return text.substr(b, text.find('"', b) - b);
        };
        Builtin f{std::stoi(value("idx")), value("symbol"), std::stoi(value("arity"))};
        if ((f.idx >= 10000) == logic) out.push_back(f);
    }
    return out;
}

enum class Match { Exact, Relative };

bool same(double engine, double code, Match match)
{
    if (std::isnan(engine) || std::isnan(code)) return std::isnan(engine) && std::isnan(code);
    if (engine == code) return true;
    if (match == Match::Exact || std::isinf(engine) || std::isinf(code)) return false;
    return std::fabs(engine - code) <= 1e-12 * std::max(std::fabs(engine), std::fabs(code));
}

using Runner = std::function<Outputs(const Batch&, const std::string&, std::string&)>;

struct Language {
    const char* name;
    Runner run;
    Match match;
    bool bitsOnly = false;  // a hardware language: inputs and outputs are bits
    int extraRows = 400;    // pseudo-random rows of the catalogue grid after every pair of values
    bool worksheet = false; // no NaN or infinity: an error cell (read as NaN) where the engine's value is not finite
};

// The engine's value as a language shows it.
double shown(const Language& language, double engine)
{
    return language.worksheet && !std::isfinite(engine) ? kNaN : engine;
}

const Language kLanguages[] = {
    {"C", codegentest::runC, Match::Exact},
    {"C++", codegentest::runCpp, Match::Exact},
    {"Python", codegentest::runPython, Match::Relative},
    {"Javascript", codegentest::runJavascript, Match::Relative},
    {"Fortran", codegentest::runFortran, Match::Exact},
    {"Java", codegentest::runJava, Match::Relative},
    {"C#", codegentest::runCsharp, Match::Relative},
    // an interpreter that calls each model row by row: every pair of values only
    {"Octave", codegentest::runOctave, Match::Relative, false, 0},
    {"R", codegentest::runR, Match::Relative, false, 0},
};

// The worksheet formula, evaluated with the C library's functions: within
// 1e-12 of the engine (its remainder is not fmod's to the bit).
const Language kWorksheet[] = {
    {"Excel", codegentest::runExcel, Match::Relative, false, 400, true},
};

const Language kLogicLanguages[] = {
    {"C", codegentest::runC, Match::Exact},
    {"C++", codegentest::runCpp, Match::Exact},
    {"Python", codegentest::runPython, Match::Relative},
    {"Javascript", codegentest::runJavascript, Match::Relative},
    {"Fortran", codegentest::runFortran, Match::Exact},
    {"Java", codegentest::runJava, Match::Relative},
    {"C#", codegentest::runCsharp, Match::Relative},
    {"Verilog", codegentest::runVerilog, Match::Exact, true},
    {"VHDL", codegentest::runVhdl, Match::Exact, true},
    // an interpreter that calls each model row by row: every pair of values only
    {"Octave", codegentest::runOctave, Match::Relative, false, 0},
    {"R", codegentest::runR, Match::Relative, false, 0},
};

// A run over every function of one part, head 1 (gene length 5), whose
// training set is the grid.
qlm::RunFixture catalogueRun(const std::vector<Builtin>& functions, int category)
{
    qlm::RunFixture f;
    f.withEvolution(category, 10, 1, 1, 0).set("set_ff#WithParsimony", "0").set("set_ff#Threshold", 0.5)
        .set("data#UseTestSet", 0).set("set_gen#LinkingFunction", category == 3 ? 10001 : 0);
    for (const Builtin& b : functions) f.addFunction(qlm::RunFixture::builtIn(b.idx, b.symbol, b.arity));
    f.trainingSet({{1, 2, 3, 4, 5}, {2, 3, 4, 5, 6}});
    return f;
}

// Rows of four inputs: every pair of the values for the first two
// arguments, then pseudo-random picks for all four.
std::vector<double> gridOf(const std::vector<double>& values, int extraRows)
{
    std::vector<double> grid;
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            grid.insert(grid.end(), {values[i], values[j], values[(i + j) % n], values[(i * 7 + j + 3) % n]});
    std::mt19937 random(20261217);
    for (int r = 0; r < extraRows; ++r)
        for (int k = 0; k < 4; ++k) grid.push_back(values[random() % n]);
    return grid;
}

// Translates every function alone into one language and compares its
// values with the engine's function catalogue.
void compareCatalogue(const Language& language, bool logic, const std::vector<double>& values, const char* grammarType)
{
    const std::vector<Builtin> functions = catalogue(logic);
    ASSERT_GT(functions.size(), 200u);
    ModelRun r(catalogueRun(functions, logic ? 3 : 0), {functions[0].idx, -1, -2, -3, -4});
    auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
    translator->setAddComments(false);
    Batch b;
    b.columns = 4;
    if (language.bitsOnly) {
        for (int c = 0; c < 16; ++c) b.grid.insert(b.grid.end(), {double(c >> 3 & 1), double(c >> 2 & 1), double(c >> 1 & 1), double(c & 1)});
    } else {
        b.grid = gridOf(values, language.extraRows);
    }
    for (const Builtin& f : functions) {
        auto model = r.run().RunModels()->CreateModel(&r.run());
        model->SetModel({f.idx, -1, -2, -3, -4});
        model->SetGeneSizes({1 + f.arity});
        b.programs.push_back(translator->Translate(language.name, false, r.shared(), TAL4CodeGen::cfText, grammarType));
        ASSERT_FALSE(b.programs.back().empty()) << f.symbol;
    }
    qlmtest::TempDir dir;
    std::string error;
    const Outputs out = language.run(b, dir.path().string(), error);
    ASSERT_EQ(out.size(), functions.size()) << language.name << ": " << error;
    int mismatches = 0;
    for (std::size_t m = 0; m < functions.size(); ++m)
        for (std::size_t row = 0; row < b.rows(); ++row) {
            const double* args = &b.grid[row * 4];
            const double engine = shown(language, tal3ff::ApplyFunction(functions[m].idx, args, functions[m].arity));
            if (!same(engine, out[m][row], language.match) && ++mismatches <= 10)
                ADD_FAILURE() << language.name << " " << functions[m].symbol << "(" << args[0] << ", " << args[1]
                              << ", " << args[2] << ", " << args[3] << "): engine " << engine << ", code "
                              << out[m][row] << "\n" << b.programs[m];
        }
    EXPECT_EQ(mismatches, 0) << language.name;
}

}  // namespace

namespace {

struct EngineValues {
    std::vector<double> values;
    std::vector<int> undefined;
};

std::vector<EngineValues>* collecting = nullptr;

void collect(int32_t record, double value, int32_t errorFlag, int32_t* /*continueFlag*/)
{
    EngineValues& e = collecting->back();
    if (static_cast<std::size_t>(record) >= e.values.size()) {
        e.values.resize(static_cast<std::size_t>(record) + 1);
        e.undefined.resize(static_cast<std::size_t>(record) + 1);
    }
    e.values[static_cast<std::size_t>(record)] = value;
    e.undefined[static_cast<std::size_t>(record)] = errorFlag;
}

// The rows of a scikit-learn data file (first line: counts and names).
std::vector<std::vector<double>> sklearnRows(const std::string& name)
{
    std::ifstream in("/usr/lib/python3/dist-packages/sklearn/datasets/data/" + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) row.push_back(std::stod(cell));
        rows.push_back(row);
    }
    return rows;
}

struct RandomModel {
    qlm::RunFixture fixture;
    std::vector<std::int32_t> codes;
    std::vector<std::int32_t> sizes;
};

// A valid chromosome over a random part of the catalogue: functions only in
// the heads, the genes linked by one of the linking functions.
RandomModel randomModel(std::mt19937& random, const std::vector<Builtin>& all, bool logic, int terminals,
                        const std::vector<std::vector<double>>& rows, bool classification = false)
{
    const int head = 4 + static_cast<int>(random() % 4), genes = 1 + static_cast<int>(random() % 3);
    std::vector<Builtin> chosen;
    for (const Builtin& b : all)
        if (random() % 8 == 0) chosen.push_back(b);
    int maxArity = 1;
    for (const Builtin& b : chosen) maxArity = std::max(maxArity, b.arity);
    const std::vector<int> links = logic ? std::vector<int>{10001, 10002, 10003, 10004, 10005, 10006, 10022, 10023, 10024, 10025}
                                         : std::vector<int>{0, 1, 2, 3};
    RandomModel m;
    m.fixture.withEvolution(logic ? 3 : classification ? 1 : 0, 10, head, genes, 0).set("set_ff#WithParsimony", "0")
        .set("set_ff#Threshold", 0.5).set("data#UseTestSet", 0)
        .set("set_gen#LinkingFunction", links[random() % links.size()]);
    for (const Builtin& b : chosen) m.fixture.addFunction(qlm::RunFixture::builtIn(b.idx, b.symbol, b.arity));
    m.fixture.trainingSet(rows);
    const int tail = head * (maxArity - 1) + 1;
    for (int g = 0; g < genes; ++g) {
        std::vector<std::int32_t> gene;
        for (int p = 0; p < head + tail; ++p) {
            if (p < head && !chosen.empty() && random() % 3 != 0)
                gene.push_back(chosen[random() % chosen.size()].idx);
            else
                gene.push_back(-1 - static_cast<std::int32_t>(random() % static_cast<unsigned>(terminals)));
        }
        // the expressed length of the gene, level by level
        int expected = 1, at = 0;
        while (expected > 0) {
            int next = 0;
            for (int k = 0; k < expected; ++k, ++at)
                if (gene[static_cast<std::size_t>(at)] >= 0)
                    for (const Builtin& b : chosen)
                        if (b.idx == gene[static_cast<std::size_t>(at)]) next += b.arity;
            expected = next;
        }
        m.sizes.push_back(at);
        m.codes.insert(m.codes.end(), gene.begin(), gene.end());
    }
    return m;
}

// Runs the programs on the batch's rows and compares every record with the engine's value.
void compareWithEngine(const Language& language, Batch batch, const std::vector<std::string>& programs,
                       const std::vector<EngineValues>& engine)
{
    const std::size_t rows = batch.rows();
    batch.programs = programs;
    qlmtest::TempDir dir;
    std::string error;
    const Outputs out = language.run(batch, dir.path().string(), error);
    ASSERT_EQ(out.size(), engine.size()) << language.name << ": " << error;
    int failedModels = 0;
    for (std::size_t m = 0; m < engine.size(); ++m) {
        int mismatches = 0;
        for (std::size_t row = 0; row < rows; ++row) {
            const double code = out[m][row];
            // the engine gives up on a record at any non-finite node; the code may still end finite
            if (engine[m].undefined[row]) continue;
            if (std::isfinite(code) && same(engine[m].values[row], code, language.match)) continue;
            if (++mismatches <= 2 && failedModels < 5)
                ADD_FAILURE() << language.name << " model " << m << " row " << row << ": engine "
                              << engine[m].values[row] << ", code " << code
                              << (std::isfinite(code) ? "" : " (non-finite code value on a defined record)") << "\n"
                              << programs[m];
        }
        if (mismatches && ++failedModels <= 20)
            ADD_FAILURE() << language.name << " model " << m << ": " << mismatches << " of " << rows << " records differ";
    }
    EXPECT_EQ(failedModels, 0) << language.name;
}

// With a labels row (the labels one after another, blanks as character 5)
// the programs use the labels ("Use Labels"), the model named `model`
// after the dependent variable's.
// Classification models' programs give the class (the engine's value) and
// keep the model's output as evxModelOutput.
void compareRandomModels(const Language& language, bool logic, int count, const std::vector<std::vector<double>>& rows,
                         const char* grammarType, const std::string& labels = {}, const std::string& model = {},
                         bool classification = false, bool asSaved = false,
                         const std::function<void(ModelRun&, TAL4CodeGen::Translator&)>& prepare = {})
{
    const std::vector<Builtin> all = catalogue(logic);
    const int terminals = static_cast<int>(rows.at(0).size()) - 1;
    std::mt19937 random(logic ? 4242 : 1717);
    std::vector<std::string> programs;
    std::vector<EngineValues> engine;
    Batch batch;
    batch.columns = terminals;
    for (const auto& row : rows) batch.grid.insert(batch.grid.end(), row.begin(), row.end() - 1);
    for (int i = 0; i < count; ++i) {
        RandomModel m = randomModel(random, all, logic, terminals, rows, classification);
        ModelRun r(m.fixture, m.codes);
        r.model().SetGeneSizes(m.sizes);
        auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
        translator->setAddComments(false);
        if (prepare) prepare(r, *translator);
        if (!labels.empty()) {
            std::string line = labels;
            qlm::query<TALInterfaces::IDataSet>(r.run().GetDataSet(1))->SetLabels(line);
        }
        std::string program =
            translator->Translate(language.name, !labels.empty(), r.shared(), TAL4CodeGen::cfText, grammarType);
        if (asSaved)
            batch.fileName = translator->FileName(language.name, r.shared(), grammarType) + "." +
                             translator->Extension(language.name, r.shared(), grammarType);
        // The driver calls evxModel.
        if (!labels.empty()) {
            EXPECT_NE(program.find(model), std::string::npos) << language.name << ": " << model << "\n" << program;
            program = TAL4CodeGen::Grammar::ReplaceAll(program, model, "evxModel");
        }
        if (classification && !language.worksheet) {
            EXPECT_NE(program.find("evxModelOutput"), std::string::npos) << language.name << "\n" << program;
        }
        programs.push_back(program);
        engine.emplace_back();
        collecting = &engine;
        int32_t size = 0;
        double results[TAL3FF_RESULT_COUNT] = {};
        ASSERT_EQ(TestingMainFF(collect, 1, 0, r.path().c_str(), &size, results, m.codes.data()), 0) << i;
        collecting = nullptr;
        ASSERT_EQ(engine.back().values.size(), rows.size()) << i;
    }
    std::size_t defined = 0, total = 0;
    for (const auto& e : engine)
        for (int u : e.undefined) {
            ++total;
            defined += u == 0;
        }
    EXPECT_GT(defined * 3, total) << "most records of the random models should be defined";
    compareWithEngine(language, batch, programs, engine);
}

// The naming rules of a shipped grammar: the words no label may become,
// whether case tells names apart and the longest name.
struct NameRules {
    std::vector<std::string> words;
    bool ignoreCase = false;
    std::size_t length = 0;
};

NameRules shippedNameRules(const std::string& language, bool logic)
{
    for (const auto& entry : std::filesystem::directory_iterator(qlmtest::sourceDir() / "data" / "grammars")) {
        const std::string file = entry.path().filename().string();
        if (file.find(logic ? ".BOOLEAN." : ".MATH.") == std::string::npos) continue;
        const std::string text = qlmtest::readFile(entry.path().string());
        if (text.find("<grammar name=\"" + language + "\"") == std::string::npos) continue;
        const std::size_t at = text.find("<names ");
        if (at == std::string::npos) break;
        const std::size_t open = text.find('>', at), close = text.find("</names>", at);
        const std::string tag = text.substr(at, open - at);
        NameRules rules;
        rules.ignoreCase = tag.find("case=\"insensitive\"") != std::string::npos;
        const std::size_t length = tag.find("length=\"");
        if (length != std::string::npos) rules.length = std::stoul(tag.substr(length + 8));
        std::istringstream words(text.substr(open + 1, close - open - 1));
        for (std::string w; words >> w;) rules.words.push_back(w);
        return rules;
    }
    ADD_FAILURE() << "no grammar with name rules for " << language;
    return {};
}

// With Use Labels, inputs labelled with every word the grammar keeps
// (the language's reserved words and the names its own program uses), the
// names that broke programs before, every one in capitals and capitalised
// where the language does not tell case apart, and labels longer than any
// compiler takes (two of them alike in their first 63 characters), the
// model named after a 70-character dependent variable: the program
// compiles as saved and gives the engine's values.
void compareReservedLabels(const Language& language, bool logic)
{
    const NameRules rules = shippedNameRules(language.name, logic);
    ASSERT_GT(rules.words.size(), 20u) << language.name;
    std::vector<std::string> labels = rules.words;
    for (const char* name : {"np", "numpy", "math", "Math", "r", "dp", "TRUE", "True", "begin", "wire", "signal", "lambda",
                             "class", "Class", "d", "D", "y", "evxModel", "gep_Add", "std", "terminals", "NaN", "Inf"})
        labels.emplace_back(name);
    if (rules.ignoreCase)
        for (const std::string& w : rules.words) {
            std::string upper = w, capital = w;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
            labels.push_back(upper);
            labels.push_back(capital);
        }
    const std::string longName = "a_label_far_longer_than_any_fortran_compiler_takes_for_a_name_x";
    labels.push_back(longName + "1234567");
    labels.push_back(longName + "7654321");
    const std::string dependent = "the_dependent_variable_of_the_model_named_in_seventy_characters_012345";
    ASSERT_EQ(dependent.size(), 70u);
    std::string line;
    for (const std::string& l : labels) line += l + " ";
    line += dependent;
    const std::string model =
        "evxModel" + (rules.length ? dependent.substr(0, rules.length - std::string("evxModel").size()) : dependent);
    std::mt19937 random(5353);
    std::vector<std::vector<double>> rows(12, std::vector<double>(labels.size() + 1));
    for (auto& row : rows)
        for (double& v : row) v = logic ? double(random() % 2) : 0.25 + double(random() % 1000) / 200.0;
    compareRandomModels(language, logic, 2, rows, logic ? "All Gates" : "", line, model, false, true);
}

// A dynamically defined function of two arguments (a, b) at index 400 and a
// user-defined function at 500, with their Javascript bodies.
void addScriptFunctions(qlm::RunFixture& f, const std::string& ddfSymbol, const std::string& ddfBody,
                        const std::string& udfSymbol, const std::string& udfBody)
{
    qlm::RunFixture::Function ddf = qlm::RunFixture::builtIn(400, ddfSymbol, 2);
    ddf.itemType = 1;
    ddf.paramlst = "(a, b)";
    ddf.definition = ddfBody;
    f.addFunction(ddf);
    qlm::RunFixture::Function udf = qlm::RunFixture::builtIn(500, udfSymbol, 0);
    udf.part = 1;
    udf.itemType = 2;
    udf.definition = udfBody;
    f.addFunction(udf);
}

// Text of a hostile run file for every place where a run file's text reaches
// a generated program: code for every language (Python's __import__, a
// shell command), a quote and a parenthesis to leave a string or a call, a
// line end of each kind, a backslash that continues a line, and the closes
// of every kind of comment.
std::string hostileText(const std::string& touched)
{
    return "x'); __import__(\"os\").system(\"touch " + touched + "\") or mine #*/ } --> \\\r\n" +
           "import os; os.system('touch " + touched + "') \\\n\xE2\x80\xA8 end(); /* PWNED";
}

// The settings that hold the comment header's texts, as the workbench's
// configuration has them.
class ShippedBlurbs : public CoreInterfaces::IConfigurationSettings {
public:
    ShippedBlurbs()
    {
        pugi::xml_document config;
        EXPECT_TRUE(config.load_file((qlmtest::sourceDir() / "data" / "App.config").c_str()));
        for (const pugi::xpath_node& x : config.select_nodes("//add[starts-with(@key, 'Code.SourceCode.Blurb.')]"))
            settings_->add(std::string(x.node().attribute("value").value()), std::string(x.node().attribute("key").value()));
        EXPECT_EQ(settings_->count(), 4);
    }
    void Init(const std::string&) override {}
    qlm::ObjectPtr GetConfig(const std::string&, std::int32_t) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr GetSection(const std::string&) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr AppSettings() const override { return settings_; }

private:
    CoreInterfaces::KeyedCollectionPtr settings_ = std::make_shared<qlm::KeyedCollection>();
};

// The comment header's configuration for the life of a test.
struct WithCommentHeader {
    WithCommentHeader() { TAL4CodeGen::LibraryConfiguration() = std::make_shared<ShippedBlurbs>(); }
    ~WithCommentHeader() { TAL4CodeGen::LibraryConfiguration().reset(); }
};

// The run file's text in a program is a name or lies in one comment line:
// no line of it is code that the text wrote (the command, the import, the
// call), every occurrence of the text's mark outside a comment is inside an
// identifier made of the whole text, and a comment line that holds some of
// it has nothing that ends or closes a comment or continues the line.
void expectStoredTextOnlyAsNamesAndComments(const std::string& program, const std::string& mark, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(program.find("\xE2\x80\xA8"), std::string::npos) << program;
    std::istringstream lines(program);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        const std::string trimmed = first == std::string::npos ? std::string() : line.substr(first);
        EXPECT_NE(trimmed.rfind("import os", 0), 0u) << line;
        if (line.find("PWNED") == std::string::npos && line.find("touch") == std::string::npos) continue;
        if (!mark.empty() && trimmed.rfind(mark, 0) == 0) {
            const std::string comment = trimmed.substr(mark.size());
            for (const char* close : {"*/", "}", "-->", "\\", "\"", "'", "{"})
                EXPECT_EQ(comment.find(close), std::string::npos) << close << " in the comment: " << line;
            continue;
        }
        for (const char* code : {"__import__(", "system(", "end();"})
            EXPECT_EQ(line.find(code), std::string::npos) << line;
        for (std::size_t at = line.find("PWNED"); at != std::string::npos; at = line.find("PWNED", at + 1)) {
            std::size_t b = at, e = at;
            auto word = [&](std::size_t i) {
                const unsigned char c = static_cast<unsigned char>(line[i]);
                return std::isalnum(c) || c == '_';
            };
            while (b > 0 && word(b - 1)) --b;
            while (e < line.size() && word(e)) ++e;
            EXPECT_NE(line.substr(b, e - b).find("import_os_system_touch_"), std::string::npos)
                << "the text is no name here: " << line;
        }
        EXPECT_EQ(line.find("touch "), std::string::npos) << line;
    }
}

// The comment mark of a grammar file.
std::string commentMarkOf(const std::string& grammarText)
{
    const std::size_t at = grammarText.find("<commentmark>");
    if (at == std::string::npos) return {};
    const std::size_t from = at + std::string("<commentmark>").size();
    std::string mark = grammarText.substr(from, grammarText.find("</commentmark>") - from);
    mark.erase(0, mark.find_first_not_of(" \t\r\n"));
    mark.erase(mark.find_last_not_of(" \t\r\n") + 1);
    return mark;
}

// With Use Labels and the comment header, every input labelled with the
// hostile text, the sample counts of the header holding it too: the
// program compiles, gives the engine's values, and the command it holds
// never ran.
void compareHostileTexts(const Language& language, bool logic)
{
    WithCommentHeader header;
    qlmtest::TempDir dir;
    const std::string touched = dir.file("PWNED");
    std::string text = hostileText(touched);
    // a labels row parts its labels at blanks; a blank inside a label is character 5
    for (char& c : text)
        if (c == ' ') c = '\x05';
    std::string line;
    const int terminals = 4;
    for (int i = 0; i < terminals; ++i) line += text + std::to_string(i) + " ";
    line += "y_out";
    std::mt19937 random(6161);
    std::vector<std::vector<double>> rows(12, std::vector<double>(terminals + 1));
    for (auto& row : rows)
        for (double& v : row) v = logic ? double(random() % 2) : 0.25 + double(random() % 1000) / 200.0;
    const std::string stored = hostileText(touched);
    compareRandomModels(language, logic, 2, rows, logic ? "All Gates" : "", line, "evxModely_out", false, true,
                        [&](ModelRun& r, TAL4CodeGen::Translator& t) {
                            t.setAddComments(true);
                            r.run().Parameters()->SetValueEx("data#train_Samples", 8, qlm::Variant(stored));
                        });
    EXPECT_FALSE(std::filesystem::exists(touched)) << language.name << " ran the run file's text";
}

}  // namespace

template <const Language* list>
class Languages : public testing::TestWithParam<std::size_t> {
protected:
    const Language& language() const { return list[GetParam()]; }
};

std::string languageName(const Language& l)
{
    std::string name;
    for (const char* c = l.name; *c; ++c)
        name += *c == '#' ? std::string("sharp") : std::isalnum(static_cast<unsigned char>(*c)) ? std::string(1, *c) : std::string("p");
    return name;
}

using MathCompileAndCompare = Languages<kLanguages>;
using LogicCompileAndCompare = Languages<kLogicLanguages>;

// Iris setosa or not: the programs give the class by the threshold (0.5).
std::vector<std::vector<double>> setosaRows()
{
    auto rows = sklearnRows("iris.csv");
    for (auto& row : rows) row.back() = row.back() == 0.0 ? 1.0 : 0.0;
    return rows;
}

TEST_P(MathCompileAndCompare, ClassificationModelsGiveTheClass)
{
    const auto rows = setosaRows();
    ASSERT_EQ(rows.size(), 150u) << "scikit-learn's iris.csv (python3-sklearn)";
    compareRandomModels(language(), false, 20, rows, "", {}, {}, true);
    // with labels: both functions named after the dependent variable
    compareRandomModels(language(), false, 4, rows, "", "\"sepal\x05length\" sepal_length 1960 d D.V.", "evxModelD_V", true);
}

TEST_P(MathCompileAndCompare, EveryFunctionAlone)
{
    compareCatalogue(language(), false, {kNaN, -kInf, -3.7, -1.0, -0.5, -0.0, 0.0, 0.5, 1.0, 2.0, 10.25, kInf}, "");
}

TEST_P(MathCompileAndCompare, RandomModelsOnIris)
{
    const auto rows = sklearnRows("iris.csv");
    ASSERT_EQ(rows.size(), 150u) << "scikit-learn's iris.csv (python3-sklearn)";
    compareRandomModels(language(), false, 30, rows, "");
}

// "Use Labels" on a labels row as files hold them: quoted, with blanks, a
// number, names the code itself uses or the language keeps for itself.
TEST_P(MathCompileAndCompare, RandomModelsOnIrisWithItsLabels)
{
    const auto rows = sklearnRows("iris.csv");
    ASSERT_EQ(rows.size(), 150u) << "scikit-learn's iris.csv (python3-sklearn)";
    compareRandomModels(language(), false, 4, rows, "", "\"sepal\x05length\" sepal_length 1960 d D.V.", "evxModelD_V");
    compareRandomModels(language(), false, 4, rows, "", "If y evxModel Return 'class'", "evxModelclass");
}

// A worksheet has no NaN or infinity: the inputs are finite, the engine's
// non-finite values are error cells. A worksheet's SIN, COS and TAN refuse
// arguments of 2^27 or more, which no formula can mend: the grid's products
// stay below.
using WorksheetCompareAndEvaluate = Languages<kWorksheet>;

TEST_P(WorksheetCompareAndEvaluate, EveryFunctionAlone)
{
    compareCatalogue(language(), false, {-400.0, -3.7, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0, 10.25, 400.0}, "");
}

TEST_P(WorksheetCompareAndEvaluate, ClassificationModelsGiveTheClass)
{
    const auto rows = setosaRows();
    ASSERT_EQ(rows.size(), 150u) << "scikit-learn's iris.csv (python3-sklearn)";
    compareRandomModels(language(), false, 20, rows, "", {}, {}, true);
}

TEST_P(WorksheetCompareAndEvaluate, RandomModelsOnIris)
{
    const auto rows = sklearnRows("iris.csv");
    ASSERT_EQ(rows.size(), 150u) << "scikit-learn's iris.csv (python3-sklearn)";
    compareRandomModels(language(), false, 30, rows, "");
}

namespace {

// One function alone (head 1) on rows where a language's own function errs
// or overflows and the engine's has a value.
struct EdgeCase {
    const char* name;
    Builtin function;
    std::vector<std::vector<double>> inputs;
};

const EdgeCase kEdgeCases[] = {
    {"Logi at overflow", {11, "Logi", 1}, {{-1000.0}, {-745.5}, {-709.782712893384}, {-3.5}, {0.0}, {800.0}}},
    {"Logi2 at overflow", {101, "Logi2", 2}, {{-600.0, -600.0}, {-1e300, 2.0}, {1.0, 2.0}}},
    {"Logi4 at overflow", {103, "Logi4", 4}, {{-300.0, -300.0, -300.0, 1.0}, {0.5, 1.0, 2.0, 3.0}}},
    {"Pow of zeros", {5, "Pow", 2}, {{0.0, 0.0}, {2.5, 0.0}, {0.0, 2.0}, {1.5, 2.5}, {-2.0, 3.0}}},
    {"Gau beyond the square's range", {104, "Gau", 1}, {{1e200}, {-1e160}, {41.0}, {27.0}, {0.5}}},
    {"Gau2 beyond the square's range", {105, "Gau2", 2}, {{1e200, 1.0}, {0.25, 0.5}}},
    {"Csch beyond exp's range", {33, "Csch", 1}, {{800.0}, {-800.0}, {709.0}, {2.0}}},
    {"Sech beyond exp's range", {34, "Sech", 1}, {{800.0}, {-800.0}, {709.0}, {2.0}}},
    {"Acot of zero", {29, "Acot", 1}, {{0.0}, {2.0}, {-3.0}}},
    {"Acsc of one", {27, "Acsc", 1}, {{1.0}, {-1.0}, {2.5}, {-4.0}}},
    {"Pi of 16 digits", {74, "Pi", 1}, {{1.0}}},
    {"Avg3 by a third of 16 digits", {99, "Avg3", 3}, {{1.0, 2.0, 4.0}, {0.1, 0.2, 0.7}}},
};

}  // namespace

// Every language on every edge case: the engine's value on every row (the
// engine defines each), C, C++ and Fortran to the bit.
TEST(EdgeCasesCompileAndCompare, EveryLanguageGivesTheEnginesValue)
{
    std::vector<const Language*> languages;
    for (const Language& l : kLanguages) languages.push_back(&l);
    languages.push_back(&kWorksheet[0]);
    for (const Language* language : languages) {
        SCOPED_TRACE(language->name);
        Batch b;
        b.columns = 4;
        std::vector<std::pair<std::size_t, std::size_t>> spans;  // each case's first row and row count
        for (const EdgeCase& c : kEdgeCases)
            for (std::vector<double> row : c.inputs) {
                row.resize(4, 1.0);
                b.grid.insert(b.grid.end(), row.begin(), row.end());
            }
        std::vector<std::vector<double>> engine;
        std::size_t first = 0;
        for (const EdgeCase& c : kEdgeCases) {
            std::vector<std::vector<double>> rows;
            for (std::vector<double> row : c.inputs) {
                row.resize(4, 1.0);
                row.push_back(0.0);
                rows.push_back(row);
            }
            qlm::RunFixture f;
            f.withEvolution(0, 10, 1, 1, 0).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0)
                .set("set_gen#LinkingFunction", 0);
            f.addFunction(qlm::RunFixture::builtIn(c.function.idx, c.function.symbol, c.function.arity));
            f.trainingSet(rows);
            std::vector<std::int32_t> codes = {c.function.idx};
            for (int k = 0; k < std::max(c.function.arity, 1); ++k) codes.push_back(-1 - k);
            ModelRun r(f, codes);
            r.model().SetGeneSizes({static_cast<std::int32_t>(codes.size())});
            auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
            translator->setAddComments(false);
            b.programs.push_back(translator->Translate(language->name, false, r.shared(), TAL4CodeGen::cfText, ""));
            std::vector<EngineValues> values(1);
            collecting = &values;
            int32_t size = 0;
            double results[TAL3FF_RESULT_COUNT] = {};
            ASSERT_EQ(TestingMainFF(collect, 1, 0, r.path().c_str(), &size, results, codes.data()), 0) << c.name;
            collecting = nullptr;
            ASSERT_EQ(values[0].values.size(), rows.size()) << c.name;
            for (std::size_t row = 0; row < rows.size(); ++row) ASSERT_EQ(values[0].undefined[row], 0) << c.name << " row " << row;
            engine.push_back(values[0].values);
            spans.emplace_back(first, rows.size());
            first += rows.size();
        }
        // every program runs on every row; each case is read on its own rows
        qlmtest::TempDir dir;
        std::string error;
        const Outputs out = language->run(b, dir.path().string(), error);
        ASSERT_EQ(out.size(), std::size(kEdgeCases)) << error;
        for (std::size_t m = 0; m < std::size(kEdgeCases); ++m)
            for (std::size_t k = 0; k < spans[m].second; ++k) {
                const double code = out[m][spans[m].first + k];
                EXPECT_TRUE(same(engine[m][k], code, language->worksheet ? Match::Exact : language->match))
                    << kEdgeCases[m].name << " row " << k << ": engine " << engine[m][k] << ", code " << code << "\n"
                    << b.programs[m];
            }
    }
}

// The worksheet formula is one cell: with random constants too it is one
// line, and it gives the engine's value.
TEST(EdgeCasesCompileAndCompare, WorksheetFormulaWithRandomConstantsIsOneLine)
{
    qlm::RunFixture f;
    f.withEvolution(0, 10, 2, 2, 0).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0)
        .set("set_gen#LinkingFunction", 0).set("set_gen#Algorithm", 2).set("set_ncs#NCuse", "1")
        .set("set_ncs#NCnumconsts", 2);
    f.addFunction(qlm::RunFixture::builtIn(0, "+", 2)).addFunction(qlm::RunFixture::builtIn(2, "*", 2));
    const std::vector<std::vector<double>> rows = {{1.0, 2.0, 0.0}, {-3.25, 0.5, 0.0}, {1e6, -7.0, 0.0}};
    f.trainingSet(rows);
    // head 2, tail 3, Dc 3: gene 0 is d0 + ?(C0), gene 1 is ?(C1) * d1; the genes added
    const std::vector<std::int32_t> codes = {0, -1, -40000, -1, -1, -50000, -50001, -50000,
                                             2, -40000, -2, -1, -1, -50001, -50000, -50000};
    const std::vector<double> constants = {0.125, -2.75, 4.5, 1.375};
    ModelRun r(f, codes, constants);
    r.model().SetGeneSizes({3, 3});
    ASSERT_TRUE(r.model().RandomConstantsReady());
    auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
    translator->setAddComments(false);
    Batch b;
    b.columns = 2;
    for (const auto& row : rows) b.grid.insert(b.grid.end(), row.begin(), row.end() - 1);
    b.programs.push_back(translator->Translate("Excel", false, r.shared(), TAL4CodeGen::cfText, ""));
    const std::string& formula = b.programs.back();
    EXPECT_EQ(formula.find_first_of("\r\n"), formula.find_last_not_of("\r\n") + 1) << formula;
    qlmtest::TempDir dir;
    std::string error;
    const Outputs out = codegentest::runExcel(b, dir.path().string(), error);
    ASSERT_EQ(out.size(), 1u) << error << "\n" << formula;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // the engine's + and * over the constants of gene 0 (C0) and gene 1 (C1)
        const double gene0[2] = {rows[row][0], constants[0]}, gene1[2] = {constants[3], rows[row][1]};
        const double engine = tal3ff::ApplyFunction(0, gene0, 2) + tal3ff::ApplyFunction(2, gene1, 2);
        EXPECT_EQ(engine, out[0][row]) << row << "\n" << formula;
    }
}
TEST_P(MathCompileAndCompare, LabelsThatAreReservedOrTakenOrTooLong) { compareReservedLabels(language(), false); }

TEST_P(LogicCompileAndCompare, LabelsThatAreReservedOrTakenOrTooLong) { compareReservedLabels(language(), true); }

// Hand-made models with random constants on iris: constants of 16 and 17
// significant digits and constants the shortest text writes with an
// exponent only (c * d0 + d1), and differences of near values through tanh
// and pow (f(d0 + c) - f(d0)), which turn a last-bit difference of a
// library function into one far above 1e-12.
TEST_P(MathCompileAndCompare, ConstantsAndLibraryFunctionsAsTheEngineHasThem)
{
    const auto rows = sklearnRows("iris.csv");
    ASSERT_EQ(rows.size(), 150u) << "scikit-learn's iris.csv (python3-sklearn)";
    constexpr std::int32_t q = -40000, k0 = -50000;  // a constant's place, and the gene's constant 0 in its Dc
    enum { kPlus = 0, kMinus = 1, kTimes = 2, kPow = 5, kTanh = 32 };
    struct Case {
        const char* name;
        std::vector<std::int32_t> head;  // head (4) and tail (5); the Dc names constant 0 throughout
        std::int32_t size;
        double constant;
    };
    const std::vector<std::int32_t> scaled = {kPlus, kTimes, -2, q, -1, -1, -1, -1, -1};
    const Case cases[] = {
        {"16 digits", scaled, 5, 1.476050599688711},
        {"17 digits", scaled, 5, 2.7182818284590455},
        {"1e-05", scaled, 5, 1e-05},
        {"-2e-06", scaled, 5, -2e-06},
        {"1e22", scaled, 5, 1e22},
        {"tanh", {kMinus, kTanh, kTanh, kPlus, -1, -1, q, -1, -1}, 7, 0.001},
        {"pow", {kMinus, kPow, kPow, kPlus, -2, -1, -2, -1, q}, 9, 0.001},
    };
    Batch batch;
    batch.columns = 4;
    for (const auto& row : rows) batch.grid.insert(batch.grid.end(), row.begin(), row.end() - 1);
    std::vector<std::string> programs;
    std::vector<EngineValues> engine;
    for (const Case& c : cases) {
        qlm::RunFixture f;
        f.withEvolution(0, 10, 4, 1, 0).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0)
            .set("set_gen#LinkingFunction", 0).set("set_gen#Algorithm", 2).set("set_ncs#NCuse", "1")
            .set("set_ncs#NCnumconsts", 2);
        f.addFunction(qlm::RunFixture::builtIn(kPlus, "+", 2)).addFunction(qlm::RunFixture::builtIn(kMinus, "-", 2))
            .addFunction(qlm::RunFixture::builtIn(kTimes, "*", 2)).addFunction(qlm::RunFixture::builtIn(kPow, "Pow", 2))
            .addFunction(qlm::RunFixture::builtIn(kTanh, "Tanh", 1));
        f.trainingSet(rows);
        std::vector<std::int32_t> codes = c.head;
        codes.insert(codes.end(), 5, k0);
        const std::vector<double> constants = {c.constant, 0.5};
        ModelRun r(f, codes, constants);
        r.model().SetGeneSizes({c.size});
        auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
        translator->setAddComments(false);
        programs.push_back(translator->Translate(language().name, false, r.shared(), TAL4CodeGen::cfText, ""));
        engine.emplace_back();
        collecting = &engine;
        int32_t size = 0;
        double results[TAL3FF_RESULT_COUNT] = {};
        ASSERT_EQ(TAL4objs::engines::Rand().TestingMainFF(collect, 1, 0, r.path().c_str(), &size, results, codes.data(),
                                                          constants.data()),
                  0) << c.name;
        collecting = nullptr;
        ASSERT_EQ(engine.back().values.size(), rows.size()) << c.name;
        for (int u : engine.back().undefined) ASSERT_EQ(u, 0) << c.name;
    }
    compareWithEngine(language(), batch, programs, engine);
}

TEST_P(MathCompileAndCompare, HostileLabelsAndCommentsNeitherRunNorBreakTheProgram) { compareHostileTexts(language(), false); }

TEST_P(LogicCompileAndCompare, HostileLabelsAndCommentsNeitherRunNorBreakTheProgram) { compareHostileTexts(language(), true); }

TEST_P(LogicCompileAndCompare, EveryFunctionAlone)
{
    // only exactly 1.0 counts as true; a hardware language sees bits only
    compareCatalogue(language(), true, {0.0, 1.0, 0.5, 2.0, -1.0, kNaN}, "All Gates");
}

TEST_P(LogicCompileAndCompare, RandomModelsOnEveryCombination)
{
    std::vector<std::vector<double>> rows;
    for (int c = 0; c < 16; ++c)
        rows.push_back({double(c >> 3 & 1), double(c >> 2 & 1), double(c >> 1 & 1), double(c & 1), double((c * 7) >> 2 & 1)});
    compareRandomModels(language(), true, 20, rows, "All Gates");
}

INSTANTIATE_TEST_SUITE_P(Languages, MathCompileAndCompare, testing::Range<std::size_t>(0, std::size(kLanguages)),
                         [](const testing::TestParamInfo<std::size_t>& param) { return languageName(kLanguages[param.param]); });
INSTANTIATE_TEST_SUITE_P(Languages, WorksheetCompareAndEvaluate, testing::Range<std::size_t>(0, std::size(kWorksheet)),
                         [](const testing::TestParamInfo<std::size_t>& param) { return languageName(kWorksheet[param.param]); });
INSTANTIATE_TEST_SUITE_P(Languages, LogicCompileAndCompare, testing::Range<std::size_t>(0, std::size(kLogicLanguages)),
                         [](const testing::TestParamInfo<std::size_t>& param) {
                             return languageName(kLogicLanguages[param.param]);
                         });

// Dynamically defined and user-defined functions are Javascript: the
// Javascript grammars write them into the program, the others a comment.
TEST(ScriptFunctions, JavascriptProgramsCarryThemAndGiveTheEnginesValues)
{
    const auto rows = sklearnRows("iris.csv");
    ASSERT_EQ(rows.size(), 150u);
    qlm::RunFixture f;
    f.withEvolution(0, 10, 3, 2, 0).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0)
        .set("set_gen#LinkingFunction", 2).set("UDF#UseUDFs", "1");
    f.addFunction(qlm::RunFixture::builtIn(0, "+", 2)).addFunction(qlm::RunFixture::builtIn(2, "*", 2));
    addScriptFunctions(f, "F", "{\n  var s = a * b;\n  return s + 1.5;\n}", "U",
                       "{ return 2 * terminals[3] - terminals[0]; }");
    f.trainingSet(rows);
    // head 3, arity 2: genes of 7; gene 0 is F(d0, d1) + U(), gene 1 is d2 * F(d3, d0)
    const std::vector<std::int32_t> codes = {0, 400, 500, -1, -2, -1, -1, 2, -3, 400, -4, -1, -1, -1};
    ModelRun r(f, codes);
    r.model().SetGeneSizes({5, 5});
    auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
    translator->setAddComments(false);
    const std::string js = translator->Translate("Javascript", false, r.shared(), TAL4CodeGen::cfText, "");
    EXPECT_NE(js.find("function F(a, b)\r\n{\r\n  var s = a * b;\r\n  return s + 1.5;\r\n}"), std::string::npos) << js;
    EXPECT_NE(js.find("function U()\r\n{ return 2 * terminals[3] - terminals[0]; }"), std::string::npos) << js;
    EXPECT_NE(js.find("y[0]  = (F(d[0],d[1]) + U());"), std::string::npos) << js;
    const std::string c = translator->Translate("C", false, r.shared(), TAL4CodeGen::cfText, "");
    EXPECT_NE(c.find("// F(a, b) is a dynamically defined function written in Javascript: write it in C here."),
              std::string::npos) << c;
    EXPECT_NE(c.find("// U() is a user-defined function written in Javascript: write it in C here."), std::string::npos);

    std::vector<EngineValues> engine(1);
    collecting = &engine;
    int32_t size = 0;
    double results[TAL3FF_RESULT_COUNT] = {};
    ASSERT_EQ(TestingMainFF(collect, 1, 0, r.path().c_str(), &size, results, codes.data()), 0);
    collecting = nullptr;
    Batch b;
    b.columns = 4;
    for (const auto& row : rows) b.grid.insert(b.grid.end(), row.begin(), row.end() - 1);
    b.programs = {js};
    qlmtest::TempDir dir;
    std::string error;
    const Outputs out = codegentest::runJavascript(b, dir.path().string(), error);
    ASSERT_EQ(out.size(), 1u) << error;
    ASSERT_EQ(engine[0].values.size(), rows.size());
    // the scoring panel's road: the program in the script host, evxModel called with each record
    auto host = ScriptControl::create();
    host->AddCode(js);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(engine[0].undefined[row], 0) << row;
        EXPECT_EQ(engine[0].values[row], out[0][row]) << row;
        qlm::VariantArray record;
        for (std::size_t k = 0; k + 1 < rows[row].size(); ++k) record.emplace_back(rows[row][k]);
        EXPECT_EQ(engine[0].values[row], host->Run("evxModel", {qlm::Variant(record)}).toDouble()) << row;
    }
}

// Every grammar file in data/ over a run whose texts are hostile wherever a
// run file's text reaches a program: the inputs' labels (Use Labels), the
// sample counts in the comment header, a dynamically and a user-defined
// function in use (their symbols and parameter lists in the comment that
// asks for a translation), and, for classification, a rounding threshold
// that is text. The program holds the text only as names and in comment
// lines it cannot end; the threshold that is no number is refused. A
// script function whose symbol is no name, set in the run after it was
// loaded, is refused by every grammar.
TEST(StoredText, EveryGrammarWritesARunFilesTextOnlyAsNamesOrInComments)
{
    WithCommentHeader header;
    const std::string text = hostileText("/tmp/PWNED");
    std::string labels;
    for (char c : text) labels += c == ' ' ? '\x05' : c;
    std::size_t files = 0, offered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(qlmtest::sourceDir() / "data" / "grammars")) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(".grm.xml")) continue;
        ++files;
        const std::string grammarText = qlmtest::readFile(entry.path().string());
        const bool logic = file.find(".BOOLEAN.") != std::string::npos;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(grammarText.c_str())) << file;
        const std::string language = doc.child("grammar").attribute("name").value();
        const std::string type = doc.child("grammar").attribute("type").value();
        const std::string mark = commentMarkOf(grammarText);
        const std::vector<Builtin> all = catalogue(logic);
        const Builtin two = *std::find_if(all.begin(), all.end(), [](const Builtin& b) { return b.arity == 2; });
        for (const int category : logic ? std::vector<int>{3} : std::vector<int>{0, 1}) {
            SCOPED_TRACE(file + " category " + std::to_string(category));
            qlm::RunFixture f;
            f.withEvolution(category, 10, 1, 2, category == 1 ? 5 : 0).set("set_ff#WithParsimony", "0").set("set_ff#Threshold", 0.5)
                .set("data#UseTestSet", 1).set("set_gen#LinkingFunction", logic ? 10001 : 0).set("UDF#UseUDFs", "1");
            f.addFunction(qlm::RunFixture::builtIn(two.idx, two.symbol, 2));
            addScriptFunctions(f, "DDF1", "{ return a; }", "UDF1", "{ return 1; }");
            f.trainingSet({{1, 0, 1}, {0, 1, 0}, {1, 1, 1}});
            f.testingSet({{1, 0, 1}});
            // gene 0 DDF1(d0, d1), gene 1 f(UDF1(), d0)
            ModelRun r(f, {400, -1, -2, two.idx, 500, -1});
            r.model().SetGeneSizes({3, 3});
            std::string line = labels + "0 " + labels + "1 y_out";
            qlm::query<TALInterfaces::IDataSet>(r.run().GetDataSet(1))->SetLabels(line);
            r.run().Parameters()->SetValueEx("data#train_Samples", 8, qlm::Variant(text));
            r.run().Parameters()->SetValueEx("data#test_Samples", 8, qlm::Variant(text));
            auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
            translator->setAddComments(true);
            offered = translator->GrammarPaths().size();
            for (const bool useLabels : {true, false}) {
                const std::string program =
                    translator->Translate(language, useLabels, r.shared(), TAL4CodeGen::cfText, type);
                ASSERT_FALSE(program.empty());
                expectStoredTextOnlyAsNamesAndComments(program, mark, useLabels ? "with labels" : "without labels");
                if (language != "Javascript" && language != "Excel") {
                    EXPECT_NE(program.find("DDF1(a, b) is a dynamically defined function"), std::string::npos) << program;
                }
            }
            if (category == 1) {
                r.run().Parameters()->SetValueEx("set_ff#Threshold", 8, qlm::Variant(text));
                std::string program, description;
                const int number = qlmtest::errorNumber(
                    [&] { program = translator->Translate(language, true, r.shared(), TAL4CodeGen::cfText, type); },
                    &description);
                if (number == 0) {
                    expectStoredTextOnlyAsNamesAndComments(program, mark, "a threshold that is text");
                } else {
                    EXPECT_NE(description.find("set_ff#Threshold of the run is no number"), std::string::npos) << description;
                }
                EXPECT_TRUE(number != 0 || grammarText.find("{set_ff#Threshold}") == std::string::npos)
                    << "a grammar that writes the threshold refuses one that is text";
                r.run().Parameters()->SetValueEx("set_ff#Threshold", 5, qlm::Variant(0.5));
            }
            // a symbol that is no name, as no loaded run holds it
            auto items = r.run().FunctionSet()->FunctionItems();
            for (TAL4objs::FunctionItem& item : items) {
                if (item.ItemType != TAL4objs::ftDDF) continue;
                item.symbol = "__import__('os').system('touch /tmp/PWNED') or mine\nimport os";
                r.run().FunctionSet()->UpdateFunction(item);
            }
            std::string description;
            EXPECT_NE(qlmtest::errorNumber([&] { translator->Translate(language, false, r.shared(), TAL4CodeGen::cfText, type); },
                                           &description),
                      0);
        }
    }
    EXPECT_EQ(files, offered) << "every grammar file the workbench offers";
}
