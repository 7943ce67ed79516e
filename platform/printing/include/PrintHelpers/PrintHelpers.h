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

class QFontMetricsF;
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

// How a failure of a command that the user chose (a popup menu's Print) is
// shown; the default is a warning box. Tests record instead.
using FailureReporter = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
void setFailureReporter(FailureReporter reporter);
void resetFailureReporter();
void reportFailure(QWidget* parent, const QString& title, const QString& text);

// One page: the picture at the top left of the printable area in its own
// size (scaled down to fit when it is larger than the page). The printer
// must not be painting yet; raises on failure.
void PrintPicturePage(QPrinter& printer, const QImage& picture);

// The printer dialog, then the control's window captured and printed once
// per copy chosen, each copy a document of its own (with a PDF file as the
// output: one page per copy in that file). False when the user cancelled.
bool PrintChart(QWidget& chart, QWidget* dialogParent = nullptr);
// The same for a picture already taken.
bool PrintImage(const QImage& picture, QWidget* dialogParent = nullptr);

// The list (a report-style QTreeWidget) as a table: header texts, items and
// their columns, a frame and column rules; margin 1440, inner margin 60,
// column spacing 240, row pitch 1.5 text heights. Rows that do not fit on a
// page go on the next, under the header row repeated there. Raises on
// failure.
void PrintListView(QPrinter& printer, const QTreeWidget& list);

// The text cut at the right, one character at a time, until its width is at
// most width.
QString FitTextToWidth(const QString& text, double width, const QFontMetricsF& metrics);

}  // namespace PrintHelpers
