// An independent check of the analysis on scikit-learn's breast cancer set:
// a fixed model evaluated by the engine, the stored (target, model value)
// pairs, buckets and results written to a file, and crosscheck.py comparing
// them with scikit-learn, numpy and statsmodels.
#include "BreastCancer.h"
#include "RunFixtures.h"

#include "QLMAnalysis/Helpers.h"
#include "qlm/NumberForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace analysis_test;

namespace {

using analysis_data::breastCancer;
using analysis_data::kBreastCancer;

// Full-precision text lets the script work on the stored doubles, with no rounding of its own to
// allow for.
std::string text(double v) { return qlm::number::toTextExact(v); }

// Writes what the analysis stored and showed for one model and data set.
void writeResults(const std::string& file, const std::string& runPath, std::int32_t dataSet, const RecordingView& v)
{
    std::ofstream out(file);
    auto conn = Vellumdb::createConnection();
    // A failed ASSERT returns from this function alone, which is why it returns void; the calling
    // test carries on.
    ASSERT_TRUE(conn->Open(runPath));
    // Failed records stay out, as they have no model value to compare. The Id order gives the file
    // a fixed order of records.
    auto r = conn->ExecuteReader("SELECT Id, TargetValue, ModelValue, BucketNumber, Probability FROM ModelDecileValues "
                                 "WHERE ModelId = 1 AND DataSet = ?1 AND CalculationError = 0 ORDER BY Id",
                                 {qlm::Variant(dataSet)});
    while (r->Read())
        out << "record " << r->GetInt64At(0) << ' ' << text(r->GetDoubleAt(1)) << ' ' << text(r->GetDoubleAt(2)) << ' '
            << r->FieldAt(3).toInt32() << ' ' << text(r->GetDoubleAt(4)) << '\n';
    r->Close();
    conn->Close();
    for (std::int32_t k = 0; k < v.roc.RowCount(); ++k)
        out << "roc " << text(v.roc.at(k, rcFPR)) << ' ' << text(v.roc.at(k, rcTPR)) << '\n';
    // The bucket grid is walked from its own FirstRow to LastRow, whereas the ROC grid above
    // counts from 0.
    for (std::int32_t b = v.decile.FirstRow(); b <= v.decile.LastRow(); ++b)
        out << "bucket " << v.decile.at(b, dcBucket).toInt32() << ' ' << v.decile.at(b, dcItemsPerBucket).toInt32() << ' '
            << v.decile.at(b, dcPositiveCases).toInt32() << ' ' << text(v.decile.at(b, dcScoreHigh).toDouble()) << ' '
            << text(v.decile.at(b, dcScoreLow).toDouble()) << '\n';
    out << "auc " << text(v.auc) << '\n';
    out << "threshold " << text(v.rocStats[rsModelValue].toDouble()) << ' '
        << text(v.rocStats[rsOptimalCutoffPoint].toDouble()) << '\n';
    out << "rocmatrix " << v.rocMatrix[cmiTP] << ' ' << v.rocMatrix[cmiTN] << ' ' << v.rocMatrix[cmiFP] << ' '
        << v.rocMatrix[cmiFN] << '\n';
    out << "matrix " << v.matrix[cmiTP] << ' ' << v.matrix[cmiTN] << ' ' << v.matrix[cmiFP] << ' ' << v.matrix[cmiFN]
        << '\n';
    out << "decileline " << text(v.decileSlope) << ' ' << text(v.decileIntercept) << ' ' << v.decileInverted << '\n';
    out << "logoddsline " << text(v.logOddsSlope) << ' ' << text(v.logOddsIntercept) << ' ' << v.logOddsInverted << '\n';
    out << "gains " << text(v.gainsArea) << ' ' << text(v.rankingQuality) << '\n';
    out << "lift " << text(v.liftStats[lsCumLiftArea]) << ' ' << text(v.liftStats[lsLiftArea]) << '\n';
}

struct Case {
    const char* name;
    std::vector<std::int32_t> codes;
    // When set, codes refers to a row with a single input, so the loop in the test must build such
    // rows.
    bool ratioRounded;  // the one input is radius / texture rounded to one decimal
    std::int32_t dataSet;
};

}  // namespace

// Each case runs the whole path: split the records, calculate, write the results, let the script
// recompute them. The script's text output decides the outcome.
TEST(CrossCheck, BreastCancerAgainstScikitLearnNumpyAndStatsmodels)
{
    ASSERT_TRUE(std::filesystem::exists(kBreastCancer)) << "python3-sklearn ships the breast cancer set";
    const auto all = breastCancer();
    ASSERT_EQ(all.size(), 569u);
    // radius - texture, its negation, and the rounded ratio alone.
    const std::vector<Case> cases = {{"difference", {1, -1, -2, -1, -1, -1, -1}, false, 1},
                                     {"negated", {1, -2, -1, -1, -1, -1, -1}, false, 2},
                                     {"rounded", {-1, -1, -1, -1, -1, -1, -1}, true, 1}};
    const std::string script = (qlmtest::sourceDir() / "analysis/QLMAnalysis/tests/crosscheck.py").string();
    for (const auto& c : cases) {
        qlm::RunFixture::Rows training, testing;
        // Even indexes train and odd ones test, so the 569 records split into 285 and 284.
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto row = all[i];
            // Column 30 is the target. A ratio of 17.99 / 10.38 = 1.733 becomes round(17.33) / 10
            // = 1.7, so many records share a model value and ties get tested.
            if (c.ratioRounded) row = {std::round(10 * row[0] / row[1]) / 10, row[30]};
            (i % 2 == 0 ? training : testing).push_back(row);
        }
        qlm::RunFixture f = logisticRun(training);
        // The testing records are needed by the case with data set 2, which is analysed on them
        // and not on the training half.
        f.testingSet(testing).set("data#UseTestSet", 1);
        AnalysisRun run(f, c.codes);
        auto view = std::make_shared<RecordingView>();
        view->buckets = "10";
        view->dataSet = c.dataSet;
        calculate(run, view);
        // The streamed text is evaluated on failure alone, so front() is not called on an empty
        // list.
        ASSERT_TRUE(view->errors.empty()) << c.name << ": " << view->errors.front();
        const std::string file = run.dir() + "/results.txt";
        // This has to follow calculate: it reads both the rows stored in the run file and the
        // values the view recorded.
        writeResults(file, run.path(), c.dataSet, *view);
        // The quotes keep a path with spaces in one argument, and 2>&1 brings a Python traceback
        // into the text shown on failure.
        const std::string output = qlmtest::commandOutput("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1");
        std::cout << "---- " << c.name << "\n" << output;
        EXPECT_NE(output.find("ALL CHECKS PASSED"), std::string::npos) << c.name << "\n" << output;
        // The name is a char pointer, so it is made a string to compare characters and not
        // addresses.
        if (std::string(c.name) == "difference") {
            EXPECT_LT(view->auc, 0.5);
        }
        // Negating the model reverses the ranking, which moves the area to the other side of 0.5.
        // The two cases use different records, so their areas need not add up to 1.
        if (std::string(c.name) == "negated") {
            EXPECT_GT(view->auc, 0.5);
        }
    }
}
