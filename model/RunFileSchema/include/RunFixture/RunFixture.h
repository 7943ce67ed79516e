// Run files made in a few lines, for tests and benchmarks.
//
// A RunFixture collects run parameters, function-set items, data sets and an
// optional selected model, then writes them as a complete run file: the
// tables of the empty run file (RunFile.sql, see runFileSchemaSql) plus the
// rows. The file is written to a temporary name beside the target and renamed
// into place, so a failed write never leaves a half-made run file.
//
//   qlm::RunFixture f;
//   f.set("set_gen#Head", 5).set("set_gen#Genes", 2).set("set_gop#Mutation", 0.044)
//    .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
//    .trainingSet({{1.0, 2.0}, {2.0, 6.0}});   // last column is the target
//   f.write(path);
//
// Parameters are stored in the RunParameters row format: namespace and
// element from the key text "namespace#element", the type code in elemtype
// and valtype, the value in the column of its type (2, 3: intvalue; 4, 5:
// floatvalue; any other: longtextvalue) and -1, -1, '--' in the others.
// set() takes the type code of the key in the run-parameter catalogue
// (RunFileFormat/ParameterKeys.h: for example 2 for set_gen#ProblemCategory,
// 11 for set_gen#SaveRunHistory, 5 for the set_gop rates); keys outside it
// get 3 for integers, 5 for reals and 8 for texts. setTyped() names the code
// explicitly.
//
// Data sets: trainingSet()/testingSet() write the table with columns d0 ..
// d(n-1) FLOAT (the target last) and "row" INTEGER PRIMARY KEY, and set the
// data#train_/test_ Samples and TerminalCount parameters from the rows,
// unless those were set explicitly (tests may want them to disagree).
//
// Errors (a file that cannot be created, SQL that fails) throw
// std::runtime_error with SQLite's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qlm {

// The SQL text of the empty run file's tables.
const char* runFileSchemaSql();

class RunFixture {
public:
    using Value = std::variant<int64_t, double, std::string>;

    struct Parameter {
        std::string nameSpace;
        std::string element;
        int32_t type = 8;
        Value value;
    };

    // One item of the function set, as stored in the FunctionSet table.
    struct Function {
        int32_t part = 0;          // 0 dynamic (evolved), 1 static (user-defined)
        int32_t idx = 0;
        std::string name;
        int32_t arity = 0;
        bool selected = true;
        bool editable = false;
        std::string shortdef;
        std::string symbol;
        int32_t weight = 1;
        int32_t itemType = 0;      // 0 built-in, 1 dynamically defined, 2 user-defined
        std::string paramlst;
        std::string definition;
    };

    using Rows = std::vector<std::vector<double>>;

    // Catalogue type code of a known key, or 0 when the key is not known.
    static int32_t knownType(const std::string& key);

    RunFixture& set(const std::string& key, int64_t value);
    RunFixture& set(const std::string& key, int value) { return set(key, static_cast<int64_t>(value)); }
    RunFixture& set(const std::string& key, double value);
    RunFixture& set(const std::string& key, const std::string& value);
    RunFixture& set(const std::string& key, const char* value) { return set(key, std::string(value)); }
    RunFixture& setTyped(const std::string& key, int32_t type, Value value);
    RunFixture& remove(const std::string& key);
    // The usual operator rates of a new run: mutation 0.044, inversion, IS,
    // RIS and gene transposition 0.1, one- and two-point recombination 0.3,
    // gene recombination 0.1.
    RunFixture& withUsualRates();
    // An evolving run: the category, population and gene shape, linking by
    // addition, history saved, the fitness function, selection range 100,
    // precision 0.01 and the usual operator rates.
    RunFixture& withEvolution(int32_t category, int32_t chromosomes, int32_t head, int32_t genes, int32_t errorType);
    const Parameter* find(const std::string& key) const;

    // A built-in function of the dynamic part, weight 1, selected.
    static Function builtIn(int32_t idx, const std::string& symbol, int32_t arity, int32_t weight = 1);
    RunFixture& addFunction(Function function);
    // Adds every item of a function-set document
    // (<FunctionSet><Dynamic><item .../></Dynamic><Static>...</Static></FunctionSet>);
    // throws std::runtime_error for a malformed document or a non-numeric
    // numeric attribute.
    RunFixture& addFunctionSetXml(const std::string& xml);
    const std::vector<Function>& functions() const { return functions_; }
    // The function-set document of the given items.
    static std::string functionSetXml(const std::vector<Function>& items);

    RunFixture& trainingSet(Rows rows);
    RunFixture& testingSet(Rows rows);
    RunFixture& timeSeriesTestingSet(std::vector<double> values);
    // A selected model with its stored fitnesses (one Models and one
    // ModelStats row).
    RunFixture& selectedModel(double trainFitness, double testFitness);
    // Also make the DataSets table with its two rows.
    RunFixture& withDataSetsTable(bool on = true) { dataSetsTable_ = on; return *this; }

    // Writes the run file (replacing any file at path).
    void write(const std::string& path) const;

private:
    std::vector<Parameter> parameters_;
    std::vector<Function> functions_;
    std::optional<Rows> training_;
    std::optional<Rows> testing_;
    std::optional<std::vector<double>> tsTesting_;
    std::optional<std::pair<double, double>> selectedModel_;
    bool dataSetsTable_ = false;
};

}  // namespace qlm
