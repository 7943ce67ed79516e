#include "TAL4UtilitiesUI/ParamsShared.h"

#include "TALInterfaces/Controls.h"
#include "qlm/Error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <array>
#include <string_view>

namespace TAL4UtilitiesUI {

namespace {

bool oneOf(const std::string& name, std::initializer_list<std::string_view> names)
{
    for (auto n : names)
        if (name == n) return true;
    return false;
}

bool isPlainKind(const std::string& t) { return oneOf(t, {"TextBox", "ComboBox", "ListBox", "CheckBox", "Label"}); }
bool isTagListKind(const std::string& t)
{
    return oneOf(t, {"OptionButton", "MSChart", "MSFlexGrid", "ListView", "ctlFunctionList"});
}

std::string property(const QWidget& ctl, const char* name) { return ctl.property(name).toString().toStdString(); }
std::string trimmed(const QWidget& ctl, const char* name)
{
    return ctl.property(name).toString().trimmed().toStdString();
}

bool serializable(const QWidget& ctl) { return dynamic_cast<const TALInterfaces::ISimpleSerializable*>(&ctl); }

}  // namespace

std::string ControlTypeName(const QWidget& ctl)
{
    const QVariant name = ctl.property("typeName");
    if (name.isValid() && !name.toString().isEmpty()) return name.toString().toStdString();
    if (qobject_cast<const QLineEdit*>(&ctl) || qobject_cast<const QPlainTextEdit*>(&ctl) ||
        qobject_cast<const QTextEdit*>(&ctl))
        return "TextBox";
    if (qobject_cast<const QListWidget*>(&ctl)) return "ListBox";
    if (qobject_cast<const QComboBox*>(&ctl)) return "ComboBox";
    if (qobject_cast<const QCheckBox*>(&ctl)) return "CheckBox";
    if (qobject_cast<const QRadioButton*>(&ctl)) return "OptionButton";
    if (qobject_cast<const QLabel*>(&ctl)) return "Label";
    if (qobject_cast<const QTableWidget*>(&ctl)) return "MSFlexGrid";
    if (qobject_cast<const QTreeWidget*>(&ctl)) return "ListView";
    return ctl.metaObject()->className();
}

int ComboStyle(const QComboBox& cmb)
{
    const QVariant style = cmb.property("Style");
    if (style.isValid()) return style.toInt();
    return cmb.isEditable() ? 0 : 2;
}

bool ParamsShared::IsValid(const QWidget* pCtl) const
{
    if (!pCtl) return false;
    const std::string type = ControlTypeName(*pCtl);
    if (isPlainKind(type) && !trimmed(*pCtl, "Tag").empty() && !trimmed(*pCtl, "DataField").empty() &&
        !trimmed(*pCtl, "DataMember").empty())
        return true;
    if (isTagListKind(type)) {
        const std::string tag = property(*pCtl, "Tag");
        if (!tag.empty() && tag.find(';') != std::string::npos) return true;
    }
    return serializable(*pCtl);
}

ControlKey ParamsShared::KeyOf(const QWidget& pCtl) const
{
    const std::string type = ControlTypeName(pCtl);
    if (isPlainKind(type) || type == "Chart" || type == "SimpleBarChart")
        return {property(pCtl, "DataMember"), property(pCtl, "Tag")};
    if (isTagListKind(type)) {
        const QStringList parts = pCtl.property("Tag").toString().split(QLatin1Char(';'));
        if (parts.size() < 3)
            qlm::raise(qlm::errc::SubscriptOutOfRange, "TALUtilitiesUI::KeyOf", "Subscript out of range");
        return {parts[0].toStdString(), parts[2].toStdString()};
    }
    if (serializable(pCtl)) return {property(pCtl, "DataMember"), property(pCtl, "Tag")};
    return {};
}

}  // namespace TAL4UtilitiesUI
