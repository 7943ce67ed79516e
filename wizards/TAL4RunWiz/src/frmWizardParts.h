#pragma once
// The layout constants, prompts, small readers and the sets' load events
// the wizard form's sources share.

#include "TAL4RunWiz/frmWizard.h"

#include "CoreUtility/CoreUtility.h"
#include "DataParts/DataSelector.h"
#include "DataParts/DataSetBrowser.h"
#include "DataParts/DataTree.h"
#include "DataParts/LargeSetBrowserWindow.h"
#include "DataAccess/DataAccess.h"
#include "TALInterfaces/RowsFill.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/EventArgs.h"
#include "TAL4RunWiz/FieldChecks.h"
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/RunWizHelper.h"
#include "TAL4RunWiz/Utility.h"
#include "TAL4RunWiz/WindowLimits.h"
#include "TAL4RunWiz/modWizard.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/Dictionary.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace TAL4RunWiz {

namespace {

constexpr const char* kSection = "WizardTemplate";
constexpr double kTwipsPerPixel = 15.0;
constexpr double kNavHeight = 735;   // picNav, twips
constexpr double kButtonWidth = 1080;
constexpr double kTreeLeft = 60;
constexpr double kPageTop = 1320;    // previews and data-source controls

inline TAL4Utilities::Prompt& prompt()
{
    static TAL4Utilities::Prompt p;
    p.AppName(Library::appTitle());
    return p;
}

// A message box of the library's title with the style's icon.
inline void tell(const std::string& text, int style) { prompt().PromptShow(text, style); }

inline TAL4Utilities::RegistryShared& registry()
{
    static TAL4Utilities::RegistryShared r;
    return r;
}

inline std::string resourceFormat(const std::string& key, const std::string& value)
{
    const auto resources = Library::resources();
    if (!resources) return "RESOURCE NOT FOUND";
    return resources->GetStringFormat(key, qlm::VariantArray{qlm::Variant(value)});
}

inline void setProps(QWidget* w, const char* element, const char* space, const char* type)
{
    w->setProperty("Tag", QString::fromLatin1(element));
    w->setProperty("DataMember", QString::fromLatin1(space));
    w->setProperty("DataField", QString::fromLatin1(type));
}

inline QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

inline void place(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(frmWizard::px(left), frmWizard::px(top), std::max(0, frmWizard::px(width)),
                   std::max(0, frmWizard::px(height)));
}

// Every record of the text is one value: no blank, tab, ";", "|" or ","
// between its characters, but for one comma in a value without a point (a
// decimal comma, whatever the user's locale, as the data sets read it).
inline bool holdsOneColumn(const std::string& text, bool hasLabels)
{
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const auto from = line.find_first_not_of(" \t");
        if (from == std::string_view::npos) continue;
        line = line.substr(from, line.find_last_not_of(" \t") - from + 1);
        if (first && hasLabels) {
            first = false;
            continue;
        }
        first = false;
        const bool decimalComma = std::count(line.begin(), line.end(), ',') == 1 &&
                                  line.find('.') == std::string_view::npos;
        for (char c : line)
            if (c == ' ' || c == '\t' || c == ';' || c == '|' || (c == ',' && !decimalComma)) return false;
    }
    return true;
}

// The 1-based line of the file that holds data record `row` (1-based), as
// the data sets count records: after the labels row when there is one, each
// line that holds anything but blanks and the separator; every line end
// (LF, CR LF, CR) ends a line. Nothing when the file has fewer records.
inline std::optional<std::int64_t> lineOfRecord(const std::string& text, std::int32_t separator, bool hasLabels,
                                                std::int64_t row)
{
    const char delimiter = separator == 1 ? '\t' : separator == 2 ? ',' : separator == 3 ? ';' : separator == 4 ? '|' : ' ';
    std::int64_t line = 0, records = 0;
    std::size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        ++line;
        const bool record = std::any_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                                        text.begin() + static_cast<std::ptrdiff_t>(end),
                                        [&](char c) { return c != ' ' && c != delimiter; });
        if (record && !(hasLabels && line == 1) && ++records == row) return line;
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
    return std::nullopt;
}

// A bad value of a data file, told by its line of the file and its
// column's label: 'Line 6, column "y": "NA" is not a number.' for the
// parse's "Sample 2 in row 5 is invalid: NA" (and "... is empty."), and a
// record of another width by its line; nothing for any other description.
inline std::optional<std::string> valueMessage(const std::string& description, const std::string& text,
                                               std::int32_t separator, bool hasLabels,
                                               TALInterfaces::IDataSet& set)
{
    long long column = 0, row = 0;
    int used = 0;
    if (std::sscanf(description.c_str(), "Row number %lld has an invalid number of columns.%n", &row, &used) == 1 &&
        used == static_cast<int>(description.size())) {
        const auto line = lineOfRecord(text, separator, hasLabels, row);
        if (!line) return std::nullopt;
        return "Line " + std::to_string(*line) + " of the file has another number of values than the first record.";
    }
    if (std::sscanf(description.c_str(), "Sample %lld in row %lld is %n", &column, &row, &used) != 2 || used == 0)
        return std::nullopt;
    const std::string rest = description.substr(static_cast<std::size_t>(used));
    const bool empty = rest == "empty.";
    if (!empty && rest.rfind("invalid: ", 0) != 0) return std::nullopt;
    const auto line = lineOfRecord(text, separator, hasLabels, row);
    if (!line) return std::nullopt;
    std::string name = "column " + std::to_string(column);
    try {
        if (set.HasLabels()) {
            const std::string label = set.GetLabel(static_cast<std::int32_t>(column - 1));
            name = label.empty() ? name + " (no label)" : "column \"" + label + "\"";
        }
    } catch (const qlm::Error&) {
    }
    std::string message = "Line " + std::to_string(*line) + ", " + name;
    if (empty) return message + " is empty.";
    const std::string value = rest.substr(9);
    return message + ": " + (value.starts_with('"') ? value : "\"" + value + "\"") + " is not a number.";
}

// The line (from 1) of the file's first zero byte, or nothing: text in UTF-8
// holds none, compressed and other binary files and text in UTF-16 do.
inline std::optional<std::int64_t> lineOfZeroByte(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(std::size_t(1) << 20);
    std::uint64_t offset = 0;
    bool found = false;
    while (!found && in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        const void* zero = std::memchr(block.data(), 0, got);
        found = zero != nullptr;
        offset += found ? static_cast<std::size_t>(static_cast<const char*>(zero) - block.data()) : got;
    }
    // A text file, the usual case, costs the search alone; the lines are
    // counted only for the message.
    if (!found) return std::nullopt;
    in.clear();
    in.seekg(0);
    std::int64_t line = 1;
    while (offset > 0 && in) {
        in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(offset, block.size())));
        const auto got = static_cast<std::size_t>(in.gcount());
        line += std::count(block.data(), block.data() + got, '\n');
        offset -= got;
    }
    return line;
}

// A whole number typed in a field, or nothing.
inline std::optional<std::int32_t> wholeNumber(const QLineEdit& box)
{
    return TAL4UtilitiesUI::parseUserInteger(box.text().toStdString());
}

}  // namespace

// The load events of one page's set, handed to the form.
class frmWizard::SetEvents : public TALInterfaces::IDataSetEvents {
public:
    SetEvents(frmWizard& form, int page) : form_(form), page_(page) {}
    void BeforeDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs* e) override
    {
        form_.BeforeDataLoad(page_, e);
    }
    void RecordParsed(TALInterfaces::IRecordParsedEventArgs& e) override { form_.RecordParsed(page_, e); }
    void AfterDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs* e) override
    {
        // A failed load says so through its error; its size is no news.
        form_.AfterDataLoad(page_, !e || e->Message() != "Data load failed.");
    }
    void DataLoadCancelled(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs*) override
    {
        form_.DataLoadCancelled(page_);
    }

private:
    frmWizard& form_;
    int page_;
};

}  // namespace TAL4RunWiz
