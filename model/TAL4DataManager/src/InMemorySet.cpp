/*
 * Keeps a data set in memory as one row-major vector of doubles, with the value of a column and
 * row at row * itemColumns_ + column. Text arrives in blocks, in place or as a prepared copy, and
 * these ways meet in loadCountedRecords, where the first record fixes the column count, handlers
 * may cancel, and the rows are parsed in order. FillRows takes ready numbers through the same
 * events. The time-series layout rebuilds the records from the first column and puts the testing
 * samples into extra_, from where SetData of another set can take them.
 */
#include "InMemorySet.h"

#include <optional>

#include "EventArgs.h"
#include "SharedFunctions.h"
#include "TextData.h"
#include "TimeSeriesLayout.h"
#include "UserNumbers.h"
#include "TAL4Utilities/StringShared.h"
#include "qlm/Error.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace TAL4DataManager {

using TALInterfaces::IDataSetEvents;
using TALInterfaces::IParseEventArgs;

std::int32_t InMemorySet::Rows()
{
    // itemColumns_ is 0 after Reset, so an emptied set raises here, while a set with columns but
    // no rows answers 0.
    if (itemColumns_ <= 0) raiseBare(err::Rows);
    return rows_;
}

std::int32_t InMemorySet::Columns()
{
    // The count is worked out once and kept; -1 asks for it anew, as FormatDataAs does after
    // changing the layout. SetData stores 1 here although its rows may be wider, so this number
    // must not be used as the row stride of items_.
    if (columnCount_ == -1) {
        if (itemColumns_ <= 0) raiseBare(err::Columns);
        columnCount_ = itemColumns_;
    }
    return columnCount_;
}

void InMemorySet::Reset()
{
    items_.clear();
    // clear alone keeps the capacity; this asks for the memory of a large set to be given back.
    items_.shrink_to_fit();
    rows_ = 0;
    itemColumns_ = 0;
    labels_.clear();
    extra_.clear();
    extraRows_ = 0;
    extraColumns_ = 0;
    ResetProperties();
    // At -1 GetCurrentSample raises instead of reading.
    position_ = -1;
    hasLabels_ = false;
    setType_ = 1000;
    dirty_ = false;
    extraExists_ = false;
    ready_ = false;
}

// The decimal mark scope has to stay open around parseFile, because ParseString asks whether one
// is open and then keeps the file's choice. After a RowColumns failure the file is examined once
// more for an empty field, which makes a clearer error; if that search returns, the first error
// goes on.
void InMemorySet::Parse(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels,
                        std::int32_t pSetType, std::int32_t pDataType)
{
    // The file's numbers decide its decimal separator, for every way below.
    const utility::DecimalMarkScope decimalMark(decimalMarkOfFile(pDataFilePath, pSeparator, pHasLabels));
    try {
        parseFile(pDataFilePath, pSeparator, pHasLabels, pSetType, pDataType);
    } catch (const qlm::Error& error) {
        // A record short of a value may hold an empty field instead.
        if (error.number() == err::RowColumns && pDataType != TALInterfaces::dtVariablesAlongLines)
            raiseEmptyFieldOf(pDataFilePath, pSeparator, pHasLabels);
        throw;
    }
}

// The way is chosen by surveying the file, and the chosen one ends the call: a failure inside it
// is reported through loadFailed and rethrown, not tried again by the next way. An empty path or a
// missing file raises before that, so no AfterDataLoad event is sent for it.
void InMemorySet::parseFile(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels,
                            std::int32_t pSetType, std::int32_t pDataType)
{
    ParseEventArgs e;
    e.setSource(pDataFilePath);
    e.setParseType(0);
    if (pDataFilePath.empty()) raiseBare(err::ItemAccess);
    if (!fileExists(pDataFilePath)) raiseBare(err::Labels);
    refuseUtf16File(pDataFilePath);
    // The file's own bytes are read in place when preparing them would not
    // change them: one separator character, no doubled separators or empty
    // lines, nothing to transpose. Anything else is prepared in a copy.
    char delimiter = 0;
    // A separator code that cannot be turned into text leaves delimiter at 0, which rules out both
    // direct ways. ParseString makes the same call inside its own try block, so the error is then
    // handled as a failed load.
    try {
        const std::string separator = SeparatorToString(pSeparator);
        if (separator.size() == 1) delimiter = separator.front();
    } catch (...) {
    }
    // First in blocks, read twice (once to survey and count, once for the
    // records), which costs less than touching a mapping of the file.
    std::optional<BlockSurvey> blocks;
    if (pSeparator != -1 && delimiter != 0 && pDataType != TALInterfaces::dtVariablesAlongLines)
        blocks = surveyInBlocks(pDataFilePath, delimiter, pSeparator, pHasLabels);
    if (blocks) {
        hasLabels_ = false;
        setType_ = pSetType;
        try {
            if (blocks->blank) raiseNoRecords(false);
            if (pHasLabels && blocks->records == 0) raiseNoRecords(true);
            if (!blocks->holdsSeparator) raiseNoSeparator();
            // The whole text is needed only for this error, so the file is mapped only in this
            // case.
            if (blocks->holdsForeign) raiseForeignSeparator(MappedText(pDataFilePath).text(), pSeparator, pHasLabels);
            const std::string separator(1, delimiter);
            // The properties come before saveLabels, which takes the separator from them and does
            // nothing without it.
            SetProperty(separator, "Separator");
            SetProperty(decimalSeparatorText(), "DecimalSeparator");
            if (pHasLabels) {
                saveLabels(blocks->firstLine);
                // Labels that fail the check leave hasLabels_ false, and loadCountedRecords then
                // makes default ones; the first line is still skipped as a labels row.
                hasLabels_ = SharedFunctions::LabelsAreValid(labels_);
            }
            BlockRecords records(pDataFilePath, delimiter, pHasLabels);
            loadCountedRecords(blocks->records, blocks->firstRecord, blocks->columns, separator, &e,
                               [&](std::string_view& row) { return records.next(row); });
        } catch (...) {
            loadFailed(&e);
            throw;
        }
        return;
    }
    const MappedText file(pDataFilePath);
    const std::string_view text = file.text();
    std::optional<TextSurvey> survey;
    // A byte order mark or a leading line feed would have to be removed first, so such a text goes
    // on to ParseString.
    if (pSeparator != -1 && delimiter != 0 && pDataType != TALInterfaces::dtVariablesAlongLines &&
        text.substr(0, 3) != "\xEF\xBB\xBF" && (text.empty() || text.front() != '\n'))
        survey = surveyText(text, delimiter, pSeparator);
    const bool inPlace = survey && !survey->doubledFeeds && !survey->doubledDelimiters;
    if (inPlace) {
        hasLabels_ = false;
        setType_ = pSetType;
        try {
            checkParseText(text, pSeparator, pHasLabels, &*survey);
            const std::string separator(1, delimiter);
            SetProperty(separator, "Separator");
            SetProperty(decimalSeparatorText(), "DecimalSeparator");
            if (pHasLabels) {
                saveLabels(text);
                hasLabels_ = SharedFunctions::LabelsAreValid(labels_);
            }
            loadRecords(text, separator, pHasLabels, &e, &*survey);
        } catch (...) {
            loadFailed(&e);
            throw;
        }
        return;
    }
    // ParseString rewrites its text, so it gets a copy; passing e lets its events carry the file's
    // path.
    std::string copy(text);
    ParseString(copy, pSeparator, pHasLabels, pSetType, pDataType, &e);
}

// The text is changed in place, and the order of the steps matters. Line ends are made uniform
// before anything looks for line feeds, and data with variables along lines is transposed before
// the labels are taken from the first line. The labels are read before repeated separators are
// merged, since a;;b would become a;b and lose the place of the empty label.
void InMemorySet::ParseString(std::string& text, std::int32_t pSeparator, bool pHasLabels, std::int32_t pSetType,
                              std::int32_t pDataType, IParseEventArgs* e)
{
    hasLabels_ = false;
    setType_ = pSetType;
    // The text as it came, kept only when it may hold an empty field: the
    // merging below would make one a missing value.
    std::string raw;
    // Zero means that raw was not kept; the catch block below tests this before it searches raw.
    char rawDelimiter = 0;
    // A text of its own decides its decimal separator; one read from a file
    // takes what the file decided.
    std::optional<utility::DecimalMarkScope> decimalMark;
    try {
        SharedFunctions::DropByteOrderMark(text);
        SharedFunctions::NormalizeLineEnds(text);
        if (!utility::DecimalMarkScope::open()) decimalMark.emplace(decimalMarkOf(text, pSeparator, pHasLabels));
        if (pSeparator == -1) SharedFunctions::StripSeparators(text);
        checkParseText(text, pSeparator, pHasLabels);
        const std::string separator = SeparatorToString(pSeparator);
        if (separator.size() == 1 && pDataType != TALInterfaces::dtVariablesAlongLines &&
            mayHoldEmptyField(text, separator.front())) {
            raw = text;
            rawDelimiter = separator.front();
        }
        SetProperty(separator, "Separator");
        SetProperty(decimalSeparatorText(), "DecimalSeparator");
        if (pDataType == TALInterfaces::dtVariablesAlongLines)
            text = TAL4Utilities::StringShared().TransformString(text, separator, TALInterfaces::dtVariablesAlongLines);
        if (pHasLabels) {
            saveLabels(text);
            hasLabels_ = SharedFunctions::LabelsAreValid(labels_);
        }
        SharedFunctions::CollapseRepeats(separator, text);
        SharedFunctions::CollapseRepeats("\n", text);
        std::string_view prepared = text;
        // A line feed left at the start would form an empty first line. With labels, loadRecords
        // would drop that line instead of the labels and then read the labels as numbers.
        if (!prepared.empty() && prepared.front() == '\n') prepared.remove_prefix(1);
        loadRecords(prepared, separator, pHasLabels, e);
    } catch (const qlm::Error& error) {
        // Handlers hear of the failure first, because raiseEmptyFieldIn may throw a clearer error
        // in place of this one.
        loadFailed(e);
        if (error.number() == err::RowColumns && rawDelimiter != 0) raiseEmptyFieldIn(raw, rawDelimiter, pHasLabels);
        throw;
    } catch (...) {
        loadFailed(e);
        throw;
    }
}

void InMemorySet::loadRecords(std::string_view text, const std::string& separator, bool hasLabelsRow,
                              IParseEventArgs* e, const TextSurvey* survey)
{
    if (hasLabelsRow) {
        const std::size_t end = text.find('\n');
        // A text with nothing but the labels line becomes empty here; its record count is then 0
        // and loadCountedRecords raises the error for it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }

    // The records are counted first and read in a second pass, one after
    // the other, without a list of them.
    const char delimiter = separator.empty() ? ' ' : separator.front();
    // The survey was made over the whole text, so it has to be told when the labels line has been
    // taken off.
    const auto recordCount = survey ? survey->records(text, delimiter, hasLabelsRow) : countRecords(text, delimiter);
    std::string_view firstRecord;
    // A cursor of its own reads the first record, so that the one handed on still starts at the
    // beginning.
    RecordCursor(text, delimiter).next(firstRecord);
    RecordCursor records(text, delimiter);
    loadCountedRecords(recordCount, firstRecord, SharedFunctions::CountColumns(text, separator), separator, e,
                       [&](std::string_view& row) { return records.next(row); });
}

// nextRecord must deliver the records in order, beginning with firstRecord, and recordCount must
// be their number, because the table is sized before any row is read.
void InMemorySet::loadCountedRecords(std::int64_t recordCount, std::string_view firstRecord, std::int32_t columns,
                                     const std::string& separator, IParseEventArgs* e,
                                     const std::function<bool(std::string_view&)>& nextRecord)
{
    const char delimiter = separator.empty() ? ' ' : separator.front();
    // With the blank as separator, blanks before the first value or after
    // the last are no fields.
    if (separator == " " && recordCount > 0) columns = valuesAtSeparators(firstRecord, separator);
    // Labels must exist before BeforeDataLoad, whose handlers are given the set itself, and before
    // the count check below.
    if (!hasLabels_) createLabels(columns);

    const auto rowCount = static_cast<std::int32_t>(recordCount);
    if (e) {
        e->setRows(rowCount);
        e->setColumns(columns);
    }
    hub_.raise([&](IDataSetEvents& s) { s.BeforeDataLoad(*this, e); });
    // A cancel here ends the load without an error or a further event; the caller is left with an
    // emptied set. Without e there is nothing to carry a cancel.
    if (e && e->Cancel()) {
        Reset();
        return;
    }

    const std::int32_t firstCount = recordCount == 0 ? 0 : valuesAtSeparators(firstRecord, separator);
    // Blank data fails before this: no record means the only line was the labels.
    if (recordCount == 0) raiseNoRecords(true);
    // Labels a, b, c over a first record 1, 2 compare 3 with 2 and raise the label error; created
    // labels lead to the row error instead.
    if (static_cast<std::size_t>(firstCount) != labels_.size()) {
        if (hasLabels_) raiseLabelCount(labels_.size(), static_cast<std::size_t>(firstCount), delimiter);
        // Without labels the columns were counted on the record itself:
        // it fails as the run-file parse fails it.
        qlm::raise(err::RowColumns, "Parse", "Row number 1 has an invalid number of columns.");
    }
    // The first record defines the columns; counted at its separators
    // it can still differ from them (blanks around it with the blank as
    // separator), and then it fails as the row it is.
    if (firstCount != columns) qlm::raise(err::RowColumns, "Parse", "Row number 1 has an invalid number of columns.");

    // Both factors are widened before multiplying: 100000 rows of 30000 columns make 3000000000
    // values, more than a 32-bit int holds.
    const std::size_t count = static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(firstCount);
    items_.clear();
    items_.shrink_to_fit();
    // reserve obtains the memory without filling it, so the advice about large pages is given
    // before assign writes the zeros. The assign fits the reserved size and therefore does not
    // move the block.
    items_.reserve(count);
    adviseLargePages(items_.data(), count * sizeof(double));
    items_.assign(count, 0.0);
    // The row count has to be set before raiseRecordEvents, whose loop runs up to rows_.
    rows_ = rowCount;
    itemColumns_ = firstCount;
    columnCount_ = firstCount;

    const utility::UserNumbers numbers;
    raiseRecordEvents(columns, e, [&](std::int32_t i) {
        // Rows are filled in order, once each; a file that lost records
        // since they were counted fails at the first one missing.
        std::string_view row;
        nextRecord(row);
        // Row i fills firstCount places from i * firstCount on: with 3 columns, row 2 fills items
        // 6 to 8. The row number passed counts from 1, as in the messages above.
        parseRow(row, delimiter, columns, i + 1, numbers,
                 items_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(firstCount));
    });
}

// Fills and announces one row at a time, so a handler can stop a long load early. True means that
// all rows were filled; false means that a handler cancelled and the set was emptied. An exception
// from fillRow passes through, and the caller's catch block deals with it.
template <typename FillRow>
bool InMemorySet::raiseRecordEvents(std::int32_t columns, IParseEventArgs* e, FillRow&& fillRow)
{
    RecordParsedEventArgs record;
    record.setColumns(columns);
    bool stopped = false;
    for (std::int32_t i = 0; i < rows_; ++i) {
        fillRow(i);
        // Without handlers nobody could stop the load, so the cost of an event for each row is
        // saved.
        if (!hub_.empty()) {
            record.setCurrent(i);
            hub_.raise([&](IDataSetEvents& s) { s.RecordParsed(record); });
            if (record.Cancel() || record.Error() >= 1) {
                stopped = true;
                break;
            }
        }
    }
    if (stopped) {
        // The set is emptied before anyone is told, so handlers do not meet half-filled rows. An
        // error code of 1 or more is raised and reaches the caller's catch block; a plain cancel
        // sends DataLoadCancelled and ends without an error.
        Reset();
        if (record.Error() >= 1) raiseBare(record.Error());
        hub_.raise([&](IDataSetEvents& s) { s.DataLoadCancelled(*this, e); });
        return false;
    }
    dirty_ = true;
    if (e) {
        e->setMessage("Data load succeded.");
        e->setRows(rows_);
    }
    hub_.raise([&](IDataSetEvents& s) { s.AfterDataLoad(*this, e); });
    ready_ = true;
    return true;
}

// Runs inside a catch block, before the error is rethrown. Success and failure send the same
// AfterDataLoad event, so a handler tells them apart by the message and the row count of 0. It is
// sent with raiseQuietly because an exception from a handler would replace the error being
// reported. The rows are not touched here.
void InMemorySet::loadFailed(IParseEventArgs* e)
{
    ready_ = false;
    if (e) {
        e->setMessage("Data load failed.");
        e->setRows(0);
    }
    hub_.raiseQuietly([&](IDataSetEvents& s) { s.AfterDataLoad(*this, e); });
}

// values holds the records one after the other and is taken by value, so a caller can move a large
// table in. An empty vector with a valid column count gives a set of 0 rows, whereas a parse
// without records raises.
void InMemorySet::FillRows(std::vector<double> values, std::int32_t columns, const std::vector<std::string>& labels,
                           std::int32_t pSetType, IParseEventArgs* e)
{
    hasLabels_ = false;
    setType_ = pSetType;
    // As a parse of blank-separated text would leave it.
    SetProperty(" ", "Separator");
    try {
        // columns is tested first, which keeps zero out of the division. With 3 columns, 7 values
        // leave 1 over and fail.
        if (columns < 1 || values.size() % static_cast<std::size_t>(columns) != 0)
            qlm::raise(err::RowColumns, "FillRows", "The records have an invalid number of columns.");
        const std::size_t rowCount = values.size() / static_cast<std::size_t>(columns);
        // rows_ is a 32-bit count, so more rows could not be represented.
        if (rowCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) raiseBare(err::TooManyRows);
        if (!labels.empty()) {
            if (labels.size() != static_cast<std::size_t>(columns)) raiseBare(err::LabelCount);
            labels_ = labels;
            for (std::string& label : labels_) std::replace(label.begin(), label.end(), '\x05', ' ');
            hasLabels_ = SharedFunctions::LabelsAreValid(labels_);
        }
        if (!hasLabels_) createLabels(columns);
        if (e) {
            e->setRows(static_cast<std::int32_t>(rowCount));
            e->setColumns(columns);
        }
        hub_.raise([&](IDataSetEvents& s) { s.BeforeDataLoad(*this, e); });
        if (e && e->Cancel()) {
            Reset();
            return;
        }
        items_ = std::move(values);
        rows_ = static_cast<std::int32_t>(rowCount);
        itemColumns_ = columns;
        columnCount_ = columns;
        raiseRecordEvents(columns, e, [&](std::int32_t i) {
            const double* row = items_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(columns);
            // NaN and infinity are refused. The test runs as each row is announced, so handlers
            // may already have seen the rows before the bad one; by then items_ holds the new
            // values, and the catch block has to drop them.
            for (std::int32_t j = 0; j < columns; ++j)
                if (!std::isfinite(row[j]))
                    qlm::raise(err::InvalidData, "FillRows",
                               "Row " + std::to_string(i + 1) + ", column " + std::to_string(j + 1) +
                                   " holds no number.");
        });
    } catch (...) {
        // Emptying comes first, so that the handlers called by loadFailed find no refused rows.
        Reset();
        loadFailed(e);
        throw;
    }
}

void InMemorySet::saveLabels(std::string_view text)
{
    const std::size_t end = text.find('\n');
    const std::string* separator = properties_.find("Separator");
    // Only a line ended by a line feed is taken, and only once the Separator property is set;
    // otherwise labels_ stays as it was.
    if (end == std::string_view::npos || !separator) return;
    labels_ = labelsOfRow(std::string(text.substr(0, end)), *separator);
}

// The last column is the dependent one and the others are numbered from 0: with prefix_ X, 3
// columns become X0, X1 and dependentName_. A single column is named Time Series, and 0 columns
// give no labels.
void InMemorySet::createLabels(std::int32_t columns)
{
    labels_.clear();
    for (std::int32_t c = 0; c < columns; ++c) {
        if (c < columns - 1)
            labels_.push_back(prefix_ + std::to_string(c));
        else
            labels_.push_back(columns == 1 ? "Time Series" : dependentName_);
    }
}

bool InMemorySet::FormatDataAs(std::int32_t pDataType)
{
    dirty_ = true;
    return guarded(err::FormatData, [&] {
        // For other data types the records stay as they are; the column count is taken anew and
        // default labels replace the present ones.
        if (pDataType != TALInterfaces::dtTimeSeries) {
            columnCount_ = -1;
            createLabels(Columns());
            return true;
        }
        const TimeSeriesShape shape = timeSeriesShape(properties_, Rows());
        // With no record to build, the answer is false and the rows and labels stay as they were.
        if (shape.records <= 0) return false;
        // Read before the layout changes, because the testing rows keep the old width.
        const std::int32_t columnsBefore = Columns();
        // Only the first column goes into the layout, since row * itemColumns_ is where a row
        // starts. The result is built beside items_, which must stay unchanged while the layout
        // reads it.
        TimeSeriesLayout layout = buildTimeSeriesLayout(
            shape, [&](std::int64_t row) { return items_[static_cast<std::size_t>(row) * static_cast<std::size_t>(itemColumns_)]; });

        // Nothing above changed the set; from here on nothing fails.
        if (shape.testingSamples > 0) {
            extraRows_ = shape.testingSamples;
            extraColumns_ = columnsBefore;
            // The samples go into the first column and the rest stays 0: samples 5, 6, 7 in 2
            // columns are stored as 5, 0, 6, 0, 7, 0.
            extra_.assign(static_cast<std::size_t>(extraRows_) * static_cast<std::size_t>(extraColumns_), 0.0);
            for (std::int32_t j = 0; j < extraRows_; ++j)
                extra_[static_cast<std::size_t>(j) * static_cast<std::size_t>(extraColumns_)] =
                    layout.testing[static_cast<std::size_t>(j)];
            extraExists_ = true;
        }
        items_ = std::move(layout.records);
        rows_ = shape.records;
        // An embedding of 4 gives records of 5 values.
        itemColumns_ = shape.embedding + 1;
        // The kept count belongs to the old layout; without -1 createLabels would get the wrong
        // number.
        columnCount_ = -1;
        createLabels(Columns());
        return true;
    });
}

double InMemorySet::GetItem(std::int32_t pColumn, std::int32_t pRow)
{
    // The limits are those of the stored table, not Columns(), which can be smaller after SetData.
    if (pColumn < 0 || pRow < 0 || pColumn >= itemColumns_ || pRow >= rows_) raiseBare(err::ItemAccess);
    return items_[static_cast<std::size_t>(pRow) * static_cast<std::size_t>(itemColumns_) +
                  static_cast<std::size_t>(pColumn)];
}

std::string InMemorySet::GetItemString(std::int32_t pColumn, std::int32_t pRow)
{
    // The upper limits are left to GetItem.
    if (pColumn < 0 || pRow < 0) raiseBare(err::ItemAccess);
    return utility::UserNumbers().write(GetItem(pColumn, pRow));
}

std::string InMemorySet::GetLabel(std::int32_t pColumn)
{
    if (pColumn < 0 || static_cast<std::size_t>(pColumn) >= labels_.size()) raiseBare(err::ItemAccess);
    return labels_[static_cast<std::size_t>(pColumn)];
}

void InMemorySet::SetLabels(std::string& pLabels)
{
    try {
        // saveLabels reads only up to a line feed, so one is added. An exception is swallowed here
        // and leaves hasLabels_ as it was.
        saveLabels(pLabels + "\n");
        hasLabels_ = true;
    } catch (...) {
    }
}

// Turns the extra rows of another set into this set's own data, as one visible column of testing
// samples. The type argument is not used, and an object lacking either interface changes nothing
// and raises no error.
void InMemorySet::SetData(const qlm::ObjectPtr& pObject, std::int32_t)
{
    auto set = qlm::query<TALInterfaces::IDataSet>(pObject);
    auto extra = qlm::query<TALInterfaces::IExtraSet>(pObject);
    if (!set || !extra) return;
    const std::int32_t rows = extra->ExtraRows();
    // A source may report 0 columns, as ExtraColumns below does when its set has none; the table
    // still needs one for the samples.
    const std::int32_t columns = std::max(extra->ExtraColumns(), 1);
    // The samples are gathered in a local table, so an error from GetExtraItem leaves this set
    // unchanged.
    std::vector<double> items(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0);
    for (std::int32_t r = 0; r < rows; ++r)
        items[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns)] = extra->GetExtraItem(0, r);
    items_ = std::move(items);
    rows_ = rows;
    itemColumns_ = columns;
    columnCount_ = 1;
    setType_ = TALInterfaces::dsTimeSeriesTestingSet;
    createLabels(1);
    ready_ = true;
}

bool InMemorySet::extremeRows(std::int32_t& rows)
{
    // An extreme needs at least one value, so 0 rows raise here, while Rows() would answer 0.
    if (itemColumns_ <= 0 || rows_ <= 0) raiseBare(err::Rows);
    rows = rows_;
    return true;
}

// Only the column is checked; row must lie between 0 and the count from extremeRows, less one.
bool InMemorySet::extremeValue(std::int32_t column, std::int32_t row, double& value)
{
    if (column < 0 || column >= itemColumns_)
        qlm::raise(qlm::errc::SubscriptOutOfRange, "InMemorySet", "Subscript out of range");
    value = items_[static_cast<std::size_t>(row) * static_cast<std::size_t>(itemColumns_) + static_cast<std::size_t>(column)];
    return true;
}

// Copies the row at position_ and moves on: with 2 rows, positions 0 and 1 answer true, and
// position 2 answers false without moving. sample must already have room for Columns() values; it
// is not resized, and elements beyond them keep their content.
bool InMemorySet::GetCurrentSample(std::vector<double>& sample)
{
    if (position_ == -1) raiseBare(err::IteratorNotReset);
    if (position_ >= rows_) return false;
    return guarded(err::Columns, [&] {
        const std::int32_t columns = Columns();
        if (sample.size() < static_cast<std::size_t>(columns) || columns > itemColumns_) raiseBare(err::Columns);
        const double* row = items_.data() + static_cast<std::size_t>(position_) * static_cast<std::size_t>(itemColumns_);
        std::copy(row, row + columns, sample.begin());
        // The position moves only after the copy, so a call that fails stays at the same row.
        ++position_;
        return true;
    });
}

std::int32_t InMemorySet::ExtraColumns()
{
    try {
        return Columns();
    } catch (...) {
        // A set without columns answers 0 here instead of passing on the error from Columns().
        return 0;
    }
}

double InMemorySet::GetExtraItem(std::int32_t pColumn, std::int32_t pRow)
{
    // After Reset both extents are 0, so each position raises.
    if (pColumn < 0 || pRow < 0 || pColumn >= extraColumns_ || pRow >= extraRows_) raiseBare(err::ItemAccess);
    return extra_[static_cast<std::size_t>(pRow) * static_cast<std::size_t>(extraColumns_) +
                  static_cast<std::size_t>(pColumn)];
}

void InMemorySet::SetExtraItem(std::int32_t pColumn, std::int32_t pRow, double pValue)
{
    // The table is not enlarged: only places that already exist in extra_ can be written.
    if (pColumn < 0 || pRow < 0 || pColumn >= extraColumns_ || pRow >= extraRows_) raiseBare(err::ItemAccess);
    extra_[static_cast<std::size_t>(pRow) * static_cast<std::size_t>(extraColumns_) +
           static_cast<std::size_t>(pColumn)] = pValue;
}

bool InMemorySet::Save(qlm::Variant&, qlm::Variant&)
{
    qlm::raise(err::NotImplemented, "IPersistable_Save", "NOT IMPLEMENTED");
}

// The vectors are copied whole, so later changes in one set do not reach the other. The clone
// continues at the same sample position, but event handlers and the dirty mark are not carried
// over.
std::shared_ptr<TALInterfaces::IDataSet> InMemorySet::Clone()
{
    auto clone = std::make_shared<InMemorySet>();
    clone->items_ = items_;
    clone->rows_ = rows_;
    clone->itemColumns_ = itemColumns_;
    clone->labels_ = labels_;
    clone->extra_ = extra_;
    clone->extraRows_ = extraRows_;
    clone->extraColumns_ = extraColumns_;
    clone->hasLabels_ = hasLabels_;
    clone->setType_ = setType_;
    clone->ready_ = ready_;
    clone->position_ = position_;
    clone->prefix_ = prefix_;
    clone->dependentName_ = dependentName_;
    // The clone's own properties are reset before those of this set are written; SetProperty takes
    // the value first and the key second.
    clone->ResetProperties();
    for (const auto& [key, value] : properties_.entries()) clone->SetProperty(value, key);
    return clone;
}

qlm::ObjectPtr InMemorySet::Clone(qlm::Variant& pNewType)
{
    // The other Clone returns the interface but makes an InMemorySet, so this cast succeeds. Only
    // the type number is then changed; the records are not rearranged for it.
    auto clone = std::dynamic_pointer_cast<InMemorySet>(Clone());
    clone->setType_ = pNewType.toInt32();
    return clone;
}

}  // namespace TAL4DataManager
