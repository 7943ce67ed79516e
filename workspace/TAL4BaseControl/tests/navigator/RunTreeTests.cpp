// The run tree from its configuration: the nine attributes by position, the
// two branch shapes, the key helpers and the record of each run.

#include "TAL4BaseControl/navigator/RunTree.h"

#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <gtest/gtest.h>

namespace {

using namespace TAL4BaseControl;

// Writes one configuration element with its attributes in the order key, text, image, sel, exp,
// selected, expanded, bold, tag. The tree reads them by position, so the order must not change.
// Values go in unescaped and must not contain quotes or markup.
std::string node(const char* element, const char* key, const char* text, const char* tag, const char* selected = "FALSE",
                 const std::string& children = {})
{
    return std::string("<") + element + " key='" + key + "' text='" + text + "' image='DATA' sel='' exp='' selected='" +
           selected + "' expanded='TRUE' bold='FALSE' tag='" + tag + "'" +
           (children.empty() ? std::string("/>") : ">" + children + "</" + element + ">");
}

// Both templates have the key RUNMAIN and differ in their element name, run or ts; the category
// given to Add picks one of them.
std::string treeXml()
{
    const std::string subs = node("n", "DATA", "Data", "Data") + node("n", "SETTINGS", "Settings", "Settings") +
                             node("n", "FUNCTIONSET", "Functions", "Functions") + node("n", "RUN", "Run", "Run");
    const std::string ts = node("n", "DATA", "Data", "Data") + node("n", "PREDICTIONS", "Predictions", "Predictions");
    return node("root", "ROOT", "Start Page", "", "TRUE",
                node("run", "RUNMAIN", "", "", "TRUE", subs) + node("ts", "RUNMAIN", "", "", "TRUE", ts));
}

// Captions of the direct children in display order; deeper levels are not visited.
QStringList children(QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

TEST(RunTree, BuildsBranchesFromTheTemplatesByCategory)
{
    RunTreeView view;
    ASSERT_TRUE(view.Init(treeXml(), {}));
    ASSERT_NE(view.root(), nullptr);
    EXPECT_EQ(RunTreeHelper::KeyOf(view.root()), "ROOT");
    // A node's key is the run's key, a colon and the template's key, so "7" and RUNMAIN give
    // 7:RUNMAIN. Its children extend that, as in 7:RUNMAIN:SETTINGS. Category 0 takes the run
    // template and 2 the ts one.
    EXPECT_EQ(view.Add("Orbits", "7", 0), "7:RUNMAIN");
    EXPECT_EQ(view.Add("Sunspots", "9", 2), "9:RUNMAIN");
    EXPECT_EQ(children(view.nodeByKey("7:RUNMAIN")).join(','), QStringLiteral("Data,Settings,Functions,Run"));
    EXPECT_EQ(children(view.nodeByKey("9:RUNMAIN")).join(','), QStringLiteral("Data,Predictions"));
    EXPECT_EQ(view.nodeByKey("7:RUNMAIN")->text(0), QStringLiteral("Orbits"));
    EXPECT_EQ(RunTreeHelper::TagOf(view.nodeByKey("7:RUNMAIN:SETTINGS")), "Settings");
    // The run template marks a new run's main node selected.
    EXPECT_EQ(view.currentItem(), view.nodeByKey("9:RUNMAIN"));
}

TEST(RunTree, RunIconsChangeOnlyForTheThreeKinds)
{
    RunTreeView view;
    ASSERT_TRUE(view.Init(treeXml(), {}));
    view.Add("Orbits", "7", 0);
    // The key names the main node, but the icon changes on its RUN child.
    view.SetRunIcon(2, "7:RUNMAIN");
    EXPECT_EQ(view.imageKeyOf(view.nodeByKey("7:RUNMAIN:RUN")), "RUNNING");
    // Kind 3 has no icon of its own here, so the node keeps RUNNING from the call before.
    view.SetRunIcon(3, "7:RUNMAIN");
    EXPECT_EQ(view.imageKeyOf(view.nodeByKey("7:RUNMAIN:RUN")), "RUNNING");
    view.SetRunIcon(0, "7:RUNMAIN");
    EXPECT_EQ(view.imageKeyOf(view.nodeByKey("7:RUNMAIN:RUN")), "RESULTSON");
}

TEST(RunTree, ABrokenConfigurationLeavesNoRootAndAShortElementIsAnError)
{
    RunTreeView view;
    // Text that can't be parsed, or is empty, makes Init answer false. Well-formed XML with too
    // few attributes, three instead of nine below, throws instead.
    EXPECT_FALSE(view.Init("<root key='ROOT'", {}));
    EXPECT_EQ(view.root(), nullptr);
    EXPECT_THROW(view.Add("Orbits", "7", 0), qlm::Error);
    EXPECT_FALSE(view.Init({}, {}));
    EXPECT_THROW(view.Init("<root key='ROOT' text='x' image='HOME'/>", {}), qlm::Error);
}

TEST(RunTree, HighlightingLeavesExactlyOneNodeBold)
{
    RunTreeView view;
    ASSERT_TRUE(view.Init(treeXml(), {}));
    view.Add("A", "7", 0);
    view.Add("B", "8", 0);
    // The templates set bold to FALSE, so a bold node can only come from this call. Given a child,
    // it marks the run's main node; given the root, it marks the root and clears the earlier one.
    view.HighlightRunNode(view.nodeByKey("8:RUNMAIN:RUN"));
    int bold = 0;
    for (auto* n : view.allNodes()) bold += n->font(0).bold() ? 1 : 0;
    EXPECT_EQ(bold, 1);
    EXPECT_TRUE(view.nodeByKey("8:RUNMAIN")->font(0).bold());
    view.HighlightRunNode(view.root());
    EXPECT_TRUE(view.root()->font(0).bold());
    EXPECT_FALSE(view.nodeByKey("8:RUNMAIN")->font(0).bold());
}

TEST(RunTreeHelper, KeysAndMainNodes)
{
    struct Case {
        const char* key;
        const char* runKey;
    };
    // The run key is the part before the first colon, so 12:RUNMAIN:DATA gives 12. Without a colon
    // the whole text is the key, as with 33, except for ROOT, which belongs to no run and gives an
    // empty key.
    for (const Case c : {Case{"ROOT", ""}, Case{"12:RUNMAIN", "12"}, Case{"12:RUNMAIN:DATA", "12"}, Case{"33", "33"},
                         Case{"", ""}})
        EXPECT_EQ(RunTreeHelper::GetRunKey(c.key), c.runKey) << c.key;
    RunTreeView view;
    ASSERT_TRUE(view.Init(treeXml(), {}));
    view.Add("A", "7", 0);
    // Null and the root are valid input and give null, so callers must check the result before
    // using it.
    EXPECT_EQ(RunTreeHelper::GetRunMainNode(nullptr), nullptr);
    EXPECT_EQ(RunTreeHelper::GetRunMainNode(view.root()), nullptr);
    EXPECT_EQ(RunTreeHelper::GetRunMainNode(view.nodeByKey("7:RUNMAIN:DATA")), view.nodeByKey("7:RUNMAIN"));
    EXPECT_TRUE(RunTreeHelper::IsRunMainNode(view.nodeByKey("7:RUNMAIN")));
    EXPECT_FALSE(RunTreeHelper::IsRunMainNode(view.nodeByKey("7:RUNMAIN:DATA")));
}

TEST(TreeRunCollection, KeepsOneRecordPerRunInOpeningOrder)
{
    TreeRunCollection records;
    std::vector<std::shared_ptr<TAL4objs::Run>> runs;
    // The hash code is the key under which a record is found later, so it is set before AddNew.
    for (const char* hash : {"1", "2", "3"}) {
        runs.push_back(std::make_shared<TAL4objs::Run>());
        runs.back()->setHashCode(hash);
        records.AddNew(runs.back(), nullptr);
    }
    EXPECT_EQ(records.Count(), 3);
    // A refused duplicate must not disturb the order, which the checks below rely on.
    EXPECT_THROW(records.AddNew(runs[1], nullptr), qlm::Error) << "one record per run";
    EXPECT_EQ(records.GetPrevious(records.Item("1")), nullptr);
    EXPECT_EQ(records.GetPrevious(records.Item("3")), records.Item("2"));
    EXPECT_TRUE(records.Contains(records.Item("2")));
    records.Remove("2");
    EXPECT_FALSE(records.Exists("2"));
    // The gap closes: with 2 gone, the record before 3 is 1.
    EXPECT_EQ(records.GetPrevious(records.Item("3")), records.Item("1"));
    // Item throws for an unknown key, whereas Exists just answers false.
    EXPECT_THROW(records.Item("2"), qlm::Error);
}

}  // namespace
