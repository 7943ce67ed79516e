#pragma once
// Printing shared by every library that prints: a picture per page, a chart
// through the printer dialog (one job per copy), and a report-style list as
// a ruled table that goes on over as many pages as it needs, the header row
// repeated on each. Positions are in twips of the page's printable area
// (1440 to the inch).
//
// Failures are raised as qlm::Error: 1201 no printer, 1202 the printer or
// its output file could not be opened. Cancel in the printer dialog is not a
// failure: the operations answer false and print nothing.

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QFontMetricsF;
class QPainter;
class QPrinter;
class QTreeWidget;
class QWidget;

namespace PrintHelpers {

inline constexpr std::int32_t kNoPrinter = 1201;
inline constexpr std::int32_t kCannotPrint = 1202;

// What the printer dialog chose: the printer (orientation, output file) is
// set up on the QPrinter it was given.
struct PrinterChoice {
    int copies = 1;
};

// Shows the printer dialog on the printer; false on Cancel. The default shows
// QPrintDialog; tests put one of their own (PDF output, say) in its place.
using PrinterDialog = std::function<bool(QPrinter& printer, QWidget* parent, PrinterChoice& choice)>;
void setPrinterDialog(PrinterDialog dialog);
void resetPrinterDialog();
bool showPrinterDialog(QPrinter& printer, QWidget* parent, PrinterChoice& choice);

// The printer that a print command's dialog set up (File > Print), with the
// copies each document makes on it, for as long as the command prints: the
// documents print on it and show no dialog of their own. Scopes nest; the
// one before comes back at the end of a scope.
class CurrentPrinter {
public:
    CurrentPrinter(QPrinter& printer, int copies);
    ~CurrentPrinter();
    CurrentPrinter(const CurrentPrinter&) = delete;
    CurrentPrinter& operator=(const CurrentPrinter&) = delete;

private:
    QPrinter* before_;
    int beforeCopies_;
};
// The current printer, or none outside a print command.
QPrinter* currentPrinter();

// Paints a document once per copy; paint draws one copy and starts its own
// further pages with printer.newPage(). On a printer each copy is a document
// (a job) of its own; in a PDF file the copies follow one another in that
// file. The printer must not be painting yet; raises on failure.
using PagePainter = std::function<void(QPainter& painter, QPrinter& printer)>;
void printDocument(QPrinter& printer, int copies, const PagePainter& paint);

// Where a document goes: the current printer and its copies when a print
// command set one up; otherwise the printer dialog, shown here on a printer
// of the job's own (set up by setUp first, say to landscape).
class PrintJob {
public:
    explicit PrintJob(QWidget* dialogParent, const std::function<void(QPrinter&)>& setUp = {});
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;
    // False when the user cancelled the dialog: nothing is to be printed.
    bool chosen() const { return printer_ != nullptr; }
    QPrinter& printer() { return *printer_; }
    int copies() const { return copies_; }
    // printDocument on the chosen printer with the chosen copies.
    void print(const PagePainter& paint);

private:
    std::unique_ptr<QPrinter> own_;
    QPrinter* printer_ = nullptr;
    int copies_ = 1;
};

// How a failure of a command that the user chose (a popup menu's Print) is
// shown; the default is a warning box. Tests record instead.
using FailureReporter = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
void setFailureReporter(FailureReporter reporter);
void resetFailureReporter();
void reportFailure(QWidget* parent, const QString& title, const QString& text);

// The picture at the top left of the printable area in its own size (scaled
// down to fit when it is larger than the page), on a page being painted.
void drawPicture(QPainter& painter, QPrinter& printer, const QImage& picture);

// One page: the picture at the top left of the printable area in its own
// size (scaled down to fit when it is larger than the page). The printer
// must not be painting yet; raises on failure.
void PrintPicturePage(QPrinter& printer, const QImage& picture);

// The picture of a control (a drawing, a picture box) put on the clipboard
// as an image, replacing what the user had there, and printed from there
// on one page of the printer. Raises on failure.
void PrintControlPicture(QPrinter& printer, QWidget& control);
// The chart copies itself to the clipboard with its own copy command; the
// clipboard's picture is printed on one page. Raises on failure, and 1203
// when the clipboard holds no picture afterwards.
inline constexpr std::int32_t kNoPicture = 1203;
void PrintChartViaClipboard(QPrinter& printer, const std::function<void()>& copyChart);

// The printer (a PrintJob: the current one, or the dialog's), then the
// control's window captured and printed once per copy chosen, each copy a
// document of its own (with a PDF file as the output: one page per copy in
// that file). False when the user cancelled.
bool PrintChart(QWidget& chart, QWidget* dialogParent = nullptr);
// The same for a picture already taken.
bool PrintImage(const QImage& picture, QWidget* dialogParent = nullptr);

// The list (a report-style QTreeWidget) as a table: header texts, items and
// their columns, a frame and column rules; margin 1440, inner margin 60,
// column spacing 240, row pitch 1.5 text heights. Rows that do not fit on a
// page go on the next, under the header row repeated there. Raises on
// failure. The copies follow one another as printDocument has it.
void PrintListView(QPrinter& printer, const QTreeWidget& list, int copies = 1);
// One copy of that table, on a page being painted.
void paintListView(QPainter& painter, QPrinter& printer, const QTreeWidget& list);

// The text cut at the right, one character at a time, until its width is at
// most width.
QString FitTextToWidth(const QString& text, double width, const QFontMetricsF& metrics);

}  // namespace PrintHelpers
