// The models collection (keys, current model, Replace, ClearAllExceptCurrent,
// Remove) and its storage in the five model tables: round trip, row
// identifiers, enciphered items, failures that roll everything back and
// models that cannot be read.
#include "ItemCipher.h"
#include "TAL4objs/Services.h"

#include "CoreUtility/CoreUtility.h"
#include "Encipherment/Encipherment.h"
#include "ModelRuns.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <sqlite3.h>

using namespace TAL4objs;
using TAL4objs::Run;
using qlmtest::errorNumber;
using tal4objs_test::dump;
using tal4objs_test::LoadedRun;
using tal4objs_test::modelRun;
using tal4objs_test::scalar;

namespace {

// Runs the SQL on a connection of its own, apart from the one the run under test uses. One call
// may hold several statements separated by semicolons. A failure becomes an exception, so a test
// cannot go on with a file it did not manage to alter.
void exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message belongs to SQLite, so it is copied before sqlite3_free. The throw comes last,
    // after the connection is closed, because throwing earlier would leave the handle open on the
    // test's file.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(message);
}

// n models of a run with head 3, two genes and constants, each filled.
void fill(LoadedRun& r, int n)
{
    // The index makes the models tell apart. In the texts expected further down, model i + 1 has a
    // first gene size of 3 + i, a first constant of 1.25 * i and a second output of 1.5 + i, so
    // rows attached to the wrong model show up.
    for (int i = 0; i < n; ++i) tal4objs_test::fillModel(*r.newModel(), i);
}

// Reads the key from the configuration the library is installed with, so a test can decipher by
// itself what a run has saved. The full key of a model is its generation in decimal followed by
// this text.
std::string itemKey()
{
    return ItemCipher::ReadItemKey(Utility::LocationsHelper()->ConfigPath() + "App.config");
}

}  // namespace

// Ids count from 1 and keys are the position padded to nine digits. Item takes either form: a
// number is looked up by position, a string by key.
TEST(ModelsCollection, CreateAddAndKeys)
{
    LoadedRun r(modelRun(3, 1));
    Models& models = r.models();
    ASSERT_EQ(models.count(), 0);
    auto first = r.newModel();
    EXPECT_EQ(first->Id(), 1);
    EXPECT_TRUE(first->Selected());
    EXPECT_EQ(models.CurrentModelIndex(), 1);
    EXPECT_EQ(models.Item(qlm::Variant("000000001")), first);
    // Eight more models make nine, so the one added by hand is the tenth. That checks that the
    // padding holds when the number gets a second digit.
    for (int i = 0; i < 8; ++i) r.newModel();
    auto extra = std::make_shared<Model>();
    extra->Init(&r.run());
    std::string key;
    // Add hands the key it made back through its second argument, which is why a named string is
    // passed and not a literal.
    models.Add(extra, key);
    EXPECT_EQ(key, "000000010");
    EXPECT_EQ(models.Item(qlm::Variant("000000010")), extra);
    std::string taken = "000000010";
    // A key that is given and already in use is refused with 457, the Visual Basic number for a
    // duplicate key, and the count below shows that nothing was added.
    EXPECT_EQ(errorNumber([&] { models.Add(extra, taken); }), 457);
    EXPECT_EQ(models.count(), 10);
    // An unknown position and an unknown key fail differently: 9, subscript out of range, for the
    // number and 5, invalid argument, for the string.
    EXPECT_EQ(errorNumber([&] { models.Item(qlm::Variant(11)); }), 9);
    EXPECT_EQ(errorNumber([&] { models.Item(qlm::Variant("nope")); }), 5);
    EXPECT_EQ(models.BestTrainingModel(), extra);
}

// Covers the two operations that change which object stands at a position. Replace keeps the
// position and Id of the model it takes out, while ClearAllExceptCurrent moves the survivor to
// position 1 and renumbers it.
TEST(ModelsCollection, CurrentModelReplaceAndClear)
{
    LoadedRun r(modelRun(3, 1));
    Models& models = r.models();
    for (int i = 0; i < 5; ++i) r.newModel()->setGenerations(100 + i);
    models.SetModelCurrent(3);
    EXPECT_EQ(models.FirstSelectedId(), 3);

    auto stranger = std::make_shared<Model>();
    stranger->Init(&r.run());
    // This model was never added and its Id matches none of the five, so Replace has to return
    // false and leave the collection as it is.
    stranger->setId(42);
    auto replacement = std::make_shared<Model>();
    replacement->Init(&r.run());
    EXPECT_FALSE(models.Replace(stranger, replacement));
    EXPECT_EQ(models.count(), 5);
    EXPECT_TRUE(models.Replace(models.Item(qlm::Variant(2)), replacement));
    EXPECT_EQ(models.Item(qlm::Variant(2)), replacement);
    // The replacement takes over the Id of the model it stands in for, so an index that names
    // model 2 still finds a model.
    EXPECT_EQ(replacement->Id(), 2);
    EXPECT_EQ(models.count(), 5);

    // The pointer is taken before the clear, as the model moves from position 3 to position 1.
    // Comparing pointers then proves that the same object survived and not a copy.
    auto third = models.Item(qlm::Variant(3));
    models.ClearAllExceptCurrent();
    ASSERT_EQ(models.count(), 1);
    EXPECT_EQ(models.Item(qlm::Variant(1)), third);
    EXPECT_EQ(third->Id(), 1);
    // The loop above gave this model 102 generations (100 + 2). Being kept does not keep its
    // count, which starts again at 0.
    EXPECT_EQ(third->Generations(), 0);
    EXPECT_TRUE(third->Selected());
    EXPECT_EQ(models.CurrentModelIndex(), 1);
}

// Making a model current writes the selected flag of the models again even when the index stays
// the same, but an unchanged index must not make the collection dirty.
TEST(ModelsCollection, SettingTheSameCurrentIndexDoesNotMarkChanged)
{
    LoadedRun r(modelRun(3, 1));
    Models& models = r.models();
    for (int i = 0; i < 3; ++i) r.newModel();
    models.SetModelCurrent(2);
    models.setIsDirty(false);
    for (const auto& m : models.NewEnum()) m->setIsChanged(false);
    // Plants a selection that disagrees with the current index 2, then clears the change mark it
    // may have left. The next SetModelCurrent has an unchanged index but a wrong flag to put
    // right.
    models.Item(qlm::Variant(1))->setSelected(true);
    models.Item(qlm::Variant(1))->setIsChanged(false);
    models.SetModelCurrent(2);
    EXPECT_FALSE(models.Item(qlm::Variant(1))->Selected());  // every flag rewritten
    // Rewriting the flag can mark the model itself as changed, so that mark is cleared first and
    // the check below looks at what the call did to the collection.
    models.Item(qlm::Variant(1))->setIsChanged(false);
    EXPECT_FALSE(models.IsDirty());
}

// The current index holds a model's Id, not its place. Removing model 1 moves model 2 to position
// 1 but leaves its Id and the index at 2.
TEST(ModelsCollection, RemoveLeavesTheCurrentIndex)
{
    LoadedRun r(modelRun(3, 1));
    Models& models = r.models();
    for (int i = 0; i < 3; ++i) r.newModel();
    models.SetModelCurrent(2);
    models.Remove(qlm::Variant(1));
    // The current model is still the one made current, now at position 1.
    EXPECT_EQ(models.CurrentModelIndex(), 2);
    EXPECT_EQ(models.CurrentModel()->Id(), 2);
    EXPECT_EQ(models.CurrentModel(), models.Item(qlm::Variant(1)));
    models.Clear();
    // An emptied collection has index 0, which names no model, so asking for the current one
    // raises error 9 and does not return a null pointer.
    EXPECT_EQ(models.CurrentModelIndex(), 0);
    EXPECT_EQ(errorNumber([&] { models.CurrentModel(); }), 9);
}

// Takes three filled models through two saves and a reload. The first save shows how many rows
// each table gets, the second how row numbers go on, and the reload compares the models field by
// field.
TEST(ModelsStorage, SaveAndLoadTheFiveTables)
{
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 3);
    Models& models = r.models();
    models.Item(qlm::Variant(2))->ReadTestedFlags("01");
    models.Item(qlm::Variant(3))->ReadTestedFlags("32");
    models.SetModelCurrent(2);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    EXPECT_FALSE(r.run().IsDirty());
    // Row numbers start at 0 and are separate from the model Ids, which start at 1. The child
    // tables refer to a model by this row number.
    EXPECT_EQ(scalar(r.path(), "SELECT group_concat(Id) FROM Models;"), "0,1,2");
    // Three models with two genes of three constants each give 3 * 2 * 3 = 18 rows. The same
    // models give 3 * 2 = 6 gene sizes and 3 * 3 = 9 outputs.
    EXPECT_EQ(scalar(r.path(), "SELECT count(*) FROM ModelRndConsts;"), "18");
    EXPECT_EQ(scalar(r.path(), "SELECT count(*) FROM ModelSizes;"), "6");
    EXPECT_EQ(scalar(r.path(), "SELECT count(*) FROM ModelResults;"), "9");
    const std::string items = scalar(r.path(), "SELECT Items FROM Models WHERE Id = 0;");
    EXPECT_TRUE(Encipherment::IsEnciphered(items)) << items;
    // The tag name of the plain item markup must not appear in the stored text, which shows that
    // the items are not written beside or inside the enciphered text in the clear.
    EXPECT_EQ(items.find("itm"), std::string::npos);

    // A second save by the same collection numbers its rows on.
    models.Item(qlm::Variant(1))->setTestingFitness(1);
    ASSERT_TRUE(r.run().Save(r.path(), pwModels));
    EXPECT_EQ(scalar(r.path(), "SELECT group_concat(Id) FROM Models;"), "3,4,5");
    // The counter is the number the next row will get. After rows 0 to 2 and 3 to 5 it stands at
    // 6, though the tables hold three models.
    EXPECT_EQ(models.RowCounter(), 6);

    // The vector shares ownership of the saved models, so they outlive the reload and can be
    // compared with the ones read from the file.
    std::vector<std::shared_ptr<Model>> before = models.NewEnum();
    r.reload();
    Models& loaded = r.models();
    ASSERT_EQ(loaded.count(), 3);
    EXPECT_EQ(loaded.CurrentModelIndex(), 2);
    EXPECT_FALSE(r.run().IsDirty());
    const auto after = loaded.NewEnum();
    for (int i = 0; i < 3; ++i) {
        const auto& a = before[i];
        const auto& b = after[i];
        EXPECT_EQ(b->Items(), a->Items()) << i;
        EXPECT_EQ(b->Constants(), a->Constants()) << i;
        std::vector<std::int32_t> sa, sb;
        a->GetModelGeneSize(sa);
        b->GetModelGeneSize(sb);
        EXPECT_EQ(sb, sa);
        std::vector<double> oa, ob;
        a->GetModelResults(oa);
        b->GetModelResults(ob);
        EXPECT_EQ(ob, oa);
        EXPECT_EQ(b->Id(), a->Id());
        EXPECT_EQ(b->Selected(), a->Selected());
        EXPECT_EQ(b->Generations(), a->Generations());
        EXPECT_EQ(b->TestedFlagsText(), a->TestedFlagsText());
        EXPECT_EQ(b->TrainingFitness(), a->TrainingFitness());
        EXPECT_EQ(b->TestingFitness(), a->TestingFitness());
        EXPECT_EQ(b->TrainingRSquare(), a->TrainingRSquare());
        EXPECT_EQ(b->TestingAccuracy(), a->TestingAccuracy());
        EXPECT_EQ(b->TrainingFitnessMax(), a->TrainingFitnessMax());
        EXPECT_FALSE(b->IsChanged());
    }
    EXPECT_EQ(loaded.Item(qlm::Variant(2))->TestedFlagsText(), "01");
    EXPECT_TRUE(loaded.Item(qlm::Variant(2))->HasStats(1));
    // Having statistics and being tested are separate answers for the same slot, and the flags
    // text has to carry both through the file.
    EXPECT_FALSE(loaded.Item(qlm::Variant(2))->IsTested(1));
}

// With no models there is nothing to insert, yet the save still has to delete the old rows from
// all five tables. Otherwise the removed models would come back at the next load.
TEST(ModelsStorage, SavingNoModelsEmptiesTheTables)
{
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 2);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    r.models().Clear();
    ASSERT_TRUE(r.run().Save(r.path(), pwModels));
    for (const char* table : {"Models", "ModelStats", "ModelSizes", "ModelResults", "ModelRndConsts"})
        EXPECT_EQ(scalar(r.path(), std::string("SELECT count(*) FROM ") + table + ";"), "0") << table;
}

// Writing a model touches five tables in turn. Whichever insert is refused, the file, the row
// counter and the change marks must be as they were before the save.
TEST(ModelsStorage, AFailingInsertRollsEverythingBack)
{
    // Each of the model's row writers fails for the second of three models.
    for (const char* table : {"Models", "ModelStats", "ModelRndConsts", "ModelSizes", "ModelResults"}) {
        LoadedRun r(modelRun(3, 2, true));
        fill(r, 3);
        ASSERT_TRUE(r.run().Save(r.path(), pwAll));
        // Models carries the row number in its own Id column, while the other four tables refer to
        // it as ModelId.
        const std::string column = std::string(table) == "Models" ? "Id" : "ModelId";
        // The first save used rows 0, 1 and 2, so the next one numbers its models 3, 4 and 5.
        // Refusing row 4 lets the first model through and stops at the second, so there is already
        // work to undo.
        exec(r.path(), std::string("CREATE TRIGGER refuse BEFORE INSERT ON ") + table + " WHEN NEW." + column +
                           " = 4 BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        // Taken with the trigger in place, so that a later difference can only come from the save
        // itself.
        const std::string content = dump(r.path());
        // Changing each model gives each a change mark. The marks must outlive the failed save, or
        // a later save could take the models for stored.
        for (const auto& m : r.models().NewEnum()) m->setTrainingFitness(m->TrainingFitness() + 1);

        // Calls the collection's own Save on the run's open connection. At this level a failure is
        // reported by returning false, whereas Run::Save below turns it into an error.
        qlm::Variant stream(std::dynamic_pointer_cast<qlm::Object>(r.run().Connection())), params(0);
        EXPECT_FALSE(r.models().Save(stream, params)) << table;
        EXPECT_EQ(dump(r.path()), content) << table;
        // The counter goes back to 3, the value after the first save. It also matters for the next
        // attempt: the second model gets row 4 again and meets the trigger once more.
        EXPECT_EQ(r.models().RowCounter(), 3) << table;
        for (const auto& m : r.models().NewEnum()) EXPECT_TRUE(m->IsChanged()) << table;
        EXPECT_TRUE(r.run().IsDirty()) << table;
        EXPECT_EQ(errorNumber([&] { r.run().Save(r.path(), pwAll); }), ErrSavingRun) << table;
        EXPECT_EQ(dump(r.path()), content) << table;
        EXPECT_TRUE(r.run().IsDirty()) << table;
    }
}

// Two models with the same items and different generations must be stored as different texts, each
// readable only under its own generation.
TEST(ModelsStorage, ItemsAreKeyedByTheirGeneration)
{
    const std::string key = itemKey();
    ASSERT_EQ(key.size(), 18u);
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 2);
    r.models().Item(qlm::Variant(1))->setGenerations(7);
    r.models().Item(qlm::Variant(2))->setGenerations(7);
    // Both models get the same number of items, all -1, so their plain texts are equal and the
    // stored texts can differ only through the key.
    r.models().Item(qlm::Variant(2))->SetModel(std::vector<std::int32_t>(r.models().Item(qlm::Variant(1))->Items().size(), -1));
    r.models().Item(qlm::Variant(1))->SetModel(std::vector<std::int32_t>(r.models().Item(qlm::Variant(1))->Items().size(), -1));
    // The generation changes after the items were set, so the key has to be formed from the value
    // at the time of the save. The minus sign is part of it: the key starts with "-8".
    r.models().Item(qlm::Variant(2))->setGenerations(-8);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    const std::string a = scalar(r.path(), "SELECT Items FROM Models WHERE ModelIndex = 1;");
    const std::string b = scalar(r.path(), "SELECT Items FROM Models WHERE ModelIndex = 2;");
    EXPECT_NE(a, b);
    const std::string plain = r.models().Item(qlm::Variant(1))->ToItemString();
    std::string out;
    EXPECT_EQ(Encipherment::Decipher(a, "7" + key, out), Encipherment::Status::Ok);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(Encipherment::Decipher(b, "-8" + key, out), Encipherment::Status::Ok);
    EXPECT_EQ(out, plain);
    // Each text is tried with the other's key. Deciphering has to report a failure and not hand
    // back wrong items as if they were good.
    EXPECT_NE(Encipherment::Decipher(a, "-8" + key, out), Encipherment::Status::Ok);
    EXPECT_NE(Encipherment::Decipher(b, "7" + key, out), Encipherment::Status::Ok);
}

// Plain and empty item texts are read at open, and so are texts that are
// neither plain nor enciphered; enciphered ones are deciphered when the items
// are first needed, and one that does not decipher fails there with the
// error the open gives, every time it is asked, while a save writes it back
// as it was read.
TEST(ModelsStorage, PlainItemsAreAcceptedAndBadOnesFailWhereTheyAreRead)
{
    // The model has three items, as set on the next line. This is the size that the case with too
    // many items goes beyond.
    LoadedRun r(modelRun(1, 1));
    r.newModel()->SetModel({2, -1, -3});
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    const std::string enciphered = scalar(r.path(), "SELECT Items FROM Models;");

    // The outcome depends on when a text is looked at. Plain markup is parsed during the load and
    // fails there, while a text that looks enciphered is only kept, so a wrong key or damage shows
    // when the items are asked for.
    enum Outcome { Loads, FailsTheLoad, FailsWhenNeeded };
    // The case with another generation leaves the text alone and changes the row's generation,
    // which makes the key wrong. The changed text swaps the character at index 20 for A, or for B
    // if it is A already, so it always differs. The cut text keeps its first 30 characters and
    // still passes for enciphered.
    struct Case {
        const char* name;
        std::string sql;
        Outcome outcome;
    } cases[] = {
        {"plain items", "UPDATE Models SET Items = '<itm i=\"0\" t=\"0\" g=\"0\" l=\"0\">1</itm>';", Loads},
        {"empty items", "UPDATE Models SET Items = '';", Loads},
        {"another generation", "UPDATE Models SET Generation = 5;", FailsWhenNeeded},
        {"changed text", "UPDATE Models SET Items = '" + enciphered.substr(0, 20) + (enciphered[20] == 'A' ? "B" : "A") +
                             enciphered.substr(21) + "';",
         FailsWhenNeeded},
        {"cut text", "UPDATE Models SET Items = '" + enciphered.substr(0, 30) + "';", FailsWhenNeeded},
        {"foreign text", "UPDATE Models SET Items = 'not enciphered';", FailsTheLoad},
        {"too many items", "UPDATE Models SET Items = '" + [] {
             std::string items;
             // Four items are one more than the model's three. Fewer are accepted: the plain case
             // above has a single item.
             for (int i = 0; i < 4; ++i) items += "<itm i=\"0\" t=\"1\" g=\"0\" l=\"0\">-1</itm>";
             return items;
         }() + "';",
         FailsTheLoad},
        {"items not numbers", "UPDATE Models SET Items = '<itm i=\"0\" t=\"x\" g=\"0\" l=\"0\">1</itm>';", FailsTheLoad},
    };
    for (const auto& c : cases) {
        // This run serves to provide a file path of its own. Its file is overwritten with the
        // saved one and altered, and a separate run object then loads it, so no case sees the
        // changes of another.
        LoadedRun copy(modelRun(1, 1));
        std::filesystem::copy_file(r.path(), copy.path(), std::filesystem::copy_options::overwrite_existing);
        exec(copy.path(), c.sql);
        // Opening a file must not write to it, whether the load succeeds or fails, so the contents
        // are compared after both.
        const std::string before = dump(copy.path());
        const std::string stored = scalar(copy.path(), "SELECT Items FROM Models;");
        auto run = std::make_shared<TAL4objs::Run>();
        if (c.outcome == FailsTheLoad) {
            EXPECT_EQ(errorNumber([&] { run->Load(copy.path(), true); }), ErrLoadingEvxFile) << c.name;
            EXPECT_EQ(dump(copy.path()), before) << c.name;
            continue;
        }
        ASSERT_TRUE(run->Load(copy.path(), true)) << c.name;
        ASSERT_EQ(run->RunModels()->count(), 1) << c.name;
        EXPECT_EQ(dump(copy.path()), before) << c.name;
        const auto model = run->RunModels()->Item(qlm::Variant(1));
        if (c.outcome == Loads) continue;
        // Each use of the items fails alike, the second time too: the model
        // is never taken as empty.
        std::vector<std::int32_t> codes;
        // Goes through the ways to reach the items: the list, the codes, the Karva text, the HTML
        // and the item markup. Items comes again at the end, to show that an earlier failure was
        // not remembered as an empty model.
        const std::function<void()> uses[] = {
            [&] { (void)model->Items(); },
            [&] { model->GetModel(codes); },
            [&] { (void)model->ToKarva(BreakGenes); },
            [&] { (void)model->ToHtml(); },
            [&] { (void)model->ToItemString(); },
            [&] { (void)model->Items(); },
        };
        for (const auto& use : uses) {
            try {
                use();
                ADD_FAILURE() << c.name << ": the items were read";
            } catch (const qlm::Error& e) {
                EXPECT_EQ(e.number(), ErrLoadingEvxFile) << c.name;
                EXPECT_EQ(e.source(), "TAL4objs") << c.name;
                EXPECT_EQ(e.description(), "Invalid Run.") << c.name;
            }
        }
        // The failed reads leave no trace on the model or the run: neither counts as changed
        // because somebody asked for the items.
        EXPECT_TRUE(model->IsReady()) << c.name;
        EXPECT_FALSE(run->IsDirty()) << c.name;
        // Saved, the text is written back as it was read.
        run->RunModels()->setIsDirty(true);
        // The generation is the one the text was read with, so the save can pass the text on
        // without deciphering it. That is why a model that cannot be read does not block the
        // saving of the run.
        ASSERT_TRUE(run->Save(copy.path(), pwModels)) << c.name;
        EXPECT_EQ(scalar(copy.path(), "SELECT Items FROM Models;"), stored) << c.name;
        // Under another generation it would have to be deciphered: the save
        // fails and the file keeps its rows.
        model->setGenerations(model->Generations() + 1);
        // The save above has rewritten the rows, so the state to compare with is taken afresh.
        const std::string saved = dump(copy.path());
        EXPECT_EQ(errorNumber([&] { run->Save(copy.path(), pwModels); }), ErrSavingRun) << c.name;
        EXPECT_EQ(dump(copy.path()), saved) << c.name;
        run->Dispose(true);
    }
    auto run = std::make_shared<TAL4objs::Run>();
    exec(r.path(), "UPDATE Models SET Items = '<itm i=\"0\" t=\"0\" g=\"0\" l=\"0\">1</itm>';");
    ASSERT_TRUE(run->Load(r.path(), true));
    // The single plain item lands at position 0 with its code 1, although the model has room for
    // three.
    EXPECT_EQ(run->RunModels()->Item(qlm::Variant(1))->Items()[0].Code, 1);
}

namespace {

std::string fileBytes(const std::string& path)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends, which a byte
    // for byte comparison relies on.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A run opened without reading its models' items saves the file that an open
// which read every one of them saves, byte for byte; a model never needed is
// written back exactly as it was read, and one that changed is enciphered
// anew under its own generation.
TEST(ModelsStorage, ItemsReadWhenNeededSaveWhatReadingThemAllWould)
{
    // The same saved file is copied twice. One copy is opened and saved without touching the
    // items, the other after reading them all, and the results are compared as whole files.
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 4);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    // The inner query fixes the row order, as group_concat by itself does not promise one.
    const std::string stored = scalar(r.path(), "SELECT group_concat(Items, ';') FROM (SELECT Items FROM Models ORDER BY Id);");
    std::vector<std::vector<ChromosomeItem>> items;
    // Copies of the items are kept before the run is disposed, as the expected values for the last
    // reload.
    for (const auto& m : r.models().NewEnum()) items.push_back(m->Items());
    r.run().Dispose(true);

    qlmtest::TempDir dir;
    const std::string lazy = dir.file("lazy.evx"), eager = dir.file("eager.evx");
    std::filesystem::copy_file(r.path(), lazy);
    std::filesystem::copy_file(r.path(), eager);
    // Nothing is changed in the loaded run, so both the collection and the run are marked dirty to
    // have the save write them again. A failing ASSERT_TRUE leaves this lambda only and not the
    // test around it.
    auto saveAll = [](const std::string& path, bool readItems) {
        auto run = std::make_shared<TAL4objs::Run>();
        ASSERT_TRUE(run->Load(path, true));
        if (readItems)
            for (const auto& m : run->RunModels()->NewEnum()) (void)m->Items();
        run->RunModels()->setIsDirty(true);
        run->setIsDirty(true);
        ASSERT_TRUE(run->Save(path, pwAll));
        run->Dispose(true);
    };
    saveAll(lazy, false);
    saveAll(eager, true);
    EXPECT_EQ(fileBytes(lazy), fileBytes(eager));
    EXPECT_EQ(scalar(lazy, "SELECT group_concat(Items, ';') FROM (SELECT Items FROM Models ORDER BY Id);"), stored);

    // Read again, each model holds its items; the second one, changed, and
    // the third, of another generation, get new texts that read back.
    auto run = std::make_shared<TAL4objs::Run>();
    ASSERT_TRUE(run->Load(lazy, true));
    auto models = run->RunModels()->NewEnum();
    ASSERT_EQ(models.size(), 4u);
    // The items of this model have not been read yet. Changing one of them means deciphering the
    // stored text first, since the other items must stay as they were. The next line makes the
    // same change in the expected items.
    models[1]->SetFunctionItem(0, 3);
    items[1][0].Code = 3;
    // The items stay the same but the key does not. The stored text has to be deciphered under the
    // old generation and enciphered under 77, since copying it would leave a text that the new key
    // cannot open.
    models[2]->setGenerations(77);
    ASSERT_TRUE(run->Save(lazy, pwModels));
    const auto text = [&](int index) {
        return scalar(lazy, "SELECT Items FROM Models WHERE ModelIndex = " + std::to_string(index) + ";");
    };
    // The eager copy is not saved again, so it still holds the texts from before the two changes.
    const auto storedText = [&](int index) {
        return scalar(eager, "SELECT Items FROM Models WHERE ModelIndex = " + std::to_string(index) + ";");
    };
    EXPECT_EQ(text(1), storedText(1));
    EXPECT_NE(text(2), storedText(2));
    EXPECT_NE(text(3), storedText(3));
    EXPECT_EQ(text(4), storedText(4));
    run->Dispose(true);
    run = std::make_shared<TAL4objs::Run>();
    ASSERT_TRUE(run->Load(lazy, true));
    models = run->RunModels()->NewEnum();
    for (std::size_t i = 0; i < models.size(); ++i) EXPECT_EQ(models[i]->Items(), items[i]) << i;
    EXPECT_EQ(models[2]->Generations(), 77);
    run->Dispose(true);
}

// The current index is set from a selected row. Without one, loading leaves the index alone, even
// when it names no model.
TEST(ModelsStorage, LoadWithoutASelectedRowKeepsTheCurrentIndex)
{
    LoadedRun r(modelRun(1, 1));
    r.newModel();
    r.newModel();
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    exec(r.path(), "UPDATE Models SET Selected = 0;");
    Models& models = r.models();
    // There is no model 7, so finding this value after the load shows that it was neither reset
    // nor corrected.
    models.setCurrentModelIndex(7);
    qlm::Variant stream(std::dynamic_pointer_cast<qlm::Object>(r.run().Connection())), params;
    ASSERT_TRUE(models.Load(stream, params));
    // The collection already held two models. A count of 2 and not 4 shows that Load replaces the
    // contents and does not add to them.
    EXPECT_EQ(models.count(), 2);
    EXPECT_EQ(models.CurrentModelIndex(), 7);
    EXPECT_FALSE(models.IsDirty());
}

// A damaged file with a second row of statistics for a model (another
// program's write, a merge gone wrong) shows the model once, with its first
// row, and the next save writes one row for it.
TEST(ModelsStorage, ASecondRowOfStatisticsDoesNotShowTheModelTwice)
{
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 3);
    std::vector<std::int32_t> ids;
    for (const auto& m : r.models().NewEnum()) ids.push_back(m->Id());
    ASSERT_EQ(ids.size(), 3u);
    // Gives the second model a fitness that cannot be mistaken for the 1 in the extra row inserted
    // below.
    r.models().NewEnum()[1]->setTrainingFitness(900);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    // ModelStats refers to the row number in Models.Id and not to the model's number in
    // ModelIndex, so the one is looked up from the other.
    const std::string second =
        scalar(r.path(), "SELECT Id FROM Models WHERE ModelIndex = " + std::to_string(ids[1]) + ";");
    // Adds an exact copy of the model's row and then one that differs in its fitness. With the
    // three rows already there this makes 5.
    exec(r.path(), "INSERT INTO ModelStats SELECT * FROM ModelStats WHERE ModelId = " + second +
                       "; INSERT INTO ModelStats (ModelId, TrainFitness) VALUES (" + second + ", 1);");
    ASSERT_EQ(scalar(r.path(), "SELECT count(*) FROM ModelStats;"), "5");

    r.reload();
    Models& loaded = r.models();
    ASSERT_EQ(loaded.count(), 3);
    std::vector<std::int32_t> shown;
    for (const auto& m : loaded.NewEnum()) shown.push_back(m->Id());
    EXPECT_EQ(shown, ids);
    EXPECT_EQ(loaded.NewEnum()[1]->TrainingFitness(), 900);

    // A change to another model is enough: the save writes the statistics of all models again,
    // which brings the table back to one row each.
    loaded.NewEnum()[0]->setTestingFitness(1);
    ASSERT_TRUE(r.run().Save(r.path(), pwModels));
    EXPECT_EQ(scalar(r.path(), "SELECT count(*) FROM ModelStats;"), "3");
    EXPECT_EQ(scalar(r.path(), "SELECT count(*) FROM Models;"), "3");
}

// The key is found by the name of its entry among others. A configuration without the entry and a
// file that does not exist give the same result, and neither raises an error.
TEST(ModelsStorage, TheItemKeyComesFromTheConfiguration)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "App.config",
                       "<configuration><appSettings><add key='Other' value='x'/>"
                       "<add key='Models.ItemKey' value='abcdefghijklmnopqr'/></appSettings></configuration>");
    EXPECT_EQ(ItemCipher::ReadItemKey(dir.file("App.config")), "abcdefghijklmnopqr");
    qlmtest::writeFile(dir.path() / "Other.config", "<configuration><appSettings/></configuration>");
    EXPECT_EQ(ItemCipher::ReadItemKey(dir.file("Other.config")), "");
    EXPECT_EQ(ItemCipher::ReadItemKey(dir.file("missing.config")), "");
    EXPECT_EQ(ItemCipher::DecipherItems("", "k"), "");
    EXPECT_EQ(ItemCipher::EncipherItems("", "k"), "");
    // Text that starts as plain item markup is handed back unchanged whatever the key, which is
    // how files with plain items stay readable.
    EXPECT_EQ(ItemCipher::DecipherItems("<itm i=\"0\">", "k"), "<itm i=\"0\">");
    const std::string text = ItemCipher::EncipherItems("<itm i=\"0\" t=\"1\" g=\"0\" l=\"0\">-1</itm>", "3k");
    EXPECT_EQ(ItemCipher::DecipherItems(text, "3k"), "<itm i=\"0\" t=\"1\" g=\"0\" l=\"0\">-1</itm>");
    // The two errors keep the causes apart: 31004 for an enciphered text under the wrong key,
    // 31001 for a text that is not enciphered at all.
    EXPECT_EQ(errorNumber([&] { ItemCipher::DecipherItems(text, "4k"); }), 31004);
    EXPECT_EQ(errorNumber([&] { ItemCipher::DecipherItems("junk", "4k"); }), 31001);
}

// A converted run keeps the older file's model numbers, which need not run
// 1..n in stored order: the current model is the one whose Id was made
// current, not the model at that position.
TEST(ModelsCollection, TheCurrentModelIsFoundByItsIdNotItsPosition)
{
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 3);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    // Turns the numbers 1, 2, 3 into 5, 7, 9. SQLite works out the right-hand sides from the old
    // row, so the comparison with 2 selects the model that becomes 7.
    exec(r.path(), "UPDATE Models SET ModelIndex = ModelIndex * 2 + 3, Selected = (ModelIndex = 2);");
    r.reload();
    Models& models = r.models();
    ASSERT_EQ(models.count(), 3);
    // Item with a number still goes by position, so position 2 holds the model with Id 7.
    // CurrentModelIndex speaks in Ids, and the two must not be mixed.
    EXPECT_EQ(models.Item(qlm::Variant(2))->Id(), 7);
    EXPECT_EQ(models.CurrentModelIndex(), 7);
    EXPECT_EQ(models.CurrentModel()->Id(), 7);
    EXPECT_EQ(models.CurrentModel(), models.Item(qlm::Variant(2)));
    models.SetModelCurrent(9);
    EXPECT_EQ(models.CurrentModel(), models.Item(qlm::Variant(3)));
    EXPECT_TRUE(models.Item(qlm::Variant(3))->Selected());
    models.SetModelCurrent(5);
    EXPECT_EQ(models.CurrentModel(), models.Item(qlm::Variant(1)));
    // No model with that number: error 9, as for an empty collection.
    models.SetModelCurrent(2);
    EXPECT_EQ(errorNumber([&] { models.CurrentModel(); }), 9);
}

namespace {

// What a loaded run shows of its models: the current index and, in order,
// each model's number, selection, gene sizes, constants and outputs.
std::string describeModels(Models& models)
{
    // Builds one text for the whole collection, so a single comparison covers order, selection and
    // child rows, and a mismatch prints both sides in full.
    std::string out = "current " + std::to_string(models.CurrentModelIndex()) + "\n";
    for (const auto& m : models.NewEnum()) {
        out += std::to_string(m->Id()) + (m->Selected() ? " selected" : "") + " sizes";
        std::vector<std::int32_t> sizes;
        m->GetModelGeneSize(sizes);
        for (const auto s : sizes) out += " " + std::to_string(s);
        out += " constants";
        // A constant is written as gene/index/name=value, for example 0/-50001/c1=-2. The order is
        // the model's own and is not sorted here, so the text shows the order the load produced.
        for (const auto& c : m->Constants())
            out += " " + std::to_string(c.Gene) + "/" + std::to_string(c.Index) + "/" + c.Char + "=" + qlm::Variant(c.Value).toText();
        out += " outputs";
        std::vector<double> outputs;
        m->GetModelResults(outputs);
        for (const auto v : outputs) out += " " + qlm::Variant(v).toText();
        out += "\n";
    }
    return out;
}

}  // namespace

// Each model's constants, gene sizes and outputs are the rows that carry its
// row number, in the order of gene (and, for constants, descending index) or
// of writing, and rows that tie come in the order they were written; rows of
// no model are not read, and the last selected row read makes its model
// current. Damaged files show each of these.
TEST(ModelsStorage, EachModelReadsItsOwnRowsInOrder)
{
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 4);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    // Described from the models in memory and not from the file, so the first case, which alters
    // nothing, is a round trip check. The last model created is the current one, hence "current
    // 4".
    const std::string written = describeModels(r.models());
    // In the reversed case sizes and constants still come out as written, since they are sorted by
    // gene and index. The outputs have only their Id to go by: with 100 - Id they turn round, from
    // 0.5 1.5 -7 to -7 1.5 0.5.
    struct Case {
        // In the case of ties, the second size row of model 2 has rowid 4, so it becomes 70 + 4 =
        // 74 under gene 1 and comes after the 4 written before it. The tied constants of model 1
        // have Ids 4 to 6 and show as 44, 45 and 46 in that order.
        const char* name;
        // Among the rows of no model, 4294967296 is 2 to the power of 32. Cut to 32 bits it would
        // become 0 and its size would go to the first model, so row numbers must be compared in
        // full.
        const char* sql;
        // With every row selected the last one read wins, and only model 4 ends up selected. Where
        // two models share the number 3, both are shown as selected, because the flag follows the
        // number, while model 2 loses the flag it had in the file. A model left without a
        // statistics row is not shown at all.
        const char* shows;  // empty: as written
    } cases[] = {
        {"as written", "", ""},
        {"rows written in reverse",
         "CREATE TABLE k AS SELECT * FROM ModelSizes ORDER BY rowid DESC; DELETE FROM ModelSizes;"
         "INSERT INTO ModelSizes SELECT * FROM k; DROP TABLE k;"
         "CREATE TABLE k AS SELECT * FROM ModelRndConsts ORDER BY Id DESC; DELETE FROM ModelRndConsts;"
         "INSERT INTO ModelRndConsts (ModelId, [index], gene, character, value) SELECT ModelId, [index], gene, "
         "character, value FROM k; DROP TABLE k;"
         "UPDATE ModelResults SET Id = 100 - Id;",
         "current 4\n"
         "1 sizes 3 1 constants 0/-50000/c0=0 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs -7 1.5 0.5\n"
         "2 sizes 4 1 constants 0/-50000/c0=1.25 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs -7 2.5 0.5\n"
         "3 sizes 5 1 constants 0/-50000/c0=2.5 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs -7 3.5 0.5\n"
         "4 selected sizes 6 1 constants 0/-50000/c0=3.75 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs -7 4.5 0.5\n"},
        {"ties in gene and index",
         "UPDATE ModelSizes SET Gene = 1, Size = 70 + rowid WHERE ModelId = 1 AND Gene = 2;"
         "INSERT INTO ModelSizes (ModelId, Gene, Size) VALUES (2, 1, 90);"
         "DELETE FROM ModelSizes WHERE ModelId = 2 AND Gene = 2 AND Size = 1;"
         "UPDATE ModelRndConsts SET [index] = -50001, value = 40 + Id WHERE ModelId = 0 AND gene = 1;",
         "current 4\n"
         "1 sizes 3 1 constants 0/-50000/c0=0 0/-50001/c1=-2 0/-50002/c2=3 1/-50001/c0=44 1/-50001/c1=45 1/-50001/c2=46 outputs 0.5 1.5 -7\n"
         "2 sizes 4 74 constants 0/-50000/c0=1.25 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 2.5 -7\n"
         "3 sizes 5 90 constants 0/-50000/c0=2.5 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 3.5 -7\n"
         "4 selected sizes 6 1 constants 0/-50000/c0=3.75 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 4.5 -7\n"},
        {"rows of no model",
         "INSERT INTO ModelSizes (ModelId, Gene, Size) VALUES ('x', 1, 'abc'), (1.5, 1, 5), (99, 0, 5), (NULL, 1, 2),"
         " (4294967296, 1, 3);"
         "INSERT INTO ModelResults (ModelId, Value) VALUES (-1, 'junk'), ('0x', 'not read'), (2.5, 4);"
         "INSERT INTO ModelRndConsts (ModelId, [index], gene, character, value) VALUES (7, 'q', 'r', 's', 't');",
         ""},
        {"every row selected", "UPDATE Models SET Selected = 1;", ""},
        {"two rows of one number selected",
         "UPDATE Models SET ModelIndex = 3 WHERE ModelIndex = 1;"
         "UPDATE Models SET Selected = ModelIndex IN (2, 3);",
         "current 3\n"
         "2 sizes 4 1 constants 0/-50000/c0=1.25 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 2.5 -7\n"
         "3 selected sizes 3 1 constants 0/-50000/c0=0 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 1.5 -7\n"
         "3 selected sizes 5 1 constants 0/-50000/c0=2.5 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 3.5 -7\n"
         "4 sizes 6 1 constants 0/-50000/c0=3.75 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 4.5 -7\n"},
        {"a model row number twice", "UPDATE ModelStats SET ModelId = 1 WHERE ModelId = 2;",
         "current 4\n"
         "1 sizes 3 1 constants 0/-50000/c0=0 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 1.5 -7\n"
         "2 sizes 4 1 constants 0/-50000/c0=1.25 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 2.5 -7\n"
         "4 selected sizes 6 1 constants 0/-50000/c0=3.75 0/-50001/c1=-2 0/-50002/c2=3 1/-50000/c0=4 1/-50001/c1=5 1/-50002/c2=6.5 outputs 0.5 4.5 -7\n"},
        // A number stored as text is the number; the junk it carries fails
        // the load.
        {"a row of a model that cannot be read", "INSERT INTO ModelResults (ModelId, Value) VALUES ('0', 'junk');",
         "fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedRun copy(modelRun(3, 2, true));
        // Every case starts from the same saved file, so the row numbers that the SQL statements
        // name are the same each time.
        std::filesystem::copy_file(r.path(), copy.path(), std::filesystem::copy_options::overwrite_existing);
        exec(copy.path(), c.sql);
        if (std::string(c.shows) == "fails") {
            EXPECT_EQ(errorNumber([&] { copy.reload(); }), ErrLoadingEvxFile);
            continue;
        }
        // The run reads the altered file again, so what is described below comes from the tables
        // and not from the models it held before.
        copy.reload();
        EXPECT_EQ(describeModels(copy.models()), *c.shows ? std::string(c.shows) : written);
    }
}

// A save writes the stored text of a model's items again while the items and
// their key are those it was read (or last written) with; a model whose
// items or generation changed, whose stored text was plain or held fewer
// items, is enciphered anew. Every saved run opens with the same models.
TEST(ModelsStorage, UnchangedItemsKeepTheirStoredText)
{
    LoadedRun r(modelRun(3, 2, true));
    fill(r, 5);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    // One item only, fewer than the models hold. Model 4 gets it as plain text and model 5
    // enciphered, the two kinds of stored text that a save must not simply repeat.
    const std::string shortText = "<itm i=\"0\" t=\"0\" g=\"0\" l=\"0\">1</itm>";
    // The short text has to be enciphered under the generation the file records for model 5, or it
    // could not be deciphered after the reload.
    const std::string fifth = scalar(r.path(), "SELECT Generation FROM Models WHERE ModelIndex = 5;");
    exec(r.path(), "UPDATE Models SET Items = '" + shortText + "' WHERE ModelIndex = 4;"
                   "UPDATE Models SET Items = '" + ItemCipher::EncipherItems(shortText, ItemCipher::KeyFor(std::stoi(fifth))) +
                       "' WHERE ModelIndex = 5;");
    auto itemsOf = [&](int index) {
        return scalar(r.path(), "SELECT Items FROM Models WHERE ModelIndex = " + std::to_string(index) + ";");
    };
    const std::string before[] = {itemsOf(1), itemsOf(2), itemsOf(3)};
    r.reload();
    std::vector<std::vector<ChromosomeItem>> items;
    // Reads the items of every model, so the texts kept below are kept although the items have
    // been deciphered, and not because they were never touched.
    for (const auto& m : r.models().NewEnum()) items.push_back(m->Items());

    r.models().Item(qlm::Variant(2))->SetFunctionItem(0, 3);
    items[1] = r.models().Item(qlm::Variant(2))->Items();
    r.models().Item(qlm::Variant(3))->setGenerations(77);
    r.models().setIsDirty(true);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    EXPECT_EQ(itemsOf(1), before[0]);
    EXPECT_NE(itemsOf(2), before[1]);
    EXPECT_NE(itemsOf(3), before[2]);
    EXPECT_TRUE(Encipherment::IsEnciphered(itemsOf(4))) << itemsOf(4);
    std::string out;
    EXPECT_EQ(Encipherment::Decipher(itemsOf(5), ItemCipher::KeyFor(std::stoi(fifth)), out), Encipherment::Status::Ok);
    // The new text holds the model's full item list, not the single item it was loaded from, so
    // loading it again gives the same items without any filling up.
    EXPECT_EQ(out, r.models().Item(qlm::Variant(5))->ToItemString());
    const std::string saved[] = {itemsOf(1), itemsOf(2), itemsOf(3), itemsOf(4), itemsOf(5)};

    // Saved again unchanged: every text as written.
    r.models().setIsDirty(true);
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    // Includes the texts enciphered anew by the save before: once written, a text counts as the
    // stored one and is repeated in its turn. The array counts from 0 and the model numbers from
    // 1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(itemsOf(i + 1), saved[i]) << i;

    r.reload();
    const auto models = r.models().NewEnum();
    ASSERT_EQ(models.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(models[i]->Items(), items[i]) << i;
    EXPECT_EQ(models[2]->Generations(), 77);
    EXPECT_EQ(models[1]->Items()[0].Code, 3);
    // Models 4 and 5 both came from the short text, one plain and one enciphered, and both keep
    // its code 1 at the first position.
    EXPECT_EQ(models[3]->Items()[0].Code, 1);
    EXPECT_EQ(models[4]->Items()[0].Code, 1);
}
