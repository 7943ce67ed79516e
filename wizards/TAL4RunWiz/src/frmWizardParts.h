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

// Every record of the text is one value: no blank, tab, ";", "|" or (unless
// the user's decimal separator is the comma) "," between its characters.
inline bool holdsOneColumn(const std::string& text, bool hasLabels)
{
    const bool decimalComma = QLocale().decimalPoint() == QStringLiteral(",");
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
        for (char c : line)
            if (c == ' ' || c == '\t' || c == ';' || c == '|' || (c == ',' && !decimalComma)) return false;
    }
    return true;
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
    void AfterDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs*) override
    {
        form_.AfterDataLoad(page_);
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
