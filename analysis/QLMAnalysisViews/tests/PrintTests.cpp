/*
 * Prints texts and a widget to PDF files and judges the result from the outside, by page count,
 * extracted text and a rendered picture. The printer dialog is replaced by a function that fills
 * in the printer and the number of copies, and its answer decides whether printing goes on.
 * Failure messages go into a list instead of a message box. Both replacements are shared by the
 * process, so a Failures object in each test puts them back at its end.
 */
#include "PrintHelpers/PrintHelpers.h"
#include "QLMAnalysisViews/ClipboardHelpers.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QWidget>

#include <filesystem>

using namespace QLMAnalysisViews;

namespace {

// The line break stands before each item, so the text does not end in an empty line. The last item
// carries the number passed in, which lets a test look for it on the last page.
std::string propertyText(int lines)
{
    std::string text = "Current Model";
    for (int i = 1; i <= lines; ++i) text += "\r\nItem " + std::to_string(i) + "\tvalue " + std::to_string(i);
    return text;
}

// Sets the replacement dialog only; printing happens later. The path and the copies are captured
// by value because the function outlives this call: it stays in place until another is set or
// Failures resets it. Returning true stands for an accepted dialog.
void printTo(const std::string& pdf, int copies)
{
    PrintHelpers::setPrinterDialog([pdf, copies](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice& choice) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        choice.copies = copies;
        return true;
    });
}

// Collects the failure texts for as long as it lives. The reporter holds a pointer to this object,
// so it has to be taken back in the destructor; the dialog set by printTo is reset there too, even
// when an ASSERT leaves the test early.
struct Failures {
    Failures()
    {
        PrintHelpers::setFailureReporter(
            [this](QWidget*, const QString&, const QString& text) { shown.push_back(text.toStdString()); });
    }
    ~Failures()
    {
        PrintHelpers::resetFailureReporter();
        PrintHelpers::resetPrinterDialog();
    }
    std::vector<std::string> shown;
};

}  // namespace

TEST(PrintText, ALongTextRunsOverPagesWithMarginsAndCopiesArePagesOfOneDocument)
{
    Failures failures;
    qlmtest::TempDir dir;
    const std::string pdf = dir.file("properties.pdf");
    printTo(pdf, 1);
    ASSERT_TRUE(ClipboardHelpers::PrintText(propertyText(150)));
    const int pages = qlmtest::pdfPageCount(pdf);
    // The exact number depends on paper and font, so only the run over to a second page is
    // required.
    EXPECT_GE(pages, 2);
    const std::string first = qlmtest::commandOutput("pdftotext -f 1 -l 1 '" + pdf + "' - 2>/dev/null");
    const std::string last = qlmtest::commandOutput("pdftotext -f " + std::to_string(pages) + " -l " +
                                                    std::to_string(pages) + " '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(first.find("Current Model"), std::string::npos);
    EXPECT_NE(last.find("Item 150"), std::string::npos);
    EXPECT_EQ(first.find("Item 150"), std::string::npos);

    // The picture of the first page: nothing in the left tenth nor in the top margin.
    const auto png = qlmtest::outputDir() / "analysis_print_text_page1";
    // With -singlefile the tool adds .png but no page number to the name, so the picture can be
    // loaded under a known path.
    qlmtest::commandOutput("pdftoppm -png -r 40 -f 1 -l 1 -singlefile '" + pdf + "' '" + png.string() + "'");
    const QImage page(QString::fromStdString(png.string() + ".png"));
    ASSERT_FALSE(page.isNull());
    // Both start at the far edge and shrink to the leftmost and topmost dark pixel, dark being a
    // grey value below 128.
    int left = page.width(), top = page.height();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    EXPECT_GE(left, page.width() / 10);
    EXPECT_GT(top, page.height() / 40);

    const std::string twice = dir.file("twice.pdf");
    printTo(twice, 2);
    ASSERT_TRUE(ClipboardHelpers::PrintText(propertyText(150)));
    // Two copies double the pages within the one file.
    EXPECT_EQ(qlmtest::pdfPageCount(twice), 2 * pages);
    EXPECT_TRUE(failures.shown.empty());
}

TEST(PrintText, CancelIsSilentAndAFailureShowsThePrintersMessage)
{
    Failures failures;
    qlmtest::TempDir dir;
    // A cancelled dialog and a failed print both return false; only the reporter tells them apart.
    PrintHelpers::setPrinterDialog([](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) { return false; });
    EXPECT_FALSE(ClipboardHelpers::PrintText("one line"));
    EXPECT_TRUE(failures.shown.empty());

    // The folder does not exist in the new temporary directory, so the PDF cannot be created.
    printTo(dir.file("missing/folder.pdf"), 1);
    EXPECT_FALSE(ClipboardHelpers::PrintText("one line"));
    ASSERT_EQ(failures.shown.size(), 1u);
    // The file that cannot be written is named.
    EXPECT_NE(failures.shown[0].find("missing/folder.pdf"), std::string::npos) << failures.shown[0];
}

TEST(PrintPicture, CopiesAreDocumentsOfTheirOwnAndAFailureIsShown)
{
    Failures failures;
    qlmtest::TempDir dir;
    QWidget chart;
    chart.resize(200, 120);
    const std::string pdf = dir.file("chart.pdf");
    printTo(pdf, 2);
    EXPECT_TRUE(ClipboardHelpers::PrintPicture(chart));
    // The widget takes one page per copy.
    EXPECT_EQ(qlmtest::pdfPageCount(pdf), 2);
    PrintHelpers::setPrinterDialog([](QPrinter&, QWidget*, PrintHelpers::PrinterChoice&) { return false; });
    EXPECT_FALSE(ClipboardHelpers::PrintPicture(chart));
    EXPECT_TRUE(failures.shown.empty());
    printTo(dir.file("missing/chart.pdf"), 1);
    EXPECT_FALSE(ClipboardHelpers::PrintPicture(chart));
    // Still one message: the cancelled print before it added none.
    EXPECT_EQ(failures.shown.size(), 1u);
}
