// Printing as a user prints: File > Print, or Print on a chart's or a
// list's popup menu, answered in the real print dialog. Every view that
// prints goes once to "Print to File (PDF)" (one copy, then two: one after
// the other in the file) and once to a real print queue, a private CUPS
// server's cups-pdf printer (two copies: two jobs, two PDF files); each PDF
// is read page by page.
#include "PrintingWorkbench.h"

#include "ChartControl/DataChart.h"
#include "PrintHelpers/PrintHelpers.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/data/ctlData.h"
#include "TAL4BaseControl/code/ctlDrawing.h"
#include "TAL4BaseControl/history/ctlHistory.h"
#include "TAL4BaseControl/results/ctlResults.h"
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"
#include "qlmtest/Printing.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace wb {
namespace {

enum class Output { PdfFile, PrintQueue };

std::string outputName(const ::testing::TestParamInfo<Output>& info)
{
    return info.param == Output::PdfFile ? "ToAPdfFile" : "ToAPrintQueue";
}

class PrintRoad : public PrintingWorkbench, public ::testing::WithParamInterface<Output> {
protected:
    void SetUp() override
    {
        if (GetParam() == Output::PrintQueue) {
            cups_ = std::make_unique<qlmtest::CupsServer>();
            if (!cups_->installed()) GTEST_SKIP() << cups_->skipReason();
            ASSERT_TRUE(cups_->running()) << cups_->failure();
        }
        PrintingWorkbench::SetUp();
    }
    void TearDown() override
    {
        PrintingWorkbench::TearDown();
        cups_.reset();
    }

    // Prints through `print` (which opens the print dialog as a person does)
    // and reads what came out: every copy has the same pages, and each holds
    // the texts on its first page.
    void printView(const std::string& name, const std::function<void()>& print, const std::vector<std::string>& texts)
    {
        SCOPED_TRACE(name);
        const auto answered = [&](qlmtest::PrintDialogDriver& driver) {
            EXPECT_EQ(driver.answered(), 1) << "the print dialog showed once";
            EXPECT_EQ(driver.failure(), "");
            EXPECT_TRUE(failures_.empty()) << failures_.front();
            failures_.clear();
        };
        const auto holds = [&](const fs::path& pdf, int page) {
            const std::string text = qlmtest::pdfText(pdf, page);
            for (const auto& t : texts) EXPECT_NE(text.find(t), std::string::npos) << pdf << " page " << page << ":\n" << text;
        };
        if (GetParam() == Output::PdfFile) {
            const fs::path one = docs_ / (name + "-1.pdf");
            const fs::path two = docs_ / (name + "-2.pdf");
            {
                qlmtest::PrintDialogDriver driver({.printer = {}, .file = one, .copies = 1, .cancel = false});
                print();
                answered(driver);
            }
            const int pages = qlmtest::pdfPages(one);
            ASSERT_GE(pages, 1) << "nothing was printed to " << one;
            holds(one, 1);
            EXPECT_FALSE(qlmtest::renderPdfPage(one, 1, shotName("print-" + name)).empty());
            {
                qlmtest::PrintDialogDriver driver({.printer = {}, .file = two, .copies = 2, .cancel = false});
                print();
                answered(driver);
            }
            EXPECT_EQ(qlmtest::pdfPages(two), 2 * pages) << "two copies, one after the other in the file";
            holds(two, 1);
            holds(two, pages + 1);
            return;
        }
        cups_->clearOutput();
        {
            qlmtest::PrintDialogDriver driver({.printer = qlmtest::CupsServer::kQueue, .file = {}, .copies = 2, .cancel = false});
            print();
            answered(driver);
        }
        const auto pdfs = cups_->waitForPdfs(2);
        ASSERT_EQ(pdfs.size(), 2u) << "two copies, two jobs: " << cups_->lastWaitFailure();
        const int pages = qlmtest::pdfPages(pdfs[0]);
        EXPECT_GE(pages, 1);
        EXPECT_EQ(qlmtest::pdfPages(pdfs[1]), pages);
        for (const auto& pdf : pdfs) holds(pdf, 1);
        EXPECT_FALSE(qlmtest::renderPdfPage(pdfs[0], 1, shotName("print-queue-" + name)).empty());
    }

    void filePrint() { chooseMenu(57607); }

    // A right click: the press, and the context-menu request that the
    // window system sends with it.
    static void rightClick(QWidget& target, QPoint at)
    {
        QTest::mouseClick(&target, Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
        QApplication::sendEvent(&target, &request);
        QApplication::processEvents();
    }

    // Right click on the widget, then the popup menu's item.
    static void popupItem(QWidget& target, QMenu& menu, QAction& item)
    {
        if (!menu.isVisible()) rightClick(target, target.rect().center());
        ASSERT_TRUE(menu.isVisible()) << "the popup menu opened";
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(&item).center());
        QApplication::processEvents();
    }

    std::shared_ptr<TAL4objs::Run> evolvedKepler()
    {
        start(sampleRun());
        auto run = onlyRun();
        if (!run) return nullptr;
        if (!evolveFromRunPanel(run, "20") || !run->HasModels()) return nullptr;
        return run;
    }

    static void choose(QComboBox& box, int at)
    {
        box.setFocus();
        while (box.currentIndex() < at) QTest::keyClick(&box, Qt::Key_Down);
        while (box.currentIndex() > at) QTest::keyClick(&box, Qt::Key_Up);
        QApplication::processEvents();
    }

    std::unique_ptr<qlmtest::CupsServer> cups_;
};

// The report, the results chart, the history, the model as code (formatted
// and text only) and as trees, and the data's chart.
TEST_P(PrintRoad, EveryViewOfAnEvolvedRunPrints)
{
    auto run = evolvedKepler();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);

    chooseMenu(1079);  // View > Report
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "RunReport");
    printView("report", [&] { filePrint(); }, {"Quillmar"});

    chooseMenu(1042);  // View > Results, as a chart
    auto results = std::dynamic_pointer_cast<TAL4BaseControl::ctlResults>(base->panel("Results"));
    ASSERT_NE(results, nullptr);
    QTest::mouseClick(results->panel()->optMode.at(1), Qt::LeftButton);
    ASSERT_TRUE(results->panel()->chrtChart->isVisible());
    printView("results-chart", [&] { filePrint(); }, {});

    chooseMenu(1041);  // View > History
    auto history = std::dynamic_pointer_cast<TAL4BaseControl::ctlHistory>(base->panel("History"));
    ASSERT_NE(history, nullptr);
    auto& list = *history->panel()->lstModels;
    ASSERT_GT(list.topLevelItemCount(), 0);
    const std::string firstModel = list.topLevelItem(0)->text(0).toStdString();
    printView("history", [&] { filePrint(); }, {list.headerItem()->text(1).toStdString(), firstModel});
    // The list's own popup menu prints the same way.
    printView("history-popup", [&] {
        QMenu* menu = history->panel()->mnuCopyMain;
        QAction* item = history->panel()->mnuPrint;
        ASSERT_TRUE(menu && item);
        rightClick(*list.viewport(), list.visualItemRect(list.topLevelItem(0)).center());
        popupItem(*list.viewport(), *menu, *item);
    }, {firstModel});

    chooseMenu(1091);  // View > Model
    auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(base->panel("Model"));
    ASSERT_NE(code, nullptr);
    auto& w = *code->panel();
    const int c = w.cmbLang->findText(QStringLiteral("C"));
    ASSERT_GE(c, 0);
    choose(*w.cmbLang, c);
    ASSERT_FALSE(w.wbCode->isHidden());
    printView("code-formatted", [&] { filePrint(); }, {"evxModel", "Quillmar"});
    QTest::mouseClick(w.chkTextOnly, Qt::LeftButton);
    ASSERT_FALSE(w.txtCode->isHidden());
    printView("code-text", [&] { filePrint(); }, {"evxModel"});
    QTest::mouseClick(w.chkTextOnly, Qt::LeftButton);
    choose(*w.cmbLang, 0);  // the expression trees
    ASSERT_FALSE(w.ctlTree->isHidden());
    printView("code-trees", [&] { filePrint(); }, {});

    chooseMenu(1030);  // View > Data: a chart's popup menu
    auto data = std::dynamic_pointer_cast<TAL4BaseControl::ctlData>(base->panel("Data"));
    ASSERT_NE(data, nullptr);
    auto& dw = *data->panel();
    ASSERT_TRUE(dw.chrtSamples[0]->isVisible());
    printView("data-chart", [&] { popupItem(*dw.chrtSamples[0], *dw.ctxChart, *dw.mnuChart[2]); }, {});

    // The scoring view has nothing to print: File > Print is off there.
    chooseMenu(1046);
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Scoring");
    auto* print = main().commandBars()->activeMenuBar()->findControl(57607);
    ASSERT_NE(print, nullptr);
    print->parent().menu()->popup(main().window()->mapToGlobal(QPoint(40, 40)));
    QApplication::processEvents();
    EXPECT_FALSE(print->action()->isEnabled()) << "Print on the scoring view";
    print->parent().menu()->close();
}

// The predictions chart of a time-series run.
TEST_P(PrintRoad, TheTimeSeriesPredictionsChartPrints)
{
    auto run = sunspotsPredictions("10");
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    auto ts = std::dynamic_pointer_cast<TAL4BaseControl::ctlTimeSeriesRes>(base->panel("Predictions"));
    ASSERT_NE(ts, nullptr);
    ASSERT_TRUE(ts->panel()->chrtChart->isVisible());
    printView("time-series-chart", [&] { filePrint(); }, {});
}

// The analysis window of a logistic run: its figures (the property grid's
// popup menu).
TEST_P(PrintRoad, TheAnalysisWindowPrintsItsFigures)
{
    start(sampleRun("BreastCancer.evx", "BreastCancer.evx"));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(evolveFromRunPanel(run, "10"), nullptr);
    const fs::path logistic = docs_ / "Logistic.evx";
    dialogs_->saves.push_back(logistic.string());
    chooseMenu(1138);  // Convert to Logistic Regression
    ASSERT_TRUE(fs::exists(logistic));
    if (onlyRun() == nullptr || onlyRun()->OriginalPath() != logistic.string()) {
        chooseMenu(57602);
        ASSERT_NE(openThroughMenu(logistic.string()), 0);
    }
    bool printed = false;
    const bool looked = analyse(1135, [&](QLMAnalysisViews::frmDecile& window) {
        auto* grid = window.findChild<QTreeWidget*>(QStringLiteral("pgProperties"));
        auto* menu = window.findChild<QMenu*>(QStringLiteral("ctxProperties"));
        auto* item = window.findChild<QAction*>(QStringLiteral("mnuProperties2"));
        ASSERT_TRUE(grid && menu && item);
        ASSERT_GT(grid->topLevelItemCount(), 0);
        const std::string category = grid->topLevelItem(0)->text(0).toStdString();
        printView("analysis-figures", [&] { popupItem(*grid->viewport(), *menu, *item); }, {category});
        printed = true;
    });
    EXPECT_TRUE(looked) << "the analysis window came";
    EXPECT_TRUE(printed);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PrintRoad, ::testing::Values(Output::PdfFile, Output::PrintQueue), outputName);

}  // namespace
}  // namespace wb
