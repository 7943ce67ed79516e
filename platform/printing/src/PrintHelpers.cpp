/*
 * Sends pictures and lists to a printer or a PDF file. A PrintJob settles the printer and the
 * copies, printDocument opens the painter and calls a paint function once per copy, and
 * drawPicture or paintListView draws on the page already open. The current printer, the dialog and
 * the failure reporter are process-wide and held in function-local statics. Failures to start, end
 * or continue a document are raised through cannotPrint.
 */
#include "PrintHelpers/PrintHelpers.h"

#include "PrintHelpers/Capture.h"

#include "qlm/Error.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace PrintHelpers {

namespace {

bool defaultDialog(QPrinter& printer, QWidget* parent, PrinterChoice& choice)
{
    // Without an installed printer the dialog still offers a PDF file.
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The count is taken off the printer and set back to 1 because printDocument repeats the
    // document itself. With 3 left on the printer, its three jobs would ask for three copies each,
    // nine in all.
    choice.copies = std::max(1, printer.copyCount());
    printer.setCopyCount(1);
    return true;
}

void defaultReporter(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

// Built on first use, and returned by reference so that the setter and reset can replace it. An
// empty function stored here would throw std::bad_function_call at the next dialog.
PrinterDialog& dialogSlot()
{
    static PrinterDialog dialog = defaultDialog;
    return dialog;
}

FailureReporter& reporterSlot()
{
    static FailureReporter reporter = defaultReporter;
    return reporter;
}

// The output file is looked at first, so a file that cannot be written is reported as such even on
// a machine with no printer. It never returns, so callers need no code after it.
[[noreturn]] void cannotPrint(const QPrinter& printer)
{
    const QString file = printer.outputFileName();
    if (!file.isEmpty())
        qlm::raise(kCannotPrint, "PrintHelpers",
                   "The print file cannot be written: " + qlm::outsideText(file.toStdString()));
    if (!printer.isValid()) qlm::raise(kNoPrinter, "PrintHelpers", "No printer is installed.");
    qlm::raise(kCannotPrint, "PrintHelpers",
               "The printer cannot be opened: " + qlm::outsideText(printer.printerName().toStdString()));
}

constexpr double kTwipsPerInch = 1440.0;

// Twips of the page's printable area on the painter's device.
struct Twips {
    // Device dots per twip in each direction. At 1200 dpi that is 1200 / 1440, about 0.83, so 1440
    // twips make 1200 dots.
    double x;
    double y;
    double toX(double t) const { return t * x; }
    double toY(double t) const { return t * y; }
};

Twips twipsOf(const QPrinter& printer)
{
    return {printer.logicalDpiX() / kTwipsPerInch, printer.logicalDpiY() / kTwipsPerInch};
}

// Does not own the printer; null means that no print command is running.
struct Current {
    QPrinter* printer = nullptr;
    int copies = 1;
};

Current& current()
{
    static Current value;
    return value;
}

}  // namespace

// The previous values are copied in the initialisers, before the body overwrites them. Only a
// pointer is kept, so the printer must outlive the scope, and scopes must end in the reverse order
// of their start.
CurrentPrinter::CurrentPrinter(QPrinter& printer, int copies)
    : before_(current().printer), beforeCopies_(current().copies)
{
    current() = {&printer, std::max(1, copies)};
}

CurrentPrinter::~CurrentPrinter() { current() = {before_, beforeCopies_}; }

QPrinter* currentPrinter() { return current().printer; }

void printDocument(QPrinter& printer, int copies, const PagePainter& paint)
{
    // Zero or a negative number prints nothing and does not open the printer.
    copies = std::clamp(copies, 0, 32767);
    if (copies == 0) return;
    QPainter painter;
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        // A job per copy.
        for (int copy = 0; copy < copies; ++copy) {
            if (!painter.begin(&printer)) cannotPrint(printer);
            paint(painter, printer);
            if (!painter.end()) cannotPrint(printer);
        }
        return;
    }
    // A file would be written anew by each document: the copies are the
    // pages of the one file.
    if (!painter.begin(&printer)) cannotPrint(printer);
    for (int copy = 0; copy < copies; ++copy) {
        // A new page only between copies: three copies of a one-page document give three pages,
        // with no blank one at either end.
        if (copy > 0 && !printer.newPage()) cannotPrint(printer);
        paint(painter, printer);
    }
    if (!painter.end()) cannotPrint(printer);
}

PrintJob::PrintJob(QWidget* dialogParent, const std::function<void(QPrinter&)>& setUp)
{
    // Inside a print command setUp is not applied, so the printer keeps what the command's dialog
    // chose, and own_ stays empty.
    if (QPrinter* chosen = current().printer) {
        printer_ = chosen;
        copies_ = current().copies;
        return;
    }
    own_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (setUp) setUp(*own_);
    PrinterChoice choice;
    // On Cancel printer_ remains null, which is how chosen() knows; own_ still holds the unused
    // printer until the job is destroyed.
    if (!showPrinterDialog(*own_, dialogParent, choice)) return;
    printer_ = own_.get();
    // A replacement dialog may leave any number in the choice; below 1 it counts as one copy.
    copies_ = std::max(1, choice.copies);
}

PrintJob::~PrintJob() = default;

// Dereferences printer_, so chosen() must have been true.
void PrintJob::print(const PagePainter& paint) { printDocument(*printer_, copies_, paint); }

void drawPicture(QPainter& painter, QPrinter& printer, const QImage& picture)
{
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Starts at (0, 0) because the painter's origin is the corner of the printable area, not of
    // the paper.
    const QRect area(0, 0, page.width(), page.height());
    // The picture in its own size: as many printer dots as the screen had
    // pixels at the screen's density, so it prints at the size it showed.
    const double screenDpi = 96.0;
    // 480 pixels at 1200 dpi become 480 * 1200 / 96 = 6000 dots, which is 5 inches.
    QSizeF size(picture.width() * printer.resolution() / screenDpi, picture.height() * printer.resolution() / screenDpi);
    // Only shrinks, with the proportions kept; a small picture is not enlarged to fill the page.
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), size), picture);
}

void setPrinterDialog(PrinterDialog dialog) { dialogSlot() = std::move(dialog); }
void resetPrinterDialog() { dialogSlot() = defaultDialog; }
bool showPrinterDialog(QPrinter& printer, QWidget* parent, PrinterChoice& choice)
{
    return dialogSlot()(printer, parent, choice);
}

void setFailureReporter(FailureReporter reporter) { reporterSlot() = std::move(reporter); }
void resetFailureReporter() { reporterSlot() = defaultReporter; }
void reportFailure(QWidget* parent, const QString& title, const QString& text)
{
    reporterSlot()(parent, title, text);
}

void PrintPicturePage(QPrinter& printer, const QImage& picture)
{
    QPainter painter;
    if (!painter.begin(&printer)) cannotPrint(printer);
    drawPicture(painter, printer, picture);
    if (!painter.end()) cannotPrint(printer);
}

void PrintChartViaClipboard(QPrinter& printer, const std::function<void()>& copyChart)
{
    // Must run before the clipboard is read, since it is what puts the picture there.
    copyChart();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage picture = clipboard ? clipboard->image() : QImage();
    if (picture.isNull()) qlm::raise(kNoPicture, "PrintHelpers", "The clipboard holds no picture to print.");
    PrintPicturePage(printer, picture);
}

void PrintControlPicture(QPrinter& printer, QWidget& control)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) qlm::raise(521, "PrintHelpers", "Can't open Clipboard");
    // Taken before the clipboard is emptied, then printed from there like a chart's picture.
    const QImage picture = Capture::CaptureControlClient(control);
    clipboard->clear();
    clipboard->setImage(picture);
    // The copy step is empty because the picture is already on the clipboard.
    PrintChartViaClipboard(printer, [] {});
}

bool PrintImage(const QImage& picture, QWidget* dialogParent)
{
    PrintJob job(dialogParent);
    if (!job.chosen()) return false;
    job.print([&](QPainter& painter, QPrinter& printer) { drawPicture(painter, printer, picture); });
    return true;
}

bool PrintChart(QWidget& chart, QWidget* dialogParent)
{
    PrintJob job(dialogParent);
    if (!job.chosen()) return false;
    // Captured after the dialog, so Cancel costs no capture, and once, so all copies show the same
    // picture.
    const QImage picture = Capture::CaptureControl(chart);
    job.print([&](QPainter& painter, QPrinter& printer) { drawPicture(painter, printer, picture); });
    return true;
}

// Gives an empty text when not even the first character fits. With characters 10 wide and a width
// of 35, "ABCDE" becomes "ABC".
QString FitTextToWidth(const QString& text, double width, const QFontMetricsF& metrics)
{
    QString fitted = text;
    while (!fitted.isEmpty() && metrics.horizontalAdvance(fitted) > width) fitted.chop(1);
    return fitted;
}

void PrintListView(QPrinter& printer, const QTreeWidget& list, int copies)
{
    printDocument(printer, copies, [&](QPainter& painter, QPrinter& p) { paintListView(painter, p, list); });
}

// Measures all columns first, shrinks the font if they are too wide, then writes rows down the
// page and closes each page with its frame. Only top-level items are printed.
void paintListView(QPainter& painter, QPrinter& printer, const QTreeWidget& list)
{
    // Paired with the restore at the end, so the next copy starts from the original font instead
    // of one already shrunk.
    painter.save();
    // Width 0 is a cosmetic pen: lines one dot thin at any resolution.
    painter.setPen(QPen(Qt::black, 0));
    const Twips tw = twipsOf(printer);
    const double twipsPerDotX = 1.0 / tw.x;

    const int n = list.columnCount();
    const QTreeWidgetItem* header = list.headerItem();
    const int items = list.topLevelItemCount();
    const double left = 1440;
    const double top = 1440;
    const QRect pageDots = printer.pageLayout().paintRectPixels(printer.resolution());
    // Keeps half an inch (720 twips) free at the bottom; the right edge is treated alike.
    const double pageBottom = pageDots.height() / tw.y - 720;
    const double pageRight = pageDots.width() * twipsPerDotX - 720;

    // Each column as wide as its widest text. A list wider than the page
    // is printed in a smaller type, so that every column fits across it.
    std::vector<double> w(static_cast<std::size_t>(n), 0.0);  // twips
    const auto measure = [&](const QFontMetricsF& fm) {
        const auto textWidth = [&](const QString& s) { return fm.horizontalAdvance(s) * twipsPerDotX; };
        for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = textWidth(header ? header->text(i) : QString());
        for (int r = 0; r < items; ++r) {
            const QTreeWidgetItem* item = list.topLevelItem(r);
            for (int i = 0; i < n; ++i)
                w[static_cast<std::size_t>(i)] = std::max(w[static_cast<std::size_t>(i)], textWidth(item->text(i)));
        }
        // 120 is the inner margin of 60 on both sides. The spacing of 240 is added into w itself,
        // so widest texts of 1000 and 2000 give columns of 1240 and 2240 and a total of 3600.
        double total = 120;
        for (double& width : w) total += (width += 240);
        return total;
    };
    // The metrics are made for the printer, so widths come in its dots and not in screen pixels.
    double total = measure(QFontMetricsF(painter.font(), &printer));
    // Spacing and margins do not shrink with the type, so one step may not be enough; each try
    // measures again.
    for (int attempt = 0; attempt < 4 && left + total > pageRight; ++attempt) {
        QFont smaller = painter.font();
        // A font sized in pixels reports no point size, so 10 is assumed.
        const double size = smaller.pointSizeF() > 0 ? smaller.pointSizeF() : 10.0;
        // At 10 points, with room for 9000 twips and a total of 12000, this gives 10 * 0.75 * 0.98
        // = 7.35 points.
        const double wanted = size * (pageRight - left) / total * 0.98;
        // Type under 4 points is not used: the last font stays, and the table may then run past
        // the right margin.
        if (wanted < 4.0 || wanted >= size) break;
        smaller.setPointSizeF(wanted);
        painter.setFont(smaller);
        total = measure(QFontMetricsF(painter.font(), &printer));
    }
    const QFontMetricsF metrics(painter.font(), &printer);
    const double h = metrics.height() / tw.y;  // text height of "X" in twips
    const double right = left + total;

    const auto at = [&](double x, double y) { return QPointF(tw.toX(x), tw.toY(y)); };
    const auto text = [&](double x, double y, const QString& s, double width) {
        // y is the top of the text while drawText wants the baseline, hence the ascent.
        painter.drawText(at(x, y + metrics.ascent() / tw.y), FitTextToWidth(s, width / twipsPerDotX, metrics));
    };
    // One page's header row, its line, and later its frame and rules.
    const auto pageHeader = [&]() {
        double x = left + 60;
        for (int i = 0; i < n; ++i) {
            text(x, top + 60, header ? header->text(i) : QString(), w[static_cast<std::size_t>(i)]);
            x += w[static_cast<std::size_t>(i)];
        }
        // With h = 240 the line lies at 1440 + 60 + 240 + 120 = 1860, and the first row starts at
        // 1980.
        double y = top + 60 + h + h / 2;
        painter.drawLine(at(left, y), at(right, y));
        return y + h / 2;
    };
    const auto pageFrame = [&](double bottom) {
        painter.drawRect(QRectF(at(left, top), at(right, bottom)));
        // Each rule stands 30 twips left of the next column's text, which begins at left + 60 plus
        // the same widths. The last column gets none, as the frame closes it.
        double x = left + 30;
        for (int i = 0; i + 1 < n; ++i) {
            x += w[static_cast<std::size_t>(i)];
            painter.drawLine(at(x, top), at(x, bottom));
        }
    };

    double y = pageHeader();
    for (int r = 0; r < items; ++r) {
        // A row takes 1.5 h and may end exactly on pageBottom. The first row is written even if it
        // does not fit, so no page is left with a header alone ahead of it.
        if (y + 1.5 * h > pageBottom && r > 0) {
            // The frame must be drawn before newPage, as its bottom is known only now and the page
            // cannot be reached afterwards.
            pageFrame(y);
            if (!printer.newPage()) cannotPrint(printer);
            y = pageHeader();
        }
        const QTreeWidgetItem* item = list.topLevelItem(r);
        double x = left + 60;
        for (int i = 0; i < n; ++i) {
            text(x, y, item->text(i), w[static_cast<std::size_t>(i)]);
            x += w[static_cast<std::size_t>(i)];
        }
        y += 1.5 * h;
    }
    // Closes the last page; for a list without items this frames the header row alone.
    pageFrame(y);
    painter.restore();
}

}  // namespace PrintHelpers
