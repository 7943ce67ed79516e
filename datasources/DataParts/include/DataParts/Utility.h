#pragma once
// The shared procedures of the data-source controls: separator codes, the
// numeric-line test, the per-user source history, row limits of previews,
// object texts, and the one error service of the whole library.

#include "DataPartsLib/DataPartsCommon.h"
#include "DataPartsLib/DataSourceItems.h"
#include "qlm/Error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CoreInterfaces {
class IErrorHandler;
}
namespace TAL4Utilities {
class DatabaseShared;
class ErrorsShared;
class FileShared;
}  // namespace TAL4Utilities
namespace DataPartsLib {
class ConnectionInfo;
}
namespace TALInterfaces {
class ISimpleSerializable;
}

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace DataParts {

inline constexpr const char* kSource = "DataParts";
inline constexpr const char* kMessageTitle = "Quillmar";

enum SeparatorEnum : std::int32_t {
    sepNone = -1,
    sepSpace = 0,
    sepTab = 1,
    sepComma = 2,
    sepSemicolon = 3,
    sepPipe = 4,
};

namespace Utility {

TAL4Utilities::DatabaseShared& GetDatabaseShared();
TAL4Utilities::FileShared& GetFileShared();

std::string SerializeObject(const TALInterfaces::ISimpleSerializable* object);
void DeserializeObject(const std::string& text, TALInterfaces::ISimpleSerializable* object);
bool IsSerializedAs(const std::string& text, const TALInterfaces::ISimpleSerializable* object);

// -1 and unknown codes give an empty text.
std::string SeparatorText(std::int32_t code);
// The separator a data line uses: the first of ";", blank, "|", tab and ","
// that it holds outside double quotes (a blank only between two values, not
// padding the line or another separator); a line whose one comma stands
// between digits under a decimal comma may be a number of a series and
// gives -1, as does a line without any.
std::int32_t DetectSeparator(const std::string& line);
// As above with the decimal separator given.
std::int32_t DetectSeparator(const std::string& line, const std::string& decimalSeparator);
// With the file's labels row: the first separator of that order that
// splits the labels row and the data line into the same number of values
// (more than one); the one-line rule where none does.
std::int32_t DetectSeparator(const std::string& line, const std::string& decimalSeparator, const std::string& labels);
// The same under the user's decimal separator (labels empty: no labels row).
std::int32_t DetectFileSeparator(const std::string& line, const std::string& labels);
// Only digits, signs, "E"/"e", punctuation, separators and line breaks.
bool IsNumericText(const std::string& text);

// The history section of a kind: "DS History_<kind>"; at most four values.
std::string HistorySection(std::int32_t kind);
void AddToDataSourceHistory(const std::string& value, std::int32_t kind);

// The text driver reads its schema in memory, so there is no schema file of
// ours to remove; a schema.ini beside the data is the user's and is kept.
void DeleteSchemaIni(const DataPartsLib::ConnectionInfo& connection);

// rtTop100: 100; rtTopAny: what the user answers in the row-count dialog;
// anything else: -1, without a dialog.
std::int32_t RowLimit(std::int32_t returnTop, QWidget* parent = nullptr);

// The kinds whose sources log in with a password of their own (ODBC and the
// server kinds).
bool NeedsPassword(const DataPartsLib::ConnectionInfo& connection);

// The object's Validate; `message` receives its Error.
bool ValidateItem(DataPartsLib::IValid& object, std::string& message);

// 2 for the second entry of the data-layout list, 0 otherwise.
std::int32_t DataTypeFromFormatList(int currentIndex);

// Tree and list views of the data tree: QTreeWidgets whose items keep their
// key, tag and image numbers in the shared control roles; a list view has
// the dynamic property "typeName" "ListView" and keeps its own Tag in the
// property "Tag".
bool IsListView(const QTreeWidget& view);

// What carries the connection of a view's current item: the list itself,
// or the nearest node at or above the tree's current node whose tag is a
// connection; nothing when there is no current item or no such node.
struct ConnectionHolder {
    QTreeWidget* list = nullptr;
    QTreeWidgetItem* node = nullptr;
    explicit operator bool() const { return list != nullptr || node != nullptr; }
    std::string Tag() const;
};
ConnectionHolder GetConnectionHolder(QTreeWidget& view);
// A new connection filled from the holder's tag; none without a holder.
std::shared_ptr<DataPartsLib::ConnectionInfo> GetSelectedConnection(QTreeWidget& view);
// One item per entry, from the entries' tags, in order.
DataPartsLib::DataSourceItemsPtr ItemsFromList(QTreeWidget& lv);
std::vector<QTreeWidgetItem*> ListItemsToCollection(QTreeWidget& lv);
// The selected entries whose small icon is not `icon`, in order.
std::vector<QTreeWidgetItem*> SelectedListItems(QTreeWidget& lv, int icon);
bool NodeExists(const QTreeWidget& tv, const std::string& key);
// Makes the node current and selected and scrolls to it. A key no node has
// raises 35601; no node answers False.
bool SelectNode(QTreeWidget& tv, const std::string& key);
bool SelectNode(QTreeWidget& tv, QTreeWidgetItem* node);
// The items of a table node's children (image 6); empty for other nodes.
DataPartsLib::DataSourceItemsPtr ColumnsOfTableNode(QTreeWidgetItem* node);

// The library's error service. SetErrorHandler of any control makes a new
// one and replaces the previous; until then errors are not reported.
void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& handler);
bool HasErrorService();
// True when the service reported the error with a message of its document.
bool HandleError(const qlm::Error& error, const std::string& context);
// For the end of every slot and event handler: reports what was caught;
// nothing leaves. An exception that is no qlm::Error is reported as 5.
void ReportCaught(const std::string& context) noexcept;
// Forgets the service (tests).
void ResetErrorService();

// A message box titled "Quillmar" with the style's buttons and icon; the
// normal cursor shows over it, also inside a wait-cursor scope.
int ShowMessage(const std::string& text, std::int32_t style);

// A wait cursor for the life of the object.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

}  // namespace Utility
}  // namespace DataParts
