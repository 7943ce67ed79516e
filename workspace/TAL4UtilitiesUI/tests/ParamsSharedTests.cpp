/*
 * Checks how controls on a form are tied to dictionary entries and how values travel both ways.
 * Properties on a widget give a key of the form namespace#element and a type; UpdateAddParams
 * stores what the controls show under those keys, and ReadParams puts stored values back. The
 * tests go from recognising bound controls and building keys, through a round trip over a form
 * with many control kinds, to number formats, malformed tags and the order in which controls are
 * visited.
 */
#include "TAL4UtilitiesUI/ParamsShared.h"

#include "TALInterfaces/Controls.h"
#include "qlm/Error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace TAL4UtilitiesUI;

namespace {

// The smallest control that implements the serialising interface. It is used to show that such a
// widget counts as bound even with all three properties empty.
struct Serializable : QWidget, TALInterfaces::ISimpleSerializable {
    std::string ToString() const override { return {}; }
    void FromString(const std::string&) override {}
    bool IsTypeOf(const std::string&) const override { return true; }
};

// The plain form of binding: DataMember is the namespace, Tag the element and DataField the type
// number as text. The other form packs everything into Tag, with semicolons between the parts.
void bind(QWidget& w, const char* member, const char* tag, const char* field)
{
    w.setProperty("DataMember", member);
    w.setProperty("Tag", tag);
    w.setProperty("DataField", field);
}

}  // namespace

TEST(ParamsSharedBinding, WhichControlsAreBound)
{
    struct Case {
        const char* name;
        std::unique_ptr<QWidget> ctl;
        const char *member, *tag, *field;
        bool bound;
    };
    // Text boxes need a namespace that is not blank. Option buttons and grids carry theirs in Tag,
    // so an option button needs a semicolon there. A combo box with only the packed form is not
    // bound, and a push button is not bound even with all properties set.
    Case cases[] = {
        {"text box", std::make_unique<QLineEdit>(), "set_gen", "Genes", "3", true},
        {"text box without namespace", std::make_unique<QLineEdit>(), "", "Genes", "3", false},
        {"namespace of blanks", std::make_unique<QLineEdit>(), "  ", "Genes", "3", false},
        {"check box", std::make_unique<QCheckBox>(), "set_gp", "Flag", "2", true},
        {"combo in tag-list form", std::make_unique<QComboBox>(), "", "data;8;DbDsn", "8", false},
        {"option button", std::make_unique<QRadioButton>(), "", "results;3;Mode", "", true},
        {"option button, two parts", std::make_unique<QRadioButton>(), "", "results;Mode", "", true},
        {"option button without ;", std::make_unique<QRadioButton>(), "", "Mode", "", false},
        {"grid", std::make_unique<QTableWidget>(), "", "data;8;Grid", "", true},
        {"push button", std::make_unique<QPushButton>(), "set_gen", "Genes", "3", false},
        {"serialisable", std::make_unique<Serializable>(), "", "", "", true},
    };
    ParamsShared params;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        bind(*c.ctl, c.member, c.tag, c.field);
        EXPECT_EQ(params.IsValid(c.ctl.get()), c.bound);
    }
    EXPECT_FALSE(params.IsValid(nullptr));
    EXPECT_EQ(ControlTypeName(*cases[0].ctl), "TextBox");
    EXPECT_EQ(ControlTypeName(*cases[5].ctl), "OptionButton");
    EXPECT_EQ(ControlTypeName(*cases[8].ctl), "MSFlexGrid");
    // The typeName property wins over the widget's class, so a plain widget, or here a push
    // button, can stand in for a control of another type.
    cases[9].ctl->setProperty("typeName", "ctlFunctionList");
    EXPECT_EQ(ControlTypeName(*cases[9].ctl), "ctlFunctionList");
}

// A text box takes its key from DataMember and Tag; an option button takes the first and third
// parts of its Tag. The second part does not enter the key.
TEST(ParamsSharedBinding, KeysOfBothForms)
{
    ParamsShared params;
    QLineEdit box;
    bind(box, "set_gen", "Genes", "3");
    EXPECT_EQ(params.KeyOf(box).Namespace, "set_gen");
    EXPECT_EQ(params.KeyOf(box).Element, "Genes");
    QRadioButton option;
    option.setProperty("Tag", "results_status;3;test_Mode");
    EXPECT_EQ(params.KeyOf(option).Namespace, "results_status");
    EXPECT_EQ(params.KeyOf(option).Element, "test_Mode");
    // IsValid accepts an option button with a two-part tag, but there is no third part to use as
    // element, so KeyOf raises 9. Callers must expect this from a control that counts as bound.
    option.setProperty("Tag", "results_status;test_Mode");
    try {
        params.KeyOf(option);
        ADD_FAILURE() << "a tag of two parts has no key";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 9);
    }
    // A control of an unbound kind gives an empty key and no error.
    QPushButton other;
    EXPECT_TRUE(params.KeyOf(other).Namespace.empty());

    QComboBox combo;
    // The style follows from the widget, 2 when it is not editable and 0 when it is, unless a
    // Style property is set, which then decides. Style 1 can be had only through that property
    // here, since editable alone gives 0 or 2.
    EXPECT_EQ(ComboStyle(combo), 2);
    combo.setEditable(true);
    EXPECT_EQ(ComboStyle(combo), 0);
    combo.setProperty("Style", 1);
    EXPECT_EQ(ComboStyle(combo), 1);
}

// ---- copying values between controls and a dictionary

#include "ChartControl/DataChart.h"
#include "TAL4objs/Dictionary.h"
#include "qlmtest/Errors.h"

#include <QLabel>
#include <QLocale>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Each call gives a fresh dictionary, initialised before any value goes in, so no test sees
// another's entries.
std::shared_ptr<TAL4objs::Dictionary> dictionary()
{
    auto d = std::make_shared<TAL4objs::Dictionary>();
    d->Init(100, 50);
    return d;
}

qlm::Variant stored(TAL4objs::Dictionary& d, const std::string& key) { return d.GetValue(key).Value; }

// A serialisable control that counts its fills.
struct StateControl : QWidget, TALInterfaces::ISimpleSerializable, TALInterfaces::IInstrumented {
    // Differs from the text the round trip stores, so an unrestored state would be noticed.
    std::string state = "<rtchart/>";
    int fills = 0;
    std::string ToString() const override { return state; }
    void FromString(const std::string& value) override { state = value; }
    bool IsTypeOf(const std::string&) const override { return true; }
    // Counts the call and reports success. The round trip uses the count to check that one read
    // fills the control once.
    bool Fill(const qlm::ObjectPtr&) override { return ++fills > 0; }
};

// A form with one control of every kind the binding knows, in a layout
// (so the walk goes through nested widgets).
struct Form {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // widgets below take its address as parent. The form also owns them, so the raw pointers need
    // no delete and end with the form.
    QWidget form;
    QWidget* inner = new QWidget(&form);
    QLineEdit* line = new QLineEdit(inner);
    QPlainTextEdit* memo = new QPlainTextEdit(inner);
    QListWidget* list = new QListWidget(inner);
    QComboBox* dropDown = new QComboBox(inner);
    QComboBox* simple = new QComboBox(inner);
    QComboBox* fixedList = new QComboBox(inner);
    QCheckBox* check = new QCheckBox(inner);
    QLabel* label = new QLabel(inner);
    QRadioButton* option = new QRadioButton(&form);
    ChartControl::DataChart* chart = new ChartControl::DataChart(&form);
    QTableWidget* grid = new QTableWidget(2, 2, &form);
    QTreeWidget* listView = new QTreeWidget(&form);
    QWidget* functions = new QWidget(&form);
    StateControl* state = new StateControl;

    Form()
    {
        // StateControl has no constructor that takes a parent, so it is attached here. Until then
        // nothing owns it.
        state->setParent(&form);
        bind(*line, "set_gen", "Genes", "3");
        bind(*memo, "run_gen", "Comments", "8");
        bind(*list, "set_gen", "Linking", "8");
        list->addItems({"Addition", "Multiplication"});
        bind(*dropDown, "data", "DbDsn", "8");
        // The three combo boxes cover the three styles: this one is editable (0), the next sets
        // Style to 1, and fixedList is left as it is (2). Each style stores something different:
        // the edited text, the whole list or the data of the chosen entry.
        dropDown->setEditable(true);
        bind(*simple, "data", "Tables", "8");
        simple->setProperty("Style", 1);
        bind(*fixedList, "set_ff", "ErrorType", "3");
        // The entries carry 10, 11 and 12 as data, so the stored value cannot be mistaken for the
        // index: choosing entry 2 stores "12".
        for (int i = 0; i < 3; ++i) fixedList->addItem(QString("Fitness %1").arg(i), 10 + i);
        bind(*check, "set_gen", "SaveRunHistory", "11");
        bind(*label, "run_status", "BestFitness", "8");
        option->setProperty("Tag", "results_status;3;Mode");
        chart->setProperty("Tag", "results;8;Chart");
        grid->setProperty("Tag", "data;8;Grid");
        // The object name becomes the root element of the list view's stored text, so the expected
        // "functionlist" element depends on it.
        listView->setObjectName("functionlist");
        listView->setColumnCount(3);
        listView->setProperty("Tag", "set_fs;8;Functions");
        functions->setProperty("typeName", "ctlFunctionList");
        functions->setProperty("Tag", "set_fs;8;FunctionList");
        state->setProperty("DataMember", "run_charts");
        state->setProperty("Tag", "Fitness");
        state->setProperty("DataField", "100");
    }
};

}  // namespace

// Form a is filled in by simulated typing, clicks and direct calls, its values are stored in a
// dictionary, and a second form b with the same bindings is filled from that dictionary. The
// stored texts are checked in between, so a mistake in writing cannot be hidden by a matching one
// in reading.
TEST(ParamsSharedValues, AFormOfEveryControlKindRoundTripsThroughADictionary)
{
    Form a;
    // The layouts give the widgets real sizes and places without overlap, which the simulated
    // mouse click needs.
    auto* layout = new QVBoxLayout(&a.form);
    for (QWidget* w : std::initializer_list<QWidget*>{a.inner, a.option, a.chart, a.grid, a.listView, a.functions, a.state})
        layout->addWidget(w);
    auto* innerLayout = new QVBoxLayout(a.inner);
    for (QWidget* w : std::initializer_list<QWidget*>{a.line, a.memo, a.list, a.dropDown, a.simple, a.fixedList, a.check, a.label})
        innerLayout->addWidget(w);
    a.form.resize(500, 900);
    a.form.show();
    // Key and mouse events are sent only once the window is on screen; if it never appears, the
    // rest of the test has no meaning.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.form));
    // What a person types and clicks.
    QTest::keyClicks(a.line, "7");
    QTest::keyClicks(a.memo, "first line");
    QTest::keyClick(a.memo, Qt::Key_Return);
    QTest::keyClicks(a.memo, "second line");
    a.option->setText("Testing set");
    // The click goes near the left edge, where the indicator is. In a widget stretched by the
    // layout, the centre may lie beyond the text, where a click does not check the button.
    QTest::mouseClick(a.option, Qt::LeftButton, {}, QPoint(8, a.option->height() / 2));
    a.list->setCurrentRow(1);
    a.dropDown->setEditText("Sales & more");
    a.simple->addItems({"orders", "lines <2024>"});
    a.fixedList->setCurrentIndex(2);
    a.check->setTristate(true);
    // Qt itself numbers PartiallyChecked as 1, but the stored value expected below is "2". The
    // conversion must therefore not be replaced by a cast of the Qt state.
    a.check->setCheckState(Qt::PartiallyChecked);
    a.label->setText("0.95");
    ASSERT_TRUE(a.option->isChecked());
    a.chart->Chart().setColumnCount(2);
    a.chart->Chart().setRowCount(3);
    // Only this cell is set, so the others are null points. After the round trip (1, 1) must still
    // be null and not zero.
    a.chart->Chart().DataGrid().SetData(2, 1, 4.5, 0);
    auto* item = new QTreeWidgetItem(a.listView, {"1", "Addition", "Multiplication"});
    item->setCheckState(0, Qt::Checked);
    a.functions->setProperty("Value", "<functions/>");
    a.state->state = "<rtchart id='9'/>";

    ParamsShared params;
    auto d = dictionary();
    params.UpdateAddParams(a.form, *d);
    struct Expect {
        const char* key;
        const char* text;
        std::int32_t type;
    } expected[] = {
        {"set_gen#Genes", "7", 3},
        {"run_gen#Comments", "first line\nsecond line", 8},
        {"set_gen#Linking", "Multiplication", 8},
        {"data#DbDsn", "Sales & more", 8},
        {"data#Tables", "<item id='1'>orders</item><item id='2'>lines &lt;2024&gt;</item>", 8},
        {"set_ff#ErrorType", "12", 3},
        {"set_gen#SaveRunHistory", "2", 11},
        {"run_status#BestFitness", "0.95", 8},
        {"results_status#Mode", "1", 0},
        {"data#Grid", "", 0},
        {"set_fs#FunctionList", "<functions/>", 0},
        {"run_charts#Fitness", "<rtchart id='9'/>", 100},
    };
    // Text and type are checked for each key. The type comes from DataField; the option button,
    // the grid and the function list have none and are stored with type 0, although their tags
    // have a number in the middle.
    for (const auto& e : expected) {
        EXPECT_EQ(stored(*d, e.key).toText(), e.text) << e.key;
        EXPECT_EQ(d->GetValue(e.key).Type, e.type) << e.key;
    }
    EXPECT_EQ(stored(*d, "set_fs#Functions").toText(),
              "<functionlist><item weight=\"1\" selected=\"True\"><item name=\"Addition\" key=\"\"/>"
              "<item name=\"Multiplication\" key=\"\"/></item></functionlist>");
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the chart text and leaves the rest to the restored chart below.
    EXPECT_EQ(stored(*d, "results#Chart").toText().rfind("<chart columns='2'  rows='3'>", 0), 0u);

    Form b;
    // The grid is stored as empty text. This cell shows that reading such an entry back does not
    // clear the grid.
    b.grid->setItem(0, 0, new QTableWidgetItem("kept"));
    // Reading needs no layout and no visible window: form b is never shown.
    params.ReadParams(*d, b.form);
    EXPECT_EQ(b.line->text(), "7");
    EXPECT_EQ(b.memo->toPlainText(), "first line\nsecond line");  // written with CR LF, shown as lines
    EXPECT_EQ(b.list->currentItem()->text(), "Multiplication");
    EXPECT_EQ(b.dropDown->currentText(), "Sales & more");
    ASSERT_EQ(b.simple->count(), 2);
    EXPECT_EQ(b.simple->itemText(1), "lines <2024>");
    // The stored list has no selection, so none is chosen after reading, although the list itself
    // is complete.
    EXPECT_EQ(b.simple->currentIndex(), -1);
    EXPECT_EQ(b.fixedList->currentIndex(), 2);
    EXPECT_EQ(b.check->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(b.label->text(), "0.95");
    EXPECT_TRUE(b.option->isChecked());
    EXPECT_EQ(b.chart->Chart().ColumnCount(), 2);
    EXPECT_EQ(b.chart->Chart().value(2, 1), 4.5);
    EXPECT_TRUE(b.chart->Chart().isNull(1, 1));
    ASSERT_EQ(b.listView->topLevelItemCount(), 1);
    EXPECT_EQ(b.listView->topLevelItem(0)->text(2), "Multiplication");
    EXPECT_EQ(b.listView->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(b.functions->property("Value").toString(), "<functions/>");
    EXPECT_EQ(b.state->state, "<rtchart id='9'/>");
    EXPECT_EQ(b.state->fills, 1);
    EXPECT_EQ(b.grid->item(0, 0)->text(), "kept");

    // A list view gets the stored items in addition to those it shows.
    params.ReadParams(*d, b.form);
    EXPECT_EQ(b.listView->topLevelItemCount(), 2);
}

// A text box of a real setting: typed in the user's locale, kept in the fixed
// form, shown again in the user's form.
TEST(ParamsSharedValues, RealTextBoxesTakeTheUsersFormAndKeepTheFixedOne)
{
    // The separator comes from the system's locale and not from the default one, so the expected
    // texts follow the machine the test runs on.
    const QString point = QLocale::system().decimalPoint();
    const auto user = [&](const char* fixed) { return QString::fromLatin1(fixed).replace('.', point); };
    struct Case {
        const char* typed;  // "." standing for the user's separator
        const char* field;
        const char* stored;
        const char* shown;  // after the run's value is read back
    } cases[] = {
        {"-0.5", "5", "-0.5", "-0.5"},
        {"1.5", "4", "1.5", "1.5"},
        {" 0.25 ", "5", "0.25", "0.25"},
        {"1e-3", "5", "0.001", "0.001"},
        {"1e", "5", "1e", "1e"},   // a number in the making stays as typed
        {"-", "5", "-", "-"},
        {"", "5", "", ""},
        {"0.5", "8", "0.5", "0.5"},  // a text setting is no number
    };
    ParamsShared params;
    // Types 4 and 5 are read as numbers: " 0.25 " loses its blanks and "1e-3" is stored as 0.001.
    // Text that does not parse, such as "1e" or "-", is stored as typed, so unfinished input is
    // not lost.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit box;
        bind(box, "set_ncs", "NClbound", c.field);
        // A setting of type 8 is text, so its point is neither turned into the user's separator
        // when typed nor expected to change when shown.
        const QString typed = QString::fromLatin1(c.field) == "8" ? QString::fromLatin1(c.typed) : user(c.typed);
        box.setText(typed);
        auto d = dictionary();
        params.UpdateAddParams(QList<QWidget*>{&box}, *d);
        EXPECT_EQ(stored(*d, "set_ncs#NClbound").toText(), c.stored);
        // Emptied first, so that the text compared below can only have come from the dictionary.
        box.clear();
        params.ReadParams(*d, QList<QWidget*>{&box});
        EXPECT_EQ(box.text(), QString::fromLatin1(c.field) == "8" ? QString::fromLatin1(c.shown) : user(c.shown));
    }
    // A run's number (a double, as a run file gives it) in the user's form.
    QLineEdit box;
    bind(box, "set_ff", "Threshold", "5");
    auto d = dictionary();
    // Here the dictionary holds a real double and not text, and the box must still show it with
    // the user's separator.
    params.AddUpdateParam("set_ff#Threshold", 0.4, 5, *d);
    params.ReadParams(*d, QList<QWidget*>{&box});
    EXPECT_EQ(box.text(), user("0.4"));
}

TEST(ParamsSharedValues, AddUpdateParamChecksTheKeyAndReplacesValueAndType)
{
    ParamsShared params;
    auto d = dictionary();
    std::string description;
    // A key needs a "#" between namespace and element. Without one the call raises 25474, puts the
    // rejected key into the description and adds nothing to the dictionary.
    EXPECT_EQ(qlmtest::errorNumber([&] { params.AddUpdateParam("set_gen", 1, 3, *d); }, &description), 25474);
    EXPECT_EQ(description, "Invalid key: set_gen");
    EXPECT_EQ(qlmtest::errorNumber([&] { params.AddUpdateParam("", 1, 3, *d); }, &description), 25474);
    EXPECT_EQ(description, "Invalid key: ");
    EXPECT_EQ(d->Count(), 0);

    // Only the first two parts of a key count: "#extra" is dropped, so the value is found under
    // set_gen#Genes.
    params.AddUpdateParam("set_gen#Genes#extra", std::string("3"), 8, *d);
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(stored(*d, "set_gen#Genes").toText(), "3");
    // The same key again replaces both the value and the type, here from text of type 8 to a
    // number of type 3, without adding an entry.
    params.AddUpdateParam("set_gen#Genes", 4, 3, *d);
    EXPECT_EQ(d->Count(), 1);
    EXPECT_EQ(stored(*d, "set_gen#Genes").toInt32(), 4);
    EXPECT_EQ(d->GetValue("set_gen#Genes").Type, 3);
}

TEST(ParamsSharedValues, SelectionsTextsAndMalformedTags)
{
    ParamsShared params;
    auto d = dictionary();
    QComboBox fixedList;
    bind(fixedList, "set_ff", "ErrorType", "3");
    fixedList.addItem("a", 3);
    fixedList.addItem("b", 4);
    // With nothing selected there is no entry data to store, and "-1" stands for that.
    fixedList.setCurrentIndex(-1);
    QList<QWidget*> controls{&fixedList};
    params.UpdateAddParams(controls, *d);
    EXPECT_EQ(stored(*d, "set_ff#ErrorType").toText(), "-1");

    fixedList.setCurrentIndex(1);
    params.ReadParams(*d, controls);  // -1 clears the selection
    EXPECT_EQ(fixedList.currentIndex(), -1);
    fixedList.setCurrentIndex(1);
    // A value that matches no entry leaves the current choice alone, unlike -1, which clears it.
    d->SetValueEx("set_ff#ErrorType", 3, "7");  // no entry has 7
    params.ReadParams(*d, controls);
    EXPECT_EQ(fixedList.currentIndex(), 1);
    // The match is on entry data and not on position: "3" is the data of the first entry, so index
    // 0 is chosen.
    d->SetValueEx("set_ff#ErrorType", 3, "3");
    params.ReadParams(*d, controls);
    EXPECT_EQ(fixedList.currentIndex(), 0);

    QLineEdit box;
    bind(box, "run_gen", "Notes", "8");
    QList<QWidget*> boxes{&box};
    // Text with bare line feeds is shown with CR LF line ends.
    d->SetValueEx("run_gen#Notes", 8, "a\nb");
    params.ReadParams(*d, boxes);
    EXPECT_EQ(box.text().toStdString(), "a\r\nb");
    // Text that already has a CR LF is left as it is, even the bare line feed before "c". Nothing
    // is converted twice, and "\r\r\n" cannot arise.
    d->SetValueEx("run_gen#Notes", 8, "a\r\nb\nc");
    params.ReadParams(*d, boxes);
    EXPECT_EQ(box.text().toStdString(), "a\r\nb\nc");

    // An option button with a two-part tag: skipped on reading, an error on storing.
    QRadioButton option;
    option.setProperty("Tag", "results;Mode");
    // The malformed option button comes first, so the box after it can be filled only if reading
    // skips the button and goes on.
    QList<QWidget*> options{&option, &box};
    d->SetValueEx("run_gen#Notes", 8, "after the option");
    params.ReadParams(*d, options);
    EXPECT_EQ(box.text(), "after the option");
    EXPECT_EQ(qlmtest::errorNumber([&] { params.UpdateAddParams(options, *d); }), 9);
}

TEST(ParamsSharedValues, AddParamsToRunAddsOnlyMissingKeys)
{
    ParamsShared params;
    auto d = dictionary();
    // The dictionary holds 9 while the box shows 2. AddParamsToRun must leave the 9, whereas
    // UpdateAddParams further down replaces it with "2".
    d->SetValueEx("set_gen#Genes", 3, 9);
    QLineEdit genes, head;
    bind(genes, "set_gen", "Genes", "3");
    bind(head, "set_gen", "Head", "3");
    genes.setText("2");
    head.setText("8");
    QRadioButton broken;
    broken.setProperty("Tag", "x;y");
    // The button with the two-part tag comes first and must be passed over without an error,
    // unlike in UpdateAddParams, which raises 9 for such a tag.
    params.AddParamsToRun(QList<QWidget*>{&broken, &genes, &head}, *d);
    EXPECT_EQ(stored(*d, "set_gen#Genes").toInt32(), 9);
    EXPECT_EQ(stored(*d, "set_gen#Head").toText(), "8");
    EXPECT_EQ(d->GetValue("set_gen#Head").Type, 3);

    // UpdateAddParams replaces, and adds what is missing.
    QCheckBox flag;
    bind(flag, "set_gen", "Flag", "x");  // a data type that is no number counts as 0
    params.UpdateAddParams(QList<QWidget*>{&genes, &flag}, *d);
    EXPECT_EQ(stored(*d, "set_gen#Genes").toText(), "2");
    // An unchecked box is stored as "0" and not left out, so its key exists afterwards.
    EXPECT_EQ(stored(*d, "set_gen#Flag").toText(), "0");
    EXPECT_EQ(d->GetValue("set_gen#Flag").Type, 0);
}

// The widgets are created in the order a, a1, b, a2. Since a's children are visited before its
// next sibling, a2 comes ahead of b although it was made later. The form itself is not in the
// list.
TEST(ParamsSharedValues, ControlsAreWalkedDepthFirstInTheOrderTheyWereAdded)
{
    QWidget form;
    auto* a = new QWidget(&form);
    a->setObjectName("a");
    auto* a1 = new QWidget(a);
    a1->setObjectName("a1");
    auto* b = new QWidget(&form);
    b->setObjectName("b");
    auto* a2 = new QWidget(a);
    a2->setObjectName("a2");
    QStringList names;
    for (auto* w : ParamsShared::Controls(form)) names << w->objectName();
    EXPECT_EQ(names.join(","), "a,a1,a2,b");
    (void)b;
}
