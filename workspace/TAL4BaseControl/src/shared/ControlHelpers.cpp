/*
 * Carries values between Qt widgets and the run, registry, settings and folders behind them.
 * Control binding rewrites the key stored on each widget, the grid readers turn cell text into
 * numbers, and the combo filler takes its rule from the combo's style. Folder lookup goes from a
 * replaceable query to the platform folder and then to the data path, while the data file check
 * compares a run's paths with the disk. The parameter store, registry access and folder query are
 * function statics, so callers share one instance of each.
 */
#include "TAL4BaseControl/shared/ControlHelpers.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "qlm/Error.h"
#include "qlm/Variant.h"

#include <QComboBox>
#include <QDir>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableWidget>

#include <cmath>
#include <limits>
#include <optional>
#include <pugixml.hpp>

namespace TAL4BaseControl {

namespace {

constexpr const char* Source = "GenericUIHelpers";

TAL4UtilitiesUI::ParamsShared& params()
{
    static TAL4UtilitiesUI::ParamsShared value;
    return value;
}

TAL4Utilities::RegistryShared& registry()
{
    static TAL4Utilities::RegistryShared value;
    return value;
}

// Types whose binding goes into the DataMember and Tag properties as they are. OptionButton and
// MSChart are absent because BindControls has to merge their key into a Tag that also holds other
// fields.
bool isPlainWritten(const std::string& type)
{
    return type == "TextBox" || type == "ListBox" || type == "ComboBox" || type == "CheckBox" || type == "Label";
}

// Rounds half to even before the range check, so 32767.4 passes as 32767 while 32767.5 becomes
// 32768 and raises Overflow. The test is written as a negated "in range" so that NaN, which fails
// every comparison, raises as well.
std::int16_t toInt16(double value)
{
    const double r = qlm::roundHalfEven(value);
    if (!(r >= std::numeric_limits<std::int16_t>::min() && r <= std::numeric_limits<std::int16_t>::max()))
        qlm::raise(qlm::errc::Overflow, Source, "Overflow");
    return static_cast<std::int16_t>(r);
}

std::optional<double> cellNumber(const QTableWidget& grid, std::int32_t row, std::int32_t column)
{
    return TAL4UtilitiesUI::parseUserNumber(Grid::TextMatrix(grid, row, column));
}

std::function<std::string()>& documentsQuery()
{
    static std::function<std::string()> query;
    return query;
}

std::string platformDocuments()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

// Strips any run of slashes or backslashes from the end but stops at one character, so "/" stays
// the root instead of becoming empty.
std::string withoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

// An empty folder gives the bare name, not "/name", which would point at the root. A separator
// already at the end, of either kind, is not doubled.
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// The text of a node and everything below it.
std::string innerText(const pugi::xml_node& node)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
    std::string text;
    for (const auto& child : node.children()) text += innerText(child);
    return text;
}

}  // namespace

namespace DataBindingHelpers {

// Gives every known descendant of the container a new key prefix and writes the key back to the
// widget. Widgets the shared parameter object does not accept are passed over, and so are types
// outside the two groups below, even though a key is built for them.
void BindControls(const std::string& prefix, QWidget& controls)
{
    for (QWidget* ctl : controls.findChildren<QWidget*>()) {
        if (!params().IsValid(ctl)) continue;
        const std::string type = TAL4UtilitiesUI::ControlTypeName(*ctl);
        TAL4UtilitiesUI::ControlKey key = params().KeyOf(*ctl);
        // Only the part up to the first underscore is replaced. With prefix "New", "Old_Head"
        // becomes "New_Head", "A_B_C" becomes "New_B_C", and "Head" without an underscore becomes
        // "New_Head".
        if (const auto pos = key.Element.find('_'); pos != std::string::npos) key.Element.erase(0, pos + 1);
        key.Element = prefix + "_" + key.Element;
        if (isPlainWritten(type)) {
            ctl->setProperty("DataMember", QString::fromStdString(key.Namespace));
            ctl->setProperty("Tag", QString::fromStdString(key.Element));
        } else if (type == "OptionButton" || type == "MSChart") {
            // The Tag of these types is a semicolon list in which field 0 is the namespace and
            // field 2 the element. The list is split and joined again so that the other fields
            // survive.
            QStringList parts = ctl->property("Tag").toString().split(QLatin1Char(';'));
            parts[0] = QString::fromStdString(key.Namespace);
            parts[2] = QString::fromStdString(key.Element);
            ctl->setProperty("Tag", parts.join(QLatin1Char(';')));
        }
    }
}

}  // namespace DataBindingHelpers

namespace shFolderWrapper {

// A stored LASTPATH wins and is returned exactly as it was saved; fileName matters only for the
// fallback in the documents folder.
std::string GetLastPath(const std::string& fileName)
{
    const std::string stored = registry().RegGetSetting("Folders", "LASTPATH");
    if (!stored.empty()) return stored;
    return GetDocumentsFolder() + "/" + fileName;
}

// Reports failure as an empty string and does not throw. If the query itself throws, the result is
// empty at once; only an empty or nonexistent folder leads on to the data path. Both results lose
// their trailing separators, so callers add their own.
std::string GetDocumentsFolder()
{
    std::string folder;
    try {
        folder = documentsQuery() ? documentsQuery()() : platformDocuments();
    } catch (...) {
        return {};
    }
    if (folder.empty() || !QDir(QString::fromStdString(folder)).exists()) {
        try {
            return withoutTrailingSeparator(Utility::LocationsHelper().DataPath());
        } catch (...) {
            return {};
        }
    }
    return withoutTrailingSeparator(folder);
}

// Passing an empty function brings back the platform lookup, since GetDocumentsFolder tests the
// stored query before calling it.
void setDocumentsQuery(std::function<std::string()> query) { documentsQuery() = std::move(query); }

}  // namespace shFolderWrapper

namespace FileHelpers {

// Set type 1 means training, and every other value is handled as testing. The user sees the
// message only after both places have been tried.
bool FindDataFiles(TAL4objs::Run& run, std::int32_t setType)
{
    const bool training = setType == 1;
    const std::string key = training ? "data#train_Path" : "data#test_Path";
    const std::string name = training ? "training" : "testing";
    auto& files = Utility::FileHelper();
    const std::string path = RunHelper::GetRunParameter(key, run, 0).toText();
    if (files.FileExists(path)) return true;
    const std::string fileName = files.GetFileName(path);
    const std::string workPath = RunHelper::GetRunParameter("data#WorkPath", run, "").toText();
    // The second place is the run's work folder, searched for the same file name. A hit there
    // returns true but leaves the stored path as it was, so true does not mean that the stored
    // path itself exists.
    if (!fileName.empty() && files.FileExists(joinPath(workPath, fileName))) return true;
    TAL4Utilities::messageDisplay()->Show("The " + name + " data file cannot be found.\n\n" +
                                              "Please move it to its original location or to the folder of the "
                                              "run file.",
                                          TAL4Utilities::mb::Exclamation | TAL4Utilities::mb::OkOnly, "");
    return false;
}

}  // namespace FileHelpers

namespace GenericUIHelpers {

// Reading stops at the first cell that is no number, and the rest of the array stays 0. Cells "3",
// "x", "5" give 3, 0, 0. The array still has count entries, or none if count is negative.
void GridColumnToArray(const QTableWidget& grid, std::int32_t column, std::int32_t firstRow, std::int32_t count,
                       std::vector<double>& values)
{
    values.assign(count > 0 ? static_cast<std::size_t>(count) : 0, 0.0);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto number = cellNumber(grid, firstRow + i, column);
        if (!number) break;
        values[static_cast<std::size_t>(i)] = *number;
    }
}

// Unlike GridColumnToArray this reads past bad cells and flags each row. Cells "3", "x", "5" give
// values 3, 0, 5 and flags 1, 0, 1, so the flag tells a real zero from a cell that could not be
// read.
void GridColumnsToArrays(const QTableWidget& grid, std::int32_t column, std::int32_t firstRow, std::int32_t count,
                         std::vector<double>& values, std::vector<std::int32_t>& flags)
{
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    values.assign(n, 0.0);
    flags.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (const auto number = cellNumber(grid, firstRow + static_cast<std::int32_t>(i), column)) {
            values[i] = *number;
            flags[i] = 1;
        }
    }
}

// Puts the number in the text box onto a scroll bar that runs the other way, and writes the
// limited number back as text. Empty text counts as 0; other text that is no number raises a type
// mismatch before either widget is changed.
void SyncUpDown(QWidget& textBox, QScrollBar& upDown)
{
    QString text = textBox.property("text").toString();
    if (text.isEmpty()) text = QStringLiteral("0");
    const auto number = TAL4UtilitiesUI::parseUserNumber(text.toStdString());
    if (!number) qlm::raise(qlm::errc::TypeMismatch, Source, "Type mismatch: \"" + text.toStdString() + "\" is no number");
    const std::int16_t maximum = toInt16(upDown.maximum());
    const std::int16_t minimum = toInt16(upDown.minimum());
    double x = *number;
    // The top value itself is not allowed, so with a range of 0 to 100 the text "100" becomes 99.
    // The text is reformatted only when a limit applies; otherwise the user's own spelling stays.
    if (x >= maximum) {
        x = maximum - 1;
        text = QString::fromStdString(TAL4UtilitiesUI::formatUserNumber(x));
    }
    if (x <= minimum) {
        x = minimum;
        text = QString::fromStdString(TAL4UtilitiesUI::formatUserNumber(x));
    }
    // The scroll value is the distance from the maximum: in a range of 0 to 100 the text "5" sets
    // the bar to 95, and "100", cut to 99, sets it to 1.
    upDown.setValue(toInt16(maximum - x));
    textBox.setProperty("text", text);
    upDown.update();
}

// An index whose entry holds a null control counts as missing, just like an index that is not in
// the array.
bool ControlExists(std::int16_t index, const ControlArray& controls)
{
    try {
        const auto it = controls.find(index);
        return it != controls.end() && !it->second.isNull();
    } catch (...) {
        return false;
    }
}

}  // namespace GenericUIHelpers

namespace DataControlHelpers {

// The combo's style decides what the value means: style 0 takes it as the shown text, style 1 as
// an XML fragment listing the items, and style 2 as the item data to select. Other styles leave
// the combo alone.
void FillComboFromXml(const qlm::Variant& value, QComboBox& combo)
{
    const std::string text = value.toText();
    switch (TAL4UtilitiesUI::ComboStyle(combo)) {
    case 0: combo.setCurrentText(QString::fromStdString(text)); break;
    case 1: {
        combo.clear();
        if (text.empty()) break;
        pugi::xml_document doc;
        // The value is a row of sibling elements, while an XML document needs a single root, so a
        // temporary one is wrapped around it. If parsing fails the combo stays empty, because it
        // was cleared beforehand.
        const std::string xml = "<r>" + text + "</r>";
        if (!doc.load_string(xml.c_str(), pugi::parse_default)) break;
        for (const auto& child : doc.document_element().children())
            combo.addItem(QString::fromStdString(innerText(child)));
        break;
    }
    case 2: {
        if (text.empty() || text == "-1") {
            combo.setCurrentIndex(-1);
            break;
        }
        // Matching goes by item data, not by position or text, and the first match wins. Without a
        // match the present selection stays; only empty text or "-1" clears it.
        const std::int16_t wanted = value.toInt16();
        for (int i = 0; i < combo.count(); ++i) {
            const QVariant data = combo.itemData(i);
            if (data.isValid() && data.toInt() == wanted) {
                combo.setCurrentIndex(i);
                break;
            }
        }
        break;
    }
    default: break;
    }
}

}  // namespace DataControlHelpers

namespace TabAppearance {

// Both settings are read and checked before the widget is touched, so a missing key or an
// appearance that is no integer raises and leaves the tabs unchanged. Bold needs the exact text
// "True"; anything else clears the style sheet.
void Apply(QWidget& tabs, const char* source)
{
    const QString style = QString::fromStdString(Library::appSetting("TabControls.PaintManager.Appearance", source));
    const bool bold = Library::appSetting("TabControls.PaintManager.BoldSelected", source) == "True";
    bool ok = false;
    const int appearance = style.trimmed().toInt(&ok);
    if (!ok) qlm::raise(13, source, "Type mismatch: TabControls.PaintManager.Appearance");
    tabs.setProperty("Appearance", appearance);
    tabs.setStyleSheet(bold ? QStringLiteral("QTabBar::tab:selected { font-weight: bold; }") : QString());
}

}  // namespace TabAppearance

}  // namespace TAL4BaseControl
