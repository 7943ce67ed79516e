/*
 * Assembles the benchmark's list of problems and writes records or series out as text. Tables come
 * from the data directories of two Python packages: readAll loads a file, table cuts it into text
 * fields, and number converts them strictly. Truth tables and sampled formulas are computed here
 * instead. Records hold the inputs first and the target last, matching the labels, and split deals
 * them into training and testing by position; a truth table is used whole for both, and a series
 * stays undivided. Input that does not fit stops the build with an exception.
 */
#include "DataSets.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

#include <unistd.h>

namespace defaults {

namespace {

// File names are appended directly to both prefixes, so the closing slash is needed.
const std::string kSklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data/";
const std::string kStatsmodels = "/usr/lib/python3/dist-packages/statsmodels/datasets/";

std::string readAll(const std::string& path)
{
    // The suffix alone decides whether zlib unpacks the file; the length test keeps compare from
    // starting before the beginning of a short path.
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
        gzFile file = gzopen(path.c_str(), "rb");
        if (!file) throw std::runtime_error("cannot open " + path);
        std::string text;
        char buffer[65536];
        int n = 0;
        while ((n = gzread(file, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        gzclose(file);
        return text;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fields of a line split at the separator (' ' takes runs of blanks), quotes dropped.
std::vector<std::string> fields(const std::string& line, char separator)
{
    std::vector<std::string> out;
    std::string field;
    // True once the current field has begun, even if only by a quote. With blanks as separator, a
    // run of them therefore ends one field and adds no empty ones, while a quoted empty string
    // still counts as a field.
    bool any = false;
    for (char c : line) {
        if (c == '\r') continue;
        if (c == separator || (separator == ' ' && c == '\t')) {
            // With any separator but a blank, each occurrence closes a field, so "a,,b" gives
            // three fields with an empty one in the middle. Quotes are dropped without shielding
            // what they enclose: a separator between them splits too.
            if (separator != ' ' || any) out.push_back(field);
            field.clear();
            any = false;
        } else if (c != '"' && c != '\'') {
            field += c;
            any = true;
        } else {
            any = true;
        }
    }
    // The last field has no separator after it. For blanks it is added only if begun, so trailing
    // blanks leave nothing behind; a line ending in a comma gets a final empty field.
    if (separator != ' ' || any) out.push_back(field);
    return out;
}

double number(const std::string& text, const std::string& where)
{
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // The whole text has to be consumed, so "12abc", an empty field or one with a leading blank
    // throws. from_chars ignores the locale, so the decimal sign is a point everywhere.
    if (ec != std::errc() || p != end) throw std::runtime_error(where + ": \"" + text + "\" is no number");
    return v;
}

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

Table table(const std::string& path, char separator, bool header)
{
    std::istringstream in(readAll(path));
    Table t;
    std::string line;
    // Without a header the first line that is not blank already goes to rows, and t.header stays
    // empty.
    bool first = header;
    while (std::getline(in, line)) {
        // Blank lines are dropped before the header test, so they can neither become the header
        // nor turn into records. The carriage return is in the set because getline leaves it on
        // lines ending in CR LF.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (first) {
            t.header = fields(line, separator);
            first = false;
        } else {
            t.rows.push_back(fields(line, separator));
        }
    }
    return t;
}

std::size_t column(const Table& t, const std::string& name, const std::string& path)
{
    for (std::size_t i = 0; i < t.header.size(); ++i)
        if (t.header[i] == name) return i;
    // A missing name stops the build here, before a wrong column could be read. The path serves
    // only this message.
    throw std::runtime_error(path + " has no column " + name);
}

void split(Problem& p, const std::vector<std::vector<double>>& rows)
{
    // The position in the file decides, not the values, so each run divides a table the same way.
    // Both lists keep the file's order.
    for (std::size_t i = 0; i < rows.size(); ++i) (heldOut(i) ? p.testing : p.training).push_back(rows[i]);
}

// A statsmodels or scikit-learn table: the target and the inputs by column name.
Problem named(const std::string& name, Kind kind, std::int32_t category, const std::string& path, char separator,
              const std::string& target, const std::vector<std::string>& inputs)
{
    const Table t = table(path, separator, true);
    Problem p;
    p.name = name;
    p.kind = kind;
    p.category = category;
    p.source = path;
    std::vector<std::size_t> picks;
    for (const auto& in : inputs) picks.push_back(column(t, in, path));
    // The target is picked last whatever its place in the file, which puts it at the end of each
    // record and in line with the labels.
    picks.push_back(column(t, target, path));
    p.labels = inputs;
    p.labels.push_back(target);
    std::vector<std::vector<double>> rows;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        std::vector<double> row;
        for (std::size_t c : picks) {
            if (c >= t.rows[r].size()) throw std::runtime_error(path + ": line " + std::to_string(r + 2) + " is short");
            row.push_back(number(t.rows[r][c], path + " line " + std::to_string(r + 2)));
        }
        rows.push_back(row);
    }
    split(p, rows);
    return p;
}

Problem diabetes()
{
    const std::string x = kSklearn + "diabetes_data_raw.csv.gz", y = kSklearn + "diabetes_target.csv.gz";
    const Table inputs = table(x, ' ', false), target = table(y, ' ', false);
    // Inputs and targets are paired only by their position in the two files, so unequal lengths
    // would attach targets to the wrong records.
    if (inputs.rows.size() != target.rows.size()) throw std::runtime_error(x + " and " + y + " differ in length");
    Problem p;
    p.name = "diabetes";
    p.source = x;
    p.labels = {"age", "sex", "bmi", "bp", "s1", "s2", "s3", "s4", "s5", "s6", "progression"};
    std::vector<std::vector<double>> rows;
    for (std::size_t r = 0; r < inputs.rows.size(); ++r) {
        std::vector<double> row;
        for (const auto& f : inputs.rows[r]) row.push_back(number(f, x));
        if (row.size() != 10) throw std::runtime_error(x + ": a line without 10 values");
        row.push_back(number(target.rows[r].at(0), y));
        rows.push_back(row);
    }
    split(p, rows);
    return p;
}

Problem breastCancer()
{
    const std::string path = kSklearn + "breast_cancer.csv";
    // Passing true only moves that first line out of the records; its content is not used, and the
    // labels are made up below.
    const Table t = table(path, ',', true);  // the first line holds counts and class names
    Problem p;
    p.name = "breast_cancer";
    p.kind = Kind::Binary;
    p.source = path;
    for (int i = 0; i < 30; ++i) p.labels.push_back("x" + std::to_string(i + 1));
    p.labels.push_back("benign");
    std::vector<std::vector<double>> rows;
    for (const auto& fieldsOfRow : t.rows) {
        std::vector<double> row;
        for (const auto& f : fieldsOfRow) row.push_back(number(f, path));
        // A record is 30 inputs followed by the class, which is already last in the file and so
        // needs no reordering.
        if (row.size() != 31) throw std::runtime_error(path + ": a line without 31 values");
        rows.push_back(row);
    }
    split(p, rows);
    return p;
}

Problem seriesOf(const std::string& name, const std::string& path, const std::string& value)
{
    const Table t = table(path, ',', true);
    const std::size_t c = column(t, value, path);
    Problem p;
    p.name = name;
    p.kind = Kind::Series;
    p.category = 2;
    p.source = path;
    // The values stay in file order and are not passed to split, because a forecast depends on
    // their sequence. A line too short for the column throws from at().
    for (const auto& row : t.rows) p.series.push_back(number(row.at(c), path));
    return p;
}

Problem logic(const std::string& name, int inputs, bool (*truth)(unsigned, int))
{
    Problem p;
    p.name = name;
    p.kind = Kind::Logic;
    p.category = 3;
    p.source = "made by the benchmark";
    for (int i = 0; i < inputs; ++i) p.labels.push_back("b" + std::to_string(i));
    p.labels.push_back("out");
    for (unsigned row = 0; row < (1u << inputs); ++row) {
        std::vector<double> r;
        // Input 0 is the highest bit of the row number: with three inputs, row 6 (binary 110)
        // gives b0 = 1, b1 = 1, b2 = 0. The truth functions rely on this order when they take the
        // address from the top bits.
        for (int i = 0; i < inputs; ++i) r.push_back((row >> (inputs - 1 - i)) & 1u);
        r.push_back(truth(row, inputs) ? 1 : 0);
        p.training.push_back(r);
    }
    // A truth table is complete, so there is nothing to hold out: testing repeats all 2^inputs
    // rows.
    p.testing = p.training;
    return p;
}

// The 6-multiplexer: the first two bits address one of the other four.
bool multiplexer6(unsigned row, int inputs)
{
    // The top two bits are the address and the low four the data, with address 0 meaning the
    // highest of them, b2. Row 20 (binary 010100) has address 1 and reads bit 3 - 1 = 2, which is
    // b3 = 1.
    const unsigned address = row >> (inputs - 2);
    return (row >> (3 - address)) & 1u;
}

// Even parity of five bits: 1 when the number of ones is even.
bool parity5(unsigned row, int) { return __builtin_popcount(row) % 2 == 0; }

// The 11-multiplexer: three address bits choose one of eight data bits.
bool multiplexer11(unsigned row, int inputs)
{
    // The same layout with eight data bits: address 0 selects bit 7, which is b3. Row 544 (binary
    // 01000100000) has address 2 and reads bit 5, which is 1.
    const unsigned address = row >> (inputs - 3);
    return (row >> (7 - address)) & 1u;
}

// Majority of five bits; the carry of a full adder (a, b and the carry in).
bool majority5(unsigned row, int) { return __builtin_popcount(row) >= 3; }
bool carry3(unsigned row, int) { return __builtin_popcount(row) >= 2; }

// ---- laws sampled here --------------------------------------------------------------------

// A small generator of its own (splitmix64), so that every machine and
// library draws the same samples.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : state_(seed) {}
    double uniform(double low, double high)
    {
        // The shift keeps 53 random bits, as many as a double holds exactly, and the factor 2^-53
        // maps them to [0, 1) before they are stretched to the range.
        return low + (high - low) * static_cast<double>(next() >> 11) * 0x1.0p-53;
    }
    double normal()
    {
        // Box-Muller on two uniforms in (0, 1].
        const double u = 1.0 - uniform(0, 1), v = uniform(0, 1);
        // u cannot be 0, so the logarithm stays finite. Each call uses up two draws and keeps only
        // the cosine value of the pair; drawing u and v in another order would change the noise.
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::uint64_t next()
    {
        // The state moves on by a fixed odd step and wraps modulo 2^64, so it passes through each
        // 64-bit value once before repeating. The lines below only mix a copy and leave the state
        // alone.
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// A formula with the box its inputs are drawn from. The number of ranges sets the number of
// inputs, and f may index no further than that.
struct Law {
    const char* name;
    std::vector<std::pair<double, double>> ranges;  // one uniform range per input
    std::function<double(const std::vector<double>&)> f;
};

// The laws: Nguyen 1, 3, 5-10, Keijzer 4, 11, 12, 14, Korns 1, 4, 11,
// Vladislavleva 1, 4, 5, and three laws of physics with a constant factor.
std::vector<Law> laws()
{
    using V = const std::vector<double>&;
    const auto x = std::make_pair(-1.0, 1.0);
    std::vector<Law> l;
    l.push_back({"nguyen1", {x}, [](V v) { return v[0] * v[0] * v[0] + v[0] * v[0] + v[0]; }});
    l.push_back({"nguyen3", {x}, [](V v) {
                     const double a = v[0];
                     return a * a * a * a * a + a * a * a * a + a * a * a + a * a + a;
                 }});
    l.push_back({"nguyen5", {x}, [](V v) { return std::sin(v[0] * v[0]) * std::cos(v[0]) - 1; }});
    l.push_back({"nguyen6", {x}, [](V v) { return std::sin(v[0]) + std::sin(v[0] + v[0] * v[0]); }});
    // The range starts at 0, which keeps both logarithms' arguments at 1 or above.
    l.push_back({"nguyen7", {{0, 2}}, [](V v) { return std::log(v[0] + 1) + std::log(v[0] * v[0] + 1); }});
    l.push_back({"nguyen8", {{0, 4}}, [](V v) { return std::sqrt(v[0]); }});
    l.push_back({"nguyen9", {x, x}, [](V v) { return std::sin(v[0]) + std::sin(v[1] * v[1]); }});
    l.push_back({"nguyen10", {x, x}, [](V v) { return 2 * std::sin(v[0]) * std::cos(v[1]); }});
    l.push_back({"keijzer4", {{0, 10}}, [](V v) {
                     const double a = v[0], s = std::sin(a), c = std::cos(a);
                     return a * a * a * std::exp(-a) * c * s * (s * s * c - 1);
                 }});
    l.push_back({"keijzer11", {{-3, 3}, {-3, 3}}, [](V v) { return v[0] * v[1] + std::sin((v[0] - 1) * (v[1] - 1)); }});
    l.push_back({"keijzer12", {{-3, 3}, {-3, 3}}, [](V v) {
                     const double a = v[0], b = v[1];
                     return a * a * a * a - a * a * a + b * b / 2 - b;
                 }});
    l.push_back({"keijzer14", {{-3, 3}, {-3, 3}}, [](V v) { return 8 / (2 + v[0] * v[0] + v[1] * v[1]); }});
    // All three formulas on these ranges read just one of the five inputs; the other four are
    // drawn and recorded without affecting the target.
    const std::vector<std::pair<double, double>> korns(5, {-50.0, 50.0});
    l.push_back({"korns1", korns, [](V v) { return 1.57 + 24.3 * v[3]; }});
    l.push_back({"korns4", korns, [](V v) { return -2.3 + 0.13 * std::sin(v[2]); }});
    l.push_back({"korns11", korns, [](V v) { return 6.87 + 11 * std::cos(7.23 * v[0] * v[0] * v[0]); }});
    l.push_back({"vlad1", {{0.3, 4}, {0.3, 4}}, [](V v) {
                     return std::exp(-(v[0] - 1) * (v[0] - 1)) / (1.2 + (v[1] - 2.5) * (v[1] - 2.5));
                 }});
    l.push_back({"vlad4", std::vector<std::pair<double, double>>(5, {0.05, 6.05}), [](V v) {
                     double s = 0;
                     // The loop runs over all of v, so v must hold the inputs and nothing else; a
                     // target already appended would be summed too.
                     for (double a : v) s += (a - 3) * (a - 3);
                     return 10 / (5 + s);
                 }});
    // With v[0] at most 2 and v[1] at least 1, neither factor of the denominator can reach zero.
    l.push_back({"vlad5", {{0.05, 2}, {1, 2}, {0.05, 2}}, [](V v) {
                     return 30 * (v[0] - 1) * (v[2] - 1) / (v[1] * v[1] * (v[0] - 10));
                 }});
    // Energy of an ideal gas (3/2 p V), the normal density, the intensity of
    // a point source (P / (4 pi r^2)).
    l.push_back({"gas", {{1, 5}, {1, 5}}, [](V v) { return 1.5 * v[0] * v[1]; }});
    l.push_back({"normal", {{-3, 3}}, [](V v) { return std::exp(-v[0] * v[0] / 2) / std::sqrt(6.283185307179586); }});
    l.push_back({"intensity", {{1, 5}, {1, 5}}, [](V v) { return v[0] / (4 * 3.141592653589793 * v[1] * v[1]); }});
    return l;
}

// 400 records of a law (300 for training); with noise, normal noise of a
// tenth of the targets' standard deviation on every target.
Problem sampled(const Law& law, bool noisy, std::uint64_t seed)
{
    constexpr std::size_t kRecords = 400;
    // All random numbers of a problem come from this one generator, so its data follows from the
    // seed and the order of draws: first the inputs record by record, then the noise.
    Draws draws(seed);
    Problem p;
    p.name = std::string(law.name) + (noisy ? "+noise" : "");
    p.source = "sampled by the benchmark";
    p.law = true;
    p.noisy = noisy;
    for (std::size_t i = 0; i < law.ranges.size(); ++i) p.labels.push_back("x" + std::to_string(i + 1));
    p.labels.push_back("y");
    std::vector<std::vector<double>> rows;
    for (std::size_t r = 0; r < kRecords; ++r) {
        std::vector<double> row;
        for (const auto& [low, high] : law.ranges) row.push_back(draws.uniform(low, high));
        // The argument is evaluated before push_back appends, so f sees the inputs alone.
        row.push_back(law.f(row));
        rows.push_back(row);
    }
    // The noise waits until all records exist because its size depends on the spread of the exact
    // targets. Targets with a standard deviation of 20 get noise with a standard deviation of 2.
    // It comes before split, so testing targets carry it as well.
    if (noisy) {
        double mean = 0, square = 0;
        for (const auto& r : rows) mean += r.back();
        mean /= kRecords;
        for (const auto& r : rows) square += (r.back() - mean) * (r.back() - mean);
        const double sd = std::sqrt(square / (kRecords - 1));
        for (auto& r : rows) r.back() += 0.1 * sd * draws.normal();
    }
    split(p, rows);
    return p;
}

// A table whose first line holds counts (scikit-learn's form), its labels
// on the second line.
Problem countedTable(const std::string& name, Kind kind, const std::string& path, const std::string& target,
                     std::vector<std::string> inputs)
{
    const std::string text = readAll(path);
    const auto firstLine = text.find('\n');
    // No line break means that nothing follows the counts, so there is no label line to read.
    if (firstLine == std::string::npos) throw std::runtime_error(path + " is empty");
    const std::string rest = text.substr(firstLine + 1);
    // Every run of the benchmark reads the sets anew, many at once: the copy
    // is the process's own.
    const std::string temporary = (std::filesystem::temp_directory_path() /
                                   ("defaults_" + name + "_" + std::to_string(::getpid()) + ".csv"))
                                      .string();
    {
        // named reads from a path, so the text without its first line goes through a file. The
        // enclosing block closes the stream, and so flushes it, before named opens that file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << rest;
    }
    Problem p = named(name, kind, 0, temporary, ',', target, inputs);
    std::filesystem::remove(temporary);
    // named has recorded the temporary path as the source; the real one replaces it.
    p.source = path;
    return p;
}


}  // namespace

// Records 3, 7, 11 and so on are held out, a quarter of the set: 400 records give 300 for training
// and 100 for testing. Taking them at regular intervals spreads them over a file that is sorted.
bool heldOut(std::size_t record) { return record % 4 == 3; }

std::vector<Problem> problems()
{
    const std::string sm = kStatsmodels;
    std::vector<Problem> list;
    list.push_back(diabetes());
    list.push_back(named("engel", Kind::Regression, 0, sm + "engel/engel.csv", ',', "foodexp", {"income"}));
    list.push_back(named("statecrime", Kind::Regression, 0, sm + "statecrime/statecrime.csv", ',', "violent",
                         {"hs_grad", "poverty", "single", "white", "urban"}));
    list.push_back(named("ccard", Kind::Regression, 0, sm + "ccard/ccard.csv", ',', "AVGEXP",
                         {"AGE", "INCOME", "INCOMESQ", "OWNRENT"}));
    list.push_back(named("scotland", Kind::Regression, 0, sm + "scotland/scotvote.csv", ',', "YES",
                         {"COUTAX", "UNEMPF", "MOR", "ACT", "GDP", "AGE", "COUTAX_FEMALEUNEMP"}));
    list.push_back(named("stackloss", Kind::Regression, 0, sm + "stackloss/stackloss.csv", ',', "STACKLOSS",
                         {"AIRFLOW", "WATERTEMP", "ACIDCONC"}));
    list.push_back(named("longley", Kind::Regression, 0, sm + "longley/longley.csv", ',', "TOTEMP",
                         {"GNPDEFL", "GNP", "UNEMP", "ARMED", "POP", "YEAR"}));
    list.push_back(named("cpunish", Kind::Regression, 0, sm + "cpunish/cpunish.csv", ',', "EXECUTIONS",
                         {"INCOME", "PERPOVERTY", "PERBLACK", "VC100k96", "SOUTH", "DEGREE"}));
    list.push_back(named("copper", Kind::Regression, 0, sm + "copper/copper.csv", ',', "WORLDCONSUMPTION",
                         {"COPPERPRICE", "INCOMEINDEX", "ALUMPRICE", "INVENTORYINDEX", "TIME"}));
    list.push_back(named("committee", Kind::Regression, 0, sm + "committee/committee.csv", ',', "BILLS104",
                         {"SIZE", "SUBS", "STAFF", "PRESTIGE", "BILLS103"}));
    list.push_back(named("grunfeld", Kind::Regression, 0, sm + "grunfeld/grunfeld.csv", ',', "invest",
                         {"value", "capital"}));
    list.push_back(named("star98", Kind::Regression, 0, sm + "star98/star98.csv", ',', "PR50M",
                         {"MATHTOT", "LOWINC", "PERASIAN", "PERBLACK", "PERHISP", "AVYRSEXP", "AVSALK", "PERSPENK",
                          "PTRATIO", "PCTAF", "PCTCHRT", "PCTYRRND"}));
    list.push_back(countedTable("boston", Kind::Regression, kSklearn + "boston_house_prices.csv", "MEDV",
                                {"CRIM", "ZN", "INDUS", "CHAS", "NOX", "RM", "AGE", "DIS", "RAD", "TAX", "PTRATIO",
                                 "B", "LSTAT"}));
    // The two indexes bracket the binary sets, so a set added between them gets a classification
    // twin without further changes.
    const std::size_t firstBinary = list.size();
    list.push_back(breastCancer());
    list.push_back(named("spector", Kind::Binary, 0, sm + "spector/spector.csv", ' ', "GRADE", {"GPA", "TUCE", "PSI"}));
    list.push_back(named("anes96", Kind::Binary, 0, sm + "anes96/anes96.csv", '\t', "vote",
                         {"popul", "TVnews", "selfLR", "ClinLR", "DoleLR", "PID", "age", "educ", "income"}));
    // The same binary sets as classification runs (accuracy only: a
    // classification model gives classes, so no ROC of its own).
    const std::size_t lastBinary = list.size();
    // The end was fixed before the loop because the loop itself appends to the list.
    for (std::size_t i = firstBinary; i < lastBinary; ++i) {
        // This has to be a copy: push_back may reallocate the list, which would invalidate a
        // reference to an element.
        Problem c = list[i];
        c.name += "/CL";
        c.kind = Kind::Classification;
        c.category = 1;
        list.push_back(c);
    }
    list.push_back(seriesOf("sunspots", sm + "sunspots/sunspots.csv", "SUNACTIVITY"));
    list.push_back(seriesOf("nile", sm + "nile/nile.csv", "volume"));
    list.push_back(seriesOf("inflation", sm + "macrodata/macrodata.csv", "infl"));
    list.push_back(seriesOf("strikes", sm + "strikes/strikes.csv", "duration"));
    list.push_back(logic("carry3", 3, carry3));
    list.push_back(logic("majority5", 5, majority5));
    list.push_back(logic("multiplexer6", 6, multiplexer6));
    list.push_back(logic("parity5", 5, parity5));
    list.push_back(logic("multiplexer11", 11, multiplexer11));
    // The laws, each drawn with a seed of its own; five of them again with noise.
    std::uint64_t seed = 1;
    // Seeds follow the order of laws(), starting at 1. Inserting a law anywhere but at the end
    // shifts the seeds, and with them the samples, of those after it.
    for (const Law& law : laws()) list.push_back(sampled(law, false, seed++));
    // The seed counter runs on from the loop above, and the added 1000 sets these seeds apart, so
    // a noisy problem has other inputs than its exact twin. The names are compared as strings,
    // since == on two char pointers would compare addresses.
    for (const char* name : {"nguyen1", "nguyen7", "keijzer12", "vlad1", "gas"})
        for (const Law& law : laws())
            if (law.name == std::string(name)) list.push_back(sampled(law, true, 1000 + seed++));
    return list;
}

void writeCsv(const std::string& path, const std::vector<std::string>& labels,
              const std::vector<std::vector<double>>& rows)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < labels.size(); ++i) out << (i ? "," : "") << labels[i];
    out << "\n";
    char buffer[64];
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            // to_chars writes the shortest text that reads back as the same double, without regard
            // to the locale; 64 characters are ample for that.
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, row[i]);
            (void)ec;
            out << (i ? "," : "") << std::string(buffer, end);
        }
        out << "\n";
    }
    // A stream that failed to open stays in its failed state through all the writes, so one test
    // at the end reports it.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeSeries(const std::string& path, const std::vector<double>& values)
{
    // One value per line and no label line, unlike writeCsv, so the first line is already data.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    char buffer[64];
    for (double v : values) {
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        (void)ec;
        out << std::string(buffer, end) << "\n";
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace defaults
