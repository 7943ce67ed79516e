// Printing pictures and lists to PDF, the dialog's answers, and capture.
#include "PrintHelpers/Capture.h"
#include "PrintHelpers/PrintHelpers.h"

#include "qlmtest/Errors.h"
#include "qlmtest/Printing.h"
#include "qlmtest/TestSupport.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string run(const std::string& command) { return qlmtest::commandOutput(command); }
int pdfPages(const std::string& pdf) { return qlmtest::pdfPageCount(pdf); }

// The first and last page given are the same, so the text is that of one page. The layout option
// keeps a row's columns on one line, which the searches for a row's name followed by a space rely
// on.
std::string pageText(const std::string& pdf, int page)
{
    return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null");
}

// Only sets the printer up. The file is opened when painting begins, so a path in a folder that
// does not exist shows up as a failure of the print call, not here.
void pdfPrinter(QPrinter& printer, const std::string& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
}

// The list has no parent, so the caller owns it; the items belong to the list. Row 150, for
// example, reads "Model 150", 1950, 34 (20 + 150 % 17), 875.00 and 0.6500.
QTreeWidget* modelList(int rows)
{
    auto* list = new QTreeWidget;
    list->setHeaderLabels({"Model", "Generation", "Size", "Fitness", "R-square"});
    for (int i = 1; i <= rows; ++i)
        list->addTopLevelItem(new QTreeWidgetItem({QString("Model %1").arg(i), QString::number(i * 13),
                                                   QString::number(20 + i % 17), QString::number(500 + i * 2.5, 'f', 2),
                                                   QString::number(0.5 + i / 1000.0, 'f', 4)}));
    return list;
}

}  // namespace

TEST(PrintHelpers, FitTextToWidth)
{
    QFont font;
    const QFontMetricsF metrics(font);
    const QString text = "Training fitness of the best model";
    // The width is measured from the first 12 characters of the same text, so the expected cut
    // does not depend on the font the machine has.
    const double width = metrics.horizontalAdvance("Training fit");
    const QString fitted = PrintHelpers::FitTextToWidth(text, width, metrics);
    EXPECT_TRUE(text.startsWith(fitted));
    EXPECT_LE(metrics.horizontalAdvance(fitted), width);
    // With one more character the text would be too wide: the result has to be the longest
    // beginning that fits, not just one that fits.
    EXPECT_GT(metrics.horizontalAdvance(text.left(fitted.size() + 1)), width);
    EXPECT_EQ(PrintHelpers::FitTextToWidth("", 10, metrics), "");
    EXPECT_EQ(PrintHelpers::FitTextToWidth("short", 1e6, metrics), "short");
}

TEST(PrintHelpers, ALongListGoesOnOverPagesUnderItsHeader)
{
    qlmtest::TempDir dir;
    const std::string pdf = dir.file("history.pdf");
    std::unique_ptr<QTreeWidget> list(modelList(150));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, pdf);
    PrintHelpers::PrintListView(printer, *list);
    const int pages = pdfPages(pdf);
    // Fatal, because the picture rendered below is of page 2.
    ASSERT_GE(pages, 2);
    std::string all;
    for (int p = 1; p <= pages; ++p) {
        const std::string text = pageText(pdf, p);
        // The rows hold only "Model n" and numbers, so this word can come only from the header,
        // which each page must repeat.
        EXPECT_NE(text.find("Generation"), std::string::npos) << "page " << p;
        all += text;
    }
    // First, middle and last row, so that none is lost at a page break unnoticed. The space after
    // the number keeps "Model 1" from being found in "Model 10" or "Model 150".
    for (int i : {1, 75, 150}) EXPECT_NE(all.find("Model " + std::to_string(i) + " "), std::string::npos) << i;
    const std::filesystem::path png = qlmtest::outputDir() / "screenshots" / "listview-printed";
    std::filesystem::create_directories(png.parent_path());
    // With -singlefile the tool adds ".png" to the name but no page number, which is why the path
    // is given without its extension.
    run("pdftoppm -png -r 50 -f 2 -l 2 -singlefile '" + pdf + "' '" + png.string() + "'");
    EXPECT_TRUE(std::filesystem::exists(png.string() + ".png"));
}

TEST(PrintHelpers, AnEmptyListPrintsItsHeader)
{
    qlmtest::TempDir dir;
    const std::string pdf = dir.file("empty.pdf");
    QTreeWidget list;
    list.setHeaderLabels({"Model", "Fitness"});
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, pdf);
    PrintHelpers::PrintListView(printer, list);
    // No rows still means one page, not an empty document.
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_NE(pageText(pdf, 1).find("Fitness"), std::string::npos);
}

TEST(PrintHelpers, FailuresAreRaisedAndCancelIsNot)
{
    qlmtest::TempDir dir;
    QLabel label("chart");
    label.resize(200, 100);
    // The replacement stays in force until it is replaced or reset, and it holds references to
    // this test's locals. The checks in this test are all non-fatal, so the reset at its end is
    // reached even when one fails.
    PrintHelpers::setPrinterDialog([&](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
        pdfPrinter(printer, dir.file("missing/folder.pdf"));
        // The dialog counts as accepted; the error must come from the printing itself, whose
        // target folder does not exist.
        return true;
    });
    EXPECT_EQ(qlmtest::errorNumber([&] { PrintHelpers::PrintChart(label); }), PrintHelpers::kCannotPrint);
    QPrinter printer;
    pdfPrinter(printer, dir.file("missing/list.pdf"));
    QTreeWidget list;
    EXPECT_EQ(qlmtest::errorNumber([&] { PrintHelpers::PrintListView(printer, list); }), PrintHelpers::kCannotPrint);

    PrintHelpers::setPrinterDialog([](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) { return false; });
    // Starts as true, so that false at the end proves the call returned it: a cancelled dialog
    // gives a return value and no error.
    bool printed = true;
    EXPECT_EQ(qlmtest::errorNumber([&] { printed = PrintHelpers::PrintChart(label); }), 0);
    EXPECT_FALSE(printed);

    const std::string pdf = dir.file("copies.pdf");
    PrintHelpers::setPrinterDialog([&](QPrinter& p, QWidget*, PrintHelpers::PrinterChoice& choice) {
        pdfPrinter(p, pdf);
        choice.copies = 3;
        return true;
    });
    EXPECT_TRUE(PrintHelpers::PrintChart(label));
    // The label takes one page, so three copies are three pages of the same file.
    EXPECT_EQ(pdfPages(pdf), 3);
    PrintHelpers::resetPrinterDialog();
}

TEST(PrintHelpers, PicturesThroughTheClipboard)
{
    qlmtest::TempDir dir;
    QLabel drawing("an expression tree");
    drawing.resize(320, 180);
    drawing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawing));
    QPrinter printer(QPrinter::HighResolution);
    pdfPrinter(printer, dir.file("drawing.pdf"));
    PrintHelpers::PrintControlPicture(printer, drawing);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(320, 180));  // the user's clipboard is replaced
    EXPECT_EQ(pdfPages(dir.file("drawing.pdf")), 1);

    QPrinter second(QPrinter::HighResolution);
    pdfPrinter(second, dir.file("chart.pdf"));
    bool copied = false;
    // The callback stands for a chart that copies itself: it puts a picture on the clipboard, and
    // the printing takes it from there.
    PrintHelpers::PrintChartViaClipboard(second, [&] {
        copied = true;
        QGuiApplication::clipboard()->setImage(QImage(50, 40, QImage::Format_RGB32));
    });
    EXPECT_TRUE(copied);
    EXPECT_EQ(pdfPages(dir.file("chart.pdf")), 1);
    // Text replaces the picture left by the call before, so the clipboard has no image to print.
    EXPECT_EQ(qlmtest::errorNumber([&] {
                  PrintHelpers::PrintChartViaClipboard(second, [] { QGuiApplication::clipboard()->setText("no picture"); });
              }),
              PrintHelpers::kNoPicture);
}

TEST(Capture, PicturesHaveTheControlsPixelSize)
{
    QWidget form;
    form.resize(400, 300);
    auto* control = new QLabel("captured", &form);
    control->setGeometry(10, 10, 200, 100);
    control->setAutoFillBackground(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(Capture::CaptureControl(*control).size(), QSize(200, 100));
    EXPECT_EQ(Capture::CaptureControlClient(*control).size(), QSize(200, 100));
    const QImage part = Capture::CaptureWindow(*control, true, 50, 20, 40, 30);
    EXPECT_EQ(part.size(), QSize(40, 30));
    // Pixel (5, 5) of a part that starts at (50, 20) is pixel (55, 25) of the whole control. The
    // offsets count from the control's own corner, not from the form's, where it sits at (10, 10).
    EXPECT_EQ(part.pixel(5, 5), control->grab().toImage().pixel(55, 25));
}

namespace {

// The list gets a size but is not put on the screen; the returned pointer owns it.
std::unique_ptr<QTreeWidget> shownList(int rows)
{
    std::unique_ptr<QTreeWidget> list(modelList(rows));
    list->resize(500, 300);
    return list;
}

}  // namespace

// The printer dialog as a person answers it: "Print to File (PDF)", a file
// name typed, two copies; then a print command's printer (File > Print)
// takes the place of the dialog.
TEST(PrintHelpers, TheDialogsPrinterAndCopiesOrTheCurrentPrinter)
{
    qlmtest::TempDir dir;
    const auto list = shownList(5);
    const std::string pdf = dir.file("dialog.pdf");
    {
        // No replacement is set here, so the driver answers the real dialog for as long as it
        // lives.
        qlmtest::PrintDialogDriver driver({.printer = {}, .file = pdf, .copies = 2, .cancel = false});
        QLabel chart("a chart");
        chart.resize(300, 200);
        EXPECT_TRUE(PrintHelpers::PrintChart(chart));
        EXPECT_EQ(driver.answered(), 1);
        EXPECT_EQ(driver.failure(), "");
        EXPECT_EQ(pdfPages(pdf), 2) << "one page per copy in the file";
        // A file name is given along with the cancel, so the missing file shows that cancelling
        // wins over it.
        driver.setAnswer({.printer = {}, .file = dir.file("cancelled.pdf"), .copies = 1, .cancel = true});
        EXPECT_FALSE(PrintHelpers::PrintChart(chart));
        EXPECT_FALSE(std::filesystem::exists(dir.file("cancelled.pdf")));
    }
    QPrinter chosen(QPrinter::HighResolution);
    pdfPrinter(chosen, dir.file("current.pdf"));
    {
        // The printer and its copy count are in force for this block only; after it,
        // currentPrinter() is null again.
        PrintHelpers::CurrentPrinter current(chosen, 3);
        PrintHelpers::setPrinterDialog([](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) -> bool {
            ADD_FAILURE() << "no dialog while a print command's printer is there";
            return false;
        });
        PrintHelpers::PrintJob job(nullptr);
        ASSERT_TRUE(job.chosen());
        // Compares addresses: the job uses the very printer handed in, not another one set up
        // alike.
        EXPECT_EQ(&job.printer(), &chosen);
        PrintHelpers::PrintListView(job.printer(), *list, job.copies());
    }
    EXPECT_EQ(PrintHelpers::currentPrinter(), nullptr);
    PrintHelpers::resetPrinterDialog();
    EXPECT_EQ(pdfPages(dir.file("current.pdf")), 3);
    // Model 5 is the last row, so each of the three pages is a whole copy, not a continuation.
    for (int page = 1; page <= 3; ++page) EXPECT_NE(pageText(dir.file("current.pdf"), page).find("Model 5"), std::string::npos);
}

// A real print queue: a private CUPS server whose cups-pdf queue writes each
// job as a PDF file. Each copy is a job of its own.
TEST(PrintHelpers, CopiesThroughARealPrintQueueAreJobsOfTheirOwn)
{
    qlmtest::CupsServer cups;
    // A machine without the server skips the test; a server that is installed but does not run
    // fails it.
    if (!cups.installed()) GTEST_SKIP() << cups.skipReason();
    ASSERT_TRUE(cups.running()) << cups.failure();
    const auto list = shownList(8);
    {
        qlmtest::PrintDialogDriver driver({.printer = qlmtest::CupsServer::kQueue, .file = {}, .copies = 2, .cancel = false});
        // The job asks the dialog as it is constructed, so the driver must exist before it.
        PrintHelpers::PrintJob job(nullptr);
        ASSERT_TRUE(job.chosen()) << driver.failure();
        EXPECT_EQ(job.printer().printerName().toStdString(), qlmtest::CupsServer::kQueue);
        EXPECT_EQ(job.copies(), 2);
        PrintHelpers::PrintListView(job.printer(), *list, job.copies());
    }
    // The queue writes its files after the print call has returned, so the test has to wait for
    // both.
    const auto pdfs = cups.waitForPdfs(2);
    ASSERT_EQ(pdfs.size(), 2u) << cups.lastWaitFailure();
    for (const auto& pdf : pdfs) {
        // Two copies here are two files of one page, where printing to a file gives one file of
        // two pages.
        EXPECT_EQ(qlmtest::pdfPages(pdf), 1) << pdf;
        const std::string text = qlmtest::pdfText(pdf);
        EXPECT_NE(text.find("Generation"), std::string::npos) << text;
        EXPECT_NE(text.find("Model 8"), std::string::npos) << text;
    }
    EXPECT_FALSE(qlmtest::renderPdfPage(pdfs[0], 1, "print-queue-list").empty());
}
