#pragma once
// The shared procedures of the data-source controls: separator codes, the
// numeric-line test, the per-user source history, row limits of previews,
// object texts, and the one error service of the whole library.

#include "DataPartsLib/DataPartsCommon.h"
#include "qlm/Error.h"

#include <cstdint>
#include <memory>
#include <string>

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
// First match of ";", blank, "|", tab, then "," unless the user's decimal
// separator is the comma; -1 when none.
std::int32_t DetectSeparator(const std::string& line);
// As above with the decimal separator given.
std::int32_t DetectSeparator(const std::string& line, const std::string& decimalSeparator);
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

// The object's Validate; `message` receives its Error.
bool ValidateItem(DataPartsLib::IValid& object, std::string& message);

// 2 for the second entry of the data-layout list, 0 otherwise.
std::int32_t DataTypeFromFormatList(int currentIndex);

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
