// The road through the logistic-regression analysis: the run's menu opens
// the analysis window over a function-finding run on scikit-learn's breast
// cancer set, a model chosen there becomes the run's current model, and the
// class re-coding changes both data sets, reloads them and drops the stored
// analysis.

#include "WorkbenchFixture.h"

#include "BreastCancer.h"
#include "RunFixtures.h"
#include "QLMAnalysis/Services.h"
#include "QLMAnalysisViews/frmClassRepresentation.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "Vellumdb/Vellumdb.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <set>

namespace wb {
namespace {

class RoadAnalysis : public Workbench {
protected:
    // The distinct classes of a data-set table of the run file.
    static std::vector<double> targets(const std::string& path, const std::string& table)
    {
        const auto values = analysis_test::targetValues(path, table);
        const std::set<double> classes(values.begin(), values.end());
        return {classes.begin(), classes.end()};
    }
    static bool hasTable(const std::string& path, const std::string& table)
    {
        auto conn = Vellumdb::createConnection();
        EXPECT_TRUE(conn->Open(path));
        const bool exists = conn->TableExists(table);
        conn->Close();
        return exists;
    }
    // The numbers of the selected models as the run file holds them.
    static std::vector<std::int32_t> selectedModels(const std::string& path)
    {
        auto conn = Vellumdb::createConnection();
        EXPECT_TRUE(conn->Open(path));
        std::vector<std::int32_t> ids;
        auto r = conn->ExecuteReader("SELECT ModelIndex FROM Models WHERE Selected <> 0 ORDER BY ModelIndex");
        while (r->Read()) ids.push_back(r->FieldAt(0).toInt32());
        r->Close();
        conn->Close();
        return ids;
    }
    std::string statusText() const
    {
        std::string text;
        auto& bar = Shell::Services::instance().mainForm->commandBars()->statusBar();
        for (int i = 1; i <= bar.paneCount(); ++i) text += bar.paneAt(i).text().toStdString() + "|";
        return text;
    }
    // Run > Convert to Classification with the answers given (the threshold
    // question when asked, then whether to save first): the converted file
    // holds the threshold and both sets hold the classes 0 and 1.
    void convertToClassification(double threshold, std::deque<std::int32_t> answers, std::size_t questions)
    {
        auto run = onlyRun();
        prompt_->shown.clear();
        prompt_->answers = std::move(answers);
        const std::string target = (docs_ / "Classes.evx").string();
        dialogs_->saves.push_back(target);
        run->setIsDirty(true);
        chooseMenu(1140);
        EXPECT_EQ(prompt_->shown.size(), questions);
        ASSERT_TRUE(fs::exists(target));
        EXPECT_EQ(run->ProblemCategory(), 1);
        TAL4objs::Run converted;
        ASSERT_TRUE(converted.Load(target, false));
        EXPECT_EQ(converted.ProblemCategory(), 1);
        EXPECT_NEAR(
            TAL4BaseControl::RunHelper::GetRunParameterNumber("set_ff#Threshold", converted, qlm::Variant()).toDouble(),
            threshold, 1e-12);
        converted.Disconnect(qlm::Variant());
        EXPECT_EQ(targets(target, "TrainingSet"), (std::vector<double>{0, 1}));
        if (run->GetDataSet(2)) {
            EXPECT_EQ(targets(target, "TestingSet"), (std::vector<double>{0, 1}));
        }
    }
    // Opens the analysis from the run's menu and closes it once it has
    // calculated; with `other`, the other model is chosen in the window
    // first.
    void analyse(std::int32_t command, bool other, const std::string& shot = {})
    {
        const bool looked = Workbench::analyse(command, [&](QLMAnalysisViews::frmDecile& window) {
            EXPECT_GT(window.Grid()->RecordCount(), 0);
            if (other) {
                auto* models = window.findChild<QComboBox*>(QStringLiteral("cmbModels"));
                models->setFocus();
                QTest::keyClick(models, models->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
                EXPECT_EQ(window.CalculationsStarted(), 2);
            }
            if (!shot.empty()) qlmtest::screenshot(window, shotName(shot));
        });
        EXPECT_TRUE(looked);
    }
};

}  // namespace

TEST_F(RoadAnalysis, TheAnalysisOpensFromTheRunsMenuAndAModelChosenThereBecomesCurrentAndIsSaved)
{
    ASSERT_TRUE(fs::exists(kBreastCancer)) << "python3-sklearn ships the breast cancer set";
    start(twoClassRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->RunModels()->CurrentModel()->Id(), 2);
    run->setIsDirty(false);
    // The Run menu offers the analysis for a function-finding run.
    auto* analysisMenu = main().commandBars()->activeMenuBar()->findControl(1005);
    ASSERT_NE(analysisMenu, nullptr);
    EXPECT_TRUE(analysisMenu->visible());
    EXPECT_TRUE(analysisMenu->enabled());

    // Closed without another model: the run is marked changed, the current
    // model stays, and nothing is announced.
    analyse(1133, false, "analysis-from-the-menu");
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_TRUE(run->IsDirty());
    EXPECT_EQ(run->RunModels()->CurrentModel()->Id(), 2);
    EXPECT_TRUE(hasTable(run->Path(), "ModelDecileValues")) << "the analysis is stored in the working copy";
    EXPECT_EQ(selectedModels(run->Path()), std::vector<std::int32_t>{2});

    // Another model chosen in the window becomes the run's current model,
    // is announced in the status bar and saved to the working copy.
    analyse(1128, true);
    EXPECT_EQ(run->RunModels()->CurrentModel()->Id(), 1);
    EXPECT_EQ(selectedModels(run->Path()), std::vector<std::int32_t>{1});
    EXPECT_NE(statusText().find("Model 1 is active"), std::string::npos) << statusText();
    EXPECT_TRUE(run->IsDirty());
}

TEST_F(RoadAnalysis, RecodingTheClassesChangesBothSetsReloadsThemAndDropsTheAnalysis)
{
    ASSERT_TRUE(fs::exists(kBreastCancer));
    start(twoClassRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    analyse(1136, false);
    ASSERT_TRUE(hasTable(run->Path(), "ModelDecileValues"));

    // Cancel changes nothing.
    whenModalShows([](QWidget& dialog) {
        ASSERT_NE(qobject_cast<QLMAnalysisViews::frmClassRepresentation*>(&dialog), nullptr);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    chooseMenu(1139);
    EXPECT_EQ(targets(run->Path(), "TrainingSet"), (std::vector<double>{0, 1}));
    EXPECT_TRUE(hasTable(run->Path(), "ModelDecileValues"));

    // 0/1 becomes 1/2 in both sets.
    bool shown = false;
    whenModalShows([&](QWidget& dialog) {
        auto* classes = qobject_cast<QLMAnalysisViews::frmClassRepresentation*>(&dialog);
        ASSERT_NE(classes, nullptr);
        shown = true;
        EXPECT_EQ(classes->lblCurrent()->text(), QStringLiteral("Current Encoding: [0, 1]"));
        for (auto [box, text] : {std::pair{classes->txtNewMin(), "1"}, {classes->txtNewMax(), "2"}}) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QString::fromUtf8(text));
        }
        qlmtest::screenshot(dialog, shotName("class-recoding"));
        QTest::mouseClick(classes->OKButton(), Qt::LeftButton);
    });
    chooseMenu(1139);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(targets(run->Path(), "TrainingSet"), (std::vector<double>{1, 2}));
    EXPECT_EQ(targets(run->Path(), "TestingSet"), (std::vector<double>{1, 2}));
    EXPECT_FALSE(hasTable(run->Path(), "ModelDecileValues")) << "the stale analysis is dropped";
    EXPECT_TRUE(run->IsDirty());
    // The run's data sets hold the new classes.
    for (std::int32_t set : {1, 2}) {
        auto data = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(set));
        ASSERT_NE(data, nullptr);
        const std::int32_t target = data->Columns() - 1;
        EXPECT_EQ(data->GetMin(target), 1) << set;
        EXPECT_EQ(data->GetMax(target), 2) << set;
    }
}

// The conversion to classification takes its threshold from the stored
// analysis; without one the user is asked and 0.5 is used.
TEST_F(RoadAnalysis, TheConversionToClassificationTakesTheAnalysedThreshold)
{
    ASSERT_TRUE(fs::exists(kBreastCancer));
    start(twoClassRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    analyse(1130, false);
    const auto optimal = QLMAnalysis::Services().OptimalModelThreshold(*run);
    ASSERT_TRUE(optimal.has_value());
    convertToClassification(std::floor(*optimal * 1e9) / 1e9, {CoreInterfaces::MessageBoxAnswer::No}, 1);
}

TEST_F(RoadAnalysis, TheConversionToClassificationWithoutAnAnalysisAsksAndTakesAHalf)
{
    ASSERT_TRUE(fs::exists(kBreastCancer));
    start(twoClassRun());
    ASSERT_NE(onlyRun(), nullptr);
    convertToClassification(0.5, {CoreInterfaces::MessageBoxAnswer::Yes, CoreInterfaces::MessageBoxAnswer::No}, 2);
}

// A run without a testing set converts too: only its training set is re-coded.
TEST_F(RoadAnalysis, ARunWithoutATestingSetConvertsToClassification)
{
    ASSERT_TRUE(fs::exists(kBreastCancer));
    start(twoClassRun(false));
    ASSERT_NE(onlyRun(), nullptr);
    ASSERT_EQ(onlyRun()->GetDataSet(2), nullptr);
    convertToClassification(0.5, {CoreInterfaces::MessageBoxAnswer::Yes, CoreInterfaces::MessageBoxAnswer::No}, 2);
}

}  // namespace wb
