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

struct Sources {
    std::unique_ptr<qlmtest::OdbcConfig> odbc;
    std::unique_ptr<qlmtest::PostgresServer> postgres;
    fs::path folder;
    std::string workbook;
    bool postgresUp = false;
    bool workbookWritten = false;
};

Sources& sources()
{
    static Sources s;
    return s;
}

class SourcesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        Sources& s = sources();
        s.odbc = std::make_unique<qlmtest::OdbcConfig>();
        s.folder = s.odbc->folder() / "user data";
        fs::create_directories(s.folder);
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
        for (const auto& [name, sql] : files) {
            const std::string file = (s.folder / (std::string(name) + ".db")).string();
            qlmtest::runSqliteScript(file, sql);
            s.odbc->addDataSource(std::string("Qlm_") + name, "SQLite3", {{"Database", file}});
        }
        // The first 100 sunspot numbers as a table of one column.
        std::ifstream series(wiztest::sunspotsSeries(s.folder, 100));
        std::string value;
        std::string sql = "CREATE TABLE sunspots (SUNACTIVITY REAL);";
        std::getline(series, value);  // the labels row
        while (std::getline(series, value)) sql += "INSERT INTO sunspots VALUES (" + value + ");";
        const std::string seriesFile = (s.folder / "series.db").string();
        qlmtest::runSqliteScript(seriesFile, sql);
        s.odbc->addDataSource("Qlm_series", "SQLite3", {{"Database", seriesFile}});
        s.workbook = (s.folder / "spector.xlsx").string();
        const fs::path script = qlmtest::sourceDir() / "wizards/TAL4RunWiz/tests/write_spector_xlsx.py";
        s.workbookWritten = std::system(("/usr/bin/python3 '" + script.string() + "' '" + s.workbook + "'").c_str()) == 0;
        s.postgres = std::make_unique<qlmtest::PostgresServer>();
        if (s.postgres->available()) {
            s.postgres->runScript(qlmtest::loadScript(qlmtest::Dialect::PostgreSQL));
            s.odbc->addServer(*s.postgres);
            s.postgresUp = true;
        }
        s.odbc->write();
    }
    void TearDown() override
    {
        sources().postgres.reset();
        sources().odbc.reset();
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SourcesEnvironment);

std::shared_ptr<ConnectionInfo> odbc(const std::string& dsn, const std::string& user = {}, const std::string& pwd = {})
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setDriver(TAL4Utilities::drvODBC);
    c->setConnection(dsn);
    c->setUserId(user);
    c->setPassword(pwd);
    return c;
}

std::shared_ptr<ConnectionInfo> workbook(const std::string& path)
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setDriver(TAL4Utilities::drvExcel);
    c->setConnection(path);
    return c;
}


class WizardDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataParts::Utility::ResetErrorService();
        TAL4Utilities::RegistryShared settings;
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
        form.reset();
        DataParts::Utility::ResetErrorService();
    }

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
        tree->setConnectionDialogRunner([connection](QWidget*, const ConnectionInfo*) { return connection; });
        tree->executeCommand(DataParts::commands::AddSource);
        QApplication::processEvents();
    }
    void showData(int page)
    {
        form->dtTree(page)->executeCommand(DataParts::commands::ShowData);
        QApplication::processEvents();
    }
    void click(int button) { QTest::mouseClick(form->cmdNav(button), Qt::LeftButton); }

    wiztest::Environment env;
    std::unique_ptr<frmWizard> form;
};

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
    const auto inputs = f.dtTree(1)->Inputs();
    ASSERT_NE(inputs, nullptr);
    // Chosen but not loaded: the label says so, without a box.
    EXPECT_TRUE(f.lblErrors(1)->isVisible());
    EXPECT_NE(f.lblErrors(1)->text().indexOf(QStringLiteral("ready to load")), -1) << f.lblErrors(1)->text().toStdString();
    EXPECT_FALSE(f.cmdNav(frmWizard::navFinish)->isEnabled());
    showData(1);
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
    // The tree lists the columns by name and predicts the last one (TUCE):
    // the user makes GRADE the predicted column.
    DataParts::DataTree* tree = f.dtTree(1);
    QTreeWidgetItem* grade = tree->lvSelected()->topLevelItem(1);
    ASSERT_NE(grade, nullptr);
    ASSERT_TRUE(grade->text(0).startsWith(QStringLiteral("GRADE")));
    QTest::mouseClick(tree->lvSelected()->viewport(), Qt::LeftButton, {},
                      tree->lvSelected()->visualItemRect(grade).center());
    tree->prepareRolePopup();
    tree->executeCommand(DataParts::commands::RolePredictable);
    showData(1);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    auto set = f.GetDatasSet(1);
    ASSERT_TRUE(set->IsReady());
    EXPECT_EQ(set->Rows(), 32);
    EXPECT_EQ(set->Columns(), 4);
    EXPECT_EQ(set->GetLabel(3), "GRADE");
    EXPECT_DOUBLE_EQ(set->GetItem(0, 0), 2.66);
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
}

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

    f.dtTree(1)->Clear();
    env.shown->clear();
    addSource(1, odbc("Qlm_texts"));
    showData(1);
    ASSERT_EQ(env.shown->texts.size(), 1u);
    EXPECT_EQ(env.shown->texts[0], "Row 2, column \"note\" holds no value. Every value must be a number.");
}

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

TEST_F(WizardDatabase, ASeriesTableInTestingModeReshapesInto85RecordsOfSixAndTenTestingValues)
{
    frmWizard& f = *form;
    chooseCategory(2);
    f.cmbTimeSeriesMode()->setFocus();
    QTest::keyClick(f.cmbTimeSeriesMode(), Qt::Key_Down);
    ASSERT_TRUE(f.IsTestingMode());
    QLineEdit* dim = f.txtEmbeddDim();
    dim->setFocus();
    dim->selectAll();
    QTest::keyClicks(dim, "5");
    click(frmWizard::navNext);
    ASSERT_EQ(f.CurrentPage(), 1) << (env.shown->texts.empty() ? "" : env.shown->texts.back());
    addSource(1, odbc("Qlm_series"));
    showData(1);
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    ASSERT_TRUE(f.GetDatasSet(1)->IsReady());
    EXPECT_EQ(f.GetDatasSet(1)->Rows(), 100);
    EXPECT_EQ(f.GetDatasSet(1)->GetItem(0, 0), 5.0);
    ASSERT_TRUE(f.GetDatasSet(2)->IsReady());
    EXPECT_EQ(f.GetDatasSet(2)->Rows(), 85);
    EXPECT_EQ(f.GetDatasSet(2)->Columns(), 6);
    click(frmWizard::navFinish);
    EXPECT_TRUE(f.Finished());
    qlmtest::screenshot(f, wiztest::shotName("wizard-database-timeseries"));
}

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
    for (QToolButton* button : tree.cbfSelected()->findChildren<QToolButton*>())
        if (button->text() == caption) return button;
    return nullptr;
}

QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
}

TEST_F(WizardDatabase, TheTreeOffersNumbersAKeyRoleAndMenusThatPreviewInTheBrowserWindow)
{
    frmWizard& f = *form;
    click(frmWizard::navNext);
    addSource(1, odbc("Qlm_mixed"));
    DataParts::DataTree& tree = *f.dtTree(1);
    // Text and date columns are not offered.
    QTreeWidgetItem* people = nullptr;
    for (QTreeWidgetItemIterator it(tree.tvTree()); *it; ++it)
        if ((*it)->text(0) == QStringLiteral("people")) people = *it;
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(childTexts(people), (QStringList{"height", "id", "weight"}));

    // The id is the records' key: picked in the role drop-down.
    QTreeWidget* list = tree.lvSelected();
    QTreeWidgetItem* id = nullptr;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).startsWith(QStringLiteral("id"))) id = list->topLevelItem(i);
    ASSERT_NE(id, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(id).center());
    QToolButton* role = barButton(tree, QStringLiteral("Role"));
    ASSERT_NE(role, nullptr);
    ASSERT_TRUE(role->isEnabled());
    QStringList roles;
    qlmtest::whenShown<QMenu>([&](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->isVisible()) roles << action->text();
        qlmtest::screenshot(menu, wiztest::shotName("wizard-database-role-menu"));
        EXPECT_TRUE(qlmtest::pick(menu, QStringLiteral("Key")));
    });
    role->showMenu();
    EXPECT_EQ(roles, (QStringList{"Key", "Input", "Predictable"}));
    ASSERT_NE(tree.Keys(), nullptr);
    EXPECT_EQ(tree.Keys()->Item(1)->Name(), "id");

    // The table's menu previews two rows in the browser window; the page's
    // set does not change.
    auto* window = DataParts::LargeSetBrowserWindow::Of(tree);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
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
    EXPECT_EQ(set->Columns(), 2);
    EXPECT_EQ(set->Rows(), 4);
    EXPECT_EQ(set->GetLabel(0), "height");
    EXPECT_DOUBLE_EQ(set->GetItem(1, 1), 80.0);
    EXPECT_EQ(window->browser()->gridModel().rowCount(), 4);
    qlmtest::screenshot(f, wiztest::shotName("wizard-database-key-loaded"));
}

}  // namespace
