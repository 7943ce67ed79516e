#pragma once
// A preview of tabular data: a grid over a data set or a recordset with a
// one-line legend under it. The grid reads values when it shows them, so a
// set of a million rows shows at once and scrolls.

#include "CoreInterfaces/CoreInterfaces.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTableView;

namespace DataAccess {
class Recordset;
}
namespace TALInterfaces {
class IDataSet;
}

namespace DataParts {

// What the grid shows: columns with names, rows of values.
class BrowserTable {
public:
    virtual ~BrowserTable() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual QString header(int column) const = 0;
    virtual QVariant value(int row, int column) const = 0;
    // Numbers stand to the right, as in a spreadsheet.
    virtual bool isNumber(int, int) const { return false; }
    virtual bool canFetchMore() const { return false; }
    virtual void fetchMore() {}
};

// The grid's model over one table; keeps the table it was given.
class DataSetBrowserModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setTable(std::shared_ptr<BrowserTable> table);
    const std::shared_ptr<BrowserTable>& table() const { return table_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Tells the views of rows the table read past `before` by itself.
    void tableGrew(int before);

private:
    std::shared_ptr<BrowserTable> table_;
};

class DataSetBrowser : public QWidget, public CoreInterfaces::IErrorHandlerConsumer {
    Q_OBJECT
public:
    static constexpr int MaxColumns = 2048;

    explicit DataSetBrowser(QWidget* parent = nullptr);
    ~DataSetBrowser() override;

    std::int32_t DataField() const { return 101; }
    void setDataField(std::int32_t value) { dataField_ = value; }
    const std::string& DataMember() const { return dataMember_; }
    void setDataMember(const std::string& value) { dataMember_ = value; }
    bool Enabled() const { return isEnabled(); }
    void setBrowserEnabled(bool value);
    bool ResizeToWidestHeader() const { return resizeToWidestHeader_; }
    void setResizeToWidestHeader(bool value) { resizeToWidestHeader_ = value; }

    void InitializeDataSource(TALInterfaces::IDataSet& dataSet);
    bool AddRow(TALInterfaces::IDataSet& dataSet, std::int32_t row);
    void RefreshDataSource();
    void AppendToLegend(const std::string& pText);
    void ClearDataSource();
    // The set must stay alive while it is shown: the grid reads it.
    void ShowDataset(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet);
    void ShowRecordset(const std::shared_ptr<DataAccess::Recordset>& rec);
    void ClearData();

    void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler) override;

    // The column width the grid uses by default, in pixels; 0 for its own.
    int DefaultColumnWidth() const { return defaultColumnWidth_; }
    bool HasDataSource() const { return recordset_ != nullptr; }
    QTableView* dgData() const { return dgData_; }
    QLabel* lblLegend() const { return lblLegend_; }
    const DataSetBrowserModel& gridModel() const { return *model_; }

signals:
    void BeforeDataLoad(std::int32_t totalCount, bool& cancel);
    void LoadedRecord(std::int32_t Count, bool& cancel);
    void AfterDataLoad(std::int32_t totalLoaded);

private:
    void showDataset(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet);
    void sizeColumns(const BrowserTable* table);
    void bind(const std::shared_ptr<BrowserTable>& table);
    static QString legend(std::int64_t columns, std::int64_t rows);

    QTableView* dgData_ = nullptr;
    QLabel* lblLegend_ = nullptr;
    DataSetBrowserModel* model_ = nullptr;
    std::shared_ptr<BrowserTable> recordset_;
    int lastColumn_ = -1;
    bool resizeToWidestHeader_ = false;
    int defaultColumnWidth_ = 0;
    std::string dataMember_;
    std::int32_t dataField_ = 0;
};

}  // namespace DataParts
