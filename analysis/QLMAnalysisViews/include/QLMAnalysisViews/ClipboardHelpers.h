#pragma once
// The clipboard and print helpers of the analysis views: report tables as
// text (a tab between cells, CR LF between lines, none after the last), the
// picture of a chart, and a text printed line by line over pages.

#include "QLMAnalysis/Contracts.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class QPainter;

namespace QLMAnalysisViews {

class ReportGrid;

namespace ClipboardHelpers {

// A cell as the report copies it: a number in the locale's general form
// (up to 15 significant digits), a text unchanged, an empty cell empty.
std::string CellText(const qlm::Variant& cell);
std::string CellText(double cell);
// The captions of the grid's columns joined by tabs.
std::string CaptionLine(const ReportGrid& grid);

// The report text: the header line when not empty, the caption line when
// given, then one line per row from firstRow to lastRow with `columns` cells
// each (cell(row, position)).
using CellFunction = std::function<std::string(std::int32_t row, std::size_t position)>;
std::string JoinReportText(std::int32_t firstRow, std::int32_t lastRow, std::size_t columns, const CellFunction& cell,
                           const std::string* captionLine, const std::string& header);

// The report text of the rows firstRow (-1: the array's first) to the last,
// one cell per entry of columns. Raises 9 when there is no row to copy.
std::string ReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::VariantGrid& data,
                       const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header);
std::string RocReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::DoubleGrid& data,
                          const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header);
// The same texts put on the clipboard; a failure leaves the clipboard as it
// was and says nothing.
void CopyReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::VariantGrid& data,
                    const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header);
void CopyRocReportText(const std::vector<std::int32_t>& columns, const QLMAnalysis::DoubleGrid& data,
                       const ReportGrid* grid, std::int32_t firstRow, bool useCaptions, const std::string& header);

// Replaces the clipboard's content by the text in one step.
void SetClipboardText(const std::string& text);

// The control's picture on the clipboard as an image; a picture that cannot
// be taken is reported, and the clipboard stays as it was.
void CopyPicture(QWidget& control);
// The printer dialog, then the control's picture once per copy chosen.
// False on Cancel (nothing shown); a failure shows the printer's message.
bool PrintPicture(QWidget& control, QWidget* dialogParent = nullptr);
// The printer dialog, then the text (lines split at CR LF) over as many pages
// as it needs, with a top margin of two blank lines and a left margin of a
// tenth of the page width; several copies are pages of one document.
bool PrintText(const std::string& text, QWidget* dialogParent = nullptr);
// True when a line at vertical position y (device units) has reached the
// last eighth of a page of that height.
bool PageFull(double y, double pageHeight);

}  // namespace ClipboardHelpers

}  // namespace QLMAnalysisViews
