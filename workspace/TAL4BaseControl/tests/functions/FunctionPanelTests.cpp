// The function-set panel driven as a person drives it: ticking and clearing
// functions, typing weights, adding and removing script functions through
// the script editor, and answering the panel's questions, against runs with
// and without ready models.
#include "Fakes.h"
#include "TabLook.h"

#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/functions/ctlFunctionList.h"
#include "TAL4BaseControl/functions/ctlFunctions.h"
#include "TAL4BaseControl/functions/frmScript.h"

#include "RunFixture/RunFixture.h"
#include "qlm/Component.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

using TAL4BaseControl::ctlFunctionList;
using TAL4BaseControl::ctlFunctions;
using TAL4BaseControl::FunctionsPanelWidget;
using TAL4objs::FunctionItem;

namespace {

// The two results a Windows message box gives for its Yes and No buttons.
constexpr int kYes = 6, kNo = 7;

// Replaces the message display for a test: each text is recorded and answered at once, so no
// question can block the run waiting for a person. Questions are answered Yes until a test sets
// `answer` to something else.
class Answers : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string&) override
    {
        shown.push_back(text);
        // The low four bits of the style name the button set, and 4 means Yes/No. A style of 0x24
        // (Yes/No with the question icon) gives 0x24 & 0x0f = 4 and gets `answer`; any other
        // button set gets 1, the OK result.
        return (style & 0x0f) == 4 ? answer : 1;
    }
    // Matches on part of a text, so a test needs to quote only a telling phrase. The count runs
    // over the whole test and is not reset between steps, which is why later expectations grow to
    // 2 and 3.
    int count(const std::string& part) const
    {
        return static_cast<int>(std::count_if(shown.begin(), shown.end(),
                                              [&](const std::string& s) { return s.find(part) != std::string::npos; }));
    }
    std::vector<std::string> shown;
    std::int32_t answer = kYes;
};

// Takes the workspace's place around the panel. It records the events by name, and it is also what
// removes the models: a test that finds HasModels() false after a change has seen the panel raise
// the event and this host act on it.
class Host : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray&) override
    {
        events.push_back(event);
        // The models go while the event is still being handled, so the panel carries on with a run
        // that has none. Both checks on the run let the event arrive before a run is set or when
        // there are no models.
        if (event == "ConsistencyBroken" && run && run->HasModels()) run->RunModels()->Clear();
    }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
    std::shared_ptr<TAL4objs::Run> run;
    std::vector<std::string> events;
};

// Builds a script function as a run file stores it. The number shown to the user is the index
// modulo 1000: 1002 with type 1 becomes "Dynamic UDF2" and "DDF2", 2001 with type 2 becomes
// "Static UDF1" and "UDF1".
qlm::RunFixture::Function script(int part, int idx, int type, int arity, const std::string& body, int weight = 1)
{
    qlm::RunFixture::Function f;
    f.part = part;
    f.idx = idx;
    f.itemType = type;
    f.arity = arity;
    f.editable = true;
    f.weight = weight;
    f.definition = body;
    // Only an arity of 2 gets parameters here; any other arity is written with an empty list, so a
    // script with one or three arguments needs this line extended.
    f.paramlst = arity == 2 ? "(x0,x1)" : "()";
    const int n = idx % 1000;
    f.name = (type == 1 ? "Dynamic UDF" : "Static UDF") + std::to_string(n);
    f.symbol = (type == 1 ? "DDF" : "UDF") + std::to_string(n);
    return f;
}

// "+", "-", "*" selected; three DDFs; two UDFs.
qlm::RunFixture functionRun(int category = 0, int plusWeight = 1)
{
    // The weight applies to "+" alone, so it has no effect for category 3, which gets "And" and
    // "Or" instead. The scripts and the training rows are the same for every category.
    qlm::RunFixture f;
    f.withEvolution(category, 30, 6, 3, category == 3 ? 23 : 0)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 1)
        .set("data#UseTestSet", 0)
        .set("set_ff#CFFTimeout", 1000.0)
        .setTyped("FF#UseMathFunctions", 11, std::string("1"))
        .setTyped("UDF#UseUDFs", 11, std::string("1"));
    if (category == 3) {
        f.addFunction(qlm::RunFixture::builtIn(10001, "And", 2)).addFunction(qlm::RunFixture::builtIn(10002, "Or", 2));
    } else {
        f.addFunction(qlm::RunFixture::builtIn(0, "+", 2, plusWeight))
            .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
            .addFunction(qlm::RunFixture::builtIn(2, "*", 2));
    }
    // Each body carries its own number, as in "{ return x0 + 2 * x1; }" for DDF2, so a test can
    // still tell which function it has after the indexes have been renumbered.
    for (int i = 0; i < 3; ++i) f.addFunction(script(0, 1000 + i, 1, 2, "{ return x0 + " + std::to_string(i) + " * x1; }"));
    f.addFunction(script(1, 2000, 2, 0, "{ return terminals[0]; }"));
    f.addFunction(script(1, 2001, 2, 0, "{ return terminals[1]; }"));
    qlm::RunFixture::Rows rows;
    // Twenty rows of three columns; row 4, for instance, is 4.5, 2.0, 8.0. The editor test expects
    // this row count in the evaluation message.
    for (int i = 0; i < 20; ++i) rows.push_back({0.5 + i, 1.0 + i % 3, 2.0 * i});
    f.trainingSet(rows);
    return f;
}

// The function set stored in a run file.
TAL4objs::FunctionSet stored(const std::string& path)
{
    // A new object is filled from the file each time, so the tests see what the panel really wrote
    // and not what the run holds in memory.
    TAL4objs::FunctionSet fs;
    qlm::Variant stream(path), none;
    // Throwing matters because many tests expect an index to be absent: an empty set after a
    // failed load would let those expectations pass.
    if (!fs.Load(stream, none)) throw std::runtime_error("no function set in " + path);
    return fs;
}

// The run wizards' template service, answering with the path a test gives.
class FakeTemplateFile : public qlm::Object, public CoreInterfaces::IBaseSetter {
public:
    // Tests register the type and never hold an instance, so the answer and the log are static.
    // They therefore outlive a test and have to be cleared by whoever uses them.
    static std::string& path()
    {
        static std::string value;
        return value;
    }
    static std::vector<std::string>& calls()
    {
        static std::vector<std::string> value;
        return value;
    }
    void SetValue(const std::string&, const qlm::Variant&, std::int32_t, const qlm::Variant&) override {}
    qlm::Variant GetValue(const std::string& key, std::int32_t, const qlm::Variant& params) override
    {
        const qlm::VariantArray& a = params.toArray();
        // One line for each request, made of the key and the first two parameters, as in
        // "GetTemplatePath 2 0".
        calls().push_back(key + " " + a.at(0).toText() + " " + a.at(1).toText());
        return qlm::Variant(path());
    }
    bool Exists(const std::string& key, std::int32_t) override { return key == "GetTemplatePath"; }
};

// Each test gets its own directory, prompt, run, host and panel. A test calls open() first, since
// the other helpers reach through `panel` and `run`, which are null until then.
class FunctionPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration and the prompt are put in place here, before open() builds a panel
        // that works with them.
        auto settings = qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
        settings->Init((qlmtest::sourceDir() / "data" / "App.config").string());
        TAL4BaseControl::Library::setConfiguration(settings);
        prompt = std::make_shared<Answers>();
        TAL4Utilities::setMessageDisplay(prompt);
        // Turns the warnings on again for each test, so that the "0" written by the test with the
        // warnings off does not reach the tests after it.
        TAL4Utilities::RegistryShared().RegSaveSetting("CheckedMenus", "1049", "1");
    }
    void TearDown() override
    {
        // The panel goes first, while the message display and the configuration it was built with
        // are still in place.
        panel.reset();
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
    }

    // Writes the fixture to a file, loads it as a run and shows a panel on it. A second call
    // replaces run, host and panel, so the widget reference from the first call must not be used
    // afterwards.
    FunctionsPanelWidget& open(const qlm::RunFixture& fixture)
    {
        // The counter gives each call its own file, run1.evx, run2.evx and so on, so a second run
        // does not overwrite the first.
        path = dir.file("run" + std::to_string(++files) + ".evx");
        fixture.write(path);
        run = std::make_shared<TAL4objs::Run>();
        if (!run->Load(path, true)) throw std::runtime_error("cannot load " + path);
        host = std::make_shared<Host>();
        host->run = run;
        panel = std::make_shared<ctlFunctions>();
        // The host is attached before Init so that events raised during loading are recorded too;
        // the check that loading commits nothing depends on this order.
        panel->SetPanelHost(host);
        panel->Init({qlm::Variant(qlm::ObjectPtr(run)), qlm::Variant("")});
        auto& w = *panel->panel();
        w.resize(1000, 640);
        w.show();
        // The simulated clicks and keys need a window that is really laid out and on screen, so
        // wait for it before handing it out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        return w;
    }
    // A ready current model whose first gene starts with the function.
    void modelUsing(std::int32_t index)
    {
        auto model = std::make_shared<TAL4objs::Model>();
        // Only the first position names a function; the rest stay at -1. That makes `index` the
        // single function the model uses, so a test knows exactly which removal concerns it.
        std::vector<std::int32_t> codes(39, -1);
        codes[0] = index;
        model->Init1(run.get(), codes);
        model->setId(1);  // the current model is found by its number
        std::string key;
        run->RunModels()->Add(model, key);
        run->RunModels()->SetModelCurrent(1);
        // The panel's questions depend on a ready current model. A failed ASSERT in a helper
        // leaves only the helper; the test itself goes on.
        ASSERT_TRUE(run->RunModels()->CurrentModel()->IsReady());
    }

    // Fetched from the panel at each use, so it stays right after a second open().
    ctlFunctionList& math() { return *panel->panel()->ctlMathFuncs; }
    // Reads a parameter from the run in memory, where stored() reads the file.
    qlm::Variant RunHelperValue(const std::string& key) { return TAL4BaseControl::RunHelper::GetRunParameter(key, *run, {}); }
    ctlFunctionList& udfs() { return *panel->panel()->ctlUdfFuncs; }
    // Finds a row by the symbol in its third column. Only rows now in the list are searched, so a
    // function hidden by the `cmbShow` filter gives nullptr.
    QTreeWidgetItem* row(ctlFunctionList& list, const std::string& symbol)
    {
        for (int i = 0; i < list.mFuncList->topLevelItemCount(); ++i)
            if (list.mFuncList->topLevelItem(i)->text(2).toStdString() == symbol) return list.mFuncList->topLevelItem(i);
        return nullptr;
    }
    QPoint cell(ctlFunctionList& list, QTreeWidgetItem* item, int column)
    {
        // Scroll first: a row outside the visible part has no position that a click could reach.
        list.mFuncList->scrollToItem(item);
        const QRect r = list.mFuncList->visualItemRect(item);
        // Six pixels inside the column's right edge. In the first column this keeps the click off
        // the check box at the left; a column that starts at 0 and is 80 wide gives x = 74.
        const int x = list.mFuncList->header()->sectionViewportPosition(column) +
                      list.mFuncList->header()->sectionSize(column) - 6;
        return {x, r.center().y()};
    }
    // Clicks the row, then toggles its box with the space bar.
    void toggle(ctlFunctionList& list, const std::string& symbol)
    {
        QTreeWidgetItem* item = row(list, symbol);
        ASSERT_NE(item, nullptr) << symbol;
        // The click only makes the cell current. If it hit the check box, it would toggle it and
        // the space bar would toggle it straight back.
        QTest::mouseClick(list.mFuncList->viewport(), Qt::LeftButton, {}, cell(list, item, 0));
        QTest::keyClick(list.mFuncList, Qt::Key_Space);
    }
    void select(ctlFunctionList& list, const std::string& symbol)
    {
        QTreeWidgetItem* item = row(list, symbol);
        ASSERT_NE(item, nullptr) << symbol;
        // Clicks the name column, so the row is selected without its box changing.
        QTest::mouseClick(list.mFuncList->viewport(), Qt::LeftButton, {}, cell(list, item, 1));
    }
    // Types a weight into the row's first column (F2, the text, Enter).
    void typeWeight(ctlFunctionList& list, const std::string& symbol, const QString& text)
    {
        QTreeWidgetItem* item = row(list, symbol);
        ASSERT_NE(item, nullptr) << symbol;
        // F2 edits the current cell, so the weight column must be made current first. The editor
        // that opens takes the focus, which is how the next lines find it.
        list.mFuncList->setCurrentItem(item, 0);
        QTest::keyClick(list.mFuncList, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        // With the old weight selected, the typed text replaces it instead of being added to its
        // digits.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();  // the editor hands its text over queued
    }
    bool checked(ctlFunctionList& list, const std::string& symbol)
    {
        QTreeWidgetItem* item = row(list, symbol);
        // A row that is not in the list also gives false. An EXPECT_FALSE on this therefore does
        // not prove that the row exists.
        return item && item->checkState(0) == Qt::Checked;
    }
    // Runs `step` on the script editor once it is up, while `action` opens it.
    void withEditor(const std::function<void(TAL4BaseControl::frmScript&)>& step, const std::function<void()>& action)
    {
        bool seen = false;
        // The timer has to be set before `action`, because `action` does not return until the
        // modal editor closes. The editor's own event loop then fires the timer, and the step runs
        // while the dialog is up.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<TAL4BaseControl::frmScript*>(QApplication::activeModalWidget());
            if (!editor) return;
            seen = true;
            step(*editor);
            // A step may leave the editor open; it is then dismissed without saving, since
            // otherwise `action` would never return.
            if (editor->isVisible()) editor->reject();
        });
        action();
        EXPECT_TRUE(seen) << "the script editor did not open";
    }

    // Declared first and so destroyed last, after the run and the panel that work with files in
    // it.
    qlmtest::TempDir dir;
    int files = 0;
    std::string path;
    std::shared_ptr<TAL4objs::Run> run;
    std::shared_ptr<Host> host;
    std::shared_ptr<Answers> prompt;
    std::shared_ptr<ctlFunctions> panel;
};

TEST_F(FunctionPanel, ShowsTheRunsFunctionSetOnTwoTabs)
{
    auto& w = open(functionRun());
    ASSERT_EQ(w.tcFunctionSetType->count(), 2);
    EXPECT_EQ(w.tcFunctionSetType->tabText(0), "Functions");
    EXPECT_EQ(w.tcFunctionSetType->tabText(1), "Static UDFs");
    EXPECT_TRUE(w.chkUseMathFunctions->isChecked());
    EXPECT_TRUE(w.chkUseUdfFunctions->isChecked());
    EXPECT_EQ(math().table().FunctionType(), 0);
    // Three built-in functions and three DDFs; the two UDFs belong to the other tab's table.
    EXPECT_EQ(math().table().SelectedCount(), 6);
    EXPECT_EQ(math().mFuncList->topLevelItemCount(), math().table().Functions());
    EXPECT_TRUE(checked(math(), "*"));
    EXPECT_TRUE(checked(math(), "DDF2"));
    EXPECT_FALSE(checked(math(), "/"));
    EXPECT_EQ(udfs().mFuncList->topLevelItemCount(), 2);
    EXPECT_EQ(row(udfs(), "UDF1")->text(1), "Static UDF1");
    EXPECT_EQ(math().EditFrameCaption(), "Dynamic UDFs");
    EXPECT_EQ(math().cmbShow->itemText(7), "DDFs Only");
    // A second initialisation adds no tabs.
    panel->Init({qlm::Variant(qlm::ObjectPtr(run)), qlm::Variant("")});
    EXPECT_EQ(w.tcFunctionSetType->count(), 2);
    EXPECT_EQ(panel->FunctionSetKey(0).Namespace, "FF");
    EXPECT_EQ(panel->FunctionSetKey(1).Namespace, "UDF");
    EXPECT_EQ(panel->FunctionSetKey(1).Element, "FunctionSet");
    // Only indexes 0 and 1 have a tab, so the next one gives an empty key.
    EXPECT_EQ(panel->FunctionSetKey(2).Namespace + panel->FunctionSetKey(2).Element, "");
    // Loading committed nothing.
    EXPECT_EQ(host->count("FunctionSetChanged"), 0);

    // The same fixture with category 3 must bring up a different table, one that starts with "Not"
    // and has "And" selected.
    open(functionRun(3));
    EXPECT_EQ(math().table().FunctionType(), 2);
    EXPECT_EQ(math().table().records()[0].symbol, "Not");
    EXPECT_TRUE(checked(math(), "And"));
}

TEST_F(FunctionPanel, TheWorkspaceHostsItAsFunctions)
{
    auto base = std::make_shared<TAL4BaseControl::Base>();
    // The cast fails both for a missing panel and for one of another class.
    EXPECT_NE(std::dynamic_pointer_cast<ctlFunctions>(base->panel("Functions")), nullptr);
}

TEST_F(FunctionPanel, UncheckingAFunctionTheModelsUseAsksAndCommitsOrCancels)
{
    auto& w = open(functionRun());
    modelUsing(2);  // "*"
    prompt->answer = kNo;
    // With the answer No, everything must stay as it was: the box, the models, the events and the
    // file.
    toggle(math(), "*");
    EXPECT_EQ(prompt->count("The function you are about to remove is part of the\r\ncurrent Function Set."), 1);
    EXPECT_TRUE(checked(math(), "*"));
    EXPECT_TRUE(run->HasModels());
    EXPECT_EQ(host->count("ConsistencyBroken"), 0);
    EXPECT_TRUE(stored(path).ExistsIndex(2));

    prompt->answer = kYes;
    toggle(math(), "*");
    EXPECT_FALSE(checked(math(), "*"));
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);
    EXPECT_FALSE(run->HasModels());
    // A lower bound, because the number of commits for one change is not what this test fixes.
    EXPECT_GE(host->count("FunctionSetChanged"), 1);
    // Saved into the run file at once; "+" (index 0) stays.
    const TAL4objs::FunctionSet fs = stored(path);
    EXPECT_FALSE(fs.ExistsIndex(2));
    EXPECT_TRUE(fs.ExistsIndex(0));
    EXPECT_TRUE(fs.ExistsIndex(1002));
    EXPECT_TRUE(run->IsDirty());
    // Without models nothing is asked any more.
    const auto asked = prompt->shown.size();
    toggle(math(), "-");
    EXPECT_EQ(prompt->shown.size(), asked);
    EXPECT_FALSE(stored(path).ExistsIndex(1));
    (void)w;
}

TEST_F(FunctionPanel, CommitsNeverDeleteTheFirstBuiltInFunction)
{
    open(functionRun());
    // Any accepted change commits: a click on a row is one.
    select(math(), "DDF0");
    toggle(math(), "/");
    const TAL4objs::FunctionSet fs = stored(path);
    EXPECT_TRUE(fs.ExistsIndex(0));
    EXPECT_TRUE(fs.ExistsIndex(3));
    // The fixture stores eight functions, three built-in, three DDFs and two UDFs; "/" makes nine.
    EXPECT_EQ(fs.FunctionItems().size(), 9u);
}

TEST_F(FunctionPanel, WithTheWarningsOffNothingIsAskedButTheModelsStillGo)
{
    open(functionRun());
    modelUsing(2);
    // Written after the panel is open, so the panel has to look the setting up when the change
    // happens, not when it is built.
    TAL4Utilities::RegistryShared().RegSaveSetting("CheckedMenus", "1049", "0");
    toggle(math(), "*");
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);
    EXPECT_FALSE(checked(math(), "*"));
}

TEST_F(FunctionPanel, SelectingAHigherArityAsksWhileTheCurrentModelIsReady)
{
    open(functionRun());
    // The model uses "+", not the function being ticked, so the question can come only from the
    // higher arity.
    modelUsing(0);
    prompt->answer = kNo;
    toggle(math(), "LT3A");  // arity 3 in a set of arity 2
    EXPECT_EQ(prompt->count("has an arity higher"), 1);
    EXPECT_FALSE(checked(math(), "LT3A"));
    prompt->answer = kYes;
    toggle(math(), "LT3A");
    EXPECT_TRUE(checked(math(), "LT3A"));
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);
    EXPECT_EQ(run->FunctionSet()->MaxArity(), 3);
}

TEST_F(FunctionPanel, RemovingADdfThatOthersFollowAsksAndRenumbersTheRest)
{
    open(functionRun());
    // The model uses "+" and no DDF. What the panel asks about here is the new numbering, not a
    // function in use.
    modelUsing(0);
    select(math(), "DDF1");
    ASSERT_TRUE(math().mRemoveBt->isEnabled());
    prompt->answer = kNo;
    QTest::mouseClick(math().mRemoveBt, Qt::LeftButton);
    EXPECT_EQ(prompt->count("Removing this DDF will result in the reindexing of the remaining \r\nDDFs"), 1);
    EXPECT_EQ(math().table().NextDFSymbolNumber(), 3);

    select(math(), "DDF1");
    prompt->answer = kYes;
    QTest::mouseClick(math().mRemoveBt, Qt::LeftButton);
    EXPECT_EQ(host->count("ConsistencyBroken"), 1);
    EXPECT_EQ(math().table().NextDFSymbolNumber(), 2);
    const TAL4objs::FunctionSet fs = stored(path);
    EXPECT_TRUE(fs.ExistsIndex(0));
    EXPECT_TRUE(fs.ExistsIndex(1001));
    EXPECT_FALSE(fs.ExistsIndex(1002));
    // DDF2's body now sits at 1001 under the symbol DDF1, and 1002 is gone: the function after the
    // removed one moved down by one.
    EXPECT_EQ(fs.GetItemFromIndex(1001).Body, "{ return x0 + 2 * x1; }");
    EXPECT_EQ(fs.GetItemFromIndex(1001).symbol, "DDF1");

    // The last DDF, which no model uses: nothing to ask.
    const auto asked = prompt->shown.size();
    select(math(), "DDF1");
    QTest::mouseClick(math().mRemoveBt, Qt::LeftButton);
    EXPECT_EQ(prompt->shown.size(), asked);
    EXPECT_FALSE(stored(path).ExistsIndex(1001));
    // A built-in function cannot be removed.
    select(math(), "+");
    EXPECT_FALSE(math().mRemoveBt->isEnabled());
    EXPECT_FALSE(math().mEditBt->isEnabled());
}

TEST_F(FunctionPanel, TheFunctionListStaysWithinItsLimit)
{
    open(functionRun(0, 1022));  // 1022 + 1 + 1 and three DDFs: 1027
    // Loaded as stored; nothing more goes in.
    ASSERT_EQ(math().table().TotalWeight(), 1027);
    // One more function would make 1028, so the box must come back unticked and the total stay at
    // 1027.
    toggle(math(), "/");
    EXPECT_EQ(prompt->count("You can only use up to 1024 functions."), 1);
    EXPECT_FALSE(checked(math(), "/"));
    QTest::mouseClick(math().cmdWeight[0], Qt::LeftButton);
    EXPECT_EQ(math().table().TotalWeight(), 1027);
    EXPECT_EQ(prompt->count("You can only use up to 1024 functions."), 2);
    // A weight that takes the total above the limit comes back; a lower one goes in.
    typeWeight(math(), "+", "1023");
    EXPECT_EQ(row(math(), "+")->text(0), "1022");
    EXPECT_EQ(prompt->count("You can only use up to 1024 functions."), 3);
    typeWeight(math(), "+", "1019");
    EXPECT_EQ(row(math(), "+")->text(0), "1019");
    EXPECT_EQ(math().table().TotalWeight(), 1024);
    EXPECT_EQ(stored(path).GetItemFromIndex(0).Weight, 1019);
    // Exactly at the limit nothing more is selected.
    toggle(math(), "/");
    EXPECT_FALSE(checked(math(), "/"));
    // 1018 + 5 = 1023 leaves room for one function of weight 1, so the same tick that was refused
    // a moment ago now succeeds.
    typeWeight(math(), "+", "1018");
    toggle(math(), "/");
    EXPECT_TRUE(checked(math(), "/"));
}

TEST_F(FunctionPanel, AddingAUdfOpensTheEditorAndSavesTheNewFunction)
{
    auto& w = open(functionRun());
    w.tcFunctionSetType->setCurrentIndex(1);
    EXPECT_EQ(host->events.back(), "FunctionSetTypeChanged");
    // The add button does not return until the editor closes, so the checks after this call
    // already see the saved function.
    withEditor(
        [](TAL4BaseControl::frmScript& editor) {
            EXPECT_EQ(editor.windowTitle(), "Edit UDF2");
            EXPECT_EQ(editor.txtFunctionHeader->text(), "function UDF2()");
            editor.txtCode->setPlainText("{ return terminals[0] * terminals[1]; }");
            QTest::mouseClick(editor.cmdControl[0], Qt::LeftButton);
            // The message is expected in the line before the last. It names 20 samples because the
            // fixture has 20 training rows.
            EXPECT_EQ(editor.lstOutput->item(editor.lstOutput->count() - 2)->text(),
                      "Evaluated 20 samples without errors.");
        },
        [&] { QTest::mouseClick(udfs().mAddBt, Qt::LeftButton); });
    ASSERT_EQ(udfs().mFuncList->topLevelItemCount(), 3);
    EXPECT_TRUE(checked(udfs(), "UDF2"));
    const TAL4objs::FunctionSet fs = stored(path);
    // The fixture uses 2000 and 2001, so the new function takes 2002 and, by the same numbering,
    // the symbol UDF2.
    ASSERT_TRUE(fs.ExistsIndex(2002));
    EXPECT_EQ(fs.GetItemFromIndex(2002).Body, "{ return terminals[0] * terminals[1]; }");
    EXPECT_EQ(fs.GetItemFromIndex(2002).symbol, "UDF2");

    // Closing the editor without saving adds nothing.
    withEditor([](TAL4BaseControl::frmScript& editor) { QTest::mouseClick(editor.cmdControl[1], Qt::LeftButton); },
               [&] { QTest::mouseClick(udfs().mAddBt, Qt::LeftButton); });
    EXPECT_EQ(udfs().mFuncList->topLevelItemCount(), 3);
    EXPECT_EQ(stored(path).StaticFunctionsCount(), 3);
}

TEST_F(FunctionPanel, EditingADdfChangesItsBodyInTheRunFile)
{
    open(functionRun());
    select(math(), "DDF2");
    withEditor(
        [](TAL4BaseControl::frmScript& editor) {
            // The editor must show the stored function before the step replaces its text;
            // otherwise the saved body alone would not prove that the right one was opened.
            EXPECT_EQ(editor.txtArity->text(), "2");
            EXPECT_EQ(editor.txtCode->toPlainText(), "{ return x0 + 2 * x1; }");
            editor.txtCode->setPlainText("{ return x0 * x1; }");
            QTest::mouseClick(editor.cmdControl[0], Qt::LeftButton);
        },
        [&] { QTest::mouseDClick(math().mFuncList->viewport(), Qt::LeftButton, {}, cell(math(), row(math(), "DDF2"), 1)); });
    EXPECT_EQ(stored(path).GetItemFromIndex(1002).Body, "{ return x0 * x1; }");
}

TEST_F(FunctionPanel, ClearingUseUdfsUnselectsEveryUdfUnlessOneIsKept)
{
    auto& w = open(functionRun());
    w.tcFunctionSetType->setCurrentIndex(1);
    // The model uses UDF1, so only that one is kept by the answer No. UDF0 is unselected all the
    // same, and the main box stays ticked because one UDF is still selected.
    modelUsing(2001);
    prompt->answer = kNo;
    // The click goes to the left end, onto the box itself. The middle of a wide check box can lie
    // beyond its label, where a click does nothing.
    QTest::mouseClick(w.chkUseUdfFunctions, Qt::LeftButton, {}, QPoint(8, w.chkUseUdfFunctions->height() / 2));
    EXPECT_TRUE(w.chkUseUdfFunctions->isChecked());
    EXPECT_TRUE(udfs().Enabled());
    EXPECT_FALSE(checked(udfs(), "UDF0"));
    EXPECT_TRUE(checked(udfs(), "UDF1"));

    prompt->answer = kYes;
    QTest::mouseClick(w.chkUseUdfFunctions, Qt::LeftButton, {}, QPoint(8, w.chkUseUdfFunctions->height() / 2));
    EXPECT_FALSE(w.chkUseUdfFunctions->isChecked());
    EXPECT_FALSE(udfs().Enabled());
    EXPECT_EQ(udfs().table().SelectedCount(), 0);
    EXPECT_FALSE(stored(path).IsSelected(2001));
    EXPECT_TRUE(stored(path).ExistsIndex(2001));  // an unselected UDF stays with its state
}

TEST_F(FunctionPanel, UnselectingTheLastUdfClearsUseUdfs)
{
    auto& w = open(functionRun());
    w.tcFunctionSetType->setCurrentIndex(1);
    // One UDF is still selected after this, so the main box stays ticked; it clears only when the
    // second one goes as well.
    toggle(udfs(), "UDF0");
    EXPECT_TRUE(w.chkUseUdfFunctions->isChecked());
    toggle(udfs(), "UDF1");
    EXPECT_FALSE(w.chkUseUdfFunctions->isChecked());
}

TEST_F(FunctionPanel, RestoreWithElevenStartsANewUdf)
{
    auto& w = open(functionRun());
    {
        // Clears the box without the panel hearing of it, so the UDFs keep their selection. The
        // blocker ends with this scope, because Restore has to be able to tick the box with
        // signals working.
        const QSignalBlocker block(w.chkUseUdfFunctions);
        w.chkUseUdfFunctions->setChecked(false);
    }
    qlm::Variant unused;
    qlm::ObjectPtr r = run;
    std::string text = "11";
    // The step leaves the editor open, so withEditor dismisses it and no function is added.
    withEditor([](TAL4BaseControl::frmScript& editor) { EXPECT_EQ(editor.txtArity->text(), "0"); },
               [&] { panel->Restore(unused, r, text); });
    // The text is passed in and out: "11" asks for the new UDF and comes back as "1", the index of
    // the tab now shown.
    EXPECT_EQ(text, "1");
    EXPECT_EQ(w.tcFunctionSetType->currentIndex(), 1);
    EXPECT_TRUE(w.chkUseUdfFunctions->isChecked());
    text = "";
    panel->Restore(unused, r, text);
    EXPECT_EQ(text, "0");
    EXPECT_EQ(w.tcFunctionSetType->currentIndex(), 0);
}

TEST_F(FunctionPanel, DefaultAddsTheTemplatesFunctionSetWhenThereIsOne)
{
    qlm::Registry::instance().add<FakeTemplateFile>("TAL4RunWiz.TemplateFile");
    // The log is static, so it is emptied before the exact comparison below.
    FakeTemplateFile::calls().clear();
    // A template whose function set holds "/" and "Sqrt".
    const std::string templ = dir.file("template.evx");
    qlm::RunFixture t;
    t.withEvolution(0, 30, 6, 3, 0)
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2, 2))
        .addFunction(qlm::RunFixture::builtIn(6, "Sqrt", 1));
    t.write(templ);
    open(functionRun());
    FakeTemplateFile::path() = "";
    QTest::mouseClick(math().cmdAuto[1], Qt::LeftButton);
    // Comparing the whole log also shows that one click makes exactly one request.
    EXPECT_EQ(FakeTemplateFile::calls(), (std::vector<std::string>{"GetTemplatePath 2 0"}));
    EXPECT_FALSE(checked(math(), "/"));
    FakeTemplateFile::path() = templ;
    QTest::mouseClick(math().cmdAuto[1], Qt::LeftButton);
    EXPECT_TRUE(checked(math(), "/"));
    // The weight 2 comes from the template, so the function arrives with its stored weight and not
    // just as a tick.
    EXPECT_EQ(row(math(), "/")->text(0), "2");
    EXPECT_TRUE(checked(math(), "Sqrt"));
    EXPECT_TRUE(checked(math(), "*"));  // the selection so far stays
    EXPECT_TRUE(stored(path).ExistsIndex(6));
    FakeTemplateFile::path().clear();  // the fake stays registered, answering no template
}

TEST_F(FunctionPanel, ClearingUseMathFunctionsDisablesTheWholeList)
{
    auto& w = open(functionRun());
    QTest::mouseClick(w.chkUseMathFunctions, Qt::LeftButton, {}, QPoint(8, w.chkUseMathFunctions->height() / 2));
    EXPECT_FALSE(w.chkUseMathFunctions->isChecked());
    EXPECT_FALSE(math().Enabled());
    // A sample from each group of controls, to show that the whole frame follows the box and not
    // only the list.
    const std::vector<QWidget*> parts{math().mAddBt,      math().mEditBt,     math().mRemoveBt,   math().cmbShow,
                                      math().cmdAuto[0],  math().cmdAuto[3],  math().cmdWeight[0], math().txtValues[0],
                                      math().vsValues[1], math().txtSearch};
    for (QWidget* part : parts)
        EXPECT_FALSE(part->isEnabled()) << part->metaObject()->className();
    // The choice must reach the run's parameters as well as the widgets.
    EXPECT_FALSE(RunHelperValue("FF#UseMathFunctions").toBool());
    // On the UDF list the defaults and the arity stay off when enabled.
    EXPECT_TRUE(udfs().Enabled());
    EXPECT_FALSE(udfs().cmdAuto[1]->isEnabled());
    EXPECT_FALSE(udfs().txtValues[1]->isEnabled());
    EXPECT_TRUE(udfs().txtValues[0]->isEnabled());
}

TEST_F(FunctionPanel, ChangesWhileSuspendedWriteNothing)
{
    open(functionRun());
    panel->setSuspendEvents(true);
    toggle(math(), "/");
    panel->setSuspendEvents(false);
    // Checked after events are allowed again, so this also shows that the suspended change is not
    // made up for later.
    EXPECT_EQ(host->count("FunctionSetChanged"), 0);
    EXPECT_FALSE(stored(path).ExistsIndex(3));
}

TEST_F(FunctionPanel, BothTabsLookRight)
{
    auto& w = open(functionRun());
    math().cmbShow->setCurrentIndex(2);  // "Selected Only"
    select(math(), "DDF1");
    // The platform name goes into the image names, so pictures from different Qt platforms are
    // kept apart.
    const std::string platform = QGuiApplication::platformName().toStdString();
    qlmtest::screenshot(w, "functions-math-selected-" + platform);
    w.tcFunctionSetType->setCurrentIndex(1);
    select(udfs(), "UDF0");
    qlmtest::screenshot(w, "functions-udfs-" + platform);
    EXPECT_EQ(math().mFuncList->topLevelItemCount(), 6);
    // The configured colours: selected rows navy, the others grey.
    math().cmbShow->setCurrentIndex(0);
    EXPECT_EQ(row(math(), "+")->foreground(1).color(), QColor(0, 0, 128));
    EXPECT_EQ(row(math(), "/")->foreground(1).color(), QColor(128, 128, 128));
    // The ink comparison below measures tab 0 as the selected tab, so it has to be brought to the
    // front first.
    w.tcFunctionSetType->setCurrentIndex(0);
    qlmtest::screenshot(w, "functions-math-all-" + platform);
    // The configured look: the selected tab bold, appearance 2 passed through.
    EXPECT_GT(tabtest::selectedInkRatio(*w.tcFunctionSetType->tabBar(), 0), 1.15);
    EXPECT_EQ(w.tcFunctionSetType->property("Appearance"), QVariant(2));
}

}  // namespace
