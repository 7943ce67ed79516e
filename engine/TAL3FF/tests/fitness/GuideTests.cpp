// The user's guide against the engine: every formula of the guide's tables
// is evaluated as printed on the guide's worked cases and must give the
// engine's value, and every worked value the guide shows must be the one the
// engine computes on that case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Fitness.h"
#include "Functions.h"
#include "Karva.h"
#include "GuideGenes.h"
#include "qlmtest/GuideFormulas.h"
#include "qlmtest/TestSupport.h"
#include "Statistics.h"

namespace {

namespace guide = qlmtest::guide;
using guide::Case;
using guide::Formulas;
using guidetest::catalogue;
using guidetest::CatalogueEntry;
using guidetest::SeedGene;

std::string guidePage(const std::string& name) { return qlmtest::guide::page(name); }

// The worked value as the guide prints it: four decimals at most, trailing
// zeros dropped.
std::string shown(double value)
{
    // The 64 bytes leave room for some 58 digits before the point; snprintf cuts a longer number
    // instead of overrunning the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    // "%.4f" prints a point for any finite value, so the zero stripping stops there and leaves the
    // integer part whole: 800 goes "800.0000", "800.", "800", and 0.25 goes "0.2500", "0.25".
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    // A tiny negative such as -0.00001 prints as "-0.0000" and is stripped to "-0"; the guide
    // shows plain 0.
    if (s == "-0") s = "0";
    return s;
}

// The worked value of function id against the engine's; a page being
// written shows "?" and is told the value.
void expectShown(const std::string& cell, int32_t id, double engine)
{
    // The comparison is made on text, so the page must show the same rounding and the same number
    // of decimals as shown() gives, not just a close number.
    const std::string page = guide::trim(guide::plainText(cell));
    // A "?" still fails the expectation below; the printed line tells the writer what to put in
    // its place.
    if (page == "?") std::printf("worked value of %d: %s\n", id, shown(engine).c_str());
    EXPECT_EQ(page, shown(engine)) << "the worked value";
}

// Reads the worked cases of a page, keyed by the title attribute that the tables name in
// data-case. If two blocks share a title, the later one replaces the earlier.
std::map<std::string, Case> casesOf(const std::string& page)
{
    std::map<std::string, Case> cases;
    for (const std::string& pre : guide::elements(page, "<pre class=\"case\"", "</pre>"))
        cases[guide::attribute(pre, "title")] = guide::parseCase(pre.substr(pre.find('>') + 1));
    return cases;
}

// The definition lines of the page's <pre class="calc"> blocks, in order.
std::vector<std::vector<std::string>> calcBlocks(const std::string& page)
{
    // Callers pick blocks by position, so their order on the page matters: the first holds the
    // shared definitions, and on the fitness page the second holds the parsimony formula.
    std::vector<std::vector<std::string>> blocks;
    for (const std::string& pre : guide::elements(page, "<pre class=\"calc\"", "</pre>"))
        blocks.push_back(guide::lines(guide::plainText(pre.substr(pre.find('>') + 1))));
    return blocks;
}

// Starts from the values of the case and adds the definitions in page order. Whatever a cell
// defines later stays in the returned object, so sharing or renewing it decides which names a row
// can see.
Formulas formulasFor(const Case& c, const std::vector<std::string>& definitions)
{
    Formulas f(c);
    for (const std::string& line : definitions) f.define(line);
    return f;
}

// "name = ..." or "name(x) = ...", not an expression with a comparison in it.
bool isDefinition(const std::string& line)
{
    // The two non-ASCII letters take several bytes in UTF-8 and std::regex matches bytes here, so
    // they are alternatives of a group and not members of a character class. "TP = ..." and "d(x)
    // = ..." match; "Σ[o = t]" does not, because neither Σ nor the bracket may stand before the
    // equals sign.
    static const std::regex head(R"(^(\w|ô|′)+(\(\w+\))? *=.*)");
    return std::regex_match(line, head);
}

// A formula cell: its lines but the last are definitions; the last gives the
// value, as a definition or a bare expression.
double evaluateCell(Formulas& f, const std::string& cell)
{
    const std::vector<std::string> formula = guide::lines(guide::plainText(cell));
    // Both callers catch this and report it against the row, so an empty cell does not end the
    // whole test.
    if (formula.empty()) throw std::runtime_error("an empty formula");
    for (std::size_t i = 0; i + 1 < formula.size(); ++i) f.define(formula[i]);
    // When the last line is a definition, its name is kept in f as well, which lets a later row of
    // the same table use the result.
    return isDefinition(formula.back()) ? f.defineAndEvaluate(formula.back()) : f.evaluate(formula.back());
}

// Runs the engine on a case in the population setting. The case must hold SR, P, T, S, S_min and
// S_max even when the function does not need them all. The tests call this outside their try
// blocks, so an exception from here ends the test instead of skipping the row.
double engineFitness(int32_t id, const Case& c)
{
    // The engine writes rounded classes back into the outputs for the classification ids, so it
    // gets a copy; the case itself is still needed for the printed formula and for later rows.
    std::vector<double> outputs = c.o;
    double sum = 0.0;
    for (double t : c.t) sum += t;
    const double sr = c.values.at("SR");
    const int32_t n = static_cast<int32_t>(c.t.size());
    // For a parsimony id this supplies the weight and the raw maximum that the request must carry.
    // The final argument becomes the maximum of the custom function, which is not evaluated here.
    const tal3ff::FitnessMaximum maximum = tal3ff::MaximumFitness(id, n, sr, 0.0);
    tal3ff::FitnessRequest r;
    r.setting = tal3ff::FitnessSetting::Population;
    r.fitnessId = id;
    r.n = n;
    r.targets = c.t.data();
    r.outputs = outputs.data();
    r.selectionRange = sr;
    r.precision = c.values.at("P");
    r.threshold = c.values.at("T");
    // The population setting takes the mean from the request, so it has to be worked out here from
    // the same targets.
    r.targetMean = sum / n;
    r.programSize = static_cast<int32_t>(c.values.at("S"));
    r.minProgramSize = static_cast<int32_t>(c.values.at("S_min"));
    r.maxProgramSize = static_cast<int32_t>(c.values.at("S_max"));
    r.parsimonyWeight = maximum.parsimonyWeight;
    r.rawMaxFitness = maximum.rawMaximum;
    const tal3ff::FitnessResult result = tal3ff::ComputeFitness(r);
    if (result.status != tal3ff::FitnessStatus::Ok) throw std::runtime_error("no fitness for " + std::to_string(id));
    return result.fitness;
}

// The tolerance is relative above 1 and absolute below it: 8e-7 for an engine value of 800, 1e-9
// for 0.25. It is much finer than the four printed decimals, so a formula that merely rounds to
// the right worked value still fails.
void expectNear(double page, double engine, const std::string& what)
{
    EXPECT_NEAR(page, engine, 1e-9 * std::max(1.0, std::fabs(engine))) << what;
}

// Works in two passes. The plain tables come first and leave their values in a map, then the
// parsimony table builds on those values. Both passes record their ids in one set, which reveals
// an id listed twice and, at the end, one that is absent.
TEST(GuideFitnessPage, EachFormulaAndWorkedValueIsTheEngines)
{
    const std::string page = guidePage("fitness.html");
    const std::map<std::string, Case> cases = casesOf(page);
    const std::vector<std::vector<std::string>> calc = calcBlocks(page);
    // The code below indexes calc[0] and calc[1][0], so a wrong number of blocks or lines has to
    // stop the test here.
    ASSERT_EQ(calc.size(), 2u) << "the definitions and the parsimony formula";
    ASSERT_EQ(calc[1].size(), 1u);

    std::set<int32_t> covered;
    struct Plain {
        // The result of the formula as printed, not the engine's, so that the parsimony check
        // rests on the guide's own numbers.
        double value;
        // A variant is evaluated on the same case as its plain function; otherwise f would belong
        // to other data.
        std::string caseName;
    };
    std::map<int32_t, Plain> plain;
    for (const std::string& table : guide::elements(page, "<table class=\"fitness\"", "</table>")) {
        const std::string caseName = guide::attribute(table, "data-case");
        ASSERT_TRUE(cases.count(caseName)) << "table of case " << caseName;
        const Case& c = cases.at(caseName);
        for (const auto& cells : guide::tableRows(table)) {
            // A function's row that lost its anchor is skipped here too, but it then shows up as
            // missing in the check of all ids at the end.
            if (cells.size() < 5 || cells[0].find("<a name=") == std::string::npos) continue;  // the header
            const int32_t id = std::stoi(guide::trim(guide::plainText(cells[1])));
            const std::string name = guide::trim(guide::plainText(cells[0]));
            SCOPED_TRACE(name + " (" + std::to_string(id) + ")");
            // The id is recorded before the formula is read, so a formula that fails to parse is
            // not reported a second time as missing.
            EXPECT_TRUE(covered.insert(id).second) << "listed twice";
            EXPECT_NE(cells[0].find("id=\"fitness-"), std::string::npos) << "an anchor of its own";
            const double engine = engineFitness(id, c);
            // A new set of formulas for each row keeps the names defined in one cell from helping
            // the next one.
            Formulas f = formulasFor(c, calc[0]);
            double formula = 0.0;
            try {
                formula = evaluateCell(f, cells[2]);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the formula does not read: " << e.what();
                // The row leaves no entry in plain, so a parsimony variant of this function will
                // later stop the test at its own assertion.
                continue;
            }
            expectNear(formula, engine, "the formula as printed against the engine");
            expectShown(cells[4], id, engine);
            plain[id] = Plain{formula, caseName};
        }
    }

    for (const std::string& table : guide::elements(page, "<table class=\"parsimony\"", "</table>")) {
        for (const auto& cells : guide::tableRows(table)) {
            if (cells.size() < 6 || cells[0].find("<a name=") == std::string::npos) continue;  // the header
            const int32_t id = std::stoi(guide::trim(guide::plainText(cells[1])));
            const int32_t of = std::stoi(guide::trim(guide::plainText(cells[2])));
            SCOPED_TRACE(guide::trim(guide::plainText(cells[0])) + " (" + std::to_string(id) + ")");
            EXPECT_TRUE(covered.insert(id).second) << "listed twice";
            EXPECT_NE(cells[0].find("id=\"fitness-"), std::string::npos) << "an anchor of its own";
            EXPECT_EQ(tal3ff::PlainFitnessId(id), of) << "the variant of another function";
            // This must stop the test, because plain[of] below would otherwise insert an empty
            // entry with no case name.
            ASSERT_TRUE(plain.count(of)) << "the plain function is in a table";
            const Case& c = cases.at(plain[of].caseName);
            // The maximum and weight cells see just the values of the case, without the shared
            // definitions of the page.
            Formulas f(c);
            const double maximum = f.evaluate(guide::trim(guide::plainText(cells[3])));
            // Set before the weight cell is read, so that the weight can be written in terms of
            // f_max.
            f.set("f_max", maximum);
            const double weight = f.evaluate(guide::trim(guide::plainText(cells[4])));
            const tal3ff::FitnessMaximum engineMaximum =
                tal3ff::MaximumFitness(id, static_cast<int32_t>(c.t.size()), c.values.at("SR"), 0.0);
            // The page's f_max is the maximum before the parsimony bonus, hence rawMaximum and not
            // maximum.
            expectNear(maximum, engineMaximum.rawMaximum, "f_max");
            expectNear(weight, engineMaximum.parsimonyWeight, "w");
            f.set("f", plain[of].value);
            f.set("w", weight);
            const double engine = engineFitness(id, c);
            // The formula needs f, w and f_max, all set by now, plus the program sizes of the
            // case. For example f = 800, w = 0.2, f_max = 1000 and size 5 within 2..20 add 0.2 ·
            // 0.8 · 15/18, giving 800.1333.
            expectNear(f.defineAndEvaluate(calc[1][0]), engine, "the parsimony formula against the engine");
            expectShown(cells[5], id, engine);
        }
    }

    // Every function but Custom, which has a section of its own.
    for (int32_t id = 0; id <= tal3ff::kLastFitnessId; ++id) {
        if (id != tal3ff::kCustomFitnessId) {
            EXPECT_TRUE(covered.count(id)) << "function " << id << " is missing";
        }
    }
    EXPECT_NE(page.find("id=\"fitness-custom\""), std::string::npos);
}

// The engine's statistics of a case, by the guide's anchor names.
std::map<std::string, double> engineStatistics(const Case& c)
{
    const int32_t n = static_cast<int32_t>(c.t.size());
    std::map<std::string, double> s;
    // The presence of a threshold T decides the kind of case: without it the regression statistics
    // are returned, with it the classification ones. The two sets share no names.
    if (!c.values.count("T")) {
        double sum = 0.0;
        for (double t : c.t) sum += t;
        const tal3ff::ErrorStatistics e = tal3ff::ModelErrorStatistics(c.t.data(), 1, c.o.data(), n, sum / n);
        bool defined = false;
        s["r-square"] = tal3ff::RSquareOfModel(c.t.data(), 1, c.o.data(), n, defined);
        EXPECT_TRUE(defined);
        s["correlation-coefficient"] = e.correlation;
        // Kept apart from R-square, which comes from its own engine call. This one falls below
        // zero once RSE exceeds 1: an RSE of 1.5 gives -0.5.
        s["determination"] = 1.0 - e.rse;
        s["mse"] = e.mse;
        s["rmse"] = e.rmse;
        s["mae"] = e.mae;
        s["rse"] = e.rse;
        s["rrse"] = e.rrse;
        s["rae"] = e.rae;
        // The sum is recovered from the mean squared error by multiplying by the number of
        // records.
        s["sse"] = e.mse * n;
        return s;
    }
    // The classes as a fitness pass rounds them.
    std::vector<double> classes = c.o;
    tal3ff::FitnessRequest r;
    r.fitnessId = 23;
    r.n = n;
    r.targets = c.t.data();
    r.outputs = classes.data();
    r.threshold = c.values.at("T");
    // Called for its side effect: id 23 replaces the outputs by 0 or 1, and the fitness is
    // dropped. It must run before the counting below. At T = 0.5 an output of 0.4 becomes 0 and
    // one of exactly 0.5 becomes 1.
    tal3ff::ComputeFitness(r);
    const tal3ff::ConfusionCounts k = tal3ff::CountConfusion(c.t.data(), 1, classes.data(), n, nullptr);
    const tal3ff::ClassificationRates rates = tal3ff::ClassificationPercentages(k, n);
    s["tp"] = k.truePositives;
    s["fn"] = k.falseNegatives;
    s["fp"] = k.falsePositives;
    s["tn"] = k.trueNegatives;
    s["accuracy"] = rates.testingAccuracy;
    s["error"] = rates.classificationError;
    s["sensitivity"] = rates.sensitivity;
    s["specificity"] = rates.specificity;
    s["ppv"] = rates.positivePredictiveValue;
    s["npv"] = rates.negativePredictiveValue;
    return s;
}

TEST(GuideStatisticsPage, EachFormulaAndWorkedValueIsTheEngines)
{
    const std::string page = guidePage("statistics.html");
    const std::map<std::string, Case> cases = casesOf(page);
    const std::vector<std::vector<std::string>> calc = calcBlocks(page);
    ASSERT_EQ(calc.size(), 1u);
    std::set<std::string> covered;
    // Holds the engine's statistics of case C, which the prose of the page quotes and which is
    // checked after the tables.
    std::map<std::string, double> flat;
    for (const std::string& table : guide::elements(page, "<table class=\"statistics\"", "</table>")) {
        const std::string caseName = guide::attribute(table, "data-case");
        ASSERT_TRUE(cases.count(caseName)) << "table of case " << caseName;
        const Case& c = cases.at(caseName);
        const std::map<std::string, double> engine = engineStatistics(c);
        if (caseName == "C") flat = engine;
        // One table's rows build on each other (TP before Accuracy).
        Formulas f = formulasFor(c, calc[0]);
        for (const auto& cells : guide::tableRows(table)) {
            if (cells.size() < 3 || cells[0].find("<a name=") == std::string::npos) continue;  // the header
            const std::string anchor = guide::attribute(cells[0], "name");
            // A match at position 0 means the anchor starts with "stat-"; cutting those five
            // characters turns "stat-mse" into the engine's key "mse".
            ASSERT_EQ(anchor.rfind("stat-", 0), 0u) << anchor;
            const std::string name = anchor.substr(5);
            SCOPED_TRACE(name);
            EXPECT_TRUE(covered.insert(name).second) << "listed twice";
            // Stops the test before engine.at(name) is asked for a statistic that does not exist.
            ASSERT_TRUE(engine.count(name)) << "a statistic the engine reports";
            double formula = 0.0;
            try {
                formula = evaluateCell(f, cells[1]);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the formula does not read: " << e.what();
                continue;
            }
            expectNear(formula, engine.at(name), "the formula as printed against the engine");
            const std::string value = guide::trim(guide::plainText(cells[2]));
            if (value == "?") std::printf("worked value of %s: %s\n", name.c_str(), shown(engine.at(name)).c_str());
            EXPECT_EQ(value, shown(engine.at(name))) << "the worked value";
        }
    }
    // The loop above catches rows the engine does not know; this list catches the reverse, a
    // statistic that no row shows.
    for (const char* name : {"r-square", "determination", "correlation-coefficient", "mse", "rmse", "mae", "rse",
                             "rrse", "rae", "tp", "fn", "fp", "tn", "accuracy", "error", "sensitivity", "specificity",
                             "ppv", "npv"})
        EXPECT_TRUE(covered.count(name)) << name << " is missing";

    // The example's text quotes the engine's numbers of the flat model.
    ASSERT_FALSE(flat.empty());
    const std::string text = guide::plainText(page);
    // The space after the number keeps a longer one from matching: "SSE = 12 " is not found in
    // "SSE = 12.5 ".
    EXPECT_NE(text.find("SSE = " + shown(flat["sse"]) + " "), std::string::npos);
    EXPECT_NE(text.find("1 − SSE/SST is " + shown(flat["determination"])), std::string::npos);
    EXPECT_NE(text.find("r is " + shown(flat["correlation-coefficient"])), std::string::npos);
    EXPECT_NE(text.find("R-square " + shown(flat["r-square"])), std::string::npos);
    // These two bounds hold the point of the example: outputs can follow the targets well enough
    // for a high R-square and still predict worse than the mean of the targets.
    EXPECT_GT(flat["r-square"], 0.5);
    EXPECT_LT(flat["determination"], 0.0);
}

// The notation itself: a wrong formula must be told from a right one.
TEST(GuideFitnessPage, TheNotationReadsAsTheGuideExplainsIt)
{
    // Small enough to check by hand: o − t is 1, 0 and -2, which sums to -1, while the squares sum
    // to 5 and the absolute values to 3.
    Case c;
    c.t = {1, 2, 4};
    c.o = {2, 2, 2};
    c.values["n"] = 3;
    Formulas f(c);
    EXPECT_DOUBLE_EQ(f.evaluate("Σ(o − t)²"), 1 + 0 + 4);  // Σ takes the square
    EXPECT_DOUBLE_EQ(f.evaluate("(Σ(o − t))²"), 1);
    EXPECT_DOUBLE_EQ(f.evaluate("Σ|o − t|/n"), 1);
    EXPECT_DOUBLE_EQ(f.evaluate("Σ[o ≥ t]"), 2);
    EXPECT_DOUBLE_EQ(f.evaluate("Σt·Σo"), 7 * 6);
    // The root takes just its parenthesis: 3 · 2 − 1 = 5, not √18 − 1.
    EXPECT_DOUBLE_EQ(f.evaluate("√(9)·2 − 1"), 5);
    f.define("d(x) = Σ(x − t)");
    EXPECT_DOUBLE_EQ(f.evaluate("d(o)"), -1);
    // The argument is an expression worked out record by record: 4 − 1, 4 − 2 and 4 − 4 sum to 5.
    EXPECT_DOUBLE_EQ(f.evaluate("d(2·o)"), 5);
    EXPECT_THROW(f.evaluate("o + 1"), std::runtime_error);  // a record's value outside a sum
    EXPECT_THROW(f.evaluate("Σ(o"), std::runtime_error);
    // An undefined name is an error, so a misspelt symbol in the guide cannot pass as zero.
    EXPECT_THROW(f.evaluate("unknown"), std::runtime_error);
}

}  // namespace

namespace {

// Compares in both directions: a listed row must agree with the catalogue in name, symbol, arity
// and definition, and the catalogue's functions must be listed. The table of sample values is then
// run through the engine.
TEST(GuideFunctionsPage, TheCatalogueAndTheValuesAreTheEngines)
{
    const std::string page = guidePage("functions.html");
    const std::map<int32_t, CatalogueEntry> functions = catalogue();
    // With an empty or cut-off catalogue the completeness loop below would have little or nothing
    // to ask for and would pass.
    ASSERT_GT(functions.size(), 500u);
    std::set<int32_t> listed;
    for (const std::string& table : guide::elements(page, "<table class=\"catalogue\"", "</table>")) {
        for (const auto& cells : guide::tableRows(table)) {
            if (cells.size() < 5 || cells[1].find("<code>") == std::string::npos) continue;  // the header
            const int32_t id = std::stoi(guide::trim(guide::plainText(cells[3])));
            SCOPED_TRACE(std::to_string(id));
            ASSERT_TRUE(functions.count(id)) << "a function of the catalogue";
            const CatalogueEntry& f = functions.at(id);
            EXPECT_EQ(guide::trim(guide::plainText(cells[0])), f.name);
            EXPECT_EQ(guide::trim(guide::plainText(cells[1])), f.symbol);
            EXPECT_EQ(std::stoi(guide::trim(guide::plainText(cells[2]))), f.arity);
            EXPECT_EQ(guide::trim(guide::plainText(cells[4])), guide::trim(f.definition));
            listed.insert(id);
        }
    }
    // Every numeric function, and the logical ones but those named by their truth table.
    for (const auto& [id, f] : functions) {
        // The exemption needs both a logic id and a name that begins with "Truth table"; a numeric
        // function must be listed whatever its name.
        if (id < tal3ff::kFirstLogicFunction || f.name.rfind("Truth table", 0) != 0) {
            EXPECT_TRUE(listed.count(id)) << f.symbol << " is missing";
        }
    }

    const auto values = guide::elements(page, "<table class=\"function-values\"", "</table>");
    ASSERT_EQ(values.size(), 1u);
    int shownValues = 0;
    for (const auto& cells : guide::tableRows(values[0])) {
        if (cells.size() < 4 || cells[0].find("<code>") == std::string::npos) continue;
        const int32_t id = std::stoi(guide::trim(guide::plainText(cells[1])));
        const std::string symbol = guide::trim(guide::plainText(cells[0]));
        SCOPED_TRACE(symbol);
        ASSERT_TRUE(functions.count(id));
        EXPECT_EQ(functions.at(id).symbol, symbol);
        std::vector<double> args;
        std::stringstream in(guide::plainText(cells[2]));
        // The cell is split at commas and std::stod skips leading spaces, so "2, 3" gives the
        // arguments 2 and 3.
        for (std::string arg; std::getline(in, arg, ',');) args.push_back(std::stod(arg));
        EXPECT_EQ(static_cast<int32_t>(args.size()), functions.at(id).arity);
        const double engine = tal3ff::ApplyFunction(id, args.data(), static_cast<int32_t>(args.size()));
        expectShown(cells[3], id, engine);
        ++shownValues;
    }
    // Rows without a code cell are skipped silently, so this makes sure that some values were
    // really compared.
    EXPECT_GE(shownValues, 5);
}

}  // namespace

namespace {

TEST(GuideSeedsPage, TheSeedTextAndTheNeutralGenesMeanWhatThePageSays)
{
    const std::string page = guidePage("seeds.html");
    const auto seeds = guide::elements(page, "<pre class=\"karva\"", "</pre>");
    ASSERT_EQ(seeds.size(), 1u);
    // The title attribute carries the gene's meaning as a formula, used twice: as text the prose
    // must quote and as an expression to evaluate.
    const std::string meaning = guide::attribute(seeds[0], "title");
    const SeedGene gene(guide::plainText(seeds[0].substr(seeds[0].find('>') + 1)), false);
    EXPECT_NE(guide::plainText(page).find("is the gene " + meaning + ", of program size " +
                                          std::to_string(gene.programSize())),
              std::string::npos);
    // Two unlike records, one with a negative and a fractional value, make it unlikely that a
    // wrong formula agrees with the gene by chance.
    for (const std::vector<double>& record : {std::vector<double>{2, 3, 5}, {-1.5, 4, 0.25}}) {
        Case c;
        c.t = {0};
        c.o = {0};
        // The formula names the inputs by position, so the second record becomes d0 = -1.5, d1 = 4
        // and d2 = 0.25. The single target and output of 0 above just fill the case.
        for (std::size_t k = 0; k < record.size(); ++k) c.values["d" + std::to_string(k)] = record[k];
        EXPECT_DOUBLE_EQ(gene.value(record), Formulas(c).evaluate(meaning));
    }

    // Each neutral gene is a constant: 0 or 1, as the reason beside it says for the arithmetic links.
    const auto tables = guide::elements(page, "<table class=\"neutral\"", "</table>");
    ASSERT_EQ(tables.size(), 1u);
    int genes = 0;
    for (const auto& cells : guide::tableRows(tables[0])) {
        if (cells.size() < 3 || cells[1].find("<code>") == std::string::npos) continue;
        const std::string linking = guide::plainText(cells[0]);
        SCOPED_TRACE(linking);
        const bool arithmetic = linking.find("Addition") != std::string::npos ||
                                linking.find("Multiplication") != std::string::npos;
        const std::string code = guide::plainText(guide::elements(cells[1], "<code>", "</code>").at(0));
        const SeedGene neutral(code, !arithmetic);
        // The value at d0 = 0 is the reference. The loop below wants exact equality, so a gene
        // that is constant only up to rounding error fails.
        const double first = neutral.value({0.0});
        // Arithmetic links are tried with 1, 0.7 and -3; the other links get nothing but 0 and 1.
        for (double d0 : {1.0, arithmetic ? 0.7 : 1.0, arithmetic ? -3.0 : 0.0})
            EXPECT_EQ(neutral.value({d0}), first) << code << " is no constant";
        if (arithmetic) {
            const std::string why = guide::trim(guide::plainText(cells[2]));
            // The reason must end in an equals sign, one space and the constant, as in "... = 0".
            // Without an equals sign rfind gives npos, which wraps to 0 when 1 is added, so the
            // whole text is compared and fails.
            EXPECT_EQ(why.substr(why.rfind('=') + 1), " " + shown(first)) << why;
        }
        ++genes;
    }
    EXPECT_GE(genes, 8);
}

}  // namespace
