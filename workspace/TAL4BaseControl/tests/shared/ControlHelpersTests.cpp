/*
 * Checks helpers that tie widgets to run data: they rewrite binding tags, choose folders, find
 * data files, read grid columns as numbers, and keep number boxes and combo boxes in step with
 * values. Bindings are held in dynamic Qt properties, which the tests set and read back by name.
 * The folder and file tests work through process-wide hooks, a documents query and a message
 * display, and set these back to null when done. Failures are compared as error numbers through
 * errorOf.
 */
#include "Fakes.h"
#include "TAL4BaseControl/shared/ControlHelpers.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TALInterfaces/Controls.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace TAL4BaseControl;
using fakes::errorOf;

namespace {

// A property that was never set reads as an empty string, so a missing one and an empty one look
// alike here.
QString prop(const QWidget& w, const char* name) { return w.property(name).toString(); }

// A chart bound in the plain form.
struct Chart : QWidget, TALInterfaces::ISimpleSerializable {
    std::string ToString() const override { return {}; }
    void FromString(const std::string&) override {}
    bool IsTypeOf(const std::string&) const override { return true; }
};

// Keeps each message in call order and answers 1 at once, so a test can check the wording without
// a window that waits for the user.
struct RecordingDisplay : qlm::Object, CoreInterfaces::IPrompt {
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override
    {
        shown.push_back({text, style, title});
        return 1;
    }
    struct Box {
        std::string text;
        std::int32_t style;
        std::string title;
    };
    std::vector<Box> shown;
};

}  // namespace

TEST(DataBinding, BindControlsRewritesTheElementPrefix)
{
    QWidget panel;
    // Each edit is a child of the panel, which is how BindControls can reach it and why nothing
    // here deletes it.
    const auto box = [&](const char* member, const char* tag) {
        auto* edit = new QLineEdit(&panel);
        edit->setProperty("DataMember", member);
        edit->setProperty("Tag", tag);
        edit->setProperty("DataField", "5");
        return edit;
    };
    auto* tp = box("results_status", "test_TP");
    auto* plain = box("results_status", "TP");
    // Only the part before the first underscore is the prefix, so test_a_b becomes train_a_b. A
    // tag without an underscore, such as TP, gains the prefix instead.
    auto* twoParts = box("results_status", "test_a_b");
    auto* unbound = box("", "test_X");  // no namespace: not bound
    auto* option = new QRadioButton(&panel);
    // In this form the parts are separated by semicolons and the prefix sits in the third; the
    // first two must come through unchanged.
    option->setProperty("Tag", "results_status;3;test_Mode");
    auto* list = new QTreeWidget(&panel);  // read in the tag-list form, never written
    list->setProperty("Tag", "results_status;8;test_List");
    // The chart has the same DataMember and prefix as the rewritten text boxes, yet its tag must
    // stay as it is.
    auto* chart = new Chart;
    chart->setParent(&panel);
    chart->setProperty("typeName", "Chart");
    chart->setProperty("DataMember", "results_status");
    chart->setProperty("Tag", "test_Chart");

    DataBindingHelpers::BindControls("train", panel);
    EXPECT_EQ(prop(*tp, "Tag"), "train_TP");
    EXPECT_EQ(prop(*tp, "DataMember"), "results_status");
    EXPECT_EQ(prop(*plain, "Tag"), "train_TP");
    EXPECT_EQ(prop(*twoParts, "Tag"), "train_a_b");
    EXPECT_EQ(prop(*unbound, "Tag"), "test_X");
    EXPECT_EQ(prop(*option, "Tag"), "results_status;3;train_Mode");
    EXPECT_EQ(prop(*list, "Tag"), "results_status;8;test_List");
    EXPECT_EQ(prop(*chart, "Tag"), "test_Chart");

    // A second binding replaces the prefix and does not stack another one: train_TP becomes
    // test_TP, not test_train_TP.
    DataBindingHelpers::BindControls("test", panel);
    EXPECT_EQ(prop(*tp, "Tag"), "test_TP");
    EXPECT_EQ(prop(*option, "Tag"), "results_status;3;test_Mode");

    option->setProperty("Tag", "results_status;test_Mode");  // a malformed tag goes to the caller
    // Two parts are left where the earlier option tag had three, and the call must report that
    // rather than skip the control.
    EXPECT_EQ(errorOf([&] { DataBindingHelpers::BindControls("train", panel); }), 9);
}

TEST(FolderWrapper, LastPathElseDocumentsFolder)
{
    qlmtest::TempDir dir;
    shFolderWrapper::setDocumentsQuery([&] { return dir.path().string(); });
    TAL4Utilities::RegistryShared registry;
    // An empty stored path counts as none, so the documents folder is used with the pattern
    // appended. A stored path, as set below, is returned as it stands and the pattern is ignored.
    registry.RegSaveSetting("Folders", "LASTPATH", "");
    EXPECT_EQ(shFolderWrapper::GetLastPath("*.*"), dir.path().string() + "/*.*");
    registry.RegSaveSetting("Folders", "LASTPATH", "/data/runs/a.evx");
    EXPECT_EQ(shFolderWrapper::GetLastPath("*.*"), "/data/runs/a.evx");
    registry.RegSaveSetting("Folders", "LASTPATH", "");

    // No such folder: the data folder; asking fails: empty text.
    std::string data = Utility::LocationsHelper().DataPath();
    // The folder is expected without a closing slash, so one is cut from the data path. The size
    // check keeps a bare "/" whole.
    if (data.size() > 1 && data.back() == '/') data.pop_back();
    shFolderWrapper::setDocumentsQuery([&] { return (dir.path() / "gone").string(); });
    EXPECT_EQ(shFolderWrapper::GetDocumentsFolder(), data);
    // The body only throws, so the return type has to be written out; it would otherwise be
    // deduced as void.
    shFolderWrapper::setDocumentsQuery([]() -> std::string { throw std::runtime_error("no shell"); });
    EXPECT_EQ(shFolderWrapper::GetDocumentsFolder(), "");
    // Null brings back the default lookup, which must find some folder.
    shFolderWrapper::setDocumentsQuery(nullptr);
    EXPECT_FALSE(shFolderWrapper::GetDocumentsFolder().empty());
}

TEST(FileHelpersFind, DataFileAtItsPathOrBesideTheRun)
{
    auto display = std::make_shared<RecordingDisplay>();
    TAL4Utilities::setMessageDisplay(display);
    qlmtest::TempDir original, runFolder;
    const std::filesystem::path iris = "/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv";
    // Only the file's presence matters to the lookup, so a short text serves where the sample file
    // is not installed.
    const std::string content = std::filesystem::exists(iris) ? qlmtest::readFile(iris) : "1,2\n3,4\n";
    qlmtest::writeFile(original.file("iris.csv"), content);

    auto run = fakes::makeRun();
    auto& p = *run->Parameters();
    p.SetValueEx("data#train_Path", 8, original.file("iris.csv"));
    // This file is never created, so the search for the testing data must fail in both places.
    p.SetValueEx("data#test_Path", 8, original.file("iris_test.csv"));
    p.SetValueEx("data#WorkPath", 8, runFolder.path().string());
    // Succeeds although the testing file is absent, so 1 looks at the training path alone.
    EXPECT_TRUE(FileHelpers::FindDataFiles(*run, 1));

    // Moved into the folder of the run file: found there, no message.
    std::filesystem::rename(original.file("iris.csv"), runFolder.file("iris.csv"));
    // The stored path now leads nowhere, so the file name iris.csv has to be looked for in
    // WorkPath.
    EXPECT_TRUE(FileHelpers::FindDataFiles(*run, 1));
    EXPECT_TRUE(display->shown.empty());
    EXPECT_EQ(p.GetValue("data#train_Path").Value.toText(), original.file("iris.csv"));  // nothing rewritten

    EXPECT_FALSE(FileHelpers::FindDataFiles(*run, 2));
    // Stops the test if there is no message, because the checks below index the first entry.
    ASSERT_EQ(display->shown.size(), 1u);
    EXPECT_EQ(display->shown[0].text, "The testing data file cannot be found.\n\n"
                                      "Please move it to its original location or to the folder of the run file.");
    EXPECT_EQ(display->shown[0].style, 48);
    EXPECT_EQ(display->shown[0].title, "");
    // Takes the recorder out of the shared hook, so messages from later tests do not land in it.
    TAL4Utilities::setMessageDisplay(nullptr);
}

TEST(GridReaders, ColumnsAsNumbers)
{
    const auto n = [](double v) { return QString::fromStdString(TAL4UtilitiesUI::formatUserNumber(v)); };
    QTableWidget grid(4, 1);
    grid.setHorizontalHeaderLabels({"y"});
    const QString cells[] = {n(1.5), QStringLiteral("x"), n(3), QString()};
    for (int r = 0; r < 4; ++r) grid.setItem(r, 0, new QTableWidgetItem(cells[r]));
    // Row 1, column 1: the first data cell under the header row and beside the row headers.
    std::vector<double> values{9, 9, 9, 9, 9};
    // The vector is cut from 5 entries to the 3 asked for. The 3 in the third cell comes back as 0
    // because it follows the non-numeric x, whereas GridColumnsToArrays below reads on past such a
    // cell.
    GenericUIHelpers::GridColumnToArray(grid, 1, 1, 3, values);
    EXPECT_EQ(values, (std::vector<double>{1.5, 0, 0}));
    std::vector<std::int32_t> flags;
    GenericUIHelpers::GridColumnsToArrays(grid, 1, 1, 4, values, flags);
    EXPECT_EQ(values, (std::vector<double>{1.5, 0, 3, 0}));
    // The flags tell a cell without a number from a real 0: x and the empty cell both give value 0
    // with flag 0.
    EXPECT_EQ(flags, (std::vector<std::int32_t>{1, 0, 1, 0}));
    GenericUIHelpers::GridColumnToArray(grid, 1, 1, 0, values);
    EXPECT_TRUE(values.empty());
    // Column 0 is the row headers and the grid has one data column, so 1 is the last valid column
    // and 2 is out of range.
    EXPECT_EQ(errorOf([&] { GenericUIHelpers::GridColumnsToArrays(grid, 1, 2, 4, values, flags); }), 9);
}

TEST(SpinBox, SyncUpDownClampsBelowTheMaximum)
{
    struct Case {
        const char* text;
        const char* shown;
        int position;
    };
    // The bar runs against the number: 9 sits at position 1, 5 at 5 and 1 at 9. The up arrow of a
    // vertical scroll bar lowers its value, so clicking it means a higher number.
    const Case cases[] = {
        {"25", "9", 1}, {"10", "9", 1}, {"0", "1", 9}, {"", "1", 9}, {"1", "1", 9}, {"5", "5", 5}, {"-3", "1", 9},
    };
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    auto* box = new QLineEdit;
    auto* spin = new QScrollBar(Qt::Vertical);
    layout->addWidget(box);
    layout->addWidget(spin);
    // The highest number allowed is one below this maximum, so 10 and 25 both end at 9. Empty
    // text, 0 and negative numbers end at 1.
    spin->setRange(1, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        box->setText(QString::fromLatin1(c.text));
        GenericUIHelpers::SyncUpDown(*box, *spin);
        EXPECT_EQ(box->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(spin->value(), c.position);
    }
    // The user clicks the box's spin bar up: the shown number follows.
    box->setText(QStringLiteral("5"));
    GenericUIHelpers::SyncUpDown(*box, *spin);
    panel.resize(120, 60);
    qlmtest::screenshot(panel, "SyncUpDown");
    box->setText(QStringLiteral("seven"));
    // Empty text is taken as the lowest number, but other text that is not a number raises error
    // 13.
    EXPECT_EQ(errorOf([&] { GenericUIHelpers::SyncUpDown(*box, *spin); }), 13);
}

TEST(ControlArrays, ExistsForLivingMembersVisibleOrNot)
{
    QWidget panel;
    auto* hidden = new QLineEdit(&panel);
    hidden->hide();
    auto* gone = new QLineEdit(&panel);
    // The entry for index 2 is made while its control is alive and the control is deleted
    // afterwards, so the array has to notice the deletion by itself.
    const ControlArray array{{0, hidden}, {2, gone}};
    delete gone;
    EXPECT_TRUE(GenericUIHelpers::ControlExists(0, array));
    EXPECT_FALSE(GenericUIHelpers::ControlExists(1, array));
    EXPECT_FALSE(GenericUIHelpers::ControlExists(2, array));
}

TEST(ComboFromXml, EachStyle)
{
    QComboBox dropDown;
    dropDown.setEditable(true);
    DataControlHelpers::FillComboFromXml(qlm::Variant("Sum of squares"), dropDown);
    EXPECT_EQ(dropDown.currentText(), QStringLiteral("Sum of squares"));

    QComboBox simple;
    // The Style property picks the list form, in which each element of the value becomes one item.
    simple.setProperty("Style", 1);
    struct ListCase {
        const char* value;
        QStringList items;
    };
    // Nested markup is flattened to its text, so the second item reads "b c". A value that breaks
    // off yields nothing, not even the complete item before the break.
    const ListCase lists[] = {
        {"<i>a</i><i>b <b>c</b></i>", {"a", "b c"}},
        {"plain", {"plain"}},
        {"<i>a</i><i>", {}},  // not well formed
        {"", {}},
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.value);
        // The old item must be gone after every fill, even where the value yields no items.
        simple.addItem(QStringLiteral("old"));
        DataControlHelpers::FillComboFromXml(qlm::Variant(c.value), simple);
        QStringList items;
        for (int i = 0; i < simple.count(); ++i) items << simple.itemText(i);
        EXPECT_EQ(items, c.items);
    }

    QComboBox list;  // not editable: a drop-down list
    // The data values 3 and 7 differ from the positions 0 and 1, so a match by position could not
    // pass.
    list.addItem(QStringLiteral("three"), 3);
    list.addItem(QStringLiteral("seven"), 7);
    struct SelectCase {
        qlm::Variant value;
        int before, after;
    };
    // The value is matched against the item data, as a number or as numeric text: 7 selects index
    // 1. An unknown 9 leaves the selection alone, while -1 and empty text clear it to index -1.
    const SelectCase selects[] = {
        {qlm::Variant(7), 0, 1}, {qlm::Variant("3"), 1, 0}, {qlm::Variant(9), 1, 1},
        {qlm::Variant(-1), 1, -1}, {qlm::Variant("-1"), 0, -1}, {qlm::Variant(""), 1, -1},
    };
    for (const auto& c : selects) {
        SCOPED_TRACE(c.value.toText());
        list.setCurrentIndex(c.before);
        DataControlHelpers::FillComboFromXml(c.value, list);
        EXPECT_EQ(list.currentIndex(), c.after);
    }
    // "seven" is an item's caption, but captions are not matched, and text that is not a number
    // raises error 13.
    EXPECT_EQ(errorOf([&] { DataControlHelpers::FillComboFromXml(qlm::Variant("seven"), list); }), 13);
}
