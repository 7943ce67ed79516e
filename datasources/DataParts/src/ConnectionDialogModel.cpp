/*
 * Keeps the state of the connection dialog apart from its widgets and turns it into a
 * ConnectionInfo. Choosing a kind, through setDriver or SelectKind, clears the fields and fills
 * the list of names from ODBC or from the user's history; Pick and Browsed then fill in the name
 * and, for files, the database. Test and Ok both validate a ConnectionInfo built from the fields,
 * and Ok also records the name in the history and marks the dialog as confirmed. The view learns
 * of new state through the Changed callback and shows errors through Tell.
 */
#include "DataParts/ConnectionDialogModel.h"

#include "DataParts/Utility.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/Error.h"

namespace DataParts {

namespace {

constexpr const char* kSettings = "DS Settings";

// Settings come back as text. Text that is no number, or one too large for an int, makes std::stoi
// throw, and the fallback is used instead.
std::int32_t storedNumber(const char* key, std::int32_t fallback)
{
    const std::string text = TAL4Utilities::RegistryShared().RegGetSetting(kSettings, key, qlm::Variant(fallback));
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

bool isFileKind(std::int32_t driver) { return driver == TAL4Utilities::drvAccess || driver == TAL4Utilities::drvExcel; }

// A message never carries the password, whoever wrote it.
std::string scrubbed(std::string text, const std::string& password)
{
    if (password.empty()) return text;
    // The search goes on behind the three asterisks just written. Starting again at the same place
    // would never end for a password such as "*", which the replacement itself contains.
    for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
        text.replace(at, password.size(), "***");
    return text;
}

}  // namespace

ConnectionDialogModel::ConnectionDialogModel()
{
    // A failing load ends quietly; the dialog shows what was filled.
    try {
        auto& db = Utility::GetDatabaseShared();
        const auto names = db.GetDriverNamesList();
        const auto values = db.GetDriverIndexList();
        // Positions count from 1; the first kind, the text file, has a selector of its own.
        for (std::size_t i = 2; i <= names->count() && i <= values->count(); ++i)
            kinds_.emplace_back(names->item(i).toText(), static_cast<std::int32_t>(values->item(i).toInt32()));
        loading_ = true;
        // Excel is the default while no kind is stored. The call goes through SelectKind, so it
        // also fills the list of names and may pick the remembered one.
        setDriver(storedNumber("Driver Index", TAL4Utilities::drvExcel));
    } catch (...) {
    }
    loading_ = false;
    status_ = Ready;
}

void ConnectionDialogModel::changed() const
{
    if (Changed) Changed();
}

std::int32_t ConnectionDialogModel::Driver() const
{
    if (kind_ < 0 || kind_ >= static_cast<int>(kinds_.size())) qlm::raise(5, kSource, "No kind of source is selected.");
    return kinds_[static_cast<std::size_t>(kind_)].second;
}

void ConnectionDialogModel::setDriver(std::int32_t value)
{
    for (std::size_t i = 0; i < kinds_.size(); ++i)
        if (kinds_[i].second == value) return SelectKind(static_cast<int>(i));
    qlm::raise(5, kSource, "Invalid procedure call or argument");
}

// An index outside the list is ignored and keeps the present kind. Otherwise the kind is set
// first, since Driver reads it, and the fields are cleared before the list is loaded, since
// loading may already pick a name.
void ConnectionDialogModel::SelectKind(int index)
{
    if (index < 0 || index >= static_cast<int>(kinds_.size())) return;
    kind_ = index;
    resetFields();
    const std::int32_t driver = Driver();
    const bool odbc = driver == TAL4Utilities::drvODBC;
    caption_ = odbc ? "DSN" : (isFileKind(driver) ? "Path" : "Server");
    databaseEnabled_ = !odbc && !isFileKind(driver);
    browseEnabled_ = isFileKind(driver);
    credentialsEnabled_ = !isFileKind(driver);
    if (odbc) {
        list_.clear();
        if (const auto names = Utility::GetDatabaseShared().GetDSNList())
            for (const auto& entry : *names) list_.push_back(entry.value.toText());
    } else {
        loadConnectionHistory();
    }
    TAL4Utilities::RegistryShared().RegSaveSetting(kSettings, "Driver Index", std::to_string(driver));
    changed();
}

void ConnectionDialogModel::resetFields()
{
    list_.clear();
    dsn_.clear();
    separator_ = -1;
    hasLabels_ = false;
    database_.clear();
    userId_.clear();
    password_.clear();
    status_ = Ready;
    statusTip_.clear();
}

// Picks the remembered entry as well. The position is stored once for the kinds other than ODBC,
// so it is checked against the length of this kind's list: a stored 5 picks nothing from a list of
// three.
void ConnectionDialogModel::loadConnectionHistory()
{
    list_.clear();
    if (const auto list = TAL4Utilities::RegistryShared().GetList(kSource, Utility::HistorySection(Driver())))
        for (const auto& entry : *list) list_.push_back(entry.value.toText());
    const std::int32_t index = storedNumber("DSN Index", -1);
    if (index >= 0 && index < static_cast<std::int32_t>(list_.size())) Pick(index);
}

void ConnectionDialogModel::Pick(int index)
{
    // Errors end the pick quietly.
    try {
        if (index < 0 || index >= static_cast<int>(list_.size())) return;
        dsn_ = list_[static_cast<std::size_t>(index)];
        const std::int32_t driver = Driver();
        // The position in the ODBC list is not remembered; SelectKind does not pick from that list
        // by itself either.
        if (driver != TAL4Utilities::drvODBC)
            TAL4Utilities::RegistryShared().RegSaveSetting(kSettings, "DSN Index", std::to_string(index));
        auto& files = Utility::GetFileShared();
        // For a file that exists the database is its file name; a path that is gone leaves the
        // database as it was.
        if (isFileKind(driver) && files.FileExists(dsn_)) database_ = files.FileNameFromPath(dsn_);
    } catch (...) {
    }
    changed();
}

void ConnectionDialogModel::Browsed(const std::string& path)
{
    // An empty path leaves the fields and the history untouched.
    if (path.empty()) return;
    database_.clear();
    dsn_ = path;
    const std::int32_t driver = Driver();
    if (isFileKind(driver)) database_ = Utility::GetFileShared().FileNameFromPath(path);
    Utility::AddToDataSourceHistory(path, driver);
    changed();
}

std::shared_ptr<DataPartsLib::ConnectionInfo> ConnectionDialogModel::Connection() const
{
    auto info = std::make_shared<DataPartsLib::ConnectionInfo>();
    info->setDriver(Driver());
    info->setConnection(dsn_);
    info->setDatabase(database_);
    info->setSeparator(separator_);
    info->setUserId(userId_);
    info->setPassword(password_);
    info->setHasLabels(hasLabels_);
    info->setDataType(0);
    return info;
}

void ConnectionDialogModel::setConnection(const DataPartsLib::ConnectionInfo& connection)
{
    // Must come first: it resets the fields and may pick a remembered name, which the lines below
    // overwrite. An unknown kind raises before any field has changed.
    setDriver(connection.Driver());
    dsn_ = connection.Connection();
    database_ = connection.Database();
    separator_ = connection.Separator();
    userId_ = connection.UserId();
    password_ = connection.Password();
    hasLabels_ = connection.HasLabels();
    changed();
}

// Shared by Test and Ok. The password is taken out before the message is stored, because message_
// goes on to the status text, its tip and the message box.
bool ConnectionDialogModel::validate()
{
    const auto info = Connection();
    std::string message;
    const bool ok = Utility::ValidateItem(*info, message);
    message_ = scrubbed(message, password_);
    return ok;
}

bool ConnectionDialogModel::Test()
{
    const bool ok = validate();
    if (ok) {
        status_ = ValidConnection;
        statusTip_.clear();
    } else {
        status_ = " " + message_;
        statusTip_ = message_;
    }
    changed();
    return ok;
}

bool ConnectionDialogModel::Ok()
{
    if (!validate()) {
        if (Tell) Tell(message_, 16);
        changed();
        return false;
    }
    // Reached only with valid fields, so a name that failed the validation in Ok is not added to
    // the history here.
    Utility::AddToDataSourceHistory(dsn_, Driver());
    okPressed_ = true;
    changed();
    return true;
}

}  // namespace DataParts
