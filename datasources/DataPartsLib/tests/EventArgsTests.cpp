/*
 * Checks how the event argument classes take their values from Init by position, and how they
 * refuse a wrong count or type with an error number while keeping what they held. The tests then
 * follow arguments through a raise: Init fills them, a handler changes them by reference, and the
 * raiser reads the answers back. The rest covers turning objects into text and back, and creating
 * the library's classes from identifier strings.
 */
#include "DataPartsLib/EventArgs.h"

#include "qlm/Component.h"
#include "qlmtest/Errors.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace DataPartsLib;

TEST(DataTreeEventArgs, SixFiveAndOneValues)
{
    const auto connection = std::make_shared<ConnectionInfo>();
    const auto table = std::make_shared<DataSourceItem>();
    const auto columns = std::make_shared<DataSourceItems>();
    DataTreeEventArgs six;
    // The fourth value becomes ShowWhat, the fifth ShowWhich and the sixth MaxRows, so 0, 0, 100
    // must read back as rtTop100, rwAll and 100. Cancel and DataType are not passed and must stay
    // at false and 0.
    six.Init({qlm::Variant(connection), qlm::Variant(table), qlm::Variant(columns), qlm::Variant(0), qlm::Variant(0),
              qlm::Variant(100)});
    EXPECT_EQ(six.Connection(), connection);
    EXPECT_EQ(six.Table(), table);
    EXPECT_EQ(six.Columns(), columns);
    EXPECT_EQ(six.ShowWhat(), rtTop100);
    EXPECT_EQ(six.ShowWhich(), rwAll);
    EXPECT_EQ(six.MaxRows(), 100);
    EXPECT_FALSE(six.Cancel());
    EXPECT_EQ(six.DataType(), 0);

    DataTreeEventArgs five;
    // Without a sixth value MaxRows must be -1, not 0.
    five.Init({qlm::Variant(connection), qlm::Variant(table), qlm::Variant(columns), qlm::Variant(2), qlm::Variant(3)});
    EXPECT_EQ(five.MaxRows(), -1);
    EXPECT_EQ(five.ShowWhat(), rtAll);
    EXPECT_EQ(five.ShowWhich(), rwInputsAndPredictables);

    DataTreeEventArgs one;
    one.Init({qlm::Variant(connection)});
    EXPECT_EQ(one.Connection(), connection);
    EXPECT_FALSE(one.Table());
    EXPECT_FALSE(one.Columns());
    EXPECT_EQ(one.ShowWhat(), 0);
    EXPECT_EQ(one.ShowWhich(), 0);
    EXPECT_EQ(one.MaxRows(), -1);
}

TEST(DataTreeEventArgs, WrongValuesFailAndChangeNothing)
{
    const auto connection = std::make_shared<ConnectionInfo>();
    const auto table = std::make_shared<DataSourceItem>();
    struct Case {
        qlm::VariantArray values;
        int error;
    };
    // The first case has no values at all and gives 9; the others have an accepted count but one
    // value of the wrong type, which gives 13.
    const std::vector<Case> cases = {
        {{}, 9},
        {{qlm::Variant(table)}, 13},
        {{qlm::Variant("text")}, 13},
        {{qlm::Variant(connection), qlm::Variant(connection), qlm::Variant(), qlm::Variant(0), qlm::Variant(0)}, 13},
        {{qlm::Variant(connection), qlm::Variant(table), qlm::Variant(table), qlm::Variant(0), qlm::Variant(0)}, 13},
        {{qlm::Variant(connection), qlm::Variant(), qlm::Variant(), qlm::Variant("many"), qlm::Variant(0)}, 13},
        {{qlm::Variant(connection), qlm::Variant(), qlm::Variant(), qlm::Variant(0), qlm::Variant(0), qlm::Variant("x")}, 13},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        DataTreeEventArgs e;
        // A fresh object per case is filled with a table and 7 rows first. The last case has five
        // good values, among them an empty table, before the bad "x", so an Init that stored
        // values while still converting would lose the table here.
        e.Init({qlm::Variant(connection), qlm::Variant(table), qlm::Variant(), qlm::Variant(1), qlm::Variant(4), qlm::Variant(7)});
        EXPECT_EQ(qlmtest::errorNumber([&] { e.Init(cases[i].values); }), cases[i].error) << i;
        EXPECT_EQ(e.Table(), table) << i;
        EXPECT_EQ(e.MaxRows(), 7) << i;
    }
}

TEST(SimpleTextFileEventArgs, FourValuesExactly)
{
    SimpleTextFileEventArgs e;
    e.Init({qlm::Variant("/data/a.csv"), qlm::Variant(2), qlm::Variant(true), qlm::Variant(1)});
    EXPECT_EQ(e.Path(), "/data/a.csv");
    EXPECT_EQ(e.Separator(), 2);
    EXPECT_TRUE(e.HasLabels());
    EXPECT_EQ(e.DataType(), 1);
    EXPECT_FALSE(e.FileIsValid());
    EXPECT_EQ(e.Columns(), 0);
    EXPECT_EQ(e.Rows(), 0);
    // The count is checked by itself: three, five or no values give 450, where an empty list for
    // DataTreeEventArgs gives 9.
    for (const std::size_t n : {3u, 5u, 0u}) {
        SimpleTextFileEventArgs bad;
        EXPECT_EQ(qlmtest::errorNumber([&] { bad.Init(qlm::VariantArray(n, qlm::Variant(1))); }), 450) << n;
        EXPECT_EQ(bad.Path(), "");
    }
    // "/x" is a valid path and comes before the bad separator, so the old path surviving shows
    // that nothing is stored until every value has converted.
    EXPECT_EQ(qlmtest::errorNumber([&] {
                  e.Init({qlm::Variant("/x"), qlm::Variant("comma"), qlm::Variant(true), qlm::Variant(0)});
              }),
              13);
    EXPECT_EQ(e.Path(), "/data/a.csv");
}

TEST(EventArgs, HandlersReportBackToTheRaiser)
{
    // A raiser hands the arguments to its handlers and reads them afterwards.
    const auto raise = [](const std::function<void(SimpleTextFileEventArgs&, DataTreeEventArgs&)>& handler) {
        SimpleTextFileEventArgs file;
        file.Init({qlm::Variant("/d.csv"), qlm::Variant(2), qlm::Variant(true), qlm::Variant(0)});
        DataTreeEventArgs tree;
        tree.Init({qlm::Variant(std::make_shared<ConnectionInfo>())});
        handler(file, tree);
        // The results are copied out because both argument objects are local to the lambda.
        return std::make_tuple(file.FileIsValid(), file.Columns(), file.Rows(), tree.Cancel());
    };
    const auto [valid, columns, rows, cancel] = raise([](SimpleTextFileEventArgs& f, DataTreeEventArgs& t) {
        f.setFileIsValid(true);
        f.setColumns(5);
        f.setRows(150);
        t.setCancel(true);
    });
    EXPECT_TRUE(valid);
    EXPECT_EQ(columns, 5);
    EXPECT_EQ(rows, 150);
    EXPECT_TRUE(cancel);
}

TEST(Utility, ObjectTexts)
{
    EXPECT_EQ(Utility::ObjectToString(nullptr), "");
    // A null target must be ignored without an exception, whatever the text is.
    Utility::ObjectFromString("<anything/>", nullptr);
    DataSourceItem item;
    item.Init({qlm::Variant(1), qlm::Variant("t")});
    EXPECT_EQ(Utility::ObjectToString(&item), item.ToString());
    DataSourceItem other;
    Utility::ObjectFromString(item.ToString(), &other);
    EXPECT_EQ(other.Name(), "t");
    // Text that does not describe an object is refused with the type mismatch number 13.
    EXPECT_EQ(qlmtest::errorNumber([&] { Utility::ObjectFromString("plain", &other); }), 13);
}

}  // namespace

namespace {

TEST(DataPartsLibrary, ClassesAreCreatedByIdentifier)
{
    for (const char* id : {"DataPartsLib.ConnectionInfo", "DataPartsLib.DataSourceItem", "DataPartsLib.DataSourceItems",
                           "DataPartsLib.SQLAnalyser", "DataPartsLib.SimpleTextFileEventArgs",
                           "DataPartsLib.DataTreeEventArgs", "DataPartsLib.DataPartsCommon"})
        EXPECT_TRUE(qlm::createObject(id)) << id;
    auto info = qlm::createObjectAs<TALInterfaces::ISimpleSerializable>("DataPartsLib.ConnectionInfo");
    // An object must recognise the text it wrote itself as being of its own type.
    EXPECT_TRUE(info->IsTypeOf(info->ToString()));
    EXPECT_TRUE(qlm::query<DataPartsLib::IValid>(qlm::createObject("DataPartsLib.ConnectionInfo")));
}

}  // namespace
