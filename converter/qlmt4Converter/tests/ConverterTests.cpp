// The converter on older run files written with SQL: the five copy steps,
// their edge cases and mended faults, the one transaction, and the
// recomputation pass through the object model.

#include "OlderRunFile.h"

#include "qlmt4Converter/Converter.h"
#include "qlmt4Converter/OlderRunReader.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"
#include "qlm/NativeLibrary.h"
#include "qlm/NumberForm.h"
#include "RunFixture/RunFixture.h"
#include "TAL3FFRand.h"
#include "TAL4objs/Models.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QLocale>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using olderrun::q;

// The first column of every row of a query, as text ("NULL" for null).
std::vector<std::string> column(const std::string& path, const std::string& sql)
{
    // A query that does not prepare comes back as a single row starting with "error: ", so that a
    // mistake in a test's SQL shows up in the failed expectation rather than as an empty result.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::vector<std::string> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        out.push_back("error: " + std::string(sqlite3_errmsg(db)));
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            out.emplace_back(sqlite3_column_type(stmt, 0) == SQLITE_NULL ? "NULL" : text);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// Takes the doubles straight from SQLite, without a detour through text, so that comparisons are
// exact to the last bit. A query that fails gives an empty vector, and a null reads as 0.0.
std::vector<double> reals(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::vector<double> out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW) out.push_back(sqlite3_column_double(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// After the object model's save, models are found by their ModelIndex.
const std::string kSizesOf =
    "SELECT Size FROM ModelSizes s JOIN Models m ON s.ModelId = m.Id WHERE m.ModelIndex = ";
// The statement is left open at its end: the caller appends the ModelIndex, as in
// kStatsOf("TrainFitness") + "1".
std::string kStatsOf(const std::string& what)
{
    return "SELECT " + what + " FROM ModelStats s JOIN Models m ON s.ModelId = m.Id WHERE m.ModelIndex = ";
}

// "no row" keeps a missing row apart from a row that holds an empty string.
std::string one(const std::string& path, const std::string& sql)
{
    const auto all = column(path, sql);
    return all.empty() ? std::string("no row") : all.front();
}

class Converter : public ::testing::Test {
protected:
    // The converter fills an existing file, so each test starts from a copy of the conversion
    // template. Its bytes are kept so that a failed conversion can be shown to have changed
    // nothing. Without the template the assertion ends the set-up and the test body is not run.
    void SetUp() override
    {
        older_ = dir_.file("Orbits.evr");
        target_ = dir_.file("converted.evx");
        const std::string conversionTemplate =
            TAL4objs::Utility::LocationsHelper()->DataPath() + "templates/ConversionTemplate.db";
        ASSERT_TRUE(fs::exists(conversionTemplate)) << conversionTemplate;
        fs::copy_file(conversionTemplate, target_);
        templateBytes_ = qlmtest::readFile(target_);
    }

    bool convert(std::string& error)
    {
        const bool ok = converter_.Convert(older_, target_, error);
        warning_ = converter_.Warning();
        return ok;
    }
    // A copy step on its own, inside a transaction that is committed.
    template <class Step>
    void step(Step which)
    {
        // The older file is opened afresh for each step, so a test can change it between two steps
        // and the next one reads the new contents. The target is not reset: a later step works on
        // what the earlier ones committed.
        auto reader = qlmt4Converter::openOlderRun(older_, "");
        auto target = Vellumdb::createConnection();
        ASSERT_TRUE(target->Open(target_));
        target->BeginTransaction();
        (converter_.*which)(*reader, *target);
        target->Commit();
        target->Close();
    }
    template <class Step>
    std::string stepError(Step which)
    {
        // Gives the description of the error the step raised, or "no error" when it ran through
        // and was committed. Exceptions other than qlm::Error are let through and fail the test.
        try {
            step(which);
        } catch (const qlm::Error& error) {
            return error.description();
        }
        return "no error";
    }
    // Splits a key such as "set_gen#Head" at the hash into namespace and element. The value comes
    // back as text, so a real 1000 reads "1000.0" and an integer 4 reads "4".
    std::string parameter(const std::string& key, const char* valueColumn)
    {
        const auto hash = key.find('#');
        return one(target_, std::string("SELECT ") + valueColumn + " FROM RunParameters WHERE namespace = " +
                                q(key.substr(0, hash)) + " AND element = " + q(key.substr(hash + 1)));
    }

    qlmtest::TempDir dir_;
    std::string older_, target_, templateBytes_, warning_;
    qlmt4Converter::Converter converter_;
};

using Step = void (qlmt4Converter::Converter::*)(qlmt4Converter::IOlderRunReader&, Vellumdb::IConnection&);
// The five steps as member pointers, so that a test can run one on its own through step() or
// stepError() without the recomputation pass that follows a whole conversion.
constexpr Step kDataSets = &qlmt4Converter::Converter::CopyDataSets;
constexpr Step kTemplateInfo = &qlmt4Converter::Converter::CopyTemplateInfo;
constexpr Step kFunctionSet = &qlmt4Converter::Converter::CopyFunctionSet;
constexpr Step kRunParameters = &qlmt4Converter::Converter::CopyRunParameters;
constexpr Step kModels = &qlmt4Converter::Converter::CopyModels;

// Takes one run through the whole conversion and looks at the result twice: as raw tables, then
// through the object model that will open it later.
TEST_F(Converter, AFunctionFindingRunConvertsWholeAndOpensLikeACurrentRun)
{
    olderrun::write(older_, olderrun::functionFindingRun(12, true));
    // A successful conversion must leave the caller's error text alone, so it starts with a value
    // that would show any change.
    std::string error = "as passed";
    ASSERT_TRUE(convert(error)) << error;
    EXPECT_EQ(error, "as passed");
    EXPECT_EQ(warning_, "");

    // Data sets: d0 .. and the 0-based row, the numbers exactly as stored.
    EXPECT_EQ(reals(target_, "SELECT d0 FROM TrainingSet ORDER BY row"), reals(older_, "SELECT x FROM TrainData"));
    EXPECT_EQ(reals(target_, "SELECT d1 FROM TrainingSet ORDER BY row"), reals(older_, "SELECT y FROM TrainData"));
    EXPECT_EQ(column(target_, "SELECT row FROM TrainingSet ORDER BY row").front(), "0");
    // The backup twin of a data set is made along with it but holds no records.
    EXPECT_EQ(one(target_, "SELECT count(*) FROM TrainingSetBackup"), "0");
    EXPECT_EQ(one(target_, "SELECT count(*) FROM TestingSet"), "6");
    // The labels x and y are there twice, once for the training set and once for the testing set.
    EXPECT_EQ(column(target_, "SELECT label FROM DataSetLabels ORDER BY SetId, [column]"),
              (std::vector<std::string>{"x", "y", "x", "y"}));
    // Template information: the older rows only, all of version 4.0.
    EXPECT_EQ(column(target_, "SELECT name || '/' || version FROM TemplateInfo"),
              (std::vector<std::string>{"Function Finding/4.0"}));
    // Function set: the catalogue's names and symbols for its functions.
    EXPECT_EQ(column(target_, "SELECT name || ' ' || symbol FROM FunctionSet ORDER BY idx"),
              (std::vector<std::string>{"Addition +", "Subtraction -", "Multiplication *", "Division /"}));
    // Parameters: linking by addition, evolution until the older run's best
    // maximum fitness, RTDATA left out.
    EXPECT_EQ(parameter("set_gen#LinkingFunction", "intvalue"), "0");
    EXPECT_EQ(parameter("set_gen#Head", "intvalue"), "4");
    // EvolveUntil and StopValue belong together: 3 selects the stop at a maximum fitness, and
    // 1000.0 is that maximum, taken from the older run.
    EXPECT_EQ(parameter("run_status#EvolveUntil", "intvalue"), "3");
    EXPECT_EQ(parameter("run_status#StopValue", "floatvalue"), "1000.0");
    EXPECT_EQ(parameter("set_gop#Mutation", "floatvalue"), "0.1");
    EXPECT_NE(parameter("run_status#RTData", "longtextvalue"), "<chart/>");

    // The recomputation: gene sizes from the engine, the tested flag of the
    // model with a testing fitness.
    EXPECT_EQ(column(target_, kSizesOf + "2 ORDER BY Gene"),
              (std::vector<std::string>{"3", "3", "1"}));
    // Sizes other than 0 show that the recomputation reached this model too, since 0 is the
    // placeholder the copy step leaves for each gene.
    EXPECT_EQ(column(target_, kSizesOf + "1 ORDER BY Gene"),
              (std::vector<std::string>{"1", "1", "1"}));
    TAL4objs::Run run;
    ASSERT_TRUE(run.Load(target_, true));
    ASSERT_EQ(run.RunModels()->count(), 2);
    const auto best = run.RunModels()->CurrentModel();
    ASSERT_NE(best, nullptr);
    // The recomputation makes each model current in turn and has to put the run's own current
    // model back before saving, here model 2.
    EXPECT_EQ(best->Id(), 2);
    EXPECT_EQ(best->TrainingFitness(), 1000.0);
    // The copy does not bring this flag. It is set during the recomputation, which asks for both a
    // testing set and a testing fitness above 0.
    EXPECT_TRUE(best->IsTested(2));
    EXPECT_NE(run.GetDataSet(1), nullptr);
    EXPECT_NE(run.GetDataSet(2), nullptr);
    run.Dispose(true);
}

// Under a process and user locale whose decimal separator is a comma the
// numbers still go in exactly (none of them passes through text).
TEST_F(Converter, UnderACommaLocaleTheNumbersStayExact)
{
    // Copied into a string because the pointer refers to storage that the next setlocale call may
    // overwrite.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The decimal separator is checked as well as the name, because the test proves nothing unless
    // the active locale really writes a comma.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") || std::string(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_ALL, previous.c_str());
        // Where this variable is set, a missing locale fails the test instead of skipping it, so
        // the check cannot drop out unnoticed.
        if (std::getenv("QUILLMAR_REQUIRE_COMMA_LOCALE")) FAIL() << "no de_DE.UTF-8: scripts/setup generates it";
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    const QLocale previousDefault;
    // Qt keeps a default locale of its own besides that of the C library, so both are switched and
    // both are put back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The values need all their digits: 1.0000000000000002 is the next double above 1, and
    // 0.30000000000000004 is a neighbour of 0.3. One digit lost on the way would give another
    // double and fail the comparison.
    olderrun::write(older_, olderrun::functionFindingRun(12) + R"sql(
        UPDATE TrainData SET x = 0.1, y = 1.0000000000000002 WHERE rowid = 1;
        UPDATE RunParameters SET floatvalue = 0.30000000000000004 WHERE element = 'Mutation';
        UPDATE Models SET trainfitness = 123.456789012345678 WHERE Id = 1;
    )sql");
    std::string error;
    const bool ok = convert(error);
    // Both locales are restored before the first assertion, because a failed ASSERT leaves the
    // test at once and the tests after it would then run under the German settings.
    QLocale::setDefault(previousDefault);
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(reals(target_, "SELECT d0 FROM TrainingSet WHERE row = 0"), (std::vector<double>{0.1}));
    EXPECT_EQ(reals(target_, "SELECT d1 FROM TrainingSet WHERE row = 0"), (std::vector<double>{1.0000000000000002}));
    EXPECT_EQ(reals(target_, "SELECT floatvalue FROM RunParameters WHERE element = 'Mutation'"),
              (std::vector<double>{0.30000000000000004}));
    EXPECT_EQ(reals(target_, kStatsOf("TrainFitness") + "1"), (std::vector<double>{123.456789012345678}));
}

// Puts single quotes into text values of every table the steps copy by content: labels, template
// information, functions, models, constants and parameters. In the SQL below each quote is
// doubled, so 'it''s x' stands for it's x.
TEST_F(Converter, QuotesStayInsideTheirValues)
{
    olderrun::write(older_, olderrun::functionFindingRun() + R"sql(
        UPDATE DataSetLabels SET label = 'it''s x' WHERE [column] = 0;
        UPDATE TemplateInfo SET name = 'O''Brien''s', description = ''' quoted ''';
        INSERT INTO FunctionSet ([index], type, name, arity, selected, editable, shortdef, symbol, weight, itemtype,
          paramlst, definition) VALUES (900, 1, 'my''fn', 1, 1, 1, 'f''(a)', 'F''', 1, 2, 'a, ''b''',
          'function f(a) { return ''x''; }');
        INSERT INTO Models (Id, [index], Selected, Tested, Generation, RndConstPerGene, Items, testfitness,
          testmaxfitness, testrsquare, trainfitness, trainmaxfitness, trainrsquare)
          VALUES (9, 3, 0, 0, 1, 0, 'it''s '' all', 0, 0, 0, 0, 0, 0);
        INSERT INTO ModelRndConsts (ModelId, [index], gene, character, value) VALUES (9, 0, 1, '''?''', 0.25);
        INSERT INTO RunParameters (namespace, element, valtype, intvalue, floatvalue, longtextvalue)
          VALUES ('user''s', 'el''em', 8, -1, -1, 'a ''long'' text');
    )sql");
    // The parameters step updates rows the new file already has and adds none, so the row for this
    // key has to exist before the step runs.
    olderrun::exec(target_, "INSERT INTO RunParameters (namespace, element, elemtype, valtype, intvalue, floatvalue, "
                            "longtextvalue) VALUES ('user''s', 'el''em', '8', '8', -1, -1, '')");
    // The steps are run one by one instead of through convert, because the text put into Items is
    // no chromosome and the finished run could not be opened for the recomputation.
    for (Step s : {kDataSets, kTemplateInfo, kFunctionSet, kRunParameters, kModels}) step(s);
    EXPECT_EQ(one(target_, "SELECT label FROM DataSetLabels WHERE [column] = 0"), "it's x");
    EXPECT_EQ(one(target_, "SELECT name || '|' || description FROM TemplateInfo"), "O'Brien's|' quoted '");
    EXPECT_EQ(one(target_, "SELECT name || '|' || shortdef || '|' || symbol || '|' || paramlst || '|' || definition "
                           "FROM FunctionSet WHERE idx = 900"),
              "my'fn|f'(a)|F'|a, 'b'|function f(a) { return 'x'; }");
    EXPECT_EQ(one(target_, "SELECT Items FROM Models WHERE Id = 9"), "it's ' all");
    EXPECT_EQ(one(target_, "SELECT character FROM ModelRndConsts WHERE ModelId = 9"), "'?'");
    EXPECT_EQ(parameter("user's#el'em", "longtextvalue"), "a 'long' text");
}

// A data set is placed by its name and filled by its stored query. The cases are a filled set, an
// empty one, one without a query and one whose name is unknown.
TEST_F(Converter, DataSetsByTheirNames)
{
    // The query over Series returns all 3 records of its table, which is the most a stored query
    // may give. Two data sets read Blank, so its contents decide later whether the unknown set has
    // records.
    olderrun::write(older_, olderrun::functionFindingRun(5) + R"sql(
        CREATE TABLE Series (v REAL);
        INSERT INTO Series VALUES (1.5), (2.5), (4);
        CREATE TABLE Blank (a REAL, b REAL, c REAL);
        INSERT INTO DataSets (name, query) VALUES ('dsTimeSeries', 'SELECT v FROM Series');
        INSERT INTO DataSets (name, query) VALUES ('Testing', NULL);
        INSERT INTO DataSets (name, query) VALUES ('dsTimeSeriesTestingSet', 'SELECT a, b, c FROM Blank');
        INSERT INTO DataSets (name, query) VALUES ('Unknown', 'SELECT a FROM Blank');
    )sql");
    step(kDataSets);
    EXPECT_EQ(column(target_, "SELECT d0 FROM TimeSeries ORDER BY row"), (std::vector<std::string>{"1.5", "2.5", "4.0"}));
    EXPECT_EQ(column(target_, "SELECT row FROM TimeSeries ORDER BY row"), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(one(target_, "SELECT count(*) FROM TimeSeriesBackup"), "0");
    // An empty set: an empty table of its columns and an empty twin.
    EXPECT_EQ(one(target_, "SELECT count(*) FROM TimeSeriesTestingSet"), "0");
    // The query names three columns, so the twin gets d0, d1 and d2 plus the row number, although
    // there is no record to take them from.
    EXPECT_EQ(one(target_, "SELECT group_concat(name) FROM pragma_table_info('TimeSeriesTestingSetBackup')"),
              "d0,d1,d2,row");
    // A null query makes no table; an unknown name with no records is passed over.
    EXPECT_EQ(one(target_, "SELECT count(*) FROM sqlite_master WHERE name = 'TestingSet'"), "0");
    // The pattern also covers a backup twin, should one have been made for the unknown set.
    EXPECT_EQ(one(target_, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'Unknown%'"), "0");

    // Names are compared exactly, and an unknown set with records fails.
    olderrun::exec(older_, "INSERT INTO Blank VALUES (1, 2, 3)");
    // The new record also fills dsTimeSeriesTestingSet, which has a place, so the error has to
    // name the other set that reads the same table.
    EXPECT_EQ(stepError(kDataSets),
              "The data set \"Unknown\" of the older run file has no place in the current format.");
    // Blank is emptied again so that Unknown is passed over as before. The error can then come
    // only from the lower-case "training", whose query does return records.
    olderrun::exec(older_, "DELETE FROM Blank; UPDATE DataSets SET name = 'training' WHERE name = 'Training'");
    EXPECT_EQ(stepError(kDataSets),
              "The data set \"training\" of the older run file has no place in the current format.");
}

// Tries the kinds of value that are no number: a null, a text and a blob. The blob reaches the
// converter as a string of one zero byte, because the reader hands blobs over as strings.
TEST_F(Converter, ADataValueThatIsNoNumberNamesTheSetTheRecordAndTheColumn)
{
    struct Case {
        const char* value;
        const char* record;
    };
    for (const Case& c : {Case{"NULL", "3"}, Case{"'abc'", "3"}, Case{"x'00'", "3"}}) {
        SCOPED_TRACE(c.value);
        olderrun::write(older_, olderrun::functionFindingRun(5) +
                                    std::string("UPDATE TrainData SET y = ") + c.value + " WHERE rowid = 3;");
        // The record in the message counts from 1, so rowid 3 is record 3, unlike the row column
        // of the new file, which starts at 0.
        std::string error;
        EXPECT_FALSE(convert(error));
        EXPECT_EQ(error, std::string("The data set \"Training\" cannot be converted: the value in record ") + c.record +
                             ", column \"y\" is not a number.");
        // The unchanged bytes also matter to the loop: the next case converts into this same copy
        // without restoring it.
        EXPECT_TRUE(qlmtest::readFile(target_) == templateBytes_);
    }
}

// Covers which older parameters are taken over, which are dropped, which are replaced by fixed
// values, and how nulls are treated depending on the type of the parameter.
TEST_F(Converter, RunParametersAreUpdatedInPlace)
{
    // EvolveUntil gets 7 here to show that the step writes 3 whatever the older file says. The two
    // spellings of RTDATA show that it is left out regardless of case, and old_only is a parameter
    // the new file does not know.
    olderrun::write(older_, olderrun::functionFindingRun() + R"sql(
        UPDATE RunParameters SET intvalue = 45 WHERE element = 'LinkingFunction';
        UPDATE RunParameters SET intvalue = 7 WHERE element = 'EvolveUntil';
        INSERT INTO RunParameters (namespace, element, valtype, intvalue, floatvalue, longtextvalue)
          VALUES ('run_status', 'rtdata', 8, -1, -1, 'lower'), ('run_status', 'RtData', 8, -1, -1, 'mixed'),
                 ('old_only', 'Gone', 3, 5, -1, '--');
        UPDATE RunParameters SET floatvalue = NULL, longtextvalue = NULL WHERE element = 'Head';
    )sql");
    step(kRunParameters);
    EXPECT_EQ(parameter("set_gen#LinkingFunction", "intvalue"), "1");
    EXPECT_EQ(parameter("run_status#EvolveUntil", "intvalue"), "3");
    EXPECT_EQ(parameter("run_status#RTData", "longtextvalue"), "");
    // A parameter without a row in the new file is dropped silently; it is neither added nor an
    // error.
    EXPECT_EQ(one(target_, "SELECT count(*) FROM RunParameters WHERE namespace = 'old_only'"), "0");
    // A parameter the older file lacks keeps the template's values.
    EXPECT_EQ(parameter("set_ncs#NClbound", "floatvalue"), "0.0");
    // Nulls in the columns the type does not select become the fillers.
    EXPECT_EQ(parameter("set_gen#Head", "floatvalue"), "-1.0");
    EXPECT_EQ(parameter("set_gen#Head", "longtextvalue"), "--");
    // BestOfRunTrainMaxFit (intvalue) becomes StopValue (floatvalue).
    EXPECT_EQ(parameter("run_status#StopValue", "floatvalue"), "1000.0");

    struct Code {
        int older, converted;
    };
    // The codes 43, 45, 42 and 47 become 0, 1, 2 and 3, while other values pass unchanged, shown
    // by 0 and 10003. The target is not reset between the cases, so each run of the step has to
    // overwrite the value of the one before.
    for (const Code& c : {Code{43, 0}, Code{45, 1}, Code{42, 2}, Code{47, 3}, Code{0, 0}, Code{10003, 10003}}) {
        SCOPED_TRACE(c.older);
        olderrun::exec(older_, "UPDATE RunParameters SET intvalue = " + std::to_string(c.older) +
                                   " WHERE element = 'LinkingFunction'");
        step(kRunParameters);
        EXPECT_EQ(parameter("set_gen#LinkingFunction", "intvalue"), std::to_string(c.converted));
    }

    // A null in the column the type selects fails.
    olderrun::exec(older_, "UPDATE RunParameters SET floatvalue = NULL WHERE element = 'Precision'");
    // Type 5 selects floatvalue, so its null leaves the parameter without a value. The null
    // floatvalue of Head above was accepted because the type of Head selects intvalue.
    EXPECT_EQ(stepError(kRunParameters), "The run parameter set_ff#Precision of the older run file has no value in "
                                         "floatvalue, the column of its type 5.");
}

// Functions are matched with the catalogue by their index, not by their name. For a match the name
// and symbol come from the catalogue, while settings such as the weight stay as the older run had
// them.
TEST_F(Converter, FunctionsOfTheCatalogueTakeItsNamesAndSymbols)
{
    // Index 2 has the wrong name and symbol but a weight worth keeping, index 900 is a user's
    // function, and index 25 is called Sqr here but is Arccosine in the catalogue. Matching by
    // name would go wrong on the last.
    olderrun::write(older_, olderrun::functionFindingRun() + R"sql(
        UPDATE FunctionSet SET name = 'Mult', symbol = 'x', weight = 3 WHERE [index] = 2;
        INSERT INTO FunctionSet ([index], type, name, arity, selected, editable, shortdef, symbol, weight, itemtype,
          paramlst, definition) VALUES (900, 1, 'Wave', 1, 0, 1, 'w(a)', 'W', 2, 2, 'a', 'return Math.sin(a);');
        INSERT INTO FunctionSet ([index], type, name, arity, selected, editable, shortdef, symbol, weight, itemtype,
          paramlst, definition) VALUES (25, 0, 'Sqr', 1, 1, 0, '', 'sq', 1, 0, '', '');
    )sql");
    step(kFunctionSet);
    EXPECT_EQ(one(target_, "SELECT name || ' ' || symbol || ' ' || weight FROM FunctionSet WHERE idx = 2"),
              "Multiplication * 3");
    EXPECT_EQ(one(target_, "SELECT name || ' ' || symbol || ' ' || selected || ' ' || definition FROM FunctionSet "
                           "WHERE idx = 900"),
              "Wave W 0 return Math.sin(a);");
    EXPECT_EQ(one(target_, "SELECT name || ' ' || symbol || ' ' || arity FROM FunctionSet WHERE idx = 25"),
              "Arccosine Acos 1");

    // A catalogue that cannot be read fails the step, saying which.
    const std::string broken = dir_.file("templates.xml");
    // The elements are never closed, so the file exists and can be read but is not well-formed
    // XML.
    qlmtest::writeFile(broken, "<templates><template name='FFnatives'>");
    converter_.setCataloguePath(broken);
    // Only the start is compared, since the parser's own words follow it. rfind with position 0
    // can match nowhere but at the beginning.
    EXPECT_EQ(stepError(kFunctionSet).rfind("The function catalogue " + broken + " cannot be read: ", 0), 0u);
}

// Whatever version a row had, it ends as 4.0. The null description must arrive as an empty text:
// in SQL a null would turn the whole joined string into null, so "Second||4.0" proves that it did.
TEST_F(Converter, TemplateInformationBecomesVersion4)
{
    olderrun::write(older_, olderrun::functionFindingRun() +
                                "INSERT INTO TemplateInfo (name, description, version) VALUES ('Second', NULL, '2.5');");
    step(kTemplateInfo);
    EXPECT_EQ(column(target_, "SELECT name || '|' || description || '|' || version FROM TemplateInfo ORDER BY Id"),
              (std::vector<std::string>{"Function Finding|An older run|4.0", "Second||4.0"}));
}

// The copy step writes one size placeholder per gene and one result placeholder per training
// sample, with both counts taken from the run parameters. This goes from counts of 0 to real
// counts and then to input that has to fail.
TEST_F(Converter, ModelsWithoutGenesOrSamplesAndWithRandomConstants)
{
    olderrun::write(older_, olderrun::functionFindingRun() + R"sql(
        UPDATE RunParameters SET intvalue = 0 WHERE element IN ('Genes', 'train_Samples');
    )sql");
    // Counts of 0 are valid: the models themselves are copied and only the placeholder rows are
    // missing.
    EXPECT_EQ(stepError(kModels), "no error");
    EXPECT_EQ(one(target_, "SELECT count(*) FROM Models"), "2");
    EXPECT_EQ(one(target_, "SELECT count(*) FROM ModelSizes"), "0");
    EXPECT_EQ(one(target_, "SELECT count(*) FROM ModelResults"), "0");
    EXPECT_EQ(one(target_, "SELECT TrainAccuracy || ' ' || TestAccuracy || ' ' || TrainFitness FROM ModelStats "
                           "WHERE ModelId = 1"),
              "0.0 0.0 412.25");

    // With 3 genes and 12 samples each model now has to get 3 size rows and 12 result rows. The
    // constants are listed with model 2 first, to show that their order is kept.
    olderrun::exec(older_, R"sql(
        UPDATE RunParameters SET intvalue = 3 WHERE element = 'Genes';
        UPDATE RunParameters SET intvalue = 12 WHERE element = 'train_Samples';
        UPDATE Models SET RndConstPerGene = 2;
        INSERT INTO ModelRndConsts (ModelId, [index], gene, character, value)
          VALUES (2, 0, 1, '?', 0.1), (2, 1, 1, '?', -1.0000000000000002e-7), (1, 0, 3, '?', 12);
    )sql");
    step(kModels);
    EXPECT_EQ(one(target_, "SELECT count(*) FROM ModelSizes WHERE ModelId = 2"), "3");
    EXPECT_EQ(one(target_, "SELECT count(*) FROM ModelResults WHERE ModelId = 1"), "12");
    // Ordering by Id gives the order of insertion. The constant written as the integer 12 is read
    // back as the real 12.0, and the small negative one must keep all its digits.
    EXPECT_EQ(reals(target_, "SELECT value FROM ModelRndConsts ORDER BY Id"),
              (std::vector<double>{0.1, -1.0000000000000002e-7, 12.0}));
    EXPECT_EQ(one(target_, "SELECT RndConstPerGene FROM Models WHERE Id = 2"), "2");

    // No genes row, or a null fitness: the step fails.
    olderrun::exec(older_, "UPDATE Models SET trainrsquare = NULL WHERE Id = 2");
    EXPECT_EQ(stepError(kModels), "The trainrsquare of model 2 of the older run file is not a number.");
    // A missing row is treated differently from a count of 0. Model 2 still has its null
    // trainrsquare, so the new message also shows that the step looks for the gene count before it
    // gets to that value.
    olderrun::exec(older_, "DELETE FROM RunParameters WHERE element = 'Genes'");
    EXPECT_EQ(stepError(kModels), "The older run file has no run parameter set_gen#Genes.");
}

// A model with random constants, evolved by the engine with random constants
// in a current run and written out as an older run: its sizes come back
// from that engine, its constants stay.
TEST_F(Converter, ARandomConstantModelIsRecomputedByItsEngine)
{
    // Goes round in a circle: builds a current run, evolves it with the engine, writes the best
    // model out in the older layout, converts that file, and compares the result with the model it
    // came from.
    qlm::RunFixture current;
    // These settings are repeated further down as older run parameters. The two lists have to
    // agree, for instance on 20 chromosomes, head 4, 2 genes and 3 constants per gene, or the
    // recomputation would work on a run that does not match the evolved model.
    current.withEvolution(0, 20, 4, 2, 5)
        .set("set_ff#WithParsimony", "0")
        .set("set_ncs#NCuse", "1")
        .set("set_ncs#NCnumconsts", 3)
        .set("set_ncs#NClbound", 0.0)
        .set("set_ncs#NCubound", 10.0)
        .set("set_ncs#NCtype", 2)
        .set("set_ncs#NCmutation", 0.1)
        .set("set_ncs#NCdcMutation", 0.1)
        .set("data#UseTestSet", 0);
    // Functions 0 to 3 have to be the same ones that the older file lists by index below, as the
    // conversion takes their names and symbols from the catalogue.
    for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
        current.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
    qlm::RunFixture::Rows rows;
    std::string data = "CREATE TABLE TrainData (x REAL, y REAL);\n";
    for (int i = 1; i <= 20; ++i) {
        // The same points go into the current run and into the older TrainData table. For i = 1
        // the target is 3.75, and all targets are multiples of 0.25, which a double holds exactly.
        rows.push_back({double(i), 2.5 * i + 1.25});
        data += "INSERT INTO TrainData VALUES (" + std::to_string(i) + ", " + qlm::number::toTextExact(2.5 * i + 1.25) +
                ");\n";
    }
    current.trainingSet(rows);
    const std::string currentPath = dir_.file("current.evx");
    current.write(currentPath);
    TAL4objs::Run run;
    ASSERT_TRUE(run.Load(currentPath, true));
    // The engine is loaded at run time from the library folder, and its entry point is bound by
    // name into a typed function pointer. The library object has to outlive the calls made through
    // that pointer.
    const qlm::NativeLibrary engine(qlm::NativeLibrary::inLibraryFolder("TAL3FFRand"), "test");
    TAL3FFRand_EvolveMainFF* evolve = nullptr;
    engine.bind(evolve, "EvolveMainFF");
    const std::string history = dir_.file("history.bin");
    std::int32_t records = 0;
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    // Runs with a fixed seed in the environment, so that the evolution gives the same models each
    // time. The models are written to the history file, from which FromScratch loads them into the
    // run.
    const int status = evolve(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 8.0, 0, 3, 0, 0, 0,
                              currentPath.c_str(), history.c_str(), nullptr, nullptr, &records);
    ::unsetenv("QUILLMAR_ENGINE_SEED");
    ASSERT_EQ(status, 0);
    run.RunModels()->FromScratch(&run, history);
    const auto best = run.RunModels()->BestTrainingModel();
    ASSERT_NE(best, nullptr);
    // Two genes with three constants each make 6. With fewer, the comparison at the end would say
    // little about how constants are carried over.
    ASSERT_EQ(best->Constants().size(), 6u);

    std::string sql = data;
    // The settings of the evolved run, now as older parameters with their type numbers. The
    // linking function is given by its older code 43, which the conversion turns into 0.
    for (const auto& [key, type, value] :
         std::vector<std::tuple<std::string, int, std::string>>{{"set_gen#ProblemCategory", 2, "0"}, {"set_gen#Chromosomes", 3, "20"},
                                                                {"set_gen#Head", 3, "4"}, {"set_gen#Genes", 3, "2"},
                                                                {"set_gen#LinkingFunction", 3, "43"}, {"set_ff#ErrorType", 3, "5"},
                                                                {"set_ff#WithParsimony", 11, "'0'"}, {"set_ff#SelectionRange", 5, "100"},
                                                                {"set_ncs#NCuse", 11, "'1'"},
                                                                {"set_ncs#NCnumconsts", 3, "3"}, {"set_ncs#NClbound", 5, "0"},
                                                                {"set_ncs#NCubound", 5, "10"}, {"set_ncs#NCtype", 2, "2"},
                                                                {"data#train_Samples", 3, "20"}, {"data#train_TerminalCount", 3, "1"}})
        sql += olderrun::parameter(key, type, value);
    sql += "INSERT INTO TemplateInfo (name, description, version) VALUES ('Function Finding', '', '3.0');\n"
           "INSERT INTO DataSets (name, query) VALUES ('Training', 'SELECT x, y FROM TrainData');\n";
    // The name f and the symbol s are mere fillers: for these indexes the conversion takes both
    // from the catalogue.
    for (int idx = 0; idx < 4; ++idx)
        sql += "INSERT INTO FunctionSet ([index], type, name, arity, selected, editable, shortdef, symbol, weight, "
               "itemtype, paramlst, definition) VALUES (" + std::to_string(idx) + ", 0, 'f', 2, 1, 0, '', 's', 1, 0, '', '');\n";
    // The chromosome is taken as the object model writes it, and the fitness as exact text, so
    // nothing is rounded on the way into the older file. The testing figures are -1 because this
    // run has no testing set.
    sql += "INSERT INTO Models (Id, [index], Selected, Tested, Generation, RndConstPerGene, Items, testfitness, "
           "testmaxfitness, testrsquare, trainfitness, trainmaxfitness, trainrsquare) VALUES (1, 1, 1, 0, " +
           std::to_string(best->Generations()) + ", 3, " + q(best->ToItemString()) + ", -1, -1, -1, " +
           qlm::number::toTextExact(best->TrainingFitness()) + ", 1000, 0.5);\n";
    for (const auto& c : best->Constants())
        sql += "INSERT INTO ModelRndConsts (ModelId, [index], gene, character, value) VALUES (1, " + std::to_string(c.Index) +
               ", " + std::to_string(c.Gene) + ", " + q(c.Char) + ", " + qlm::number::toTextExact(c.Value) + ");\n";
    run.Dispose(true);
    olderrun::write(older_, sql);

    std::string error;
    ASSERT_TRUE(convert(error)) << error;
    EXPECT_EQ(warning_, "");
    // One size for each of the 2 genes. The copy step leaves 0 in their place, so any other value
    // must have come from the recomputation.
    const auto sizes = column(target_, kSizesOf + "1 ORDER BY Gene");
    ASSERT_EQ(sizes.size(), 2u);
    for (const auto& size : sizes) EXPECT_NE(size, "0");
    EXPECT_EQ(one(target_, "SELECT count(*) FROM ModelRndConsts"), "6");
    std::vector<double> values;
    for (const auto& c : best->Constants()) values.push_back(c.Value);
    EXPECT_EQ(reals(target_, "SELECT value FROM ModelRndConsts ORDER BY Id"), values);
}

// The models step is the last of the five, so by the time it misses the column the other four have
// already written into the open transaction. All of that has to disappear together.
TEST_F(Converter, AFailureInTheLastStepLeavesTheTemplateCopyAsItWas)
{
    olderrun::write(older_, olderrun::functionFindingRun() + "ALTER TABLE Models DROP COLUMN trainrsquare;");
    std::string error;
    EXPECT_FALSE(convert(error));
    EXPECT_EQ(error, "The table Models of the older run file has no column trainrsquare.");
    EXPECT_TRUE(qlmtest::readFile(target_) == templateBytes_) << "data sets, function set and parameters rolled back";
    // A journal still lying beside the file would mean that the transaction was never brought to
    // an end.
    EXPECT_FALSE(fs::exists(target_ + "-journal"));
}

namespace {

// The new file's connection, whose close fails once the work is committed.
class CloseFailsAfterCommit : public Vellumdb::IConnection {
public:
    bool Open(const std::string& path) override { return real_->Open(path); }
    bool Create(const std::string& path) override { return real_->Create(path); }
    // The real connection is closed before the error is raised, so the file is released and can be
    // opened again by the test. A close without a commit before it does not fail.
    void Close() override
    {
        const bool fail = committed_;
        real_->Close();
        if (fail) qlm::raise(3704, "test", "The connection could not be closed.");
    }
    std::int32_t State() const override { return real_->State(); }
    std::string Path() const override { return real_->Path(); }
    int Execute(std::string_view sql, const Vellumdb::Params& params) override { return real_->Execute(sql, params); }
    void ExecuteScript(std::string_view sql) override { real_->ExecuteScript(sql); }
    std::shared_ptr<Vellumdb::IRecordset> Query(std::string_view sql, const Vellumdb::Params& params) override
    {
        return real_->Query(sql, params);
    }
    std::shared_ptr<Vellumdb::IReader> ExecuteReader(std::string_view sql, const Vellumdb::Params& params) override
    {
        return real_->ExecuteReader(sql, params);
    }
    std::unique_ptr<Vellumdb::Statement> Prepare(std::string_view sql) override { return real_->Prepare(sql); }
    void BeginTransaction() override { real_->BeginTransaction(); }
    void Commit() override
    {
        real_->Commit();
        // Set only after the real commit has returned; a commit that raises an error leaves the
        // later close working normally.
        committed_ = true;
    }
    void Rollback() override { real_->Rollback(); }
    int TransactionDepth() const override { return real_->TransactionDepth(); }
    bool TableExists(std::string_view table) override { return real_->TableExists(table); }
    std::int64_t LastInsertRowId() const override { return real_->LastInsertRowId(); }
    sqlite3* handle() const override { return real_->handle(); }

private:
    std::shared_ptr<Vellumdb::IConnection> real_ = Vellumdb::createConnection();
    bool committed_ = false;
};

}  // namespace

// Once the commit is done the data are in the file, so an error while closing must not be reported
// as a failed conversion, nor stop the recomputation from opening the file.
TEST_F(Converter, AConversionWhoseCloseFailsAfterTheCommitIsAConversion)
{
    olderrun::write(older_, olderrun::functionFindingRun(12, true));
    // The converter gets its connection from this factory, which lets the test put the failing
    // wrapper in the place of the ordinary one.
    converter_.setConnectionFactory([] { return std::make_shared<CloseFailsAfterCommit>(); });
    std::string error = "as passed";
    EXPECT_TRUE(convert(error)) << error;
    EXPECT_EQ(error, "as passed");
    EXPECT_EQ(one(target_, "SELECT count(*) FROM Models"), "2") << "the converted data are saved";
    TAL4objs::Run run;
    ASSERT_TRUE(run.Load(target_, true));
    EXPECT_EQ(run.RunModels()->count(), 2);
    run.Dispose(true);
}

TEST_F(Converter, FilesThatAreNoOlderRunLeaveTheCopyUntouched)
{
    olderrun::write(older_, olderrun::functionFindingRun());
    // A good older file is read first, so that its first 2000 bytes can serve as the damaged case
    // below. They still hold the SQLite header, so that case passes the check of the first bytes.
    const std::string whole = qlmtest::readFile(older_);
    // A null error means that the wording is not fixed for this case; the loop then asks only that
    // there is some message.
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    const Case cases[] = {
        {"a text file", "Hello\nworld\n", "The file is not a run file of the older format."},
        {"an empty file", "", "The file is empty: it is not a run file of the older format."},
        {"a cut SQLite file", whole.substr(0, 2000), nullptr},
        {"an SQLite file of other tables", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "an SQLite file of other tables") {
            // The damaged file of the case before is removed first, so that a new database is
            // created here instead of opening that one.
            fs::remove(older_);
            olderrun::exec(older_, "CREATE TABLE Other (a)");
        } else {
            qlmtest::writeFile(older_, c.bytes);
        }
        std::string error;
        EXPECT_FALSE(convert(error));
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_FALSE(error.empty());
        // No case restores the copy, so each relies on the one before having left it as it was.
        EXPECT_TRUE(qlmtest::readFile(target_) == templateBytes_);
    }
    // A new file that is missing is reported, not made.
    olderrun::write(older_, olderrun::functionFindingRun());
    // The converter fills a copy that the caller provides. It must not create one, since an empty
    // new file would lack the template's tables and default parameters.
    fs::remove(target_);
    std::string error;
    EXPECT_FALSE(convert(error));
    EXPECT_EQ(error, "The new run file " + target_ + " does not exist.");
    EXPECT_FALSE(fs::exists(target_));
}

// A model that cannot be computed must not take the others with it: the conversion succeeds, and
// the warning names the model concerned.
TEST_F(Converter, TheRecomputationPassSurvivesWhatItCannotCompute)
{
    // Model 1's chromosome names a function the set does not have: its
    // sizes stay placeholders, model 2 is computed and the run saved.
    std::vector<std::int32_t> broken(27, -1);
    // The 27 positions are 3 genes of 9, with a head of 4 and a tail of 5. Only the first holds
    // the function number 77, so a single unknown function is enough to stop the whole model.
    broken[0] = 77;
    olderrun::write(older_, olderrun::functionFindingRun() + "UPDATE Models SET Items = " +
                                q(olderrun::items(broken, 4, 5, 3)) + " WHERE Id = 1;");
    std::string error;
    ASSERT_TRUE(convert(error)) << error;
    // One failed model gives the singular wording, "model 1" and "test it"; several would be
    // joined with commas and a final "and".
    EXPECT_EQ(warning_, "The statistics of model 1 could not be recomputed; test it again before relying on them.");
    EXPECT_EQ(column(target_, kSizesOf + "2 ORDER BY Gene"),
              (std::vector<std::string>{"3", "3", "1"}));
    // The zeros are the placeholders of the copy step, one for each gene, left standing because
    // nothing was computed for this model.
    EXPECT_EQ(column(target_, kSizesOf + "1 ORDER BY Gene"),
              (std::vector<std::string>{"0", "0", "0"}));
}

// The counterpart of the test before: there a chromosome could be read but not computed, which
// gives a warning, while here the run cannot even be loaded, which makes the conversion fail.
TEST_F(Converter, ACopiedRunThatDoesNotOpenIsNoConversion)
{
    // Items the object model cannot read make the whole run unreadable.
    olderrun::write(older_, olderrun::functionFindingRun() +
                                R"sql(UPDATE Models SET Items = '<itm i="0" t="x" g="0" l="0">1</itm>' WHERE Id = 1;)sql");
    std::string error;
    EXPECT_FALSE(convert(error));
    EXPECT_EQ(error.rfind("The converted run cannot be opened: ", 0), 0u) << error;
}

TEST_F(Converter, AClassificationRunWithoutSamplesHasNoAccuracy)
{
    // Three true positives and two true negatives are on record, so it is the missing sample count
    // alone that makes the accuracy unavailable.
    const std::string classification = olderrun::functionFindingRun(8) + R"sql(
        UPDATE RunParameters SET intvalue = 1 WHERE element = 'ProblemCategory';
        INSERT INTO RunParameters (namespace, element, valtype, intvalue, floatvalue, longtextvalue)
          VALUES ('results_status', 'train_TP', 28, -1, -1, '3'), ('results_status', 'train_TN', 28, -1, -1, '2');
    )sql";
    olderrun::write(older_, classification + "UPDATE RunParameters SET intvalue = 0 WHERE element = 'train_Samples';");
    std::string error;
    ASSERT_TRUE(convert(error)) << error;
    // The value -3.0 marks an accuracy that is not available. It is written in place of the
    // division (3 + 2) / 0.
    EXPECT_EQ(one(target_, kStatsOf("TrainAccuracy") + "2"), "-3.0");

    // Without the older row there is no sample count to write the
    // placeholders by: the models step fails and nothing is converted.
    qlmtest::writeFile(target_, templateBytes_);
    olderrun::write(older_, classification + "DELETE FROM RunParameters WHERE element = 'train_Samples';");
    EXPECT_FALSE(convert(error));
    EXPECT_EQ(error, "The older run file has no run parameter data#train_Samples.");
    EXPECT_TRUE(qlmtest::readFile(target_) == templateBytes_);
}

// The maximum is written only when the problem category is 2, tsIsTesting is 1 and there is a
// current model. The SQL below sets up the first two, and the fixture supplies the models.
TEST_F(Converter, ATimeSeriesRunWithTestingKeepsItsTestingMaximum)
{
    olderrun::write(older_, olderrun::functionFindingRun(12, true) + R"sql(
        UPDATE RunParameters SET intvalue = 2 WHERE element = 'ProblemCategory';
        UPDATE Models SET testmaxfitness = 987.5 WHERE Id = 2;
    )sql" + olderrun::parameter("set_gen#tsIsTesting", 2, "1"));
    std::string error;
    ASSERT_TRUE(convert(error)) << error;
    EXPECT_EQ(warning_, "");
    // The value belongs to model 2, the run's current model, and is saved in the text column of
    // its parameter.
    EXPECT_EQ(parameter("set_calc#test_MaxFitness", "longtextvalue"), "987.5");
}

TEST_F(Converter, TheAccuracyOfAClassificationRun)
{
    olderrun::write(older_, olderrun::functionFindingRun(8, true) + R"sql(
        UPDATE RunParameters SET intvalue = 1 WHERE element = 'ProblemCategory';
        INSERT INTO RunParameters (namespace, element, valtype, intvalue, floatvalue, longtextvalue)
          VALUES ('results_status', 'train_TP', 28, -1, -1, '3'), ('results_status', 'train_TN', 28, -1, -1, '3');
    )sql");
    std::string error;
    ASSERT_TRUE(convert(error)) << error;
    // With 3 true positives, 3 true negatives and 8 samples the accuracy is (3 + 3) / 8 * 100 =
    // 75. The run has a testing set, so the testing accuracy is set to -3.0, for not available.
    EXPECT_EQ(one(target_, kStatsOf("TrainAccuracy || ' ' || TestAccuracy") + "2"),
              "75.0 -3.0");
}

}  // namespace
