// The analysis window driven as a person drives it, over the real calculation
// on scikit-learn's breast cancer set: it opens on the tab of the command,
// calculates at once, recalculates for another model or bucket count, and a
// Cancel during the progress leaves everything empty and idle.

#include "BreastCancer.h"
#include "QLMAnalysis/Services.h"
#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/ReportGrid.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "RunFixtures.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/Component.h"
#include "ViewsFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>

using namespace QLMAnalysisViews;
using namespace analysis_test;

namespace {

class Messages : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t, const std::string&) override
    {
        shown.push_back(text);
        return 1;
    }
    std::vector<std::string> shown;
};

class AnalysisWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kBreastCancer)) << "python3-sklearn ships the breast cancer set";
        SetConfiguration(std::make_shared<viewstest::FakeConfig>(viewstest::colourSettings()));
        messages = std::make_shared<Messages>();
        TAL4Utilities::setMessageDisplay(messages);
        // The per-user state the window keeps, as a new user has it.
        TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "Buckets", "10");
        TAL4Utilities::RegistryShared().RegSaveSetting("Logistic Regression", "Synchro", "1");
        run = std::make_unique<AnalysisRun>(logisticRun(breastCancer()), std::vector<std::int32_t>{1, -1, -2, -1, -1, -1, -1});
    }
    void TearDown() override
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        SetConfiguration(nullptr);
    }

    // Shows the window and lets it run its first calculation.
    void open(frmDecile& window, std::int32_t command)
    {
        window.Init(run->shared(), command);
        window.show();
        settle(window, 1);
    }
    static void settle(frmDecile& window, int calculations)
    {
        for (int i = 0; i < 50 && (window.CalculationsStarted() < calculations || window.IsCalculating()); ++i)
            QApplication::processEvents();
        QApplication::processEvents();
    }
    template <class T>
    static T* part(frmDecile& window, const char* name)
    {
        auto* w = window.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void expectIdle(frmDecile& window)
    {
        EXPECT_FALSE(window.IsCalculating());
        EXPECT_EQ(part<QStatusBar>(window, "sbStatus")->currentMessage(), QStringLiteral("Ready"));
        EXPECT_FALSE(part<QFrame>(window, "picProgress")->isVisible());
        for (const char* name : {"cmbModels", "cmbBuckets", "cmbDataset"})
            EXPECT_TRUE(part<QComboBox>(window, name)->isEnabled()) << name;
        EXPECT_TRUE(part<QPushButton>(window, "cmdClose")->isEnabled());
    }

    std::shared_ptr<Messages> messages;
    std::unique_ptr<AnalysisRun> run;
};

}  // namespace

TEST_F(AnalysisWindow, OpensOnTheCommandsTabAndCalculatesAtOnceAndEveryReportTabShowsItsRows)
{
    frmDecile window;
    open(window, 1133);  // Lift
    ASSERT_EQ(window.CalculationsStarted(), 1);
    ASSERT_TRUE(messages->shown.empty()) << messages->shown.front();
    expectIdle(window);
    auto* reports = part<QTabBar>(window, "ssReports");
    auto* charts = part<QTabWidget>(window, "ssCharts");
    EXPECT_EQ(reports->currentIndex(), 4);
    EXPECT_EQ(charts->currentIndex(), 4);
    EXPECT_EQ(window.LastBuckets(), 10);
    EXPECT_EQ(window.LastModelId(), 1);
    EXPECT_EQ(window.LastDataSet(), 1);
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Logistic Regression", "Buckets"), "10");
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Logistic Regression - ")));

    // Clicking each report tab shows that report; the chart tabs follow.
    const int rows[] = {10, 569, 569, 10, 10, 10, 569, 569};
    const char* names[] = {"quantiles", "roc", "cutoff", "gains", "lift", "log_odds", "logistic_fit", "confusion_matrix"};
    for (int tab = 0; tab < 8; ++tab) {
        QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(tab).center());
        QApplication::processEvents();
        EXPECT_EQ(reports->currentIndex(), tab);
        EXPECT_EQ(charts->currentIndex(), tab) << "the tab strips are synchronised";
        EXPECT_EQ(window.Grid()->RecordCount(), rows[tab]) << names[tab];
        qlmtest::screenshot(window, std::string("analysis_window_") + names[tab]);
    }
    // The quantiles add up to the records.
    QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(0).center());
    double records = 0;
    for (int r = 0; r < window.Grid()->RecordCount(); ++r) records += window.Grid()->Value(r, 5).toDouble();
    EXPECT_EQ(records, 569);

    // Unsynchronised, the strips move apart; the box's state is kept when the window closes.
    QTest::mouseClick(part<QCheckBox>(window, "chkSynchro"), Qt::LeftButton);
    QTest::mouseClick(reports, Qt::LeftButton, {}, reports->tabRect(2).center());
    EXPECT_EQ(charts->currentIndex(), 0);
    QTest::mouseClick(part<QPushButton>(window, "cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(TAL4Utilities::RegistryShared().RegGetSetting("Logistic Regression", "Synchro"), "0");
}

TEST_F(AnalysisWindow, CancelDuringTheProgressLeavesEverythingEmptyAndIdleAndF5EnterAndClosingAreRefused)
{
    frmDecile window;
    window.Init(run->shared(), 1130);
    bool clicked = false, visibleAfterClose = false, progressShown = false;
    int startedDuring = -1;
    QObject::connect(&window, &frmDecile::progressShown, &window, [&](int row) {
        if (clicked || row < 3) return;
        clicked = true;
        progressShown = part<QFrame>(window, "picProgress")->isVisible();
        QTest::keyClick(&window, Qt::Key_F5);
        QTest::keyClick(part<QComboBox>(window, "cmbBuckets")->lineEdit(), Qt::Key_Return);
        window.close();
        QTest::keyClick(&window, Qt::Key_Escape);
        visibleAfterClose = window.isVisible();
        startedDuring = window.CalculationsStarted();
        qlmtest::screenshot(window, "analysis_window_progress");
        QTest::mouseClick(part<QPushButton>(window, "cmdStop"), Qt::LeftButton);
    });
    window.show();
    settle(window, 1);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(startedDuring, 1);
    EXPECT_EQ(window.CalculationsStarted(), 1);
    expectIdle(window);
    EXPECT_EQ(window.Grid()->RecordCount(), 0);
    for (const auto& report : window.Reports()) EXPECT_FALSE(report->HasData()) << report->Index();
    EXPECT_TRUE(messages->shown.empty());

    // F5 then calculates again, to the end.
    QTest::keyClick(&window, Qt::Key_F5);
    settle(window, 2);
    EXPECT_EQ(window.CalculationsStarted(), 2);
    EXPECT_EQ(window.Grid()->RecordCount(), 569);  // the ROC tab
    expectIdle(window);
}

TEST_F(AnalysisWindow, AnotherModelOrBucketCountRecalculatesAndTheSameChoiceDoesNothing)
{
    auto second = run->run().RunModels()->CreateModel(&run->run());
    second->SetModel({0, -1, -2, -1, -1, -1, -1});  // radius + texture
    second->setTrainingRSquare(0.25);
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.CalculationsStarted(), 1);
    auto* models = part<QComboBox>(window, "cmbModels");
    ASSERT_EQ(models->count(), 2);
    const int first = window.LastModelId();

    // The bucket box: typed letters do nothing; a typed number with Enter recalculates.
    auto* buckets = part<QComboBox>(window, "cmbBuckets");
    buckets->lineEdit()->selectAll();
    QTest::keyClicks(buckets->lineEdit(), "ab");
    QTest::keyClick(buckets->lineEdit(), Qt::Key_Return);
    settle(window, 1);
    EXPECT_EQ(window.CalculationsStarted(), 1);
    EXPECT_TRUE(messages->shown.empty());
    buckets->lineEdit()->selectAll();
    QTest::keyClicks(buckets->lineEdit(), "5");
    QTest::keyClick(buckets->lineEdit(), Qt::Key_Return);
    settle(window, 2);
    EXPECT_EQ(window.CalculationsStarted(), 2);
    EXPECT_EQ(window.LastBuckets(), 5);
    EXPECT_EQ(window.Grid()->RecordCount(), 5);  // the quantiles

    // The other model, chosen with the keyboard, is calculated with the bucket count it proposes.
    models->setFocus();
    QTest::keyClick(models, models->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    settle(window, 3);
    EXPECT_EQ(window.CalculationsStarted(), 3);
    EXPECT_NE(window.LastModelId(), first);
    EXPECT_GT(window.Grid()->RecordCount(), 0);
    expectIdle(window);
    qlmtest::screenshot(window, "analysis_window_other_model");

    // Choosing it again starts nothing.
    emit models->activated(models->currentIndex());
    settle(window, 3);
    EXPECT_EQ(window.CalculationsStarted(), 3);
}

TEST_F(AnalysisWindow, TheControlCreatedByIdentifierShowsTheWindowModallyOnTheCommandsTabAndItsHelpPage)
{
    auto settings = viewstest::colourSettings();
    settings["App.Help.LogisticRegression"] = "help/logistic.html";
    auto config = std::make_shared<viewstest::FakeConfig>(settings);
    auto control = qlm::createObject("QLMAnalysisViews.LogisticRegression");
    auto consumer = std::dynamic_pointer_cast<CoreInterfaces::IConfigurationConsumer>(control);
    auto members = std::dynamic_pointer_cast<CoreInterfaces::IBaseSetter>(control);
    ASSERT_TRUE(consumer && members);
    consumer->Init(config);
    EXPECT_EQ(Configuration(), config);

    // While the modal window runs, look at it as the user does, then close it.
    bool looked = false;
    QString helpText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        frmDecile* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<frmDecile*>(w); d && d->isVisible()) window = d;
        if (!window || window->CalculationsStarted() < 1 || window->IsCalculating()) return;
        poll.stop();
        looked = true;
        EXPECT_TRUE(window->isModal());
        EXPECT_EQ(part<QTabBar>(*window, "ssReports")->currentIndex(), 7);
        EXPECT_EQ(part<QTabWidget>(*window, "ssCharts")->currentIndex(), 7);
        EXPECT_EQ(window->Grid()->RecordCount(), 569);
        QTest::mouseClick(part<QPushButton>(*window, "cmdHelp"), Qt::LeftButton);
        QApplication::processEvents();
        if (auto* help = window->findChild<QDialog*>(QStringLiteral("HelpWindow"))) {
            helpText = help->findChild<QTextBrowser*>()->toPlainText();
            qlmtest::screenshot(*help, "analysis_help");
            help->close();
        }
        QTest::mouseClick(part<QPushButton>(*window, "cmdClose"), Qt::LeftButton);
    });
    poll.start(20);
    members->GetValue("ShowAnalysis", CoreInterfaces::CallKind::Method,
                      qlm::Variant(qlm::VariantArray{qlm::Variant(qlm::ObjectPtr(run->shared())), qlm::Variant(1136),
                                                     qlm::Variant()}));
    EXPECT_TRUE(looked);
    EXPECT_TRUE(helpText.contains(QStringLiteral("Logistic regression"))) << helpText.toStdString();
    EXPECT_TRUE(messages->shown.empty());

    // RemoveAnalysis by name drops the analysis the window stored in the run file.
    QLMAnalysis::Services services;
    EXPECT_TRUE(services.OptimalModelThreshold(run->run()).has_value());
    members->GetValue("RemoveAnalysis", CoreInterfaces::CallKind::Method, qlm::Variant(run->path()));
    EXPECT_FALSE(services.OptimalModelThreshold(run->run()).has_value());
    EXPECT_FALSE(members->Exists("Calculate", CoreInterfaces::CallKind::Method));
}

TEST_F(AnalysisWindow, ARunFileThatCannotBeOpenedIsShownAndTheWindowStaysUsable)
{
    frmDecile window;
    open(window, 0);
    ASSERT_EQ(window.CalculationsStarted(), 1);
    std::filesystem::rename(run->path(), run->path() + ".away");
    QTest::keyClick(&window, Qt::Key_F5);
    settle(window, 2);
    EXPECT_EQ(window.CalculationsStarted(), 2);
    EXPECT_EQ(messages->shown.size(), 1u);
    expectIdle(window);
    std::filesystem::rename(run->path() + ".away", run->path());
    QTest::keyClick(&window, Qt::Key_F5);
    settle(window, 3);
    EXPECT_EQ(window.Grid()->RecordCount(), 10);
    expectIdle(window);
}
