#include "DataSets.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

namespace defaults {

namespace {

const std::string kSklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data/";
const std::string kStatsmodels = "/usr/lib/python3/dist-packages/statsmodels/datasets/";

std::string readAll(const std::string& path)
{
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
    bool any = false;
    for (char c : line) {
        if (c == '\r') continue;
        if (c == separator || (separator == ' ' && c == '\t')) {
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
    if (separator != ' ' || any) out.push_back(field);
    return out;
}

double number(const std::string& text, const std::string& where)
{
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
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
    bool first = header;
    while (std::getline(in, line)) {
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
    throw std::runtime_error(path + " has no column " + name);
}

void split(Problem& p, const std::vector<std::vector<double>>& rows)
{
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
        for (int i = 0; i < inputs; ++i) r.push_back((row >> (inputs - 1 - i)) & 1u);
        r.push_back(truth(row, inputs) ? 1 : 0);
        p.training.push_back(r);
    }
    p.testing = p.training;
    return p;
}

// The 6-multiplexer: the first two bits address one of the other four.
bool multiplexer6(unsigned row, int inputs)
{
    const unsigned address = row >> (inputs - 2);
    return (row >> (3 - address)) & 1u;
}

// Even parity of five bits: 1 when the number of ones is even.
bool parity5(unsigned row, int) { return __builtin_popcount(row) % 2 == 0; }

}  // namespace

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
    list.push_back(breastCancer());
    list.push_back(named("spector", Kind::Binary, 0, sm + "spector/spector.csv", ' ', "GRADE", {"GPA", "TUCE", "PSI"}));
    list.push_back(named("anes96", Kind::Binary, 0, sm + "anes96/anes96.csv", '\t', "vote",
                         {"popul", "TVnews", "selfLR", "ClinLR", "DoleLR", "PID", "age", "educ", "income"}));
    // The same binary sets as classification runs (accuracy only: a
    // classification model gives classes, so no ROC of its own).
    for (std::size_t i = list.size() - 3; i < 10; ++i) {
        Problem c = list[i];
        c.name += "/CL";
        c.kind = Kind::Classification;
        c.category = 1;
        list.push_back(c);
    }
    list.push_back(seriesOf("sunspots", sm + "sunspots/sunspots.csv", "SUNACTIVITY"));
    list.push_back(seriesOf("nile", sm + "nile/nile.csv", "volume"));
    list.push_back(logic("multiplexer6", 6, multiplexer6));
    list.push_back(logic("parity5", 5, parity5));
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
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, row[i]);
            (void)ec;
            out << (i ? "," : "") << std::string(buffer, end);
        }
        out << "\n";
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeSeries(const std::string& path, const std::vector<double>& values)
{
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
