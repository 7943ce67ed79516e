#include "PrintHelpers/PrintHelpers.h"

#include "PrintHelpers/Capture.h"

#include "qlm/Error.h"

#include <QFontMetricsF>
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
    if (QPrinterInfo::availablePrinters().isEmpty() && printer.outputFileName().isEmpty())
        qlm::raise(kNoPrinter, "PrintHelpers", "No printer is installed.");
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.copies = std::max(1, printer.copyCount());
    printer.setCopyCount(1);
    return true;
}

void defaultReporter(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text);
}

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
    double x;
    double y;
    double toX(double t) const { return t * x; }
    double toY(double t) const { return t * y; }
};

Twips twipsOf(const QPrinter& printer)
{
    return {printer.logicalDpiX() / kTwipsPerInch, printer.logicalDpiY() / kTwipsPerInch};
}

void drawPicture(QPainter& painter, QPrinter& printer, const QImage& picture)
{
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect area(0, 0, page.width(), page.height());
    // The picture in its own size: as many printer dots as the screen had
    // pixels at the screen's density, so it prints at the size it showed.
    const double screenDpi = 96.0;
    QSizeF size(picture.width() * printer.resolution() / screenDpi, picture.height() * printer.resolution() / screenDpi);
    if (size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(QPointF(0, 0), size), picture);
}

}  // namespace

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

namespace {

// Each copy a document of its own; with a PDF file as the output the copies
// are the pages of that one file.
void printCopies(QPrinter& printer, const QImage& picture, int copies)
{
    copies = std::clamp(copies, 0, 32767);
    if (copies == 0) return;
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        for (int copy = 0; copy < copies; ++copy) PrintPicturePage(printer, picture);
        return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) cannotPrint(printer);
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0 && !printer.newPage()) cannotPrint(printer);
        drawPicture(painter, printer, picture);
    }
    if (!painter.end()) cannotPrint(printer);
}

}  // namespace

bool PrintImage(const QImage& picture, QWidget* dialogParent)
{
    QPrinter printer(QPrinter::HighResolution);
    PrinterChoice choice;
    if (!showPrinterDialog(printer, dialogParent, choice)) return false;
    printCopies(printer, picture, choice.copies);
    return true;
}

bool PrintChart(QWidget& chart, QWidget* dialogParent)
{
    QPrinter printer(QPrinter::HighResolution);
    PrinterChoice choice;
    if (!showPrinterDialog(printer, dialogParent, choice)) return false;
    printCopies(printer, Capture::CaptureControl(chart), choice.copies);
    return true;
}

QString FitTextToWidth(const QString& text, double width, const QFontMetricsF& metrics)
{
    QString fitted = text;
    while (!fitted.isEmpty() && metrics.horizontalAdvance(fitted) > width) fitted.chop(1);
    return fitted;
}

void PrintListView(QPrinter& printer, const QTreeWidget& list)
{
    QPainter painter;
    if (!painter.begin(&printer)) cannotPrint(printer);
    painter.setPen(QPen(Qt::black, 0));
    const Twips tw = twipsOf(printer);
    const QFontMetricsF metrics(painter.font(), &printer);
    const double twipsPerDotX = 1.0 / tw.x;

    const int n = list.columnCount();
    const QTreeWidgetItem* header = list.headerItem();
    std::vector<double> w(static_cast<std::size_t>(n), 0.0);  // twips
    const auto textWidth = [&](const QString& s) { return metrics.horizontalAdvance(s) * twipsPerDotX; };
    for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = textWidth(header ? header->text(i) : QString());
    const int items = list.topLevelItemCount();
    for (int r = 0; r < items; ++r) {
        const QTreeWidgetItem* item = list.topLevelItem(r);
        for (int i = 0; i < n; ++i)
            w[static_cast<std::size_t>(i)] = std::max(w[static_cast<std::size_t>(i)], textWidth(item->text(i)));
    }
    for (double& width : w) width += 240;

    const double left = 1440;
    const double top = 1440;
    const double h = metrics.height() / tw.y;  // text height of "X" in twips
    const QRect pageDots = printer.pageLayout().paintRectPixels(printer.resolution());
    const double pageBottom = pageDots.height() / tw.y - 720;
    double right = left + 60;
    for (double width : w) right += width;
    right += 60;

    const auto at = [&](double x, double y) { return QPointF(tw.toX(x), tw.toY(y)); };
    const auto text = [&](double x, double y, const QString& s, double width) {
        painter.drawText(at(x, y + metrics.ascent() / tw.y), FitTextToWidth(s, width / twipsPerDotX, metrics));
    };
    // One page's header row, its line, and later its frame and rules.
    const auto pageHeader = [&]() {
        double x = left + 60;
        for (int i = 0; i < n; ++i) {
            text(x, top + 60, header ? header->text(i) : QString(), w[static_cast<std::size_t>(i)]);
            x += w[static_cast<std::size_t>(i)];
        }
        double y = top + 60 + h + h / 2;
        painter.drawLine(at(left, y), at(right, y));
        return y + h / 2;
    };
    const auto pageFrame = [&](double bottom) {
        painter.drawRect(QRectF(at(left, top), at(right, bottom)));
        double x = left + 30;
        for (int i = 0; i + 1 < n; ++i) {
            x += w[static_cast<std::size_t>(i)];
            painter.drawLine(at(x, top), at(x, bottom));
        }
    };

    double y = pageHeader();
    for (int r = 0; r < items; ++r) {
        if (y + 1.5 * h > pageBottom && r > 0) {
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
    pageFrame(y);
    if (!painter.end()) cannotPrint(printer);
}

}  // namespace PrintHelpers
