// The Run Report of a run of ten thousand models, as a person opens it: the
// run opens, its report comes up within seconds and holds the first models
// and the selected one, and says that the History panel lists them all. A
// page of every model's table held the window for most of a minute and took
// gigabytes; a hang fails the case through the watchdog.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/browser/RunHTMLPage.h"
#include "TAL4BaseControl/browser/WebBrowserEx.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"

#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>

namespace wb {
namespace {

using namespace std::chrono_literals;

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class LargeRunReport : public Workbench {};

TEST_F(LargeRunReport, TheReportOfTenThousandModelsComesUpAtOnceAndSaysWhatItLeavesOut)
{
    constexpr int kModels = 10000;
    const std::string path = fixtureRun("Large.evx", true);
    {
        // The fixture's model made a real one (head 4 over functions of two
        // arguments, two genes: 9 codes a gene, functions in the heads, the
        // one input in the tails), then stored ten thousand times over, the
        // last one selected.
        TAL4objs::Run run;
        ASSERT_TRUE(run.Load(path, true));
        auto model = run.RunModels()->Item(qlm::Variant(1));
        model->SetModel({0, 2, 1, 3, -1, -1, -1, -1, -1, 2, 0, 0, 1, -1, -1, -1, -1, -1});
        model->SetGeneSizes({9, 9});
        ASSERT_TRUE(run.Save(path, TAL4objs::pwAll));
        run.Disconnect(qlm::Variant());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // The copies take the numbers after the stored model's own.
        const std::string copies = "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                   std::to_string(kModels) + "), one(id) AS (SELECT Id FROM Models) ";
        for (const std::string& sql :
             {std::string("UPDATE Models SET ModelIndex = 1;"),
              copies + "INSERT INTO Models (Id, ModelIndex, Selected, Tested, Generation, RndConstPerGene, Items) "
                       "SELECT one.id + i, i, 0, Tested, Generation, RndConstPerGene, Items FROM n, one, Models "
                       "WHERE Models.Id = one.id;",
              copies + "INSERT INTO ModelStats SELECT one.id + i, TestAccuracy, TestFitness, TestMaxFitness, "
                       "TestRSquare, TrainAccuracy, TrainFitness + i, TrainMaxFitness, TrainRSquare FROM n, one, "
                       "ModelStats WHERE ModelId = one.id;",
              copies + "INSERT INTO ModelSizes SELECT one.id + i, Gene, Size FROM n, one, ModelSizes WHERE ModelId = one.id;",
              copies + "INSERT INTO ModelResults (ModelId, Value) SELECT one.id + i, Value FROM n, one, ModelResults "
                       "WHERE ModelId = one.id ORDER BY i, ModelResults.Id;",
              "UPDATE Models SET Selected = (ModelIndex = " + std::to_string(kModels) + ");"})
            EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    start();
    std::shared_ptr<TAL4objs::Run> run;
    {
        qlmtest::HangWatchdog guard(30s, "File > Open of a run of ten thousand models");
        EXPECT_NE(openThroughMenu(path), 0);
        run = onlyRun();
    }
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->RunModels()->count(), kModels);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    clickNode(runNode(run, 1));
    {
        qlmtest::HangWatchdog guard(5s, "the Run Report of ten thousand models");
        clickNode(runNode(run, 0));
    }
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "RunReport");
    auto panel = std::dynamic_pointer_cast<TAL4BaseControl::WebBrowserEx>(base->panel("RunReport"));
    ASSERT_NE(panel, nullptr);
    const std::string& html = panel->documentHtml();
    const std::size_t shown = TAL4BaseControl::RunHTMLPage::kShownModels + 1;
    EXPECT_EQ(count(html, "<table width='100%' border='1' align='center'"), shown);
    EXPECT_EQ(count(html, "bgcolor='#FFFFDD'"), 1u) << "the selected model, the last, is shown";
    const QString note = QStringLiteral("The report shows %1 of the run's %2 models; the History Panel lists them all.")
                             .arg(shown)
                             .arg(kModels);
    EXPECT_TRUE(panel->browser()->toPlainText().contains(note));
    // the page scrolled to the note, as a person reads it
    const QTextCursor found = panel->browser()->document()->find(note);
    ASSERT_FALSE(found.isNull());
    panel->browser()->setTextCursor(found);
    panel->browser()->ensureCursorVisible();
    QApplication::processEvents();
    qlmtest::screenshot(*main().window(), shotName("run-report-of-ten-thousand-models"));
    EXPECT_TRUE(main().queryUnload());
}

}  // namespace
}  // namespace wb
