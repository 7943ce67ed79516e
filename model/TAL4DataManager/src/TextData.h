#pragma once
// Delimited text data: the file check and the reading of prepared rows.
//
// Prepared text has one record per line feed; its values are separated by
// single blanks or by one delimiter character. A line that holds nothing but
// blanks and delimiters is no record, in the check and in every parse alike.

#include "DataSetCommon.h"
#include "UserNumbers.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TAL4DataManager {

// The text of a data file, read-only: the file's bytes mapped in place
// (no copy, no fresh pages to fill) without its UTF-8 byte-order mark. A
// file with carriage returns, or one that cannot be mapped, is read into
// memory with every line end made a line feed instead. Raises as
// SharedFunctions::ReadTextFile raises.
class MappedText {
public:
    explicit MappedText(const std::string& path);
    ~MappedText();
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;

    std::string_view text() const { return text_; }

private:
    void* map_ = nullptr;
    std::size_t mapSize_ = 0;
    std::string owned_;
    std::string_view text_;
};

// The decimal separator of a data file's numbers, decided by the file
// itself: with the comma as separator the point; else the comma where
// values hold a comma that is no digit grouping and none a point, the point
// where values hold a point that is no digit grouping and none a comma. A
// file that could be read both ways (every point or every comma between
// groups of three digits: 1.234, 1,250), one that holds both marks and one
// that holds neither are left to the user's locale (0), as the user's
// regional settings decide a number's form. The labels row is not looked
// at. With no separator (-1) a line of several commas is a line of
// separators, no decimal comma. The check and both parses decide alike:
// from the file, or from a text whose line ends may or may not have been
// made alike.
class DecimalEvidence {
public:
    DecimalEvidence(std::int32_t separator, bool hasLabels) : separator_(separator), skipFirstLine_(hasLabels) {}
    // Whole lines of the text, in order (the first call's text starts it).
    void add(std::string_view lines);
    // Nothing more can change the verdict.
    bool settled() const { return comma_ && point_; }
    char mark() const;

private:
    void scan(std::string_view lines, char mark, bool& seen, bool& decimal) const;

    std::int32_t separator_;
    bool skipFirstLine_;
    bool comma_ = false, commaDecimal_ = false;  // a comma in a value; one that is no digit grouping
    bool point_ = false, pointDecimal_ = false;
};
char decimalMarkOf(std::string_view text, std::int32_t separator, bool hasLabels);
// The same for the file at path, read in blocks (0 when it cannot be read).
char decimalMarkOfFile(const std::string& path, std::int32_t separator, bool hasLabels);
// How a load names the decimal separator it read with, kept in the set's
// property "DecimalSeparator": "." or "," (the user's own where the file
// leaves it to the locale).
std::string decimalSeparatorText();

// Asks for large pages for a big block that is about to be filled: fewer
// page faults, which cost a good part of a large load. Only advice.
void adviseLargePages(void* data, std::size_t bytes);

// What the whole-text tests of a parse and the record count need to know
// of a text with one delimiter, found in one pass of 16 bytes at a time.
struct TextSurvey {
    // The first character that is another separator, as
    // SharedFunctions::FindForeignSeparator finds it, or npos.
    std::size_t firstForeign = std::string_view::npos;
    bool doubledFeeds = false;       // two line feeds in a row
    bool doubledDelimiters = false;  // the delimiter twice in a row
    bool feedThenDelimiter = false;  // a line after a line feed starts with the delimiter
    bool feedsThenValues = true;     // every line feed ends the text or comes before a character of a value
    std::int64_t lineFeeds = 0;

    // The records of body, as RecordCursor finds them, where body is the
    // surveyed text itself or, with afterFirstLine, what follows its first
    // line feed (all of it when it has none).
    std::int64_t records(std::string_view body, char delimiter, bool afterFirstLine) const;
};
TextSurvey surveyText(std::string_view text, char delimiter, std::int32_t separatorCode);

// The tests every parse makes of the whole text before it reads anything:
// a text that is empty or blank raises 41023, one without the separator's
// text 41012, one with a character that is another separator (a blank, a
// tab, a comma that is no decimal comma, a semicolon or a vertical bar)
// 41024 with the file check's description of the first such character
// (its line, or the labels row); the others have no description. The file
// check refuses the same texts first, with messages that say why.
void checkParseText(std::string_view text, std::int32_t separator, bool hasLabels,
                    const TextSurvey* survey = nullptr);
// Raises 41024 for the first character of text that is another separator
// than the one of code `separator`, as the file check describes it; text is
// the file's text (a mapped file's or a prepared one), which holds one.
[[noreturn]] void raiseForeignSeparator(std::string_view text, std::int32_t separator, bool hasLabels,
                                        std::size_t at = std::string_view::npos);

// A first data row or labels row split at the separator text as the file
// check splits it; with the blank as separator, runs of blanks are one
// separator and blanks at either end are none (fixed-width columns, as R's
// read.table and a whitespace separator in pandas read them).
std::vector<std::string> splitFirstRow(std::string_view row, const std::string& separator);
// The number of values of a first record as the parses count it against
// the labels: trimmed of blanks, split at the separator text (the blank as
// splitFirstRow takes it); 0 for a blank record.
std::int32_t valuesAtSeparators(std::string_view row, const std::string& separator);

// The labels a parse takes from a labels row: every separator text becomes
// a blank, runs of blanks shrink to one and the row is split at blanks
// without being trimmed first, so the empty first label of an index column
// (",a,b") counts (with the blank as separator the row is trimmed first); the character of code 5 stands for a blank in a label.
std::vector<std::string> labelsOfRow(std::string row, const std::string& separator);

// The records of text, one after the other: a line (up to a line feed) is
// a record when it holds anything but blanks and the delimiter.
class RecordCursor {
public:
    RecordCursor(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}
    // The next record, or false after the last.
    bool next(std::string_view& line);
    // What follows the last record given.
    std::string_view rest() const { return text_.substr(std::min(at_, text_.size())); }

private:
    std::string_view text_;
    char delimiter_;
    std::size_t at_ = 0;
};

// A file read in blocks of whole lines through one buffer that is used
// again: on virtual machines the first touch of each page of a mapping
// costs more than the kernel's copy into a buffer that stays in the cache.
class LineBlocks {
public:
    explicit LineBlocks(const std::string& path);
    ~LineBlocks();
    LineBlocks(const LineBlocks&) = delete;
    LineBlocks& operator=(const LineBlocks&) = delete;

    bool readable() const { return fd_ >= 0 && !failed_; }
    // The block just given was the file's last.
    bool last() const { return ended_ && begin_ == end_; }
    // The next block: whole lines, the last one of the file without its
    // line feed if it has none; false after the last block or when reading
    // failed (readable() then says so). The file's byte-order mark is left
    // out. A block stays valid until the next call.
    bool next(std::string_view& block);

private:
    int fd_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool ended_ = false, failed_ = false, first_ = true;
};

// What a parse that reads a file in place needs to know of it, found by
// reading it in blocks: no answer when the file holds a carriage return,
// doubled line feeds or delimiters, starts with a line feed or a second
// byte-order mark, has its first record past the first block, or cannot be
// read (the parse then takes its other ways).
struct BlockSurvey {
    bool blank = true;  // nothing but blanks, tabs and line feeds
    bool holdsSeparator = false;
    bool holdsForeign = false;  // another separator character
    std::string firstLine;      // with its line feed, if it has one
    std::string firstRecord;    // of the text after the labels row, with labels
    std::int32_t columns = 1;   // SharedFunctions::CountColumns of that text
    std::int64_t records = 0;   // of that text
    bool lineStartsWithDelimiter = false;  // the first line or one after a line feed
};
std::optional<BlockSurvey> surveyInBlocks(const std::string& path, char delimiter, std::int32_t separatorCode,
                                          bool hasLabelsRow);

// The records of a file read in blocks, after its labels row with
// skipFirstLine.
class BlockRecords {
public:
    BlockRecords(const std::string& path, char delimiter, bool skipFirstLine)
        : file_(path), delimiter_(delimiter), skipFirstLine_(skipFirstLine)
    {
    }
    bool next(std::string_view& row);

private:
    LineBlocks file_;
    char delimiter_;
    bool skipFirstLine_;
    RecordCursor cursor_{std::string_view(), ' '};
};

// The number of records of text, as RecordCursor finds them: one pass of
// 16 bytes at a time while every line starts with a character of a value;
// a text with a line that starts with a blank or the delimiter (or is
// empty) is counted record by record instead.
std::int64_t countRecords(std::string_view text, char delimiter);

// The number of values of a record: trimmed of blanks and delimiters, split
// at each of them (two in a row give an empty value).
std::int32_t countValues(std::string_view row, char delimiter);

// What reading one record found wrong, first things first: another number
// of values than `columns`, else the first value that is empty or no number.
enum class RecordFault { None, Columns, Value };

// The one reader of records that the check and both parses share: splits a
// record (trimmed of blanks and delimiters, split at each of them) and reads
// its values into out, without allocating. On RecordFault::Value, field is
// the 0-based number of the value and value its text.
RecordFault readRecord(std::string_view row, char delimiter, std::int32_t columns,
                       const utility::UserNumbers& numbers, double* out, std::int32_t& field, std::string_view& value);

// Reads a record of `columns` values into out. Raises 41020 (another number
// of values) or 41011 (a value that is empty or no number), source "Parse",
// with the record's 1-based number in the description.
void parseRow(std::string_view row, char delimiter, std::int32_t columns, std::int32_t rowNumber,
              const utility::UserNumbers& numbers, double* out);

// Checks a delimited text file without loading it; raises the check's
// events through the hub and never raises itself.
bool checkDataFile(const std::string& path, bool hasLabels, std::int32_t separator, std::string& outMessage,
                   EventHub& hub);

// After a parse refused a record for its number of values (41020): the
// parses merge doubled separators, so an empty field between two (or one at
// an end of the record) looks like a missing value. When the records of the
// raw text, read as the check reads them, first go wrong at an empty field,
// raises 41011 "Sample <j> in row <i> is empty." (source "Parse") instead;
// otherwise returns, and the caller raises its error again. text: line ends
// made alike, no byte-order mark; the labels row first when hasLabels.
void raiseEmptyFieldIn(std::string_view text, char delimiter, bool hasLabels);
// The same for the file at path (nothing for separator -1).
void raiseEmptyFieldOf(const std::string& path, std::int32_t separator, bool hasLabels);
// Whether the text may hold an empty field of the delimiter (other than the
// blank): two delimiters in a row, or one at a line's start or end.
bool mayHoldEmptyField(std::string_view text, char delimiter);

}  // namespace TAL4DataManager
