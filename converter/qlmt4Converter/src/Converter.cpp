/*
 * Rewrites the contents of an older run file into a new run file that already exists, table by
 * table. Convert opens the older file's reader first, then the new file, and calls the five copy
 * steps inside one transaction. Each step reads whole older tables, turns column names into
 * positions and feeds prepared statements row by row. A value that does not fit raises an error,
 * which Convert turns into a rollback and a reason for the caller. The recomputation pass starts
 * only after the commit. The steps share the reader and the connection, and the function catalogue
 * is kept in the object once it has been read.
 */
#include "qlmt4Converter/Converter.h"

#include "Values.h"

#include "CoreUtility/CoreUtility.h"
#include "RunFileFormat/ParameterKeys.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qlmt4Converter {

namespace {

constexpr const char* kPasswordSetting = "OlderRunPassword";

std::string upper(std::string text)
{
    // The unsigned char parameter matters: std::toupper is undefined for negative values other
    // than EOF, which bytes of non-ASCII text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Builds text for error messages only; no SQL statement here is put together with it.
std::string quotedName(const std::string& text) { return "\"" + qlm::outsideText(text) + "\""; }

// The first RunParameters row of (namespace, element), compared exactly.
const std::vector<OlderValue>* findParameter(const OlderTable& parameters, const std::string& nameSpace,
                                             const std::string& element)
{
    const int ns = parameters.requireColumn("namespace");
    const int el = parameters.requireColumn("element");
    // Rows are tried in the reader's order, so with duplicates the first match wins. The
    // comparison respects case, unlike the lookup of the column names above.
    for (const auto& row : parameters.rows)
        if (textOf(row[static_cast<std::size_t>(ns)]) == nameSpace && textOf(row[static_cast<std::size_t>(el)]) == element)
            return &row;
    return nullptr;
}

// Reads a run parameter that the conversion cannot do without, from its intvalue column. A missing
// row, a value that gives no integer and one outside the 32-bit range all raise ErrBadValue, so
// callers get a usable std::int32_t or an exception. Zero and negative numbers pass.
std::int32_t requiredCount(const OlderTable& parameters, const std::string& nameSpace, const std::string& element)
{
    const auto* row = findParameter(parameters, nameSpace, element);
    const std::string key = nameSpace + "#" + element;
    if (!row)
        qlm::raise(ErrBadValue, kSource, "The older run file has no run parameter " + key + ".");
    const auto value = integerOf((*row)[static_cast<std::size_t>(parameters.requireColumn("intvalue"))]);
    // The range is tested on the 64-bit value, before the cast below could change it: 2147483648
    // is refused here instead of being narrowed.
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        qlm::raise(ErrBadValue, kSource, "The run parameter " + key + " of the older run file is not a whole number.");
    return static_cast<std::int32_t>(*value);
}

}  // namespace

// Maps an older data-set name to its current table, comparing exactly and with case; an unknown
// name gives an empty string, which callers must test. CopyDataSets puts the result into SQL text
// as it stands, so it has to remain one of these fixed names and never text taken from the file.
std::string dataSetTable(const std::string& olderName)
{
    if (olderName == "Training") return "TrainingSet";
    if (olderName == "Testing") return "TestingSet";
    if (olderName == "dsTimeSeriesTrainingSet") return "TimeSeriesTrainingSet";
    if (olderName == "dsTimeSeries") return "TimeSeries";
    if (olderName == "dsTimeSeriesTestingSet") return "TimeSeriesTestingSet";
    return {};
}

std::string Converter::OlderRunPassword() const
{
    // An optional, so a password set to an empty text still counts as set and the application
    // setting is not consulted. The catalogue path below differs: there an empty path means that
    // none was set.
    if (password_) return *password_;
    return TAL4objs::Utility::AppSetting(kPasswordSetting);
}

std::string Converter::CataloguePath() const
{
    if (!cataloguePath_.empty()) return cataloguePath_;
    // The parts are joined without a separator, so DataPath has to end with one.
    return TAL4objs::Utility::LocationsHelper()->DataPath() + "grammars/templates.xml";
}

// ---- Convert ----------------------------------------------------------------------------------

bool Converter::Convert(const std::string& pOldFilePath, const std::string& pNewFilePath, std::string& pError)
{
    // One Converter can run several conversions: the warning of the previous one must not show up
    // in this one, and the catalogue is read afresh in case its file has changed.
    warning_.clear();
    catalogue_.reset();
    std::shared_ptr<Vellumdb::IConnection> target;
    bool committed = false;
    // The one way out for errors up to the commit. It stores the reason first, then rolls back
    // before closing, and swallows what either of them throws so that a second failure can neither
    // replace the reason nor escape from Convert. When the error came before the connection was
    // made, target is null and there is nothing to undo.
    const auto fail = [&](const std::string& description) {
        pError = description;
        if (target) {
            try {
                // The depth is tested because the failure may have come before BeginTransaction,
                // for instance when Open was refused.
                if (!committed && target->TransactionDepth() > 0) target->Rollback();
            } catch (...) {
            }
            try {
                target->Close();
            } catch (...) {
            }
        }
        return false;
    };
    try {
        // The older file is opened and checked before the new one is touched, so a wrong password
        // or a foreign file ends the conversion without any connection to the new file.
        auto older = openOlderRun(pOldFilePath, OlderRunPassword());
        std::error_code ec;
        // With the error_code overload a file system error also answers false, so it ends in the
        // same ErrNewFile refusal instead of a filesystem exception.
        if (!std::filesystem::is_regular_file(pNewFilePath, ec))
            qlm::raise(ErrNewFile, kSource, "The new run file " + qlm::outsideText(pNewFilePath) + " does not exist.");
        target = connectionFactory_ ? connectionFactory_() : Vellumdb::createConnection();
        if (!target->Open(pNewFilePath))
            qlm::raise(ErrNewFile, kSource, "The new run file " + qlm::outsideText(pNewFilePath) + " cannot be opened.");
        // Everything up to Commit is one unit. The steps drop and empty tables before they fill
        // them, so a failure halfway would leave the new file without the template's rows if they
        // ran outside a transaction.
        target->BeginTransaction();
        CopyDataSets(*older, *target);
        CopyTemplateInfo(*older, *target);
        CopyFunctionSet(*older, *target);
        CopyRunParameters(*older, *target);
        CopyModels(*older, *target);
        target->Commit();
        committed = true;
        // The converted data are in the file: a close that fails now
        // changes nothing of that.
        try {
            target->Close();
        } catch (...) {
        }
    } catch (const qlm::Error& error) {
        return fail(error.description());
    } catch (const std::exception& error) {
        return fail(qlm::outsideText(error.what()));
    }
    // From here nothing can be rolled back: a false answer below leaves the converted data in the
    // new file. pError is written only on failure, so after a success it still holds what the
    // caller put there.
    std::string loadError;
    if (!UpdateConvertedRun(pNewFilePath, loadError)) {
        pError = loadError;
        return false;
    }
    return true;
}

// ---- data sets and labels ---------------------------------------------------------------------

void Converter::CopyDataSets(IOlderRunReader& older, Vellumdb::IConnection& target)
{
    const OlderTable labels = older.ReadTable("DataSetLabels");
    // The template's own labels go first, so the result holds the older file's labels alone.
    target.Execute("DELETE FROM DataSetLabels");
    {
        const auto setId = static_cast<std::size_t>(labels.requireColumn("setid"));
        const auto column = static_cast<std::size_t>(labels.requireColumn("column"));
        const auto label = static_cast<std::size_t>(labels.requireColumn("label"));
        auto insert = target.Prepare("INSERT INTO DataSetLabels (SetId, [column], label) VALUES (?, ?, ?)");
        for (const auto& row : labels.rows) {
            bindNumber(*insert, 1, row[setId], "DataSetLabels", "setid");
            bindNumber(*insert, 2, row[column], "DataSetLabels", "column");
            insert->bind(3, textOf(row[label]));
            insert->execute();
            insert->reset();
        }
    }

    const OlderTable sets = older.ReadTable("DataSets");
    const auto queryColumn = static_cast<std::size_t>(sets.requireColumn("query"));
    const auto nameColumn = static_cast<std::size_t>(sets.requireColumn("name"));
    for (const auto& set : sets.rows) {
        // A set without a stored query is passed over before its name is looked at, so even an
        // unknown name does no harm here.
        if (isNull(set[queryColumn])) continue;
        const std::string name = textOf(set[nameColumn]);
        const OlderTable records = older.RunStoredQuery(textOf(set[queryColumn]), name);
        // Two sets of the same name lead to the same table. The later one drops what the earlier
        // one wrote, so the last in reading order stays.
        const std::string table = dataSetTable(name);
        if (table.empty()) {
            // A set the current format has no table for: only an empty one
            // can be passed over.
            if (records.rows.empty()) continue;
            qlm::raise(ErrBadValue, kSource,
                       "The data set " + quotedName(name) + " of the older run file has no place in the current format.");
        }
        // The query decides the number of columns, and they are renamed d0, d1 and so on, so the
        // file's column names never enter the SQL. Two columns of Training give "CREATE TABLE
        // TrainingSet (d0 FLOAT, d1 FLOAT, row INTEGER PRIMARY KEY)" and "INSERT INTO TrainingSet
        // (d0, d1, row) VALUES (?, ?, ?)". The trailing ", " of each loop pass is what joins the
        // row column on.
        const std::size_t columns = records.columns.size();
        std::string create = "CREATE TABLE " + table + " (";
        std::string insertSql = "INSERT INTO " + table + " (";
        std::string values;
        for (std::size_t k = 0; k < columns; ++k) {
            create += "d" + std::to_string(k) + " FLOAT, ";
            insertSql += "d" + std::to_string(k) + ", ";
            values += "?, ";
        }
        create += "row INTEGER PRIMARY KEY)";
        insertSql += "row) VALUES (" + values + "?)";
        // The template may or may not hold the tables already.
        target.Execute("DROP TABLE IF EXISTS " + table);
        target.Execute("DROP TABLE IF EXISTS " + table + "Backup");
        target.Execute(create);
        std::string backup = create;
        // Replaces the first occurrence of the table name, the one right after CREATE TABLE, so
        // TrainingSet becomes TrainingSetBackup with the same columns. The backup table is created
        // but gets no records here.
        backup.replace(backup.find(table), table.size(), table + "Backup");
        target.Execute(backup);

        // Prepared only now because SQLite compiles a statement against existing tables, and this
        // one has just been created.
        auto insert = target.Prepare(insertSql);
        std::int64_t rowNumber = 0;
        for (const auto& record : records.rows) {
            for (std::size_t k = 0; k < columns; ++k) {
                // A value that gives no number, such as a text in a data column, fails the whole
                // conversion rather than being stored as zero or left out.
                const auto number = realOf(record[k], false);
                if (!number)
                    qlm::raise(ErrBadValue, kSource,
                               "The data set " + quotedName(name) + " cannot be converted: the value in record " +
                                   std::to_string(rowNumber + 1) + ", column " + quotedName(records.columns[k]) +
                                   " is not a number.");
                insert->bind(static_cast<int>(k) + 1, *number);
            }
            // Rows are numbered from 0 in the order the query returned them, while the message
            // above counts records from 1. With two data columns the row number is parameter 3.
            insert->bind(static_cast<int>(columns) + 1, rowNumber);
            insert->execute();
            insert->reset();
            ++rowNumber;
        }
    }
}

// ---- template information and function set ----------------------------------------------------

void Converter::CopyTemplateInfo(IOlderRunReader& older, Vellumdb::IConnection& target)
{
    const OlderTable info = older.ReadTable("TemplateInfo");
    const auto name = static_cast<std::size_t>(info.requireColumn("name"));
    const auto description = static_cast<std::size_t>(info.requireColumn("description"));
    target.Execute("DELETE FROM TemplateInfo");
    // The version is a fixed 4.0 whatever the older file says, since the rows now describe a run
    // in the current format.
    auto insert = target.Prepare("INSERT INTO TemplateInfo (name, description, version) VALUES (?, ?, '4.0')");
    for (const auto& row : info.rows) {
        insert->bind(1, textOf(row[name]));
        insert->bind(2, textOf(row[description]));
        insert->execute();
        insert->reset();
    }
}

// Maps a function's idx to its name and symbol, read from the FFnatives template on first use. The
// reference points into catalogue_, so it is valid only until setCataloguePath or the next Convert
// resets that. A failed read leaves catalogue_ unset, and the next call tries again.
const std::map<std::int64_t, std::pair<std::string, std::string>>& Converter::catalogue()
{
    if (catalogue_) return *catalogue_;
    const std::string path = CataloguePath();
    pugi::xml_document document;
    const pugi::xml_parse_result loaded =
        document.load_file(path.c_str(), pugi::parse_default & ~pugi::parse_doctype);
    if (!loaded)
        qlm::raise(ErrCatalogue, kSource,
                   "The function catalogue " + qlm::outsideText(path) + " cannot be read: " + loaded.description());
    std::map<std::int64_t, std::pair<std::string, std::string>> functions;
    for (const pugi::xml_node tpl : document.child("templates").children("template")) {
        if (std::string_view(tpl.attribute("name").value()) != "FFnatives") continue;
        for (const pugi::xml_node function : tpl.children("function")) {
            const auto idx = qlm::number::parseInteger(function.attribute("idx").value());
            // A function whose idx is not an integer is skipped, and emplace keeps the first entry
            // when an idx occurs twice.
            if (idx) functions.emplace(*idx, std::make_pair(function.attribute("name").value(),
                                                             function.attribute("symbol").value()));
        }
    }
    if (functions.empty())
        qlm::raise(ErrCatalogue, kSource,
                   "The function catalogue " + qlm::outsideText(path) + " has no template FFnatives.");
    catalogue_ = std::move(functions);
    return *catalogue_;
}

void Converter::CopyFunctionSet(IOlderRunReader& older, Vellumdb::IConnection& target)
{
    const OlderTable functions = older.ReadTable("FunctionSet");
    target.Execute("DELETE FROM FunctionSet");
    // Leaving before catalogue() means that a run without functions converts even where the
    // catalogue cannot be read.
    if (functions.rows.empty()) return;
    const auto& natives = catalogue();
    // The order is tied to the INSERT below and to the case numbers in the switch: entry i is
    // bound as parameter i + 1. The older "index" column, entry 0, goes into idx.
    const char* const columns[] = {"index",  "type",   "name",     "arity",    "selected",  "editable",
                                   "shortdef", "symbol", "weight", "itemtype", "paramlst", "definition"};
    std::size_t at[12];
    for (std::size_t i = 0; i < 12; ++i) at[i] = static_cast<std::size_t>(functions.requireColumn(columns[i]));
    auto insert = target.Prepare(
        "INSERT INTO FunctionSet (idx, type, name, arity, selected, editable, shortdef, symbol, weight, itemtype, "
        "paramlst, definition) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& row : functions.rows) {
        const auto index = integerOf(row[at[0]]);
        // Functions whose index is in the catalogue take their name and symbol from there; others,
        // and rows without a usable index, keep the older file's texts.
        const auto native = index ? natives.find(*index) : natives.end();
        for (std::size_t i = 0; i < 12; ++i) {
            const int position = static_cast<int>(i) + 1;
            const OlderValue& value = row[at[i]];
            switch (i) {
            case 2: insert->bind(position, native != natives.end() ? native->second.first : textOf(value)); break;
            case 7: insert->bind(position, native != natives.end() ? native->second.second : textOf(value)); break;
            case 6:
            case 10:
            case 11: insert->bind(position, textOf(value)); break;
            default: bindTyped(*insert, position, value); break;
            }
        }
        insert->execute();
        insert->reset();
    }
}

// ---- run parameters --------------------------------------------------------------------------

void Converter::CopyRunParameters(IOlderRunReader& older, Vellumdb::IConnection& target)
{
    const OlderTable parameters = older.ReadTable("RunParameters");
    const auto ns = static_cast<std::size_t>(parameters.requireColumn("namespace"));
    const auto el = static_cast<std::size_t>(parameters.requireColumn("element"));
    const auto valtype = static_cast<std::size_t>(parameters.requireColumn("valtype"));
    const auto intvalue = static_cast<std::size_t>(parameters.requireColumn("intvalue"));
    const auto floatvalue = static_cast<std::size_t>(parameters.requireColumn("floatvalue"));
    const auto longtext = static_cast<std::size_t>(parameters.requireColumn("longtextvalue"));
    // Only an UPDATE, unlike the other tables: the template decides which parameters exist. An
    // older parameter without a matching row there changes nothing, and a template row that the
    // older file lacks keeps its value.
    auto update = target.Prepare(
        "UPDATE RunParameters SET valtype = ?, intvalue = ?, floatvalue = ?, longtextvalue = ? "
        "WHERE namespace = ? AND element = ?");
    for (const auto& row : parameters.rows) {
        const std::string nameSpace = textOf(row[ns]);
        const std::string element = textOf(row[el]);
        // Rows of this element are left out in any letter case, so the new file keeps what the
        // template holds for it.
        if (upper(element) == "RTDATA") continue;
        const std::string key = nameSpace + "#" + element;
        const auto type = integerOf(row[valtype]);
        if (!type || *type < INT32_MIN || *type > INT32_MAX)
            qlm::raise(ErrBadValue, kSource,
                       "The run parameter " + qlm::outsideText(key) + " of the older run file has no type code.");
        // The type code names the one column that carries the value. That column must not be null,
        // while the other two may be and then get fillers. For example, a parameter whose type
        // selects Integer, with intvalue 7 and the rest null, is stored as 7, -1.0 and "--".
        const auto selected = RunFileFormat::columnOf(static_cast<std::int32_t>(*type));
        const auto missing = [&](const char* column) {
            qlm::raise(ErrBadValue, kSource,
                       "The run parameter " + qlm::outsideText(key) + " of the older run file has no value in " +
                           column + ", the column of its type " + std::to_string(*type) + ".");
        };
        update->bind(1, *type);
        // The columns the type code does not select hold the fillers when
        // the older file left them empty.
        if (isNull(row[intvalue])) {
            if (selected == RunFileFormat::ValueColumn::Integer) missing("intvalue");
            update->bind(2, std::int64_t{-1});
        } else {
            bindNumber(*update, 2, row[intvalue], "RunParameters", "intvalue of " + key);
        }
        if (isNull(row[floatvalue])) {
            if (selected == RunFileFormat::ValueColumn::Real) missing("floatvalue");
            update->bind(3, -1.0);
        } else {
            // A floatvalue that is present must be a number even when the type code selects
            // another column.
            const auto real = realOf(row[floatvalue], true);
            if (!real)
                qlm::raise(ErrBadValue, kSource,
                           "The run parameter " + qlm::outsideText(key) + " of the older run file has no number in "
                           "floatvalue.");
            update->bind(3, *real);
        }
        if (isNull(row[longtext])) {
            if (selected == RunFileFormat::ValueColumn::Text) missing("longtextvalue");
            update->bind(4, std::string_view("--"));
        } else {
            update->bind(4, textOf(row[longtext]));
        }
        update->bind(5, nameSpace);
        update->bind(6, element);
        update->execute();
        update->reset();
    }

    // The older linking-function codes are the operators' characters.
    target.Execute("UPDATE RunParameters SET intvalue = 0 WHERE intvalue = 43 AND namespace = 'set_gen' AND element = 'LinkingFunction'");
    // Together the four updates turn 43 into 0, 45 into 1, 42 into 2 and 47 into 3 ('+', '-', '*',
    // '/'). No result is itself one of the older codes, so a row changed by one update is not
    // caught by a later one.
    target.Execute("UPDATE RunParameters SET intvalue = 1 WHERE intvalue = 45 AND namespace = 'set_gen' AND element = 'LinkingFunction'");
    target.Execute("UPDATE RunParameters SET intvalue = 2 WHERE intvalue = 42 AND namespace = 'set_gen' AND element = 'LinkingFunction'");
    target.Execute("UPDATE RunParameters SET intvalue = 3 WHERE intvalue = 47 AND namespace = 'set_gen' AND element = 'LinkingFunction'");
    // A converted run evolves until the best fitness reaches the older run's
    // best maximum training fitness.
    target.Execute("UPDATE RunParameters SET intvalue = 3 WHERE namespace = 'run_status' AND element = 'EvolveUntil'");
    try {
        // BestOfRunTrainMaxFit (type 3) lives in intvalue, StopValue (type 5)
        // in floatvalue, the column its readers take it from.
        double maxFit = 0.0;
        // Runs after the loop above, so it sees the older run's value if the file had one. An
        // intvalue of 1000 becomes a StopValue of 1000.0; without such a row maxFit stays 0.0 and
        // that is written.
        auto found = target.Query(
            "SELECT intvalue FROM RunParameters WHERE namespace = 'run_status' AND element = 'BestOfRunTrainMaxFit'");
        if (!found->IsEOF()) maxFit = found->FieldAt(0).toDouble();
        target.Execute("UPDATE RunParameters SET floatvalue = ? WHERE namespace = 'run_status' AND element = 'StopValue'",
                       {qlm::Variant(maxFit)});
    } catch (const qlm::Error&) {
        // The stop value stays as the template or the older file had it.
    }
}

// ---- models ------------------------------------------------------------------------------------

void Converter::CopyModels(IOlderRunReader& older, Vellumdb::IConnection& target)
{
    const OlderTable parameters = older.ReadTable("RunParameters");
    // Both counts come from the older file's parameters, not from the new file, so this step does
    // not depend on CopyRunParameters having run. They are checked before any model table is
    // emptied.
    const std::int32_t genes = requiredCount(parameters, "set_gen", "Genes");
    const std::int32_t samples = requiredCount(parameters, "data", "train_Samples");

    const OlderTable models = older.ReadTable("Models");
    // The first six are bound as numbers in this order and Items, the seventh, as text; the order
    // has to match the INSERT into Models below.
    const char* const modelColumns[] = {"Id", "index", "Selected", "Tested", "Generation", "RndConstPerGene", "Items"};
    const char* const statColumns[] = {"testfitness",  "testmaxfitness",  "testrsquare",
                                       "trainfitness", "trainmaxfitness", "trainrsquare"};
    std::size_t m[7], s[6];
    for (std::size_t i = 0; i < 7; ++i) m[i] = static_cast<std::size_t>(models.requireColumn(modelColumns[i]));
    for (std::size_t i = 0; i < 6; ++i) s[i] = static_cast<std::size_t>(models.requireColumn(statColumns[i]));

    target.Execute("DELETE FROM Models");
    target.Execute("DELETE FROM ModelSizes");
    target.Execute("DELETE FROM ModelResults");
    target.Execute("DELETE FROM ModelStats");
    auto insertModel = target.Prepare(
        "INSERT INTO Models (Id, ModelIndex, Selected, Tested, Generation, RndConstPerGene, Items) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The two accuracies are fixed at 0.0 because the older columns read here hold none, so they
    // take no parameter.
    auto insertStats = target.Prepare(
        "INSERT INTO ModelStats (ModelId, TestAccuracy, TestFitness, TestMaxFitness, TestRSquare, TrainAccuracy, "
        "TrainFitness, TrainMaxFitness, TrainRSquare) VALUES (?, 0.0, ?, ?, ?, 0.0, ?, ?, ?)");
    auto insertSize = target.Prepare("INSERT INTO ModelSizes (ModelId, Gene, Size) VALUES (?, ?, 0)");
    auto insertResult = target.Prepare("INSERT INTO ModelResults (ModelId, Value) VALUES (?, 0.0)");
    for (const auto& row : models.rows) {
        const auto id = integerOf(row[m[0]]);
        if (!id) qlm::raise(ErrBadValue, kSource, "A model of the older run file has no number.");
        const std::string model = "model " + std::to_string(*id);
        for (std::size_t i = 0; i < 6; ++i) bindNumber(*insertModel, static_cast<int>(i) + 1, row[m[i]], "Models", model + " " + modelColumns[i]);
        insertModel->bind(7, textOf(row[m[6]]));
        insertModel->execute();
        insertModel->reset();

        insertStats->bind(1, *id);
        for (std::size_t i = 0; i < 6; ++i) {
            const auto value = realOf(row[s[i]], true);
            if (!value)
                qlm::raise(ErrBadValue, kSource,
                           "The " + std::string(statColumns[i]) + " of " + model + " of the older run file is not a number.");
            // Parameter 1 is the model's number, hence the shift by 2: trainfitness is entry 3 and
            // lands in parameter 5, TrainFitness.
            insertStats->bind(static_cast<int>(i) + 2, *value);
        }
        insertStats->execute();
        insertStats->reset();

        // One row of size 0 for each gene, numbered from 1, and below it one result of 0.0 for
        // each training sample. Two models with 3 genes and 100 samples give 6 size rows and 200
        // result rows. A count of zero or less adds none.
        for (std::int32_t g = 1; g <= genes; ++g) {
            insertSize->bind(1, *id).bind(2, g);
            insertSize->execute();
            insertSize->reset();
        }
        for (std::int32_t k = 1; k <= samples; ++k) {
            insertResult->bind(1, *id);
            insertResult->execute();
            insertResult->reset();
        }
    }

    const OlderTable constants = older.ReadTable("ModelRndConsts");
    const char* const constantColumns[] = {"ModelId", "index", "gene", "character", "value"};
    std::size_t c[5];
    for (std::size_t i = 0; i < 5; ++i) c[i] = static_cast<std::size_t>(constants.requireColumn(constantColumns[i]));
    target.Execute("DELETE FROM ModelRndConsts");
    auto insertConstant = target.Prepare(
        "INSERT INTO ModelRndConsts (ModelId, [index], [gene], [character], [value]) VALUES (?, ?, ?, ?, ?)");
    for (const auto& row : constants.rows) {
        // ModelId, index and gene are numbers; the character is bound as text and the value as a
        // real after its own check, since a constant without a number would alter the model.
        for (std::size_t i = 0; i < 3; ++i)
            bindNumber(*insertConstant, static_cast<int>(i) + 1, row[c[i]], "ModelRndConsts", constantColumns[i]);
        insertConstant->bind(4, textOf(row[c[3]]));
        const auto value = realOf(row[c[4]], true);
        if (!value)
            qlm::raise(ErrBadValue, kSource, "A random constant of the older run file has no value.");
        insertConstant->bind(5, *value);
        insertConstant->execute();
        insertConstant->reset();
    }
}

}  // namespace qlmt4Converter
