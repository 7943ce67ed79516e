// The data tree against real sources: a SQLite file and the private
// PostgreSQL server, both loaded with Debian's data sets, and delimited text
// files; the connection dialog, menus and drags scripted as a user works.
#include "CommandBars/CommandBars.h"
#include "DataAccess/DataAccess.h"
#include "DataParts/DataTree.h"
#include "DataParts/DataSetBrowser.h"
#include "DataParts/LargeSetBrowser.h"
#include "DataParts/LargeSetBrowserWindow.h"
#include "DataParts/Utility.h"
#include "DataParts/frmDataSourceConnection.h"
#include "DataParts/frmTop.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "Databases.h"
#include "Support.h"
#include "TAL4Utilities/ControlsShared.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/NumberForm.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/FuzzSeeds.h"
#include "qlmtest/TestSupport.h"
#include "qlmtest/UserActions.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QTabBar>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <set>

using namespace DataParts;
using namespace DataPartsLib;
namespace roles = TAL4Utilities::roles;
namespace fs = std::filesystem;

namespace {

// --- the sources ------------------------------------------------------------

const char* const kEventsSql =
    "CREATE TABLE events (title VARCHAR(40), happened DATE);"
    "INSERT INTO events VALUES ('launch', '2024-05-01');"
    "INSERT INTO events VALUES ('landing', '2024-06-30');";

using dptest::databases;

// Declared here because the test environment below calls it before its definition.
std::set<std::string> listing(const fs::path& folder);

// Writes a line of column names and then one line per row, each ended by a line feed. Columns a
// and b with ';' give "a;b". Nothing is quoted, so a column name that holds the separator would
// split in two.
std::string csvOf(const qlmtest::DebianDataSet& set, char separator)
{
    std::string text;
    for (std::size_t i = 0; i < set.columns.size(); ++i) text += (i ? std::string(1, separator) : "") + set.columns[i];
    text += "\n";
    for (const auto& row : set.rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            text += (i ? std::string(1, separator) : "") + qlm::number::toTextExact(row[i]);
        text += "\n";
    }
    return text;
}

std::string script(qlmtest::Dialect dialect)
{
    std::string sql = qlmtest::loadScript(dialect) + kEventsSql;
    // The tests log on to the server as kUser, who needs the right to read the events table added
    // here after the load script. SQLite has no users, so its script gets no grant.
    if (dialect == qlmtest::Dialect::PostgreSQL)
        sql += std::string("GRANT SELECT ON events TO ") + qlmtest::DatabaseServer::kUser + ";";
    return sql;
}

// Looks at the pointer before asking the server, so an absent server object counts as not up.
bool postgresUp() { return databases().postgres && databases().postgres->available(); }

// Beside the databases: two delimited text files in the user's data folder
// and a source whose file is gone. Nothing may appear in that folder while
// the tests run.
class TreeEnvironment : public dptest::DatabaseEnvironment {
public:
    TreeEnvironment() : DatabaseEnvironment(script, false) {}
    void SetUp() override
    {
        // The snapshot is taken after the base class has set up, so the files made by then count
        // as the starting state.
        DatabaseEnvironment::SetUp();
        before_ = listing(databases().dataFolder);
    }
    void TearDown() override
    {
        // Compared before the base class tears down, because listing needs the folder to exist: a
        // directory iterator throws on a missing one.
        EXPECT_EQ(listing(databases().dataFolder), before_) << "no file appears beside the user's data";
        DatabaseEnvironment::TearDown();
    }

protected:
    void AddSources(dptest::Databases& d) override
    {
        // One file uses the comma and the other, below, the semicolon, so the tests meet two
        // separators. Callers of textSource must pass the one that belongs to the file.
        qlmtest::writeFile(d.dataFolder / "longley.csv", csvOf(qlmtest::debianDataSet("longley"), ','));
        qlmtest::writeFile(d.dataFolder / "spector.txt", csvOf(qlmtest::debianDataSet("spector"), ';'));
        // SQLite creates a missing database file but not a missing folder. A path inside a folder
        // that is not there therefore makes the open fail, where a path in the data folder itself
        // would yield a new, empty database.
        d.odbc->addDataSource("QlmBroken", "SQLite3", {{"Database", (d.dataFolder / "gone" / "broken.db").string()}});
    }

private:
    std::set<std::string> before_;
};

// Registered while the program's static objects are set up, before the tests run. GoogleTest takes
// ownership of the object and deletes it; the variable exists to make the call happen at namespace
// scope.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TreeEnvironment);

// User and password default to empty, which is enough for the SQLite sources. The data source name
// goes into the connection field, where the tests read it back with Connection().
std::shared_ptr<ConnectionInfo> odbcSource(const std::string& dsn, const std::string& user = {},
                                           const std::string& password = {})
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setDriver(TAL4Utilities::drvODBC);
    c->setConnection(dsn);
    c->setUserId(user);
    c->setPassword(password);
    return c;
}

std::shared_ptr<ConnectionInfo> postgresSource(bool withPassword = true)
{
    return odbcSource("QlmPostgres", qlmtest::DatabaseServer::kUser, withPassword ? qlmtest::DatabaseServer::kPassword : "");
}

// The separator is given twice: as a code stored in the connection and as text for the schema. The
// two must agree; the callers pair "," with 2 and ";" with 3.
std::shared_ptr<ConnectionInfo> textSource(const std::string& file, const std::string& separator, std::int32_t code)
{
    auto c = std::make_shared<ConnectionInfo>();
    c->setDriver(TAL4Utilities::drvText);
    c->setConnection((databases().dataFolder / file).string());
    c->setSeparator(code);
    c->setHasLabels(true);
    // Comes after setConnection, because the schema is made for the file name read back from the
    // same object.
    c->setSchema(TAL4Utilities::DatabaseShared().CreateTextDriverSchema(c->Filename(), separator, true, 0));
    return c;
}

// A sorted set, because a folder is listed in no fixed order and two listings must compare equal.
// It holds names alone, so a file whose content changed is not noticed, and it does not go down
// into subfolders.
std::set<std::string> listing(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// --- the user -------------------------------------------------------------

// Message boxes answered in turn (OK, then the queued answers), recorded.
class Answers : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        shown.push_back(text);
        styles.push_back(style);
        // Checked here, so a box with another title fails whichever test brought it up.
        EXPECT_EQ(title, "Quillmar");
        // With nothing queued the box is answered with 1, so plain messages need no preparation. A
        // question needs its answer queued before the command that asks it, because the box is
        // answered while that command runs.
        if (answers.empty()) return 1;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<int> answers;
    std::vector<std::string> shown;
    std::vector<std::int32_t> styles;
};

// Two lists kept in step: args[i] belongs to names[i], so they must be filled and cleared
// together. An entry in args can be null, as some ClearData events carry no arguments.
struct EventLog {
    std::vector<std::string> names;
    std::vector<DataTree::EventArgsPtr> args;
    void record(const char* name, const DataTree::EventArgsPtr& e)
    {
        names.emplace_back(name);
        args.push_back(e);
    }
    void clear()
    {
        names.clear();
        args.clear();
    }
};

class RecordingBuddy : public IDataElementBuddy {
public:
    explicit RecordingBuddy(std::string key = "LargeSetBrowser", bool fail = false) : key_(std::move(key)), fail_(fail) {}
    bool Active() const override { return true; }
    void setActive(bool) override {}
    std::string BuddyKey() const override { return key_; }
    void AddBuddy(const std::shared_ptr<IDataElementBuddy>&) override {}
    void RemoveBuddy(const std::shared_ptr<IDataElementBuddy>&) override {}
    void Dispose() override {}
    void DoAction(const std::string& action, const std::shared_ptr<DataTreeEventArgs>& e) override
    {
        actions.push_back(action);
        args.push_back(e);
        // Raised after the action was noted, so a test can count the attempts even though each of
        // them failed.
        if (fail_) qlm::raise(3701, "LargeSetBrowser", "The preview failed.");
    }
    std::vector<std::string> actions;
    std::vector<std::shared_ptr<DataTreeEventArgs>> args;

private:
    std::string key_;
    bool fail_;
};

// Walks the tree from top to bottom, parents before children, and returns the first match or null.
// Captions can repeat at different levels, so an image number narrows the search; 0 accepts any
// image.
QTreeWidgetItem* findNode(QTreeWidget* view, const QString& text, int image = 0)
{
    for (QTreeWidgetItemIterator it(view); *it; ++it)
        if ((*it)->text(0) == text && (image == 0 || (*it)->data(0, roles::Image).toInt() == image)) return *it;
    return nullptr;
}

int imageOf(const QTreeWidgetItem* item) { return item->data(0, roles::Image).toInt(); }
std::string tagOf(const QTreeWidgetItem* item) { return item->data(0, roles::Tag).toString().toStdString(); }

// The captions as the user reads them, with the role in brackets, as in "id (input)". An empty
// list still yields one entry, the prompt.
std::vector<std::string> captions(const DataTree& tree)
{
    std::vector<std::string> out;
    for (int i = 0; i < tree.lvSelected()->topLevelItemCount(); ++i)
        out.push_back(tree.lvSelected()->topLevelItem(i)->text(0).toStdString());
    return out;
}

// A null collection gives an empty result, so tests can compare names without a null check first.
// A test that must tell null from empty has to look at the pointer itself.
std::vector<std::string> names(const DataSourceItemsPtr& items)
{
    std::vector<std::string> out;
    if (items)
        for (const auto& item : items->NewEnum()) out.push_back(item->Name());
    return out;
}

// A command that is not there reports a failure and returns false. The failure matters: without
// it, a test expecting a disabled command would pass when the command does not exist.
bool enabled(const DataTree& tree, std::int32_t id)
{
    CommandBars::Control* control = tree.command(id);
    EXPECT_NE(control, nullptr) << id;
    return control && control->enabled();
}

bool visible(const DataTree& tree, std::int32_t id)
{
    CommandBars::Control* control = tree.command(id);
    EXPECT_NE(control, nullptr) << id;
    return control && control->visible();
}

// The common ground of the tree tests. The three points where the tree would wait for a user, the
// connection dialog, the popup menu and the drag, are replaced by functions that record what they
// were given and answer from the members below. Tests set those members first and then click or
// run a command.
class DataTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset here and again in TearDown, so that a test which switches the error handling
        // leaves nothing behind for the next one.
        DataParts::Utility::ResetErrorService();
        // Installed before the tree is made, so a message box raised during construction is
        // recorded too instead of waiting for a user.
        TAL4Utilities::setMessageDisplay(answers);
        tree = std::make_unique<DataTree>();
        tree->resize(360, 560);
        tree->show();
        tree->setConnectionDialogRunner([this](QWidget*, const ConnectionInfo* edit) -> DataTree::ConnectionPtr {
            // Keeps a copy, because the tree may change its own object later. The entry is null
            // when a source is being added and holds the present values when one is being edited.
            dialogEdits.push_back(edit ? std::make_shared<ConnectionInfo>(*edit) : nullptr);
            // An empty queue stands for a dialog that the user cancelled.
            if (dialogAnswers.empty()) return nullptr;
            auto answer = dialogAnswers.front();
            dialogAnswers.pop_front();
            return answer;
        });
        // Picks the entry whose text equals menuChoice. When none does it returns null, as a menu
        // closed without a choice would, yet the menu's name is still recorded.
        tree->setPopupRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            menusShown.push_back(menu.objectName().toStdString());
            for (QAction* action : menu.actions()) {
                if (action->text() == menuChoice) {
                    // The ticks are read before the action is returned, since carrying it out may
                    // change them. The list is renewed when an entry matches and otherwise keeps
                    // its earlier content.
                    checkedAtShow.clear();
                    for (QAction* a : menu.actions())
                        if (a->isChecked()) checkedAtShow.push_back(a->text().toStdString());
                    return action;
                }
            }
            return nullptr;
        });
        // No drag loop is started: the payload's text is noted and the drop is sent separately by
        // dropOn. The function must delete the payload, as it takes the place of the drag object
        // that would own it.
        tree->setDragRunner([this](QMimeData* payload, const QPixmap&) {
            dragged = payload->data(kDragMime).toStdString();
            delete payload;
        });
        // Makes one slot per signal name. The name is held as a pointer, which is good here
        // because the callers pass string literals that live as long as the program.
        auto log = [this](const char* name) {
            return [this, name](QObject* sender, const DataTree::EventArgsPtr& e) {
                EXPECT_EQ(sender, tree.get());
                events.record(name, e);
            };
        };
        QObject::connect(tree.get(), &DataTree::ShowData, log("ShowData"));
        QObject::connect(tree.get(), &DataTree::ClearData, log("ClearData"));
        QObject::connect(tree.get(), &DataTree::DataSourceAdded, log("DataSourceAdded"));
        QObject::connect(tree.get(), &DataTree::DataSourceChanged, log("DataSourceChanged"));
        QObject::connect(tree.get(), &DataTree::DataSourceDeleted, log("DataSourceDeleted"));
        QObject::connect(tree.get(), &DataTree::SelectedColumnsChanged, log("SelectedColumnsChanged"));
    }
    void TearDown() override
    {
        // The tree goes first, while the message display and the members its slots refer to still
        // exist. A test may have destroyed the tree already; resetting an empty pointer does
        // nothing.
        tree.reset();
        TAL4Utilities::setMessageDisplay(nullptr);
        DataParts::Utility::ResetErrorService();
    }

    void add(const std::shared_ptr<ConnectionInfo>& connection)
    {
        // The answer must be queued before the command, which opens the scripted dialog while it
        // runs. Each call also adds one null entry to dialogEdits, which later tests count in
        // their totals.
        dialogAnswers.push_back(connection);
        tree->executeCommand(commands::AddSource);
    }
    QTreeWidgetItem* node(const char* text, int image = 0) const { return findNode(tree->tvTree(), text, image); }
    // A left press on a tree node, and a move far enough to start a drag.
    void pressAndDragTreeNode(QTreeWidgetItem* item)
    {
        // Emptied first, so that an empty text afterwards means that no drag began.
        dragged.clear();
        tree->tvTree()->scrollToItem(item);
        const QPoint at = tree->tvTree()->visualItemRect(item).center();
        QTest::mousePress(tree->tvTree()->viewport(), Qt::LeftButton, {}, at);
        // Built by hand so that the move reports the left button as held, which a view needs to
        // see before it starts a drag. Thirty pixels lies well beyond Qt's usual start distance of
        // 10.
        QMouseEvent move(QEvent::MouseMove, at + QPoint(0, 30), tree->tvTree()->viewport()->mapToGlobal(at + QPoint(0, 30)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(tree->tvTree()->viewport(), &move);
        // Lets go of the button at the starting point, so that the view is not left in a pressed
        // state for the next click.
        QTest::mouseRelease(tree->tvTree()->viewport(), Qt::LeftButton, {}, at);
    }
    void dropOn(QWidget* viewport, const std::string& from, QPoint at = {5, 5})
    {
        // The data lives on the stack, which is enough because sendEvent returns after the event
        // has been handled. The enter event goes before the drop, in the order a real drag brings
        // them.
        QMimeData mime;
        mime.setData(kDragMime, QByteArray::fromStdString(from));
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
    }
    // Drags a tree node onto the list, as a user does.
    void dragToList(QTreeWidgetItem* item)
    {
        // The payload says "tree" and nothing about the node. The press made here is therefore
        // what tells the control which node is meant, and a drop without it would refer to an
        // earlier one.
        pressAndDragTreeNode(item);
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the list
        // unchanged and usually fails further on.
        ASSERT_EQ(dragged, "tree") << item->text(0).toStdString();
        dropOn(tree->lvSelected()->viewport(), dragged);
    }
    void rightClickTree(QTreeWidgetItem* item, const QString& choice)
    {
        // Set before the click, because the popup function runs while the click is being handled.
        menuChoice = choice;
        // Brings the node into view first: the click goes to the centre of its rectangle, and for
        // a node scrolled out of sight that point lies outside the viewport.
        tree->tvTree()->scrollToItem(item);
        qlmtest::rightClick(tree->tvTree(), tree->tvTree()->visualItemRect(item).center());
    }
    void rightClickList(int row, const QString& choice)
    {
        // Rows count from 0. The right-click lands on an entry of the list, so the menu belongs to
        // the chosen columns and not to the tree.
        menuChoice = choice;
        QTreeWidgetItem* entry = tree->lvSelected()->topLevelItem(row);
        qlmtest::rightClick(tree->lvSelected(), tree->lvSelected()->visualItemRect(entry).center());
    }
    void clickListEntry(int row)
    {
        QTreeWidgetItem* entry = tree->lvSelected()->topLevelItem(row);
        QTest::mouseClick(tree->lvSelected()->viewport(), Qt::LeftButton, {}, tree->lvSelected()->visualItemRect(entry).center());
    }
    void clickTreeNode(QTreeWidgetItem* item)
    {
        tree->tvTree()->scrollToItem(item);
        QTest::mouseClick(tree->tvTree()->viewport(), Qt::LeftButton, {}, tree->tvTree()->visualItemRect(item).center());
    }

    // Shared with the message display installed in SetUp, so a test can queue answers and read the
    // texts through the same object.
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
    std::unique_ptr<DataTree> tree;
    // Taken from the front, one for each dialog that opens.
    std::deque<DataTree::ConnectionPtr> dialogAnswers;
    std::vector<DataTree::ConnectionPtr> dialogEdits;
    std::vector<std::string> menusShown;
    std::vector<std::string> checkedAtShow;
    QString menuChoice;
    // Holds "tree" for a drag begun on a node and stays empty when the control refused to start
    // one.
    std::string dragged;
    EventLog events;
};

// A picture's name, marked when it was taken under a real X server.
std::string pictureName(const std::string& name)
{
    // The suffix keeps pictures from a real X server apart from those of other platforms, which
    // would otherwise be written under the same name.
    return QGuiApplication::platformName() == QLatin1String("xcb") ? name + "_Xvfb" : name;
}

// Answers the row-count dialog that is about to open.
void answerRowCount(const QString& text)
{
    // Call this before the action that opens the dialog. That action blocks in the dialog's own
    // event loop, and it is there that the waiting timer fires. The text is captured by value
    // because this function has returned by then. If another window is active, or none, nothing is
    // clicked.
    QTimer::singleShot(0, [text] {
        if (auto* dialog = qobject_cast<frmTop*>(QApplication::activeModalWidget())) {
            dialog->txtNumber()->setText(text);
            QTest::mouseClick(dialog->cmdOK(), Qt::LeftButton);
        }
    });
}

}  // namespace

// --- model and properties ---------------------------------------------------

TEST_F(DataTreeTest, StartsWithTheHintThePromptAndOnlyAddEnabled)
{
    // An ASSERT, because the next line would use a null item if the tree were empty.
    ASSERT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    const QTreeWidgetItem* hint = tree->tvTree()->topLevelItem(0);
    EXPECT_EQ(hint->data(0, roles::Key).toString(), "HELP");
    EXPECT_EQ(hint->text(0), "Press the add icon above to add a data source.");
    EXPECT_EQ(imageOf(hint), images::Help);
    ASSERT_EQ(tree->lvSelected()->topLevelItemCount(), 1);
    const QTreeWidgetItem* prompt = tree->lvSelected()->topLevelItem(0);
    EXPECT_EQ(prompt->text(0), "Drop columns or tables here to form the dataset.");
    EXPECT_EQ(prompt->data(0, roles::SmallIcon).toInt(), images::Help);
    // The empty tag tells the prompt from a chosen column, whose tag would hold its description.
    EXPECT_EQ(tagOf(prompt), "");

    EXPECT_TRUE(enabled(*tree, commands::AddSource));
    for (std::int32_t id : {commands::EditSource, commands::RemoveSource, commands::AddSelection, commands::RemoveSelected,
                            commands::RoleDropDown, commands::ShowData, commands::ClearList})
        EXPECT_FALSE(enabled(*tree, id)) << id;

    EXPECT_EQ(tree->Connection(), nullptr);
    // With nothing chosen the collections are null, not empty, so callers must test the pointer
    // before they count.
    EXPECT_EQ(tree->Columns(), nullptr);
    EXPECT_EQ(tree->Table(), nullptr);
    EXPECT_EQ(tree->Inputs(), nullptr);
    EXPECT_EQ(tree->Keys(), nullptr);
    EXPECT_EQ(tree->Predictables(), nullptr);
    EXPECT_FALSE(tree->SelectedDataReady());
    // Asking for records without a selection gives null and raises no error.
    EXPECT_EQ(tree->GetRecordset(rwAll), nullptr);
    tree->setDataField(5);
    EXPECT_EQ(tree->DataField(), 101);
    EXPECT_TRUE(tree->RolesEditable());
}

TEST_F(DataTreeTest, ScoringSingleSourceAndSingleColumnSwitchTheirCommands)
{
    // Scoring also switches the single-source rule on, as the next line shows, though the test did
    // not set that property.
    tree->setScoring(true);
    EXPECT_TRUE(tree->SingleDataSource());
    EXPECT_FALSE(visible(*tree, commands::EditSource));
    EXPECT_FALSE(visible(*tree, commands::RoleDropDown));
    EXPECT_FALSE(visible(*tree, commands::ShowData));
    EXPECT_EQ(tree->command(commands::ClearList)->action()->property("buttonStyle").toInt(), 2);
    EXPECT_FALSE(tree->RolesEditable());
    tree->setScoring(false);
    // Shown again whatever the role properties hold, until one is set.
    EXPECT_TRUE(visible(*tree, commands::RoleDropDown));
    EXPECT_TRUE(visible(*tree, commands::ShowData));
    EXPECT_TRUE(visible(*tree, commands::EditSource));
    EXPECT_TRUE(tree->RolesEditable());
    // The drop-down stays visible while at least one of the two extra roles is supported: with
    // keys off and predictables not set it goes, and setting predictables brings it back.
    tree->setSupportsKeys(false);
    EXPECT_FALSE(visible(*tree, commands::RoleDropDown));
    tree->setSupportsPredictables(true);
    EXPECT_TRUE(visible(*tree, commands::RoleDropDown));

    tree->setSingleColumn(true);
    // The order of these three checks matters. The role menu stays editable after the property is
    // set and is taken away when SingleColumn() is read, so the getter changes state.
    EXPECT_TRUE(tree->RolesEditable());
    EXPECT_TRUE(tree->SingleColumn());
    EXPECT_FALSE(tree->RolesEditable()) << "reading SingleColumn while True takes the role menu away";
    tree->setSingleColumn(false);
    EXPECT_FALSE(tree->SingleColumn());
    EXPECT_TRUE(tree->RolesEditable());
}

TEST_F(DataTreeTest, WithoutItsBarFilesTheControlStillWorks)
{
    qlmtest::TempDir empty;
    const char* old = std::getenv("QUILLMAR_DATA_DIR");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = old ? old : "";
    setenv("QUILLMAR_DATA_DIR", empty.path().c_str(), 1);
    // Made while the variable points to an empty folder. The variable is put back right after, so
    // the second tree further down finds the usual bar files again.
    DataTree bare;
    if (old) setenv("QUILLMAR_DATA_DIR", saved.c_str(), 1);
    else unsetenv("QUILLMAR_DATA_DIR");
    // Asked through command() and not through enabled(), which reports a missing command as a
    // failure.
    EXPECT_EQ(bare.command(commands::AddSource), nullptr);
    // The setters switch commands that do not exist in this tree, so they must get by with a null
    // command.
    bare.setScoring(true);
    bare.setSupportsKeys(true);
    bare.resize(200, 300);
    bare.show();
    EXPECT_EQ(bare.tvTree()->topLevelItem(0)->text(0), kTreeHint);
    DataTree full;
    EXPECT_EQ(full.command(commands::AddSource)->caption(), "Add") << "the bars of the resource folder";
    // Every action of the two bars carries its command id.
    std::set<int> ids;
    for (auto* toolbar : full.findChildren<QToolBar*>()) {
        for (QAction* action : toolbar->actions()) {
            if (!action->isSeparator()) ids.insert(action->data().toInt());
            // The entries of drop-down menus are collected as well. Separators are not skipped at
            // this level, and an action without an id would read as 0, which is not in the
            // expected set and so would show up.
            if (action->menu())
                for (QAction* inner : action->menu()->actions()) ids.insert(inner->data().toInt());
        }
    }
    EXPECT_EQ(ids, (std::set<int>{1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 2048, 2049, 2050}));
}

// --- data sources and schemas ---------------------------------------------

TEST_F(DataTreeTest, AnOdbcSourceShowsItsTablesViewsAndColumns)
{
    auto buddy = std::make_shared<RecordingBuddy>();
    // Added and made active before the source is, because a buddy hears nothing while the tree is
    // inactive.
    tree->AddBuddy(buddy);
    tree->setActive(true);
    const auto source = odbcSource("QlmSQLite");
    add(source);
    ASSERT_EQ(tree->tvTree()->topLevelItemCount(), 1) << "the hint node is gone";
    QTreeWidgetItem* server = tree->tvTree()->topLevelItem(0);
    // A database stands two levels deep: a server node with the fixed key "ODBC", and below it a
    // node keyed by the connection's hash. The server node carries no connection, so its tag is
    // empty.
    EXPECT_EQ(server->data(0, roles::Key).toString(), "ODBC");
    EXPECT_EQ(server->text(0), "ODBC");
    EXPECT_EQ(imageOf(server), images::ServerOk);
    EXPECT_EQ(tagOf(server), "");
    ASSERT_EQ(server->childCount(), 1);
    QTreeWidgetItem* db = server->child(0);
    EXPECT_EQ(db->text(0), "QlmSQLite");
    EXPECT_EQ(db->data(0, roles::Key).toString().toStdString(), source->HashCode());
    EXPECT_EQ(imageOf(db), images::DbOk);
    ConnectionInfo stored;
    // The tag holds the whole connection as text. Reading it back into a new object and comparing
    // shows that nothing the comparison looks at was lost.
    stored.FromString(tagOf(db));
    EXPECT_TRUE(stored.Equals(source));
    ASSERT_EQ(db->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The folders carry the word FOLDER as their tag and an empty key, so neither can be taken
        // for a source or be found by key.
        QTreeWidgetItem* folder = db->child(i);
        EXPECT_EQ(folder->text(0), i == 0 ? "Tables" : "Views");
        EXPECT_EQ(imageOf(folder), images::Folder);
        EXPECT_EQ(folder->data(0, roles::ExpandedImage).toInt(), images::FolderOpen);
        EXPECT_EQ(tagOf(folder), "FOLDER");
        EXPECT_EQ(folder->data(0, roles::Key).toString(), "");
    }
    QTreeWidgetItem* iris = findNode(tree->tvTree(), "iris", images::Table);
    ASSERT_NE(iris, nullptr);
    EXPECT_EQ(iris->parent(), db->child(0));
    DataSourceItem table;
    // Tags of tables and columns are texts of the same item type; ItemType tells which one was
    // read.
    table.FromString(tagOf(iris));
    EXPECT_EQ(table.ItemType(), dsiTable);
    EXPECT_EQ(table.Name(), "iris");
    // Columns sorted by their text, each tagged with its type and table.
    std::vector<std::string> columns;
    for (int i = 0; i < iris->childCount(); ++i) {
        columns.push_back(iris->child(i)->text(0).toStdString());
        EXPECT_EQ(imageOf(iris->child(i)), images::ColumnValid);
        DataSourceItem column;
        column.FromString(tagOf(iris->child(i)));
        EXPECT_EQ(column.ItemType(), dsiColumn);
        EXPECT_EQ(column.Name(), columns.back());
        // A column's tag includes its table, so a column dragged alone still says where it
        // belongs.
        ASSERT_NE(column.Parent(), nullptr);
        EXPECT_EQ(column.Parent()->Name(), "iris");
        EXPECT_TRUE(DataAccess::isNumericType(column.DataType())) << column.Name() << " " << column.DataType();
    }
    // In the table's own order: the data set's columns, then the species.
    std::vector<std::string> order = qlmtest::debianDataSet("iris").columns;
    order.push_back("species");
    EXPECT_EQ(columns, order);
    // The odd names are read from the catalogue as they are.
    QTreeWidgetItem* odd = findNode(tree->tvTree(), qlmtest::kOddTable, images::Table);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->childCount(), 4);

    // Announced once, after its schema was read; the buddy heard it first.
    ASSERT_EQ(events.names, std::vector<std::string>{"DataSourceAdded"});
    ASSERT_NE(events.args[0], nullptr);
    EXPECT_TRUE(events.args[0]->Connection()->Equals(source));
    // An event about a source names the connection and leaves the table null, unlike the selection
    // events.
    EXPECT_EQ(events.args[0]->Table(), nullptr);
    EXPECT_EQ(buddy->actions, std::vector<std::string>{"DataSourceAdded"});
    EXPECT_TRUE(enabled(*tree, commands::AddSource));
    EXPECT_TRUE(enabled(*tree, commands::RemoveSource));
    qlmtest::screenshot(*tree, pictureName("DataParts_DataTree_SQLite"));

    // A second ODBC source is refused while the first is there.
    events.clear();
    // This source cannot be opened, yet the message is about a source already present. The check
    // for a first ODBC source therefore comes before the attempt to read the new one.
    add(odbcSource("QlmBroken"));
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0], "The ODBC QlmBroken is already present.");
    EXPECT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    EXPECT_TRUE(events.names.empty());
}

TEST_F(DataTreeTest, TheRealConnectionDialogAddsTheDataSourceTheUserPicks)
{
    tree->setConnectionDialogRunner([](QWidget* owner, const ConnectionInfo*) -> DataTree::ConnectionPtr {
        frmDataSourceConnection dialog(owner);
        // Queued before exec, which blocks. The timer fires inside the dialog's event loop, so the
        // reference to the local dialog is still valid when the function runs.
        QTimer::singleShot(0, [&dialog] {
            const int odbc = dialog.cmbDriver()->findText("ODBC");
            dialog.cmbDriver()->setCurrentIndex(odbc);
            // Changing the index from code does not send activated, which Qt keeps for choices
            // made by the user, so the signal is sent by hand.
            emit dialog.cmbDriver()->activated(odbc);
            dialog.cmbDSN()->setEditText("QlmSQLite");
            QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
        });
        dialog.exec();
        return dialog.OKPressed() ? dialog.Connection() : nullptr;
    });
    tree->executeCommand(commands::AddSource);
    EXPECT_NE(node("QlmSQLite", images::DbOk), nullptr);
    EXPECT_EQ(events.names, std::vector<std::string>{"DataSourceAdded"});
}

TEST_F(DataTreeTest, NumericOnlyHidesTextAndDateColumnsOfDatabasesOnly)
{
    // Set before the source is added, so the columns are filtered when the schema is read.
    tree->setNumericOnly(true);
    add(odbcSource("QlmSQLite"));
    QTreeWidgetItem* eventsTable = node("events", images::Table);
    ASSERT_NE(eventsTable, nullptr);
    // The table has one text and one date column, so nothing is left of it, but the table node
    // itself stays.
    EXPECT_EQ(eventsTable->childCount(), 0);
    QTreeWidgetItem* species = node("iris_species", images::Table);
    ASSERT_NE(species, nullptr);
    ASSERT_EQ(species->childCount(), 1);
    EXPECT_EQ(species->child(0)->text(0), "species");

    add(textSource("longley.csv", ",", 2));
    QTreeWidgetItem* file = node("longley.csv", images::Table);
    ASSERT_NE(file, nullptr);
    // The text file keeps its full number of columns under the same setting, since the filter
    // applies to databases.
    EXPECT_EQ(static_cast<std::size_t>(file->childCount()), qlmtest::debianDataSet("longley").columns.size());
}

TEST_F(DataTreeTest, ADatabaseThatCannotBeReadLeavesNoNodeAndSaysSo)
{
    add(odbcSource("QlmBroken"));
    ASSERT_EQ(answers->shown.size(), 1u);
    // Asks whether the message begins with this text. The driver's own words follow and differ
    // between installations, so the next check asks for nothing more than that something comes
    // after.
    EXPECT_EQ(answers->shown[0].rfind("Data source error.\r\n", 0), 0u) << answers->shown[0];
    EXPECT_GT(answers->shown[0].size(), std::string("Data source error.\r\n").size());
    EXPECT_EQ(answers->styles[0], 16);
    ASSERT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    // The hint is back as the single node: the server node made for the failed source must not
    // stay behind without a database.
    EXPECT_EQ(tree->tvTree()->topLevelItem(0)->data(0, roles::Key).toString(), "HELP");
    EXPECT_TRUE(events.names.empty()) << "a source that was never read is never announced";

    // With the error service the failure is reported and the node stays, marked.
    tree->SetErrorHandler(nullptr);
    answers->shown.clear();
    add(odbcSource("QlmBroken"));
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0], "The data source could not be opened.");
    QTreeWidgetItem* db = node("QlmBroken");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(imageOf(db), images::DbInf);
}

TEST_F(DataTreeTest, TextFilesAreReadInMemoryAndNothingIsWrittenBesideThem)
{
    const std::set<std::string> before = listing(databases().dataFolder);
    const auto longley = textSource("longley.csv", ",", 2);
    add(longley);
    QTreeWidgetItem* file = tree->tvTree()->topLevelItem(0);
    // A text file has no server node above it. The file is a top-level node keyed by its hash,
    // with one table node below it that holds the columns.
    EXPECT_EQ(file->data(0, roles::Key).toString().toStdString(), longley->HashCode());
    EXPECT_EQ(file->text(0).toStdString(), longley->Path());
    EXPECT_EQ(imageOf(file), images::Disk);
    ASSERT_EQ(file->childCount(), 1);
    QTreeWidgetItem* table = file->child(0);
    EXPECT_EQ(table->text(0), "longley.csv");
    // The file's own column order.
    const auto set = qlmtest::debianDataSet("longley");
    ASSERT_EQ(static_cast<std::size_t>(table->childCount()), set.columns.size());
    for (std::size_t i = 0; i < set.columns.size(); ++i)
        EXPECT_EQ(table->child(static_cast<int>(i))->text(0).toStdString(), set.columns[i]);
    EXPECT_EQ(events.names, std::vector<std::string>{"DataSourceAdded"});

    // The same file again: told, its table selected, nothing added.
    events.clear();
    // A second object with the same values, not the same pointer, so the file is recognised by
    // content.
    add(textSource("longley.csv", ",", 2));
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0], "The file " + longley->FullPath() + " is already present.");
    EXPECT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    // The refusal still moves the selection to the table that is already there, so the user sees
    // what the message refers to.
    EXPECT_EQ(tree->tvTree()->currentItem(), table);
    EXPECT_TRUE(events.names.empty());

    // Chosen and read: the records come from the file.
    dragToList(table);
    const auto rs = tree->GetRecordset(rwAll);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), static_cast<std::int64_t>(set.rows.size()));
    // Field 0 can be read at once, because a fresh recordset stands on its first record.
    EXPECT_DOUBLE_EQ(rs->GetDouble(0), set.rows[0][0]);

    // Edited: the table node is replaced and the change announced.
    events.clear();
    clickTreeNode(file);
    EXPECT_TRUE(enabled(*tree, commands::EditSource));
    auto edited = textSource("longley.csv", ",", 2);
    // Makes the edited connection differ from the stored one while it still names the same file.
    edited->setDataType(2);
    dialogAnswers.push_back(edited);
    tree->executeCommand(commands::EditSource);
    // Two dialogs came from the calls of add, the refused one included, and the third is the edit,
    // which was given the stored connection.
    ASSERT_EQ(dialogEdits.size(), 3u);
    ASSERT_NE(dialogEdits.back(), nullptr);
    EXPECT_EQ(dialogEdits.back()->FullPath(), longley->FullPath());
    EXPECT_EQ(events.names, std::vector<std::string>{"DataSourceChanged"});
    ASSERT_EQ(file->childCount(), 1);
    // The old table node has been replaced, so its pointer is compared here but must not be used
    // to reach the node. The file node above it is kept.
    EXPECT_NE(file->child(0), table);
    EXPECT_EQ(listing(databases().dataFolder), before) << "no file appears beside the user's data";
}

TEST_F(DataTreeTest, RemovingSourcesAsksKeepsWhatTheHostCancelsAndBringsTheHintBack)
{
    add(odbcSource("QlmSQLite"));
    // The columns are chosen from this source, so the test can remove the other one and see
    // whether the list is left alone.
    add(textSource("spector.txt", ";", 3));
    dragToList(node("spector.txt", images::Table));
    ASSERT_FALSE(tree->lvSelected()->property("Tag").toString().isEmpty());

    // The host cancels in ClearData: nothing goes.
    bool cancel = true;
    // A second slot beside the recording one. It reads the local flag by reference, so the test
    // can switch cancelling off later, and it checks the arguments because ClearData can come
    // without them.
    auto connection = QObject::connect(tree.get(), &DataTree::ClearData, [&cancel](QObject*, const DataTree::EventArgsPtr& e) {
        if (e && cancel) e->setCancel(true);
    });
    events.clear();
    DataParts::Utility::SelectNode(*tree->tvTree(), node("QlmSQLite"));
    // The answer 6 stands for Yes and 7, further down, for No.
    answers->answers = {6};
    tree->executeCommand(commands::RemoveSource);
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0], "Are you sure you want to remove the data source \r\n\r\nQlmSQLite?");
    // ClearData comes first and serves as the question to the host. When the host cancels there,
    // DataSourceDeleted does not follow and the node stays.
    EXPECT_EQ(events.names, std::vector<std::string>{"ClearData"});
    EXPECT_NE(node("QlmSQLite"), nullptr);

    // No keeps it too, without events.
    cancel = false;
    events.clear();
    answers->answers = {7};
    tree->executeCommand(commands::RemoveSource);
    EXPECT_TRUE(events.names.empty());
    EXPECT_NE(node("QlmSQLite"), nullptr);

    // Removing another source leaves the chosen columns alone.
    answers->answers = {6};
    tree->executeCommand(commands::RemoveSource);
    EXPECT_EQ(events.names, (std::vector<std::string>{"ClearData", "DataSourceDeleted"}));
    // The server node goes together with its last database.
    EXPECT_EQ(node("ODBC"), nullptr);
    EXPECT_EQ(tree->Columns()->Count(), static_cast<std::int32_t>(qlmtest::debianDataSet("spector").columns.size()));

    // Removing the chosen source empties the list; the last one brings the hint.
    events.clear();
    DataParts::Utility::SelectNode(*tree->tvTree(), node("spector.txt", images::Table));
    answers->answers = {6};
    tree->executeCommand(commands::RemoveSource);
    // The same two events in the same order as for the source that was not in use. The difference
    // shows in the list, which is emptied because its columns came from here.
    EXPECT_EQ(events.names, (std::vector<std::string>{"ClearData", "DataSourceDeleted"}));
    EXPECT_EQ(tree->Connection(), nullptr);
    EXPECT_EQ(captions(*tree), std::vector<std::string>{kListPrompt});
    ASSERT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree->tvTree()->topLevelItem(0)->text(0), kTreeHint);
    EXPECT_TRUE(enabled(*tree, commands::AddSource));
    EXPECT_FALSE(enabled(*tree, commands::EditSource));
    EXPECT_FALSE(enabled(*tree, commands::RemoveSource));
    // The slot refers to a local variable, while the tree lives on until TearDown. Left connected,
    // it would read the variable after it is gone.
    QObject::disconnect(connection);

    // A cancelled dialog on an empty tree leaves the hint.
    tree->executeCommand(commands::AddSource);
    ASSERT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree->tvTree()->topLevelItem(0)->text(0), kTreeHint);
}

TEST_F(DataTreeTest, AutoDataSetChoosesTheFirstTableAndMakesItsLastColumnPredictable)
{
    // Both properties come before the source, because the choice of columns is made while the
    // source is being added.
    tree->setAutoDataSet(true);
    tree->setSingleDataSource(true);
    add(odbcSource("QlmSQLite"));
    const auto columns = tree->Columns();
    ASSERT_NE(columns, nullptr);
    QTreeWidgetItem* first = node("Tables")->child(0);
    ASSERT_EQ(columns->Count(), first->childCount());
    EXPECT_EQ(tree->Table()->Name(), first->text(0).toStdString());
    ASSERT_NE(tree->Predictables(), nullptr);
    // These collections count from 1, so Item(1) is the first and here the single predictable. It
    // must match the last child of the first table.
    EXPECT_EQ(tree->Predictables()->Item(1)->Name(), first->child(first->childCount() - 1)->text(0).toStdString());
    EXPECT_TRUE(tree->SelectedDataReady());
    EXPECT_FALSE(enabled(*tree, commands::AddSource)) << "one source only";
    // The source is announced before the selection made from it. A host that handles the selection
    // can therefore rely on having heard of the source.
    EXPECT_EQ(events.names, (std::vector<std::string>{"DataSourceAdded", "SelectedColumnsChanged", "SelectedColumnsChanged"}));

    // Clear removes the one source without asking and empties the list.
    events.clear();
    // Clear acts without the question that the remove command asks, yet it sends the same two
    // events, so a host sees the same end of a source either way.
    tree->Clear();
    EXPECT_TRUE(answers->shown.empty());
    EXPECT_EQ(events.names, (std::vector<std::string>{"ClearData", "DataSourceDeleted"}));
    EXPECT_EQ(captions(*tree), std::vector<std::string>{kListPrompt});
    EXPECT_EQ(tree->Connection(), nullptr);
    ASSERT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree->tvTree()->topLevelItem(0)->text(0), kTreeHint);
    EXPECT_TRUE(enabled(*tree, commands::AddSource));
}

TEST_F(DataTreeTest, TheViewHelpersFindConnectionsNodesAndItems)
{
    namespace U = DataParts::Utility;
    QTreeWidget* tv = tree->tvTree();
    // The hint node carries no connection.
    U::SelectNode(*tv, tv->topLevelItem(0));
    // The result tests as false when no connection is found, and GetSelectedConnection gives null
    // for the same case.
    EXPECT_FALSE(U::GetConnectionHolder(*tv));
    EXPECT_EQ(U::GetSelectedConnection(*tv), nullptr);
    add(odbcSource("QlmSQLite"));
    add(textSource("longley.csv", ",", 2));
    QTreeWidgetItem* iris = node("iris", images::Table);
    // The search starts at the current node and goes up through its parents: from this column it
    // passes the table and the folder and stops at the database node.
    U::SelectNode(*tv, iris->child(0));
    EXPECT_EQ(U::GetConnectionHolder(*tv).node, node("QlmSQLite", images::DbOk));
    EXPECT_EQ(U::GetSelectedConnection(*tv)->Connection(), "QlmSQLite");
    QTreeWidgetItem* file = tv->topLevelItem(1);
    U::SelectNode(*tv, file->child(0)->child(0));
    // For a text file the same climb ends at the top-level node, since the file itself holds the
    // connection.
    EXPECT_EQ(U::GetConnectionHolder(*tv).node, file);
    U::SelectNode(*tv, node("ODBC"));
    EXPECT_FALSE(U::GetConnectionHolder(*tv)) << "a server node is above every source";

    EXPECT_TRUE(U::NodeExists(*tv, "ODBC"));
    EXPECT_FALSE(U::NodeExists(*tv, "HELP"));
    EXPECT_TRUE(U::SelectNode(*tv, std::string("ODBC")));
    EXPECT_EQ(tv->currentItem(), node("ODBC"));
    // Selecting by key raises an error when the key is unknown, while selecting by pointer, below,
    // returns false for null. Callers must prepare for whichever form they use.
    try {
        U::SelectNode(*tv, std::string("nowhere"));
        ADD_FAILURE();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 35601);
    }
    EXPECT_FALSE(U::SelectNode(*tv, static_cast<QTreeWidgetItem*>(nullptr)));
    EXPECT_EQ(names(U::ColumnsOfTableNode(iris)).size(), static_cast<std::size_t>(iris->childCount()));
    // The parent here is the Tables folder. A node that is not a table gives an empty collection
    // and not null.
    EXPECT_EQ(U::ColumnsOfTableNode(iris->parent())->Count(), 0);

    QTreeWidget* lv = tree->lvSelected();
    EXPECT_FALSE(U::GetConnectionHolder(*lv)) << "no current entry";
    dragToList(iris);
    // Makes the second entry both current and selected. The holder lookup needs a current entry,
    // and SelectedListItems needs a selected one.
    clickListEntry(1);
    // For the list the holder is the list itself, as the chosen columns share one connection.
    EXPECT_EQ(U::GetConnectionHolder(*lv).list, lv);
    EXPECT_EQ(U::GetSelectedConnection(*lv)->Connection(), "QlmSQLite");
    EXPECT_EQ(U::ItemsFromList(*lv)->Count(), lv->topLevelItemCount());
    EXPECT_EQ(U::ListItemsToCollection(*lv).size(), static_cast<std::size_t>(lv->topLevelItemCount()));
    // The image names the entries to leave out. The selected column comes back when the prompt's
    // image is given, and is missing when its own image is given two lines below.
    ASSERT_EQ(U::SelectedListItems(*lv, images::Help).size(), 1u);
    EXPECT_EQ(U::SelectedListItems(*lv, images::Help)[0], lv->topLevelItem(1));
    EXPECT_TRUE(U::SelectedListItems(*lv, images::ColumnValid).empty());
}

TEST_F(DataTreeTest, EditingADatabaseReadsItAgainAndAnnouncesTheChange)
{
    tree->setShowContextMenus(true);
    add(odbcSource("QlmSQLite"));
    events.clear();
    // The same connection again. The tree does not compare it with the old one but reads the
    // database anew and announces a change.
    dialogAnswers.push_back(odbcSource("QlmSQLite"));
    rightClickTree(node("QlmSQLite"), "Edit...");
    // One dialog from adding and one from this edit; the latter was shown the stored connection.
    ASSERT_EQ(dialogEdits.size(), 2u);
    ASSERT_NE(dialogEdits[1], nullptr);
    EXPECT_EQ(dialogEdits[1]->Connection(), "QlmSQLite");
    EXPECT_EQ(events.names, std::vector<std::string>{"DataSourceChanged"});
    EXPECT_NE(node("iris", images::Table), nullptr);
    EXPECT_EQ(node("QlmSQLite")->childCount(), 2);
    // The edit command on a server node edits its database.
    clickTreeNode(node("ODBC"));
    dialogAnswers.push_back(odbcSource("QlmSQLite"));
    tree->executeCommand(commands::EditSource);
    EXPECT_EQ(dialogEdits.size(), 3u);
    // An edit that cannot be read removes the source, and says that it went.
    events.clear();
    dialogAnswers.push_back(odbcSource("QlmBroken"));
    rightClickTree(node("QlmSQLite"), "Edit...");
    EXPECT_EQ(answers->shown.back().rfind("Data source error.", 0), 0u);
    // DataSourceDeleted comes alone here. Unlike a removal by the user, there is no ClearData
    // first, so a host cannot cancel it.
    EXPECT_EQ(events.names, std::vector<std::string>{"DataSourceDeleted"});
    ASSERT_EQ(tree->tvTree()->topLevelItemCount(), 1);
    EXPECT_EQ(tree->tvTree()->topLevelItem(0)->text(0), kTreeHint);
}

TEST_F(DataTreeTest, TheConnectionDialogAsksForTheMissingPasswordWithTheOtherFieldsFilled)
{
    if (!postgresUp()) GTEST_SKIP() << databases().postgres->skipReason();
    add(postgresSource());
    dragToList(node("spector", images::Table));
    const std::string state = tree->ToString();
    // This tree gets no scripted dialog function, so the real dialog opens.
    DataTree restored;
    restored.FromString(state);
    std::string shownUser, shownDsn, shownPassword;
    // Queued before GetRecordset, which blocks in the dialog until OK is clicked. The function
    // fills the local texts by reference, and they are still alive because the call has not
    // returned.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmDataSourceConnection*>(QApplication::activeModalWidget());
        // If no such dialog is active the texts stay empty, and the checks on the user and the
        // source name fail.
        if (!dialog) return;
        shownUser = dialog->txtUserId()->text().toStdString();
        shownDsn = dialog->cmbDSN()->currentText().toStdString();
        // Read before the password is typed, to show that the field came up empty although the
        // user and the source were filled in.
        shownPassword = dialog->txtPassword()->text().toStdString();
        qlmtest::screenshot(*dialog, pictureName("DataParts_DataTree_AsksForPassword"));
        QTest::keyClicks(dialog->txtPassword(), qlmtest::DatabaseServer::kPassword);
        QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
    });
    const auto rs = restored.GetRecordset(rwAll);
    EXPECT_EQ(shownUser, qlmtest::DatabaseServer::kUser);
    EXPECT_EQ(shownDsn, "QlmPostgres");
    EXPECT_EQ(shownPassword, "");
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), static_cast<std::int64_t>(qlmtest::debianDataSet("spector").rows.size()));
}

// --- choosing columns -------------------------------------------------------

TEST_F(DataTreeTest, DraggedColumnsFollowTheTableAndSourceRules)
{
    tree->setSupportsKeys(true);
    tree->setSupportsPredictables(true);
    add(odbcSource("QlmSQLite"));
    add(textSource("longley.csv", ",", 2));

    // No drag from folders, sources, servers, the hint or a table without columns.
    for (QTreeWidgetItem* item : {node("Tables"), node("QlmSQLite"), node("ODBC"), tree->tvTree()->topLevelItem(1)}) {
        ASSERT_NE(item, nullptr);
        pressAndDragTreeNode(item);
        EXPECT_EQ(dragged, "") << item->text(0).toStdString();
    }
    QTreeWidgetItem* iris = node("iris", images::Table);
    dragToList(iris->child(0));
    dragToList(iris->child(1));
    // New entries get the input role and stand in the order in which they were dropped.
    EXPECT_EQ(captions(*tree), (std::vector<std::string>{iris->child(0)->text(0).toStdString() + " (input)",
                                                         iris->child(1)->text(0).toStdString() + " (input)"}));
    ASSERT_EQ(events.names.back(), "SelectedColumnsChanged");
    ASSERT_NE(events.args.back(), nullptr);
    EXPECT_EQ(events.args.back()->Columns()->Count(), 2);
    EXPECT_EQ(events.args.back()->Table()->Name(), "iris");

    // A column of another table of the same source is refused.
    events.clear();
    // The table differs but the source is the same. This is refused outright with a message, where
    // another source leads to a question.
    dragToList(node("iris_species", images::Table)->child(0));
    ASSERT_EQ(answers->shown.size(), 1u);
    EXPECT_EQ(answers->shown[0], "The use of columns from different tables is not allowed.\r\n"
                                 "Please select all the input variables from a single table.");
    EXPECT_EQ(tree->Columns()->Count(), 2);
    EXPECT_TRUE(events.names.empty());

    // Another source asks; only Yes replaces.
    QTreeWidgetItem* file = node("longley.csv", images::Table);
    // No and Cancel must both leave the two columns in place and send no event.
    for (int answer : {7, 2}) {
        answers->answers = {answer};
        dragToList(file);
        EXPECT_EQ(tree->Columns()->Count(), 2) << answer;
    }
    EXPECT_EQ(answers->shown.back(), "This item belongs to a different data source.\r\n"
                                     "Do you want to delete the current items and use\r\nthis data source instead?");
    EXPECT_EQ(answers->styles.back(), 35);
    EXPECT_TRUE(events.names.empty());
    answers->answers = {6};
    dragToList(file);
    // After Yes the table, the columns and the connection all come from the new source; nothing of
    // the old selection is mixed in.
    EXPECT_EQ(tree->Table()->Name(), "longley.csv");
    EXPECT_EQ(static_cast<std::size_t>(tree->Columns()->Count()), qlmtest::debianDataSet("longley").columns.size());
    EXPECT_TRUE(tree->Connection()->Equals(textSource("longley.csv", ",", 2)));
    // The table's columns dropped again stand twice.
    dragToList(file);
    // Duplicates are not filtered: dropping a table of n columns twice gives 2 * n entries.
    EXPECT_EQ(static_cast<std::size_t>(tree->Columns()->Count()), 2 * qlmtest::debianDataSet("longley").columns.size());
}

TEST_F(DataTreeTest, RolesCaptionsOrderRemovalAndClearing)
{
    tree->setSupportsKeys(true);
    tree->setSupportsPredictables(true);
    add(odbcSource("QlmSQLite"));
    dragToList(node("readings", images::Table));  // the table's order
    ASSERT_EQ(names(tree->Columns()), (std::vector<std::string>{"id", "yr", "qtr", "reading"}));
    // Goes the way the drop-down goes: select the entry, refresh the role commands for it, then
    // run one. The row is looked up anew in each call, because a change of role can move entries.
    auto role = [&](int row, std::int32_t id) {
        clickListEntry(row);
        tree->prepareRolePopup();
        tree->executeCommand(id);
    };
    // Row 3 is "reading", the last column, so it keeps its place and the caption and icon are what
    // change.
    role(3, commands::RolePredictable);
    EXPECT_EQ(captions(*tree), (std::vector<std::string>{"id (input)", "yr (input)", "qtr (input)", "reading (predictable)"}));
    EXPECT_EQ(tree->lvSelected()->topLevelItem(3)->data(0, roles::SmallIcon).toInt(), images::Predictable);
    role(2, commands::RolePredictable);  // "qtr" takes the role from "reading", which keeps its place among the inputs
    EXPECT_EQ(captions(*tree), (std::vector<std::string>{"id (input)", "yr (input)", "reading (input)", "qtr (predictable)"}));
    EXPECT_EQ(names(tree->Predictables()), std::vector<std::string>{"qtr"});
    role(0, commands::RoleKey);
    // The list now reads id, yr, reading, qtr, so row 2 is "reading". As a new key it goes to the
    // front, ahead of "id".
    role(2, commands::RoleKey);
    // Keys first in the reverse of their order, then inputs, the predictable last.
    EXPECT_EQ(captions(*tree), (std::vector<std::string>{"reading (key)", "id (key)", "yr (input)", "qtr (predictable)"}));
    EXPECT_EQ(tree->lvSelected()->topLevelItem(0)->data(0, roles::SmallIcon).toInt(), images::Key);
    EXPECT_EQ(names(tree->Keys()), (std::vector<std::string>{"reading", "id"}));
    EXPECT_EQ(names(tree->Inputs()), std::vector<std::string>{"yr"});
    // The role drop-down shows the entry's role and offers what the control supports.
    clickListEntry(3);
    tree->prepareRolePopup();
    EXPECT_TRUE(tree->command(commands::RolePredictable)->checked());
    EXPECT_FALSE(tree->command(commands::RoleInput)->checked());
    tree->setSupportsKeys(false);
    // The role commands are brought up to date here and not when the property changes, so the
    // check must come after this call.
    tree->prepareRolePopup();
    EXPECT_FALSE(visible(*tree, commands::RoleKey));

    // Removal: ClearData, then SelectedColumnsChanged, also with columns left.
    events.clear();
    // Row 2 is "yr", the last remaining input. Three entries stay: two keys and the predictable.
    clickListEntry(2);
    tree->executeCommand(commands::RemoveSelected);
    EXPECT_EQ(events.names, (std::vector<std::string>{"ClearData", "SelectedColumnsChanged"}));
    // On a removal ClearData comes with null arguments, so a handler must check them before use.
    EXPECT_EQ(events.args[0], nullptr);
    EXPECT_EQ(tree->Columns()->Count(), 3);
    // Clearing raises ClearData only and brings the prompt back.
    events.clear();
    tree->executeCommand(commands::ClearList);
    EXPECT_EQ(events.names, std::vector<std::string>{"ClearData"});
    EXPECT_EQ(captions(*tree), std::vector<std::string>{kListPrompt});
    // The list's connection goes with its entries, which leaves it free for columns of another
    // source without a question.
    EXPECT_EQ(tree->Connection(), nullptr);
    EXPECT_FALSE(enabled(*tree, commands::ShowData));
    EXPECT_FALSE(enabled(*tree, commands::ClearList));
    // The prompt entry is never dragged.
    dragged.clear();
    const QPoint at = tree->lvSelected()->visualItemRect(tree->lvSelected()->topLevelItem(0)).center();
    QTest::mousePress(tree->lvSelected()->viewport(), Qt::LeftButton, {}, at);
    // Twenty pixels with the left button held would start a drag from an ordinary entry, so the
    // empty text shows that the prompt was refused.
    QMouseEvent move(QEvent::MouseMove, at + QPoint(0, 20), tree->lvSelected()->viewport()->mapToGlobal(at), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(tree->lvSelected()->viewport(), &move);
    EXPECT_EQ(dragged, "");
}

TEST_F(DataTreeTest, DraggingEntriesReordersAndDroppingThemOnTheTreeRemovesThem)
{
    add(odbcSource("QlmSQLite"));
    dragToList(node("periods", images::Table));  // yr, qtr, label
    // The same table twice gives six entries, enough to tell a move from a copy: the names after
    // the drop must be the same six in another order.
    dragToList(node("periods", images::Table));
    ASSERT_EQ(names(tree->Columns()), (std::vector<std::string>{"yr", "qtr", "label", "yr", "qtr", "label"}));
    // Drag the first entry onto the third: it moves after it.
    clickListEntry(0);
    events.clear();
    // The payload "list" marks a drag that began in the list itself, so the drop moves the
    // selected entry instead of adding one. Here "yr" leaves row 0 and lands behind "label".
    dropOn(tree->lvSelected()->viewport(), "list", tree->lvSelected()->visualItemRect(tree->lvSelected()->topLevelItem(2)).center());
    EXPECT_EQ(names(tree->Columns()), (std::vector<std::string>{"qtr", "label", "yr", "yr", "qtr", "label"}));
    EXPECT_EQ(events.names, std::vector<std::string>{"SelectedColumnsChanged"});
    // Selected entries dropped on the tree are removed.
    clickListEntry(0);
    events.clear();
    // The same payload dropped on the tree means removal. The selected row 0 is "qtr" by now, and
    // its twin further down stays.
    dropOn(tree->tvTree()->viewport(), "list");
    EXPECT_EQ(names(tree->Columns()), (std::vector<std::string>{"label", "yr", "yr", "qtr", "label"}));
    EXPECT_EQ(events.names, (std::vector<std::string>{"ClearData", "SelectedColumnsChanged"}));
}

TEST_F(DataTreeTest, AnInvalidColumnAddsNothingButStillAnnouncesTheSelection)
{
    add(odbcSource("QlmSQLite"));
    QTreeWidgetItem* column = node("iris", images::Table)->child(0);
    // Whether a column may be used is read from its image, so changing that value is enough to
    // make this one invalid.
    column->setData(0, roles::Image, images::ColumnInvalid);
    pressAndDragTreeNode(column);
    EXPECT_EQ(dragged, "") << "an invalid column is not dragged";
    clickTreeNode(column);
    // The add command looks at the kind of node and not at whether the column is valid, so it can
    // be run on a column that cannot be dragged.
    EXPECT_TRUE(enabled(*tree, commands::AddSelection));
    events.clear();
    tree->executeCommand(commands::AddSelection);
    EXPECT_EQ(tree->Columns(), nullptr);
    ASSERT_EQ(events.names, std::vector<std::string>{"SelectedColumnsChanged"});
    ASSERT_NE(events.args[0], nullptr);
    // The event carries arguments but no connection, because the list is still empty. Listeners
    // must allow for that.
    EXPECT_EQ(events.args[0]->Connection(), nullptr);
}

TEST_F(DataTreeTest, SingleColumnKeepsOneColumnAndTheRoleDropDownDisabled)
{
    tree->setSingleColumn(true);
    tree->setSupportsPredictables(true);
    add(odbcSource("QlmSQLite"));
    QTreeWidgetItem* iris = node("iris", images::Table);
    dragToList(iris);
    // From a whole table the first column is taken and the others are left out.
    EXPECT_EQ(names(tree->Columns()), std::vector<std::string>{iris->child(0)->text(0).toStdString()});
    dragToList(iris->child(2));
    // A further column takes the place of the present one, without a question or a second entry.
    EXPECT_EQ(names(tree->Columns()), std::vector<std::string>{iris->child(2)->text(0).toStdString()});
    clickListEntry(0);
    EXPECT_TRUE(enabled(*tree, commands::RemoveSelected));
    EXPECT_FALSE(enabled(*tree, commands::RoleDropDown));
}

// --- commands, menus and requests ----------------------------------------------

TEST_F(DataTreeTest, CommandsFollowTheClickedNodeAndTheList)
{
    add(odbcSource("QlmSQLite"));
    add(textSource("longley.csv", ",", 2));
    clickTreeNode(node("ODBC"));
    // Enabled for the server node as well, because the command finds the database below it.
    EXPECT_TRUE(enabled(*tree, commands::EditSource));
    EXPECT_TRUE(enabled(*tree, commands::RemoveSource));
    EXPECT_FALSE(enabled(*tree, commands::AddSelection));
    clickTreeNode(node("iris", images::Table));
    // Tables and columns lie below a source, so a click on one offers adding to the list but
    // neither editing nor removing.
    EXPECT_FALSE(enabled(*tree, commands::EditSource));
    EXPECT_FALSE(enabled(*tree, commands::RemoveSource));
    EXPECT_TRUE(enabled(*tree, commands::AddSelection));
    clickTreeNode(node("Tables"));
    EXPECT_FALSE(enabled(*tree, commands::AddSelection));
    // The add command adds the selected node, as a drop does.
    clickTreeNode(node("iris", images::Table));
    // The command works on the current node, so the click just before decides what is added.
    tree->executeCommand(commands::AddSelection);
    EXPECT_EQ(tree->Table()->Name(), "iris");
    EXPECT_TRUE(enabled(*tree, commands::ShowData));
    EXPECT_TRUE(enabled(*tree, commands::ClearList));
    // Clicking into the list disables add.
    clickTreeNode(node("iris", images::Table));
    clickListEntry(0);
    EXPECT_FALSE(enabled(*tree, commands::AddSelection));
    EXPECT_TRUE(enabled(*tree, commands::RemoveSelected));
    // Without a selected entry the role commands are disabled.
    tree->lvSelected()->clearSelection();
    tree->prepareRolePopup();
    EXPECT_FALSE(enabled(*tree, commands::RoleKey));
    EXPECT_FALSE(enabled(*tree, commands::RoleInput));
}

TEST_F(DataTreeTest, InSingleSourceModeRemoveFollowsTheNumberOfNodes)
{
    tree->setSingleDataSource(true);
    // The hint is a node too but not a source, so there is nothing to remove yet.
    clickTreeNode(tree->tvTree()->topLevelItem(0));
    EXPECT_FALSE(enabled(*tree, commands::RemoveSource));
    add(odbcSource("QlmSQLite"));
    clickTreeNode(node("iris", images::Table));
    // With several sources allowed, a click on a table disables this command. With a single source
    // there is no doubt about which one is meant, so it stays enabled.
    EXPECT_TRUE(enabled(*tree, commands::RemoveSource));
    EXPECT_FALSE(enabled(*tree, commands::AddSource));
    EXPECT_FALSE(visible(*tree, commands::EditSource));
}

TEST_F(DataTreeTest, DataRequestsCarryTheirRowLimits)
{
    tree->setShowContextMenus(true);
    auto buddy = std::make_shared<RecordingBuddy>();
    tree->AddBuddy(buddy);
    tree->setActive(true);
    add(odbcSource("QlmSQLite"));
    QTreeWidgetItem* iris = node("iris", images::Table);
    dragToList(iris);
    // Adding the source and dragging the table were recorded as well. Both records are emptied so
    // that index 0 below is the first request.
    buddy->actions.clear();
    buddy->args.clear();
    events.clear();

    tree->executeCommand(commands::ShowData);
    ASSERT_EQ(events.names, std::vector<std::string>{"ShowData"});
    // A limit of -1 asks for the rows without a limit.
    EXPECT_EQ(events.args[0]->MaxRows(), -1);
    EXPECT_EQ(events.args[0]->ShowWhat(), rtAll);
    EXPECT_EQ(events.args[0]->ShowWhich(), rwAll);
    EXPECT_EQ(buddy->actions, std::vector<std::string>{"ShowData"});
    // The buddy and the signal are given the same object, not two equal ones, so a change made by
    // one is seen by the other.
    EXPECT_EQ(buddy->args[0], events.args[0]);

    rightClickTree(iris, "Return Top 100");
    EXPECT_EQ(menusShown.back(), "ctxMenuTables");
    EXPECT_EQ(events.args.back()->MaxRows(), 100);
    EXPECT_EQ(events.args.back()->Table()->Name(), "iris");
    // A request from a table's menu carries the columns of that table, whatever stands in the
    // list.
    EXPECT_EQ(events.args.back()->Columns()->Count(), iris->childCount());

    // Must come before the right-click, which does not return until the row-count dialog has been
    // closed.
    answerRowCount("250");
    rightClickTree(iris->child(1), "Return Top...");
    EXPECT_EQ(menusShown.back(), "ctxMenuColumns");
    EXPECT_EQ(events.args.back()->MaxRows(), 250);
    EXPECT_EQ(events.args.back()->ShowWhat(), rtTopAny);
    // A request from a column's menu carries that one column together with its table.
    ASSERT_EQ(events.args.back()->Columns()->Count(), 1);
    EXPECT_EQ(events.args.back()->Columns()->Item(1)->Name(), iris->child(1)->text(0).toStdString());
    EXPECT_EQ(events.args.back()->Table()->Name(), "iris");

    rightClickList(0, "Return all rows");
    EXPECT_EQ(menusShown.back(), "ctxMenuDepVar");
    EXPECT_EQ(events.args.back()->MaxRows(), -1);
    EXPECT_EQ(events.args.back()->Columns()->Count(), iris->childCount());
    // The list's menu also holds Remove, which acts on the entry just clicked, so one column fewer
    // is left.
    rightClickList(0, "Remove");
    EXPECT_EQ(tree->Columns()->Count(), iris->childCount() - 1);

    // Menus for sources; none for servers and folders.
    const auto shown = menusShown.size();
    // Add... is an entry of the source menu. That the count of menus does not grow shows that no
    // menu opened here at all, not merely that nothing was picked.
    rightClickTree(node("ODBC"), "Add...");
    rightClickTree(node("Tables"), "Add...");
    EXPECT_EQ(menusShown.size(), shown);
    // No entry has this text, so the menu opens, is recorded and closes without an action.
    rightClickTree(node("QlmSQLite"), "Nothing");
    EXPECT_EQ(menusShown.back(), "ctxMenuTree");

    // Without context menus the list offers the role menu.
    tree->setShowContextMenus(false);
    rightClickList(0, "Predictable");
    EXPECT_EQ(menusShown.back(), "ctxType");
    // Read when the menu opened, so it shows the entry's role before Predictable was applied.
    EXPECT_EQ(checkedAtShow, std::vector<std::string>{"Input"});
    EXPECT_NE(tree->Predictables(), nullptr);
}

TEST_F(DataTreeTest, ErrorsInMenuAndCommandHandlersNeverLeaveThem)
{
    tree->setShowContextMenus(true);
    add(odbcSource("QlmSQLite"));
    QTreeWidgetItem* iris = node("iris", images::Table);
    // The list is filled before the failing buddy is added; with the buddy in place the drop would
    // be cut short by its error.
    dragToList(iris);
    auto failing = std::make_shared<RecordingBuddy>("LargeSetBrowser", true);
    tree->AddBuddy(failing);
    tree->setActive(true);
    events.clear();
    EXPECT_NO_THROW(tree->executeCommand(commands::ShowData));
    // From here on the errors arise inside Qt event handlers. An exception that left one of them
    // would pass through Qt's event loop, which does not support that, so the tree has to catch it
    // itself.
    EXPECT_NO_THROW(rightClickTree(iris, "Return Top 100"));
    EXPECT_NO_THROW(rightClickTree(iris->child(0), "Return Top 100"));
    EXPECT_NO_THROW(rightClickList(0, "Return Top 100"));
    EXPECT_NO_THROW(rightClickList(0, "Remove"));
    EXPECT_NO_THROW(dropOn(tree->lvSelected()->viewport(), "tree"));
    // The buddy is told before the signal is sent, so its error keeps the signal from going out.
    EXPECT_TRUE(events.names.empty()) << "the failing buddy stops each step before its event";
    // Shows that the steps did reach the buddy; without it the test would also pass if they had
    // done nothing.
    EXPECT_GE(failing->actions.size(), 5u);
}

// --- recordsets -----------------------------------------------------------

class Recordsets : public DataTreeTest, public ::testing::WithParamInterface<std::string> {};

// Runs once for each database, with the same expectations. The PostgreSQL run is skipped when no
// server is up.
TEST_P(Recordsets, GiveTheFieldsOfTheRolesAsked)
{
    const bool postgres = GetParam() == "PostgreSQL";
    if (postgres && !postgresUp()) GTEST_SKIP() << databases().postgres->skipReason();
    tree->setSupportsKeys(true);
    tree->setSupportsPredictables(true);
    add(postgres ? postgresSource() : odbcSource("QlmSQLite"));
    QTreeWidgetItem* longley = node("longley", images::Table);
    ASSERT_NE(longley, nullptr);
    dragToList(longley);
    const auto set = qlmtest::debianDataSet("longley");
    // TOTEMP predictable, YEAR key.
    auto roleOf = [&](const std::string& name, std::int32_t id) {
        for (int i = 0; i < tree->lvSelected()->topLevelItemCount(); ++i) {
            // The caption is the name followed by a blank and the role. The blank in the search
            // keeps a name from matching a longer one that begins with it. The row is searched for
            // because the first change of role moves entries.
            if (tree->lvSelected()->topLevelItem(i)->text(0).toStdString().rfind(name + " ", 0) == 0) {
                clickListEntry(i);
                tree->executeCommand(id);
                return;
            }
        }
        ADD_FAILURE() << name;
    };
    roleOf("TOTEMP", commands::RolePredictable);
    roleOf("YEAR", commands::RoleKey);
    auto fields = [](const DataAccess::RecordsetPtr& rs) {
        std::vector<std::string> out;
        if (rs)
            for (const auto& f : rs->Fields()) out.push_back(f.Name);
        return out;
    };
    const auto all = tree->GetRecordset(rwAll);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->RecordCount(), static_cast<std::int64_t>(set.rows.size())) << "read into memory";
    // The order follows the list: keys in front, then the inputs, with the predictable at the end.
    EXPECT_EQ(fields(all).front(), "YEAR");
    EXPECT_EQ(fields(all).back(), "TOTEMP");
    const auto inputs = fields(tree->GetRecordset(rwInputsOnly));
    // Two columns are missing, TOTEMP as the predictable and YEAR as the key.
    EXPECT_EQ(inputs.size(), set.columns.size() - 2);
    EXPECT_EQ(std::count(inputs.begin(), inputs.end(), "TOTEMP"), 0);
    const auto withKeys = fields(tree->GetRecordset(rwInputsAndKeys));
    // In this selection the keys come after the inputs, the reverse of the order with rwAll.
    // Callers should go by name and not by position.
    EXPECT_EQ(withKeys.back(), "YEAR");
    EXPECT_EQ(fields(tree->GetRecordset(rwInputsAndPredictables)).back(), "TOTEMP");
    EXPECT_EQ(fields(tree->GetRecordset(rwKeysOnly)), std::vector<std::string>{"YEAR"});
    // A number that names no selection gives null instead of an error.
    EXPECT_EQ(tree->GetRecordset(7), nullptr);
    // The values are the data set's.
    const auto keys = tree->GetRecordset(rwKeysOnly);
    const auto year = std::find(set.columns.begin(), set.columns.end(), "YEAR") - set.columns.begin();
    std::set<double> years, expected;
    // Collected into sets, because a query without a sort order may return its rows in any
    // sequence.
    for (; !keys->IsEOF(); keys->MoveNext()) years.insert(keys->GetDouble(0));
    for (const auto& row : set.rows) expected.insert(row[static_cast<std::size_t>(year)]);
    EXPECT_EQ(years, expected);

    // Only keys chosen: inputs and keys gives nothing, inputs come first.
    tree->executeCommand(commands::ClearList);
    dragToList(longley->child(0));
    clickListEntry(0);
    tree->executeCommand(commands::RoleKey);
    // Asking for inputs and keys needs at least one input; with a key alone the answer is null.
    // The selection as a whole still counts as ready, as the last check shows.
    EXPECT_EQ(tree->GetRecordset(rwInputsAndKeys), nullptr);
    EXPECT_EQ(tree->Inputs(), nullptr);
    EXPECT_TRUE(tree->SelectedDataReady());
}

// The parameter becomes part of the test's name, and GoogleTest allows letters, digits and
// underscores there, so the values must not hold blanks or dots.
INSTANTIATE_TEST_SUITE_P(BothDatabases, Recordsets, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& p) { return p.param; });

// --- saved state and buddies ------------------------------------------------

TEST_F(DataTreeTest, TheStateRoundTripsAndRefusesWhatIsNotItsOwn)
{
    add(odbcSource("QlmSQLite"));
    add(textSource("longley.csv", ",", 2));
    dragToList(node("iris", images::Table));
    const std::string state = tree->ToString();
    // The state is one text with the tree first and the list after it. The two checks fix that
    // outline, by which IsTypeOf tells it from foreign text.
    EXPECT_EQ(state.rfind("<DataTree><TreeView", 0), 0u) << state.substr(0, 60);
    EXPECT_NE(state.find("</TreeView><ListView"), std::string::npos);
    EXPECT_TRUE(tree->IsTypeOf(state));
    EXPECT_FALSE(tree->IsTypeOf("<DataSelector/>"));

    DataTree restored;
    // The state holds two sources. The rule limits adding and does not cut down what is restored,
    // so the text read back is the same; it shows in the add command, which is disabled.
    restored.setSingleDataSource(true);
    restored.FromString(state);
    EXPECT_EQ(restored.ToString(), state);
    // Keeps the state as a starting input for the fuzz test, so that test works on a text the tree
    // really wrote.
    qlmtest::FuzzSeeds("datatree_fuzz").write("sources.xml", state);
    EXPECT_EQ(names(restored.Columns()), names(tree->Columns()));
    EXPECT_TRUE(restored.Connection()->Equals(tree->Connection()));
    EXPECT_FALSE(enabled(restored, commands::AddSource)) << "one source only, and one is there";
    EXPECT_FALSE(restored.tvTree()->topLevelItem(0)->icon(0).isNull());
    // The restored tree can read at once, since the SQLite source needs no password.
    const auto rs = restored.GetRecordset(rwAll);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), static_cast<std::int64_t>(qlmtest::debianDataSet("iris").rows.size()));

    // A foreign text: 13; malformed XML: nothing changes.
    try {
        restored.FromString("<DataSelector/>");
        ADD_FAILURE();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 13);
    }
    // Cut off in the middle of an element. Unlike the foreign text above it raises no error, and
    // the tree keeps what it had.
    restored.FromString("<DataTree><TreeView type=\"TreeView\"><node");
    EXPECT_EQ(restored.ToString(), state);
    // Well-formed but of the wrong kind inside: refused whole, nothing changes.
    std::string wrong = state;
    // Both texts are 15 characters long, so the XML stays well formed and just the kind of the
    // second part is wrong. The tree part before it is valid, so the whole text must be checked
    // before either part is applied.
    wrong.replace(wrong.find("type=\"ListView\""), 15, "type=\"Gridview\"");
    EXPECT_THROW(restored.FromString(wrong), qlm::Error);
    EXPECT_EQ(restored.ToString(), state);
    // Reported by the service instead, with the message of its document.
    restored.SetErrorHandler(nullptr);
    restored.FromString("<DataSelector/>");
    ASSERT_FALSE(answers->shown.empty());
    EXPECT_EQ(answers->shown.back(), "The saved state of the data tree could not be read.");

    // A restored tree holding only the hint keeps add enabled.
    DataTree empty;
    DataTree hintOnly;
    hintOnly.setSingleDataSource(true);
    // The property is set before the state is read. The hint counts as no source, so the one
    // allowed source can still be added.
    hintOnly.FromString(empty.ToString());
    EXPECT_TRUE(enabled(hintOnly, commands::AddSource));
}

TEST_F(DataTreeTest, ARestoredSourceWithoutItsPasswordAsksForIt)
{
    if (!postgresUp()) GTEST_SKIP() << databases().postgres->skipReason();
    add(postgresSource());
    dragToList(node("spector", images::Table));
    const std::string state = tree->ToString();
    EXPECT_EQ(state.find(qlmtest::DatabaseServer::kPassword), std::string::npos) << "no password in the state";

    // The new tree has none of the fixture's scripted functions or signal slots, as they went with
    // the old one. The dialog function is therefore installed again, and events records nothing
    // more in this test.
    tree = std::make_unique<DataTree>();
    tree->setConnectionDialogRunner([this](QWidget*, const ConnectionInfo* edit) -> DataTree::ConnectionPtr {
        dialogEdits.push_back(edit ? std::make_shared<ConnectionInfo>(*edit) : nullptr);
        if (dialogAnswers.empty()) return nullptr;
        auto answer = dialogAnswers.front();
        dialogAnswers.pop_front();
        return answer;
    });
    tree->FromString(state);
    // Drops the entry made by the first add, so the counts below are those of the password
    // questions.
    dialogEdits.clear();
    // Cancelled: the caller hears why.
    EXPECT_THROW(tree->GetRecordset(rwAll), qlm::Error);
    ASSERT_EQ(dialogEdits.size(), 1u);
    ASSERT_NE(dialogEdits[0], nullptr);
    EXPECT_EQ(dialogEdits[0]->Connection(), "QlmPostgres");
    EXPECT_EQ(dialogEdits[0]->UserId(), qlmtest::DatabaseServer::kUser);
    // The dialog gets the stored fields back, but the password is empty because the state does not
    // hold it.
    EXPECT_EQ(dialogEdits[0]->Password(), "");
    // Given: read, and not asked again in this session.
    dialogAnswers.push_back(postgresSource());
    const auto rs = tree->GetRecordset(rwAll);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), static_cast<std::int64_t>(qlmtest::debianDataSet("spector").rows.size()));
    EXPECT_NE(tree->GetRecordset(rwAll), nullptr);
    // One dialog was cancelled and one answered. The second reading after that opened none, so the
    // password is kept in memory.
    EXPECT_EQ(dialogEdits.size(), 2u);
    // Knowing the password now must not bring it into a state saved later.
    EXPECT_EQ(tree->ToString().find(qlmtest::DatabaseServer::kPassword), std::string::npos);
}

TEST_F(DataTreeTest, BuddiesHearOnlyWhileActiveAndOnePerKey)
{
    auto buddy = std::make_shared<RecordingBuddy>();
    // Removing a buddy that was not added is an error and not a silent no-op.
    EXPECT_THROW(tree->RemoveBuddy(buddy), qlm::Error);
    tree->AddBuddy(buddy);
    add(odbcSource("QlmSQLite"));
    EXPECT_TRUE(buddy->actions.empty()) << "not active";
    tree->setActive(true);
    dragToList(node("iris", images::Table));
    // The source was added while the tree was inactive, and that event is not delivered
    // afterwards; the buddy hears what happens from now on.
    EXPECT_EQ(buddy->actions, std::vector<std::string>{"SelectedColumnsChanged"});
    // Two data trees cannot be buddies of one control.
    auto first = std::make_shared<RecordingBuddy>("DataTree");
    auto second = std::make_shared<RecordingBuddy>("DataTree");
    // The first buddy of a key is accepted, even when the key equals the tree's own. The second
    // with the same key is refused with error 457.
    tree->AddBuddy(first);
    try {
        tree->AddBuddy(second);
        ADD_FAILURE();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 457);
    }
    EXPECT_EQ(tree->BuddyKey(), "DataTree");
    tree->RemoveBuddy(first);
    tree->RemoveBuddy(buddy);
    tree->executeCommand(commands::ClearList);
    // Still the one action from the drag: after its removal the buddy does not hear that the list
    // was cleared.
    EXPECT_EQ(buddy->actions.size(), 1u);
    // What buddies send changes nothing.
    const std::string state = tree->ToString();
    tree->DoAction("ClearData", nullptr);
    EXPECT_EQ(tree->ToString(), state);
}

// --- layout ---------------------------------------------------------------------

TEST_F(DataTreeTest, TheSplitterStaysWithinItsBounds)
{
    tree->resize(300, 600);
    QApplication::processEvents();
    // Positions are kept in twips, 15 to the pixel. A height of 600 pixels is 9000 twips, which
    // puts the lower limit used below at 8000.
    const int H = tree->height() * 15;
    QLabel* handle = tree->imgHSplitter();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 1));
    EXPECT_TRUE(tree->picHSplitter()->isVisible());
    // Sent by hand so that the left button is reported as held. The target lies far below the
    // control, so the result is the limit and not the position of the mouse.
    QMouseEvent down(QEvent::MouseMove, QPoint(5, 2000), handle->mapToGlobal(QPoint(5, 2000)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &down);
    // During the drag the bar alone has moved. The splitter takes over its position when the
    // button is released, as the later check shows.
    EXPECT_EQ(tree->splitterBarTop(), H - 1000);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5, 2000));
    EXPECT_FALSE(tree->picHSplitter()->isVisible());
    EXPECT_EQ(tree->splitterTop(), H - 1000);
    // The frame starts 80 twips below the splitter, cut to whole pixels: 8000 + 80 is 8080,
    // divided by 15 gives 538 pixels, which is 8070 twips. Without the division on the expected
    // side the check would miss by the remainder.
    EXPECT_EQ(tree->frSelected()->y() * 15, (H - 1000 + 80) / 15 * 15);
    // Up past the top: 1500 twips at least.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 1));
    QMouseEvent up(QEvent::MouseMove, QPoint(5, -2000), handle->mapToGlobal(QPoint(5, -2000)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &up);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5, -2000));
    EXPECT_EQ(tree->splitterTop(), 1500);
    // A control smaller than its margins still lays out.
    tree->resize(20, 20);
    QApplication::processEvents();
    tree->ArrangeControls(0);
    // At a height of 20 pixels, 300 twips, the lower limit would be negative. The upper bound of
    // 1500 wins, even when 0 is asked for.
    EXPECT_EQ(tree->splitterTop(), 1500);
}

TEST_F(DataTreeTest, PictureOfAPostgresSourceWithChosenColumns)
{
    if (!postgresUp()) GTEST_SKIP() << databases().postgres->skipReason();
    tree->setSupportsKeys(true);
    tree->setSupportsPredictables(true);
    tree->resize(380, 620);
    tree->setNumericOnly(true);
    add(postgresSource());
    QTreeWidgetItem* iris = node("iris", images::Table);
    ASSERT_NE(iris, nullptr);
    // The server's text and date columns are left out, its numbers kept.
    ASSERT_NE(node("events", images::Table), nullptr);
    EXPECT_EQ(node("events", images::Table)->childCount(), 0);
    // The extra column is the species code, which is a number in the database and so passes the
    // filter.
    EXPECT_EQ(static_cast<std::size_t>(iris->childCount()), qlmtest::debianDataSet("iris").columns.size() + 1);
    iris->setExpanded(true);
    dragToList(iris);
    // The last entry becomes the predictable first, which does not move it, so row 0 below is
    // still the first column.
    clickListEntry(tree->lvSelected()->topLevelItemCount() - 1);
    tree->executeCommand(commands::RolePredictable);
    clickListEntry(0);
    tree->executeCommand(commands::RoleKey);
    DataParts::Utility::SelectNode(*tree->tvTree(), iris);
    // Lets waiting layout and paint events run, so the picture shows the finished state.
    QApplication::processEvents();
    const auto path = qlmtest::screenshot(*tree, pictureName("DataParts_DataTree_Postgres"));
    // The selection bar shows all its commands at this width.
    for (auto* bar : tree->cbfSelected()->findChildren<QToolBar*>()) EXPECT_LE(bar->sizeHint().width(), bar->width());
    EXPECT_TRUE(fs::exists(path));
}

// --- the menus and the browser window, as a user works them ---------------------

// The real menus, opened by right-clicks and picked by clicks; the rows
// they ask for come up in the browser window paired with the tree.
class TreeMenus : public DataTreeTest {
protected:
    void SetUp() override
    {
        DataTreeTest::SetUp();
        // Replaces the scripted popup of the base fixture. The menu now blocks in its own loop, so
        // whoever opens it must have arranged beforehand for something to close it.
        tree->setPopupRunner([](QMenu& menu, const QPoint& at) { return menu.exec(at); });
        tree->setShowContextMenus(true);
        tree->setSupportsPredictables(true);
        // The window is not owned by the fixture and goes when the tree goes, so the pointer must
        // not be used after that.
        window = LargeSetBrowserWindow::PairWith(*tree);
    }
    // Right-clicks the item of the view, looks at the menu that opens (its
    // captions, a picture) and picks the entry.
    std::vector<std::string> rightClickAndPick(QTreeWidget* view, QTreeWidgetItem* item, const QString& entry,
                                               const std::string& picture = {})
    {
        std::vector<std::string> shown;
        // Arranged before the right-click, which does not return while the menu is open. The
        // captions are read before the pick, because picking closes the menu.
        qlmtest::whenShown<QMenu>([&](QMenu& menu) {
            for (QAction* action : menu.actions())
                if (!action->isSeparator()) shown.push_back(action->text().toStdString());
            if (!picture.empty()) qlmtest::screenshot(menu, pictureName(picture));
            EXPECT_TRUE(qlmtest::pick(menu, entry)) << entry.toStdString();
        });
        view->scrollToItem(item);
        qlmtest::rightClick(view, view->visualItemRect(item).center());
        // Handles what the pick left in the queue, so callers see its effects when this returns.
        QApplication::processEvents();
        return shown;
    }
    int shownRows() const { return window->browser()->gridModel().rowCount(); }
    int shownColumns() const { return window->browser()->gridModel().columnCount(); }

    LargeSetBrowserWindow* window = nullptr;
};

TEST_F(TreeMenus, ATablesReturnTopAsksForTheRowCountAndShowsThemInTheBrowserWindowPicture)
{
    EXPECT_EQ(LargeSetBrowserWindow::PairWith(*tree), window) << "one window per tree";
    add(odbcSource("QlmSQLite"));
    // Adding a source does not bring the window up; it appears with the first request for rows.
    EXPECT_FALSE(window->isVisible());
    QTreeWidgetItem* iris = node("iris", images::Table);
    ASSERT_NE(iris, nullptr);
    bool asked = false;
    // Two waiting handlers are needed here: this one for the dialog and the one in
    // rightClickAndPick for the menu. The menu entry opens the dialog, so this one must be in
    // place before the menu is.
    qlmtest::whenShown<frmTop>([&](frmTop& dialog) {
        asked = true;
        EXPECT_EQ(dialog.windowTitle(), "Number of Rows");
        qlmtest::screenshot(dialog, pictureName("DataParts_DataTree_RowCountDialog"));
        QTest::keyClicks(dialog.txtNumber(), "7");  // replaces the selected 100
        QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
    });
    const auto entries = rightClickAndPick(tree->tvTree(), iris, "Return Top...", "DataParts_DataTree_TableMenu");
    EXPECT_EQ(entries, (std::vector<std::string>{"Return Top 100", "Return Top...", "Return all rows"}));
    EXPECT_TRUE(asked);
    ASSERT_FALSE(events.names.empty());
    EXPECT_EQ(events.names.back(), "ShowData");
    EXPECT_EQ(events.args.back()->MaxRows(), 7);
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), "Data Preview - iris");
    EXPECT_EQ(shownRows(), 7);
    EXPECT_EQ(shownColumns(), iris->childCount());
    EXPECT_NE(window->browser()->txtSQL()->toPlainText().indexOf(QStringLiteral("iris")), -1) << window->browser()->txtSQL()->toPlainText().toStdString();
    qlmtest::screenshot(*window, pictureName("DataParts_DataTree_BrowserWindow"));
    // The statement, as the user turns to its tab.
    QTabWidget* tabs = window->browser()->sstData();
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
    EXPECT_EQ(tabs->currentIndex(), 2);
    // A statement of the user's own, in place of the tree's.
    QCheckBox* ignore = window->browser()->chkIgnoreTree();
    ASSERT_TRUE(ignore->isEnabled());
    // Clicked near the left edge, where the box itself is. The middle of a wide check box can lie
    // beyond its text, where a click has no effect.
    QTest::mouseClick(ignore, Qt::LeftButton, {}, QPoint(8, ignore->height() / 2));
    ASSERT_TRUE(ignore->isChecked());
    QPlainTextEdit* sql = window->browser()->txtSQL();
    ASSERT_TRUE(sql->isEnabled());
    sql->selectAll();
    // One column and one of the three species, so the grid must shrink to 1 column and 50 of the
    // 150 rows. Neither number could come from the tree's own request of 7 rows.
    QTest::keyClicks(sql, "SELECT \"species\" FROM \"iris\" WHERE \"species\" = 2");
    QTest::mouseClick(window->browser()->cmdUpdate(), Qt::LeftButton);
    EXPECT_EQ(shownColumns(), 1);
    EXPECT_EQ(shownRows(), 50);
    qlmtest::screenshot(*window, pictureName("DataParts_DataTree_BrowserWindowSQL"));
    // The rows as text, on the next request.
    QTest::mouseClick(ignore, Qt::LeftButton, {}, QPoint(8, ignore->height() / 2));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCheckBox* text = window->browser()->chkShowText();
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(8, text->height() / 2));
    ASSERT_TRUE(text->isChecked());
    rightClickAndPick(tree->tvTree(), iris, "Return Top 100");
    // One line break per row shows that the limit of 100 holds for the text as well.
    EXPECT_EQ(window->browser()->txtData()->toPlainText().count(QLatin1Char('\n')), 100);
    qlmtest::screenshot(*window, pictureName("DataParts_DataTree_BrowserWindowText"));
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(8, text->height() / 2));  // as the user found it
    // The window stands over the tree's window (and so takes input while
    // that one is modal) and goes when it goes.
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), tree->windowHandle());
    tree->hide();
    EXPECT_FALSE(window->isVisible());
    // Becomes null by itself when the window is destroyed, so the test can ask about the window
    // without touching a dead pointer.
    const QPointer<LargeSetBrowserWindow> alive(window);
    // Destroying the tree must take the window with it. The member window is invalid from here on.
    tree.reset();
    EXPECT_TRUE(alive.isNull());
}

TEST_F(TreeMenus, ColumnAndChosenColumnMenusShowTheirRowsAndTheSourceMenuRemovesTheSource)
{
    add(odbcSource("QlmSQLite"));
    QTreeWidgetItem* iris = node("iris", images::Table);
    ASSERT_NE(iris, nullptr);
    ASSERT_GT(iris->childCount(), 1);
    const auto rows = static_cast<int>(qlmtest::debianDataSet("iris").rows.size());
    // One column, the first 100 rows.
    iris->setExpanded(true);
    EXPECT_EQ(rightClickAndPick(tree->tvTree(), iris->child(0), "Return Top 100", "DataParts_DataTree_ColumnMenu"),
              (std::vector<std::string>{"Return Top 100", "Return Top...", "Return all rows"}));
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(shownColumns(), 1);
    // The set has 150 rows, so the limit of 100 takes effect.
    EXPECT_EQ(shownRows(), std::min(rows, 100));
    // The chosen columns, all rows.
    window->close();
    dragToList(iris);
    ASSERT_GT(tree->lvSelected()->topLevelItemCount(), 1);
    EXPECT_EQ(rightClickAndPick(tree->lvSelected(), tree->lvSelected()->topLevelItem(0), "Return all rows",
                                "DataParts_DataTree_ChosenColumnMenu"),
              (std::vector<std::string>{"Return Top 100", "Return Top...", "Return all rows", "Remove"}));
    ASSERT_TRUE(window->isVisible()) << "a request brings the closed window back";
    EXPECT_EQ(shownColumns(), tree->lvSelected()->topLevelItemCount());
    // Scrolled to the end before the rows are counted, so the count does not depend on whether the
    // grid held them all from the start.
    window->browser()->dgData()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(shownRows(), rows);
    // The database's menu removes the source; the window follows.
    answers->answers.push_back(TAL4Utilities::mb::AnswerYes);
    EXPECT_EQ(rightClickAndPick(tree->tvTree(), node("QlmSQLite", images::DbOk), "Remove", "DataParts_DataTree_SourceMenu"),
              (std::vector<std::string>{"Add...", "Edit...", "Remove"}));
    EXPECT_EQ(events.names.back(), "DataSourceDeleted");
    EXPECT_EQ(shownRows(), 0) << "the removed source's rows are gone from the window";
    EXPECT_EQ(tree->tvTree()->topLevelItem(0)->text(0), kTreeHint);
}

TEST_F(TreeMenus, TheMenuKeyOpensTheCurrentNodesMenu)
{
    add(odbcSource("QlmSQLite"));
    QTreeWidgetItem* iris = node("iris", images::Table);
    ASSERT_NE(iris, nullptr);
    clickTreeNode(iris);
    std::vector<std::string> shown;
    qlmtest::whenShown<QMenu>([&](QMenu& menu) {
        shown.push_back(menu.objectName().toStdString());
        // Down moves to the first entry and Return picks it. That entry is Return Top 100, which
        // is why 100 rows are expected below.
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Return);
    });
    // The position given is the corner of the view, not the node. With the keyboard as the reason,
    // the tree must take the current node; going by the position would open the menu of another
    // node or none.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), tree->tvTree()->viewport()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(tree->tvTree()->viewport(), &key);
    EXPECT_EQ(shown, std::vector<std::string>{"ctxMenuTables"});
    ASSERT_FALSE(events.names.empty());
    EXPECT_EQ(events.names.back(), "ShowData");
    EXPECT_EQ(events.args.back()->MaxRows(), 100);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TreeMenus, TheWindowTakesClicksWhileTheTreesDialogIsModal)
{
    // The run wizard is a modal dialog: the window it brings up must not be
    // blocked by it.
    QDialog dialog;
    // Belongs to the dialog, which deletes it when the test ends. The fixture's own tree is not
    // used here.
    auto* modalTree = new DataTree(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(modalTree);
    dialog.resize(360, 560);
    modalTree->setShowContextMenus(true);
    modalTree->setConnectionDialogRunner(
        [](QWidget*, const ConnectionInfo*) -> DataTree::ConnectionPtr { return odbcSource("QlmSQLite"); });
    LargeSetBrowserWindow* preview = LargeSetBrowserWindow::PairWith(*modalTree);
    int tabAfterClick = -1;
    // Runs inside the dialog's exec below, so the whole sequence takes place while the dialog is
    // modal.
    QTimer::singleShot(0, &dialog, [&] {
        modalTree->executeCommand(commands::AddSource);
        QTreeWidgetItem* iris = findNode(modalTree->tvTree(), "iris", images::Table);
        // Ends exec with a rejection. A plain return would leave the dialog open and the test
        // waiting without end.
        if (!iris) return dialog.reject();
        qlmtest::whenShown<QMenu>([](QMenu& menu) { qlmtest::pick(menu, "Return Top 100"); });
        modalTree->tvTree()->scrollToItem(iris);
        qlmtest::rightClick(modalTree->tvTree(), modalTree->tvTree()->visualItemRect(iris).center());
        if (!preview->isVisible()) return dialog.reject();
        // A click through the window system, where modal blocking applies.
        QTabBar* bar = preview->browser()->sstData()->tabBar();
        // Given the window and not the tab bar, so the click takes the path on which Qt blocks
        // input for a modal dialog. Sent to the widget directly it would arrive in either case.
        // The point is therefore mapped into the window's coordinates.
        QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, {}, bar->mapTo(preview, bar->tabRect(2).center()));
        QApplication::processEvents();
        tabAfterClick = preview->browser()->sstData()->currentIndex();
        dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The value starts at -1, so a sequence that broke off before the click cannot be mistaken for
    // a tab that stayed where it was.
    EXPECT_EQ(tabAfterClick, 2) << "the click reached the window";
}
