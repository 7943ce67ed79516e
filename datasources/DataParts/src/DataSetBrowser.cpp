/*
 * Shows a data set or a recordset in a read-only grid with a legend line below it. Three table
 * classes put different sources behind one interface: rows copied in, a data set read on demand,
 * and records fetched in batches. The Qt model forwards the grid's questions to whichever table is
 * bound. ShowDataset and ShowRecordset do the whole job in one call, with signals that let a
 * listener cancel. To show a copy instead, call InitializeDataSource, then AddRow for the rows,
 * then RefreshDataSource.
 */
#include "DataParts/DataSetBrowser.h"

#include "DataParts/Utility.h"
#include "DataAccess/DataAccess.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace DataParts {

namespace {

// Rows copied one by one (InitializeDataSource and AddRow).
class CopiedTable : public BrowserTable {
public:
    std::vector<QString> names;
    // Each row must be as long as names, because value indexes without a range check; AddRow and
    // InitializeDataSource both go by lastColumn_ to keep it so.
    std::vector<std::vector<double>> rows;
    int columnCount() const override { return static_cast<int>(names.size()); }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    QString header(int column) const override { return names[static_cast<std::size_t>(column)]; }
    QVariant value(int row, int column) const override
    {
        return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    bool isNumber(int, int) const override { return true; }
};

// A data set read where the grid looks: nothing is copied.
class DataSetView : public BrowserTable {
public:
    // Shared ownership keeps the data set alive for as long as the grid reads from it. It is set
    // only after the load was not cancelled.
    std::shared_ptr<TALInterfaces::IDataSet> set;
    std::vector<QString> names;
    int rows = 0;  // the rows loaded so far
    int columnCount() const override { return static_cast<int>(names.size()); }
    int rowCount() const override { return rows; }
    QString header(int column) const override { return names[static_cast<std::size_t>(column)]; }
    // The argument order turns round here: the grid asks by row and column, the data set by column
    // and row.
    QVariant value(int row, int column) const override { return set->GetItem(column, row); }
    bool isNumber(int, int) const override { return true; }
};

// A recordset's records, read forward in batches as the grid scrolls.
class RecordsetView : public BrowserTable {
public:
    explicit RecordsetView(std::shared_ptr<DataAccess::Recordset> source) : rec(std::move(source))
    {
        // The names come first because fetchMore takes the width of a record from them; the first
        // batch then gives the grid rows at once.
        for (const auto& f : rec->Fields()) names.push_back(QString::fromStdString(f.Name));
        fetchMore();
    }
    std::shared_ptr<DataAccess::Recordset> rec;
    std::vector<QString> names;
    std::vector<std::vector<QVariant>> records;
    int columnCount() const override { return static_cast<int>(names.size()); }
    int rowCount() const override { return static_cast<int>(records.size()); }
    QString header(int column) const override { return names[static_cast<std::size_t>(column)]; }
    QVariant value(int row, int column) const override
    {
        return records[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    }
    bool canFetchMore() const override { return !rec->IsEOF(); }
    void fetchMore() override
    {
        // At most 512 records a call: of 1000 records the constructor reads 512 and the next call
        // the other 488. Reading goes on from the recordset's own position, so nobody else may
        // move it while the grid shows it.
        for (int n = 0; n < 512 && !rec->IsEOF(); ++n) {
            std::vector<QVariant> record;
            record.reserve(names.size());
            for (std::size_t f = 0; f < names.size(); ++f) {
                const qlm::Variant v = rec->Value(f);
                // A null becomes an empty cell, other values their text.
                record.push_back(v.isNull() ? QVariant() : QVariant(QString::fromStdString(v.toText())));
            }
            records.push_back(std::move(record));
            rec->MoveNext();
        }
    }
};

// The bound is inclusive, so a last column of -1, from a set without columns, gives no names.
std::vector<QString> labelsOf(TALInterfaces::IDataSet& set, int lastColumn)
{
    std::vector<QString> names;
    for (int c = 0; c <= lastColumn; ++c) names.push_back(QString::fromStdString(set.GetLabel(c)));
    return names;
}

}  // namespace

// The swap stands between begin and end of a reset, so attached views drop indexes into the old
// table. A null table is allowed and empties the model.
void DataSetBrowserModel::setTable(std::shared_ptr<BrowserTable> table)
{
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

int DataSetBrowserModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() || !table_ ? 0 : table_->rowCount();
}

int DataSetBrowserModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !table_ ? 0 : table_->columnCount();
}

QVariant DataSetBrowserModel::data(const QModelIndex& index, int role) const
{
    if (!table_ || !index.isValid()) return {};
    // A value that cannot be read shows empty: painting must never throw.
    try {
        if (role == Qt::TextAlignmentRole)
            return table_->isNumber(index.row(), index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        return table_->value(index.row(), index.column());
    } catch (...) {
        return {};
    }
}

QVariant DataSetBrowserModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A name wider than its column is cut; its tip shows it whole.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !table_) return {};
    // Row captions count from 1, so section 0 shows 1.
    if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    return section < table_->columnCount() ? QVariant(table_->header(section)) : QVariant();
}

bool DataSetBrowserModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && table_ && table_->canFetchMore();
}

void DataSetBrowserModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || !table_) return;
    const int before = table_->rowCount();
    try {
        table_->fetchMore();
    } catch (...) {
        Utility::ReportCaught("DataSetBrowser_dgData_FetchMore");
    }
    // Runs after a failure too, so rows read before the exception are still announced.
    tableGrew(before);
}

void DataSetBrowserModel::tableGrew(int before)
{
    const int after = table_ ? table_->rowCount() : 0;
    if (after > before) {
        // The range is inclusive: growth from 512 to 1000 rows announces 512 to 999.
        beginInsertRows({}, before, after - 1);
        endInsertRows();
    }
}

DataSetBrowser::DataSetBrowser(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DataSetBrowser"));
    dgData_ = new QTableView(this);
    dgData_->setObjectName(QStringLiteral("dgData"));
    dgData_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgData_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dgData_->verticalHeader()->setDefaultSectionSize(dgData_->fontMetrics().height() + 6);
    model_ = new DataSetBrowserModel(this);
    lblLegend_ = new QLabel(this);
    lblLegend_->setObjectName(QStringLiteral("lblLegend"));
    lblLegend_->setWordWrap(true);  // the loader's notes follow the counts: the line wraps, never cut
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dgData_, 1);
    layout->addWidget(lblLegend_);
}

// The grid lets go of the model before the child objects are destroyed, in whatever order that
// happens.
DataSetBrowser::~DataSetBrowser() { dgData_->setModel(nullptr); }

void DataSetBrowser::setBrowserEnabled(bool value)
{
    setEnabled(value);
    dgData_->setEnabled(value);
}

QString DataSetBrowser::legend(std::int64_t columns, std::int64_t rows)
{
    return QStringLiteral("Showing %1 columns and %2 rows;").arg(columns).arg(rows);
}

// Starts an empty copy with the column names, cut at MaxColumns. The grid keeps its former table
// until RefreshDataSource binds this one.
void DataSetBrowser::InitializeDataSource(TALInterfaces::IDataSet& dataSet)
{
    recordset_.reset();
    auto table = std::make_shared<CopiedTable>();
    lastColumn_ = std::min(dataSet.Columns() - 1, MaxColumns - 1);
    table->names = labelsOf(dataSet, lastColumn_);
    recordset_ = table;
}

// Returns false instead of throwing, also when no copy was started, for instance because
// ShowDataset has put its own view in recordset_.
bool DataSetBrowser::AddRow(TALInterfaces::IDataSet& dataSet, std::int32_t row)
{
    try {
        auto* table = dynamic_cast<CopiedTable*>(recordset_.get());
        if (!table) return false;
        std::vector<double> values;
        values.reserve(static_cast<std::size_t>(lastColumn_ + 1));
        // The row is gathered in a local vector first, so a read that fails half way leaves no
        // short row in the table.
        for (int c = 0; c <= lastColumn_; ++c) values.push_back(dataSet.GetItem(c, row));
        table->rows.push_back(std::move(values));
        // The count follows the row number passed in, not the rows copied: row 9 shows 10 rows.
        lblLegend_->setText(legend(lastColumn_ + 1, static_cast<std::int64_t>(row) + 1));
        return true;
    } catch (...) {
        return false;
    }
}

// After ClearDataSource there is no table, and this call then empties the grid.
void DataSetBrowser::RefreshDataSource()
{
    sizeColumns(recordset_.get());
    bind(recordset_);
}

void DataSetBrowser::AppendToLegend(const std::string& pText)
{
    lblLegend_->setText(lblLegend_->text() + QString::fromStdString(pText));
}

// Leaves the grid as it is until the next refresh; ClearData empties it at once.
void DataSetBrowser::ClearDataSource()
{
    recordset_.reset();
    lblLegend_->clear();
}

void DataSetBrowser::ShowDataset(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet)
{
    try {
        showDataset(dataSet);
    } catch (const qlm::Error& e) {
        // An error the handler declines goes on to the caller; exceptions of other types pass
        // straight through.
        if (!Utility::HandleError(e, "LargeSetBrowser_ShowDataset")) throw;
    }
}

void DataSetBrowser::showDataset(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet)
{
    if (!dataSet) qlm::raise(91, kSource, "Object variable not set");
    auto view = std::make_shared<DataSetView>();
    recordset_ = view;
    const std::int32_t rows = dataSet->Rows();
    bool cancel = false;
    emit BeforeDataLoad(rows, cancel);
    if (cancel) return;
    view->set = dataSet;
    view->names = labelsOf(*dataSet, std::min(dataSet->Columns() - 1, MaxColumns - 1));
    // Nothing is copied here: each turn adds one row to the view's count and lets listeners
    // cancel. A stop at row 5 emits AfterDataLoad(5) and returns before the bind, so the grid
    // keeps what it showed.
    for (std::int32_t row = 0; row < rows; ++row) {
        view->rows = row + 1;
        emit LoadedRecord(row, cancel);
        if (cancel) {
            emit AfterDataLoad(row);
            return;
        }
    }
    sizeColumns(view.get());
    bind(view);
    emit AfterDataLoad(rows);
    lblLegend_->setText(legend(dataSet->Columns(), rows));
}

void DataSetBrowser::ShowRecordset(const std::shared_ptr<DataAccess::Recordset>& rec)
{
    if (!rec) qlm::raise(91, kSource, "Object variable not set");
    bool cancel = false;
    emit BeforeDataLoad(static_cast<std::int32_t>(rec->RecordCount()), cancel);
    if (cancel) return;
    auto view = std::make_shared<RecordsetView>(rec);
    sizeColumns(view.get());
    // The model's reference keeps this view alive; recordset_ is not changed.
    bind(view);
    emit AfterDataLoad(static_cast<std::int32_t>(rec->RecordCount()));
    lblLegend_->setText(legend(static_cast<std::int64_t>(rec->Fields().size()), rec->RecordCount()));
}

void DataSetBrowser::ClearData()
{
    recordset_.reset();
    dgData_->setModel(nullptr);
    model_->setTable(nullptr);
    lblLegend_->clear();
}

void DataSetBrowser::SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler)
{
    Utility::SetErrorHandler(pErrorHandler);
}

// Gives all columns one width, or the style's default when sizing by header is off.
void DataSetBrowser::sizeColumns(const BrowserTable* table)
{
    QHeaderView* header = dgData_->horizontalHeader();
    if (!resizeToWidestHeader_) {
        defaultColumnWidth_ = 0;
        header->resetDefaultSectionSize();
        return;
    }
    if (!table) return;
    // 300 twips at the screen's 15 twips a pixel.
    int width = 20;
    const QFontMetrics metrics(font());
    for (int c = 0; c < table->columnCount(); ++c) {
        const QString name = table->header(c);
        // A name that does not fit sets the width to as many capital W as it has letters, so an
        // 8-letter name gets the room of WWWWWWWW. Names that already fit change nothing.
        if (metrics.horizontalAdvance(name) > width)
            width = metrics.horizontalAdvance(QString(static_cast<int>(name.size()), QLatin1Char('W')));
    }
    defaultColumnWidth_ = width;
    header->setDefaultSectionSize(width);
}

void DataSetBrowser::bind(const std::shared_ptr<BrowserTable>& table)
{
    model_->setTable(table);
    // ClearData takes the model off the grid, so the next bind has to put it back.
    if (dgData_->model() != model_) dgData_->setModel(model_);
}

}  // namespace DataParts
