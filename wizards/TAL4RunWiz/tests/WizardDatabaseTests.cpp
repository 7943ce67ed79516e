// The wizard form's database pages against real sources: the private
// PostgreSQL server with Debian's data sets, an .xlsx workbook of
// statsmodels' spector set, and SQLite files through the ODBC driver.
#include "FormSupport.h"

#include "DataParts/DataSelector.h"
#include "DataParts/DataSetBrowser.h"
#include "DataParts/DataTree.h"
#include "DataParts/LargeSetBrowser.h"
#include "DataParts/LargeSetBrowserWindow.h"
#include "DataParts/frmTop.h"
#include "DataParts/Utility.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "TAL4RunWiz/frmWizard.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TALInterfaces/DataSet.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/TestSupport.h"
#include "qlmtest/UserActions.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace TAL4RunWiz;
using DataPartsLib::ConnectionInfo;
namespace fs = std::filesystem;

// What the environment's SetUp prepares once and the tests then read. The three flags start false
// and turn true only when a source was really made, so a test can tell a missing source from a
// failing wizard.
struct Sources {
    std::unique_ptr<qlmtest::OdbcConfig> odbc;
    std::unique_ptr<qlmtest::PostgresServer> postgres;
    fs::path folder;
    std::string workbook;
    // One script writes both files, so targetFirstWritten answers for the pair.
    std::string targetFirstXlsx, targetFirstOds;  // spector with GRADE first
    bool postgresUp = false;
    bool workbookWritten = false;
    bool targetFirstWritten = false;
};

// A function-local static, built on first use. The environment and the tests share this one
// object, which stays empty until SetUp has filled it; code that runs earlier, such as the
// building of test parameters, must not read it.
Sources& sources()
{
    static Sources s;
    return s;
}

// Creates the data sources once for the whole run instead of once for each test. The order in
// SetUp matters: the ODBC configuration comes first because the user folder lies inside its
// folder, the sources are then registered one by one, and the configuration is written last.
class SourcesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Sources& s = sources();
        s.odbc = std::make_unique<qlmtest::OdbcConfig>();
        // The space in the folder name means that the paths handed to the shell further down need
        // quotes.
        s.folder = s.odbc->folder() / "user data";
        fs::create_directories(s.folder);
        // Each pair is a short name and its script. The name becomes both a file and a data
        // source: "nulls" gives nulls.db and the source Qlm_nulls, which is the name the tests
        // connect to.
        const std::pair<const char*, const char*> files[] = {
            {"nulls", "CREATE TABLE readings (a REAL, b REAL, y REAL);"
                      "INSERT INTO readings VALUES (1, 2, 0), (3, 4, 1), (5, NULL, 0), (7, 8, 1);"},
            // A text in a number column (SQLite keeps what it is given; the
            // driver hands it over as no value). Text columns are not offered.
            {"texts", "CREATE TABLE notes (a REAL, note REAL, y REAL);"
                      "INSERT INTO notes VALUES (1, '2', 0), (3, 'cheap', 1);"},
            {"mixed", "CREATE TABLE people (id INTEGER, name TEXT, born DATE, height REAL, weight REAL);"
                      "INSERT INTO people VALUES (11, 'Ann', '1990-01-02', 1.62, 55), (12, 'Bo', '1985-03-04', 1.80, 80),"
                      "(13, 'Cy', '1977-05-06', 1.75, 72), (14, 'Di', '2001-07-08', 1.68, 61);"},
            {"units", "CREATE TABLE prices (\"Unit Price\" REAL, \"Weight\" REAL, y REAL);"
                      "INSERT INTO prices VALUES (1.5, 2, 10), (2.25, 3, 11), (4, 5, 12);"},
            {"empty", "CREATE TABLE unfilled (a REAL, y REAL);"},
        };
        // The file must have been built by the script before a test opens the source; registering
        // it only ties the name to the path.
        for (const auto& [name, sql] : files) {
            const std::string file = (s.folder / (std::string(name) + ".db")).string();
            qlmtest::runSqliteScript(file, sql);
            s.odbc->addDataSource(std::string("Qlm_") + name, "SQLite3", {{"Database", file}});
        }
        // The first 100 sunspot numbers as a table of one column.
        std::ifstream series(wiztest::sunspotsSeries(s.folder, 100));
        std::string value;
        std::string sql = "CREATE TABLE sunspots (SUNACTIVITY REAL);";
        // The first line holds the column label and is read into value just to be dropped; the
        // loop then starts at the first number. Each further line goes into the SQL unquoted, so
        // it must be a bare number.
        std::getline(series, value);  // the labels row
        while (std::getline(series, value)) sql += "INSERT INTO sunspots VALUES (" + value + ");";
        const std::string seriesFile = (s.folder / "series.db").string();
        qlmtest::runSqliteScript(seriesFile, sql);
        s.odbc->addDataSource("Qlm_series", "SQLite3", {{"Database", seriesFile}});
        s.workbook = (s.folder / "spector.xlsx").string();
        const fs::path script = qlmtest::sourceDir() / "wizards/TAL4RunWiz/tests/write_spector_xlsx.py";
        // The single quotes keep paths with spaces as one argument each. A result of 0 means the
        // script succeeded; with any other result the flag stays false and the workbook test is
        // skipped.
        s.workbookWritten = std::system(("/usr/bin/python3 '" + script.string() + "' '" + s.workbook + "'").c_str()) == 0;
        s.targetFirstXlsx = (s.folder / "grade first.xlsx").string();
        s.targetFirstOds = (s.folder / "grade first.ods").string();
        const fs::path targetFirst = qlmtest::sourceDir() / "wizards/TAL4RunWiz/tests/write_target_first.py";
        s.targetFirstWritten = std::system(("/usr/bin/python3 '" + targetFirst.string() + "' '" + s.targetFirstXlsx +
                                            "' '" + s.targetFirstOds + "'")
                                               .c_str()) == 0;
        // The server object is kept even when it is not available, because the tests ask it for
        // skipReason(). Only an available server gets the data script and an entry in the ODBC
        // configuration.
        s.postgres = std::make_unique<qlmtest::PostgresServer>();
        if (s.postgres->available()) {
            s.postgres->runScript(qlmtest::loadScript(qlmtest::Dialect::PostgreSQL));
            s.odbc->addServer(*s.postgres);
            s.postgresUp = true;
        }
        // Comes after the last addDataSource and addServer call, so that the written configuration
        // holds the SQLite sources and the server alike.
        s.odbc->write();
    }
    void TearDown() override
    {
        // Released in the reverse order of their creation, and here rather than with the static
        // object at process exit, which would be after the test run is over.
        sources().postgres.reset();
        sources().odbc.reset();
    }
};

// Registration happens while statics are initialised, before main runs; GoogleTest then owns the
// object and calls its SetUp ahead of the first test. The variable exists only to give that call a
// place at namespace scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SourcesEnvironment);

// The connection is a data source name from the ODBC configuration. The SQLite sources need no
// login, so user and password default to empty; the PostgreSQL source passes both.
std::shared_ptr<ConnectionInfo> odbc(const std::string& dsn, const std::string& user = {}, const std::string& pwd = {})
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setDriver(TAL4Utilities::drvODBC);
    c->setConnection(dsn);
    c->setUserId(user);
    c->setPassword(pwd);
    return c;
}

// Takes the path of a file, not a data source name. The .xlsx and the .ods files both go through
// this one driver setting.
std::shared_ptr<ConnectionInfo> workbook(const std::string& path)
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setDriver(TAL4Utilities::drvExcel);
    c->setConnection(path);
    return c;
}

std::shared_ptr<ConnectionInfo> accessFile(const std::string& path)
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setDriver(TAL4Utilities::drvAccess);
    c->setConnection(path);
    return c;
}


// Gives each test a newly made, visible form on known settings. A test then walks the same path as
// a user: choose on the first page, go to the next, add a source to the tree, show its data,
// finish. Messages the wizard reports are collected in env.shown->texts, which is why so many
// tests check that this list is empty or holds one exact text.
class WizardDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error service is reached through static functions and so outlives a form; it is
        // reset both before and after each test to keep one test's state out of the next.
        DataParts::Utility::ResetErrorService();
        TAL4Utilities::RegistryShared settings;
        // Stored settings persist between forms, so they are set before the form is constructed.
        // Otherwise the category or source type left by an earlier test could decide where this
        // one starts.
        settings.RegSaveSetting("WizardTemplate", "IntroductionScreen", "");
        settings.RegSaveSetting("WizardTemplate", "RunCategory", "0");
        settings.RegSaveSetting("WizardTemplate", "DataSourceType", "1");
        form = std::make_unique<frmWizard>();
        form->WizardErrorHandler(env.errorHandler);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The form is destroyed while env, whose error handler it was given, still exists, and
        // before the error service is reset.
        form.reset();
        DataParts::Utility::ResetErrorService();
    }

    // Moves down with real key presses, so the form reacts as it does to a user. It only goes
    // downwards: a row at or above the current one presses nothing, and the row must be one the
    // box has, since the loop ends only when the index reaches it.
    void chooseCategory(int row)
    {
        QComboBox* combo = form->cmbCategoria();
        combo->setFocus();
        while (combo->currentIndex() < row) QTest::keyClick(combo, Qt::Key_Down);
    }

    // Adds the source through the tree's Add command (its dialog answered
    // with the connection); the tree chooses the first table itself.
    void addSource(int page, const std::shared_ptr<ConnectionInfo>& connection)
    {
        DataParts::DataTree* tree = form->dtTree(page);
        // The connection is captured by value, so the runner left behind in the tree keeps it
        // alive after this function has returned. Its two arguments, the parent and the present
        // connection, are not needed for a fixed answer.
        tree->setConnectionDialogRunner([connection](QWidget*, const ConnectionInfo*) { return connection; });
        tree->executeCommand(DataParts::commands::AddSource);
        QApplication::processEvents();
    }
    void showData(int page)
    {
        form->dtTree(page)->executeCommand(DataParts::commands::ShowData);
        QApplication::processEvents();
    }
    // Sends a mouse click instead of calling the button's slot. Qt delivers no click to a disabled
    // button, so a step the form does not allow leaves the page as it is.
    void click(int button) { QTest::mouseClick(form->cmdNav(button), Qt::LeftButton); }

    wiztest::Environment env;
    std::unique_ptr<frmWizard> form;
};

// Checks the two stages apart: a table that is chosen but not loaded gives a hint and no Finish,
// and only showing the data makes the set ready and enables the buttons.
TEST_F(WizardDatabase, ATableOfThePostgreSqlServerLoadsAsTypedValues)
{
    if (!sources().postgresUp) GTEST_SKIP() << sources().postgres->skipReason();
    frmWizard& f = *form;
    EXPECT_EQ(f.cmbDataSourceType()->currentText(), "Excel & Databases");
    click(frmWizard::navNext);
    ASSERT_EQ(f.CurrentPage(), 1);
    EXPECT_TRUE(f.dtTree(1)->isVisible());
    EXPECT_FALSE(f.dsText(1)->isVisible());
    addSource(1, odbc("QlmPostgres", qlmtest::DatabaseServer::kUser, qlmtest::DatabaseServer::kPassword));
    // Taken before loading, to compare with the loaded set later: the set has one column more than
    // there are inputs, the predicted one.
    const auto inputs = f.dtTree(1)->Inputs();
    ASSERT_NE(inputs, nullptr);
    // Chosen but not loaded: the label says so, without a box.
    EXPECT_TRUE(f.lblErrors(1)->isVisible());
    EXPECT_NE(f.lblErrors(1)->text().indexOf(QStringLiteral("ready to load")), -1) << f.lblErrors(1)->text().toStdString();
    EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    showData(1);
    // The streamed text is evaluated only when the check fails, that is when the list is not
    // empty, so front() is never called on an empty list.
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    auto set = f.GetDatasSet(1);
    ASSERT_TRUE(set->IsReady());
    EXPECT_EQ(set->Columns(), inputs->Count() + 1);
    EXPECT_GT(set->Rows(), 10);
    EXPECT_EQ(f.lblErrors(1)->text(), "");
    EXPECT_TRUE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    EXPECT_TRUE(f.cmdNav(frmWizard::navNext)->isEnabled());
    EXPECT_EQ(f.dsBrowser(1)->gridModel().rowCount(), set->Rows());
    qlmtest::screenshot(f, wiztest::shotName("wizard-database-page1"));
}

TEST_F(WizardDatabase, AnXlsxSheetLoadsForAClassificationRun)
{
    if (!sources().workbookWritten) GTEST_SKIP() << "python3 could not write the workbook";
    frmWizard& f = *form;
    chooseCategory(1);
    click(frmWizard::navNext);
    addSource(1, workbook(sources().workbook));
    // The tree lists the columns in the sheet's order and predicts the last
    // one, GRADE.
    DataParts::DataTree* tree = f.dtTree(1);
    // Index 3 is the fourth and last entry: three inputs come before GRADE. The loaded set keeps
    // that place, as the label check on column 3 shows.
    QTreeWidgetItem* grade = tree->lvSelected()->topLevelItem(3);
    ASSERT_NE(grade, nullptr);
    EXPECT_EQ(grade->text(0), QStringLiteral("GRADE (predictable)"));
    showData(1);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    auto set = f.GetDatasSet(1);
    ASSERT_TRUE(set->IsReady());
    EXPECT_EQ(set->Rows(), 32);
    EXPECT_EQ(set->Columns(), 4);
    EXPECT_EQ(set->GetLabel(3), "GRADE");
    // GetItem takes the column first and then the row, both counted from 0.
    EXPECT_DOUBLE_EQ(set->GetItem(0, 0), 2.66);
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
}

// In Qlm_nulls the third row has NULL in b, hence "Row 3": the message counts data rows from 1. In
// Qlm_texts the first note, '2', is turned into a number by the REAL column, while 'cheap' stays
// text and reaches the wizard as no value, so the message names row 2.
TEST_F(WizardDatabase, ANullOrATextFieldIsAMessageNamingRowAndColumn)
{
    frmWizard& f = *form;
    click(frmWizard::navNext);
    addSource(1, odbc("Qlm_nulls"));
    showData(1);
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "Row 3, column \"b\" holds no value. Every value must be a number.");
    EXPECT_FALSE(f.GetDatasSet(1)->IsReady());
    EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());

    // The tree is emptied and the messages are cleared, so that the second source is the one
    // chosen and the count of one message refers to it alone.
    f.dtTree(1)->Clear();
    env.shown->clear();
    addSource(1, odbc("Qlm_texts"));
    showData(1);
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "Row 2, column \"note\" holds no value. Every value must be a number.");
}

// The quoted SQL name contains a space, which has to survive both the query and the label. Item
// (0, 1) is the first column's second row, 2.25.
TEST_F(WizardDatabase, AFieldNamedUnitPriceGivesTheLabelUnitPrice)
{
    frmWizard& f = *form;
    click(frmWizard::navNext);
    addSource(1, odbc("Qlm_units"));
    showData(1);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    auto set = f.GetDatasSet(1);
    ASSERT_TRUE(set->IsReady());
    EXPECT_EQ(set->GetLabel(0), "Unit Price");
    EXPECT_DOUBLE_EQ(set->GetItem(0, 1), 2.25);  // typed: no locale reads "2.25" or "2,25"
    EXPECT_EQ(f.GetDataPath(1), f.dtTree(1)->Connection()->Database());
}

// The counts follow from 100 values: 10 are held back for testing, which leaves 90, and with an
// embedding dimension of 5 each record needs five earlier values and the one after them. That
// gives 90 - 5 = 85 records of 6 columns.
TEST_F(WizardDatabase, ASeriesTableInTestingModeReshapesInto85RecordsOfSixAndTenTestingValues)
{
    frmWizard& f = *form;
    chooseCategory(2);
    f.cmbTimeSeriesMode()->setFocus();
    // One step down from the first entry selects the testing mode; the assertion after it guards
    // the rest of the test against a changed order of entries.
    QTest::keyClick(f.cmbTimeSeriesMode(), Qt::Key_Down);
    ASSERT_TRUE(f.IsTestingMode());
    QLineEdit* dim = f.txtEmbeddDim();
    dim->setFocus();
    // The present number is selected first so that typing replaces it; without this the 5 would be
    // added to the digits already there.
    dim->selectAll();
    QTest::keyClicks(dim, "5");
    click(frmWizard::navNext);
    // The page does not change if the entered dimension is refused, so a failure here prints the
    // last message, or nothing when there is none.
    ASSERT_EQ(f.CurrentPage(), 1) << (env.shown->texts.empty() ? "" : env.shown->texts.back());
    addSource(1, odbc("Qlm_series"));
    showData(1);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    ASSERT_TRUE(f.GetDatasSet(1)->IsReady());
    // The first set keeps the series as it was read, one value to a row; the reshaped records are
    // in the second set.
    EXPECT_EQ(f.GetDatasSet(1)->Rows(), 100);
    EXPECT_EQ(f.GetDatasSet(1)->GetItem(0, 0), 5.0);
    ASSERT_TRUE(f.GetDatasSet(2)->IsReady());
    EXPECT_EQ(f.GetDatasSet(2)->Rows(), 85);
    EXPECT_EQ(f.GetDatasSet(2)->Columns(), 6);
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
    qlmtest::screenshot(f, wiztest::shotName("wizard-database-timeseries"));
}

// The table has columns but no rows, so it can be chosen in the tree and the lack of data shows
// only on loading: one message, and the set stays unready.
TEST_F(WizardDatabase, ATableWithoutRowsSaysNoDataPresent)
{
    click(frmWizard::navNext);
    addSource(1, odbc("Qlm_empty"));
    showData(1);
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "No data present.");
    EXPECT_FALSE(form->GetDatasSet(1)->IsReady());
}

// The button of the tree's selection bar with that caption, as the user sees it.
QToolButton* barButton(DataParts::DataTree& tree, const QString& caption)
{
    // Searches nested children too and compares the whole caption. A caption that is not there
    // gives null, so callers assert on the result before using it.
    for (QToolButton* button : tree.cbfSelected()->findChildren<QToolButton*>())
        if (button->text() == caption) return button;
    return nullptr;
}

// Takes the direct children only, in tree order. For a table node these are its columns; a node
// without children gives an empty list.
QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
}

// Follows one table through choosing a key, previewing and loading. The point is the difference
// between the last two: the preview fills only the browser window, and the key column is shown in
// it but left out of the loaded set.
TEST_F(WizardDatabase, TheTreeOffersNumbersAKeyRoleAndMenusThatPreviewInTheBrowserWindow)
{
    frmWizard& f = *form;
    click(frmWizard::navNext);
    addSource(1, odbc("Qlm_mixed"));
    DataParts::DataTree& tree = *f.dtTree(1);
    // Text and date columns are not offered.
    QTreeWidgetItem* people = nullptr;
    // The iterator visits nodes at every depth, so the table is found wherever the source's node
    // places it.
    for (QTreeWidgetItemIterator it(tree.tvTree()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("people")) people = *it;
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(childTexts(people), (QStringList{"id", "height", "weight"})) << "the table's order";

    // The id is the records' key: picked in the role drop-down.
    QTreeWidget* list = tree.lvSelected();
    QTreeWidgetItem* id = nullptr;
    // List entries read "name (role)", so the name is matched as a prefix.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).startsWith(QStringLiteral("id"))) id = list->topLevelItem(i);
    ASSERT_NE(id, nullptr);
    // visualItemRect is in viewport coordinates, so the click must go to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(id).center());
    QToolButton* role = barButton(tree, QStringLiteral("Role"));
    ASSERT_NE(role, nullptr);
    ASSERT_TRUE(role->isEnabled());
    QStringList roles;
    // Registered before showMenu(), which does not return until the menu has closed. The handler
    // fills roles while the menu is open, so the list can be compared only after that call.
    qlmtest::whenShown<QMenu>([&](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->isVisible()) roles << action->text();
        qlmtest::screenshot(menu, wiztest::shotName("wizard-database-role-menu"));
        EXPECT_TRUE(qlmtest::pick(menu, QStringLiteral("Key")));
    });
    role->showMenu();
    EXPECT_EQ(roles, (QStringList{"Key", "Input", "Predictable"}));
    ASSERT_NE(tree.Keys(), nullptr);
    // The key collection counts from 1, unlike the loaded set's columns, which count from 0.
    EXPECT_EQ(tree.Keys()->Item(1)->Name(), "id");

    // The table's menu previews two rows in the browser window; the page's
    // set does not change.
    auto* window = DataParts::LargeSetBrowserWindow::Of(tree);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    // Both handlers are in place before the right click, because picking "Return Top..." in the
    // menu brings up the number dialog, and nothing after the click could answer it in time.
    qlmtest::whenShown<DataParts::frmTop>([&](DataParts::frmTop& dialog) {
        QTest::keyClicks(dialog.txtNumber(), "2");
        QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    });
    qlmtest::whenShown<QMenu>([&](QMenu& menu) {
        qlmtest::screenshot(menu, wiztest::shotName("wizard-database-table-menu"));
        EXPECT_TRUE(qlmtest::pick(menu, QStringLiteral("Return Top...")));
    });
    qlmtest::rightClick(tree.tvTree(), tree.tvTree()->visualItemRect(people).center());
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    // Two of the table's four rows, as typed in the dialog. The three columns are id, height and
    // weight, so the preview includes the key.
    EXPECT_EQ(window->browser()->gridModel().rowCount(), 2);
    EXPECT_EQ(window->browser()->gridModel().columnCount(), 3);
    EXPECT_FALSE(f.GetDatasSet(1)->IsReady()) << "a preview loads nothing";
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    qlmtest::screenshot(*window, wiztest::shotName("wizard-database-browser-window"));

    // Show loads the set without the key; the window shows what was loaded.
    QToolButton* show = barButton(tree, QStringLiteral("Show"));
    ASSERT_NE(show, nullptr);
    QTest::mouseClick(show, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    auto set = f.GetDatasSet(1);
    ASSERT_TRUE(set->IsReady());
    // Without the key, height is column 0 and weight column 1, so item (1, 1) is the weight in the
    // second row, 80.
    EXPECT_EQ(set->Columns(), 2);
    EXPECT_EQ(set->Rows(), 4);
    EXPECT_EQ(set->GetLabel(0), "height");
    EXPECT_DOUBLE_EQ(set->GetItem(1, 1), 80.0);
    EXPECT_EQ(window->browser()->gridModel().rowCount(), 4);
    qlmtest::screenshot(f, wiztest::shotName("wizard-database-key-loaded"));
}

// A workbook whose target is its first column, a table of the PostgreSQL
// server and the table Fruit of a real Access file: the tree lists the
// numbers columns in the source's own order and predicts the last one; the
// user gives the predictable role to the target through Role, the list
// shows it, Show loads the inputs in the source's order with the target
// last, the page names it, and the run can be finished.
struct ChosenTarget {
    // Also used as the suffix of the test's name and in the screenshot names, so it must be made
    // of characters GoogleTest allows there. The test compares it with "postgresql" as well, to
    // decide between skipping and failing.
    std::string name;
    // A function and not a ready connection, since the parameters are built before SetUp has
    // filled sources(); it is called inside the running test.
    std::function<std::shared_ptr<ConnectionInfo>()> source;
    std::function<std::string()> unavailable;  // why the source is missing (empty: it is there)
    std::string target;                        // empty: the second column of the first table
};

// Lets GoogleTest print a parameter by its name instead of as raw bytes.
void PrintTo(const ChosenTarget& c, std::ostream* out) { *out << c.name; }

// Adds a parameter to the existing fixture, so that these tests use the same form, settings and
// helpers.
class WizardTargets : public WizardDatabase, public ::testing::WithParamInterface<ChosenTarget> {};

TEST_P(WizardTargets, TheTargetTheUserChoseAndTheSourcesColumnOrder)
{
    const ChosenTarget& c = GetParam();
    // Only a missing PostgreSQL server is accepted as a reason to skip. The workbooks and the
    // Access file are expected to be there, so their absence fails the test.
    if (const std::string why = c.unavailable(); !why.empty()) {
        if (c.name == "postgresql") GTEST_SKIP() << why;
        FAIL() << why;
    }
    frmWizard& f = *form;
    click(frmWizard::navNext);
    addSource(1, c.source());
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    DataParts::DataTree& tree = *f.dtTree(1);
    QTreeWidget* list = tree.lvSelected();
    // The table the tree chose: the node whose columns are the chosen ones.
    QStringList chosen;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString caption = list->topLevelItem(i)->text(0);  // "name (role)"
        // Cuts at the last " (", so a column whose own name contains a bracket stays whole: "GRADE
        // (predictable)" gives "GRADE".
        chosen << caption.left(caption.lastIndexOf(QStringLiteral(" (")));
    }
    // Sorted on both sides because this search only asks which table has the same columns; their
    // order is checked separately below.
    chosen.sort();
    QTreeWidgetItem* table = nullptr;
    for (QTreeWidgetItemIterator it(tree.tvTree()); *it && !table; ++it) {
        QStringList names = childTexts(*it);
        names.sort();
        // Nodes without children are ruled out first, so a column node can never match an empty
        // selection.
        if (!names.isEmpty() && names == chosen) table = *it;
    }
    ASSERT_NE(table, nullptr) << chosen.join(", ").toStdString();
    const QStringList columns = childTexts(table);
    // With three or more columns the second one is neither first nor last, so taking it as the
    // default target really changes the order.
    ASSERT_GE(columns.size(), 3) << table->text(0).toStdString();
    ASSERT_EQ(list->topLevelItemCount(), columns.size());
    for (int i = 0; i < columns.size(); ++i)
        EXPECT_TRUE(list->topLevelItem(i)->text(0).startsWith(columns[i])) << "chosen in the table's order";
    EXPECT_EQ(list->topLevelItem(columns.size() - 1)->text(0), columns.back() + QStringLiteral(" (predictable)"));

    const QString target = c.target.empty() ? columns[1] : QString::fromStdString(c.target);
    ASSERT_TRUE(columns.contains(target)) << columns.join(", ").toStdString();
    QTreeWidgetItem* entry = nullptr;
    // The " (" after the name makes the match exact: a target A does not pick an entry such as "AB
    // (input)".
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).startsWith(target + QStringLiteral(" ("))) entry = list->topLevelItem(i);
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
    QToolButton* role = barButton(tree, QStringLiteral("Role"));
    ASSERT_NE(role, nullptr);
    qlmtest::whenShown<QMenu>([&](QMenu& menu) { EXPECT_TRUE(qlmtest::pick(menu, QStringLiteral("Predictable"))); });
    role->showMenu();
    QApplication::processEvents();

    // The inputs in the table's order, the chosen target last and marked.
    QStringList expected = columns;
    // For columns A, B, C and target B this leaves A, C as the inputs; the target is appended
    // further down, which gives A, C, B, the order that the loaded set must have too.
    expected.removeAll(target);
    ASSERT_EQ(list->topLevelItemCount(), columns.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(list->topLevelItem(i)->text(0), expected[i] + QStringLiteral(" (input)"));
    EXPECT_EQ(list->topLevelItem(expected.size())->text(0), target + QStringLiteral(" (predictable)"));
    expected << target;

    // Chosen, not loaded: the red line says so under the tree, not over
    // the list's last rows.
    ASSERT_TRUE(f.lblErrors(1)->isVisible());
    EXPECT_NE(f.lblErrors(1)->text().indexOf(QStringLiteral("ready to load")), -1);
    EXPECT_FALSE(f.lblErrors(1)->geometry().intersects(tree.geometry()))
        << "the status line at " << f.lblErrors(1)->y() << ", the tree down to " << tree.geometry().bottom();
    qlmtest::screenshot(f, wiztest::shotName("wizard-target-" + c.name + "-chosen"));

    QToolButton* show = barButton(tree, QStringLiteral("Show"));
    ASSERT_NE(show, nullptr);
    QTest::mouseClick(show, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    auto set = f.GetDatasSet(1);
    ASSERT_TRUE(set->IsReady());
    // The dependent variable's line whole inside its page, under the preview.
    QLabel* dependent = f.lblDependent(1);
    EXPECT_TRUE(dependent->parentWidget()->rect().contains(dependent->geometry()))
        << dependent->geometry().bottom() << " in a page of " << dependent->parentWidget()->height();
    // At least as tall as its size hint, so the line of text is not cut off even though the label
    // lies inside the page.
    EXPECT_GE(dependent->height(), dependent->sizeHint().height());
    EXPECT_GE(dependent->y(), f.dsBrowser(1)->geometry().bottom());
    ASSERT_EQ(set->Columns(), expected.size());
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(QString::fromStdString(set->GetLabel(i)), expected[i]);
    EXPECT_GT(set->Rows(), 10);
    EXPECT_TRUE(f.lblDependent(1)->isVisible());
    EXPECT_EQ(f.lblDependent(1)->text(), QStringLiteral("Dependent variable: %1 (the predictable column)").arg(target));
    EXPECT_EQ(f.dsBrowser(1)->gridModel().rowCount(), set->Rows());
    qlmtest::screenshot(f, wiztest::shotName("wizard-target-" + c.name));
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
}

// Follows the convention of the unavailable member: an empty text means that the source is there.
// It reads the flag when called, after SetUp has run.
std::string workbooksMissing()
{
    return sources().targetFirstWritten ? std::string() : "python3 could not write the workbooks (openpyxl, odfpy)";
}

// Looked up on the first call and then kept, as the connection and the availability check both ask
// for it.
const fs::path& fruitMdb()
{
    static const fs::path file = qlmtest::npmTestFile("mdb-0.1.0", "test/fruit.mdb");
    return file;
}

// The lambdas capture nothing and read sources() only when a test calls them. The empty target for
// PostgreSQL lets the test take the second column of whichever table the tree chose; the other
// sources name a known column.
INSTANTIATE_TEST_SUITE_P(
    Sources, WizardTargets,
    ::testing::Values(
        ChosenTarget{"xlsx", [] { return workbook(sources().targetFirstXlsx); }, workbooksMissing, "GRADE"},
        ChosenTarget{"ods", [] { return workbook(sources().targetFirstOds); }, workbooksMissing, "GRADE"},
        ChosenTarget{"postgresql",
                     [] { return odbc("QlmPostgres", qlmtest::DatabaseServer::kUser, qlmtest::DatabaseServer::kPassword); },
                     [] { return sources().postgresUp ? std::string() : sources().postgres->skipReason(); }, ""},
        ChosenTarget{"access", [] { return accessFile(fruitMdb().string()); },
                     [] { return qlmtest::npmTestFileMissing(fruitMdb()); }, "Sugar"}),
    [](const ::testing::TestParamInfo<ChosenTarget>& shown) { return shown.param.name; });

}  // namespace
