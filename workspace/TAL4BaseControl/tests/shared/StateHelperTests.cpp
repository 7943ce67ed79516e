/*
 * Checks what StateHelper reports for a run or panel, and how AnalysisHelper rounds numbers and
 * answers for a bare run. The fixture installs recording fakes in the static Library, the helper
 * under test reaches them there, and the assertions read back what collected in states->applied
 * and hub->sent. Both records accumulate across calls, so a test either clears them between calls
 * or compares the whole sequence. Lists are compared in order, so reordering the messages in
 * StateHelper breaks these tests.
 */
#include "Fakes.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TALInterfaces/Controls.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TAL4BaseControl;
using Strings = std::vector<std::string>;

namespace {

class StateHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Library is reached statically and outlives a single test, so leftovers are dropped
        // before the fakes go in.
        Library::reset();
        Library::setHub(hub);
        Library::setStateManager(states);
    }
    void TearDown() override { Library::reset(); }

    // GoogleTest builds a new fixture object for each test, so both records start empty; sharing
    // ownership with Library lets the test read them afterwards.
    std::shared_ptr<fakes::RecordingHub> hub = std::make_shared<fakes::RecordingHub>();
    std::shared_ptr<fakes::RecordingStates> states = std::make_shared<fakes::RecordingStates>();
};

class PrintOnlyPanel : public qlm::Object, public TALInterfaces::IPrintable {
public:
    bool CanPrint() const override { return true; }
    std::string PrintCaption() const override { return {}; }
    void PrintContents() override {}
};

// Has no IPrintable, so the print half must come out as CannotPrint while supporting command 1
// yields CanCopy.
class CopyPanel : public qlm::Object, public TALInterfaces::IClipboard {
public:
    void Cut() override {}
    void Copy() override {}
    void Paste() override {}
    bool Supports(std::int32_t command) const override { return command == 1; }
    std::string GetCaption(std::int32_t) const override { return {}; }
};

}  // namespace

TEST_F(StateHelperTest, CopyPrintStates)
{
    // A null panel applies no state at all, not the pair CannotCopy and CannotPrint.
    StateHelper::ApplyCopyPrintState(nullptr);
    EXPECT_TRUE(states->applied.empty());
    StateHelper::ApplyCopyPrintState(std::make_shared<PrintOnlyPanel>());
    EXPECT_EQ(states->applied, (Strings{"CannotCopy", "CanPrint"}));
    states->applied.clear();
    StateHelper::ApplyCopyPrintState(std::make_shared<CopyPanel>());
    EXPECT_EQ(states->applied, (Strings{"CanCopy", "CannotPrint"}));
}

TEST_F(StateHelperTest, RunStates)
{
    // Unlike a null panel, a null run does apply a state, Default.
    StateHelper::ApplyRunState(nullptr);
    EXPECT_EQ(states->applied, (Strings{"Default"}));
    states->applied.clear();
    StateHelper::ApplyRunState(fakes::makeRun());
    EXPECT_EQ(states->applied, (Strings{"FileOpen", "ModelNotReady", "NoTestingSet"}));
}

TEST_F(StateHelperTest, MenuStatesOfAClassificationRunWithNandLinking)
{
    auto run = fakes::makeRun();
    run->Parameters()->SetValueEx("set_gen#ProblemCategory", 2, 1);
    // With linking value 10004 the second message is NandNorAddNeutralGenes; the runs in
    // MenuStatesByCategory, which don't set it, get OtherAddNeutralGene.
    run->Parameters()->SetValueEx("set_gen#LinkingFunction", 3, 10004);
    const auto sender = std::make_shared<qlm::Object>();
    StateHelper::ApplyRunMenuStates(sender, run);
    // Without a testing set (a run in memory has none).
    EXPECT_EQ(hub->values(), (Strings{"NoTestingSet", "NandNorAddNeutralGenes", "DefaultGrammars", "AllCategoriesRun",
                                      "Run.Type.1", "CL_LS.CurveFitting.Menu.Caption"}));
    // All messages share one id, name and value type, so only the value tells them apart, and the
    // sender is passed through unchanged.
    for (const auto& s : hub->sent) {
        EXPECT_EQ(s.id, -1008);
        EXPECT_EQ(s.name, "ProcessAction");
        EXPECT_EQ(s.valueType, "String");
        EXPECT_EQ(s.sender, sender);
    }
}

TEST_F(StateHelperTest, MenuStatesByCategory)
{
    struct Case {
        std::int32_t category;
        std::int32_t tsTesting;
        Strings sent;
    };
    // Category 2 gets neither NoTestingSet nor AllCategoriesRun; tsIsTesting picks its time series
    // message instead, 0 for prediction and 1 for testing. Category 3 alone switches to
    // LSGrammars, and the number in Run.Type is the category itself.
    const Case cases[] = {
        {2, 0, {"OtherAddNeutralGene", "TimeSeriesRunPrediction", "DefaultGrammars", "Run.Type.2",
                "FF_TS.CurveFitting.Menu.Caption"}},
        {2, 1, {"OtherAddNeutralGene", "TimeSeriesRunTesting", "DefaultGrammars", "Run.Type.2",
                "FF_TS.CurveFitting.Menu.Caption"}},
        {3, 0, {"NoTestingSet", "OtherAddNeutralGene", "LSGrammars", "AllCategoriesRun", "Run.Type.3",
                "CL_LS.CurveFitting.Menu.Caption"}},
        {0, 0, {"NoTestingSet", "OtherAddNeutralGene", "DefaultGrammars", "AllCategoriesRun", "Run.Type.0",
                "FF_TS.CurveFitting.Menu.Caption"}},
    };
    for (const auto& c : cases) {
        // The hub is shared by all cases, so without this the second case would see ten values
        // instead of five.
        hub->sent.clear();
        auto run = fakes::makeRun();
        run->Parameters()->SetValueEx("set_gen#ProblemCategory", 2, c.category);
        run->Parameters()->SetValueEx("set_gen#tsIsTesting", 2, c.tsTesting);
        StateHelper::ApplyRunMenuStates(nullptr, run);
        EXPECT_EQ(hub->values(), c.sent) << c.category << "/" << c.tsTesting;
    }
    hub->sent.clear();
    StateHelper::ApplyRunMenuStates(nullptr, nullptr);
    EXPECT_TRUE(hub->sent.empty());
}

TEST_F(StateHelperTest, StatusTexts)
{
    auto run = fakes::makeRun();
    run->Parameters()->SetValueEx("set_gen#ProblemCategory", 2, 0);
    // The status text keeps only "Sample Run": folder and extension are dropped.
    run->setOriginalPath("/tmp/Sample Run.evx");
    StateHelper::ShowRunStatus(run, 0);
    StateHelper::ShowRunStatus(run, 1);
    StateHelper::ShowRunStatus(run, 2);
    StateHelper::ShowRunStatus(nullptr, 1);
    // Three calls with a run send two messages each, and the null run adds none. ASSERT stops here
    // on a mismatch, before the loop indexes past the end.
    ASSERT_EQ(hub->sent.size(), 6u);
    const std::pair<std::string, std::string> expected[] = {
        {"0", "DEFAULT"},
        {"1", "DEFAULT"},
        {"0", "Current Run: Sample Run - Function Finding"},
        {"1", "Empty History"},
        {"0", "Current Run: Sample Run - Function Finding"},
        {"1", "Selected Functions: 1"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(hub->sent[i].id, -1009);
        EXPECT_EQ(hub->sent[i].name, expected[i].first) << i;
        EXPECT_EQ(hub->sent[i].value, expected[i].second) << i;
        EXPECT_EQ(hub->sent[i].sender, run) << i;
    }
    Library::setHub(nullptr);
    StateHelper::ShowRunStatus(run, 0);  // no hub: nothing, no failure
}

TEST(AnalysisHelper, FloorToNineDecimals)
{
    // Rounding goes towards minus infinity, so -1.1234567891 becomes -1.12345679 and -1e-10
    // becomes -0.000000001. Values that already fit, such as 0.3 and 123.123456789, must not lose
    // a step to binary representation error.
    const std::pair<double, double> cases[] = {
        {2.5, 2.5},
        {3.0, 3.0},
        {1.1234567891, 1.123456789},
        {-1.1234567891, -1.12345679},
        {-1.5, -1.5},
        {0.3, 0.3},
        {1e-10, 0.0},
        {-1e-10, -0.000000001},
        {-0.9999999999, -1.0},
        {123.123456789, 123.123456789},
    };
    for (const auto& [in, out] : cases) {
        const double got = AnalysisHelper::FloorToNineDecimals(in);
        EXPECT_DOUBLE_EQ(got, out) << in;
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so this separately rules out a
        // result just above the input.
        EXPECT_LE(got, in) << in;
    }
    EXPECT_TRUE(std::isnan(AnalysisHelper::FloorToNineDecimals(std::nan(""))));
}

TEST(AnalysisHelper, RemoveAnalysisWithoutTheAnalysisLibraryIsHarmless)
{
    auto run = fakes::makeRun();
    AnalysisHelper::RemoveAnalysis(*run);
    // A recognisable starting text proves that the failing check overwrites the message.
    std::string message = "unchanged";
    EXPECT_FALSE(AnalysisHelper::CheckBinaryTarget(*run, message));  // no training set
    EXPECT_EQ(message, "CANNOT_CONVERT_TO_CL_DATASET_NOT_BINARY");
}
