#pragma once
// Text functions shared by the in-memory and the run-file data set, the
// library's error numbers and the last invalid position of the file check.

#include "CoreInterfaces/CoreInterfaces.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace TAL4DataManager {

inline constexpr const char* kLibrarySource = "TAL4DataManager";

namespace err {
inline constexpr std::int32_t Columns = 41000;
inline constexpr std::int32_t ItemAccess = 41001;
inline constexpr std::int32_t Rows = 41002;
inline constexpr std::int32_t TerminalCount = 41004;
inline constexpr std::int32_t UnknownProperty = 41005;
inline constexpr std::int32_t Labels = 41007;
inline constexpr std::int32_t FormatData = 41009;
inline constexpr std::int32_t IteratorNotReset = 41010;
inline constexpr std::int32_t InvalidData = 41011;
inline constexpr std::int32_t Separator = 41012;
inline constexpr std::int32_t LabelCount = 41013;
inline constexpr std::int32_t StoredLabels = 41014;
inline constexpr std::int32_t SameCloneType = 41015;
inline constexpr std::int32_t Stream = 41017;
inline constexpr std::int32_t TooManyRows = 41018;
inline constexpr std::int32_t CopyFailed = 41019;
inline constexpr std::int32_t RowColumns = 41020;
inline constexpr std::int32_t EmptyText = 41023;
inline constexpr std::int32_t ForeignSeparator = 41024;
inline constexpr std::int32_t NotImplemented = -10000;
}  // namespace err

// Raises a library error with the plain text of its number.
[[noreturn]] void raiseBare(std::int32_t number);
// The refusals that say more: the separator absent from the data (41012);
// no records after the labels or none at all (41023); labels against the
// first record's values, counted (41013).
[[noreturn]] void raiseNoSeparator();
// A file that starts with a UTF-16 byte-order mark; the parses refuse it
// (41011) and the check fails it, with this text.
inline constexpr const char* kUtf16Text = "The file is UTF-16 text: save it as UTF-8 (or plain) text.";
bool isUtf16File(const std::string& path);
void refuseUtf16File(const std::string& path);
[[noreturn]] void raiseNoRecords(bool hasLabels);
[[noreturn]] void raiseLabelCount(std::size_t labels, std::size_t values, char separator);

// Runs body; any failure inside becomes the member's own number.
template <class Body>
auto guarded(std::int32_t number, Body body) -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        raiseBare(number);
    }
}

namespace SharedFunctions {

// The whole file with every line end (CR LF, LF or a lone CR) as one LF
// and without a UTF-8 byte-order mark at its start.
std::string ReadTextFile(const std::string& path);
// Removes a UTF-8 byte-order mark from the start of the text, in place.
void DropByteOrderMark(std::string& text);
// Every line end of the text as one LF, in place.
void NormalizeLineEnds(std::string& text);
// The separator's text; any code outside -1..4 raises 41012.
std::string SeparatorToText(std::int32_t code);
// Runs of the token shrink to one token (nothing happens for an empty token).
void CollapseRepeats(std::string_view token, std::string& text);
// True when CollapseRepeats(c, text) would change the text.
bool HoldsDoubled(std::string_view text, char c);
// Removes tabs and ";", then the blank after each line feed, then empty
// lines, then line feeds at the start.
void CleanText(std::string& text);
// False when a label is numeric, or (after a critical message) when two
// labels are equal without regard to case.
bool LabelsAreValid(const std::vector<std::string>& labels);
// Whether LabelsAreValid would keep the labels, without a message.
bool LabelsAreKept(const std::vector<std::string>& labels);
std::int32_t CountColumns(std::string_view text, std::string_view separator);
bool HasForeignSeparator(std::string_view text, std::int32_t code);
// Where HasForeignSeparator finds its first character, or npos.
std::size_t FindForeignSeparator(std::string_view text, std::int32_t code);
// The characters HasForeignSeparator looks for with separator code `code`,
// at most five, into wanted; their number, or -1 for an invalid code.
int ForeignCharacters(std::int32_t code, char (&wanted)[5]);
bool DecimalIsComma();
bool ContainsSeparator(std::string_view text, std::int32_t code);
void StripSeparators(std::string& text);

// The prompt the library shows its messages through (LabelsAreValid's
// critical box); null, the default, is the utility library's display.
void SetPrompt(const std::shared_ptr<CoreInterfaces::IPrompt>& prompt);

}  // namespace SharedFunctions

// The last defect that the file check found in this thread (1-based; 0
// where nothing was written).
struct InvalidPositionRecord {
    std::int32_t column = 0;
    std::int32_t row = 0;
};
InvalidPositionRecord& lastInvalidPosition();

// True when a normal file (no folder) is at the path.
bool fileExists(const std::string& path);

// Text helpers.
std::string trimBlanks(std::string_view text);
std::vector<std::string> splitText(std::string_view text, std::string_view separator);
void replaceAll(std::string& text, std::string_view from, std::string_view to);
// At most `count` characters from the start, fit to be shown (control
// characters and bytes that are no UTF-8 replaced).
std::string firstCharacters(std::string_view text, std::size_t count);

}  // namespace TAL4DataManager
