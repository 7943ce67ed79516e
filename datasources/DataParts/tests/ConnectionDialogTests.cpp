/*
 * Drives the connection dialog as a user would, by clicks, keys and chosen entries, and checks the
 * widgets, the stored settings and the messages. The fixture empties the settings before and after
 * each of its tests, because the dialog starts from the kind and entry chosen last. Some tests
 * need the data sources QlmSQLite and QlmPostgres, which the global environment registered here
 * prepares. The last test uses no dialog: it shows the table made by script in the data set
 * browser.
 */
#include "DataAccess/DataAccess.h"
#include "DataParts/DataSetBrowser.h"
#include "DataParts/frmDataSourceConnection.h"
#include "DataParts/Utility.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "Databases.h"
#include "Support.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/TestSupport.h"

#include <QComboBox>
#include <QTableView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace DataParts;
using namespace TAL4Utilities;

namespace {

using dptest::Databases;
using dptest::databases;

// A table of numbers and texts in the SQLite file; the server stays empty.
std::string script(qlmtest::Dialect dialect)
{
    if (dialect != qlmtest::Dialect::SQLite) return {};
    std::string sql = "CREATE TABLE t(a REAL, b TEXT);";
    // Row i holds i + 0.5 and the text r followed by i, from 0.5 and r0 to 1999.5 and r1999. The
    // browser test at the end counts on these 2000 rows.
    for (int i = 0; i < 2000; ++i) sql += "INSERT INTO t VALUES (" + std::to_string(i) + ".5, 'r" + std::to_string(i) + "');";
    return sql;
}

// Registered while the program's globals are being set up, thus before the tests run. The test
// framework owns the object and deletes it; the variable exists so that the call is made.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new dptest::DatabaseEnvironment(script, false));

void forgetSettings()
{
    SettingsStore store;
    // Covers the histories of kinds 0 to 7, more than the six the dialog offers.
    for (int kind = 0; kind <= 7; ++kind)
        for (const auto& key : store.keys(Utility::HistorySection(kind))) store.remove(Utility::HistorySection(kind), key);
    for (const auto& key : store.keys("DS Settings")) store.remove("DS Settings", key);
    // Written out at once, so that settings opened afterwards do not find the old values.
    store.sync();
}

void choose(frmDataSourceConnection& dialog, const QString& kind)
{
    const int i = dialog.cmbDriver()->findText(kind);
    // A failed check here leaves this helper alone; the calling test goes on.
    ASSERT_GE(i, 0) << kind.toStdString();
    dialog.cmbDriver()->setCurrentIndex(i);
    // Setting the index does not emit activated, the signal the dialog listens to, so it is sent
    // by hand as a user's choice would send it.
    emit dialog.cmbDriver()->activated(i);
}

std::string status(const frmDataSourceConnection& dialog) { return dialog.sbStatus()->currentMessage().toStdString(); }

class ConnectionDialog : public ::testing::Test {
protected:
    void SetUp() override { forgetSettings(); }
    void TearDown() override { forgetSettings(); }
    // Records the messages shown, so that a test can check them and does not wait for somebody to
    // answer a box.
    dptest::RecordedMessages messages;
};

}  // namespace

TEST_F(ConnectionDialog, FirstUseSetsUpExcel)
{
    frmDataSourceConnection dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Data Source ");
    ASSERT_EQ(dialog.cmbDriver()->count(), 6);
    const char* kinds[] = {"ODBC", "SQL Server", "Microsoft Access", "Excel", "Oracle", "MySQL"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(dialog.cmbDriver()->itemText(i), kinds[i]);
        // Each entry carries its driver number, one more than its position: Microsoft Access is at
        // 2 and has the 3 that its history section "DS History_3" uses.
        EXPECT_EQ(dialog.cmbDriver()->itemData(i).toInt(), i + 1);
    }
    // With the settings emptied by the fixture, this is the dialog's own starting kind.
    EXPECT_EQ(dialog.cmbDriver()->currentText(), "Excel");
    EXPECT_EQ(dialog.lblDatabase(1)->text(), "Path");
    EXPECT_FALSE(dialog.txtDatabase()->isEnabled());
    EXPECT_FALSE(dialog.txtUserId()->isEnabled());
    EXPECT_FALSE(dialog.txtPassword()->isEnabled());
    EXPECT_TRUE(dialog.cmdGetDbPath()->isEnabled());
    EXPECT_FALSE(dialog.cmbSep()->isEnabled());
    EXPECT_EQ(dialog.cmbDSN()->count(), 0);
    // The status bar puts one blank before its text, here and in the checks below.
    EXPECT_EQ(status(dialog), " Ready");
    EXPECT_EQ(dialog.txtPassword()->echoMode(), QLineEdit::Password);
}

TEST_F(ConnectionDialog, ServerThenOdbcEmptiesTheFieldsAndListsTheDataSources)
{
    frmDataSourceConnection dialog;
    dialog.show();
    choose(dialog, "SQL Server");
    EXPECT_EQ(dialog.lblDatabase(1)->text(), "Server");
    EXPECT_TRUE(dialog.txtDatabase()->isEnabled());
    EXPECT_FALSE(dialog.cmdGetDbPath()->isEnabled());
    // Typed key by key, since text set by the program in the database and user fields would not
    // emit textEdited and would never reach the model.
    QTest::keyClicks(dialog.cmbDSN()->lineEdit(), "db.example");
    QTest::keyClicks(dialog.txtDatabase(), "sales");
    QTest::keyClicks(dialog.txtUserId(), "ann");
    choose(dialog, "ODBC");
    EXPECT_EQ(dialog.lblDatabase(1)->text(), "DSN");
    EXPECT_FALSE(dialog.txtDatabase()->isEnabled());
    EXPECT_TRUE(dialog.txtUserId()->isEnabled());
    // Changing the kind must drop what was typed for the server, or it would be used for a source
    // where it means nothing.
    EXPECT_EQ(dialog.cmbDSN()->currentText(), "");
    EXPECT_EQ(dialog.txtDatabase()->text(), "");
    EXPECT_EQ(dialog.txtUserId()->text(), "");
    EXPECT_GE(dialog.cmbDSN()->findText("QlmSQLite"), 0);
}

TEST_F(ConnectionDialog, ReopeningStartsOnTheKindChosenLast)
{
    // Stored before the dialog exists, so its list has an entry for this kind as soon as it is
    // filled.
    Utility::AddToDataSourceHistory("orahost", drvOracle);
    {
        frmDataSourceConnection dialog;
        // Choosing is enough to have the kind remembered: OK is not pressed, and this dialog is
        // gone before the next one is made.
        choose(dialog, "Oracle");
    }
    frmDataSourceConnection again;
    EXPECT_EQ(again.cmbDriver()->currentText(), "Oracle");
    EXPECT_EQ(again.Driver(), drvOracle);
    ASSERT_EQ(again.cmbDSN()->count(), 1);
    EXPECT_EQ(again.cmbDSN()->itemText(0), "orahost");
}

TEST_F(ConnectionDialog, EditingAMySqlConnectionFillsEveryFieldWithThePasswordMasked)
{
    DataPartsLib::ConnectionInfo info;
    info.setDriver(drvMySQL);
    info.setConnection("mysql.example");
    info.setDatabase("shop");
    info.setUserId("ann");
    info.setPassword("s3cret!");
    frmDataSourceConnection dialog;
    // Filled before the dialog is shown, as a caller does who wants an existing connection edited.
    dialog.setConnection(info);
    dialog.show();
    EXPECT_EQ(dialog.cmbDriver()->currentText(), "MySQL");
    EXPECT_EQ(dialog.cmbDSN()->currentText(), "mysql.example");
    EXPECT_EQ(dialog.txtDatabase()->text(), "shop");
    EXPECT_EQ(dialog.txtUserId()->text(), "ann");
    EXPECT_EQ(dialog.txtPassword()->text(), "s3cret!");
    EXPECT_EQ(dialog.txtPassword()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog.txtPassword()->displayText().contains("s3cret"));
    // One masking character stands for each of the password's seven, while text() still gives the
    // real one.
    EXPECT_EQ(dialog.txtPassword()->displayText().size(), 7);
    const auto back = dialog.Connection();
    EXPECT_EQ(back->Password(), "s3cret!");
    EXPECT_EQ(back->Driver(), drvMySQL);
    qlmtest::screenshot(dialog, dptest::shotName("DataParts_ConnectionDialog_EditMySQL"));

    // A kind the list does not hold reaches the caller.
    info.setDriver(drvText);
    EXPECT_THROW(dialog.setConnection(info), qlm::Error);
}

TEST_F(ConnectionDialog, AnEmptyServerKeepsTheDialogOpen)
{
    frmDataSourceConnection dialog;
    dialog.show();
    choose(dialog, "SQL Server");
    // The server box is still empty. OK then shows one message with style 16 and leaves the dialog
    // open, and OKPressed stays false.
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.OKPressed());
    ASSERT_EQ(messages.recorder->shown.size(), 1u);
    EXPECT_EQ(messages.recorder->shown[0], "Empty server.");
    EXPECT_EQ(messages.recorder->styles[0], 16);
    EXPECT_EQ(messages.recorder->titles[0], "Quillmar");

    // Test shows the message after one blank, and in the tool tip.
    QTest::mouseClick(dialog.cmdTest(), Qt::LeftButton);
    EXPECT_EQ(status(dialog), " Empty server.");
    EXPECT_EQ(dialog.sbStatus()->toolTip(), "Empty server.");
    // Cancelling closes the dialog in spite of the invalid values, since nothing is checked on
    // that way.
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.OKPressed());
}

TEST_F(ConnectionDialog, BrowsingAnAccessFileFillsPathAndDatabase)
{
    qlmtest::TempDir dir;
    frmDataSourceConnection dialog;
    choose(dialog, "Microsoft Access");
    EXPECT_EQ(dialog.lblDatabase(1)->text(), "Path");
    // Six files against a history of four, so that the limit is reached and passed.
    for (int i = 0; i < 6; ++i) {
        const std::string path = dir.file("sales" + std::to_string(i) + ".mdb");
        // The content is no database, yet browsing succeeds: it takes over the path and the file
        // name without opening the file.
        qlmtest::writeFile(path, "not really a database");
        // The path is captured by copy, because the dialog keeps the function beyond this
        // statement.
        dialog.setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        QTest::mouseClick(dialog.cmdGetDbPath(), Qt::LeftButton);
        EXPECT_EQ(dialog.cmbDSN()->currentText().toStdString(), path);
        EXPECT_EQ(dialog.txtDatabase()->text().toStdString(), "sales" + std::to_string(i) + ".mdb");
    }
    // The application name given here differs from the one the entries were added with, and the
    // list is found all the same; the section decides.
    const auto history = RegistryShared().GetList("x", "DS History_3");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->count(), 4u);

    // Cancelling the Open dialog changes nothing.
    dialog.setFileChooser([](QWidget*) { return QString(); });
    // An empty name is what the chooser returns on cancelling. The database field must still show
    // the last file of the loop, sales5.mdb.
    QTest::mouseClick(dialog.cmdGetDbPath(), Qt::LeftButton);
    EXPECT_EQ(dialog.txtDatabase()->text(), "sales5.mdb");
}

// The browse button's own Open dialog lists a database file whose name has
// no extension, and the one typed there fills the path.
TEST_F(ConnectionDialog, TheOpenDialogListsAFileWithoutAnExtension)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("sales");
    qlmtest::writeFile(path, "not really a database");
    // A second file with the extension shows that the filter lists both forms.
    qlmtest::writeFile(dir.file("sales.mdb"), "not really a database");
    frmDataSourceConnection dialog;
    choose(dialog, "Microsoft Access");
    dialog.show();
    // Has to be arranged before the click: the click does not return until the Open dialog is
    // closed, so the answer must come from inside it.
    const auto seen = dptest::answerOpenDialog(QString::fromStdString(dir.path().string()), QStringLiteral("sales"),
                                               "DataParts_ConnectionDialog_OpenDialog");
    QTest::mouseClick(dialog.cmdGetDbPath(), Qt::LeftButton);
    // If the dialog never appeared, the values below would say nothing, so the test stops here.
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->filter, "All Files (*)");
    EXPECT_TRUE(seen->listed.contains("sales")) << seen->listed.join(", ").toStdString();
    EXPECT_TRUE(seen->listed.contains("sales.mdb"));
    EXPECT_EQ(dialog.cmbDSN()->currentText().toStdString(), path);
    EXPECT_EQ(dialog.txtDatabase()->text(), "sales");
}

TEST_F(ConnectionDialog, PickingAHistoryEntryFillsTheDatabaseAndIsPickedAgainNextTime)
{
    qlmtest::TempDir dir;
    // The dialog lists what the history holds, so both files are put there under the Excel kind.
    const std::string first = dir.file("first.xlsx"), second = dir.file("second.xlsx");
    qlmtest::writeFile(first, "a workbook");
    qlmtest::writeFile(second, "another workbook");
    Utility::AddToDataSourceHistory(first, drvExcel);
    Utility::AddToDataSourceHistory(second, drvExcel);
    std::string picked;
    {
        frmDataSourceConnection dialog;
        dialog.show();
        ASSERT_EQ(dialog.cmbDriver()->currentText(), "Excel");
        ASSERT_EQ(dialog.cmbDSN()->count(), 2);
        EXPECT_EQ(dialog.txtDatabase()->text(), "") << "nothing picked yet";
        // Taken from the box rather than assumed, so the test does not depend on which of the two
        // entries is listed first.
        picked = dialog.cmbDSN()->itemText(1).toStdString();
        ASSERT_TRUE(picked == first || picked == second);
        dialog.cmbDSN()->setCurrentIndex(1);
        // Sent by hand, for the index change alone does not count as a pick. It makes the model
        // fill the database field and store the position.
        emit dialog.cmbDSN()->activated(1);
        EXPECT_EQ(dialog.cmbDSN()->currentText().toStdString(), picked);
        EXPECT_EQ(dialog.txtDatabase()->text().toStdString(), std::filesystem::path(picked).filename().string());
        EXPECT_EQ(dialog.cmbDSN()->toolTip().toStdString(), picked);
        // The stored value is the position in the list, counted from 0, not the path.
        EXPECT_EQ(SettingsStore().get("DS Settings", "DSN Index"), "1");
    }
    {
        frmDataSourceConnection again;
        again.show();
        EXPECT_EQ(again.cmbDriver()->currentText(), "Excel");
        // The new dialog has only the settings to go by and shows the entry at the stored
        // position.
        EXPECT_EQ(again.cmbDSN()->currentText().toStdString(), picked) << "the entry picked last";
        EXPECT_EQ(again.txtDatabase()->text().toStdString(), std::filesystem::path(picked).filename().string());
        // A data source name picked for ODBC leaves the stored position alone.
        choose(again, "ODBC");
        const int sqlite = again.cmbDSN()->findText("QlmSQLite");
        ASSERT_GE(sqlite, 0);
        again.cmbDSN()->setCurrentIndex(sqlite);
        emit again.cmbDSN()->activated(sqlite);
        // Still the position of the Excel entry: had the ODBC pick been stored, the next dialog
        // for Excel would start on a wrong entry.
        EXPECT_EQ(SettingsStore().get("DS Settings", "DSN Index"), "1");
        EXPECT_EQ(again.txtDatabase()->text(), "");
    }
}

TEST_F(ConnectionDialog, TestAgainstARealDataSource)
{
    frmDataSourceConnection dialog;
    dialog.show();
    choose(dialog, "ODBC");
    // Unlike the line edits, this box reports text set by the program as well, so the model learns
    // of it without any typing.
    dialog.cmbDSN()->setEditText("QlmSQLite");
    QTest::mouseClick(dialog.cmdTest(), Qt::LeftButton);
    EXPECT_EQ(status(dialog), " Valid connection");
    // The tool tip is for errors, so it is empty after a success.
    EXPECT_EQ(dialog.sbStatus()->toolTip(), "");
    qlmtest::screenshot(dialog, dptest::shotName("DataParts_ConnectionDialog_ValidSQLite"));
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.OKPressed());
    EXPECT_FALSE(dialog.isVisible());
    // The history of ODBC holds the name.
    const auto history = RegistryShared().GetList("x", "DS History_1");
    ASSERT_NE(history, nullptr);
    // The fixture emptied the history, so the entry found is the one that pressing OK stored.
    EXPECT_EQ(history->item(1).toText(), "QlmSQLite");
}

TEST_F(ConnectionDialog, PostgresThroughItsDataSourceAndNoPasswordInTheSettings)
{
    const Databases& d = databases();
    // The server is not present on every machine; the test is then skipped with the reason and
    // does not count as failed.
    if (!d.postgres->available()) GTEST_SKIP() << d.postgres->skipReason();
    frmDataSourceConnection dialog;
    dialog.show();
    choose(dialog, "ODBC");
    dialog.cmbDSN()->setEditText("QlmPostgres");
    QTest::keyClicks(dialog.txtUserId(), QString::fromLatin1(qlmtest::DatabaseServer::kUser));
    QTest::keyClicks(dialog.txtPassword(), QString::fromLatin1(qlmtest::DatabaseServer::kPassword));
    QTest::mouseClick(dialog.cmdTest(), Qt::LeftButton);
    EXPECT_EQ(status(dialog), " Valid connection");

    // A wrong password: the message never carries it.
    const QString wrong = QStringLiteral("Wr0ngPassw0rd");
    // Clearing does not emit textEdited, so the model keeps the old password until the first key;
    // that key sends the field's whole new text.
    dialog.txtPassword()->clear();
    QTest::keyClicks(dialog.txtPassword(), wrong);
    QTest::mouseClick(dialog.cmdTest(), Qt::LeftButton);
    EXPECT_NE(status(dialog), " Valid connection");
    // Both places are searched, since an error's text goes to the status bar and to the tool tip.
    EXPECT_FALSE(dialog.sbStatus()->currentMessage().contains(wrong));
    EXPECT_FALSE(dialog.sbStatus()->toolTip().contains(wrong));

    dialog.txtPassword()->clear();
    QTest::keyClicks(dialog.txtPassword(), QString::fromLatin1(qlmtest::DatabaseServer::kPassword));
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.OKPressed());
    // One more setting is written and synchronised, so that the files on disk are up to date
    // before they are searched.
    RegistryShared().RegSaveSetting("DS Settings", "Flush", "1");
    SettingsStore().sync();
    // No settings file under the user's folders holds a password.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The search needs this folder to be set; without it the test fails here rather than passing
    // with nothing searched.
    ASSERT_NE(config, nullptr);
    // Walks through all subfolders and not just the file expected, so a password stored in another
    // place would be found too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = qlmtest::readFile(entry.path());
        EXPECT_EQ(text.find(qlmtest::DatabaseServer::kPassword), std::string::npos) << entry.path();
        // The wrong password is searched for as well, because it was used in a test of the
        // connection though never accepted with OK.
        EXPECT_EQ(text.find(wrong.toStdString()), std::string::npos) << entry.path();
    }
}

TEST_F(ConnectionDialog, ScreenshotsOfEveryKind)
{
    frmDataSourceConnection dialog;
    dialog.show();
    for (const char* kind : {"ODBC", "SQL Server", "Microsoft Access", "Excel", "Oracle", "MySQL"}) {
        choose(dialog, kind);
        // The kind becomes part of a file name, so its blanks are replaced: "SQL Server" gives
        // SQL_Server.
        std::string name = kind;
        for (char& c : name)
            if (c == ' ') c = '_';
        qlmtest::screenshot(dialog, dptest::shotName("DataParts_ConnectionDialog_" + name));
    }
}

// The browser shows a recordset the caller has, reading it as it scrolls.
TEST(DataSetBrowserRecordset, ShowsARecordsetOfARealDataSource)
{
    DataPartsLib::ConnectionInfo info;
    info.setDriver(drvODBC);
    info.setConnection("QlmSQLite");
    const auto connection = info.Open(true);
    // Sorted by the number, so the first row is r0 and the last r1999, whatever order the source
    // would give by itself.
    const auto rec = DataAccess::ClientCursor(connection->Execute("SELECT a, b FROM t ORDER BY a"));
    DataSetBrowser browser;
    std::vector<std::string> seen;
    QObject::connect(&browser, &DataSetBrowser::BeforeDataLoad, &browser,
                     [&seen](std::int32_t n, bool&) { seen.push_back("Before " + std::to_string(n)); });
    // Recorded so that the comparison below also shows its absence: no "Loaded" may appear between
    // the two others when a recordset is handed over.
    QObject::connect(&browser, &DataSetBrowser::LoadedRecord, &browser, [&seen](std::int32_t, bool&) { seen.push_back("Loaded"); });
    QObject::connect(&browser, &DataSetBrowser::AfterDataLoad, &browser,
                     [&seen](std::int32_t n) { seen.push_back("After " + std::to_string(n)); });
    browser.resize(400, 300);
    browser.show();
    // The signals are connected before this call, since they are emitted while it runs.
    browser.ShowRecordset(rec);
    EXPECT_EQ(seen, (std::vector<std::string>{"Before 2000", "After 2000"}));
    // The legend gives the full count although the grid reads its rows in portions as it scrolls.
    EXPECT_EQ(browser.lblLegend()->text(), "Showing 2 columns and 2000 rows;");
    EXPECT_FALSE(browser.HasDataSource()) << "the recordset stays the caller's";
    EXPECT_EQ(browser.gridModel().headerData(1, Qt::Horizontal).toString(), "b");
    EXPECT_EQ(browser.gridModel().index(0, 1).data().toString(), "r0");
    // Scrolling to the end reads the rest.
    browser.dgData()->scrollToBottom();
    while (browser.gridModel().canFetchMore({})) const_cast<DataSetBrowserModel&>(browser.gridModel()).fetchMore({});
    // The loop has fetched until the model had no more to give, so the grid's count now equals the
    // table's.
    EXPECT_EQ(browser.gridModel().rowCount(), 2000);
    EXPECT_EQ(browser.gridModel().index(1999, 1).data().toString(), "r1999");
}
