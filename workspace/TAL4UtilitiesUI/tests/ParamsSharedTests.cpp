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

struct Serializable : QWidget, TALInterfaces::ISimpleSerializable {
    std::string ToString() const override { return {}; }
    void FromString(const std::string&) override {}
    bool IsTypeOf(const std::string&) const override { return true; }
};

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
    cases[9].ctl->setProperty("typeName", "ctlFunctionList");
    EXPECT_EQ(ControlTypeName(*cases[9].ctl), "ctlFunctionList");
}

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
    option.setProperty("Tag", "results_status;test_Mode");
    try {
        params.KeyOf(option);
        ADD_FAILURE() << "a tag of two parts has no key";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 9);
    }
    QPushButton other;
    EXPECT_TRUE(params.KeyOf(other).Namespace.empty());

    QComboBox combo;
    EXPECT_EQ(ComboStyle(combo), 2);
    combo.setEditable(true);
    EXPECT_EQ(ComboStyle(combo), 0);
    combo.setProperty("Style", 1);
    EXPECT_EQ(ComboStyle(combo), 1);
}
