/*
 * Builds tab-separated text from report data and sends text or a chart's picture to the clipboard
 * or the printer. ReportText and RocReportText share one template, which picks the first row and
 * the caption line and leaves the joining to JoinReportText; the two Copy...Text functions pass
 * the result to SetClipboardText. Failures are handled by kind: the text copies drop them
 * silently, while the picture and print functions show them through PrintHelpers. The builders
 * themselves let exceptions through, so a direct caller must expect them.
 */
#include "QLMAnalysisViews/ClipboardHelpers.h"

#include "PrintHelpers/Capture.h"
#include "PrintHelpers/PrintHelpers.h"
#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/ReportGrid.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <exception>

namespace QLMAnalysisViews::ClipboardHelpers {

std::string CellText(const qlm::Variant& cell)
{
    // An empty or null cell becomes an empty string, so its tab is still written and later columns
    // keep their place. Text is passed on unformatted; whatever remains must convert to a double.
    if (cell.isEmpty() || cell.isNull()) return {};
    if (cell.isText()) return cell.toText();
    return TAL4UtilitiesUI::DisplayNumbers::General(cell.toDouble());
}

std::string CellText(double cell) { return TAL4UtilitiesUI::DisplayNumbers::General(cell); }

// Takes the captions of all the grid's columns in grid order, not those of the column list used
// for the cells. Captions stand above their data only if that list follows the same order.
std::string CaptionLine(const ReportGrid& grid)
{
    std::string line;
    for (std::size_t i = 0; i < grid.Columns().size(); ++i) {
        if (i) line += '\t';
        line += grid.Columns()[i].caption;
    }
    return line;
}

// Both row bounds are inclusive, and CR LF goes between rows, not after the last. Two rows of two
// columns give "a TAB b CR LF c TAB d". The cell function receives the position within the row,
// not a grid column number.
std::string JoinReportText(std::int32_t firstRow, std::int32_t lastRow, std::size_t columns, const CellFunction& cell,
                           const std::string* captionLine, const std::string& header)
{
    std::string text;
    if (!header.empty()) text = header + "\r\n";
    if (captionLine) text += *captionLine + "\r\n";
    for (auto row = firstRow; row <= lastRow; ++row) {
        if (row > firstRow) text += "\r\n";
        for (std::size_t position = 0; position < columns; ++position) {
            if (position) text += '\t';
            text += cell(row, position);
        }
    }
    // With no rows, the header or caption line would still end in CR LF, so those two characters
    // are cut: header "H" alone gives "H". The size test covers the case where neither line was
    // written.
    if (firstRow > lastRow && text.size() >= 2) text.resize(text.size() - 2);  // no CR LF after the last line
    return text;
}

namespace {

template <class GridT>
std::string reportText(const std::vector<std::int32_t>& columns, const GridT& data, const ReportGrid* grid,
                       std::int32_t firstRow, bool useCaptions, const std::string& header)
{
    // Must come before the row bounds are read, since an empty grid has no first or last row to
    // offer.
    if (data.empty()) qlm::raise(9, kSource, "Subscript out of range");
    // A firstRow of -1 stands for the grid's own first row; other values are taken as they are.
    const auto first = firstRow == -1 ? data.FirstRow() : firstRow;
    // With useCaptions set but no grid, the string stays empty and its address is still passed
    // below, so the text begins with a blank line in place of captions.
    const std::string captions = useCaptions && grid ? CaptionLine(*grid) : std::string();
    return JoinReportText(
        first, data.LastRow(), columns.size(),
        [&](std::int32_t row, std::size_t position) { return CellText(data.at(row, columns[position])); },
        useCaptions ? &captions : nullptr, header);
}

}  // namespace

std::string ReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::VariantGrid& data,
                       const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header)
{
    return reportText(columns, data, grid, firstRow, useCaptions, header);
}

std::string RocReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::DoubleGrid& data,
                          const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header)
{
    return reportText(columns, data, grid, firstRow, useCaptions, header);
}

// The text is complete before SetClipboardText runs, so an error while building it leaves the
// clipboard's content as it was. The caller is not told of the failure.
void CopyReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::VariantGrid& data,
                    const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header)
{
    try {
        SetClipboardText(ReportText(columns, data, grid, firstRow, useCaptions, header));
    } catch (...) {
    }
}

void CopyRocReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::DoubleGrid& data,
                       const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header)
{
    try {
        SetClipboardText(RocReportText(columns, data, grid, firstRow, useCaptions, header));
    } catch (...) {
    }
}

void SetClipboardText(const std::string& text)
{
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

void CopyPicture(QWidget& control)
{
    try {
        const QImage picture = Capture::CaptureControl(control);
        // A null image is turned into an exception so that it reaches the user by the same message
        // as other capture failures, and the clipboard is not overwritten with nothing.
        if (picture.isNull()) qlm::raise(PrintHelpers::kNoPicture, kSource, "The chart's picture cannot be taken.");
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture);
    } catch (const std::exception& failure) {
        PrintHelpers::reportFailure(&control, QStringLiteral("Copy"), QString::fromUtf8(failure.what()));
    }
}

namespace {

void showFailure(QWidget* parent, const std::exception& failure)
{
    PrintHelpers::reportFailure(parent, QStringLiteral("Print"), QString::fromUtf8(failure.what()));
}

}  // namespace

// False can mean that PrintChart returned false or that it failed; only in the second case has a
// message been shown here.
bool PrintPicture(QWidget& control, QWidget* dialogParent)
{
    try {
        return PrintHelpers::PrintChart(control, dialogParent);
    } catch (const std::exception& failure) {
        showFailure(dialogParent, failure);
        return false;
    }
}

// The lowest eighth of the page is kept as the bottom margin: with a height of 800, the page is
// full once y reaches 700.
bool PageFull(double y, double pageHeight) { return y >= pageHeight - pageHeight / 8; }

bool PrintText(const std::string& text, QWidget* dialogParent)
{
    try {
        PrintHelpers::PrintJob job(dialogParent);
        // Without a chosen printer the function ends quietly; this is not treated as a failure.
        if (!job.chosen()) return false;
        // Lines are split at CR LF; a lone LF ends a line too.
        const QStringList lines =
            QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split('\n');
        job.print([&](QPainter& painter, QPrinter& printer) {
            QFont font = painter.font();
            font.setPointSizeF(10);
            painter.setFont(font);
            // Measured against the printer, not the screen, so the line spacing is in the same
            // device pixels as the page rectangle.
            const QFontMetricsF metrics(painter.font(), &printer);
            const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
            const double lineHeight = metrics.lineSpacing();
            const double pageHeight = page.height();
            const double left = page.width() / 10;
            double y = 2 * lineHeight;  // the top margin: two blank lines
            for (const auto& line : lines) {
                // drawText with a point expects the baseline, while y is the top of the line;
                // adding the ascent moves from one to the other.
                painter.drawText(QPointF(left, y + metrics.ascent()), line);
                y += lineHeight;
                // Tested after drawing, so a page takes at least one line even if the font is very
                // tall, and the loop always moves on.
                if (PageFull(y, pageHeight)) {
                    if (!printer.newPage()) qlm::raise(PrintHelpers::kCannotPrint, kSource, "A page cannot be started.");
                    y = 2 * lineHeight;
                }
            }
        });
        return true;
    } catch (const std::exception& failure) {
        showFailure(dialogParent, failure);
        return false;
    }
}

}  // namespace QLMAnalysisViews::ClipboardHelpers
