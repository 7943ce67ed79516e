/*
 * Carries settings between the widgets of a form and a dictionary of typed values. A widget takes
 * part when its properties give it a key or when it implements the serialization interface; the
 * batch calls test that, derive the key and then read or write the widget. ReadControl and
 * WriteControl branch on the same type name, so a change to the stored form of one kind has to be
 * made in both. Charts, combo item lists and trees are stored as XML text, which is read back by
 * the position of attributes and children, so the order of writing is part of the format.
 */
#include "TAL4UtilitiesUI/ParamsShared.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TAL4Utilities/XMLShared.h"
#include "TALInterfaces/Controls.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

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

#include <pugixml.hpp>

#include <cmath>
#include <initializer_list>
#include <string_view>

namespace TAL4UtilitiesUI {

namespace {

constexpr std::int32_t kInvalidKey = 25474;
// A chart value equal to this is written as a gap even when the grid does not flag it as null.
constexpr double kGapValue = -3200000.0;
// Upper limit of rows in a restored chart; longer data is thinned to fit.
constexpr int kRestoredRows = 500;
// Two separate item-data roles let a tree cell carry a tag and a key beside the text it shows. The
// combo branches read their item data from the same role as the tag.
constexpr int kTagRole = Qt::UserRole;
constexpr int kKeyRole = Qt::UserRole + 1;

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

// A property that was not set on the widget gives empty text, which the callers treat as not
// bound.
std::string property(const QWidget& ctl, const char* name) { return ctl.property(name).toString().toStdString(); }
std::string trimmed(const QWidget& ctl, const char* name)
{
    return ctl.property(name).toString().trimmed().toStdString();
}

const TALInterfaces::ISimpleSerializable* serializableOf(const QWidget& ctl)
{
    // A cross-cast: the interface is not a base of QWidget, so whether it is there shows only at
    // run time. Null means the widget does not implement it.
    return dynamic_cast<const TALInterfaces::ISimpleSerializable*>(&ctl);
}
TALInterfaces::ISimpleSerializable* serializableOf(QWidget& ctl)
{
    return dynamic_cast<TALInterfaces::ISimpleSerializable*>(&ctl);
}

std::string toStd(const QString& s) { return s.toStdString(); }
QString toQt(const std::string& s) { return QString::fromStdString(s); }

// "&", "<" and ">" as entities: what the joined forms escape.
std::string escapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

TAL4Utilities::XMLShared& xmlShared()
{
    static TAL4Utilities::XMLShared shared;
    return shared;
}

bool loadXml(pugi::xml_document& doc, const std::string& text)
{
    if (text.empty()) return false;
    // The default parse flags drop text nodes made up of blanks alone, so line breaks between
    // elements do not shift the child positions the readers count on. A stored value of blanks
    // alone comes back empty for the same reason.
    return static_cast<bool>(doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
}

// The n-th attribute (1-based) of an element, or none.
pugi::xml_attribute attributeAt(const pugi::xml_node& node, int n)
{
    pugi::xml_attribute a = node.first_attribute();
    for (int i = 1; a && i < n; ++i) a = a.next_attribute();
    return a;
}

// The attribute is picked by position and its name is not looked at, so the writers must keep
// their attribute order. A missing attribute reads as empty text.
std::string attributeText(const pugi::xml_node& node, int n) { return attributeAt(node, n).value(); }

// A whole number of the stored text; 13 when it is none or leaves the range.
std::int64_t wholeNumber(const std::string& text, std::int64_t low, std::int64_t high)
{
    const auto number = qlm::number::parse(text);
    if (!number || !std::isfinite(*number))
        qlm::raise(qlm::errc::TypeMismatch, "TALUtilitiesUI::ChartFromXml", "Type mismatch: \"" + qlm::outsideText(text) + "\"");
    // Rounding comes before the range test: with a lower bound of 1, "0.6" becomes 1 and passes,
    // while "0.5" goes to the even 0 and raises.
    const double rounded = qlm::roundHalfEven(*number);
    if (rounded < static_cast<double>(low) || rounded > static_cast<double>(high))
        qlm::raise(qlm::errc::Overflow, "TALUtilitiesUI::ChartFromXml", "Overflow: \"" + qlm::outsideText(text) + "\"");
    return static_cast<std::int64_t>(rounded);
}

// A stored number: in the user's locale when it holds a comma, else in the
// fixed form; 13 when it is none.
double storedNumber(const std::string& text)
{
    std::optional<double> number;
    if (text.find(',') != std::string::npos)
        number = parseUserNumber(text);
    else
        number = qlm::number::parse(text);
    if (!number)
        qlm::raise(qlm::errc::TypeMismatch, "TALUtilitiesUI::ChartFromXml", "Type mismatch: \"" + qlm::outsideText(text) + "\"");
    return *number;
}

bool storedBool(const std::string& text) { return qlm::Variant(text).toBool(); }

// A text box bound with a real type code (4, 5) holds a number as the user
// reads and types it, in the user's locale; the run keeps it in the fixed
// form that run files use.
bool holdsReal(const QWidget& ctl)
{
    const QString code = ctl.property("DataField").toString().trimmed();
    return code == QLatin1String("4") || code == QLatin1String("5");
}

// The typed text as the run keeps it: a number of the user's locale in the
// fixed form; anything else (a number in the making such as "1e" or "-", a
// number already in the fixed form) as it stands.
std::string storedFromTyped(const std::string& text)
{
    if (const auto value = parseUserNumber(text)) return qlm::number::toText(*value);
    return text;
}

ChartControl::ChartModel* chartOf(QWidget& ctl)
{
    // The typeName property can call a widget MSChart although its class is another, so this may
    // be null and callers have to test it.
    if (auto* chart = qobject_cast<ChartControl::DataChart*>(&ctl)) return &chart->Chart();
    return nullptr;
}

QString textOf(const QWidget& ctl)
{
    // The editors and the list widget have no Qt property "text", so they need branches of their
    // own; a label or another widget is served by the property at the end. A list without a
    // current item reads as empty text.
    if (auto* line = qobject_cast<const QLineEdit*>(&ctl)) return line->text();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(&ctl)) return plain->toPlainText();
    if (auto* rich = qobject_cast<const QTextEdit*>(&ctl)) return rich->toPlainText();
    if (auto* list = qobject_cast<const QListWidget*>(&ctl)) return list->currentItem() ? list->currentItem()->text() : QString();
    return ctl.property("text").toString();
}

void setTextOf(QWidget& ctl, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(&ctl)) return line->setText(text);
    // The multi-line editors keep their lines as paragraphs: a CR LF pair is one break.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(&ctl)) return plain->setPlainText(QString(text).replace("\r\n", "\n"));
    if (auto* rich = qobject_cast<QTextEdit*>(&ctl)) return rich->setPlainText(QString(text).replace("\r\n", "\n"));
    if (auto* list = qobject_cast<QListWidget*>(&ctl)) {
        // Text that matches no item clears the current item, and of several equal items the first
        // is taken.
        const auto found = list->findItems(text, Qt::MatchExactly);
        list->setCurrentItem(found.isEmpty() ? nullptr : found.front());
        return;
    }
    ctl.setProperty("text", text);
}

void collect(const QObject& parent, QList<QWidget*>& out)
{
    for (QObject* child : parent.children()) {
        // A parent comes before its descendants, and the descent also passes through children that
        // are not widgets, so widgets below a plain QObject are found too.
        if (auto* w = qobject_cast<QWidget*>(child)) out.append(w);
        collect(*child, out);
    }
}

}  // namespace

std::string ControlTypeName(const QWidget& ctl)
{
    // A non-empty typeName property overrides the class, so a line edit with typeName "Label" is
    // handled as a Label throughout. Without it, subclasses count as their base kind because
    // qobject_cast accepts them, and a class not listed here answers its own class name.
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
    if (qobject_cast<const ChartControl::DataChart*>(&ctl)) return "MSChart";
    if (qobject_cast<const QTableWidget*>(&ctl)) return "MSFlexGrid";
    if (qobject_cast<const QTreeWidget*>(&ctl)) return "ListView";
    return ctl.metaObject()->className();
}

int ComboStyle(const QComboBox& cmb)
{
    // The style decides what a combo stores: 1 stands for its whole item list, 2 for the data of
    // the chosen item, and other values for the shown text. Without the property the result is 0
    // or 2, so style 1 has to be set explicitly.
    const QVariant style = cmb.property("Style");
    if (style.isValid()) return style.toInt();
    return cmb.isEditable() ? 0 : 2;
}

// ---- binding

bool ParamsShared::IsValid(const QWidget* pCtl) const
{
    if (!pCtl) return false;
    const std::string type = ControlTypeName(*pCtl);
    // Plain kinds need all three properties, and blanks count as missing. A plain kind that fails
    // here can still be accepted by the interface test at the end.
    if (isPlainKind(type) && !trimmed(*pCtl, "Tag").empty() && !trimmed(*pCtl, "DataField").empty() &&
        !trimmed(*pCtl, "DataMember").empty())
        return true;
    if (isTagListKind(type)) {
        const std::string tag = property(*pCtl, "Tag");
        if (!tag.empty() && tag.find(';') != std::string::npos) return true;
    }
    return serializableOf(*pCtl) != nullptr;
}

ControlKey ParamsShared::KeyOf(const QWidget& pCtl) const
{
    const std::string type = ControlTypeName(pCtl);
    if (isPlainKind(type) || type == "Chart" || type == "SimpleBarChart")
        return {property(pCtl, "DataMember"), property(pCtl, "Tag")};
    if (isTagListKind(type)) {
        // The first and third parts make the key: "A;B;C" gives namespace A and element C, and B
        // is not used here. IsValid asks for just one semicolon, so "A;B" passes there and raises
        // here.
        const QStringList parts = pCtl.property("Tag").toString().split(QLatin1Char(';'));
        if (parts.size() < 3)
            qlm::raise(qlm::errc::SubscriptOutOfRange, "TALUtilitiesUI::KeyOf", "Subscript out of range");
        return {parts[0].toStdString(), parts[2].toStdString()};
    }
    if (serializableOf(pCtl)) return {property(pCtl, "DataMember"), property(pCtl, "Tag")};
    // Not reached for a widget that IsValid accepted, since each of its three ways in has a branch
    // above.
    return {};
}

QList<QWidget*> ParamsShared::Controls(const QWidget& pForm)
{
    QList<QWidget*> out;
    collect(pForm, out);
    return out;
}

void ParamsShared::AddUpdateParam(const std::string& pKey, const qlm::Variant& pValue, std::int16_t pDataType,
                                  TALInterfaces::IDictionary& pDict)
{
    const auto hash = pKey.find('#');
    if (pKey.empty() || hash == std::string::npos)
        qlm::raise(kInvalidKey, "TALUtilitiesUI::AddUpdateParam", "Invalid key: " + pKey);
    // The lookup uses the key exactly as given; splitting it into namespace and element is needed
    // only for a new entry.
    if (pDict.FindOrdinal(pKey)) {
        pDict.SetValueEx(pKey, pDataType, pValue);
        return;
    }
    const auto next = pKey.find('#', hash + 1);
    // Takes the text between the first and second hash, or up to the end if there is one hash. For
    // "A#B#C" the hashes are at 1 and 3, so one character from position 2 gives B, and the entry
    // is created under A and B.
    const std::string element = pKey.substr(hash + 1, next == std::string::npos ? std::string::npos : next - hash - 1);
    pDict.Add(pDict.CreateKey(pKey.substr(0, hash), element), {pValue, pDataType});
}

qlm::Variant ParamsShared::ReadControl(QWidget& pCtl) const
{
    const std::string type = ControlTypeName(pCtl);
    // Has to come before the general text branch, which would store the number in the user's
    // notation instead of the fixed form.
    if (type == "TextBox" && holdsReal(pCtl)) return storedFromTyped(toStd(textOf(pCtl)));
    if (type == "TextBox" || type == "ListBox" || type == "Label") return toStd(textOf(pCtl));
    if (type == "ComboBox") {
        auto* combo = qobject_cast<QComboBox*>(&pCtl);
        if (!combo) return toStd(textOf(pCtl));
        switch (ComboStyle(*combo)) {
        case 1: return ListItemsToXml(*combo);
        case 2:
            // No selection is stored as "-1", which WriteControl turns back into no selection.
            if (combo->currentIndex() < 0) return std::string("-1");
            return toStd(combo->currentData(Qt::UserRole).toString());
        default: return toStd(combo->currentText());
        }
    }
    if (type == "CheckBox") {
        auto* box = qobject_cast<QCheckBox*>(&pCtl);
        if (!box) return std::string("0");
        // 0 unchecked, 1 checked, 2 partly checked (grayed).
        return std::string(box->checkState() == Qt::Checked ? "1" : box->checkState() == Qt::PartiallyChecked ? "2" : "0");
    }
    if (type == "OptionButton") {
        auto* option = qobject_cast<QRadioButton*>(&pCtl);
        return std::string(option && option->isChecked() ? "1" : "0");
    }
    if (type == "MSChart") {
        if (auto* chart = chartOf(pCtl)) return ChartToXml(*chart);
        return std::string();
    }
    // A grid stores empty text and WriteControl ignores grids, so its contents do not travel
    // through the dictionary.
    if (type == "MSFlexGrid") return std::string();
    if (type == "ListView") {
        if (auto* list = qobject_cast<QTreeWidget*>(&pCtl)) return FunctionListToXml(*list, toStd(pCtl.objectName()));
        return std::string();
    }
    if (type == "ctlFunctionList") {
        const QVariant value = pCtl.property("Value");
        // Raises 438 when the widget has no Value property. In the batch calls valueRecord catches
        // this and stores an empty value.
        if (!value.isValid())
            qlm::raise(438, "TALUtilitiesUI::UpdateAddParams", "Object doesn't support this property or method");
        return toStd(value.toString());
    }
    if (auto* object = serializableOf(pCtl)) return object->ToString();
    return std::string();
}

void ParamsShared::WriteControl(QWidget& pCtl, const qlm::Variant& pValue) const
{
    const std::string type = ControlTypeName(pCtl);
    // An empty or non-numeric value falls through to the plain text branch, so unfinished input
    // such as "1e" returns as it was stored.
    if (type == "TextBox" && holdsReal(pCtl) && !pValue.isEmpty() && pValue.isNumeric()) {
        // A stored number in the user's form, as the user types it.
        setTextOf(pCtl, toQt(formatUserNumber(pValue.toDouble())));
        return;
    }
    if (type == "TextBox" || type == "ListBox") {
        std::string text = pValue.toText();
        text = xmlShared().XmlTextToVbStr(text);
        setTextOf(pCtl, toQt(text));
        return;
    }
    if (type == "Label") return setTextOf(pCtl, toQt(pValue.toText()));
    if (type == "ComboBox") {
        auto* combo = qobject_cast<QComboBox*>(&pCtl);
        if (!combo) return setTextOf(pCtl, toQt(pValue.toText()));
        const std::string text = pValue.toText();
        switch (ComboStyle(*combo)) {
        case 1: ListItemsFromXml(text, *combo); return;
        case 2: {
            // Empty text and -1 both mean no selection, which differs from a number that matches
            // no item: that leaves the selection as it is.
            if (text.empty() || pValue.toInt16() == -1) {
                combo->setCurrentIndex(-1);
                return;
            }
            const std::int16_t wanted = pValue.toInt16();
            for (int i = 0; i < combo->count(); ++i) {
                const QVariant data = combo->itemData(i, Qt::UserRole);
                bool ok = false;
                const int itemData = data.toInt(&ok);
                // The ok flag matters because toInt answers 0 for missing or non-numeric data;
                // without it, a stored 0 would select such an item.
                if (ok && itemData == wanted) {
                    combo->setCurrentIndex(i);
                    return;
                }
            }
            return;  // no match: the selection stays
        }
        default:
            // An editable combo takes free text. A fixed one looks for the item with that text,
            // and since findText answers -1 when there is none, unknown text clears the selection.
            if (combo->isEditable())
                combo->setEditText(toQt(text));
            else
                combo->setCurrentIndex(combo->findText(toQt(text)));
            return;
        }
    }
    if (type == "CheckBox") {
        auto* box = qobject_cast<QCheckBox*>(&pCtl);
        if (!box) return;
        const std::int16_t state = pValue.toInt16();
        if (state < 0 || state > 2) qlm::raise(380, "TALUtilitiesUI::ReadParams", "Invalid property value");
        if (state == 2) box->setTristate(true);
        box->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        return;
    }
    if (type == "OptionButton") {
        if (auto* option = qobject_cast<QRadioButton*>(&pCtl)) {
            // Text that is no number counts as off instead of raising.
            bool one = false;
            try {
                one = pValue.toDouble() == 1.0;
            } catch (const qlm::Error&) {
                one = false;
            }
            // Qt does not let the checked button of an exclusive group be switched off directly;
            // it goes off when another button of the group is switched on.
            option->setChecked(one);
        }
        return;
    }
    if (type == "MSChart") {
        if (auto* chart = chartOf(pCtl)) ChartFromXml(pValue, *chart);
        return;
    }
    if (type == "MSFlexGrid") return;
    if (type == "ListView") {
        // An empty value leaves the tree untouched, whereas the text branches above would write an
        // empty value as text.
        if (pValue.isEmpty()) return;
        if (auto* list = qobject_cast<QTreeWidget*>(&pCtl)) FunctionListFromXml(pValue.toText(), *list);
        return;
    }
    if (type == "ctlFunctionList") {
        pCtl.setProperty("Value", toQt(pValue.toText()));
        return;
    }
    if (auto* object = serializableOf(pCtl)) {
        if (pValue.isEmpty()) return;
        object->FromString(pValue.toText());
        // Fill runs after FromString so that it works on the state just loaded.
        if (auto* instrumented = dynamic_cast<TALInterfaces::IInstrumented*>(&pCtl)) instrumented->Fill();
    }
}

namespace {

TALInterfaces::DictionaryValue valueRecord(const ParamsShared& params, QWidget& ctl)
{
    TALInterfaces::DictionaryValue record;
    // Type and value are guarded separately, so an unreadable type code becomes 0 without losing
    // the value. A failing read still produces a record, with an empty value, and the caller
    // stores it under the widget's key.
    try {
        record.Type = qlm::Variant(ctl.property("DataField").toString().toStdString()).toInt16();
    } catch (const qlm::Error&) {
        record.Type = 0;
    }
    try {
        record.Value = params.ReadControl(ctl);
    } catch (const std::exception&) {
        record.Value = qlm::Variant();
    }
    return record;
}

}  // namespace

void ParamsShared::UpdateAddParams(const QList<QWidget*>& pCtls, TALInterfaces::IDictionary& pDic)
{
    for (QWidget* ctl : pCtls) {
        if (!IsValid(ctl)) continue;
        // Not guarded, unlike in the two other walks: a malformed tag raises out of the loop, and
        // the controls before it have already been stored.
        const ControlKey key = KeyOf(*ctl);
        pDic.SetValue(pDic.CreateKey(key.Namespace, key.Element), valueRecord(*this, *ctl));
    }
}

void ParamsShared::UpdateAddParams(const QWidget& pForm, TALInterfaces::IDictionary& pDic)
{
    UpdateAddParams(Controls(pForm), pDic);
}

void ParamsShared::AddParamsToRun(const QList<QWidget*>& pCtls, TALInterfaces::IDictionary& pDict)
{
    for (QWidget* ctl : pCtls) {
        if (!IsValid(ctl)) continue;
        try {
            const ControlKey key = KeyOf(*ctl);
            // Adds instead of setting, and so depends on Add raising for a key that is already
            // there.
            pDict.Add(pDict.CreateKey(key.Namespace, key.Element), valueRecord(*this, *ctl));
        } catch (const std::exception&) {
            // an existing key keeps its value; a malformed tag is skipped
        }
    }
}

void ParamsShared::AddParamsToRun(const QWidget& pForm, TALInterfaces::IDictionary& pDict)
{
    AddParamsToRun(Controls(pForm), pDict);
}

void ParamsShared::ReadParams(TALInterfaces::IDictionary& pRun, const QList<QWidget*>& pCtls)
{
    for (QWidget* ctl : pCtls) {
        if (!IsValid(ctl)) continue;
        try {
            const ControlKey key = KeyOf(*ctl);
            // Find also positions the dictionary on the entry, and Value on the next line reads
            // from that position, so no other lookup may come between them. A key that is not
            // found leaves the control as it was.
            if (!pRun.Find(pRun.CreateKey(key.Namespace, key.Element))) continue;
            WriteControl(*ctl, pRun.Value().Value);
        } catch (const std::exception&) {
            // this control keeps what it showed; the walk goes on
        }
    }
}

void ParamsShared::ReadParams(TALInterfaces::IDictionary& pRun, const QWidget& pForm)
{
    ReadParams(pRun, Controls(pForm));
}

// ---- control-state forms

std::string ParamsShared::ChartToXml(const ChartControl::ChartModel& chart)
{
    const int columns = chart.ColumnCount();
    std::string labels;
    for (int i = 1; i <= columns; ++i)
        labels += "<label ix='" + std::to_string(i) + "'>" + escapeText(toStd(chart.columnLabelAt(i))) + "</label>";
    std::string out = "<chart columns='" + std::to_string(columns) + "' " + " rows='" +
                      std::to_string(chart.RowCount()) + "'>";
    // The labels come first and the columns follow in order; ChartFromXml finds the data by these
    // child positions.
    out += "<labels>" + labels + "</labels>";
    const auto& grid = chart.DataGrid();
    for (int i = 1; i <= grid.ColumnCount(); ++i) {
        const bool hidden = chart.Plot().SeriesCollection(i).SeriesPosition.Hidden;
        out += "<col id='" + std::to_string(i) + "' hidden='" + (hidden ? "True" : "False") + "'>";
        for (int j = 1; j <= grid.RowCount(); ++j) {
            double value = kGapValue;
            // Starts as null, so a cell counts as a gap unless GetData says otherwise.
            std::int16_t null = 1;
            grid.GetData(j, i, value, null);
            // A gap keeps its row: an empty value, read back as a null point.
            if (null || value == kGapValue)
                out += "<r></r>";
            else
                out += "<r>" + qlm::number::toText(value) + "</r>";
        }
        out += "</col>";
    }
    out += "</chart>";
    return out;
}

void ParamsShared::ChartFromXml(const qlm::Variant& value, ChartControl::ChartModel& chart)
{
    // Missing or unparsable text leaves the chart as it was. Later errors do not: a bad number
    // further down raises after parts of the chart have changed.
    if (value.isEmpty() || value.isNull()) return;
    const std::string text = value.toText();
    pugi::xml_document doc;
    if (!loadXml(doc, text)) return;
    const pugi::xml_node root = doc.document_element();
    if (!root) return;

    const auto columns = static_cast<int>(wholeNumber(attributeText(root, 1), 0, ChartControl::kMaxCount));
    const auto storedRows = wholeNumber(attributeText(root, 2), 0, INT32_MAX);
    chart.setColumnCount(columns);

    const pugi::xml_node first = root.first_child();
    if (first && std::string_view(first.name()) == "labels") {
        for (const pugi::xml_node label : first.children()) {
            // setColumn chooses the column that the following setColumnLabel call names.
            chart.setColumn(static_cast<int>(wholeNumber(attributeText(label, 1), 1, ChartControl::kMaxCount)));
            chart.setColumnLabel(toQt(label.child_value()));
        }
    }
    pugi::xml_node col = first;
    while (col && std::string_view(col.name()) != "col") col = col.next_sibling();
    for (; col; col = col.next_sibling()) {
        const int series = static_cast<int>(wholeNumber(attributeText(col, 1), 1, ChartControl::kMaxCount));
        chart.Plot().SeriesCollection(series).SeriesPosition.Hidden = storedBool(attributeText(col, 2));
    }

    // The data of the first three columns, from the root's second to fourth child.
    pugi::xml_node cursors[3];
    {
        pugi::xml_node child = root.first_child();
        // The first child holds the labels and is skipped. A column that is missing or has no rows
        // leaves its cursor null, and the loops below pass over it.
        for (int n = 1; child && n <= 4; ++n, child = child.next_sibling())
            if (n >= 2) cursors[n - 2] = child.first_child();
    }

    chart.setRowCount(kRestoredRows);
    const double r = static_cast<double>(storedRows);
    std::int64_t step = 1;
    std::int64_t rows = storedRows;
    if (storedRows > kRestoredRows) {
        // Thinning keeps one row out of each group of step. For 1200 rows, 1200 / 500 + 1 is 3.4,
        // so step is 3; 1200 / 3 is 400 with remainder 0, which reserves 401 rows. The loop then
        // fills 400 of them from stored rows 0, 3, 6 and so on up to 1197.
        step = static_cast<std::int64_t>(qlm::roundHalfEven(r / kRestoredRows + 1));
        const double s = static_cast<double>(step);
        rows = r / s >= kRestoredRows
                   ? kRestoredRows
                   : static_cast<std::int64_t>(qlm::roundHalfEven(r / s + static_cast<double>(storedRows % step) + 1));
    }
    // Capped once more, because adding the remainder and 1 can lift the estimate above the limit.
    chart.setRowCount(static_cast<int>(std::min<std::int64_t>(rows, kRestoredRows)));

    int row = 1;
    auto& grid = chart.DataGrid();
    const auto anyLeft = [&] { return cursors[0] || cursors[1] || cursors[2]; };
    // Noted before the cursors move, so the loop can tell data that has run out from a chart that
    // held none.
    const bool hasData = anyLeft();
    for (std::int64_t k = 0; k <= storedRows; k += step) {
        if (row > chart.RowCount()) break;
        // The stored values ran out (k reaches R itself, one past the last).
        if (hasData && !anyLeft()) break;
        for (int c = 0; c < 3; ++c) {
            if (!cursors[c]) continue;
            const std::string cell = cursors[c].child_value();
            // An empty cell is written with the null flag set; its 0.0 is only a filler.
            if (cell.empty())
                grid.SetData(row, c + 1, 0.0, 1);
            else
                grid.SetData(row, c + 1, storedNumber(cell), 0);
        }
        ++row;
        // A kept row stands for `step` stored rows, so the thinned chart spans them all.
        for (std::int64_t m = 0; m < step; ++m)
            for (auto& cursor : cursors)
                if (cursor) cursor = cursor.next_sibling();
    }
    // row is one past the last row filled, so this cuts off rows that were reserved by the
    // estimate but not used.
    chart.setRowCount(row - 1);
}

std::string ParamsShared::ListItemsToXml(const QComboBox& combo)
{
    std::string out;
    // The result is a run of sibling elements without a common root. Only the item text is read
    // back; item data is not stored, and the ids are ignored.
    for (int i = 0; i < combo.count(); ++i)
        out += "<item id='" + std::to_string(i + 1) + "'>" + escapeText(toStd(combo.itemText(i))) + "</item>";
    return out;
}

void ParamsShared::ListItemsFromXml(const std::string& text, QComboBox& combo)
{
    // Cleared before parsing, so empty or malformed text leaves an empty combo, not the former
    // items.
    combo.clear();
    if (text.empty()) return;
    pugi::xml_document doc;
    // The stored fragment has no single root, so one is put around it to make its items children
    // of one document element.
    if (!loadXml(doc, "<r>" + text + "</r>")) return;
    for (const pugi::xml_node item : doc.document_element().children()) combo.addItem(toQt(item.child_value()));
    // Qt selects the first item added to an empty combo; this takes that selection back.
    combo.setCurrentIndex(-1);
}

std::string ParamsShared::FunctionListToXml(const QTreeWidget& listView, const std::string& rootName)
{
    auto& xml = xmlShared();
    pugi::xml_document doc;
    // A tree without an object name gets a fixed root name. The reader does not look at the name,
    // so renaming the widget does not break stored text.
    pugi::xml_node root = doc.append_child(rootName.empty() ? "ListView" : rootName.c_str());
    for (int i = 0; i < listView.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* li = listView.topLevelItem(i);
        // Built inside the same document as the root because pugixml moves nodes only within one
        // document.
        pugi::xml_node item = xml.CreateNode(doc, "item", toStd(li->data(0, kTagRole).toString()));
        // Weight and then selected: the reader takes them as attributes one and two.
        xml.AddAttribute(doc, item, "weight", toStd(li->text(0)));
        xml.AddAttribute(doc, item, "selected", li->checkState(0) == Qt::Checked ? "True" : "False");
        for (int k = 1; k < li->columnCount(); ++k) {
            pugi::xml_node sub = xml.CreateNode(doc, "item", toStd(li->data(k, kTagRole).toString()));
            // Name and then key, read back by position like the pair above.
            xml.AddAttribute(doc, sub, "name", toStd(li->text(k)));
            xml.AddAttribute(doc, sub, "key", toStd(li->data(k, kKeyRole).toString()));
            item.append_move(sub);
        }
        root.append_move(item);
    }
    struct Writer : pugi::xml_writer {
        std::string out;
        // pugixml may deliver the output in several chunks, so they are appended.
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.out;
}

void ParamsShared::FunctionListFromXml(const std::string& text, QTreeWidget& listView)
{
    pugi::xml_document doc;
    if (!loadXml(doc, text)) return;
    for (const pugi::xml_node element : doc.document_element().children()) {
        if (element.type() != pugi::node_element) continue;
        // Giving the tree as parent appends the row. Rows already there stay, so a caller who
        // wants a replacement has to clear the tree first.
        auto* item = new QTreeWidgetItem(&listView);
        item->setText(0, toQt(attributeText(element, 1)));
        item->setData(0, kTagRole, toQt(element.child_value()));
        const std::string selected = attributeText(element, 2);
        // Without the attribute the row is unchecked, and storedBool is not asked to read empty
        // text.
        item->setCheckState(0, !selected.empty() && storedBool(selected) ? Qt::Checked : Qt::Unchecked);
        int column = 1;
        for (const pugi::xml_node sub : element.children()) {
            // The row's own tag is a text node among these children and must not take up a column;
            // the sub-elements fill the columns from 1, since column 0 belongs to the row itself.
            if (sub.type() != pugi::node_element) continue;
            item->setText(column, toQt(attributeText(sub, 1)));
            item->setData(column, kKeyRole, toQt(attributeText(sub, 2)));
            item->setData(column, kTagRole, toQt(sub.child_value()));
            ++column;
        }
    }
}

}  // namespace TAL4UtilitiesUI
