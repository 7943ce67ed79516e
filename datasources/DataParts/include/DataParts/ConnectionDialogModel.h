#pragma once
// The rules of the data-source connection dialog without its window: the
// kinds of source, what each enables, the per-kind history, the connection
// built from the fields, its test and confirmation. No password is stored,
// shown in the status or kept in a message.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DataPartsLib {
class ConnectionInfo;
}

namespace DataParts {

class ConnectionDialogModel {
public:
    static constexpr const char* Ready = " Ready";
    static constexpr const char* ValidConnection = " Valid connection";

    // Fills the kinds and sets up the one stored last (Excel the first time).
    ConnectionDialogModel();

    std::function<void()> Changed;
    std::function<void(const std::string&, std::int32_t)> Tell;

    const std::vector<std::pair<std::string, std::int32_t>>& Kinds() const { return kinds_; }
    int KindIndex() const { return kind_; }
    void SelectKind(int index);  // the user's choice in the list
    std::int32_t Driver() const;
    // Raises 5 for a value the list does not hold.
    void setDriver(std::int32_t value);

    const std::vector<std::string>& ConnectionList() const { return list_; }
    const std::string& ConnectionText() const { return dsn_; }
    void setConnectionText(const std::string& value) { dsn_ = value; }
    const std::string& Database() const { return database_; }
    void setDatabase(const std::string& value) { database_ = value; }
    const std::string& UserId() const { return userId_; }
    void setUserId(const std::string& value) { userId_ = value; }
    const std::string& Password() const { return password_; }
    void setPassword(const std::string& value) { password_ = value; }
    std::int32_t Separator() const { return separator_; }
    bool HasLabels() const { return hasLabels_; }

    const std::string& ConnectionCaption() const { return caption_; }
    bool DatabaseEnabled() const { return databaseEnabled_; }
    bool BrowseEnabled() const { return browseEnabled_; }
    bool CredentialsEnabled() const { return credentialsEnabled_; }
    const std::string& Status() const { return status_; }
    const std::string& StatusTip() const { return statusTip_; }
    bool OKPressed() const { return okPressed_; }
    const std::string& LastMessage() const { return message_; }

    std::shared_ptr<DataPartsLib::ConnectionInfo> Connection() const;
    void setConnection(const DataPartsLib::ConnectionInfo& connection);

    void Pick(int index);
    // A file name the Open dialog gave back; empty changes nothing.
    void Browsed(const std::string& path);
    bool Test();
    // True when the dialog may close.
    bool Ok();
    void Cancel() { okPressed_ = false; }

private:
    void resetFields();
    void loadConnectionHistory();
    bool validate();
    void changed() const;

    std::vector<std::pair<std::string, std::int32_t>> kinds_;
    int kind_ = -1;
    std::vector<std::string> list_;
    std::string dsn_, database_, userId_, password_;
    std::int32_t separator_ = -1;
    bool hasLabels_ = false;
    std::string caption_ = "Connection";
    bool databaseEnabled_ = false, browseEnabled_ = false, credentialsEnabled_ = false;
    std::string status_ = Ready, statusTip_;
    bool okPressed_ = false;
    std::string message_;
    bool loading_ = false;
};

}  // namespace DataParts
