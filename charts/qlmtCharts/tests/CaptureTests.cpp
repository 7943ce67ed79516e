// Copy and Print of the charts: the picture on the clipboard, the printer
// dialog, one page per copy, Cancel and failures.
#include "ChartFixtures.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/RTChart.h"

#include "PrintHelpers/PrintHelpers.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace qlmtCharts;

namespace {

std::string run(const std::string& command) { return qlmtest::commandOutput(command); }
int pdfPages(const std::string& pdf) { return qlmtest::pdfPageCount(pdf); }

// Replaces the printer dialog and the failure reporter, which are shared by the whole program, so
// that printing runs without a user and messages land in failures.
struct Printing : ::testing::Test {
    void SetUp() override
    {
        PrintHelpers::setFailureReporter([this](QWidget*, const QString&, const QString& text) {
            failures.push_back(text.toStdString());
        });
    }
    void TearDown() override
    {
        // Both hooks must be put back: the reporter holds a pointer to this fixture, which is
        // destroyed after the test.
        PrintHelpers::resetPrinterDialog();
        PrintHelpers::resetFailureReporter();
    }
    // The dialog answers with a PDF file as the printer and this many copies.
    void printTo(const std::string& file, int copies)
    {
        // File and copies are captured by value because the dialog is called later, after printTo
        // has returned.
        PrintHelpers::setPrinterDialog([file, copies](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice& choice) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(file));
            printer.setPageOrientation(QPageLayout::Landscape);
            choice.copies = copies;
            // True means the user accepted; the Cancel test answers false.
            return true;
        });
    }
    void fill(RTChart& chart)
    {
        // 250 generations fit the 300 slots of each series, so the drip feed does not wrap.
        const auto e = charttest::evolution(250);
        auto main = std::make_shared<Axis>();
        main->Init(0, 1000);
        chart.SetMainYAxis(main);
        for (int i = 0; i < 2; ++i) {
            auto s = std::make_shared<Series>();
            s->Init(300, 0, 1000, DripFeed);
            s->setName(i ? "Avg Fitness" : "Best Fitness");
            s->setColour(i ? 0x00A000 : 0x0000C0);
            chart.AddSeries(s);
        }
        for (std::size_t g = 0; g < e.best.size(); ++g) {
            chart.AddPoint(0, e.best[g]);
            chart.AddPoint(1, e.average[g]);
        }
    }
    std::vector<std::string> failures;
    qlmtest::TempDir dir;
};

}  // namespace

TEST_F(Printing, CopyPutsThePictureOfTheChartOnTheClipboard)
{
    RTChart chart;
    chart.resize(640, 320);
    fill(chart);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    // Text is put there first, so an older picture cannot pass for the copied one.
    QApplication::clipboard()->setText("before");
    chart.EditCopy();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(640, 320));
    EXPECT_EQ(copied.pixel(320, 160), chart.grab().toImage().pixel(320, 160));
    // At 15 twips a pixel, 640 pixels are 9600 twips.
    EXPECT_EQ(chart.ScaleX(chart.ScaleWidth(), vbPixels, vbTwips), 640 * 15);
}

TEST_F(Printing, PrintFromThePopupMenuGivesOnePagePerCopy)
{
    RTChart chart;
    chart.resize(640, 320);
    fill(chart);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const std::string pdf = dir.file("chart.pdf");
    printTo(pdf, 3);
    QTest::mousePress(chart.PlotArea(), Qt::RightButton, {}, {30, 30});
    ASSERT_TRUE(chart.PopupMenu()->isVisible());
    // The menu holds Copy, a separator and Print, so index 2 is Print.
    chart.PopupMenu()->actions().at(2)->trigger();
    // The entry is triggered from code, without a click that would close the menu, so the chart
    // has to close it itself.
    EXPECT_FALSE(chart.PopupMenu()->isVisible());
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(pdfPages(pdf), 3);

    // The first page as a person would see it.
    const std::filesystem::path png = qlmtest::outputDir() / "screenshots" / "rtchart-printed";
    // The folder must exist before pdftoppm writes into it.
    std::filesystem::create_directories(png.parent_path());
    // With -singlefile the tool adds just .png to the given name, without a page number, which is
    // the name checked below.
    run("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + png.string() + "'");
    EXPECT_TRUE(std::filesystem::exists(png.string() + ".png"));
}

TEST_F(Printing, CancelPrintsNothingAndSaysNothing)
{
    BarChart chart;
    chart.resize(300, 120);
    chart.show();
    // Answering false is a choice and not an error, so nothing may reach the reporter.
    PrintHelpers::setPrinterDialog([](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) { return false; });
    chart.PrintPicture();
    EXPECT_TRUE(failures.empty());
}

TEST_F(Printing, AFailedPrintIsReported)
{
    RTChart chart;
    chart.resize(300, 120);
    chart.show();
    // The folder does not exist, so the PDF cannot be created, although the dialog itself is
    // accepted.
    printTo(dir.file("no-such-folder/chart.pdf"), 1);
    chart.PrintPicture();
    // Fatal, because failures[0] is read next.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("cannot be written"), std::string::npos) << failures[0];
}
