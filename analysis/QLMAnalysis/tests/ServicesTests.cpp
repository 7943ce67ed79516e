// The analysis services, created by identifier and called late-bound as the
// workspace calls them.
#include "RunFixtures.h"

#include "QLMAnalysis/Helpers.h"
#include "QLMAnalysis/Services.h"
#include "qlm/Component.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace analysis_test;

namespace {

// A row gets classes[1] when (i * 7) % 10 is below i * 10 / n, so that class grows more frequent
// as d0 rises, yet the two overlap. For n = 10 the targets are 0, 0, 0, 1, 0, 0, 1, 0, 1, 1.
// classes needs at least two entries.
qlm::RunFixture::Rows rows(int n, const std::vector<double>& classes = {0, 1})
{
    qlm::RunFixture::Rows r;
    for (int i = 0; i < n; ++i) {
        const double target = ((i * 7) % 10) < (i * 10 / n) ? classes[1] : classes[0];
        r.push_back({0.5 + i * 0.25, 1.0, target});
    }
    // A third class replaces the target of row 1 only, so n must then be at least 2.
    if (classes.size() > 2) r[1][2] = classes[2];
    return r;
}

std::shared_ptr<CoreInterfaces::IBaseSetter> services()
{
    return qlm::require<CoreInterfaces::IBaseSetter>(qlm::createObject("QLMAnalysis.Services"), "IBaseSetter");
}

// Packs the arguments into one array variant, in the order the member expects them; the result is
// a variant too.
qlm::Variant call(const std::shared_ptr<CoreInterfaces::IBaseSetter>& s, const std::string& member,
                  qlm::VariantArray args)
{
    return s->GetValue(member, CoreInterfaces::CallKind::Method, qlm::Variant(std::move(args)));
}

// The calculation also leaves its tables in the run file, which the tests below depend on. Four
// buckets split 40 rows into tens. A rejected bucket value would go to bucketError, which is not
// checked here.
std::shared_ptr<RecordingView> analyse(AnalysisRun& run, std::int32_t dataSet = 1)
{
    auto view = std::make_shared<RecordingView>();
    view->buckets = "4";
    view->dataSet = dataSet;
    calculate(run, view);
    EXPECT_TRUE(view->errors.empty());
    return view;
}

}  // namespace

TEST(Services, RemoveAnalysisDropsTheTablesAndViewsAndNeverRaises)
{
    auto s = services();
    qlmtest::TempDir dir;
    EXPECT_NO_THROW(call(s, "RemoveAnalysis", {qlm::Variant(dir.file("nowhere/run.evx"))}));
    AnalysisRun run(logisticRun(rows(20)), modelD0());
    // The file exists here but has had no analysis, so there is nothing to drop.
    EXPECT_NO_THROW(call(s, "RemoveAnalysis", {qlm::Variant(run.path())}));
    analyse(run);
    call(s, "RemoveAnalysis", {qlm::Variant(run.path())});
    auto conn = Vellumdb::createConnection();
    ASSERT_TRUE(conn->Open(run.path()));
    for (const char* name : {"ModelDecileValues", "ModelROCValues", "ModelDecileTable", "QuantileTable", "LiftView",
                             "ModelROCValuesWithStats"})
        EXPECT_FALSE(Helper::SchemaObjectExists(*conn, name)) << name;
    EXPECT_TRUE(conn->TableExists("TrainingSet"));
}

TEST(Services, ChangeClassesRewritesBothClassesAtOnce)
{
    struct Case {
        std::vector<double> from;
        double newMin, newMax;
        bool inverted;
        std::vector<double> to;
    };
    // In the first and third case a new value equals the other old one: re-coding 0 to 1 and then
    // 1 to 2 would leave only 2s, so both must change in one step. The second and fourth reach the
    // same swap, once through the inverted flag and once through a newMin above newMax.
    const std::vector<Case> cases = {{{0, 1}, 1, 2, false, {1, 2}},
                                     {{0, 1}, 0, 1, true, {1, 0}},
                                     {{1, 2}, 2, 5, false, {2, 5}},
                                     {{0, 1}, 1, 0, false, {1, 0}}};
    for (const auto& c : cases) {
        AnalysisRun run(logisticRun(rows(10, c.from)), modelD0());
        const auto before = targetValues(run.path());
        EXPECT_TRUE(call(services(), "ChangeClasses",
                         {qlm::Variant(c.newMin), qlm::Variant(c.newMax), qlm::Variant(run.path()), qlm::Variant(1),
                          qlm::Variant(c.inverted)})
                        .toBool());
        const auto after = targetValues(run.path());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i], before[i] == c.from[0] ? c.to[0] : c.to[1]) << i;
    }
}

TEST(Services, ChangeClassesRefusesMoreThanTwoValuesAndAFileThatDoesNotOpen)
{
    AnalysisRun run(logisticRun(rows(10, {0, 1, 7})), modelD0());
    const auto before = targetValues(run.path());
    Services s;
    EXPECT_FALSE(s.ChangeClasses(1, 2, run.path(), 1, false));
    EXPECT_EQ(targetValues(run.path()), before);
    EXPECT_FALSE(s.ChangeClasses(1, 2, run.dir() + "/missing.evx", 1, false));
    // They start at -1, so the 0 and 7 below must come from the call. GetLimits accepts three
    // values, as it reports just the smallest and the largest.
    double low = -1, high = -1;
    EXPECT_TRUE(s.GetLimits(low, high, run.path(), 1));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 7);
    // Late-bound there are no output arguments: the limits would be the result, and an empty
    // variant stands for failure.
    EXPECT_TRUE(call(services(), "GetLimits", {qlm::Variant(run.dir() + "/missing.evx"), qlm::Variant(1)}).isEmpty());
}

// Both data sets are re-coded together by the training set's classes.
TEST(Services, ChangeAllClassesRecodesBothSetsByTheTrainingClasses)
{
    struct Case {
        const char* what;
        std::vector<double> testing;  // the testing set's targets
        bool inverted;
        bool changes;
        std::vector<double> expected;  // the testing set afterwards
    };
    // A testing set with one class does not show by itself whether its value is the smaller or the
    // larger. The training classes 0 and 1 settle it, so {1, 1, 1} becomes {2, 2, 2}. One foreign
    // value, the 5, stops the change for both sets.
    const std::vector<Case> cases = {
        {"both classes", {0, 1, 1, 0}, false, true, {1, 2, 2, 1}},
        {"both classes, inverted", {0, 1, 1, 0}, true, true, {2, 1, 1, 2}},
        {"one class, the larger one", {1, 1, 1}, false, true, {2, 2, 2}},
        {"one class, the smaller one", {0, 0}, false, true, {1, 1}},
        {"a value neither class", {0, 1, 5}, false, false, {0, 1, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qlm::RunFixture::Rows testing;
        for (double t : c.testing) testing.push_back({1.0, 2.0, t});
        auto fixture = logisticRun(rows(10));
        fixture.set("data#UseTestSet", 1).testingSet(testing);
        AnalysisRun run(fixture, modelD0());
        const auto before = targetValues(run.path());
        const bool changed = call(services(), "ChangeAllClasses",
                                  {qlm::Variant(1.0), qlm::Variant(2.0), qlm::Variant(run.path()), qlm::Variant(true),
                                   qlm::Variant(c.inverted)})
                                 .toBool();
        EXPECT_EQ(changed, c.changes);
        EXPECT_EQ(targetValues(run.path(), "TestingSet"), c.expected);
        const auto after = targetValues(run.path());
        for (std::size_t i = 0; i < before.size(); ++i) {
            // Without inversion 0 becomes 1 and 1 becomes 2; with it 0 becomes 2 and 1 stays 1. A
            // refused case keeps the training targets as they were.
            const double expected = !c.changes ? before[i] : (before[i] == 0) != c.inverted ? 1.0 : 2.0;
            EXPECT_EQ(after[i], expected) << i;
        }
    }
}

TEST(Services, ChangeAllClassesRefusesWhatItCannotRecodeAndChangesNothing)
{
    Services s;
    // No testing set to re-code although one was asked for.
    AnalysisRun plain(logisticRun(rows(10)), modelD0());
    const auto before = targetValues(plain.path());
    EXPECT_FALSE(s.ChangeAllClasses(1, 2, plain.path(), true, false));
    EXPECT_EQ(targetValues(plain.path()), before);
    // The same file is accepted once no testing set is asked for, so its absence was the reason
    // for the refusal.
    EXPECT_TRUE(s.ChangeAllClasses(1, 2, plain.path(), false, false));
    // A training set of three values, or of one, has no two classes.
    AnalysisRun three(logisticRun(rows(10, {0, 1, 7})), modelD0());
    EXPECT_FALSE(s.ChangeAllClasses(1, 2, three.path(), false, false));
    AnalysisRun one(logisticRun(rows(10, {1, 1})), modelD0());
    EXPECT_FALSE(s.ChangeAllClasses(1, 2, one.path(), false, false));
    EXPECT_EQ(targetValues(one.path()), std::vector<double>(10, 1.0));
    EXPECT_FALSE(s.ChangeAllClasses(1, 2, plain.dir() + "/missing.evx", false, false));
}

TEST(Services, ReadyForScoringOnlyWithCompleteTrainingValues)
{
    qlm::RunFixture f = logisticRun(rows(40));
    f.testingSet(rows(20)).set("data#UseTestSet", 1);
    AnalysisRun run(f, modelD0());
    auto s = services();
    // The workspace passes the run as one value.
    EXPECT_FALSE(s->GetValue("ReadyForScoring", CoreInterfaces::CallKind::Method, qlm::Variant(run.shared())).toBool());
    // An analysis of the testing set, data set 2, gives neither readiness nor a threshold; scoring
    // rests on the training values.
    analyse(run, 2);
    EXPECT_FALSE(call(s, "ReadyForScoring", {qlm::Variant(run.shared())}).toBool());
    EXPECT_TRUE(call(s, "GetOptimalModelThreshold", {qlm::Variant(run.shared())}).isEmpty());
    analyse(run, 1);
    EXPECT_TRUE(call(s, "ReadyForScoring", {qlm::Variant(run.shared())}).toBool());
    // The stored analysis covers 40 rows, so a sample count of 41 makes it incomplete.
    run.run().Parameters()->SetValueEx("data#train_Samples", 3, qlm::Variant(41));
    EXPECT_FALSE(call(s, "ReadyForScoring", {qlm::Variant(run.shared())}).toBool());
}

TEST(Services, LogisticScoringWithTheFittedLine)
{
    AnalysisRun run(logisticRun(rows(40)), modelD0());
    Services s;
    double p0 = 0, p1 = 0;
    std::int32_t likely = -1;
    // Before InitLRScoring the answer is even, as a line of slope 0 and intercept 0 would give 1 /
    // (1 + e^0) = 0.5, and the tie goes to class 1.
    s.GetLRScoring(3.0, p0, p1, likely);
    EXPECT_EQ(p0, 0.5);
    EXPECT_EQ(p1, 0.5);
    EXPECT_EQ(likely, 1);
    // No analysis yet: no line, not ready.
    s.InitLRScoring(run.run());
    EXPECT_FALSE(s.ScoringReady());

    const auto view = analyse(run);
    s.InitLRScoring(run.run());
    ASSERT_TRUE(s.ScoringReady());
    EXPECT_NEAR(s.Slope(), view->logOddsSlope, 1e-12);
    EXPECT_NEAR(s.Intercept(), view->logOddsIntercept, 1e-12);
    // Where the fitted line crosses zero the log odds are 0, so both probabilities are one half.
    // This needs a slope other than 0.
    const double x0 = -s.Intercept() / s.Slope();
    s.GetLRScoring(x0, p0, p1, likely);
    EXPECT_NEAR(p1, 0.5, 1e-12);
    // Late-bound, the two probabilities and the likely class come back as one array of three.
    const auto late = call(services(), "GetLRScoring", {qlm::Variant(x0)});
    EXPECT_EQ(late.toArray().size(), 3u);
    EXPECT_NEAR(view->probabilities.at(0, lfProbability1),
                1 / (1 + std::exp(-(s.Slope() * view->probabilities.at(0, lfModel) + s.Intercept()))), 1e-12);

    // Another run file gets its own line.
    AnalysisRun other(logisticRun(rows(60)), modelD0());
    analyse(other);
    // Copied before InitLRScoring replaces the line. Sixty rows spread the classes over d0
    // differently than forty, so the slopes differ.
    const double first = s.Slope();
    s.InitLRScoring(other.run());
    EXPECT_NE(s.Slope(), first);
}

TEST(Services, OptimalThresholdOfTheStoredAnalysis)
{
    AnalysisRun run(logisticRun(rows(40)), modelD0());
    const auto view = analyse(run);
    const auto threshold = call(services(), "GetOptimalModelThreshold", {qlm::Variant(run.shared())});
    ASSERT_FALSE(threshold.isEmpty());
    // The threshold read back from the stored analysis must equal the one the view was told, both
    // with the ROC statistics and with those of the confusion matrix.
    EXPECT_DOUBLE_EQ(threshold.toDouble(), view->rocStats[rsModelValue].toDouble());
    EXPECT_DOUBLE_EQ(view->confRocStats[cmsOptimalThreshold].toDouble(), threshold.toDouble());
}
