/*
 * Checks a connection description: the values derived from its settings, its equality and hash,
 * its XML text, its validation messages and the places where its password may appear. A helper
 * builds text-file descriptions, from which several cases vary one setting at a time. Reads that
 * fail are compared with the state before them. The last fixture writes an ODBC configuration once
 * for its suite and checks that connections which cannot open report a reason without the
 * password.
 */
#include "DataPartsLib/ConnectionInfo.h"

#include "TAL4Utilities/DatabaseShared.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

using namespace DataPartsLib;
using namespace TAL4Utilities;

// The driver is left alone, as a new object already starts as a text source. Separator 2 and
// labels on differ from a new object's 0 and false, so these settings show up in comparisons.
std::shared_ptr<ConnectionInfo> textFile(const std::string& path, std::int32_t separator = 2, bool labels = true)
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setConnection(path);
    c->setSeparator(separator);
    c->setHasLabels(labels);
    return c;
}

TEST(ConnectionInfo, NewObjectAndDerivedValues)
{
    ConnectionInfo c;
    EXPECT_EQ(c.Driver(), drvText);
    EXPECT_EQ(c.Separator(), 0);
    EXPECT_FALSE(c.HasLabels());
    EXPECT_EQ(c.FullPath(), "");
    EXPECT_EQ(c.Filename(), "");
    EXPECT_EQ(c.Path(), "");
    // An unset connection still yields a complete connection string, with empty braces for the
    // folder.
    EXPECT_EQ(c.ConnectionString(), "Provider=Quillmar.Text;DBQ={};");
    EXPECT_EQ(c.Error(), "");

    const auto t = textFile("/data/sets/iris.csv");
    EXPECT_EQ(t->FullPath(), "/data/sets/iris.csv");
    EXPECT_EQ(t->Filename(), "iris.csv");
    // The path keeps its closing slash, so "/data/sets/" and "iris.csv" put together give the full
    // path again.
    EXPECT_EQ(t->Path(), "/data/sets/");
    EXPECT_EQ(t->ConnectionString(), "Provider=Quillmar.Text;DBQ={/data/sets/};");
    // The connection string of a text source names just the folder. The hash adds the full path,
    // or two files of one folder would share it.
    EXPECT_EQ(t->HashCode(), t->ConnectionString() + "/data/sets/iris.csv");

    // For these drivers the three path values stay empty even though the connection is a file
    // path, and the hash is the connection string with nothing added.
    for (const std::int32_t driver : {drvAccess, drvExcel}) {
        ConnectionInfo db;
        db.setDriver(driver);
        db.setConnection("/data/book.xls");
        EXPECT_EQ(db.FullPath(), "");
        EXPECT_EQ(db.Filename(), "");
        EXPECT_EQ(db.Path(), "");
        EXPECT_EQ(db.HashCode(), db.ConnectionString());
    }
}

TEST(ConnectionInfo, EqualityIgnoresThePassword)
{
    const auto a = textFile("/one/data.csv");
    // Each of the three unequal objects differs from a in one setting: the folder, the separator
    // or the labels. A fourth with the same settings is equal though it is a separate object.
    EXPECT_FALSE(a->Equals(textFile("/two/data.csv")));
    EXPECT_FALSE(a->Equals(textFile("/one/data.csv", 3)));
    EXPECT_FALSE(a->Equals(textFile("/one/data.csv", 2, false)));
    EXPECT_TRUE(a->Equals(textFile("/one/data.csv")));
    EXPECT_FALSE(a->Equals(nullptr));
    // An object of another class compares as unequal and raises no error.
    EXPECT_FALSE(a->Equals(std::make_shared<DataPartsCommon>()));

    // A live connection and the same source read back from its text are one source.
    auto live = std::make_shared<ConnectionInfo>();
    live->setDriver(drvMySQL);
    live->setConnection("db.example");
    live->setDatabase("sales");
    live->setUserId("ann");
    live->setPassword("Top-Secret-1");
    auto readBack = std::make_shared<ConnectionInfo>();
    // The text leaves the password out, so readBack has none. The checks below would fail if
    // equality or the hash took the password into account.
    readBack->FromString(live->ToString());
    EXPECT_TRUE(live->Equals(readBack));
    EXPECT_EQ(live->HashCode(), readBack->HashCode());
    EXPECT_EQ(live->HashCode().find("Top-Secret-1"), std::string::npos);
    // The connection string does carry the password, so the hash of a source with a password has
    // to differ from that string.
    EXPECT_NE(live->ConnectionString().find("Top-Secret-1"), std::string::npos);
    auto otherUser = std::make_shared<ConnectionInfo>(*readBack);
    otherUser->setUserId("bob");
    EXPECT_FALSE(live->Equals(otherUser));
}

TEST(ConnectionInfo, TextHoldsTheAttributesInOrderAndNoPassword)
{
    const auto c = textFile("/data/iris.csv");
    // A password is set on purpose: without one, its absence from the text would prove nothing.
    c->setPassword("Never-Stored");
    const std::string text = c->ToString();
    EXPECT_EQ(text.find("Never-Stored"), std::string::npos);
    EXPECT_EQ(text.find("Password"), std::string::npos);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "ConnectionInfo");
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const pugi::xml_attribute a : root.attributes()) attributes.emplace_back(a.name(), a.value());
    // Comparing a vector of pairs checks the order of the attributes as well as their values.
    // Driver 0 is the text driver, and a boolean is written as 1 or 0.
    EXPECT_EQ(attributes, (std::vector<std::pair<std::string, std::string>>{{"Connection", "/data/iris.csv"},
                                                                             {"Database", ""},
                                                                             {"Driver", "0"},
                                                                             {"Separator", "2"},
                                                                             {"UserId", ""},
                                                                             {"HasLabels", "1"},
                                                                             {"DataType", "0"}}));
    // The Schema element is written even when the schema is empty; FailedReadsChangeNothing shows
    // that a text without it is refused.
    EXPECT_STREQ(root.first_child().name(), "Schema");
    EXPECT_STREQ(root.first_child().text().get(), "");
    EXPECT_TRUE(c->IsTypeOf(text));
    // The name of the other element merely begins with the right letters, so a plain prefix test
    // would wrongly accept it.
    EXPECT_FALSE(c->IsTypeOf("<ConnectionInfos>"));
}

TEST(ConnectionInfo, RoundTrips)
{
    ConnectionInfo c;
    c.setDriver(drvSQLsvr);
    // The names hold ampersands, both kinds of quotes and angle brackets, which must be escaped in
    // an XML attribute and come back unchanged.
    c.setConnection("srv & 'main' <1>");
    c.setDatabase("O'Brien & \"Co\"");
    c.setUserId("d'Arcy & co");
    c.setPassword("pw");
    c.setSeparator(-1);
    c.setHasLabels(true);
    c.setDataType(1);
    c.setSchema(DatabaseShared().CreateTextDriverSchema("a.csv", ",", false, 2));
    const std::string text = c.ToString();
    EXPECT_NE(text.find("Separator=\"-1\""), std::string::npos) << text;
    ConnectionInfo r;
    // Reading replaces the whole state: a password set earlier must be gone after a text that has
    // none.
    r.setPassword("old");
    r.FromString(text);
    EXPECT_EQ(r.Connection(), c.Connection());
    EXPECT_EQ(r.Database(), c.Database());
    EXPECT_EQ(r.Driver(), drvSQLsvr);
    EXPECT_EQ(r.Separator(), -1);
    EXPECT_EQ(r.UserId(), c.UserId());
    EXPECT_EQ(r.Password(), "");
    EXPECT_TRUE(r.HasLabels());
    EXPECT_EQ(r.DataType(), 1);
    EXPECT_EQ(r.Schema(), c.Schema());

    // A text of an earlier version carries the password between UserId and HasLabels.
    r.FromString("<ConnectionInfo Connection=\"dsn\" Database=\"\" Driver=\"1\" Separator=\"0\" UserId=\"u\" "
                 "Password=\"legacy pw\" HasLabels=\"0\" DataType=\"0\"><Schema/></ConnectionInfo>");
    EXPECT_EQ(r.Password(), "legacy pw");
    EXPECT_EQ(r.Driver(), drvODBC);
    // A password read from such a text is kept in the object but is not written out again.
    EXPECT_EQ(r.ToString().find("legacy pw"), std::string::npos);
}

TEST(ConnectionInfo, FailedReadsChangeNothing)
{
    struct Case {
        const char* text;
        int error;
    };
    // Error 13 stands for a wrong root element or a value that is no whole number, such as "one"
    // or "2.5". Error 91 stands for a text that is cut off or lacks an attribute or the Schema
    // element.
    const Case cases[] = {
        {"", 13},
        {"<ConnectionInfos/>", 13},
        {"<ConnectionInfo Connection=\"x\"", 91},
        {"<ConnectionInfo Connection=\"x\" Database=\"\" Driver=\"1\" Separator=\"0\" UserId=\"\" DataType=\"0\"><Schema/></ConnectionInfo>", 91},
        {"<ConnectionInfo Connection=\"x\" Database=\"\" Driver=\"one\" Separator=\"0\" UserId=\"\" HasLabels=\"0\" DataType=\"0\"><Schema/></ConnectionInfo>", 13},
        {"<ConnectionInfo Connection=\"x\" Database=\"\" Driver=\"1\" Separator=\"0\" UserId=\"\" HasLabels=\"0\" DataType=\"2.5\"><Schema/></ConnectionInfo>", 13},
        {"<ConnectionInfo Connection=\"x\" Database=\"\" Driver=\"1\" Separator=\"0\" UserId=\"\" HasLabels=\"0\" DataType=\"0\"/>", 91},
        // A text that holds a connection inside something else is not a connection text.
        {"<Other><ConnectionInfo Connection=\"x\" Database=\"\" Driver=\"1\" Separator=\"0\" UserId=\"\" HasLabels=\"0\" DataType=\"0\"><Schema/></ConnectionInfo></Other>", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The separator 3 and the password are not the values of a new object, so a read that
        // reset the object before failing would be noticed.
        const auto kept = textFile("/keep/me.csv", 3);
        kept->setPassword("pw");
        const std::string before = kept->ToString();
        EXPECT_EQ(qlmtest::errorNumber([&] { kept->FromString(c.text); }), c.error);
        EXPECT_EQ(kept->ToString(), before);
        // The text compared above never shows the password, so it needs a check of its own.
        EXPECT_EQ(kept->Password(), "pw");
    }
}

TEST(ConnectionInfo, ValidatesFilesAndNames)
{
    qlmtest::TempDir dir;
    const auto missing = textFile(dir.file("none.csv"));
    // Validate reports failure by its result and leaves the reason in Error; it does not throw
    // here.
    EXPECT_FALSE(missing->Validate());
    EXPECT_EQ(missing->Error(), "File not found.");
    qlmtest::writeFile(dir.path() / "ok.csv", "a,b\n1,2\n");
    const auto ok = textFile(dir.file("ok.csv"));
    EXPECT_TRUE(ok->Validate()) << ok->Error();
    EXPECT_EQ(ok->Error(), "");

    ConnectionInfo dsn;
    dsn.setDriver(drvODBC);
    EXPECT_FALSE(dsn.Validate());
    EXPECT_EQ(dsn.Error(), "Empty DSN. Choose one DSN from the list.");
    // In an ODBC connection string a closing brace ends a braced value, so such a name could run
    // into the attributes after it.
    dsn.setConnection("a}b");
    EXPECT_FALSE(dsn.Validate());
    EXPECT_EQ(dsn.Error(), "A data source name must not hold a brace.");
}

// The kinds whose servers or drivers this machine lacks: each fails with its
// reason, never with the password.
class ServerKinds : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, hence the static pointer that
    // the tests share.
    static void SetUpTestSuite()
    {
        odbc = new qlmtest::OdbcConfig;
        odbc->write();
    }
    static void TearDownTestSuite()
    {
        delete odbc;
        // Resetting the pointer leaves nothing dangling if the suite is set up again in the same
        // process, as with repeated runs.
        odbc = nullptr;
    }
    static qlmtest::OdbcConfig* odbc;
};
qlmtest::OdbcConfig* ServerKinds::odbc = nullptr;

TEST_F(ServerKinds, FailWithTheirReasonAndNoPassword)
{
    qlmtest::TempDir dir;
    // The file exists but is no database, so the failure has to come from opening it and not from
    // a missing file.
    qlmtest::writeFile(dir.path() / "notes.mdb", "this is not an Access database\n");
    struct Case {
        std::int32_t driver;
        std::string server;
        const char* expect;
    };
    // The drivers found on the machine decide which cases are added below; Oracle and DB2 are
    // expected to be absent and are tested regardless.
    const bool tds = std::count(odbc->drivers().begin(), odbc->drivers().end(), "FreeTDS") > 0;
    const bool mdb = std::count(odbc->drivers().begin(), odbc->drivers().end(), "MDBTools") > 0;
    std::vector<Case> cases = {
        {drvOracle, "orahost", "\"Oracle\" is not installed"},
        {drvDB2, "db2host", "\"IBM DB2 ODBC DRIVER\" is not installed"},
    };
    if (tds) cases.push_back({drvSQLsvr, "127.0.0.1", "Error connecting to the data source."});
    if (mdb) cases.push_back({drvAccess, dir.file("notes.mdb"), "Error connecting to the data source."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        ConnectionInfo info;
        info.setDriver(c.driver);
        info.setConnection(c.server);
        info.setDatabase("sales");
        info.setUserId("sa");
        info.setPassword("Pass-Word-99");
        EXPECT_FALSE(info.Validate());
        // rfind with position 0 matches at the start alone, so the message must open with the
        // general line and a line break before the reason.
        EXPECT_EQ(info.Error().rfind("Error connecting to the data source.\r\n", 0), 0u) << info.Error();
        // For the FreeTDS and MDBTools cases the expected text is the general line itself, as the
        // wording that follows comes from the driver.
        EXPECT_NE(info.Error().find(c.expect), std::string::npos) << info.Error();
        EXPECT_EQ(info.Error().find("Pass-Word-99"), std::string::npos) << info.Error();
        EXPECT_EQ(info.ToString().find("Pass-Word-99"), std::string::npos);
        EXPECT_EQ(info.HashCode().find("Pass-Word-99"), std::string::npos);
        // Open reports the failure by throwing, so its message is a second way out for the
        // password and is checked separately.
        try {
            info.Open();
            ADD_FAILURE() << "opened";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(std::string(e.what()).find("Pass-Word-99"), std::string::npos) << e.what();
        }
    }
    // The skip comes after the loop, so the cases that could run have been checked; it marks the
    // run as incomplete when a driver is missing.
    if (!tds || !mdb) GTEST_SKIP() << "tdsodbc or odbc-mdbtools is not installed";
}

}  // namespace
