// Time-series prediction: training outputs, then iterated one-step
// predictions that feed each value back as the newest lag.
#include "ModelTestSupport.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

using namespace tal3fftest;

namespace {

constexpr double kBlank = -7.0;

class TimeSeries : public ::testing::Test {
protected:
    // Predicts with `gene` (one gene, padded with d0) over the records.
    void predict(const qlm::RunFixture& f, std::vector<int32_t> gene, int32_t nPredictions, int32_t room,
                 int32_t expectedStatus = 0) {
        f.write(path);
        gene.resize(5, d(0));
        values.assign(static_cast<size_t>(room), kBlank);
        flags.assign(static_cast<size_t>(room), 0);
        ASSERT_EQ(TimeSeriesPredictionInit(path.c_str(), nPredictions, path.c_str(), gene.data()), 0);
        EXPECT_EQ(TimeSeriesPrediction(3, nPredictions, values.data(), flags.data()), expectedStatus);
    }
    // tsIsTesting is kept from the last load when a run lacks it: set it.
    static qlm::RunFixture series(const qlm::RunFixture::Rows& rows) {
        return oneGeneFixture(rows, rows, 2, 1).set("set_gen#tsIsTesting", 0);
    }

    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    std::vector<double> values;
    std::vector<int32_t> flags;
};

// Three lags (oldest first) and the model d0, the oldest lag: the first
// prediction's inputs are (b, c, o), the second's (c, o, p0).
TEST_F(TimeSeries, TheWindowSlides) {
    const qlm::RunFixture::Rows rows = {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}};
    predict(series(rows), {d(0)}, 3, 7);
    EXPECT_EQ(values, (std::vector<double>{1, 2, 3, 4, 5, 3, kBlank}));
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 0}));
    predict(series(rows), {d(2)}, 2, 5);
    EXPECT_EQ(values, (std::vector<double>{3, 4, 5, 5, 5})) << "the newest lag is the previous value";
}

TEST_F(TimeSeries, OneLag) {
    predict(series({{1, 2}, {2, 4}}), {kPlus, d(0), d(0)}, 2, 4);
    EXPECT_EQ(values, (std::vector<double>{2, 4, 8, 16}));
}

TEST_F(TimeSeries, NoPredictions) {
    predict(series({{1, 2}, {2, 4}}), {kPlus, d(0), d(0)}, 0, 4);
    EXPECT_EQ(values, (std::vector<double>{2, 4, kBlank, kBlank}));
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 1, 0, 0}));
}

TEST_F(TimeSeries, UndefinedRecordsAndPredictions) {
    // d0 / d0 is undefined only on the record where d0 is 0.
    predict(series({{0, 1}, {1, 1}, {2, 1}}), {kDivide, d(0), d(0)}, 2, 5);
    EXPECT_EQ(flags, (std::vector<int32_t>{0, 1, 1, 1, 1}));
    EXPECT_EQ(values[0], kBlank);
    EXPECT_EQ(values[3], 1.0);

    // d0 * d0 overflows on the first prediction: the predictions stop there.
    predict(series({{2, 4}, {1e100, 0}}), {kTimes, d(0), d(0)}, 3, 5);
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 1, 0, 0, 0}));
    EXPECT_EQ(values[1], 1e200);
    EXPECT_EQ(values[2], kBlank);
}

TEST_F(TimeSeries, TestSamplesSetTheCountWithinTheCallersRoom) {
    qlm::RunFixture f = series({{1, 2}, {2, 4}});
    f.set("set_gen#tsIsTesting", 1).set("set_gen#tsTestSamples", 5).timeSeriesTestingSet({1, 2, 3, 4, 5});
    predict(f, {kPlus, d(0), d(0)}, 2, 6);
    EXPECT_EQ(values, (std::vector<double>{2, 4, 8, 16, kBlank, kBlank})) << "room for two predictions only";
    f.set("set_gen#tsTestSamples", 1).timeSeriesTestingSet({1});
    predict(f, {kPlus, d(0), d(0)}, 3, 5);
    EXPECT_EQ(values, (std::vector<double>{2, 4, 8, kBlank, kBlank}));
}

TEST_F(TimeSeries, UserFunctionsAreComputedAgainForTheWindow) {
    qlm::RunFixture f = series({{1, 2}, {2, 4}});
    f.addFunction(userFunction(500, "Ten", "{return 10*terminals[0];}")).set("UDF#UseUDFs", "1");
    predict(f, {500}, 2, 4);
    EXPECT_EQ(values, (std::vector<double>{10, 20, 200, 2000}));

    qlm::RunFixture failing = series({{1, 2}, {2, 4}});
    failing.addFunction(userFunction(500, "Big", "{if (terminals[0] > 5) throw 'big'; return 3*terminals[0];}"))
        .set("UDF#UseUDFs", "1");
    predict(failing, {500}, 2, 4, TAL3FF_SCRIPT_UDF_RUN);
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 1, 0, 0})) << "the window holds 6: the script throws";
    EXPECT_EQ(values[1], 6.0);
}

TEST_F(TimeSeries, ScriptFunctionsInPredictions) {
    qlm::RunFixture f = series({{1, 2}, {2, 4}});
    f.addFunction(scriptFunction(400, "Twice", 1, "(x)", "{ return 2 * x; }"));
    predict(f, {400, d(0)}, 2, 4);
    EXPECT_EQ(values, (std::vector<double>{2, 4, 8, 16}));
}

TEST_F(TimeSeries, PredictionNeedsALoadedModel) {
    double v[2] = {kBlank, kBlank};
    int32_t fl[2] = {0, 0};
    EXPECT_EQ(TimeSeriesPrediction(1, 1, v, fl), TAL3FF_ALLOCATION);
    EXPECT_EQ(v[0], kBlank);
    series({{1, 2}, {2, 4}}).write(path);
    const std::vector<int32_t> unknown = {kPlus, 77, d(0), d(0), d(0)};
    EXPECT_EQ(TimeSeriesPredictionInit(path.c_str(), 1, path.c_str(), unknown.data()), TAL3FF_UNKNOWN_SYMBOL);
    EXPECT_EQ(TimeSeriesPrediction(1, 1, v, fl), TAL3FF_ALLOCATION);

    // The model of a tree layout is not a prediction model.
    const std::vector<int32_t> model = {kPlus, d(0), d(0), d(0), d(0)};
    ASSERT_EQ(TimeSeriesPredictionInit(path.c_str(), 1, path.c_str(), model.data()), 0);
    ASSERT_EQ(CreateTreeFF_Init(0, path.c_str(), model.data()), 0);
    EXPECT_EQ(TimeSeriesPrediction(1, 1, v, fl), TAL3FF_ALLOCATION);
    EXPECT_EQ(v[0], kBlank);
    EXPECT_EQ(CreateTreeFF(0), 0);
    EXPECT_EQ(CreateTreeFF_End(), 0);
}

}  // namespace
