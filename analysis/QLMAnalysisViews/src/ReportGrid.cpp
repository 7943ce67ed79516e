/*
 * Table model for Qt views that pulls cells on demand from a shared RowSource instead of storing
 * them. Changes are staged in pending_ and reach the view when Populate copies them to shown_, the
 * state that the reading methods use. A rebuild therefore runs Clear, AddColumn per column,
 * SetRecords, then Populate. Clear and ClearRecords act on both states at once, inside a model
 * reset so that views drop their old indexes.
 */
#include "QLMAnalysisViews/ReportGrid.h"

#include <QColor>

namespace QLMAnalysisViews {

namespace {

// The lowest byte is red and the third is blue: 0x00FF8000 gives red 0, green 128, blue 255.
QColor toColor(std::uint32_t rgb)
{
    return QColor(static_cast<int>(rgb & 0xFFu), static_cast<int>((rgb >> 8) & 0xFFu),
                  static_cast<int>((rgb >> 16) & 0xFFu));
}

}  // namespace

ReportGrid::ReportGrid(QObject* parent) : QAbstractTableModel(parent) {}

void ReportGrid::Clear()
{
    pending_ = {};
    beginResetModel();
    shown_ = {};
    focused_ = -1;
    endResetModel();
}

void ReportGrid::ClearRecords()
{
    // Dropped from the staged state too, or the next Populate would bring the old records back.
    // The columns stay in both.
    pending_.records.reset();
    if (!shown_.records) return;
    beginResetModel();
    shown_.records.reset();
    endResetModel();
}

void ReportGrid::AddColumn(int itemIndex, std::string caption, int width, bool resizable)
{
    pending_.columns.push_back({itemIndex, std::move(caption), width, resizable});
}

void ReportGrid::SetRecords(std::shared_ptr<const RowSource> records) { pending_.records = std::move(records); }

void ReportGrid::Populate()
{
    beginResetModel();
    // A copy, not a move: the staged columns remain, so new records can be set and populated
    // without adding the columns again.
    shown_ = pending_;
    if (focused_ >= static_cast<int>(shown_.columns.size())) focused_ = -1;
    endResetModel();
}

int ReportGrid::RecordCount() const { return shown_.records ? shown_.records->RowCount() : 0; }

qlm::Variant ReportGrid::Value(int row, int column) const
{
    // Only the column is checked here; the row goes to the source as given, so callers keep it
    // below RecordCount().
    if (!shown_.records || column < 0 || column >= static_cast<int>(shown_.columns.size())) return {};
    return shown_.records->Value(row, shown_.columns[static_cast<std::size_t>(column)].itemIndex);
}

std::string ReportGrid::DisplayText(int row, int column) const
{
    if (!shown_.records || column < 0 || column >= static_cast<int>(shown_.columns.size())) return {};
    return shown_.records->Text(row, shown_.columns[static_cast<std::size_t>(column)].itemIndex);
}

std::optional<std::uint32_t> ReportGrid::BackColor(int row) const
{
    if (!shown_.records) return std::nullopt;
    return shown_.records->BackColor(row);
}

void ReportGrid::SetFocusedColumn(int column)
{
    focused_ = column >= 0 && column < static_cast<int>(shown_.columns.size()) ? column : -1;
}

int ReportGrid::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RecordCount(); }

int ReportGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.columns.size());
}

QVariant ReportGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RecordCount()) return {};
    try {
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(DisplayText(index.row(), index.column()));
        case Qt::BackgroundRole:
            if (const auto colour = BackColor(index.row())) return toColor(*colour);
            return {};
        // Pure red has a qGray of 87, below 128, so its text turns white; yellow gives 215 and
        // black text. Without a mark the view's own text colour applies.
        case Qt::ForegroundRole:
            // A dark mark keeps its text readable.
            if (const auto colour = BackColor(index.row()))
                return QColor(qGray(toColor(*colour).rgb()) < 128 ? Qt::white : Qt::black);
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return {};
        }
    } catch (...) {
        return {};  // a cell that cannot be shown stays blank
    }
}

QVariant ReportGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and out-of-range sections fall back to Qt's default, which numbers them from 1.
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(shown_.columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const auto& column = shown_.columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return QString::fromStdString(column.caption);
    return {};
}

}  // namespace QLMAnalysisViews
