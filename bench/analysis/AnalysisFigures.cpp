// Every figure of the logistic analysis, written exactly, so that two builds
// can be compared: what the calculation presenter hands its view (the call
// order, the progress counts, every array, statistic and line) and what the
// analysis tables of the run file hold after the commit, for a first
// calculation and for a repeated one (stored values, stored ROC).
//
//   analysis_figures write DIR            one file per case in DIR
//   analysis_figures compare BEFORE AFTER the same cases compared: integers,
//                                         texts and types alike, doubles the
//                                         same bits or within 1e-12 relative
//
// Doubles are written as hex floats.
#include "AnalysisData.h"
#include "BreastCancer.h"

#include "QLMAnalysis/Presenters.h"

#include <sqlite3.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

using namespace QLMAnalysis;

namespace {

// A text as one token: blanks and "%" escaped.
std::string word(const std::string& text)
{
    // compare splits the lines at white space, so a blank or line end inside a text would break it
    // into several tokens. Escaping "%" as well keeps different texts different: "5 %" becomes
    // "5%20%25".
    std::string out;
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else if (c == '%')
            out += "%25";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// A hex float holds every bit of the double, so equal texts mean equal values and strtod reads the
// same number back without rounding; 0.5 is written as 0x1p-1.
std::string hex(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Puts the kind of the value before the value, so that compare sees an integer 1 and a double 1 as
// different. Int16 and Int32 share "i:", so a change between these two does not show; a type not
// listed is written by its name without its value.
std::string cell(const qlm::Variant& v)
{
    switch (v.type()) {
    case qlm::VarType::Empty: return "E";
    case qlm::VarType::Null: return "N";
    case qlm::VarType::Int16:
    case qlm::VarType::Int32: return "i:" + std::to_string(v.toInt32());
    case qlm::VarType::Boolean: return std::string("b:") + (v.toBool() ? "1" : "0");
    case qlm::VarType::Double: return "d:" + hex(v.toDouble());
    case qlm::VarType::Text: return "t:" + word(v.toText());
    default: return "?" + v.typeName();
    }
}

// Records what the window would be told, as lines of text.
class FiguresView : public qlm::Object, public IListener, public CalculateViewInter {
public:
    explicit FiguresView(std::ostream& out, std::string buckets, std::int32_t dataSet)
        : out_(out), buckets_(std::move(buckets)), dataSet_(dataSet)
    {
    }
    // Held weakly, so the view does not keep the presenter's side alive. It has to be set by the
    // time write locks it to start the calculation.
    std::weak_ptr<CalculateViewEvents> events;

    void SetListener(const qlm::ObjectPtr& listener) override
    {
        // A listener without this interface leaves events as it was.
        if (auto e = std::dynamic_pointer_cast<CalculateViewEvents>(listener)) events = e;
    }
    void CurrentModelChanged(const qlm::ObjectPtr&) override { call("CurrentModelChanged"); }
    void SetCalculationMode() override { call("SetCalculationMode"); }
    void ClearProperties() override { call("ClearProperties"); }
    void SetCalculationMessage(const std::string& m) override
    {
        flushProgress();
        out_ << "SetCalculationMessage t:" << word(m) << '\n';
    }
    void SetTotalRows(std::int32_t n) override { out_ << "SetTotalRows i:" << n << '\n'; }
    // Only counts the reports and remembers the last one; the count is written as one line before
    // the next call that flushes. Reports of 10, 20 and 30 followed by SetIdleMode give "progress
    // i:3 i:30" and then "SetIdleMode".
    void NotifyProgress(std::int32_t i) override
    {
        ++reports_;
        last_ = i;
    }
    void CalculationCancelled() override { call("CalculationCancelled"); }
    // The calculation is never cancelled from here, so it can run to its end.
    bool GetUserCancelled() override { return false; }
    // analysisRun puts a single model into the run, and this is its id.
    std::int32_t GetModelId() override { return 1; }
    void SetIdleMode() override { call("SetIdleMode"); }
    void SetDecileResults(std::int32_t rows, const VariantGrid& r) override
    {
        call("SetDecileResults i:" + std::to_string(rows));
        grid("decile", r);
    }
    void SetDecileWeightedLinearRegression(double s, double i, double r, bool inv) override
    {
        call("SetDecileWeightedLinearRegression d:" + hex(s) + " d:" + hex(i) + " d:" + hex(r) + " b:" +
             std::to_string(inv));
    }
    void ShowBucketValueError(const std::string& e) override { call("ShowBucketValueError t:" + word(e)); }
    std::string GetBuckets() override { return buckets_; }
    // The new number replaces the text given at construction, so a later GetBuckets answers with
    // what the presenter has set.
    void SetBuckets(std::int32_t n) override
    {
        call("SetBuckets i:" + std::to_string(n));
        buckets_ = std::to_string(n);
    }
    std::int32_t GetDataSet() override { return dataSet_; }
    void ShowROC(const DoubleGrid& r, double a, std::int32_t id) override
    {
        call("ShowROC d:" + hex(a) + " i:" + std::to_string(id));
        grid("roc", r);
    }
    void ShowCutoffPoints(const DoubleGrid& r) override
    {
        call("ShowCutoffPoints");
        grid("cutoff", r);
    }
    void SetLogOddsStats(double s, double i, double r, bool inv) override
    {
        call("SetLogOddsStats d:" + hex(s) + " d:" + hex(i) + " d:" + hex(r) + " b:" + std::to_string(inv));
    }
    void ShowSlopeInterceptChart(const VariantGrid& v) override
    {
        call("ShowSlopeInterceptChart");
        grid("logodds", v);
    }
    void SetProbabilities(const DoubleGrid& r) override
    {
        call("SetProbabilities");
        grid("fit", r);
        // Copied because SetZeroOnes checks its points against these probabilities; points that
        // arrive before any fit are written with b:0.
        fit_ = r;
    }
    // The random heights are SQLite's random(), whose generator SQLite also
    // draws from for its own files: they are not figures that two builds
    // can share. Each point is written as its model value and whether its
    // height is one of 0 to 0.999999 in steps of 0.000001 and its result
    // tells on which side of the record's probability (the fit's row of
    // the same rank) the height lies.
    void SetZeroOnes(const DoubleGrid& r) override
    {
        call("SetZeroOnes");
        // The header has the form that grid writes, but the rows are written by hand since grid
        // would put the random heights into the file.
        out_ << "points[] i:" << r.FirstRow() << " i:" << r.RowCount() << " i:" << r.ColumnCount() << '\n';
        for (std::int32_t k = r.FirstRow(); k <= r.LastRow(); ++k) {
            // Scaled by a million a valid height is a whole number: 0.25 gives 250000. The
            // tolerance in the next line absorbs the rounding of the product.
            const double height = r.at(k, 0), micro = height * 1e6;
            const bool stepped = height >= 0 && height <= 0.999999 && std::abs(micro - std::round(micro)) < 1e-6;
            // The row must exist in the fit before it is read. With a probability of 0.6 a height
            // of 0.7 needs the result 1 and a height of 0.5 the result 0.
            const bool sided = fit_.contains(k, lfProbability1) &&
                               r.at(k, 2) == (height >= fit_.at(k, lfProbability1) ? 1.0 : 0.0);
            out_ << "points d:" << hex(r.at(k, 1)) << " b:" << (stepped && sided) << '\n';
        }
    }
    // Both figures come as references the view could change; they are only written down, so the
    // presenter goes on with its own values.
    void SetGainsChart(const VariantGrid& r, double& a, double& q) override
    {
        call("SetGainsChart d:" + hex(a) + " d:" + hex(q));
        grid("gains", r);
    }
    void SetLiftChart(const VariantGrid& r, const std::vector<double>& s) override
    {
        std::string line = "SetLiftChart";
        for (double v : s) line += " d:" + hex(v);
        call(line);
        grid("lift", r);
    }
    void SetConfusionMatrix(const std::vector<std::int32_t>& a, const LongGrid& b, const std::vector<std::int32_t>& c,
                            const LongGrid& d) override
    {
        call("SetConfusionMatrix");
        list("matrix", a);
        grid("matrixPerBucket", b);
        list("rocMatrix", c);
        grid("rocMatrixPerBucket", d);
    }
    void SetDecileStats(const VariantList& s) override { call("SetDecileStats" + cells(s)); }
    void SetROCStats(const VariantList& s) override { call("SetROCStats" + cells(s)); }
    void SetConfMatrixStats(const VariantList& s, const VariantList& r) override
    {
        call("SetConfMatrixStats");
        out_ << "confStats" << cells(s) << '\n' << "confRocStats" << cells(r) << '\n';
    }
    void InvalidateModelFitness(std::int32_t m, std::int32_t d) override
    {
        call("InvalidateModelFitness i:" + std::to_string(m) + " i:" + std::to_string(d));
    }
    void SetCalculationErrorsCount(std::int32_t n) override { call("SetCalculationErrorsCount i:" + std::to_string(n)); }
    void ShowError(const std::string& m) override { call("ShowError t:" + word(m)); }

    // Public because write calls it once more after the presenter is disposed: reports with no
    // later call behind them would otherwise be lost. Without any report since the last flush no
    // line is written.
    void flushProgress()
    {
        if (reports_ > 0) out_ << "progress i:" << reports_ << " i:" << last_ << '\n';
        reports_ = 0;
    }

private:
    // Pending progress goes out first, which keeps the reports in front of the call they preceded.
    void call(const std::string& line)
    {
        flushProgress();
        out_ << line << '\n';
    }
    static std::string cells(const VariantList& values)
    {
        std::string line;
        for (const auto& v : values) line += " " + cell(v);
        return line;
    }
    void list(const char* name, const std::vector<std::int32_t>& values)
    {
        out_ << name;
        for (auto v : values) out_ << " i:" << v;
        out_ << '\n';
    }
    // Writes the first row, the row count and the column count, then one line per row led by the
    // grid's name. Changed bounds therefore show even for an empty grid. Rows run from the grid's
    // own first row, columns from 0, so token k of a row line is column k - 1. The element type
    // picks the prefix at compile time; what is neither Variant nor double is written as an
    // integer.
    template <class T>
    void grid(const char* name, const Grid<T>& g)
    {
        out_ << name << "[] i:" << g.FirstRow() << " i:" << g.RowCount() << " i:" << g.ColumnCount() << '\n';
        for (std::int32_t r = g.FirstRow(); r <= g.LastRow(); ++r) {
            out_ << name;
            for (std::int32_t c = 0; c < g.ColumnCount(); ++c) {
                if constexpr (std::is_same_v<T, qlm::Variant>)
                    out_ << ' ' << cell(g.at(r, c));
                else if constexpr (std::is_same_v<T, double>)
                    out_ << " d:" << hex(g.at(r, c));
                else
                    out_ << " i:" << g.at(r, c);
            }
            out_ << '\n';
        }
    }

    std::ostream& out_;
    std::string buckets_;
    std::int32_t dataSet_;
    std::int64_t reports_ = 0;
    std::int32_t last_ = 0;
    DoubleGrid fit_;
};

// The analysis tables as stored, with SQLite's storage class of each value.
void dumpTables(std::ostream& out, const std::string& path)
{
    // A connection of its own, so it sees what has been committed to the file and not what another
    // connection still holds in an open transaction.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    // Sorting by Id fixes the order of the rows, which SQLite leaves open without it; compare
    // matches line by line and depends on it.
    for (const char* table : {"ModelDecileValues", "ModelROCValues", "ModelDecileTable"}) {
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY Id";
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out << table;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The storage class belongs to the single value, not to the column: a 1 stored as
                // integer gives "i:1" and stored as real "r:0x1p+0", which compare counts as a
                // mismatch.
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: out << " i:" << sqlite3_column_int64(stmt, c); break;
                case SQLITE_FLOAT: out << " r:" << hex(sqlite3_column_double(stmt, c)); break;
                case SQLITE_TEXT: out << " t:" << word(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))); break;
                case SQLITE_NULL: out << " N"; break;
                // For a blob only its presence is noted, not its bytes.
                default: out << " B"; break;
                }
            }
            out << '\n';
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

// One run with one model and the choices the view makes for it. The name is also the name of the
// figures file, so write and compare find each other through it; buckets is a text because the
// view hands it over as one.
struct Case {
    std::string name;
    qlm::RunFixture::Rows training, testing;
    std::vector<std::int32_t> codes;
    std::int32_t dataSet;
    std::string buckets;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    const auto cancer = analysis_data::breastCancer();
    qlm::RunFixture::Rows training, testing, roundedTraining;
    // Records at even positions train and those at odd positions test, so the split is the same in
    // every build.
    for (std::size_t i = 0; i < cancer.size(); ++i) {
        (i % 2 == 0 ? training : testing).push_back(cancer[i]);
        // One input and the target: a first field of 18 over a second of 10.4 is 1.73, times ten
        // rounded 17, and so 1.7. Few distinct values remain, which makes the ties.
        if (i % 2 == 0) roundedTraining.push_back({std::round(10 * cancer[i][0] / cancer[i][1]) / 10, cancer[i][30]});
    }
    // radius - texture, its negation on the testing set, and a rounded ratio
    // (heavy ties) in 7 buckets of unequal sizes.
    all.push_back({"breast-cancer-difference", training, testing, {1, -1, -2, -1, -1, -1, -1}, 1, "10"});
    all.push_back({"breast-cancer-negated", training, testing, {1, -2, -1, -1, -1, -1, -1}, 2, "10"});
    all.push_back({"breast-cancer-rounded", roundedTraining, {}, {-1, -1, -1, -1, -1, -1, -1}, 1, "7"});
    all.push_back({"records-100000", analysisbench::generatedRecords(100000), {}, {1, -1, -2, -1, -1, -1, -1}, 1,
                   "100"});
    return all;
}

// Makes a fresh run file for each case in a working folder of this process and calculates it
// twice, writing all that the view is told and all that the tables hold into one file per case.
int write(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    const auto work = std::filesystem::temp_directory_path() / ("analysis_figures_" + std::to_string(getpid()));
    std::filesystem::create_directories(work);
    for (const auto& c : cases()) {
        const std::string path = (work / (c.name + ".evx")).string();
        auto run = analysisbench::analysisRun(path, c.training, c.testing, c.codes);
        std::ofstream out(dir / (c.name + ".txt"));
        // Both passes share the run and its file, so the second one meets the results the first
        // has stored; the view and the presenter are new each time, so nothing is carried over in
        // them.
        for (int pass = 1; pass <= 2; ++pass) {
            out << "pass i:" << pass << '\n';
            auto view = std::make_shared<FiguresView>(out, c.buckets, c.dataSet);
            auto presenter = std::make_shared<CalculatePresenter>();
            presenter->Init(view, run);
            view->events.lock()->StartCalculation();
            presenter->Dispose();
            // Has to come before the tables are written, or the last progress line would land
            // behind them.
            view->flushProgress();
            dumpTables(out, path);
        }
        std::printf("%s written\n", c.name.c_str());
    }
    std::filesystem::remove_all(work);
    return 0;
}

// Runs of blanks count as one separator, so no token is empty; an empty line gives no tokens.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> tokens;
    std::istringstream in(line);
    std::string token;
    while (in >> token) tokens.push_back(token);
    return tokens;
}

// Tallies for one column of one figure: doubles with the same bits, doubles that differ within the
// limit, and the largest relative difference met. worst is raised before the limit is tested, so
// it can exceed 1e-12.
struct Difference {
    std::int64_t exact = 0, close = 0;
    double worst = 0;
};

// Reads both files of each case in step, line against line. cases() is built again only for the
// names, and a missing file fails the comparison without stopping the other cases. Returns 0 when
// everything agrees and 1 otherwise.
int compare(const std::filesystem::path& before, const std::filesystem::path& after)
{
    bool failed = false;
    for (const auto& c : cases()) {
        std::ifstream a(before / (c.name + ".txt")), b(after / (c.name + ".txt"));
        if (!a || !b) {
            std::printf("%s: missing file\n", c.name.c_str());
            failed = true;
            continue;
        }
        std::map<std::string, Difference> doubles;  // by figure and column
        std::int64_t lines = 0, mismatches = 0;
        std::string la, lb;
        while (true) {
            // Both files are read before either result is tested, so they stay in step; if just
            // one has ended, the difference in length counts as a mismatch.
            const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
            if (!ga || !gb) {
                if (ga != gb) {
                    std::printf("%s: the files differ in length after line %" PRId64 "\n", c.name.c_str(), lines);
                    ++mismatches;
                }
                break;
            }
            ++lines;
            if (la == lb) {
                // Count the doubles of identical lines as exact.
                const auto t = split(la);
                // Token 0 is the name of the figure; counting starts behind it, and the key joins
                // name and position, such as "roc 2".
                for (std::size_t k = 1; k < t.size(); ++k)
                    if (t[k].rfind("d:", 0) == 0 || t[k].rfind("r:", 0) == 0) ++doubles[t[0] + " " + std::to_string(k)].exact;
                continue;
            }
            const auto ta = split(la), tb = split(lb);
            // Tokens can be paired only if both lines have the same name and the same number of
            // them.
            bool same = ta.size() == tb.size() && !ta.empty() && ta[0] == tb[0];
            for (std::size_t k = 1; same && k < ta.size(); ++k) {
                if (ta[k] == tb[k]) {
                    if (ta[k].rfind("d:", 0) == 0 || ta[k].rfind("r:", 0) == 0) ++doubles[ta[0] + " " + std::to_string(k)].exact;
                    continue;
                }
                // Both sides need the same prefix: a double of the view against a stored real is a
                // difference in kind, however close the numbers are.
                const bool numeric = (ta[k].rfind("d:", 0) == 0 && tb[k].rfind("d:", 0) == 0) ||
                                     (ta[k].rfind("r:", 0) == 0 && tb[k].rfind("r:", 0) == 0);
                if (!numeric) {
                    same = false;
                    break;
                }
                // The offset of 2 skips the prefix "d:" or "r:".
                const double x = std::strtod(ta[k].c_str() + 2, nullptr), y = std::strtod(tb[k].c_str() + 2, nullptr);
                // Measured against the larger magnitude: 2 and 2.000000000001 differ by 5e-13 and
                // pass. If just one of them is zero the ratio is 1, so a tiny number in place of a
                // zero is a mismatch.
                const double relative = std::abs(x - y) / std::max(std::abs(x), std::abs(y));
                auto& d = doubles[ta[0] + " " + std::to_string(k)];
                d.worst = std::max(d.worst, relative);
                if (relative <= 1e-12)
                    ++d.close;
                else
                    same = false;
            }
            // The first token that fails ends its line, so the doubles behind it are in no tally.
            // All mismatches are counted, but only the first five of a case are printed, cut to
            // 300 characters.
            if (!same) {
                if (++mismatches <= 5)
                    std::printf("%s line %" PRId64 ":\n  before %s\n  after  %s\n", c.name.c_str(), lines,
                                la.substr(0, 300).c_str(), lb.substr(0, 300).c_str());
            }
        }
        std::int64_t exact = 0, close = 0;
        for (const auto& [figure, d] : doubles) {
            exact += d.exact;
            close += d.close;
            // Columns in which nothing but equal bits or mismatches occurred get no line of their
            // own.
            if (d.close > 0)
                std::printf("%s: %s: %" PRId64 " doubles within 1e-12 (largest relative difference %.3g), %" PRId64
                            " the same bits\n",
                            c.name.c_str(), figure.c_str(), d.close, d.worst, d.exact);
        }
        std::printf("%s: %" PRId64 " lines, %" PRId64 " differing beyond 1e-12 or in kind; doubles: %" PRId64
                    " the same bits, %" PRId64 " within 1e-12\n",
                    c.name.c_str(), lines, mismatches, exact, close);
        failed = failed || mismatches > 0;
    }
    std::printf(failed ? "FIGURES DIFFER\n" : "ALL FIGURES AGREE\n");
    return failed ? 1 : 0;
}

}  // namespace

// Exit codes: 0 for figures written or in agreement, 1 for figures that differ, 2 for a wrong
// command line or an exception, so a script can tell a difference from a failed run.
int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write(argv[2]);
        if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::fprintf(stderr, "usage: analysis_figures write DIR | compare BEFORE AFTER\n");
    return 2;
}
