// The run-parameter dictionary: cursor, growth, comparison, listing and XML
// forms, and its rows in RunParameters.
#include "TAL4objs/Dictionary.h"
#include "TAL4objs/ParameterKeys.h"
#include "TAL4objs/Types.h"

#include "TestRuns.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using namespace TAL4objs;
using tal4objs_test::scalar;
using tal4objs_test::streamOf;

namespace {

// Turns "namespace#element" into the two-part key that the typed adds take. It goes through
// splitKeyText, so the tests split their keys with the library's own rule rather than with a
// second one written here.
TALInterfaces::DictionaryKey key(const std::string& text)
{
    TALInterfaces::DictionaryKey k;
    splitKeyText(text, k);
    return k;
}

// Init must come before the first add, since an add to a dictionary without it raises error 9. The
// growth of 50 is passed here for every test that starts from this helper.
std::shared_ptr<Dictionary> made(std::int32_t capacity = 200)
{
    auto d = std::make_shared<Dictionary>();
    d->Init(capacity, 50);
    return d;
}


// Lists the entries in stored order by walking the dictionary's own cursor, so it leaves that
// cursor past the last entry and a test must not rely on the position afterwards. Each key is
// followed by a space, which is why the expected texts end in one.
std::string keysOf(Dictionary& d)
{
    std::string out;
    for (d.MoveFirst(); !d.IsEOF(); d.MoveNext()) out += d.KeyOrdinal() + " ";
    return out;
}

}  // namespace

// Init(200) gives 201 slots, and the array grows when the count reaches one less than the slots:
// entry 201 takes it from 201 to 251, and entry 251 from 251 to 301.
TEST(Dictionary, GrowsInStepsOfFiftyWhateverGrowthSays)
{
    auto d = made(200);
    EXPECT_EQ(d->StorageSize(), 201);
    for (int i = 0; i < 200; ++i) d->AddLong(key("n#e" + std::to_string(i)), i);
    EXPECT_EQ(d->StorageSize(), 201);
    d->AddLong(key("n#e200"), 200);
    EXPECT_EQ(d->StorageSize(), 251);
    // A growth of 10 is stored and read back but does not change the step: the next enlargement is
    // still 50, giving 301 and not 261.
    d->setGrowth(10);
    EXPECT_EQ(d->Growth(), 10);
    for (int i = 201; i < 251; ++i) d->AddLong(key("n#e" + std::to_string(i)), i);
    EXPECT_EQ(d->Count(), 251);
    EXPECT_EQ(d->StorageSize(), 301);
    EXPECT_EQ(d->GetValue("n#e250").Value.toInt32(), 250);
}

// A refused add must leave no trace: the first value 3 stays, the count stays 1, and an add before
// Init leaves the count at 0.
TEST(Dictionary, RefusesDuplicateKeysAndAddsBeforeInit)
{
    auto d = made();
    d->AddLong(key("set_gen#Genes"), 3);
    EXPECT_EQ(qlmtest::errorNumber([&] { d->AddLong(key("set_gen#Genes"), 4); }), ErrorKeyExists);
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(d->GetValue("set_gen#Genes").Value.toInt32(), 3);

    Dictionary empty;
    EXPECT_EQ(qlmtest::errorNumber([&] { empty.AddLong(key("a#b"), 1); }), 9);
    EXPECT_EQ(empty.Count(), 0);
}

// Callers can tell failures apart by number, text and source, so all three are fixed here. Each
// call runs against the same one-entry dictionary, and the final count shows that none of the four
// failures added or removed an entry.
TEST(Dictionary, ErrorsCarryTheirNumberTextAndSource)
{
    auto d = made();
    d->AddLong(key("set_gen#Genes"), 3);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::int32_t number;
        const char* text;
        const char* source;  // null: not checked
    };
    for (const Case& c : {
             Case{"add of a key that exists", [&] { d->AddLong(key("set_gen#Genes"), 4); }, ErrorKeyExists,
                  "Key already exists in dictionary.", "TALobjs"},
             Case{"cursor outside the entries", [&] { d->setCurrent(1); }, ErrorOutOfBounds, "Out of bounds.", "TALobjs"},
             Case{"value of a missing key", [&] { d->GetValue("set_gen#Head"); }, ErrorKeyNotFound, "Key not found.",
                  "TALobjs"},
             Case{"text that is not XML", [&] { d->FromXml("not xml <", false); }, ErrorInvalidXml, "Invalid XML.",
                  nullptr},
         }) {
        try {
            c.call();
            // Reached when the call returns normally; without it a case that stopped raising would
            // pass unnoticed.
            ADD_FAILURE() << c.what << ": nothing raised";
        } catch (const qlm::Error& error) {
            EXPECT_EQ(error.number(), c.number) << c.what;
            EXPECT_EQ(error.description(), c.text) << c.what;
            if (c.source) {
                EXPECT_EQ(error.source(), c.source) << c.what;
            }
        }
    }
    EXPECT_EQ(d->Count(), 1);
}

// An empty namespace is refused on both ways in: a key built by hand, and the text "#x", whose
// part before the hash is empty. Both raise 5 before anything is stored.
TEST(Dictionary, RefusesAnEntryWithoutNamespace)
{
    auto d = made();
    EXPECT_EQ(qlmtest::errorNumber([&] { d->AddString({"", "x"}, "v"); }), 5);
    EXPECT_EQ(qlmtest::errorNumber([&] { d->SetValueEx("#x", 8, "v"); }), 5);
    EXPECT_EQ(d->Count(), 0);
}

// A search that finds nothing returns false and leaves the cursor where it was, while a hit moves
// it to the entry. Case counts, and a namespace alone matches nothing.
TEST(Dictionary, FindOrdinalSplitsAtTheFirstHashAndComparesExactly)
{
    auto d = made();
    d->AddLong(key("set_gen#Genes"), 3);
    d->AddLong(key("a#b"), 1);
    // AddLong left the cursor on the second entry, so it is put on 0 first; the check after the
    // failed search then has a known position to compare with.
    d->MoveFirst();
    EXPECT_FALSE(d->FindOrdinal("set_gen#Head"));
    EXPECT_EQ(d->Current(), 0);
    EXPECT_EQ(qlmtest::errorNumber([&] { d->GetValue("set_gen#Head"); }), ErrorKeyNotFound);
    EXPECT_FALSE(d->FindOrdinal(""));
    EXPECT_FALSE(d->FindOrdinal("set_gen"));
    EXPECT_FALSE(d->FindOrdinal("SET_GEN#Genes"));
    // The text splits into "a" and "b", and what follows the second hash plays no part in the
    // match, so the entry a#b at position 1 is found.
    EXPECT_TRUE(d->FindOrdinal("a#b#c"));
    EXPECT_EQ(d->Current(), 1);
    // A text without a hash gives no element to store under and raises 9, whereas a well-formed
    // key that is missing raises ErrorKeyNotFound on reading.
    EXPECT_EQ(qlmtest::errorNumber([&] { d->SetValueEx("nohash", 3, 1); }), 9);
}

// The cursor runs from -1, before the first entry, to the count, past the last one. Moves stop at
// these two ends without an error, but reading a key there or setting the position directly
// outside the entries raises one.
TEST(Dictionary, CursorMovesAndBounds)
{
    auto d = made();
    d->MoveFirst();
    // In an empty dictionary position 0 is already past the end, so a loop from MoveFirst to IsEOF
    // runs zero times.
    EXPECT_FALSE(d->IsBOF());
    EXPECT_TRUE(d->IsEOF());
    for (const char* k : {"a#1", "a#2", "a#3"}) d->AddString(key(k), k);
    EXPECT_EQ(d->Current(), 3);  // AddString leaves the cursor at the end
    // The position reads 3 before and after this add but means different things: with three
    // entries it is the end, with four it is the last entry.
    d->AddLong(key("b#1"), 1);
    EXPECT_EQ(d->Current(), 3);  // AddLong leaves it on the new entry
    d->MoveLast();
    d->Remove();
    std::vector<int> visited;
    for (d->MoveFirst(); !d->IsEOF(); d->MoveNext()) visited.push_back(d->Current());
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2}));
    d->MoveNext();
    EXPECT_EQ(d->Current(), 3);
    d->MoveLast();
    EXPECT_EQ(d->Current(), 2);
    d->MoveFirst();
    d->MovePrevious();
    EXPECT_EQ(d->Current(), -1);
    EXPECT_TRUE(d->IsBOF());
    d->MovePrevious();
    EXPECT_EQ(d->Current(), -1);
    EXPECT_EQ(qlmtest::errorNumber([&] { d->Key(); }), 9);
    // MoveNext may rest on 3, the end position, but setCurrent accepts entries alone, here 0 to 2.
    // The refused call leaves the cursor at -1.
    EXPECT_EQ(qlmtest::errorNumber([&] { d->setCurrent(3); }), ErrorOutOfBounds);
    EXPECT_EQ(d->Current(), -1);
    d->setCurrent(2);
    EXPECT_EQ(d->KeyOrdinal(), "a#3");
}

// SetValue writes nothing when the new value equals the stored one, and then the stored type code
// stays too, even if another code was given. An unequal value replaces both and marks the
// dictionary dirty. Numbers compare by value, so 3 equals 3.0, but a number never equals its text
// here; an empty value equals both 0 and an empty text.
TEST(Dictionary, SetValueComparesValuesNotTypes)
{
    struct Case {
        const char* name;
        qlm::Variant stored;
        std::int32_t storedType;
        qlm::Variant given;
        std::int32_t givenType;
        bool changes;
    };
    const Case cases[] = {
        {"same number, other code", qlm::Variant(3), 3, qlm::Variant(3), 2, false},
        {"integer and equal double", qlm::Variant(3), 3, qlm::Variant(3.0), 5, false},
        {"number and numeric text", qlm::Variant(3), 3, qlm::Variant("3"), 3, true},
        {"different number", qlm::Variant(3), 3, qlm::Variant(4), 3, true},
        {"texts differ in case", qlm::Variant("abc"), 8, qlm::Variant("ABC"), 8, true},
        {"same text", qlm::Variant("abc"), 8, qlm::Variant("abc"), 11, false},
        {"empty against zero", qlm::Variant(0), 3, qlm::Variant(), 3, false},
        {"empty against empty text", qlm::Variant(""), 8, qlm::Variant(), 8, false},
        {"Boolean true against -1", qlm::Variant(-1), 3, qlm::Variant(true), 11, false},
    };
    for (const auto& c : cases) {
        auto d = made();
        d->Add(key("a#b"), {c.stored, c.storedType});
        // Clears the flag after the setup, so that what is read below is the effect of SetValue
        // and not of the add.
        d->setIsDirty(false);
        d->SetValue(key("a#b"), {c.given, c.givenType});
        EXPECT_EQ(d->IsDirty(), c.changes) << c.name;
        EXPECT_EQ(d->GetValue("a#b").Type, c.changes ? c.givenType : c.storedType) << c.name;
    }
}

// The two set_gop entries are not neighbours, so the removal has to close a gap in the middle as
// well as drop the last entry, and the others must keep their order.
TEST(Dictionary, RemoveAndRemoveNameSpace)
{
    auto d = made();
    for (const char* k : {"a#1", "set_gop#x", "b#1", "set_gop#y"}) d->AddString(key(k), k);
    d->setIsDirty(false);
    d->RemoveNameSpace("set_gop");
    EXPECT_EQ(keysOf(*d), "a#1 b#1 ");
    // Nothing is left to match, yet the call still moves the cursor from the end, where keysOf
    // left it, to 0. The dirty flag set by the first removal stays set.
    d->RemoveNameSpace("set_gop");
    EXPECT_EQ(d->Current(), 0);
    EXPECT_EQ(d->Count(), 2);
    EXPECT_TRUE(d->IsDirty());

    auto e = made();
    for (const char* k : {"a#1", "a#2", "a#3"}) e->AddString(key(k), k);
    e->MoveFirst();
    // The later entries move down one place and the cursor keeps its number, so it now stands on
    // the entry that followed. A loop that removes as it goes must not also call MoveNext after a
    // removal, or it skips one.
    e->Remove();
    EXPECT_EQ(e->KeyOrdinal(), "a#2");
    EXPECT_EQ(keysOf(*e), "a#2 a#3 ");
    e->MoveFirst();
    e->MovePrevious();
    e->Remove();  // not on an entry: nothing changes
    EXPECT_EQ(e->Count(), 2);
}

// The fields are separated by tabs: position, type code, key, three that are empty for this entry,
// then the value. The line ends in a carriage return and line feed, and an empty dictionary gives
// an empty text.
TEST(Dictionary, ToStringListsOneLinePerEntry)
{
    auto d = made();
    EXPECT_EQ(d->ToString(), "");
    d->AddLong(key("set_gen#Genes"), 3);
    EXPECT_EQ(d->ToString(), "0\t3\tset_gen#Genes\t\t\t\t3\r\n");
}

// Entries of one namespace are written together, so Head, added third, comes before Mutation,
// added second. The order after a round trip is therefore the grouped one, not the order of the
// adds.
TEST(Dictionary, XmlRoundTripGroupsByNamespace)
{
    auto d = made();
    d->AddLong(key("set_gen#Genes"), 3);
    d->AddDouble(key("set_gop#Mutation"), 0.044);
    d->AddLong(key("set_gen#Head"), 8);
    d->AddString(key("run_gen#RunName"), "Wind's <model> & co");
    const std::string xml = d->ToXml("");
    // Searching backwards from position 0 can match at the very start alone, so this checks how
    // the XML begins and leaves the run name's escaped form to the reading below.
    EXPECT_EQ(xml.rfind("<root><set_gen><Genes elemtype=\"\" valtype=\"3\">3</Genes><Head elemtype=\"\" valtype=\"3\">8</Head>"
                        "</set_gen><set_gop><Mutation elemtype=\"\" valtype=\"5\">0.044</Mutation></set_gop>",
                        0),
              0u)
        << xml;

    auto back = std::make_shared<Dictionary>();
    back->FromXml(xml, false);
    EXPECT_EQ(keysOf(*back), "set_gen#Genes set_gen#Head set_gop#Mutation run_gen#RunName ");
    EXPECT_EQ(back->GetValue("set_gop#Mutation").Type, 5);
    // Values come back from XML as text beside their type code: 0.044 keeps code 5 but is not
    // turned into a double.
    EXPECT_TRUE(back->GetValue("set_gop#Mutation").Value.isText());
    EXPECT_EQ(back->GetValue("set_gop#Mutation").Value.toText(), "0.044");
    EXPECT_EQ(back->GetValue("run_gen#RunName").Value.toText(), "Wind's <model> & co");
    // This dictionary had no Init call; FromXml sets up the storage itself, with 501 slots.
    EXPECT_EQ(back->StorageSize(), 501);
    // A name that begins with a digit is not legal in XML, and the answer is an empty text instead
    // of an error.
    EXPECT_EQ(d->ToXml("1bad"), "");
}

// Text that does not parse is refused before the old entries are touched. A duplicate key is found
// later, while entries are being added, so by then the old ones are gone.
TEST(Dictionary, FromXmlErrors)
{
    auto d = made();
    d->AddLong(key("a#b"), 1);
    EXPECT_EQ(qlmtest::errorNumber([&] { d->FromXml("not xml <", false); }), ErrorInvalidXml);
    EXPECT_EQ(keysOf(*d), "a#b ");

    const std::string dup = "<root><n><x valtype=\"3\">1</x><y valtype=\"3\">2</y><x valtype=\"3\">3</x><z valtype=\"8\">4</z></n></root>";
    EXPECT_EQ(qlmtest::errorNumber([&] { d->FromXml(dup, false); }), ErrorKeyExists);
    // The second x stops the reading: a#b has been replaced, x and y are in, and z was not
    // reached. With true as the second argument the repeated key raises nothing and z is added as
    // well.
    EXPECT_EQ(keysOf(*d), "n#x n#y ");
    d->FromXml(dup, true);
    EXPECT_EQ(keysOf(*d), "n#x n#y n#z ");

    // An element with child elements is kept as one text holding their markup, with attributes
    // rewritten in double quotes. An element without a valtype gets code 1 and an empty text.
    d->FromXml("<root><n><nested valtype=\"8\"><item id='1'>a</item><item id='2'>b</item></nested><plain/></n></root>", true);
    EXPECT_EQ(d->GetValue("n#nested").Value.toText(), "<item id=\"1\">a</item><item id=\"2\">b</item>");
    EXPECT_EQ(d->GetValue("n#plain").Type, 1);
    EXPECT_EQ(d->GetValue("n#plain").Value.toText(), "");
}

// The source holds one key that the target has and one that it lacks: the first overwrites 1 with
// 10, the second is added. The source's cursor ends where it stood, so a caller may merge in the
// middle of its own walk.
TEST(Dictionary, BulkUpdateAddAndClone)
{
    auto target = made();
    target->AddLong(key("a#1"), 1);
    auto source = made();
    source->AddLong(key("a#1"), 10);
    source->AddString(key("a#2"), "two");
    source->setCurrent(1);
    EXPECT_EQ(target->BulkUpdateAdd(*source), 1);
    EXPECT_EQ(source->Current(), 1);
    EXPECT_EQ(target->GetValue("a#1").Value.toInt32(), 10);
    EXPECT_EQ(target->GetValue("a#2").Value.toText(), "two");

    // The clone starts with a clear dirty flag and its own storage: an entry added to it leaves
    // the target at two.
    auto copy = std::dynamic_pointer_cast<Dictionary>(target->Clone());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->IsDirty());
    copy->AddLong(key("a#3"), 3);
    EXPECT_EQ(target->Count(), 2);
    EXPECT_EQ(copy->Count(), 3);
}

namespace {

// One value to store and the row it must become. The three column texts include the fillers
// expected where the value does not go: -1, -1.0 and "--".
struct StoredRow {
    std::string key;
    std::int32_t type;
    qlm::Variant value;
    std::string intvalue, floatvalue, longtextvalue;
};

// Reads the stored row from the file itself, so a check does not depend on the dictionary's own
// loading. It selects by element without the namespace, so elements must be unique within a test,
// and they are put into the SQL unescaped.
std::string column(const std::string& path, const std::string& column, const std::string& element)
{
    return scalar(path, "SELECT " + column + " FROM RunParameters WHERE element = '" + element + "';");
}

}  // namespace

// The type code, not the kind of value, picks the column: 2 and 3 go to intvalue, 5 to floatvalue,
// and 8, 11 and 27 to longtextvalue. Thus 2.5 under code 3 is stored as 2, and the text "0.1"
// under code 5 as a number.
TEST(DictionaryStorage, ValueTypesGoToTheirColumns)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);

    const StoredRow rows[] = {
        {"set_gen#ProblemCategory", 2, qlm::Variant(1), "1", "-1.0", "--"},
        {"set_gen#Genes", 3, qlm::Variant(3), "3", "-1.0", "--"},
        {"set_gen#Rounded", 3, qlm::Variant(2.5), "2", "-1.0", "--"},
        {"set_gop#Mutation", 5, qlm::Variant(0.044), "-1", "0.044", "--"},
        {"set_gop#FromText", 5, qlm::Variant("0.1"), "-1", "0.1", "--"},
        {"run_gen#RunName", 8, qlm::Variant("Wind's model"), "-1", "-1.0", "Wind's model"},
        {"results_status#Fitness", 27, qlm::Variant(12.5), "-1", "-1.0", "12.5"},
        {"results_status#RSquare", 27, qlm::Variant("n/a"), "-1", "-1.0", "n/a"},
        {"set_gen#SaveRunHistory", 11, qlm::Variant("1"), "-1", "-1.0", "1"},
    };
    auto d = made();
    for (const auto& r : rows) d->SetValueEx(r.key, r.type, r.value);
    qlm::Variant stream = streamOf(connection), none;
    ASSERT_TRUE(d->Save(stream, none));
    EXPECT_FALSE(d->IsDirty());
    for (const auto& r : rows) {
        TALInterfaces::DictionaryKey k = key(r.key);
        EXPECT_EQ(column(path, "valtype", k.Element), std::to_string(r.type)) << r.key;
        EXPECT_EQ(column(path, "elemtype", k.Element), std::to_string(r.type)) << r.key;
        EXPECT_EQ(column(path, "intvalue", k.Element), r.intvalue) << r.key;
        EXPECT_EQ(column(path, "floatvalue", k.Element), r.floatvalue) << r.key;
        EXPECT_EQ(column(path, "longtextvalue", k.Element), r.longtextvalue) << r.key;
    }

    // Saving twice leaves one row per entry.
    ASSERT_TRUE(d->Save(stream, none));
    // A save replaces the rows of the one before; if it appended, the count would be 18 instead of
    // 9.
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM RunParameters;"), std::to_string(std::size(rows)));

    auto back = made();
    ASSERT_TRUE(back->Load(stream, none));
    EXPECT_EQ(back->GetValue("set_gen#Genes").Value.type(), qlm::VarType::Int32);
    EXPECT_EQ(back->GetValue("set_gen#ProblemCategory").Value.type(), qlm::VarType::Int32);
    EXPECT_EQ(back->GetValue("set_gop#Mutation").Value.type(), qlm::VarType::Double);
    EXPECT_EQ(back->GetValue("set_gop#Mutation").Value.toDouble(), 0.044);
    EXPECT_EQ(back->GetValue("run_gen#RunName").Value.toText(), "Wind's model");
    // Code 27 is stored as text but read by content: "12.5" comes back as a double, while "n/a"
    // stays a text.
    EXPECT_EQ(back->GetValue("results_status#Fitness").Value.type(), qlm::VarType::Double);
    EXPECT_EQ(back->GetValue("results_status#RSquare").Value.toText(), "n/a");
    EXPECT_FALSE(back->IsDirty());
}

// Codes 8, 11 and 28 keep their text exactly, even when it looks like a number. A conversion on
// the way would turn "007" into 7, "1.50" into 1.5 and lose the spaces of " 12 ". The apostrophes
// check that quoting for SQL does not alter the value.
TEST(DictionaryStorage, TextValuesComeBackVerbatim)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    auto d = made();
    d->SetValueEx("run_gen#Comments", 8, "007");
    d->SetValueEx("run_status#BestFitness", 8, "1.50");
    d->SetValueEx("set_gen#SaveRunHistory", 11, "1");
    d->SetValueEx("results_status#train_TP", 28, " 12 ");
    d->SetValueEx("run_gen#Author", 8, "rock'n'roll");
    qlm::Variant stream = streamOf(connection), none;
    ASSERT_TRUE(d->Save(stream, none));
    EXPECT_EQ(column(path, "longtextvalue", "Author"), "rock'n'roll");
    auto back = made();
    ASSERT_TRUE(back->Load(stream, none));
    EXPECT_EQ(back->GetValue("run_gen#Comments").Value.toText(), "007");
    EXPECT_EQ(back->GetValue("run_status#BestFitness").Value.toText(), "1.50");
    EXPECT_EQ(back->GetValue("set_gen#SaveRunHistory").Value.toText(), "1");
    EXPECT_EQ(back->GetValue("results_status#train_TP").Value.toText(), " 12 ");
    EXPECT_EQ(back->GetValue("run_gen#Author").Value.toText(), "rock'n'roll");
}

TEST(DictionaryStorage, AnEntryWithoutNamespaceDoesNotHideTheOthers)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    auto d = made();
    d->AddLong(key("a#1"), 1);
    d->AddLong(key("a#2"), 2);
    d->AddLong(key("a#3"), 3);
    d->setCurrent(1);
    // setKey takes a key that the adds would refuse, which is how such an entry can exist at save
    // time. Save leaves it out, still succeeds, and writes the entries on both sides of it.
    d->setKey({"", "2"});  // a caller's mistake
    qlm::Variant stream = streamOf(connection), none;
    ASSERT_TRUE(d->Save(stream, none));
    EXPECT_EQ(scalar(path, "SELECT group_concat(namespace || '#' || element, ' ') FROM RunParameters;"), "a#1 a#3");
}

// A save is all or nothing. The new Head of 9 could be stored but the object after it cannot, so
// the file must keep its one old row with 7. The failure is reported by a false result, and the
// dirty flag stays set because the changes are still unsaved.
TEST(DictionaryStorage, AFailingSaveKeepsTheStoredRows)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().set("set_gen#Head", 7).write(path);
    auto connection = tal4objs_test::open(path);
    auto d = made();
    d->SetValueEx("set_gen#Head", 3, 9);
    d->SetValueEx("run_gen#Owner", 8, qlm::Variant(std::make_shared<qlm::Object>()));  // no text form
    qlm::Variant stream = streamOf(connection), none;
    EXPECT_FALSE(d->Save(stream, none));
    EXPECT_TRUE(d->IsDirty());
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM RunParameters;"), "1");
    EXPECT_EQ(column(path, "intvalue", "Head"), "7");
}

// A text under a number code becomes a number where it is one of that type, and otherwise goes to
// longtextvalue with the filler -1 in the number column. Under code 3, " 12 " becomes 12, but
// "2.5" is not whole and "99999999999" does not fit 32 bits, so both stay texts. The type code is
// kept either way.
TEST(DictionaryStorage, TextsThatAreNoNumberOfTheirTypeKeepTheirText)
{
    // A chart's state bound with data type 3, and texts of the number codes.
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    const std::string chart = "<chart columns='1'  rows='1'><labels><label ix='1'>C1</label></labels>"
                              "<col id='1' hidden='False'><r>2.5</r></col></chart>";
    struct Case {
        const char* key;
        std::int32_t type;
        qlm::Variant value;
        qlm::Variant back;
    } cases[] = {
        {"run_charts#Fitness", 3, chart, chart},
        {"run_charts#Half", 3, "2.5", "2.5"},
        {"run_charts#Big", 3, "99999999999", "99999999999"},
        {"run_charts#Whole", 3, " 12 ", std::int32_t{12}},
        {"run_charts#Minus", 2, "-1", std::int32_t{-1}},
        {"run_charts#Rate", 5, "abc", "abc"},
        {"run_charts#Real", 5, "0.25", 0.25},
        {"run_charts#Dash", 5, "--", -1.0},
    };
    auto d = made();
    for (const auto& c : cases) d->SetValueEx(c.key, c.type, c.value);
    qlm::Variant stream = streamOf(connection), none;
    ASSERT_TRUE(d->Save(stream, none));
    EXPECT_EQ(column(path, "intvalue", "Fitness"), "-1");
    EXPECT_EQ(column(path, "longtextvalue", "Fitness"), chart);
    auto back = made();
    ASSERT_TRUE(back->Load(stream, none));
    for (const auto& c : cases) {
        const auto v = back->GetValue(c.key);
        EXPECT_EQ(v.Value.type(), c.back.type()) << c.key;
        EXPECT_EQ(v.Value.toText(), c.back.toText()) << c.key;
        EXPECT_EQ(v.Type, c.type) << c.key;
    }
}

// Rows as a version before the fixed form left them when the user typed a
// decimal comma: the real rows read as their numbers once, whatever the
// process's locale, and the next save writes them in the fixed form.
TEST(DictionaryStorage, RealRowsTypedWithADecimalCommaAreReadOnceAndSavedFixed)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    // Empties the table so that the rows inserted below are the only ones that can set the dirty
    // flag on loading.
    connection->Execute("DELETE FROM RunParameters;");
    struct Row {
        const char* element;
        const char* type;
        const char* floatvalue;  // SQL
        const char* text;
        qlm::Variant back;
    } rows[] = {
        {"NClbound", "5", "-1", "-0,5", -0.5},            // a text kept with -1 in floatvalue
        {"NCubound", "5", "'1,5'", "--", 1.5},            // a text in the number column
        {"Threshold", "4", "-1", "4,5E-1", 0.45},
        {"Precision", "5", "0.01", "--", 0.01},           // a number as the fixed form gives it
        {"Mixed", "5", "-1", "1.000,5", "1.000,5"},       // no number of one decimal comma
        {"TwoCommas", "5", "-1", "1,5,5", "1,5,5"},
        {"Comments", "8", "-1", "0,5", "0,5"},            // a text setting stays a text
    };
    // The rows are written with SQL because the dictionary's own save would already store them in
    // the fixed form. The floatvalue goes in as raw SQL, so a row can hold a number or, with its
    // own quotes, a text.
    for (const Row& r : rows)
        connection->Execute(std::string("INSERT INTO RunParameters (namespace, element, elemtype, valtype, intvalue, "
                                        "floatvalue, longtextvalue) VALUES ('set_x', '") +
                            r.element + "', '" + r.type + "', '" + r.type + "', -1, " + r.floatvalue + ", '" + r.text +
                            "');");
    qlm::Variant stream = streamOf(connection), none;
    auto d = made();
    ASSERT_TRUE(d->Load(stream, none));
    for (const Row& r : rows) {
        const auto v = d->GetValue(std::string("set_x#") + r.element).Value;
        EXPECT_EQ(v.type(), r.back.type()) << r.element;
        EXPECT_EQ(v.toText(), r.back.toText()) << r.element;
    }
    // Loading changed some values in memory, so the dictionary counts as changed although no
    // caller set anything.
    EXPECT_TRUE(d->IsDirty()) << "the next save writes the fixed form";
    ASSERT_TRUE(d->Save(stream, none));
    EXPECT_EQ(column(path, "floatvalue", "NClbound"), "-0.5");
    // The number has moved to floatvalue and the old text must give way to the filler; if "-0,5"
    // stayed, the next load would have to convert it again.
    EXPECT_EQ(column(path, "longtextvalue", "NClbound"), "--");
    EXPECT_EQ(column(path, "floatvalue", "NCubound"), "1.5");
    // The value check above would also pass for the text '1.5', so the storage type is checked
    // separately.
    EXPECT_EQ(scalar(path, "SELECT typeof(floatvalue) FROM RunParameters WHERE element = 'NCubound';"), "real");
    auto again = made();
    ASSERT_TRUE(again->Load(stream, none));
    // The second load finds nothing to convert. The rows "1.000,5" and "1,5,5" are still texts,
    // and they do not set the flag.
    EXPECT_FALSE(again->IsDirty());
}

TEST(DictionaryStorage, TheEngineSeesOnlyTheColumnOfTheTypeCode)
{
    // The engine's own queries: one value column per key.
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    auto d = made();
    // The text "8" under code 8 goes to longtextvalue, so a query on intvalue finds the filler -1
    // and not 8. The two settings after it take their codes from the key constants and land in the
    // column that is queried.
    d->SetValueEx("set_gen#Head", 8, "8");  // the wrong code: text
    setParameter(*d, keys::set_gen::Genes, 3);
    setParameter(*d, keys::set_gop::Mutation, 0.044);
    qlm::Variant stream = streamOf(connection), none;
    ASSERT_TRUE(d->Save(stream, none));
    auto engine = [&](const char* column, const char* element, const char* ns) {
        return scalar(path, std::string("SELECT ") + column + " FROM RunParameters WHERE namespace = '" + ns +
                                "' AND element='" + element + "'");
    };
    EXPECT_EQ(engine("intvalue", "Head", "set_gen"), "-1");
    EXPECT_EQ(engine("intvalue", "Genes", "set_gen"), "3");
    EXPECT_EQ(engine("floatvalue", "Mutation", "set_gop"), "0.044");
    // These codes decide which column a setting is saved in, so changing one would hide the
    // setting from a query on its old column.
    EXPECT_EQ(keys::set_gen::Head.type, 3);
    EXPECT_EQ(keys::set_ff::ErrorType.type, 3);
    EXPECT_EQ(keys::set_gen::tsIsTesting.type, 2);
}
