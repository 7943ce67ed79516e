#pragma once
// A preview of a data source: the rows of a table, of chosen columns of it,
// or of a statement the user typed, in a grid that reads the records as it
// is scrolled to, optionally as plain text, and turned into an in-memory
// data set on request. It follows a data tree as its buddy, and keeps its
// last query as a state text that the host stores and replays.
//
// Every query runs on a read-only connection, one statement at a time, so
// a typed UPDATE or DROP leaves the source as it was; nothing is written
// beside a text file's data (its format goes to the provider in memory).

#include "CoreInterfaces/CoreInterfaces.h"
#include "DataPartsLib/DataPartsCommon.h"
#include "DataPartsLib/DataSourceItems.h"
#include "TALInterfaces/Controls.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace DataAccess {
class Recordset;
}
namespace DataPartsLib {
class ConnectionInfo;
}
namespace TALInterfaces {
class IDataSet;
}

namespace DataParts {

class DataSetBrowserModel;
class ShownRecords;

class LargeSetBrowser : public QWidget,
                        public CoreInterfaces::IErrorHandlerConsumer,
                        public TALInterfaces::ISimpleSerializable,
                        public TALInterfaces::IInstrumented,
                        public DataPartsLib::IDataElementBuddy {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "LargeSetBrowser";

    explicit LargeSetBrowser(QWidget* parent = nullptr);
    ~LargeSetBrowser() override;

    std::int32_t DataField() const { return 101; }
    void setDataField(std::int32_t) {}
    const std::string& DataMember() const { return dataMember_; }
    void setDataMember(const std::string& value) { dataMember_ = value; }
    bool Enabled() const { return isEnabled(); }
    void setBrowserEnabled(bool value);
    bool AllowSQLEdit() const { return allowSQLEdit_; }
    void setAllowSQLEdit(bool value) { allowSQLEdit_ = value; }

    // Queries the source and shows the result; showNumRows -1 for all rows.
    void ShowData(const std::shared_ptr<DataPartsLib::ConnectionInfo>& connInfo,
                  const DataPartsLib::DataSourceItemPtr& dsTable, const DataPartsLib::DataSourceItemsPtr& dsColumns,
                  std::int32_t showNumRows);
    // Everything, or only when that connection is the one shown.
    void ClearData(const std::shared_ptr<DataPartsLib::ConnectionInfo>& connInf = nullptr);
    void ShowRecordset(const std::shared_ptr<DataAccess::Recordset>& rec);
    void ShowDataset(const std::shared_ptr<TALInterfaces::IDataSet>& dataSet);
    // The shown records as an in-memory set of that type; null when nothing
    // is shown. A NULL or text value is an error naming its row and column.
    std::shared_ptr<TALInterfaces::IDataSet> GetDatasSet(std::int32_t pSetType);

    // ISimpleSerializable
    std::string ToString() const override { return state_; }
    void FromString(const std::string& value) override { state_ = value; }
    bool IsTypeOf(const std::string& value) const override;
    // IInstrumented: replays the state's query; always false.
    bool Fill(const qlm::ObjectPtr& obj = nullptr) override;

    // IDataElementBuddy
    bool Active() const override { return active_; }
    void setActive(bool value) override { active_ = value; }
    std::string BuddyKey() const override { return kClassName; }
    void AddBuddy(const std::shared_ptr<DataPartsLib::IDataElementBuddy>& buddy) override;
    void RemoveBuddy(const std::shared_ptr<DataPartsLib::IDataElementBuddy>& buddy) override;
    void Dispose() override { buddies_.reset(); }
    void DoAction(const std::string& action, const std::shared_ptr<DataPartsLib::DataTreeEventArgs>& e) override;
    // The browser as a buddy for a data tree to hold: it forwards to the
    // browser while the browser lives and does nothing afterwards.
    std::shared_ptr<DataPartsLib::IDataElementBuddy> AsBuddy();
    std::size_t BuddyCount() const { return buddies_ ? buddies_->size() : 0; }

    void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler) override;

    // A source that cannot be reached without a password it lacks (one
    // restored from a state text) is shown in the connection dialog, its other
    // fields filled; the runner answers the confirmed connection or none.
    using ConnectionDialogRunner = std::function<std::shared_ptr<DataPartsLib::ConnectionInfo>(
        QWidget* owner, const DataPartsLib::ConnectionInfo& edit)>;
    void setConnectionDialogRunner(ConnectionDialogRunner runner) { dialogRunner_ = std::move(runner); }

    // What the host and the tests look at.
    const std::shared_ptr<DataPartsLib::ConnectionInfo>& ShownConnection() const { return shownConnection_; }
    const std::string& ShownConnectionText() const { return shownConnectionText_; }
    bool HasRecords() const;
    const DataSetBrowserModel& gridModel() const { return *model_; }
    QTabWidget* sstData() const { return sstData_; }
    QTableView* dgData() const { return dgData_; }
    QCheckBox* chkShowText() const { return chkShowText_; }
    QPlainTextEdit* txtData() const { return txtData_; }
    QCheckBox* chkIgnoreTree() const { return chkIgnoreTree_; }
    QPlainTextEdit* txtSQL() const { return txtSQL_; }
    QPushButton* cmdUpdate() const { return cmdUpdate_; }

signals:
    void BeforeDataLoad(std::int32_t totalCount, bool& cancel);
    void LoadedRecord(std::int32_t Count, bool& cancel);
    void AfterDataLoad(std::int32_t totalLoaded);

private:
    void showData(const std::shared_ptr<DataPartsLib::ConnectionInfo>& connInfo,
                  const DataPartsLib::DataSourceItemPtr& dsTable, const DataPartsLib::DataSourceItemsPtr& dsColumns,
                  std::int32_t showNumRows);
    void display(const std::shared_ptr<DataAccess::Recordset>& rec, const DataPartsLib::ConnectionInfo& connection,
                 std::int32_t rowLimit);
    void showTable(const std::shared_ptr<ShownRecords>& table);
    void applyIgnoreTreeRule();
    void cmdUpdate_Click();
    std::shared_ptr<TALInterfaces::IDataSet> getDatasSet(std::int32_t pSetType);

    QTabWidget* sstData_ = nullptr;
    QTableView* dgData_ = nullptr;
    QCheckBox* chkShowText_ = nullptr;
    QPlainTextEdit* txtData_ = nullptr;
    QCheckBox* chkIgnoreTree_ = nullptr;
    QPlainTextEdit* txtSQL_ = nullptr;
    QPushButton* cmdUpdate_ = nullptr;
    QFrame* Line1_[4] = {};
    DataSetBrowserModel* model_ = nullptr;
    std::shared_ptr<ShownRecords> shown_;

    std::string dataMember_;
    bool allowSQLEdit_ = false;
    std::shared_ptr<DataPartsLib::ConnectionInfo> shownConnection_;
    std::string state_;
    std::string shownConnectionText_;
    std::optional<std::map<std::string, std::shared_ptr<DataPartsLib::IDataElementBuddy>>> buddies_;
    bool active_ = false;
    std::shared_ptr<DataPartsLib::IDataElementBuddy> handle_;
    ConnectionDialogRunner dialogRunner_;
};

}  // namespace DataParts
