/*
 * Keeps a data set as a table in a run-file database and fills it from text files, from an
 * InMemorySet or from a table already stored there. Parse and Replace share loadFile, which reads
 * the file in blocks or as one mapped text; both ways end in loadCountedRecords, which announces
 * the load and hands the rows to rebuildTable. SetData and FormatDataAs use rebuildTable as well,
 * and table_ is replaced there only after the commit. Init or Load must supply an open connection
 * before rows or labels can be written, and callersConnection_ records whether Dispose may close
 * it.
 */
#include "DataSetLite.h"

#include "EventArgs.h"
#include "InMemorySet.h"
#include "SharedFunctions.h"
#include "TextData.h"
#include "TimeSeriesLayout.h"
#include "UserNumbers.h"
#include "TAL4Utilities/StringShared.h"
#include "qlm/Error.h"

#include <algorithm>
#include <cstring>

namespace TAL4DataManager {

using TALInterfaces::IDataSetEvents;

namespace {

// The SQL statements below spell this table name out themselves, so a new name has to be changed
// there too.
constexpr const char* kLabelsTable = "DataSetLabels";

void removeFirstLine(std::string& text)
{
    // Without a line feed the whole text counts as the first line and nothing remains.
    const std::size_t end = text.find('\n');
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
}

// Labels from a line of blank-separated texts; code 5 stands for a blank
// inside a label.
std::vector<std::string> labelsFromLine(std::string line)
{
    // Runs of blanks become one before the split, so that they do not produce empty labels.
    SharedFunctions::CollapseRepeats(" ", line);
    auto labels = splitText(trimBlanks(line), " ");
    // This has to follow the split: done earlier, a label holding code 5 would break into two.
    for (auto& label : labels) std::replace(label.begin(), label.end(), '\x05', ' ');
    return labels;
}

// The connection a stream argument holds, or null for a path.
std::shared_ptr<Vellumdb::IConnection> connectionOf(const qlm::Variant& stream)
{
    return stream.isObject() ? stream.as<Vellumdb::IConnection>() : nullptr;
}

// A blank inside a label is written as it stands, so the joined line cannot be split back into the
// same labels.
std::string joinLabels(const std::vector<std::string>& labels)
{
    std::string line;
    for (const auto& label : labels) line += (line.empty() ? "" : " ") + label;
    return trimBlanks(line);
}

}  // namespace

// Gate for the writers rebuildTable and writeStoredLabels: a missing connection and one that is
// not open (state other than 1) raise the same error number with different texts.
Vellumdb::IConnection& DataSetLite::requireStream() const
{
    if (!connection_) qlm::raise(err::Stream, kLibrarySource, "Stream not ready.");
    if (connection_->State() != 1) qlm::raise(err::Stream, kLibrarySource, "Stream not open.");
    return *connection_;
}

// ------------------------------------------------------------------ members

std::int32_t DataSetLite::Rows()
{
    return guarded(err::Rows, [&] {
        if (!table_) raiseBare(err::Rows);
        return table_->Rows();
    });
}

std::int32_t DataSetLite::Columns()
{
    return guarded(err::Columns, [&] {
        if (!table_) raiseBare(err::Columns);
        // The count is also kept in columnCount_, from which GetCurrentSample works without asking
        // the table again.
        columnCount_ = table_->Columns();
        return columnCount_;
    });
}

double DataSetLite::GetItem(std::int32_t pColumn, std::int32_t pRow)
{
    double value = 0;
    if (!table_ || !table_->GetValue(pColumn, pRow, value))
        qlm::raise(err::InvalidData, "GetItem", "Invalid Row or Column");
    return value;
}

std::string DataSetLite::GetItemString(std::int32_t pColumn, std::int32_t pRow)
{
    return guarded(err::ItemAccess, [&] { return utility::UserNumbers().write(GetItem(pColumn, pRow)); });
}

std::string DataSetLite::GetLabel(std::int32_t pColumn)
{
    return guarded(err::ItemAccess, [&] {
        // Stored labels are used while the column lies within them. A column outside them switches
        // hasLabels_ off, so later calls get generated names as well. With three columns and the
        // default names these are d0, d1 and D.V., the last column being the dependent variable.
        if (hasLabels_) {
            if (pColumn >= 0 && static_cast<std::size_t>(pColumn) < labels_.size())
                return labels_[static_cast<std::size_t>(pColumn)];
            hasLabels_ = false;
        }
        if (pColumn == Columns() - 1) return dependentName_;
        return prefix_ + std::to_string(pColumn);
    });
}

bool DataSetLite::extremeRows(std::int32_t& rows)
{
    if (!table_) return false;
    rows = Rows();
    return true;
}

bool DataSetLite::extremeValue(std::int32_t column, std::int32_t row, double& value)
{
    // table_ needs no test here: extremeRows has answered false without one, and the walk in the
    // base class then does not start.
    return table_->GetValue(column, row, value);
}

bool DataSetLite::GetCurrentSample(std::vector<double>& sample)
{
    // Position -1 means that no iteration has been started; ResetIterator or a successful Load
    // sets it to 0.
    if (position_ == -1) raiseBare(err::IteratorNotReset);
    return guarded(err::Columns, [&] {
        // Load and Clone leave the count at -1, and Columns fills it in as a side effect.
        if (columnCount_ == -1) Columns();
        // The caller supplies the room: the sample is not resized, and one longer than the column
        // count keeps its surplus values.
        if (sample.size() < static_cast<std::size_t>(columnCount_)) raiseBare(err::Columns);
        // A value that cannot be read ends the iteration with false. The position then stays where
        // it is, and the sample may already hold some values of that row.
        for (std::int32_t c = 0; c < columnCount_; ++c)
            if (!table_->GetValue(c, position_, sample[static_cast<std::size_t>(c)])) return false;
        ++position_;
        return true;
    });
}

std::int32_t DataSetLite::ExtraRows()
{
    // A missing or unreadable testing series counts as having no rows, so callers get 0 and no
    // error.
    try {
        return extra_ ? extra_->Rows() : 0;
    } catch (...) {
        return 0;
    }
}

std::int32_t DataSetLite::ExtraColumns()
{
    try {
        return extra_ ? extra_->Columns() : 0;
    } catch (...) {
        return 0;
    }
}

double DataSetLite::GetExtraItem(std::int32_t pColumn, std::int32_t pRow)
{
    double value = 0;
    if (!extra_ || !extra_->GetValue(pColumn, pRow, value)) raiseBare(err::ItemAccess);
    return value;
}

void DataSetLite::SetExtraItem(std::int32_t pColumn, std::int32_t pRow, double pValue)
{
    if (!extra_ || !extra_->PutValue(pColumn, pRow, pValue)) raiseBare(err::ItemAccess);
}

// --------------------------------------------------------------- the labels

std::vector<std::string> DataSetLite::readLabelsFromFile(const std::string& path) const
{
    try {
        const MappedText file(path);
        const std::string_view text = file.text();
        // loadFile stores the Separator property before it calls this; the label row is split by
        // that text.
        const std::string* separator = properties_.find("Separator");
        // Just the first line is copied out of the mapping. In a file without a line feed, find
        // gives npos and substr takes the whole text.
        return labelsOfRow(std::string(text.substr(0, text.find('\n'))), separator ? *separator : std::string());
    } catch (...) {
        raiseBare(err::Labels);
    }
}

void DataSetLite::readStoredLabels()
{
    try {
        labels_.clear();
        labelsLine_.clear();
        // Reset before the table is looked for, so that a run file without a labels table leaves
        // the set unlabelled and not with labels from an earlier load.
        hasLabels_ = false;
        if (!connection_->TableExists(kLabelsTable)) return;
        // The order matters: a label's index in labels_ serves as its column number in GetLabel.
        auto reader = connection_->ExecuteReader(
            "SELECT label FROM DataSetLabels WHERE SetId = ? ORDER BY [column];", {qlm::Variant(setType_)});
        while (reader->Read()) labels_.push_back(reader->GetTextAt(0));
        hasLabels_ = !labels_.empty();
        labelsLine_ = joinLabels(labels_);
    } catch (...) {
        raiseBare(err::StoredLabels);
    }
}

void DataSetLite::writeStoredLabels(const std::vector<std::string>& labels)
{
    try {
        auto& connection = requireStream();
        // SetLabels and Save call this on its own, but loadCountedRecords calls it while
        // rebuildTable's transaction is open, so TransactionScope has to work nested.
        TransactionScope transaction(connection);
        connection.Execute("CREATE TABLE IF NOT EXISTS DataSetLabels (SetId INTEGER, [column] INTEGER, label TEXT);");
        // Clears this set type's labels first, so that a shorter list leaves no old ones behind;
        // those of other set types stay.
        connection.Execute("DELETE FROM DataSetLabels Where SetId = ?;", {qlm::Variant(setType_)});
        auto insert = connection.Prepare("INSERT INTO DataSetLabels (SetId, [column], label) VALUES (?, ?, ?);");
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // Works on a copy, because the caller may still use its labels with code 5 in them.
            std::string label = labels[i];
            std::replace(label.begin(), label.end(), '\x05', ' ');
            insert->bind(1, setType_).bind(2, static_cast<std::int32_t>(i)).bind(3, label);
            insert->execute();
            // One prepared statement serves all labels and must be reset before it can be bound
            // and run for the next.
            insert->reset();
        }
        transaction.commit();
    } catch (...) {
        raiseBare(err::StoredLabels);
    }
}

void DataSetLite::SetLabels(std::string& pLabels)
{
    try {
        // The labels are stored first and taken into the members afterwards, so labels_ does not
        // change when storing fails. The failure is not raised; it shows as hasLabels_ being
        // false.
        auto labels = labelsFromLine(pLabels);
        writeStoredLabels(labels);
        labels_ = std::move(labels);
        labelsLine_ = joinLabels(labels_);
        hasLabels_ = true;
    } catch (...) {
        hasLabels_ = false;
    }
}

// ------------------------------------------------------------- loading rows

bool DataSetLite::rebuildTable(std::int32_t setType, std::int32_t columns,
                               const std::function<bool(TableLite&)>& fill, const std::function<void()>& alsoWrite)
{
    // Builds a new table beside the current one and swaps it in at the end. The connection and the
    // column limit are checked before the transaction starts, so a refusal there has changed
    // nothing.
    auto& connection = requireStream();
    TableLite::checkColumnLimit(connection, columns);
    auto table = std::make_shared<TableLite>();
    table->Init(connection_);
    TransactionScope transaction(connection);
    table->Create(columns, setType, true);
    // A false from fill undoes the table's creation too, and table_ still points to the former
    // object. Callers learn of it from the return value, whereas other failures arrive as
    // exceptions.
    if (!fill(*table)) {
        transaction.rollback();
        return false;
    }
    // Runs inside the same transaction, so labels or a testing series are committed together with
    // the rows they belong to.
    if (alsoWrite) alsoWrite();
    transaction.commit();
    table_ = std::move(table);
    columnCount_ = table_->Columns();
    return true;
}

std::string_view DataSetLite::prepareFileText(std::string_view text, bool hasLabels, std::int32_t dataType,
                                             std::string& prepared, char& delimiter, std::optional<TextSurvey>& survey)
{
    const std::string separator = properties_.get("Separator");
    // One pass finds what the tests below ask of the whole text.
    std::optional<TextSurvey> surveyed;
    // The survey works with a one-character separator; for other separators it stays empty, which
    // also rules out reading the file's bytes in place below.
    if (separator.size() == 1) surveyed = surveyText(text, separator.front(), separatorCode_);
    // The in-memory parse's tests of the whole text: a decimal comma in a
    // file separated by semicolons under a point locale is refused, never
    // read as a thousand times the value.
    checkParseText(text, separatorCode_, hasLabels, surveyed ? &*surveyed : nullptr);
    // The file's own bytes serve when preparing them would change nothing
    // but the separator: no doubled separators or line feeds, no line that
    // starts with a separator (or is empty), nothing to transpose.
    if (surveyed && dataType != TALInterfaces::dtVariablesAlongLines && !text.empty() &&
        text.front() != separator.front() && text.front() != '\n' && !surveyed->doubledFeeds &&
        !surveyed->doubledDelimiters && !surveyed->feedThenDelimiter) {
        // From here the text is a view into the mapped file, with the label row cut off at the
        // front and nothing copied.
        delimiter = separator.front();
        if (hasLabels) {
            const std::size_t end = text.find('\n');
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
        // Handing the survey back lets loadPreparedText count records from it. On the other path
        // it stays empty, since the prepared text no longer matches what was surveyed.
        survey = surveyed;
        return text;
    }
    prepared.assign(text);
    // The copy has its separators turned into blanks, whatever the file used.
    delimiter = ' ';
    // Transposing comes first because it needs the file's own separator, which the next step
    // replaces.
    if (dataType == TALInterfaces::dtVariablesAlongLines)
        prepared = TAL4Utilities::StringShared().TransformString(prepared, separator, TALInterfaces::dtVariablesAlongLines);
    // For example \"1;2;;3\" becomes \"1 2  3\" here and \"1 2 3\" once repeats are merged. The
    // empty field is gone, so the record is one value short of a four-column table.
    if (!separator.empty() && separator != " ") replaceAll(prepared, separator, " ");
    if (hasLabels) removeFirstLine(prepared);
    // Doubled separators merge, as the file check merges them.
    SharedFunctions::CollapseRepeats(" ", prepared);
    SharedFunctions::CollapseRepeats("\n", prepared);
    SharedFunctions::CleanText(prepared);
    return prepared;
}

bool DataSetLite::loadPreparedText(std::string_view text, char delimiter, TALInterfaces::IParseEventArgs& e,
                                   const std::optional<std::vector<std::string>>& labels,
                                   const std::optional<std::vector<std::string>>& labelsToWrite,
                                   const TextSurvey* survey, bool afterFirstLine)
{
    // afterFirstLine tells the survey that the text passed here lacks the label row that was part
    // of the surveyed text.
    const auto rows = static_cast<std::int32_t>(survey ? survey->records(text, delimiter, afterFirstLine)
                                                       : countRecords(text, delimiter));
    std::string_view first;
    // A cursor of its own reads the first record for the column count, so that the one below still
    // starts at the beginning. With no records, first stays empty.
    RecordCursor(text, delimiter).next(first);
    RecordCursor records{text, delimiter};
    return loadCountedRecords(rows, first, [&](std::string_view& record) { return records.next(record); }, delimiter,
                              e, labels, labelsToWrite);
}

// Common end of both reading ways; nextRecord must begin with the first record again, as first
// serves just to count columns. With semicolons \"1;2;3;\" has three separators and so gives four
// columns. Under the blank as separator, \" 1 2 3 \" gives three. False means that a handler
// cancelled; other failures are raised.
bool DataSetLite::loadCountedRecords(std::int32_t rows, std::string_view first,
                                     const std::function<bool(std::string_view&)>& nextRecord, char delimiter,
                                     TALInterfaces::IParseEventArgs& e,
                                     const std::optional<std::vector<std::string>>& labels,
                                     const std::optional<std::vector<std::string>>& labelsToWrite)
{
    // The columns are the fields of the first record, untrimmed: a
    // separator after its last value makes a column that no value fills,
    // and the record then fails as the in-memory parse fails it.
    // With the blank as the file's separator, blanks before the first value
    // or after the last are no fields.
    const std::int32_t columns =
        rows == 0 ? 0
        : separatorCode_ == 0
            ? valuesAtSeparators(first, " ")
            : 1 + static_cast<std::int32_t>(
                      std::count_if(first.begin(), first.end(), [&](char c) { return c == ' ' || c == delimiter; }));
    // The counts are set before the event, so handlers can decide on the real size while no table
    // has been touched yet.
    e.setRows(rows);
    e.setColumns(columns);
    hub_.raise([&](IDataSetEvents& s) { s.BeforeDataLoad(*this, &e); });
    if (e.Cancel()) return false;
    // Blank data fails before this: no record means the only line was the labels.
    if (rows == 0) raiseNoRecords(true);
    // Compared before rebuildTable, so a label row that does not fit the records costs no write.
    if (labels && labels->size() != static_cast<std::size_t>(columns))
        raiseLabelCount(labels->size(), static_cast<std::size_t>(columns), delimiter);
    // The result can be ignored, since this fill returns true or throws.
    rebuildTable(setType_, columns, [&](TableLite& table) {
        table.ParseArray(nextRecord, rows, columns, delimiter);
        return true;
    }, [&] {
        if (labelsToWrite) writeStoredLabels(*labelsToWrite);
    });
    return true;
}

void DataSetLite::loadFile(const std::string& path, std::int32_t separator, bool hasLabels, std::int32_t dataType,
                           bool storeLabels, TALInterfaces::IParseEventArgs& e)
{
    refuseUtf16File(path);
    // The separator code and both properties must be in place before anything is read: the label
    // reading and prepareFileText take the separator from there.
    separatorCode_ = separator;
    SetProperty(SeparatorToString(separator), "Separator");
    SetProperty(decimalSeparatorText(), "DecimalSeparator");
    std::optional<std::vector<std::string>> labels;
    if (hasLabels) {
        labels = readLabelsFromFile(path);
        // Labels that are not valid are dropped and the load goes on without them; hasLabels stays
        // true, so their row is still skipped as data. Replace passes storeLabels as false, which
        // keeps its labels unchecked and out of the run file.
        if (storeLabels && !SharedFunctions::LabelsAreValid(*labels)) labels.reset();
    }
    // Called after a load that returned true, so a cancelled or failed one leaves labels_ as it
    // was. Parse and Replace have already cleared hasLabels_ by then.
    const auto takeLabels = [&] {
        labels_ = *labels;
        labelsLine_ = joinLabels(labels_);
        hasLabels_ = true;
    };
    // A file read in place needs no mapping: its blocks are read twice,
    // once to survey and count, once for the records.
    const std::string separatorText = properties_.get("Separator");
    // Transposing needs the whole text at once, so data with variables along lines does not take
    // this way.
    if (separatorText.size() == 1 && dataType != TALInterfaces::dtVariablesAlongLines) {
        const char own = separatorText.front();
        const auto blocks = surveyInBlocks(path, own, separatorCode_, hasLabels);
        // When the survey gives no result or one of these conditions fails, the mapped way takes
        // over, where checkParseText judges the text and the copy can be prepared.
        if (blocks && !blocks->blank && blocks->holdsSeparator && !blocks->holdsForeign &&
            !blocks->lineStartsWithDelimiter) {
            BlockRecords records(path, own, hasLabels);
            if (loadCountedRecords(static_cast<std::int32_t>(blocks->records), blocks->firstRecord,
                                   [&](std::string_view& record) { return records.next(record); }, own, e, labels,
                                   storeLabels ? labels : std::nullopt) &&
                labels)
                takeLabels();
            // Returns after a cancel as well; going on would load the same file a second time
            // through the mapping.
            return;
        }
    }
    // The mapping and the prepared copy must both live until the load is done, because text is a
    // view into one of them.
    const MappedText file(path);
    std::string prepared;
    char delimiter = ' ';
    std::optional<TextSurvey> survey;
    const std::string_view text = prepareFileText(file.text(), hasLabels, dataType, prepared, delimiter, survey);
    if (loadPreparedText(text, delimiter, e, labels, storeLabels ? labels : std::nullopt, survey ? &*survey : nullptr,
                         hasLabels) &&
        labels)
        takeLabels();
}

void DataSetLite::Parse(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels,
                        std::int32_t pSetType, std::int32_t pDataType)
{
    // One argument object accompanies the whole load: loadCountedRecords adds rows and columns to
    // it, and the closing event carries the message.
    ParseEventArgs e;
    e.setSource(pDataFilePath);
    e.setParseType(0);
    hasLabels_ = false;
    if (pDataFilePath.empty()) raiseBare(err::ItemAccess);
    // The file's numbers decide its decimal separator, for every way below.
    const utility::DecimalMarkScope decimalMark(decimalMarkOfFile(pDataFilePath, pSeparator, pHasLabels));
    // Errors from here on are announced by AfterDataLoad before they are passed on; an empty path,
    // refused above, raises without an event.
    try {
        // Set before loading, because the new table and the stored labels are both filed under
        // setType_.
        setType_ = pSetType;
        try {
            loadFile(pDataFilePath, pSeparator, pHasLabels, pDataType, true, e);
        } catch (const qlm::Error& error) {
            // A record short of a value may hold an empty field instead.
            if (error.number() == err::RowColumns && pDataType != TALInterfaces::dtVariablesAlongLines)
                raiseEmptyFieldOf(pDataFilePath, pSeparator, pHasLabels);
            // Passes on other errors unchanged, and the record error too if raiseEmptyFieldOf
            // returns.
            throw;
        }
        dirty_ = true;
        e.setMessage("Data load succeded.");
        e.setRows(Rows());
        // An exception from a handler lands in the catch below and counts as a failed load,
        // although the new table is already in place.
        hub_.raise([&](IDataSetEvents& s) { s.AfterDataLoad(*this, &e); });
        ready_ = true;
    } catch (...) {
        ready_ = false;
        e.setMessage("Data load failed.");
        // Raised quietly so that a failing handler cannot take the place of the error rethrown
        // below.
        hub_.raiseQuietly([&](IDataSetEvents& s) { s.AfterDataLoad(*this, &e); });
        throw;
    }
}

// Exchanges the rows under the current set type and leaves ready_ alone. Subscribers get
// BeforeDataLoad here with no counts yet, and once more from loadCountedRecords when rows and
// columns are known; they can cancel at either point.
void DataSetLite::Replace(const std::string& pDataFilePath, std::int32_t pSeparator, bool pHasLabels)
{
    ParseEventArgs e;
    e.setSource(pDataFilePath);
    e.setParseType(0);
    hub_.raise([&](IDataSetEvents& s) { s.BeforeDataLoad(*this, &e); });
    if (e.Cancel()) return;
    // Comes after the cancel test, so a load refused at the first event keeps the present labels
    // in force.
    hasLabels_ = false;
    if (pDataFilePath.empty()) raiseBare(err::ItemAccess);
    const utility::DecimalMarkScope decimalMark(decimalMarkOfFile(pDataFilePath, pSeparator, pHasLabels));
    try {
        try {
            loadFile(pDataFilePath, pSeparator, pHasLabels, 0, false, e);
        } catch (const qlm::Error& error) {
            if (error.number() == err::RowColumns) raiseEmptyFieldOf(pDataFilePath, pSeparator, pHasLabels);
            throw;
        }
        dirty_ = true;
        e.setMessage("Data changing succeded.");
        e.setRows(Rows());
        hub_.raise([&](IDataSetEvents& s) { s.AfterDataLoad(*this, &e); });
    } catch (...) {
        e.setMessage("Data changing failed.");
        hub_.raiseQuietly([&](IDataSetEvents& s) { s.AfterDataLoad(*this, &e); });
        throw;
    }
}

void DataSetLite::SetData(const qlm::ObjectPtr& pObject, std::int32_t pSetType)
{
    // The cast gives null for any other kind of object, and the call then ends without an event or
    // an error.
    auto source = std::dynamic_pointer_cast<InMemorySet>(pObject);
    if (!source) return;
    const std::int32_t rows = source->Rows();
    const std::int32_t columns = source->Columns();
    ParseEventArgs e;
    e.setRows(rows);
    e.setColumns(columns);
    hub_.raise([&](IDataSetEvents& s) { s.BeforeDataLoad(*this, &e); });
    if (e.Cancel()) return;

    std::shared_ptr<TableLite> newExtra;
    // Copies straight from the source's value array; the stride is passed separately because it
    // need not equal the number of columns.
    const bool copied = rebuildTable(pSetType, columns, [&](TableLite& table) {
        return table.ParseDataSet(source->itemData(), rows, columns, static_cast<std::size_t>(source->itemStride()),
                                  [&](TALInterfaces::IRecordParsedEventArgs& record) {
                                      hub_.raise([&](IDataSetEvents& s) { s.RecordParsed(record); });
                                  });
    }, [&] {
        // The set's former table goes when the set changes its type.
        if (table_ && table_->Name() != TableLite::tableName(pSetType) && !table_->Name().empty()) {
            // The name test above keeps the new type's table out of this drop. Being inside the
            // transaction, the drop is undone with the rest if a later step fails.
            connection_->Execute("DROP TABLE IF EXISTS " + Vellumdb::quoteIdentifier(table_->Name()) + ";");
            connection_->Execute("DROP TABLE IF EXISTS " + Vellumdb::quoteIdentifier(table_->Name() + "Backup") + ";");
        }
        // Column 0 of the source's extra set is copied into a table of its own. It waits in
        // newExtra, so extra_ does not change before the commit.
        if (source->ExtraExists()) {
            std::vector<double> series(static_cast<std::size_t>(source->ExtraRows()));
            for (std::size_t r = 0; r < series.size(); ++r)
                series[r] = source->GetExtraItem(0, static_cast<std::int32_t>(r));
            newExtra = std::make_shared<TableLite>();
            newExtra->Init(connection_);
            newExtra->Create(1, TALInterfaces::dsTimeSeriesTestingSet, true);
            newExtra->ParseDoubleArray(series);
        }
    });
    // The rows were rolled back and no member has changed yet. Subscribers see the event marked as
    // cancelled before the error is raised.
    if (!copied) {
        e.setCancel(true);
        hub_.raise([&](IDataSetEvents& s) { s.AfterDataLoad(*this, &e); });
        raiseBare(err::CopyFailed);
    }

    properties_.clear();
    for (const auto& [key, value] : source->properties().entries()) properties_.set(key, value);
    hasLabels_ = source->HasLabels();
    setType_ = pSetType;
    separatorCode_ = -1;
    labelsLine_.clear();
    // Iteration over the former rows is void: GetCurrentSample raises until ResetIterator is
    // called.
    position_ = -1;
    dirty_ = true;
    if (newExtra) extra_ = std::move(newExtra);
    e.setMessage("Data load succeded.");
    e.setRows(Rows());
    hub_.raise([&](IDataSetEvents& s) { s.AfterDataLoad(*this, &e); });
    ready_ = true;
}

void DataSetLite::Clear()
{
    // A failing drop is swallowed so that the members below are reset in any case.
    try {
        if (table_ && connection_) {
            connection_->Execute("DROP TABLE IF EXISTS " + Vellumdb::quoteIdentifier(table_->Name()) + ";");
            connection_->Execute("DROP TABLE IF EXISTS " + Vellumdb::quoteIdentifier(table_->Name() + "Backup") + ";");
        }
    } catch (...) {
    }
    if (table_) table_->Dispose(true);
    ResetProperties();
    position_ = -1;
    labelsLine_.clear();
    hasLabels_ = false;
    separatorCode_ = -1;
    setType_ = 1000;
    // Must stay after ResetProperties, which sets dirty_ to true.
    dirty_ = false;
    ready_ = false;
}

// ------------------------------------------------------- the time series

bool DataSetLite::FormatDataAs(std::int32_t pDataType)
{
    // Set before any test, so the set counts as changed even if formatting fails or the data type
    // asks for nothing.
    dirty_ = true;
    return guarded(err::FormatData, [&] {
        if (pDataType != TALInterfaces::dtTimeSeries) return true;
        const TimeSeriesShape shape = timeSeriesShape(properties_, Rows());
        // The raw series must be a single column, so a set already turned into records of several
        // columns is refused.
        if (shape.records <= 0 || table_->Columns() != 1) raiseBare(err::FormatData);
        // The testing part is stored under that same set type, so such a set cannot split one off
        // from itself.
        if (shape.testingSamples > 0 && setType_ == TALInterfaces::dsTimeSeriesTestingSet) raiseBare(err::FormatData);
        const TableLite& series = *table_;
        // The layout is read completely into memory first, because rebuildTable then creates a
        // table for the same set type the series is read from.
        const TimeSeriesLayout layout = buildTimeSeriesLayout(shape, [&](std::int64_t row) {
            double value = 0;
            if (!series.GetValue(0, static_cast<std::int32_t>(row), value)) raiseBare(err::FormatData);
            return value;
        });
        // With an embedding of 4 a record is 5 values wide, and 5 is also the stride through
        // layout.records.
        const std::int32_t width = shape.embedding + 1;
        std::shared_ptr<TableLite> newExtra;
        rebuildTable(setType_, width, [&](TableLite& table) {
            return table.ParseDataSet(layout.records.data(), shape.records, width, static_cast<std::size_t>(width));
        }, [&] {
            // Without testing samples newExtra stays null and extra_ is left as it is. Otherwise
            // the testing table is written in the same transaction as the records.
            if (shape.testingSamples <= 0) return;
            newExtra = std::make_shared<TableLite>();
            newExtra->Init(connection_);
            newExtra->Create(1, TALInterfaces::dsTimeSeriesTestingSet, true);
            newExtra->ParseDoubleArray(layout.testing);
        });
        if (newExtra) extra_ = std::move(newExtra);
        return true;
    });
}

bool DataSetLite::ResetTimeSeries()
{
    try {
        if (!connection_ || !table_ || !connection_->TableExists("TestingSet")) return false;
        // A set that already uses the TestingSet table is refused, as it would be replaced by
        // itself.
        if (table_->Name() == "TestingSet" || table_->Name().empty()) return false;
        table_->backupAndReplaceWith("TestingSet");
        // The replacing table may have another width, so the kept count is renewed; UndoReset does
        // the same after restoring.
        columnCount_ = table_->Columns();
        return true;
    } catch (...) {
        return false;
    }
}

void DataSetLite::UndoReset()
{
    if (!table_) raiseBare(err::ItemAccess);
    if (table_->restoreBackup()) columnCount_ = table_->Columns();
}

void DataSetLite::ClearReset()
{
    if (!table_) raiseBare(err::ItemAccess);
    table_->ClearCopy();
}

// ---------------------------------------------------------------- lifecycle

qlm::Variant DataSetLite::Init(const qlm::VariantArray& params)
{
    auto connection = params.empty() ? nullptr : connectionOf(params[0]);
    // Passing the connection already held keeps it open; a different one, or none, closes and
    // releases the former.
    if (connection_ && connection_ != connection) {
        if (connection_->State() != 0) connection_->Close();
        connection_.reset();
    }
    connection_ = std::move(connection);
    // From now on the set counts as the connection's owner, and Dispose(true) closes it. Load and
    // Save mark a connection given to them as the caller's instead.
    callersConnection_ = false;
    setType_ = params.size() > 1 ? params[1].toInt32() : 0;
    return qlm::Variant(true);
}

bool DataSetLite::Load(qlm::Variant& pRunStream, qlm::Variant& pDataSetType)
{
    try {
        if (auto connection = connectionOf(pRunStream)) {
            // The former connection is closed just when it is another one, belongs to this set and
            // is not closed already.
            if (connection_ && connection_ != connection && !callersConnection_ && connection_->State() != 0)
                connection_->Close();
            connection_ = std::move(connection);
            callersConnection_ = true;
        } else {
            // An object that is not a connection yields an empty path and so ends in false on the
            // next line.
            const std::string path = pRunStream.isObject() ? std::string() : pRunStream.toText();
            if (path.empty() || !fileExists(path) || pDataSetType.isEmpty()) return false;
            auto own = Vellumdb::createConnection();
            // The new file is opened before the old connection is given up, so a failed open
            // leaves the set connected as before.
            if (!own->Open(path)) return false;
            if (connection_ && !callersConnection_ && connection_->State() != 0) connection_->Close();
            connection_ = std::move(own);
            callersConnection_ = false;
        }
        // A connection argument has been adopted by this point, even when the missing type makes
        // the answer false.
        if (pDataSetType.isEmpty()) return false;
        hasLabels_ = false;
        setType_ = pDataSetType.toInt32();
        auto table = std::make_shared<TableLite>();
        // Loaded into a local object, so a set type without a readable table leaves table_ as it
        // was.
        if (!table->load(connection_, setType_)) return false;
        table_ = std::move(table);
        // Makes GetCurrentSample ask for the new table's column count.
        columnCount_ = -1;
        extra_.reset();
        if (connection_->TableExists("TimeSeriesTestingSet")) {
            auto extra = std::make_shared<TableLite>();
            if (extra->load(connection_, TALInterfaces::dsTimeSeriesTestingSet)) extra_ = std::move(extra);
        }
        // Needs connection_ and setType_ as set above, since labels are looked up by set type.
        readStoredLabels();
        position_ = 0;
        dirty_ = false;
        return true;
    } catch (const qlm::Error& error) {
        // Damaged stored data is said, with its table, record and column:
        // the run must not open with it read as no numbers.
        if (error.number() == err::InvalidData && error.source() == "TableLite") throw;
        return false;
    } catch (...) {
        return false;
    }
}

bool DataSetLite::Save(qlm::Variant& pRunStream, qlm::Variant& pParams)
{
    if (!table_) return false;
    if (pParams.isEmpty()) raiseBare(err::ItemAccess);
    // Taken over before any writing, because writeStoredLabels files the labels under setType_.
    setType_ = pParams.toInt32();
    if (auto connection = connectionOf(pRunStream)) {
        connection_ = std::move(connection);
        callersConnection_ = true;
    } else {
        const std::string path = pRunStream.isObject() ? std::string() : pRunStream.toText();
        if (path.empty() || !fileExists(path))
            qlm::raise(err::ItemAccess, "IPersistable_Save", "Run path is empty or the file does not exist.");
    }
    qlm::Variant none;
    if (!table_->Save(none, none)) return false;
    if (extra_) extra_->Save(none, none);
    // This also stores labels that came from Replace, which does not write them itself.
    if (hasLabels_) writeStoredLabels(labels_);
    dirty_ = false;
    return true;
}

qlm::ObjectPtr DataSetLite::Clone(qlm::Variant& pNewSetType)
{
    try {
        const std::int32_t newType = pNewSetType.toInt32();
        // A clone under the same set type is refused with null, as is one of a set without a
        // table.
        if (newType == setType_ || !table_) return nullptr;
        auto clone = std::make_shared<DataSetLite>();
        clone->table_ = table_->cloneAs(newType);
        clone->labels_ = labels_;
        clone->labelsLine_ = labelsLine_;
        // The testing series is shared and not copied: a value changed with SetExtraItem in one
        // set shows in the other.
        clone->extra_ = extra_;
        clone->properties_ = properties_;
        clone->hasLabels_ = hasLabels_;
        clone->separatorCode_ = separatorCode_;
        clone->setType_ = newType;
        clone->position_ = position_;
        clone->dirty_ = dirty_;
        clone->ready_ = ready_;
        clone->prefix_ = prefix_;
        clone->dependentName_ = dependentName_;
        clone->connection_ = connection_;
        // The clone uses the same connection but does not own it, so disposing of the clone leaves
        // it open for the original.
        clone->callersConnection_ = true;
        clone->columnCount_ = -1;
        return clone;
    } catch (...) {
        return nullptr;
    }
}

void DataSetLite::Dispose(bool pIsDisposing)
{
    // The table goes first, while the connection it was given is still open.
    if (table_) table_->Dispose(pIsDisposing);
    // A connection that belongs to the caller stays open and referenced; one owned by the set is
    // closed if open and then released.
    if (pIsDisposing && connection_ && !callersConnection_) {
        if (connection_->State() == 1) connection_->Close();
        connection_.reset();
    }
}

}  // namespace TAL4DataManager
