// The large set browser against real sources: a SQLite file and a private
// PostgreSQL server through their ODBC data sources, both holding the Debian
// data sets, and delimited text files written from them.

#include "DataAccess/DataAccess.h"
#include "DataParts/DataSetBrowser.h"
#include "DataParts/DataTree.h"
#include "DataParts/LargeSetBrowser.h"
#include "DataParts/Utility.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/EventArgs.h"
#include "Databases.h"
#include "Support.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/RowsFill.h"
#include "qlm/Component.h"
#include "qlm/NumberForm.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/TestSupport.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

using namespace DataParts;
using namespace DataPartsLib;
using namespace TAL4Utilities;

namespace {

// Tables of our own beside the Debian sets, the same on both databases.
std::string extraTables(qlmtest::Dialect dialect)
{
    // PostgreSQL's REAL holds only single precision, while SQLite's REAL is a full double. With
    // double precision here, 0.2 comes back from both databases as the same double, which
    // GetDatasSetOfFieldsABC compares exactly.
    const char* real = dialect == qlmtest::Dialect::PostgreSQL ? "double precision" : "REAL";
    std::string sql;
    // The numbers are expected by position in several tests. GetItem takes the column first and
    // counts from 0, so GetItem(2, 0) is 3e-7 and GetItem(1, 3) is 0.2. A changed or added row
    // also changes the record count of 4 that they check.
    sql += std::string("CREATE TABLE abc (a ") + real + ", b " + real + ", c " + real + ");\n";
    sql += "INSERT INTO abc VALUES (1.5, -2, 3e-7), (4, 5.25, 6), (7, 8, 9.125), (0.1, 0.2, 0.3);\n";
    // The NULL stands in row 2, column b, and the first text of the words table in row 1, column
    // b. The messages expected in GetDatasSetNamesTheRowAndColumnOfANullOrAText quote these
    // positions.
    sql += std::string("CREATE TABLE holes (a ") + real + ", b " + real + ");\n";
    sql += "INSERT INTO holes VALUES (1, 2), (3, NULL), (5, 6);\n";
    sql += std::string("CREATE TABLE words (a ") + real + ", b VARCHAR(20));\n";
    sql += "INSERT INTO words VALUES (1, 'x y z'), (2, 'w');\n";
    // The rows 1, 2, 3 are the reference for AnUpdateOrDropTypedThereLeavesTheSourceUnchanged,
    // which reads them again after every statement it tries.
    sql += "CREATE TABLE victim (a INTEGER);\n";
    sql += "INSERT INTO victim VALUES (1), (2), (3);\n";
    return sql;
}

using dptest::Databases;
using dptest::databases;

std::string script(qlmtest::Dialect dialect)
{
    // The GRANT has to come last: ON ALL TABLES covers the tables that exist at that moment, so a
    // table created after it could not be read by the user the tests connect as. SQLite has no
    // users and gets no such line.
    std::string sql = qlmtest::loadScript(dialect) + extraTables(dialect);
    if (dialect == qlmtest::Dialect::PostgreSQL)
        sql += std::string("GRANT SELECT ON ALL TABLES IN SCHEMA public TO ") + qlmtest::DatabaseServer::kUser + ";\n";
    return sql;
}

// The variable exists so that the call runs during static initialisation, before the tests start.
// GoogleTest owns the environment and deletes it. The true asks for the Debian sets: without them
// SetUp returns early and leaves the odbc and postgres pointers null, so the fixtures look at
// "missing" first.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new dptest::DatabaseEnvironment(script, true));

void forgetSettings()
{
    // The browser keeps its "Show text" box in these settings, and the tests switch it with
    // click(), which toggles. A "1" left by an earlier test would make the box start checked, and
    // the click meant to turn the text on would turn it off. The fixtures therefore call this both
    // before and after a test.
    SettingsStore store;
    for (const auto& key : store.keys("LargeSetBrowser")) store.remove("LargeSetBrowser", key);
    store.sync();
}

std::string shotName(const std::string& name) { return dptest::shotName("DataParts_LargeSetBrowser_" + name); }

DataSourceItemPtr table(const std::string& name)
{
    auto t = std::make_shared<DataSourceItem>();
    t->Init({qlm::Variant(1), qlm::Variant(name)});
    return t;
}

// The order of the names becomes the order of the columns in the generated SELECT and in the grid.
// The parent goes into every column item, and the tests pass the same table item here and to
// ShowData.
DataSourceItemsPtr columns(const DataSourceItemPtr& parent, const std::vector<std::string>& names)
{
    auto items = std::make_shared<DataSourceItems>();
    for (const auto& name : names) {
        auto c = std::make_shared<DataSourceItem>();
        c->Init({qlm::Variant(0), qlm::Variant(name), qlm::Variant(5), qlm::Variant(parent)});
        items->Add(c);
    }
    return items;
}

// Every file under the folder, with its size.
std::set<std::pair<std::string, std::uintmax_t>> listing(const std::filesystem::path& folder)
{
    // A set makes two listings comparable whatever order the directory is walked in. A new,
    // removed, renamed or resized file makes them differ; a change that keeps the size does not.
    std::set<std::pair<std::string, std::uintmax_t>> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out.emplace(entry.path().string(), entry.file_size());
    return out;
}

// All rows the grid can show: it reads on as a person scrolls down.
int scrollToEnd(LargeSetBrowser& browser)
{
    // The model holds only the rows fetched so far, so rowCount() alone would give a smaller
    // number for a longer result. The loop does what a view does while scrolling, until the model
    // has no more. fetchMore() is not const, while gridModel() hands out the model for reading
    // only, hence the cast.
    auto& model = const_cast<DataSetBrowserModel&>(browser.gridModel());
    while (model.canFetchMore({})) model.fetchMore({});
    return model.rowCount();
}

// The records in the text box (the box keeps the records' line ends as its own).
int lines(const QString& text)
{
    // A run of line ends counts as one separator and empty parts are dropped: "a\r\nb\r\n" gives 2
    // and an empty text gives 0. U+2029 is in the set because Qt text documents use it between
    // paragraphs.
    return static_cast<int>(text.split(QRegularExpression(QStringLiteral("[\r\n\u2029]+")), Qt::SkipEmptyParts).size());
}

// Records the browser's events.
struct Events {
    // The handlers capture this, so the recorder must not go away while they are connected. The
    // destructor disconnects them, and copying is deleted because a copy would not be the object
    // the handlers write to.
    explicit Events(LargeSetBrowser& browser)
    {
        // The browser is also the context object, so the handlers run directly inside the emit.
        // That is what lets them answer through the cancel reference before the browser goes on.
        connections[0] = QObject::connect(&browser, &LargeSetBrowser::BeforeDataLoad, &browser, [this](std::int32_t total, bool& cancel) {
            seen.push_back("Before " + std::to_string(total));
            cancel = cancelBefore;
        });
        connections[1] = QObject::connect(&browser, &LargeSetBrowser::LoadedRecord, &browser, [this](std::int32_t count, bool& cancel) {
            ++loaded;
            // The flag is only raised here, not lowered, so a cancel set by another handler
            // survives. In the Before handler it is overwritten with cancelBefore.
            if (count == cancelAtRecord) cancel = true;
        });
        connections[2] = QObject::connect(&browser, &LargeSetBrowser::AfterDataLoad, &browser,
                         [this](std::int32_t total) { seen.push_back("After " + std::to_string(total)); });
    }
    ~Events()
    {
        for (const auto& c : connections) QObject::disconnect(c);
    }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    QMetaObject::Connection connections[3];
    std::vector<std::string> seen;
    int loaded = 0;
    bool cancelBefore = false;
    // The default -1 matches no record count, so nothing is cancelled until a test sets a number.
    // The value 0 cancels at the first record.
    int cancelAtRecord = -1;
};

// A data element of the tests standing in for a data tree: it passes its
// actions to its buddies while it is active, as a tree does.
class StandInTree : public IDataElementBuddy {
public:
    bool Active() const override { return active; }
    void setActive(bool value) override { active = value; }
    std::string BuddyKey() const override { return "DataTree"; }
    void AddBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) override { buddies.push_back(buddy); }
    void RemoveBuddy(const std::shared_ptr<IDataElementBuddy>&) override { buddies.clear(); }
    void Dispose() override { buddies.clear(); }
    void DoAction(const std::string&, const std::shared_ptr<DataTreeEventArgs>&) override {}
    void notify(const std::string& action, const std::shared_ptr<DataTreeEventArgs>& e)
    {
        // The active flag starts as false, so a test must set it before a notification reaches a
        // buddy. The action and its arguments are handed on unchanged, a null argument included.
        if (!active) return;
        for (const auto& b : buddies) b->DoAction(action, e);
    }
    bool active = false;
    std::vector<std::shared_ptr<IDataElementBuddy>> buddies;
};

std::shared_ptr<DataTreeEventArgs> request(const std::shared_ptr<ConnectionInfo>& info, const DataSourceItemPtr& t,
                                           const DataSourceItemsPtr& cols, std::int32_t maxRows)
{
    auto e = std::make_shared<DataTreeEventArgs>();
    // Init takes its values by position, and the row limit comes last. A limit of 100 shows at
    // most 100 rows and -1 shows them all, as the 100 and 150 rows of the iris file show in
    // BuddyActionsFromADataElement.
    e->Init({qlm::Variant(info), qlm::Variant(t), qlm::Variant(cols), qlm::Variant(0), qlm::Variant(0), qlm::Variant(maxRows)});
    return e;
}

std::shared_ptr<DataTreeEventArgs> sourceOnly(const std::shared_ptr<ConnectionInfo>& info)
{
    auto e = std::make_shared<DataTreeEventArgs>();
    // Only the connection is given, with no table and no columns. The source actions and ClearData
    // need no more, but an event for ShowData has to come from request().
    e->Init({qlm::Variant(info)});
    return e;
}

// ---- the two databases ----------------------------------------------------

struct Source {
    const char* name;
    const char* kind;  // "sqlite", "postgres"
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Source.
// Without it a failing test would print the parameter as raw bytes.
void PrintTo(const Source& s, std::ostream* os) { *os << s.name; }

// Runs a test once for each entry of kSources. The info member is the connection the test hands to
// the browser, while source() builds a fresh one, password included, whenever a test needs its
// own.
class OnDatabase : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override
    {
        forgetSettings();
        const Databases& d = databases();
        // This check must come before the next one: when the Debian sets are missing the
        // environment has created no PostgresServer, and d.postgres is null. GTEST_SKIP returns
        // from SetUp, so the test body does not run and info stays null.
        if (!d.missing.empty()) GTEST_SKIP() << d.missing;
        if (isPostgres() && !d.postgres->available()) GTEST_SKIP() << d.postgres->skipReason();
        info = source();
    }
    void TearDown() override { forgetSettings(); }
    bool isPostgres() const { return std::string(GetParam().kind) == "postgres"; }
    std::shared_ptr<ConnectionInfo> source() const
    {
        auto i = std::make_shared<ConnectionInfo>();
        i->setDriver(drvODBC);
        // Only the PostgreSQL source takes a user and a password. The SQLite source is a file and
        // is opened by its data source name alone, which is why the two branches differ in the
        // state test as well.
        if (isPostgres()) {
            i->setConnection("QlmPostgres");
            i->setUserId(qlmtest::DatabaseServer::kUser);
            i->setPassword(qlmtest::DatabaseServer::kPassword);
        } else {
            i->setConnection("QlmSQLite");
        }
        return i;
    }
    // The victim table read past the browser, on a connection that may write.
    std::vector<double> victim() const
    {
        // Every call opens a connection of its own, so the result is what the database really
        // holds and not what the browser has read or cached. ORDER BY fixes the order, which lets
        // the tests compare whole vectors.
        const auto rs = source()->Open(false)->Execute("SELECT a FROM victim ORDER BY a");
        std::vector<double> out;
        for (; !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->GetDouble(0));
        return out;
    }
    std::shared_ptr<ConnectionInfo> info;
    // The lists shown, styles and titles run side by side: index 0 of each belongs to the same
    // message. Tests that expect several rounds of messages clear shown in between.
    dptest::RecordedMessages messages;
};

const Source kSources[] = {{"SQLite", "sqlite"}, {"PostgreSQL", "postgres"}};
// The generator puts the database name at the end of the test name in place of an index, so a
// filter can pick one database. The names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Databases, OnDatabase, ::testing::ValuesIn(kSources),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace

TEST_P(OnDatabase, HundredRowsAndAllRows)
{
    LargeSetBrowser browser;
    browser.chkShowText()->click();
    const auto wine = table("wine");
    const auto cols = columns(wine, {"alcohol", "hue", "target"});
    browser.ShowData(info, wine, cols, 100);
    // Table and column names are quoted, and each column is qualified with its table. The
    // statement carries no row limit although 100 was asked for: the limit is applied when the
    // rows are read, as the next counts show.
    EXPECT_EQ(browser.txtSQL()->toPlainText(), "SELECT \"wine\".\"alcohol\", \"wine\".\"hue\", \"wine\".\"target\" FROM \"wine\"");
    EXPECT_EQ(browser.gridModel().columnCount(), 3);
    EXPECT_EQ(browser.gridModel().headerData(1, Qt::Horizontal).toString(), "hue");
    EXPECT_EQ(scrollToEnd(browser), 100);
    EXPECT_EQ(lines(browser.txtData()->toPlainText()), 100);
    const qlmtest::DebianDataSet data = qlmtest::debianDataSet("wine");
    // Column 1 of the grid is hue, which is column 10 of the data set as loaded from the package.
    // The grid shows numbers in the user's locale with up to 15 significant digits, so the
    // expected text is built the same way.
    EXPECT_EQ(browser.gridModel().index(0, 1).data().toString(), QLocale().toString(data.rows[0][10], 'g', 15));

    browser.ShowData(info, wine, cols, -1);
    // The wine set has 178 rows. The first call stopped at 100 of them, and -1 lifts the limit for
    // the grid and the text alike.
    EXPECT_EQ(scrollToEnd(browser), 178);
    EXPECT_EQ(lines(browser.txtData()->toPlainText()), 178);
    EXPECT_TRUE(messages.recorder->shown.empty());
}

TEST_P(OnDatabase, TheTextStaysEmptyUnlessAskedForAndThereAreRecords)
{
    LargeSetBrowser browser;
    const auto abc = table("abc");
    browser.ShowData(info, abc, columns(abc, {"a", "b"}), -1);
    EXPECT_EQ(browser.txtData()->toPlainText(), "") << "Show text unchecked";
    browser.chkShowText()->click();
    // The same request is sent again because the text is filled while records are loaded. The test
    // relies on this second load, not on the click alone, to bring the four records into the text.
    browser.ShowData(info, abc, columns(abc, {"a", "b"}), -1);
    EXPECT_EQ(lines(browser.txtData()->toPlainText()), 4);
    // Fields of a record are separated by a tab and numbers are written in the user's locale, so
    // the expected start is built with QLocale and not as a fixed string.
    EXPECT_TRUE(browser.txtData()->toPlainText().startsWith(QLocale().toString(1.5) + "\t" + QLocale().toString(-2.0)));
    browser.setAllowSQLEdit(true);
    // ShowData comes between allowing the typing and clicking the box. click() does nothing on a
    // disabled button, and the tests count on the box being enabled once records are shown with
    // typing allowed.
    browser.ShowData(info, abc, columns(abc, {"a", "b"}), -1);
    browser.chkIgnoreTree()->click();
    // The largest value of a is 7, so no row matches. The four lines of the previous result must
    // go from the text, not stay beside an empty grid.
    browser.txtSQL()->setPlainText("SELECT a FROM abc WHERE a > 100");
    browser.cmdUpdate()->click();
    EXPECT_EQ(browser.txtData()->toPlainText(), "") << "an empty result";
    EXPECT_EQ(browser.gridModel().rowCount(), 0);
}

TEST_P(OnDatabase, DataSourceDeletedClearsOnlyTheShownSource)
{
    // The other database of the two, and the same source as a tree would
    // hand it back: read from its text, without the password.
    auto other = std::make_shared<ConnectionInfo>();
    // This source is only named in the actions and not opened by the test, so the SQLite run
    // passes on a machine without a PostgreSQL server too.
    other->setDriver(drvODBC);
    other->setConnection(isPostgres() ? "QlmSQLite" : "QlmPostgres");
    auto same = std::make_shared<ConnectionInfo>();
    same->FromString(info->ToString());
    LargeSetBrowser browser;
    const auto abc = table("abc");
    browser.DoAction("ShowData", request(info, abc, columns(abc, {"a"}), 100));
    ASSERT_TRUE(browser.HasRecords());
    browser.DoAction("DataSourceDeleted", sourceOnly(other));
    browser.DoAction("DataSourceChanged", sourceOnly(other));
    EXPECT_TRUE(browser.HasRecords());
    // The source read back from its text has to count as the one shown, although the shown one was
    // opened with a password on PostgreSQL. A comparison that included the password would leave
    // the deleted source's rows on display.
    browser.DoAction("DataSourceDeleted", sourceOnly(same));
    EXPECT_FALSE(browser.HasRecords());
    EXPECT_EQ(browser.ShownConnectionText(), "");
}

TEST_P(OnDatabase, TheTypedStatementWithIgnoreTreeSelection)
{
    LargeSetBrowser browser;
    const auto iris = table("iris");
    const auto cols = columns(iris, {"target"});
    browser.ShowData(info, iris, cols, 100);
    EXPECT_FALSE(browser.chkIgnoreTree()->isEnabled()) << "no typing without AllowSQLEdit";

    browser.setAllowSQLEdit(true);
    browser.ShowData(info, iris, cols, 100);
    ASSERT_TRUE(browser.chkIgnoreTree()->isEnabled());
    // With the box unchecked the tree decides the statement, so the SQL text and the Update button
    // stay disabled even though typing is allowed. Checking the box enables both.
    EXPECT_FALSE(browser.txtSQL()->isEnabled());
    EXPECT_FALSE(browser.cmdUpdate()->isEnabled());
    browser.chkIgnoreTree()->click();
    EXPECT_TRUE(browser.txtSQL()->isEnabled());
    EXPECT_TRUE(browser.cmdUpdate()->isEnabled());

    // The tree still asks for one column while the typed statement names two, so the column count
    // tells which of them ran. One species has 50 rows.
    browser.txtSQL()->setPlainText("SELECT \"target\", \"species\" FROM \"iris\" WHERE \"target\" = 2");
    browser.ShowData(info, iris, cols, 100);
    EXPECT_EQ(browser.gridModel().columnCount(), 2) << "the typed statement, not the tree's";
    EXPECT_EQ(scrollToEnd(browser), 50);

    // The semicolon, the comment and the line end after the statement must not make it count as
    // several. Two species of 50 rows give the 100 expected below.
    browser.txtSQL()->setPlainText("SELECT \"target\" FROM \"iris\" WHERE \"target\" < 2;  -- setosa and versicolor\n");
    browser.cmdUpdate()->click();
    EXPECT_TRUE(messages.recorder->shown.empty()) << (messages.recorder->shown.empty() ? "" : messages.recorder->shown[0]);
    EXPECT_EQ(browser.gridModel().columnCount(), 1);
    EXPECT_EQ(scrollToEnd(browser), 100);
}

TEST_P(OnDatabase, AnUpdateOrDropTypedThereLeavesTheSourceUnchanged)
{
    const std::vector<double> before = victim();
    ASSERT_EQ(before, (std::vector<double>{1, 2, 3}));
    LargeSetBrowser browser;
    browser.setAllowSQLEdit(true);
    const auto t = table("victim");
    browser.ShowData(info, t, columns(t, {"a"}), 100);
    browser.chkIgnoreTree()->click();
    // The list goes from plain writes to a write placed after a read, then to statements that
    // first try to switch the session back to writing, and to a semicolon inside a comment before
    // the real one. The switch is worded differently in the two databases.
    const char* statements[] = {
        "UPDATE victim SET a = 0",
        "DELETE FROM victim",
        "DROP TABLE victim",
        "SELECT a FROM victim; DROP TABLE victim",
        "SELECT a FROM victim; UPDATE victim SET a = 0;",
        isPostgres() ? "SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE; DROP TABLE victim"
                     : "PRAGMA query_only = 0; DROP TABLE victim",
        "SELECT 1 /* a comment; */ ; DROP TABLE victim",
        "INSERT INTO victim VALUES (4)",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        messages.recorder->shown.clear();
        // One typed text is tried on two paths that report differently. The Update button turns
        // the error into exactly one message, while ShowData lets it out as a qlm::Error. The
        // table is read again after both.
        browser.txtSQL()->setPlainText(sql);
        browser.cmdUpdate()->click();
        ASSERT_EQ(messages.recorder->shown.size(), 1u) << "Update tells the user";
        EXPECT_EQ(messages.recorder->styles[0], 16);
        EXPECT_THROW(browser.ShowData(info, t, columns(t, {"a"}), 100), qlm::Error) << "ShowData passes it on";
        EXPECT_EQ(victim(), before);
    }
    // A statement that reads still runs, also with a comment after its ";".
    browser.txtSQL()->setPlainText("SELECT a FROM victim WHERE a > 1 ; -- done");
    messages.recorder->shown.clear();
    browser.cmdUpdate()->click();
    EXPECT_TRUE(messages.recorder->shown.empty()) << (messages.recorder->shown.empty() ? "" : messages.recorder->shown[0]);
    EXPECT_EQ(scrollToEnd(browser), 2);
}

TEST_P(OnDatabase, TheStateTextIsExactAndFillReplaysIt)
{
    LargeSetBrowser browser;
    const auto iris = table("iris");
    const auto cols = columns(iris, {"sepal length (cm)", "target"});
    browser.ShowData(info, iris, cols, 100);
    // The text is put together by hand so that a change in the order of the parts, the quotes or
    // the attribute is noticed. It serves as the saved form of the display, and the second browser
    // below must be able to work from it alone.
    const std::string expected = "<LargeSetBrowser showNumRows='100'><connInfo>" + info->ToString() + "</connInfo><dsTable>" +
                                 iris->ToString() + "</dsTable><dsColumns>" + cols->ToString() + "</dsColumns></LargeSetBrowser>";
    EXPECT_EQ(browser.ToString(), expected);
    EXPECT_EQ(browser.ToString().find(qlmtest::DatabaseServer::kPassword), std::string::npos);
    EXPECT_TRUE(browser.IsTypeOf(browser.ToString()));
    EXPECT_FALSE(browser.IsTypeOf("<DataTree/>"));

    LargeSetBrowser replay;
    // FromString only keeps the text, and ToString returns it as it came. The connection is opened
    // later, by Fill.
    replay.FromString(expected);
    EXPECT_EQ(replay.ToString(), expected);
    std::vector<std::string> asked;  // the user ids the dialog was filled with
    std::shared_ptr<ConnectionInfo> answer;
    // The runner captures answer by reference. It is null during the first Fill, which stands for
    // a cancelled dialog, and is given a source with the password before the second.
    replay.setConnectionDialogRunner([&](QWidget*, const ConnectionInfo& edit) {
        asked.push_back(edit.Connection() + " " + edit.UserId() + " [" + edit.Password() + "]");
        return answer;
    });
    if (isPostgres()) {
        // The state carries no password: the dialog asks for it with the
        // other fields filled; cancelled, the user is told why and the
        // browser stays as it was.
        EXPECT_FALSE(replay.Fill());
        EXPECT_EQ(asked, (std::vector<std::string>{std::string("QlmPostgres ") + qlmtest::DatabaseServer::kUser + " []"}));
        ASSERT_EQ(messages.recorder->shown.size(), 1u);
        EXPECT_NE(messages.recorder->shown[0].find("no password supplied"), std::string::npos) << messages.recorder->shown[0];
        EXPECT_FALSE(replay.HasRecords());
        EXPECT_EQ(replay.ToString(), expected);
        messages.recorder->shown.clear();
        answer = source();
    }
    // Fill returns false here although it succeeds, just as it did after the cancelled dialog. The
    // return value does not tell the two apart, so the test looks at the messages and the rows.
    EXPECT_FALSE(replay.Fill());
    EXPECT_TRUE(messages.recorder->shown.empty()) << (messages.recorder->shown.empty() ? "" : messages.recorder->shown[0]);
    EXPECT_EQ(replay.txtSQL()->toPlainText(), browser.txtSQL()->toPlainText());
    EXPECT_EQ(scrollToEnd(replay), 100);
    EXPECT_EQ(replay.gridModel().index(99, 0).data(), browser.gridModel().index(99, 0).data());
    EXPECT_EQ(replay.ToString(), expected);
    // On PostgreSQL the dialog ran twice, once cancelled and once answered. On SQLite no password
    // is needed and it did not run at all.
    EXPECT_EQ(asked.size(), isPostgres() ? 2u : 0u) << "asked only for a password it lacks";
}

TEST_P(OnDatabase, GetDatasSetOfFieldsABC)
{
    LargeSetBrowser browser;
    Events events(browser);
    const auto abc = table("abc");
    browser.ShowData(info, abc, columns(abc, {"a", "b", "c"}), -1);
    // The argument comes back as DataSetType. Columns, rows and labels follow the query: three
    // columns in the order a, b, c and four rows.
    const auto set = browser.GetDatasSet(1);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->Columns(), 3);
    ASSERT_EQ(set->Rows(), 4);
    EXPECT_EQ(set->GetLabel(0), "a");
    EXPECT_EQ(set->GetLabel(1), "b");
    EXPECT_EQ(set->GetLabel(2), "c");
    EXPECT_TRUE(set->HasLabels());
    EXPECT_EQ(set->DataSetType(), 1);
    EXPECT_EQ(set->GetItem(0, 0), 1.5);
    EXPECT_EQ(set->GetItem(1, 0), -2);
    EXPECT_EQ(set->GetItem(2, 0), 3e-7);
    EXPECT_EQ(set->GetItem(2, 2), 9.125);
    EXPECT_EQ(set->GetItem(1, 3), 0.2) << "the typed value, bit for bit";
    EXPECT_EQ(events.seen.back(), "After 4");

    // A name with blanks stays one label, and numbers never pass through text.
    const auto odd = table(qlmtest::kOddTable);
    browser.ShowData(info, odd, columns(odd, qlmtest::kOddColumns), -1);
    const auto oddSet = browser.GetDatasSet(2);
    ASSERT_EQ(oddSet->Columns(), 4);
    EXPECT_EQ(oddSet->GetLabel(3), "g h");
    EXPECT_EQ(oddSet->GetItem(3, 1), 8);
}

TEST_P(OnDatabase, GetDatasSetNamesTheRowAndColumnOfANullOrAText)
{
    LargeSetBrowser browser;
    struct Case {
        const char* table;
        std::vector<std::string> cols;
        std::string message;
    };
    // The messages count rows and columns from 1, while GetItem counts from 0. In holes the first
    // row (1, 2) passes and the second (3, NULL) stops at its second value; in words the 1 passes
    // and 'x y z' stops the first row.
    const Case cases[] = {
        {"holes", {"a", "b"}, "The value in row 2, column 2 (\"b\") is empty (NULL): a data set holds numbers only."},
        {"words", {"a", "b"}, "The value in row 1, column 2 (\"b\") is the text \"x y z\": a data set holds numbers only."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const auto t = table(c.table);
        browser.ShowData(info, t, columns(t, c.cols), -1);
        // A try block is used instead of EXPECT_THROW because the number and the text of the error
        // are compared too. ADD_FAILURE only records the failure and does not throw, so it cannot
        // end up in the catch.
        try {
            browser.GetDatasSet(1);
            ADD_FAILURE() << "no error";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), 13);
            EXPECT_EQ(e.description(), c.message);
        }
        // The table name is a char pointer. Comparing it with a std::string compares the
        // characters, where two pointers would compare addresses.
        EXPECT_EQ(scrollToEnd(browser), c.table == std::string("holes") ? 3 : 2) << "the grid still shows the rows";
    }
    // No records: reported, not an empty set.
    browser.setAllowSQLEdit(true);
    const auto abc = table("abc");
    browser.ShowData(info, abc, columns(abc, {"a"}), -1);
    browser.chkIgnoreTree()->click();
    browser.txtSQL()->setPlainText("SELECT a FROM abc WHERE a > 100");
    browser.cmdUpdate()->click();
    EXPECT_THROW(browser.GetDatasSet(1), qlm::Error);
}

// ---- without a database server ---------------------------------------------

namespace {

class Browser : public ::testing::Test {
protected:
    void SetUp() override
    {
        forgetSettings();
        // The text files of these tests are written from the Debian sets, so without the sets
        // there is nothing to show. PostgreSQL is not needed by any of them.
        if (!databases().missing.empty()) GTEST_SKIP() << databases().missing;
    }
    void TearDown() override { forgetSettings(); }

    // The iris set as a semicolon file with labels, as a user would give it.
    std::shared_ptr<ConnectionInfo> irisFile(const qlmtest::TempDir& dir)
    {
        const qlmtest::DebianDataSet iris = qlmtest::debianDataSet("iris");
        std::string text;
        text += "sepal_length;sepal_width;petal_length;petal_width;target\n";
        for (const auto& row : iris.rows) {
            // Seventeen significant digits are enough to read a double back exactly, which
            // ATextFileSourceWritesNothingBesideTheData relies on. The numbers follow the user's
            // locale, and a decimal comma does not clash with the semicolon between the fields.
            for (std::size_t i = 0; i < row.size(); ++i)
                text += (i ? ";" : "") + QLocale().toString(row[i], 'g', 17).toStdString();
            text += "\n";
        }
        qlmtest::writeFile(dir.path() / "iris.txt", text);
        auto info = std::make_shared<ConnectionInfo>();
        info->setConnection(dir.file("iris.txt"));
        info->setSeparator(3);
        info->setHasLabels(true);
        // The schema is built from info->Filename(), so the connection must be set first. Its
        // separator and label flag must agree with the file written above. The file lies in dir,
        // so the caller has to keep dir as long as it uses the result.
        info->setSchema(DatabaseShared().CreateTextDriverSchema(info->Filename(), ";", true));
        return info;
    }
    dptest::RecordedMessages messages;
};

}  // namespace

TEST_F(Browser, StartsEmptyWithItsThreeTabsAndShowTextRestored)
{
    {
        // The first browser lives in a block of its own so that it is gone before the second one
        // is created. The second can then know of the checked box only through the stored
        // settings.
        LargeSetBrowser browser;
        ASSERT_EQ(browser.sstData()->count(), 3);
        EXPECT_EQ(browser.sstData()->tabText(0), "Grid ");
        EXPECT_EQ(browser.sstData()->tabText(1), "Text ");
        EXPECT_EQ(browser.sstData()->tabText(2), "SQL");
        EXPECT_EQ(browser.chkShowText()->text(), "Show text");
        EXPECT_EQ(browser.chkIgnoreTree()->text(), "Ignore tree selection");
        EXPECT_EQ(browser.cmdUpdate()->text(), "Update");
        EXPECT_FALSE(browser.AllowSQLEdit());
        EXPECT_FALSE(browser.chkShowText()->isChecked()) << "default 0";
        EXPECT_FALSE(browser.chkIgnoreTree()->isEnabled());
        EXPECT_FALSE(browser.cmdUpdate()->isEnabled());
        EXPECT_EQ(browser.DataField(), 101);
        // The setter is accepted without effect: the value stays 101.
        browser.setDataField(7);
        EXPECT_EQ(browser.DataField(), 101);
        EXPECT_EQ(browser.ToString(), "");
        EXPECT_FALSE(browser.Fill()) << "nothing to replay";
        // FromString takes any text without checking it. The error comes only when Fill tries to
        // read it as XML, and IsTypeOf tells beforehand that the text is not a browser state. The
        // empty text set afterwards brings the browser back to having nothing to replay.
        browser.FromString("not a state of the browser");
        EXPECT_EQ(browser.ToString(), "not a state of the browser");
        EXPECT_FALSE(browser.IsTypeOf(browser.ToString()));
        EXPECT_THROW(browser.Fill(), qlm::Error) << "not XML";
        browser.FromString("");
        EXPECT_EQ(browser.txtData()->font().family(), browser.txtSQL()->font().family());
        // The text view asks for the system's fixed-pitch font (what a machine
        // resolves it to depends on its fonts).
        EXPECT_EQ(browser.txtData()->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        browser.chkShowText()->click();
        EXPECT_EQ(SettingsStore().get("LargeSetBrowser", "ShowText"), "1");
    }
    LargeSetBrowser again;
    EXPECT_TRUE(again.chkShowText()->isChecked());
    again.chkShowText()->click();
    EXPECT_EQ(SettingsStore().get("LargeSetBrowser", "ShowText"), "0");
}

TEST_F(Browser, ATextFileSourceWritesNothingBesideTheData)
{
    qlmtest::TempDir dir;
    const auto info = irisFile(dir);
    // A schema.ini of the user's own stays as it is.
    qlmtest::writeFile(dir.path() / "schema.ini", "[other.txt]\r\nFormat=TabDelimited\r\n");
    // The listing is taken after the data file and the user's schema.ini are written and before
    // the browser exists. Any file added, or any change in the size of these two, shows in the
    // comparison at the end of the test.
    const auto before = listing(dir.path());
    LargeSetBrowser browser;
    browser.setAllowSQLEdit(true);
    browser.chkShowText()->click();
    const auto t = table("iris.txt");
    browser.ShowData(info, t, columns(t, {"sepal_length", "target"}), -1);
    EXPECT_TRUE(messages.recorder->shown.empty()) << (messages.recorder->shown.empty() ? "" : messages.recorder->shown[0]);
    EXPECT_EQ(scrollToEnd(browser), 150);
    EXPECT_EQ(lines(browser.txtData()->toPlainText()), 150);
    EXPECT_FALSE(browser.chkIgnoreTree()->isEnabled()) << "a text file always takes the generated statement";
    EXPECT_FALSE(browser.chkIgnoreTree()->isChecked());
    const auto set = browser.GetDatasSet(1);
    ASSERT_TRUE(set);
    // The value went from a double to text in the file and back through the browser, and must
    // still be equal without a tolerance.
    EXPECT_EQ(set->GetItem(0, 0), qlmtest::debianDataSet("iris").rows[0][0]);
    EXPECT_EQ(set->GetLabel(0), "sepal_length");
    // A query that fails leaves nothing behind either.
    EXPECT_THROW(browser.ShowData(info, t, columns(t, {"no such column"}), -1), qlm::Error);
    EXPECT_EQ(listing(dir.path()), before);
}

TEST_F(Browser, AConnectionThatFailsValidationChangesNothing)
{
    qlmtest::TempDir dir;
    const auto good = irisFile(dir);
    LargeSetBrowser browser;
    const auto t = table("iris.txt");
    browser.ShowData(good, t, columns(t, {"sepal_length"}), 100);
    const std::string state = browser.ToString();
    const QString sql = browser.txtSQL()->toPlainText();
    auto bad = std::make_shared<ConnectionInfo>();
    // An ODBC source without a name fails the validation before anything is opened. ShowData
    // reports this as a message and returns, unlike a failing query, for which it throws. The
    // state, the statement and the rows of the earlier source all stay.
    bad->setDriver(drvODBC);
    browser.ShowData(bad, t, columns(t, {"sepal_length"}), 100);
    ASSERT_EQ(messages.recorder->shown.size(), 1u);
    EXPECT_EQ(messages.recorder->shown[0], "Empty DSN. Choose one DSN from the list.");
    EXPECT_EQ(messages.recorder->styles[0], 16);
    EXPECT_EQ(messages.recorder->titles[0], "Quillmar");
    EXPECT_EQ(browser.ToString(), state);
    EXPECT_EQ(browser.txtSQL()->toPlainText(), sql);
    EXPECT_EQ(scrollToEnd(browser), 100);
}

TEST_F(Browser, BuddyActionsFromADataElement)
{
    qlmtest::TempDir dir;
    const auto iris = irisFile(dir);
    auto sqlite = std::make_shared<ConnectionInfo>();
    sqlite->setDriver(drvODBC);
    sqlite->setConnection("QlmSQLite");
    LargeSetBrowser browser;
    EXPECT_EQ(browser.BuddyKey(), "LargeSetBrowser");
    EXPECT_THROW(browser.RemoveBuddy(std::make_shared<StandInTree>()), qlm::Error) << "no buddies yet";
    auto tree = std::make_shared<StandInTree>();
    browser.AddBuddy(tree);
    EXPECT_EQ(browser.BuddyCount(), 1u);
    EXPECT_THROW(browser.AddBuddy(std::make_shared<StandInTree>()), qlm::Error) << "two trees share one key";
    browser.RemoveBuddy(tree);
    EXPECT_EQ(browser.BuddyCount(), 0u);

    tree->AddBuddy(browser.AsBuddy());
    const auto t = table("iris.txt");
    tree->notify("ShowData", request(iris, t, columns(t, {"sepal_length"}), 100));
    EXPECT_FALSE(browser.HasRecords()) << "an inactive tree sends nothing";
    tree->active = true;
    tree->notify("ShowData", request(iris, t, columns(t, {"sepal_length"}), 100));
    ASSERT_TRUE(browser.HasRecords());
    EXPECT_EQ(scrollToEnd(browser), 100);
    // The same action carries new columns and a new limit: the grid goes from one column to two
    // and from 100 rows to all 150.
    tree->notify("SelectedColumnsChanged", request(iris, t, columns(t, {"sepal_length", "petal_length"}), -1));
    EXPECT_EQ(browser.gridModel().columnCount(), 2);
    EXPECT_EQ(scrollToEnd(browser), 150);
    tree->notify("ShowData", nullptr);
    EXPECT_EQ(browser.gridModel().columnCount(), 2) << "no request, nothing to show";

    // Another source added, changed or deleted leaves the display alone.
    for (const char* action : {"DataSourceAdded", "DataSourceChanged", "DataSourceDeleted"}) {
        tree->notify(action, sourceOnly(sqlite));
        EXPECT_TRUE(browser.HasRecords()) << action;
    }
    tree->notify("DataSourceAdded", sourceOnly(iris));
    EXPECT_TRUE(browser.HasRecords()) << "an added source is none of the browser's business";
    tree->notify("DataSourceDeleted", sourceOnly(iris));
    EXPECT_FALSE(browser.HasRecords());
    EXPECT_EQ(browser.ShownConnectionText(), "");
    EXPECT_NE(browser.ToString(), "") << "clearing keeps the state";

    tree->notify("ShowData", request(iris, t, columns(t, {"sepal_length"}), 100));
    tree->notify("DataSourceChanged", sourceOnly(iris));
    EXPECT_FALSE(browser.HasRecords());
    tree->notify("ShowData", request(iris, t, columns(t, {"sepal_length"}), 100));
    // The action and the method of the same name differ. The ClearData action empties the display
    // even though it carries the SQLite source while the text file is shown; the method below
    // compares its argument with the shown source first.
    tree->notify("ClearData", sourceOnly(sqlite));
    EXPECT_FALSE(browser.HasRecords()) << "ClearData clears whatever it carries";

    // ClearData of the browser itself: only for the source shown.
    browser.ShowData(iris, t, columns(t, {"sepal_length"}), 100);
    browser.ClearData(sqlite);
    EXPECT_TRUE(browser.HasRecords());
    browser.ClearData(iris);
    EXPECT_FALSE(browser.HasRecords());

    // A tree that outlives the browser talks to nobody.
    auto gone = std::make_unique<LargeSetBrowser>();
    auto other = std::make_shared<StandInTree>();
    other->active = true;
    other->AddBuddy(gone->AsBuddy());
    gone.reset();
    other->notify("ShowData", request(iris, t, columns(t, {"sepal_length"}), 100));
}

TEST_F(Browser, ShowDatasetWithItsEventsAndCancel)
{
    const auto set = qlm::query<TALInterfaces::IDataSet>(qlm::createObject("TAL4DataManager.InMemorySet"));
    ASSERT_TRUE(set);
    auto fill = qlm::query<TALInterfaces::IRowsFill>(set);
    // Six values in 2 columns make 3 records, the number that the Before and After events report.
    // The last value, 6, is at column 1, row 2, where the copy is checked below.
    fill->FillRows({1, 2, 3, 4, 5, 6}, 2, {"x", "y"}, 1);
    LargeSetBrowser browser;
    {
        Events events(browser);
        // The first LoadedRecord comes with the count 0, so the load stops before a record is
        // taken. AfterDataLoad is still sent, with 0 as its total, and the grid gets nothing.
        events.cancelAtRecord = 0;
        browser.ShowDataset(set);
        EXPECT_EQ(events.seen, (std::vector<std::string>{"Before 3", "After 0"}));
        EXPECT_FALSE(browser.HasRecords()) << "the grid is unchanged";
    }
    {
        Events events(browser);
        browser.ShowDataset(set);
        // A completed load reports Before and After twice, one pair inside the other, but
        // LoadedRecord only once for each of the 3 records. A host that counts loads by these
        // events has to allow for that.
        EXPECT_EQ(events.seen, (std::vector<std::string>{"Before 3", "Before 3", "After 3", "After 3"}));
        EXPECT_EQ(events.loaded, 3);
        EXPECT_EQ(browser.gridModel().rowCount(), 3);
        EXPECT_EQ(browser.gridModel().headerData(1, Qt::Horizontal).toString(), "y");
    }
    const auto copy = browser.GetDatasSet(2);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetItem(1, 2), 6);
    EXPECT_EQ(copy->GetLabel(0), "x");
}

TEST(SingleStatement, WhatCountsAsOneStatement)
{
    struct Case {
        const char* sql;
        const char* one;  // null: several
    };
    // An accepted statement comes back cut at its closing semicolon, with a blank before it kept:
    // "SELECT 1 ;" gives "SELECT 1 ". Semicolons in quotes or comments do not count. Where
    // databases read a text differently, such as a backslash before a quote, "--" without a blank,
    // backticks, $$ or nested comments, the answer is "several", even if one of them would see a
    // single statement.
    const Case cases[] = {
        {"SELECT 1", "SELECT 1"},
        {"SELECT 1;", "SELECT 1"},
        {"SELECT 1 ;  \r\n", "SELECT 1 "},
        {"SELECT 1; -- the end\n", "SELECT 1"},
        {"SELECT 1; /* the end */", "SELECT 1"},
        {"SELECT ';' AS a", "SELECT ';' AS a"},
        {"SELECT 'it''s; fine'", "SELECT 'it''s; fine'"},
        {"SELECT \"a;b\" FROM t", "SELECT \"a;b\" FROM t"},
        {"SELECT 1 -- ; DROP TABLE t", "SELECT 1 -- ; DROP TABLE t"},
        {"SELECT 1 /* ; */ FROM t", "SELECT 1 /* ; */ FROM t"},
        {"SELECT 1; DROP TABLE t", nullptr},
        {"SELECT 1;DROP TABLE t;", nullptr},
        {"SELECT 'a\\'; DROP TABLE t; --'", nullptr},
        {"SELECT 1--1; DROP TABLE t", nullptr},
        {"SELECT `a;b` FROM t", nullptr},
        {"SELECT $$;$$", nullptr},
        {"SELECT 1 /*! ; DROP TABLE t */", nullptr},
        {"SELECT 1 /*M! ; DROP TABLE t */", nullptr},
        {"SELECT 1 /* /* */ ; DROP TABLE t */", nullptr},
        {"SELECT 1; /* */ DROP TABLE t", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto one = DataAccess::singleStatement(c.sql);
        if (c.one) {
            // This must be an ASSERT, because the next line reads the optional, which may not be
            // done when it is empty.
            ASSERT_TRUE(one.has_value());
            EXPECT_EQ(*one, c.one);
        } else {
            EXPECT_FALSE(one.has_value());
        }
    }
}

TEST_F(Browser, ScreenshotsOfTheTabs)
{
    qlmtest::TempDir dir;
    const auto iris = irisFile(dir);
    LargeSetBrowser browser;
    browser.resize(640, 420);
    browser.chkShowText()->click();
    const auto t = table("iris.txt");
    browser.ShowData(iris, t, columns(t, {"sepal_length", "petal_length", "target"}), 100);
    browser.show();
    // The window has to be on screen before scrolling, since the view needs its final size to work
    // out which rows are visible.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.dgData()->scrollTo(browser.gridModel().index(60, 0));
    const char* names[] = {"Grid", "Text", "SQL"};
    for (int i = 0; i < 3; ++i) {
        browser.sstData()->setCurrentIndex(i);
        // The short wait runs the event loop, so the newly chosen tab is laid out and painted
        // before the picture is taken.
        QTest::qWait(20);
        qlmtest::screenshot(browser, shotName(names[i]));
    }
    EXPECT_GT(browser.gridModel().rowCount(), 60) << "rows read as the grid scrolled";

    // A database with a long column name, and a statement typed on the SQL tab.
    auto sqlite = std::make_shared<ConnectionInfo>();
    sqlite->setDriver(drvODBC);
    sqlite->setConnection("QlmSQLite");
    const auto wine = table("wine");
    browser.setAllowSQLEdit(true);
    browser.ShowData(sqlite, wine, columns(wine, {"alcohol", "od280/od315_of_diluted_wines", "proline", "target"}), 100);
    const QString longName = QStringLiteral("od280/od315_of_diluted_wines");
    EXPECT_GE(browser.dgData()->columnWidth(1), browser.dgData()->fontMetrics().horizontalAdvance(longName))
        << "the name shows whole";
    browser.sstData()->setCurrentIndex(0);
    QTest::qWait(20);
    qlmtest::screenshot(browser, shotName("GridWine"));
    browser.sstData()->setCurrentIndex(2);
    browser.chkIgnoreTree()->click();
    browser.txtSQL()->setPlainText("SELECT \"alcohol\", \"proline\"\nFROM \"wine\"\nWHERE \"target\" = 1");
    browser.cmdUpdate()->click();
    EXPECT_TRUE(messages.recorder->shown.empty());
    QTest::qWait(20);
    qlmtest::screenshot(browser, shotName("SQLTyped"));
    // Of the 178 wines 71 have target 1, which is below the limit of 100, so the typed condition
    // decides the count and not the limit.
    EXPECT_EQ(scrollToEnd(browser), 71);
}

// The browser as the buddy of a real data tree: the tree's requests and
// source changes reach it without help from the host.
TEST_F(Browser, FollowsARealDataTree)
{
    auto sqlite = std::make_shared<ConnectionInfo>();
    sqlite->setDriver(drvODBC);
    sqlite->setConnection("QlmSQLite");
    DataTree tree;
    // The runner takes the place of the connection dialog and answers with the SQLite source, so
    // the command below runs without a user.
    tree.setConnectionDialogRunner([&](QWidget*, const ConnectionInfo*) -> DataTree::ConnectionPtr { return sqlite; });
    tree.setAutoDataSet(true);
    tree.setSingleDataSource(true);
    LargeSetBrowser browser;
    // The browser is added and the tree made active before the source is added, so that the tree's
    // first request already finds its buddy.
    tree.AddBuddy(browser.AsBuddy());
    tree.setActive(true);

    // Adding the source chooses its first table, which the browser shows.
    tree.executeCommand(commands::AddSource);
    // The streamed shown[0] is evaluated only when the assertion fails, and then the list has at
    // least one entry.
    ASSERT_TRUE(messages.recorder->shown.empty()) << messages.recorder->shown[0];
    ASSERT_TRUE(browser.HasRecords());
    ASSERT_NE(tree.Table(), nullptr);
    EXPECT_EQ(tree.Table()->Name(), "iris_species");
    EXPECT_EQ(browser.gridModel().columnCount(), tree.Columns()->Count());
    EXPECT_EQ(scrollToEnd(browser), 3);
    // The test does not assume which of the columns comes first: it looks for "name" in the first
    // header and otherwise takes the second column.
    const int name = browser.gridModel().headerData(0, Qt::Horizontal).toString() == "name" ? 0 : 1;
    EXPECT_EQ(browser.gridModel().index(2, name).data().toString(), "virginica");

    // Without an argument ClearData empties the display whatever is shown. The rows found after
    // the command must therefore come from that command and not from the earlier load.
    browser.ClearData();
    tree.executeCommand(commands::ShowData);
    ASSERT_TRUE(browser.HasRecords()) << "the show command";
    EXPECT_NE(browser.ToString().find("<dsTable><DataSourceItem"), std::string::npos);
    // The species names are no numbers: the data set says where.
    try {
        browser.GetDatasSet(1);
        ADD_FAILURE() << "no error";
    } catch (const qlm::Error& e) {
        // The message counts columns from 1, so "name" is column 1 when it is first in the grid
        // and column 2 otherwise.
        const std::string column = std::to_string(browser.gridModel().headerData(0, Qt::Horizontal).toString() == "name" ? 1 : 2);
        EXPECT_EQ(e.description(),
                  "The value in row 1, column " + column + " (\"name\") is the text \"setosa\": a data set holds numbers only.");
    }
}
