// The run: loading, saving with each code, a save that fails half-way,
// cloning, reloading, compacting, disposal, properties, readiness, maximum
// fitness and data sets.
#include "TAL4objs/ParameterKeys.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"

#include "CoreUtility/CoreUtility.h"

#include "FakeDataSet.h"
#include "ModelRuns.h"
#include "TestRuns.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Component.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

using namespace TAL4objs;
using TAL4objs::Run;  // not testing::Test::Run
using qlmtest::errorNumber;
using tal4objs_test::dump;
using tal4objs_test::FakeDataSet;
using tal4objs_test::scalar;

namespace {

// A failed load is recorded with EXPECT_TRUE, which does not stop the test, so the caller gets the
// run back either way and carries on with it. Passing false for sets opens the run without making
// its data sets.
std::shared_ptr<Run> loaded(const std::string& path, bool sets = true)
{
    auto run = std::make_shared<TAL4objs::Run>();
    EXPECT_TRUE(run->Load(path, sets));
    return run;
}

// Reads one parameter straight from the file, past the Run object, so a test sees what was really
// stored. The element is the part of the key after the '#': "set_gen#Head" is looked up as 'Head'.
// Integers are found in intvalue; longer text such as the author needs "longtextvalue" as the
// column.
std::string param(const std::string& path, const std::string& element, const char* column = "intvalue")
{
    return scalar(path, std::string("SELECT ") + column + " FROM RunParameters WHERE element = '" + element + "';");
}

// The rows of a data set, -1 when there is none.
std::int32_t rowsOf(const qlm::ObjectPtr& set)
{
    // The -1 keeps a missing set apart from a set that is present but has no rows, which would
    // give 0.
    auto data = qlm::query<TALInterfaces::IDataSet>(set);
    return data ? data->Rows() : -1;
}

qlm::Variant value(Run& run, const std::string& key) { return run.Parameters()->GetValue(key).Value; }

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// directory and a freshly written regression run. Tests may therefore change or overwrite the file
// at path without affecting one another.
class RunFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("run.evx");
        tal4objs_test::regressionRun().write(path);
    }
    qlmtest::TempDir dir;
    std::string path;
};

}  // namespace

TEST_F(RunFile, LoadFillsThePartsAndMakesDataSetsOnce)
{
    auto run = loaded(path);
    EXPECT_EQ(run->Path(), path);
    EXPECT_FALSE(run->IsDirty());
    EXPECT_EQ(value(*run, "set_gen#Head").toInt32(), 6);
    EXPECT_EQ(run->FunctionSet()->DynamicFunctionsCount(), 4);
    ASSERT_TRUE(run->ContainsSet(1));
    ASSERT_TRUE(run->ContainsSet(2));
    EXPECT_EQ(rowsOf(run->GetDataSet(1)), 4);
    // The regression run has four training and two testing rows, so the count of 2 for index 5
    // shows that an index other than 1 can still lead to the testing set.
    EXPECT_EQ(rowsOf(run->GetDataSet(5)), 2);
    // Joining id, name and table of each row into one string checks the whole DataSets table with
    // a single comparison, including that there are no further rows.
    EXPECT_EQ(scalar(path, "SELECT group_concat(DataSetId || '=' || DataSetName || '/' || TableName, ' ') FROM DataSets;"),
              "1=Training Set/TrainingSet 2=Testing Set/TestingSet");
    // The first run is disposed before the file is loaded again. The second load then meets a
    // DataSets table that is already filled and must leave it at two rows, not four.
    run->Dispose(true);
    loaded(path);
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM DataSets;"), "2");
}

TEST_F(RunFile, LoadWithoutSetsOrTestingSet)
{
    auto run = loaded(path, false);
    EXPECT_FALSE(run->ContainsSet(1));
    EXPECT_FALSE(run->ContainsSet(2));

    // A stored 0 turns the testing set off while the training set is still made.
    tal4objs_test::regressionRun().set("data#UseTestSet", 0).write(path);
    run = loaded(path);
    EXPECT_TRUE(run->ContainsSet(1));
    EXPECT_FALSE(run->ContainsSet(2));

    // With the parameter removed altogether, the load does not fall back to "no testing set": it
    // raises ErrLoadingEvxFile. A key that is absent and a key that holds 0 are different cases.
    tal4objs_test::regressionRun().remove("data#UseTestSet").write(path);
    auto missing = std::make_shared<TAL4objs::Run>();
    std::string description;
    EXPECT_EQ(errorNumber([&] { missing->Load(path, true); }, &description), ErrLoadingEvxFile);
    EXPECT_EQ(description, "Invalid Run.");
}

// Load has two ways to fail. A file that is missing or cannot be opened as a database gives false,
// while a file that opens but lacks the data the sets need raises ErrLoadingEvxFile.
TEST_F(RunFile, LoadOfAFileThatIsNoRun)
{
    auto run = std::make_shared<TAL4objs::Run>();
    const std::string missing = dir.file("missing.evx");
    EXPECT_FALSE(run->Load(missing, true));
    // Trying to load a missing file must not create an empty one in its place.
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::string text = dir.file("text.evx");
    qlmtest::writeFile(text, "this is not a database at all, only some text that goes on for a while\n");
    EXPECT_FALSE(run->Load(text, true));  // it does not open

    const std::string noTraining = dir.file("notraining.evx");
    qlm::RunFixture().set("data#UseTestSet", 0).write(noTraining);
    // The same file loads once the sets are not asked for, and on the same Run object, so the
    // raised error does not leave the run unusable.
    EXPECT_EQ(errorNumber([&] { run->Load(noTraining, true); }), ErrLoadingEvxFile);
    EXPECT_TRUE(run->Load(noTraining, false));
}

// Each round changes one parameter, one function and the hash code in memory, saves with one code,
// and reads the tables back to see which changes reached the file. A part the code does not cover
// must keep the fixture's value: pwModelsAndParams, for example, gives Head 9 but still four
// functions.
TEST_F(RunFile, EachSaveCodeWritesItsParts)
{
    struct Case {
        std::int32_t code;
        bool parameters, functions;
    };
    // Each entry holds the save code, then whether the parameters and whether the function set are
    // expected in the file. The last code, 10, writes neither, yet Save still succeeds and still
    // stores the hash code.
    const Case cases[] = {
        {pwAll, true, true},          {pwParameters, true, false},
        {pwFunctionSet, false, true}, {pwModels, false, false},
        {pwTrainingSet, false, false}, {pwTestingSet, false, false},
        {pwAllSets, false, false},    {pwAllMinusSets, true, true},
        {pwAllMinusSetsModels, true, true}, {pwModelsAndParams, true, false},
        {pwModelsUpdateSelected, false, false}, {10, false, false},
    };
    for (const auto& c : cases) {
        // The file is written anew for each code; otherwise the Head of 9 or the fifth function
        // saved in one round would still be there in the next and hide a part that was not
        // written.
        tal4objs_test::regressionRun().write(path);
        auto run = loaded(path);
        run->Parameters()->SetValueEx("set_gen#Head", 3, 9);
        FunctionItem sqrt;
        // The fixture's four functions take the indexes 0 to 3, so this one is added behind them
        // and the table grows from 4 to 5 rows when functions are saved.
        sqrt.Index = 4;
        sqrt.Name = "Sqrt";
        sqrt.symbol = "Sqrt";
        sqrt.Arity = 1;
        sqrt.Checked = true;
        run->FunctionSet()->AddFunction(sqrt, ftNative);
        // The code is part of the hash, so the row found in RunSettings can only come from this
        // round's save. It is expected for every code, whichever parts that code covers.
        run->setHashCode("h" + std::to_string(c.code));
        ASSERT_TRUE(run->Save(path, c.code)) << c.code;
        EXPECT_EQ(param(path, "Head"), c.parameters ? "9" : "6") << c.code;
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FunctionSet;"), c.functions ? "5" : "4") << c.code;
        // The stored model is read on load and written back by every code that saves models.
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM Models;"), "1") << c.code;
        EXPECT_EQ(scalar(path, "SELECT group_concat(HashCode) FROM RunSettings;"), "h" + std::to_string(c.code)) << c.code;
        // Every writer deletes before it inserts.
        ASSERT_TRUE(run->Save(path, c.code));
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM RunParameters WHERE element = 'Head';"), "1");
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM RunSettings;"), "1");
        EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM TrainingSet;"), "4");
    }
}

TEST_F(RunFile, SaveWithoutCodeAndTheDefaultHashCode)
{
    auto run = loaded(path);
    const std::string before = dump(path);
    // The path and the save code are passed as named variants here, the second left empty, to
    // reach the form of Save that must check whether a code was given at all.
    qlm::Variant stream(path), none;
    std::string description;
    EXPECT_EQ(errorNumber([&] { run->Save(stream, none); }, &description), ErrParametersNotReady);
    EXPECT_EQ(description, "lWhat is empty.");
    // The missing code is noticed before anything is written, so the file's content stays the
    // same.
    EXPECT_EQ(dump(path), before);
    ASSERT_TRUE(run->Save(path, pwParameters));
    // No hash code was set on this run, so the save stores the word "default" in its place.
    EXPECT_EQ(scalar(path, "SELECT HashCode FROM RunSettings;"), "default");
}

TEST_F(RunFile, ASaveThatFailsHalfWayLeavesTheFileAsItWas)
{
    auto run = loaded(path);
    run->Parameters()->SetValueEx("set_gen#Head", 3, 9);
    run->Parameters()->SetValueEx("run_gen#Author", 8, "Someone Else");
    run->setHashCode("changed");
    // The parameters save first; the function set then fails on an arity
    // that is no number.
    run->FunctionSet()->DynamicFunctions()[1].attribute("arity").set_value("two");
    // The changes above exist only in memory at this point, so the dump still shows the stored
    // state, with Head 6 and the old author.
    const std::string before = dump(path);
    const std::string bytesBefore = qlmtest::readFile(path);
    EXPECT_EQ(errorNumber([&] { run->Save(path, pwAll); }), ErrSavingRun);
    EXPECT_EQ(dump(path), before);
    // The dump compares the content of the tables; the bytes also show that the file itself was
    // left untouched, including anything a query would not reveal.
    EXPECT_TRUE(qlmtest::readFile(path) == bytesBefore);
    // The run has to stay dirty after the failure, since its changes have not been stored and a
    // caller relying on the flag would otherwise drop them.
    EXPECT_TRUE(run->IsDirty());

    auto again = loaded(path);
    EXPECT_EQ(value(*again, "set_gen#Head").toInt32(), 6);
    EXPECT_EQ(value(*again, "run_gen#Author").toText(), "Ann O'Neil");
    EXPECT_EQ(again->FunctionSet()->GetItemFromIndex(1).Arity, 2);

    // The run is still usable: mended, it saves.
    run->FunctionSet()->DynamicFunctions()[1].attribute("arity").set_value("2");
    // The failed save must leave no open transaction or half-done state behind: with the arity
    // back at a number, the same run object saves all three earlier changes.
    ASSERT_TRUE(run->Save(path, pwAll));
    EXPECT_EQ(param(path, "Head"), "9");
    EXPECT_EQ(param(path, "Author", "longtextvalue"), "Someone Else");
}

TEST_F(RunFile, CloneWorksOnATemporaryCopy)
{
    auto run = loaded(path);
    // This change is left unsaved on purpose, to show that the clone gets the state in memory and
    // not the 6 that is in the file.
    run->Parameters()->SetValueEx("set_gen#Head", 3, 7);
    auto copy = run->Clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->Path(), path);
    EXPECT_TRUE(std::filesystem::exists(copy->Path()));
    EXPECT_EQ(value(*copy, "set_gen#Head").toInt32(), 7);
    EXPECT_TRUE(copy->ContainsSet(2));
    // The cloned run is connected to its own file again.
    EXPECT_EQ(run->Connection()->State(), 1);
    EXPECT_EQ(run->Connection()->Path(), path);
    copy->Parameters()->SetValueEx("set_gen#Head", 3, 11);
    ASSERT_TRUE(copy->Save(copy->Path(), pwParameters));
    // The file had Head 6 and the test never saves run itself, so the 7 found here was stored by
    // Clone. That it is not 11 shows that saving the copy does not reach the original file.
    EXPECT_EQ(param(path, "Head"), "7");
    // The path is kept aside because the copy is released first: its connection to the file should
    // be gone before the file is removed.
    const std::string copyPath = copy->Path();
    copy.reset();
    std::filesystem::remove(copyPath);
}

TEST_F(RunFile, ReloadCompactAndDispose)
{
    auto run = loaded(path);
    // Holding on to the old set keeps its object alive, so a new set cannot be given the same
    // address and the pointer comparison below really proves that Reload made another one.
    auto before = run->GetDataSet(1);
    run->Reload();
    EXPECT_NE(run->GetDataSet(1), before);
    EXPECT_TRUE(run->ContainsSet(2));
    EXPECT_EQ(rowsOf(run->GetDataSet(1)), 4);
    run->Compact();
    // A connection state of 1 means open and 0 closed, as the Disconnect and Connect calls below
    // show. Compact has to leave the run connected.
    EXPECT_EQ(run->Connection()->State(), 1);
    run->Disconnect(0);
    EXPECT_EQ(run->Connection()->State(), 0);
    run->Connect(qlm::Variant(), qlm::Variant(path));
    EXPECT_EQ(run->Connection()->State(), 1);
    run->Dispose(true);
    EXPECT_FALSE(run->Parameters());
    EXPECT_FALSE(run->RunModels());
    EXPECT_FALSE(run->ContainsSet(1));
    EXPECT_FALSE(run->Connection());

    // A run that was never loaded has no file to reload or connect to; both calls raise error 91.
    TAL4objs::Run never;
    EXPECT_EQ(errorNumber([&] { never.Reload(); }), 91);
    EXPECT_EQ(errorNumber([&] { never.Connect(qlm::Variant(), qlm::Variant(path)); }), 91);
}

TEST(Run, PropertiesOverTheParameters)
{
    TAL4objs::Run run;
    EXPECT_EQ(run.ProblemCategory(), 10000);
    std::string description;
    // Reading ErrorType before it is set raises an error, whereas a missing author below simply
    // reads as empty text. Setting the error type creates its parameter with type 3.
    EXPECT_EQ(errorNumber([&] { run.ErrorType(); }, &description), ErrTypeofErrorNotFound);
    EXPECT_EQ(description, "Run not ready.");
    run.setErrorType(5);
    EXPECT_EQ(run.ErrorType(), 5);
    EXPECT_EQ(run.Parameters()->GetValue("set_ff#ErrorType").Type, 3);
    EXPECT_EQ(run.Author(), "");
    run.setAuthor("Ann");
    run.setComments("It's fine");
    EXPECT_EQ(run.Author(), "Ann");
    EXPECT_EQ(run.Comments(), "It's fine");

    // The name is taken from the original path: directories are dropped and the text is cut at the
    // last dot, so "wind.model.evx" gives "wind.model". A path without a dot gives an empty name,
    // as checked further down.
    run.setOriginalPath("/runs/wind.model.evx");
    EXPECT_EQ(run.Name(), "wind.model");
    // Setting the name stores it in run_gen#RunName only. Name still follows the original path, so
    // the two can differ.
    run.setName("Other");
    EXPECT_EQ(run.Name(), "wind.model");
    EXPECT_EQ(run.Parameters()->GetValue("run_gen#RunName").Value.toText(), "Other");
    EXPECT_EQ(run.WorkPath(), "/runs/wind.model.evx");
    run.setOriginalPath("C:\\runs\\noext");
    EXPECT_EQ(run.Name(), "");

    run.setIsDirty(false);
    // IsDirty also asks the parameters, so both flags are cleared before checking that setting the
    // same original path again changes nothing.
    qlm::query<TALInterfaces::IIsDirty>(std::dynamic_pointer_cast<qlm::Object>(run.Parameters()))->setIsDirty(false);
    run.setOriginalPath("C:\\runs\\noext");
    EXPECT_FALSE(run.IsDirty());
    // Here data#WorkPath has drifted from the original path. Setting the unchanged original path
    // once more must still bring WorkPath back to it.
    run.Parameters()->SetValueEx("data#WorkPath", 8, "elsewhere");
    run.setOriginalPath("C:\\runs\\noext");
    EXPECT_EQ(run.WorkPath(), "C:\\runs\\noext");
    // The path is emptied before the flags are cleared, so that the only thing left to make the
    // run dirty is the change to a new path.
    run.setPath("");
    run.setIsDirty(false);
    qlm::query<TALInterfaces::IIsDirty>(std::dynamic_pointer_cast<qlm::Object>(run.Parameters()))->setIsDirty(false);
    EXPECT_FALSE(run.IsDirty());
    run.setPath("/tmp/x.evx");
    EXPECT_TRUE(run.IsDirty());

    EXPECT_EQ(run.Algorithm(), atBasic);
    run.Parameters()->SetValueEx("set_ncs#NCuse", 11, "1");
    EXPECT_EQ(run.Algorithm(), atBasicRand);
    run.Parameters()->SetValueEx("set_ncs#NCuse", 11, "0");
    EXPECT_EQ(run.Algorithm(), atBasic);

    // Without a head length there is nothing to compute from, so the call raises ErrorKeyNotFound.
    EXPECT_EQ(errorNumber([&] { run.MaxProgramLength(); }), ErrorKeyNotFound);
    run.Parameters()->SetValueEx("set_gen#Head", 3, 6);
    pugi::xml_document doc;
    doc.load_string("<Run><FunctionSet><Dynamic>"
                    "<item idx='0' name='a' arity='2' selected='1' editable='0' shortdef='' symbol='+' weight='1' itemtype='0' paramlst=''/>"
                    "<item idx='1' name='b' arity='4' selected='0' editable='0' shortdef='' symbol='x' weight='1' itemtype='0' paramlst=''/>"
                    "</Dynamic><Static/></FunctionSet></Run>");
    run.FunctionSet()->Init(doc);
    // With head 6 and the largest selected arity 2, the length is 6 + 6 * (2 - 1) + 1 = 13. The
    // function of arity 4 is not selected and must not count; with it the result would be 25.
    EXPECT_EQ(run.MaxProgramLength(), 13);
    // The same sum gives 4,000,000,001 here, more than a 32-bit integer holds, and must raise an
    // overflow error instead of wrapping round.
    run.Parameters()->SetValueEx("set_gen#Head", 3, 2000000000);
    EXPECT_EQ(errorNumber([&] { run.MaxProgramLength(); }), qlm::errc::Overflow);

    // Only a stored 0 means external data. A missing data#load_data counts as not external, just
    // like 1.
    EXPECT_FALSE(run.IsExternalData());
    run.Parameters()->SetValueEx("data#load_data", 3, 1);
    EXPECT_FALSE(run.IsExternalData());
    run.Parameters()->SetValueEx("data#load_data", 3, 0);
    EXPECT_TRUE(run.IsExternalData());
}

TEST_F(RunFile, IsDirtyAsksEveryPart)
{
    auto run = loaded(path);
    EXPECT_FALSE(run->IsDirty());
    auto testing = qlm::query<TALInterfaces::IIsDirty>(run->GetDataSet(2));
    ASSERT_TRUE(testing);
    // The run's own flag is cleared right after the testing set is marked, so the only source left
    // for a dirty answer is the set itself.
    testing->setIsDirty(true);
    run->setIsDirty(false);
    EXPECT_TRUE(run->IsDirty());
    testing->setIsDirty(false);
    EXPECT_FALSE(run->IsDirty());
    run->FunctionSet()->DeleteFunction(0);
    EXPECT_TRUE(run->IsDirty());
    ASSERT_TRUE(run->Save(path, pwAll));
    EXPECT_FALSE(run->IsDirty());

    // Only a set that was saved counts as saved.
    testing->setIsDirty(true);
    ASSERT_TRUE(run->Save(path, pwTrainingSet));
    EXPECT_TRUE(testing->IsDirty());
    ASSERT_TRUE(run->Save(path, pwTestingSet));
    EXPECT_FALSE(testing->IsDirty());
}

TEST(Run, ReadinessChecksAndTheirMessages)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<const char*, std::int32_t, qlm::Variant>> params;
        bool selected;
        bool ready;
        const char* message;
    };
    using P = std::tuple<const char*, std::int32_t, qlm::Variant>;
    // The smallest set of parameters with which a run is ready. The cases append their own
    // entries, and since the list is applied in order, a later entry for the same key replaces the
    // one given here.
    const std::vector<P> base = {P{"set_ncs#NCuse", 11, "0"}, P{"set_gen#ProblemCategory", 2, 0},
                                 P{"set_ff#ErrorType", 3, 3}, P{"set_ff#SelectionRange", 5, 100.0},
                                 P{"set_ff#Precision", 5, 0.01}};
    auto with = [&](std::vector<P> more) {
        std::vector<P> all = base;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Switches random constants on, which is what brings their two bounds into the check. Equal
    // bounds pass; only an upper bound below the lower one is refused.
    const std::vector<P> rnc = {P{"set_ncs#NCuse", 11, "1"}, P{"set_ncs#NCtype", 2, 1}};
    auto rncWith = [&](std::vector<P> more) {
        auto all = with(rnc);
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"ready", with({}), true, true, "unchanged"},
        {"constants off: bounds ignored", with({P{"set_ncs#NClbound", 5, "x"}}), true, true, "unchanged"},
        {"lower bound not numeric", rncWith({P{"set_ncs#NClbound", 5, "x"}, P{"set_ncs#NCubound", 5, 1.0}}), true, false,
         "The Random Constants Lower Bound is invalid: x"},
        {"upper bound not numeric", rncWith({P{"set_ncs#NClbound", 5, 1.0}, P{"set_ncs#NCubound", 5, "1,5"}}), true, false,
         "The Random Constants Upper Bound is invalid: 1,5"},
        {"equal bounds", rncWith({P{"set_ncs#NClbound", 5, -5.0}, P{"set_ncs#NCubound", 5, -5.0}}), true, true, "unchanged"},
        {"upper below lower", rncWith({P{"set_ncs#NClbound", 5, -5.0}, P{"set_ncs#NCubound", 5, -6.0}}), true, false,
         "The value of the Random Constants Upper Bound\r\nis lower than the value of the Lower Bound."},
        {"classification threshold", with({P{"set_gen#ProblemCategory", 2, 1}, P{"set_ff#Threshold", 5, "half"}}), true, false,
         "The 0/1 Rounding Threshold is invalid: half"},
        {"function finding ignores the threshold", with({P{"set_ff#Threshold", 5, "half"}}), true, true, "unchanged"},
        {"no selected function", with({}), false, false,
         "Empty function set. Please choose a set of functions for modeling your data."},
        {"range equal to precision, ft 2", with({P{"set_ff#ErrorType", 3, 2}, P{"set_ff#SelectionRange", 5, 100.0}, P{"set_ff#Precision", 5, 100.0}}),
         true, false, "The Selection Range must be greater than the Precision."},
        {"range equal to precision, ft 1", with({P{"set_ff#ErrorType", 3, 1}, P{"set_ff#SelectionRange", 5, 100.0}, P{"set_ff#Precision", 5, 100.0}}),
         true, true, "unchanged"},
    };
    for (const auto& c : cases) {
        TAL4objs::Run run;
        // Whether the range must exceed the precision depends on the error type: with 100 for
        // both, type 2 is refused while type 1 passes.
        for (const auto& [k, t, v] : c.params) run.Parameters()->SetValueEx(k, t, v);
        FunctionItem f;
        f.Index = 0;
        f.symbol = "+";
        f.Arity = 2;
        f.Checked = c.selected;
        pugi::xml_document doc;
        // The function set is given a document with empty Dynamic and Static parts first, so that
        // the one function added next is its whole content.
        doc.load_string("<Run><FunctionSet><Dynamic/><Static/></FunctionSet></Run>");
        run.FunctionSet()->Init(doc);
        run.FunctionSet()->AddFunction(f, ftNative);
        // The starting text serves as a marker: a run that is ready must leave the caller's
        // message alone.
        std::string message = "unchanged";
        EXPECT_EQ(run.IsReadyToRun(message), c.ready) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(Run, ReadinessEdgeCases)
{
    TAL4objs::Run run;
    pugi::xml_document doc;
    doc.load_string("<Run><FunctionSet><Dynamic/><Static/></FunctionSet></Run>");
    run.FunctionSet()->Init(doc);
    for (int i = 0; i < 5000; ++i) {
        FunctionItem f;
        f.Index = i;
        f.symbol = "f" + std::to_string(i);
        run.FunctionSet()->AddFunction(f, ftNative);
    }
    run.Parameters()->SetValueEx("set_ncs#NCuse", 11, "0");
    run.Parameters()->SetValueEx("set_ff#ErrorType", 3, 3);
    std::string message = "unchanged";
    // None of the 5000 functions is selected, and the set is also too large. The answer is the
    // message about an empty set, so that check comes first.
    EXPECT_FALSE(run.IsReadyToRun(message));
    EXPECT_EQ(message, "Empty function set. Please choose a set of functions for modeling your data.");
    // One selected function is enough to pass the check for an empty set. The set is still refused
    // for its size, so functions that are not selected count there too.
    run.FunctionSet()->DynamicFunctions()[0].attribute("selected").set_value("1");
    message = "unchanged";
    EXPECT_FALSE(run.IsReadyToRun(message));
    EXPECT_EQ(message, "Invalid Function Set. Please reduce the number of functions or its weights.");

    // Without set_ncs#NCuse: not ready, and no message.
    TAL4objs::Run bare;
    bare.FunctionSet()->Init(doc);
    message = "unchanged";
    EXPECT_FALSE(bare.IsReadyToRun(message));
    EXPECT_EQ(message, "unchanged");

    // Integer constants whose bound is no 32-bit integer get the nearest
    // limit, stored as a real so the engine still reads it.
    TAL4objs::Run big;
    big.FunctionSet()->Init(doc);
    FunctionItem f;
    f.symbol = "+";
    f.Checked = true;
    big.FunctionSet()->AddFunction(f, ftNative);
    big.Parameters()->SetValueEx("set_ncs#NCuse", 11, "1");
    big.Parameters()->SetValueEx("set_ncs#NCtype", 2, 0);
    big.Parameters()->SetValueEx("set_ncs#NClbound", 5, 1e20);
    big.Parameters()->SetValueEx("set_ncs#NCubound", 5, 10.0);
    big.Parameters()->SetValueEx("set_ff#ErrorType", 3, 3);
    message = "unchanged";
    // The lower bound of 1e20 is first brought down to 2147483647, which is still above the upper
    // bound of 10, so the run is refused. The check has changed the parameter itself, as the value
    // read back below shows.
    EXPECT_FALSE(big.IsReadyToRun(message));
    EXPECT_EQ(message, "The value of the Random Constants Upper Bound\r\nis lower than the value of the Lower Bound.");
    const auto lower = big.Parameters()->GetValue("set_ncs#NClbound");
    EXPECT_EQ(lower.Value.toDouble(), 2147483647.0);
    EXPECT_EQ(lower.Type, 5);
}

namespace {

// Computes the expected value by calling the engine library directly, without going through Run.
// If the library or its function cannot be found, it returns -99 as a marker.
double engineMaxima(std::int32_t n, double range, std::int32_t id, std::int32_t parsimony)
{
    void* handle = ::dlopen((qlm::Registry::libraryFolder() + "libTAL3FF.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return -99;
    // dlsym returns an untyped address, so nothing checks this signature. It has to match the
    // exported function exactly, or the arguments arrive garbled.
    auto f = reinterpret_cast<double (*)(std::int32_t, double, std::int32_t, std::int32_t)>(::dlsym(handle, "CalcularFitnessMaxima"));
    return f ? f(n, range, id, parsimony) : -99;
}

}  // namespace

TEST_F(RunFile, MaxFitnessAsksTheEngine)
{
    tal4objs_test::regressionRun().set("set_ff#ErrorType", 0).set("set_ff#SelectionRange", 50.0).write(path);
    auto run = loaded(path);
    // The engine gets the number of rows of the chosen set (4 for training, 2 for testing), the
    // selection range, the error type and the parsimony flag, in that order.
    EXPECT_EQ(run->MaxFitness(1), engineMaxima(4, 50.0, 0, 0));
    EXPECT_EQ(run->MaxFitness(2), engineMaxima(2, 50.0, 0, 0));
    run->Parameters()->SetValueEx("set_ff#WithParsimony", 11, "1");
    run->Parameters()->SetValueEx("set_ff#ErrorType", 3, 4);
    EXPECT_EQ(run->MaxFitness(1), engineMaxima(4, 50.0, 4, 1));
    // Comparing with the engine alone would also pass if both sides gave the same useless value,
    // such as 0 or the -99 marker; this rules that out.
    EXPECT_GT(run->MaxFitness(1), 0.0);

    run->Parameters()->SetValueEx("set_ff#ErrorType", 3, 13);
    // For error type 13 the maximum is read from a parameter of its own for each set. Text that is
    // not a number counts as 0 and raises no error.
    run->Parameters()->SetValueEx("set_ff#CFFTrainMaxFitness", 5, "not a number");
    run->Parameters()->SetValueEx("set_ff#CFFTestMaxFitness", 5, 42.5);
    EXPECT_EQ(run->MaxFitness(1), 0.0);
    EXPECT_EQ(run->MaxFitness(2), 42.5);

    // A time-series run without testing rows passes -1 samples.
    run->Parameters()->SetValueEx("set_ff#ErrorType", 3, 5);
    run->Parameters()->SetValueEx("set_gen#ProblemCategory", 2, 2);
    EXPECT_EQ(run->MaxFitness(2), engineMaxima(-1, 50.0, 5, 1));

    TAL4objs::Run empty;
    EXPECT_EQ(errorNumber([&] { empty.MaxFitness(1); }), ErrorKeyNotFound);
}

TEST_F(RunFile, MaxFitnessGoesThroughTheEngineCallsInUse)
{
    using Call = tal4objs_test::FakeEngine::MaximaCall;
    tal4objs_test::regressionRun().set("set_ff#ErrorType", 0).set("set_ff#SelectionRange", 50.0).write(path);
    auto run = loaded(path);
    // While this object lives, calls meant for the engine go to a fake that records its arguments
    // and returns a fixed value. The result 123.25 can then only have come through those calls.
    tal4objs_test::EngineDouble engine;
    engine.engine->maxima = 123.25;

    EXPECT_EQ(run->MaxFitness(1), 123.25);
    EXPECT_EQ(run->MaxFitness(2), 123.25);
    run->Parameters()->SetValueEx("set_ff#WithParsimony", 11, "1");
    run->Parameters()->SetValueEx("set_ff#ErrorType", 3, 4);
    EXPECT_EQ(run->MaxFitness(1), 123.25);
    EXPECT_EQ(engine.engine->maximaCalls, (std::vector<Call>{{4, 50.0, 0, 0}, {2, 50.0, 0, 0}, {4, 50.0, 4, 1}}));

    // The custom fitness function takes its maximum from the settings.
    run->Parameters()->SetValueEx("set_ff#ErrorType", 3, 13);
    run->Parameters()->SetValueEx("set_ff#CFFTrainMaxFitness", 5, 7.5);
    EXPECT_EQ(run->MaxFitness(1), 7.5);
    // Still three calls, so error type 13 did not ask the engine at all.
    EXPECT_EQ(engine.engine->maximaCalls.size(), 3u);

    // An error of the engine call reaches the caller as it was raised.
    run->Parameters()->SetValueEx("set_ff#ErrorType", 3, 5);
    engine.engine->raises = true;
    // The handler for qlm::Error comes first so that an error wrapped on the way is reported as
    // such, even if its type would also match the second handler.
    try {
        run->MaxFitness(1);
        ADD_FAILURE() << "no error";
    } catch (const qlm::Error& e) {
        ADD_FAILURE() << "the engine's error became " << e.number() << " " << e.description();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "engine failure");
    }
    EXPECT_EQ(engine.engine->maximaCalls.back(), (Call{4, 50.0, 5, 1}));
}

TEST_F(RunFile, DataSetMembers)
{
    auto run = loaded(path);
    // Deleting the training set has no effect, since it must stay in place. Only the testing set
    // can go, and deleting it a second time raises error 91.
    run->DeleteDataSet(1);
    EXPECT_TRUE(run->ContainsSet(1));
    run->DeleteDataSet(2);
    EXPECT_FALSE(run->ContainsSet(2));
    EXPECT_EQ(value(*run, "data#UseTestSet").toInt32(), 0);
    EXPECT_EQ(value(*run, "data#test_Samples").toInt32(), 0);
    EXPECT_TRUE(run->IsDirty());
    EXPECT_EQ(errorNumber([&] { run->DeleteDataSet(2); }), 91);

    // With the whole data group gone, the numbers can only come back from the sets themselves.
    // There is no testing set any more and this is no time-series run, so neither data#UseTestSet
    // nor set_gen#tsIsTesting may appear.
    run->Parameters()->RemoveNameSpace("data");
    run->ReadSetsInformation();
    EXPECT_EQ(value(*run, "data#train_Samples").toInt32(), 4);
    EXPECT_EQ(value(*run, "data#train_TerminalCount").toInt32(), 2);
    EXPECT_FALSE(run->Parameters()->FindOrdinal("data#UseTestSet"));
    EXPECT_FALSE(run->Parameters()->FindOrdinal("set_gen#tsIsTesting"));
}

TEST(Run, ReadSetsInformationOfATimeSeriesRun)
{
    // Both rounds attach a testing set of five rows, yet the expected flag differs. It follows the
    // TestingSamples property of the training set ("0" gives 0, "12" gives 1), not the presence of
    // a testing set.
    for (const auto& [testing, expected] : {std::pair{"0", 0}, std::pair{"12", 1}}) {
        TAL4objs::Run run;
        run.Parameters()->SetValueEx("set_gen#ProblemCategory", 2, 2);
        auto training = std::make_shared<FakeDataSet>(30, 10);
        training->properties = {{"EmbeddingDimension", "10"}, {"DelayTime", "1"}, {"TestingSamples", testing}};
        run.SetDataSet(training, 1);
        run.SetDataSet(std::make_shared<FakeDataSet>(5, 10), 2);
        run.ReadSetsInformation();
        EXPECT_EQ(run.Parameters()->GetValue("set_gen#tsIsTesting").Value.toInt32(), expected);
        EXPECT_EQ(run.Parameters()->GetValue("set_gen#tsEmbeddDim").Value.toText(), "10");
        // The set reports its properties as text; the parameter is stored with the integer type
        // all the same.
        EXPECT_EQ(run.Parameters()->GetValue("set_gen#tsEmbeddDim").Type, 3);
        EXPECT_EQ(run.Parameters()->GetValue("data#test_Samples").Value.toInt32(), 5);
        EXPECT_EQ(run.Parameters()->GetValue("data#UseTestSet").Value.toInt32(), 1);
    }
}

TEST(Run, SetDataSetAttachesTheNewSetBeforeTheOldOneGoes)
{
    TAL4objs::Run run;
    // The run needs a path before a set is attached, because that path is what the set is
    // connected to.
    run.setPath("/runs/a.evx");
    auto first = std::make_shared<FakeDataSet>(4, 2);
    run.SetDataSet(first, 1);
    EXPECT_EQ(first->connects, 1);
    EXPECT_EQ(first->connectedTo, "/runs/a.evx");
    EXPECT_EQ(run.Parameters()->GetValue("data#train_Samples").Value.toInt32(), 4);

    auto broken = std::make_shared<FakeDataSet>(9, 9);
    broken->failConnect = true;
    run.setIsDirty(false);
    // The set's own error reaches the caller.
    std::string description;
    EXPECT_EQ(errorNumber([&] { run.SetDataSet(broken, 1); }, &description), 5);
    EXPECT_EQ(description, "cannot attach");
    // A set that cannot connect must not cost the run the one it has: the old set stays in place,
    // is not disposed, and its row count stays in the parameters.
    EXPECT_EQ(run.GetDataSet(1), first);
    EXPECT_EQ(first->disposes, 0);
    EXPECT_EQ(run.Parameters()->GetValue("data#train_Samples").Value.toInt32(), 4);

    auto second = std::make_shared<FakeDataSet>(7, 3);
    run.SetDataSet(second, 1);
    // Once the new set is attached, the old one is disposed exactly once.
    EXPECT_EQ(first->disposes, 1);
    EXPECT_EQ(run.GetDataSet(1), second);
    EXPECT_EQ(run.Parameters()->GetValue("data#train_TerminalCount").Value.toInt32(), 3);
    EXPECT_TRUE(run.IsDirty());
}

TEST_F(RunFile, SetDataSetCopiesASetHeldInMemoryIntoTheRunFile)
{
    auto run = loaded(path);
    auto memory = qlm::createObject("TAL4DataManager.InMemorySet");
    std::string text = "1 1 2\n2 2 4\n3 3 6\n4 4 8\n5 5 10\n";
    qlm::require<TALInterfaces::IDataSet>(memory, "IDataSet")->ParseString(text, 0, false, 2, 0);
    run->SetDataSet(memory, 2);
    auto attached = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(2));
    ASSERT_TRUE(attached);
    // The run does not keep the object it was given but holds another one with the same rows,
    // bound to the run file.
    EXPECT_NE(run->GetDataSet(2), memory);
    EXPECT_EQ(attached->Rows(), 5);
    EXPECT_EQ(value(*run, "data#test_Samples").toInt32(), 5);
    ASSERT_TRUE(run->Save(path, pwAll));
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM TestingSet;"), "5");
    // Loading the file afresh shows that the five new rows replaced the two stored ones and do not
    // live only in the first run's memory.
    auto again = loaded(path);
    EXPECT_EQ(rowsOf(again->GetDataSet(2)), 5);
}

TEST(Run, ANewRunFromTheEmptyTemplate)
{
    const std::string templatePath = Utility::LocationsHelper()->DataPath() + "templates/Empty.evx";
    ASSERT_TRUE(std::filesystem::exists(templatePath)) << templatePath;
    qlmtest::TempDir dir;
    const std::string path = dir.file("new.evx");
    // The test works on a copy, since saving into the template would change what later new runs
    // start from.
    std::filesystem::copy_file(templatePath, path);
    auto run = std::make_shared<TAL4objs::Run>();
    ASSERT_TRUE(run->Load(path, false));
    EXPECT_EQ(run->FunctionSet()->FunctionsCount(), 0);
    EXPECT_EQ(run->Parameters()->Count(), 0);
    setParameter(*run->Parameters(), keys::set_gen::Head, 8);
    run->FunctionSet()->AddFunctionFromSymbol("+", 0);
    ASSERT_TRUE(run->Save(path, pwAllMinusSets));
    EXPECT_EQ(param(path, "Head"), "8");
    EXPECT_EQ(scalar(path, "SELECT symbol FROM FunctionSet;"), "+");
    // Neither the load nor the save code covered the data sets, yet both rows of the DataSets
    // table are there.
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM DataSets;"), "2");
}

namespace {

// A data set whose load finds its data file gone (41007), as a set read
// from its file would.
class MissingFileSet : public qlm::Object, public TALInterfaces::IConstructor, public TALInterfaces::IPersistable {
public:
    // Creating the set succeeds; the failure comes only with Load, so the error appears at the
    // point where the run reads the set's data.
    qlm::Variant Init(const qlm::VariantArray&) override { return {}; }
    bool Save(qlm::Variant&, qlm::Variant&) override { return false; }
    bool Load(qlm::Variant&, qlm::Variant&) override
    {
        qlm::raise(TAL4objs::ErrDataSetFileMissing, "TAL4DataManager", "The data file or its labels could not be read.");
    }
};

}  // namespace

TEST_F(RunFile, ADataSetWhoseFileIsGoneNamesTheFileItCameFrom)
{
    {
        auto run = loaded(path);
        // The path is saved into the run file because the error message is expected to name it.
        // The block then releases this run before the file is loaded again.
        run->Parameters()->SetValueEx("data#train_Path", 7, "/data/gone/train.csv");
        ASSERT_TRUE(run->Save(path, TAL4objs::pwAll));
    }
    // The shipped set is created again after the test: its library
    // registers it once more.
    (void)qlm::createObject("TAL4DataManager.DataSetLite");  // its library is loaded
    // RTLD_NOLOAD only gives a handle to a library that is already in memory, which is why an
    // object from it was created just before.
    void* library = ::dlopen((qlm::Registry::libraryFolder() + "libTAL4DataManager.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    // The function stays valid after dlclose, which gives back only the reference taken here while
    // the library remains loaded. It is looked up before the class is replaced, so that a failed
    // ASSERT leaves the registry as it was.
    auto restore = reinterpret_cast<void (*)(qlm::Registry*)>(::dlsym(library, "qlm_register_TAL4DataManager"));
    ::dlclose(library);
    ASSERT_NE(restore, nullptr);
    qlm::Registry::instance().add<MissingFileSet>("TAL4DataManager.DataSetLite");
    std::string description;
    std::int32_t number = 0;
    // The error is caught and kept, and the expectations wait until the shipped class is
    // registered again. If the error left the test here, later tests in the process would get
    // MissingFileSet instead.
    try {
        auto run = std::make_shared<TAL4objs::Run>();
        run->Load(path, true);
    } catch (const qlm::Error& e) {
        number = e.number();
        description = e.description();
    }
    restore(&qlm::Registry::instance());
    // The error keeps its number on the way through Load, but its text is replaced by one that
    // names the training set and the path stored in data#train_Path.
    EXPECT_EQ(number, 41007);
    EXPECT_EQ(description, "The training data file was moved or renamed.\r\nPlease locate the file and move it to: "
                           "\r\n\r\n/data/gone/train.csv");
    // Without the sets the run opens.
    auto run = std::make_shared<TAL4objs::Run>();
    EXPECT_TRUE(run->Load(path, false));
    // Loading with the sets works again, which also shows that the shipped class is back in the
    // registry.
    EXPECT_TRUE(loaded(path));
}
