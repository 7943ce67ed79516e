/*
 * Builds small older-format run files in SQLite for tests, entirely as SQL text. Helpers turn
 * values into pieces of SQL, functionFindingRun joins them into a complete run, and write puts the
 * schema and that text into a fresh file through exec. Nothing touches the disk until exec runs,
 * so a test can append its own statements to the text first. The run's text relies on the tables
 * being new and empty, because it refers to data sets by the Ids SQLite will assign.
 */
#include "OlderRunFile.h"

#include "qlm/NumberForm.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace olderrun {

// The names column and index stand in brackets because they are SQL keywords. Each Id is an
// INTEGER PRIMARY KEY, so an INSERT that leaves it out gets 1 in an empty table, then 2, and so
// on.
const char* const kSchema = R"sql(
CREATE TABLE DataSetLabels (Id INTEGER PRIMARY KEY, setid INTEGER, [column] INTEGER, label TEXT);
CREATE TABLE DataSets (Id INTEGER PRIMARY KEY, name TEXT, query TEXT);
CREATE TABLE TemplateInfo (Id INTEGER PRIMARY KEY, name TEXT, description TEXT, version TEXT);
CREATE TABLE FunctionSet (Id INTEGER PRIMARY KEY, [index] INTEGER, type INTEGER, name TEXT, arity INTEGER,
  selected INTEGER, editable INTEGER, shortdef TEXT, symbol TEXT, weight INTEGER, itemtype INTEGER,
  paramlst TEXT, definition TEXT);
CREATE TABLE RunParameters (Id INTEGER PRIMARY KEY, namespace TEXT, element TEXT, valtype INTEGER,
  intvalue INTEGER, floatvalue REAL, longtextvalue TEXT);
CREATE TABLE Models (Id INTEGER PRIMARY KEY, [index] INTEGER, Selected INTEGER, Tested INTEGER,
  Generation INTEGER, RndConstPerGene INTEGER, Items TEXT, testfitness REAL, testmaxfitness REAL,
  testrsquare REAL, trainfitness REAL, trainmaxfitness REAL, trainrsquare REAL);
CREATE TABLE ModelRndConsts (Id INTEGER PRIMARY KEY, ModelId INTEGER, [index] INTEGER, gene INTEGER,
  character TEXT, value REAL);
)sql";

// Runs all statements in one call and stops at the first that fails. There is no surrounding
// transaction, so statements before the failing one keep their effect unless the SQL brings its
// own BEGIN.
void exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // SQLite usually hands back a handle even when opening fails, so it is closed here too;
    // closing a null handle does nothing.
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The text is copied before sqlite3_free releases it, and the handle is closed before the
    // throw, so neither leaks on failure. The pointer stays null on success.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // The SQL can be a whole run, so the message quotes just its first 200 characters.
    if (rc != SQLITE_OK) throw std::runtime_error(message + " in: " + sql.substr(0, 200));
}

// For example, it's becomes 'it''s', which SQL reads back as the original text.
std::string q(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The key splits at its first '#': "set_gen#Head" with type 3 and value "4" gives namespace
// set_gen, element Head and the values 4, -1, '--'. Types 2 and 3 fill intvalue, 4 and 5
// floatvalue, and other codes longtextvalue. The value is inserted unquoted, so a text must arrive
// with its quotes, as in "'Orbits'".
std::string parameter(const std::string& key, int type, const std::string& value)
{
    const auto hash = key.find('#');
    const std::string ns = key.substr(0, hash), element = key.substr(hash + 1);
    const bool integer = type == 2 || type == 3, real = type == 4 || type == 5;
    return "INSERT INTO RunParameters (namespace, element, valtype, intvalue, floatvalue, longtextvalue) VALUES (" +
           q(ns) + ", " + q(element) + ", " + std::to_string(type) + ", " + (integer ? value : "-1") + ", " +
           (real ? value : "-1") + ", " + (integer || real ? "'--'" : value) + ");\n";
}

// Writes one itm element per code, gene after gene. With head 4 and tail 5, p = 13 is gene 1,
// position 4, so g is 1 and l is 1, the first tail position. A negative code sets t to 1. The
// vector must hold at least (head + tail) * genes codes, since the index is not checked.
std::string items(const std::vector<std::int32_t>& codes, int head, int tail, int genes)
{
    std::string out;
    const int length = head + tail;
    for (int p = 0; p < length * genes; ++p) {
        const int j = p % length;
        const std::int32_t code = codes[static_cast<std::size_t>(p)];
        out += "<itm i=\"" + std::to_string(p) + "\" t=\"" + std::to_string(code < 0 ? 1 : 0) + "\" g=\"" +
               std::to_string(p / length) + "\" l=\"" + std::to_string(j < head ? 0 : 1) + "\">" +
               std::to_string(code) + "</itm>";
    }
    return out;
}

namespace {
// Numbers in SQL text in the fixed form, whatever the process locale.
std::string real(double value) { return qlm::number::toTextExact(value); }
}  // namespace

std::string functionFindingRun(int samples, bool testing)
{
    std::string sql;
    // Appends to sql by reference, so the rows follow the order of the calls.
    const auto p = [&](const std::string& key, int type, const std::string& value) { sql += parameter(key, type, value); };
    p("set_gen#ProblemCategory", 2, "0");
    p("set_gen#Chromosomes", 3, "20");
    p("set_gen#Head", 3, "4");
    p("set_gen#Genes", 3, "3");
    p("set_gen#LinkingFunction", 3, "43");
    p("set_gen#SaveRunHistory", 11, "'1'");
    p("set_ff#ErrorType", 3, "5");
    p("set_ff#WithParsimony", 11, "'0'");
    p("set_ff#SelectionRange", 5, "100");
    p("set_ff#Precision", 5, "0.01");
    for (const char* rate : {"Mutation", "Inversion", "IS", "RIS", "GeneTransp", "OnePointRec", "TwoPointRec", "GeneRec"})
        p(std::string("set_gop#") + rate, 5, "0.1");
    p("set_ncs#NCuse", 11, "'0'");
    p("set_ncs#NCnumconsts", 3, "0");
    p("data#train_Samples", 3, std::to_string(samples));
    p("data#train_TerminalCount", 3, "1");
    p("data#UseTestSet", 3, testing ? "1" : "0");
    // The testing set gets half the records, rounded down: 12 samples give 6. The same halving
    // bounds the loop that fills TestData, and the two must agree.
    if (testing) {
        p("data#test_Samples", 3, std::to_string(samples / 2));
        p("data#test_TerminalCount", 3, "1");
    }
    p("run_gen#RunName", 8, "'Orbits'");
    p("run_status#EvolveUntil", 2, "1");
    p("run_status#StopValue", 5, "250");
    p("run_status#BestOfRunTrainMaxFit", 3, "1000");
    p("run_status#RTDATA", 8, "'<chart/>'");

    sql += "INSERT INTO TemplateInfo (name, description, version) VALUES ('Function Finding', 'An older run', '3.0');\n";
    // The first entry is the [index] that the non-negative codes in the models' items refer to.
    const char* functions[][3] = {{"0", "Addition", "plus"}, {"1", "Subtraction", "minus"},
                                  {"2", "Multiplication", "times"}, {"3", "Division", "over"}};
    for (const auto& f : functions)
        sql += std::string("INSERT INTO FunctionSet ([index], type, name, arity, selected, editable, shortdef, symbol, "
                           "weight, itemtype, paramlst, definition) VALUES (") +
               f[0] + ", 0, " + q(f[1]) + ", 2, 1, 0, '', " + q(f[2]) + ", 1, 0, '', '');\n";

    sql += "CREATE TABLE TrainData (x REAL, y REAL);\n";
    for (int i = 1; i <= samples; ++i) {
        // Dividing by 10.0 keeps the fraction; 12 samples run from x = 1.1 to 2.2.
        const double x = 1 + i / 10.0;
        sql += "INSERT INTO TrainData VALUES (" + real(x) + ", " + real(x * x + x) + ");\n";
    }
    sql += "INSERT INTO DataSets (name, query) VALUES ('Training', 'SELECT x, y FROM TrainData');\n";
    // Set 1 is the Training row just inserted, the first in DataSets; Testing becomes 2 below.
    // Inserting another data set earlier would shift both numbers.
    sql += "INSERT INTO DataSetLabels (setid, [column], label) VALUES (1, 0, 'x'), (1, 1, 'y');\n";
    if (testing) {
        sql += "CREATE TABLE TestData (x REAL, y REAL);\n";
        for (int i = 1; i <= samples / 2; ++i) {
            const double x = 2 + i / 7.0;
            sql += "INSERT INTO TestData VALUES (" + real(x) + ", " + real(x * x + x) + ");\n";
        }
        sql += "INSERT INTO DataSets (name, query) VALUES ('Testing', 'SELECT x, y FROM TestData');\n";
        sql += "INSERT INTO DataSetLabels (setid, [column], label) VALUES (2, 0, 'x'), (2, 1, 'y');\n";
    }

    // Two models: (+ d0 d0) + (* d0 d0) + d0 is the target; the other is d0 three times.
    std::vector<std::int32_t> best(27, -1), plain(27, -1);
    // The 27 codes are three genes of nine, so indexes 0 and 9 are the first positions of genes 0
    // and 1. The third gene keeps -1 throughout.
    best[0] = 0;
    best[9] = 2;
    sql += "INSERT INTO Models (Id, [index], Selected, Tested, Generation, RndConstPerGene, Items, testfitness, "
           "testmaxfitness, testrsquare, trainfitness, trainmaxfitness, trainrsquare) VALUES (1, 1, 0, 0, 10, 0, " +
           q(items(plain, 4, 5, 3)) + ", -1, -1, -1, 412.25, 1000, 0.5);\n";
    // Model 2 is the selected one. Of its figures, testfitness alone depends on whether there is a
    // testing set.
    sql += "INSERT INTO Models (Id, [index], Selected, Tested, Generation, RndConstPerGene, Items, testfitness, "
           "testmaxfitness, testrsquare, trainfitness, trainmaxfitness, trainrsquare) VALUES (2, 2, 1, 0, 57, 0, " +
           q(items(best, 4, 5, 3)) + ", " + (testing ? "990.5" : "-1") + ", 1000, 0.99, 1000, 1000, 1);\n";
    return sql;
}

// An old file is removed first because the CREATE TABLE statements fail on tables that already
// exist. A missing file is no error, and a failed removal is not reported here.
void write(const std::string& path, const std::string& sql)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
    exec(path, std::string(kSchema) + sql);
}

}  // namespace olderrun
