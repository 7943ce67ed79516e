/*
 * Helpers that the dialogs and views of DataParts share: guessing the separator of a text line,
 * keeping objects as text in tree items, reporting errors and showing messages. A tree item
 * carries its object as serialized text under the Tag role; the lookup functions find the item,
 * read that text and fill a new object from it through DeserializeObject. The error service is one
 * pointer for the whole process, empty until SetErrorHandler fills it, and errors handed in before
 * that are dropped. The separator functions all end in the overload that takes a line and a
 * decimal separator, which decides by the characters outside double quotes.
 */
#include "DataParts/Utility.h"

#include "DataParts/frmTop.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/ErrorsShared.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/LocalShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TALInterfaces/Controls.h"

#include "TAL4Utilities/ControlsShared.h"

#include <algorithm>
#include <QApplication>
#include <QCursor>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace DataParts::Utility {

namespace {

// Returns the pointer itself by reference, so that SetErrorHandler and ResetErrorService can
// replace or empty what the other functions see. Being a local static, it is made at the first
// call and needs no set-up order between files.
std::shared_ptr<TAL4Utilities::ErrorsShared>& errorService()
{
    static std::shared_ptr<TAL4Utilities::ErrorsShared> service;
    return service;
}

}  // namespace

// Made at the first call and then the same object for each caller, so any state it holds is shared
// across the library.
TAL4Utilities::DatabaseShared& GetDatabaseShared()
{
    static TAL4Utilities::DatabaseShared shared;
    return shared;
}

TAL4Utilities::FileShared& GetFileShared()
{
    static TAL4Utilities::FileShared shared;
    return shared;
}

// A null object gives an empty text, and its counterpart below leaves a null object alone, so
// callers need no check of their own.
std::string SerializeObject(const TALInterfaces::ISimpleSerializable* object)
{
    return object ? object->ToString() : std::string();
}

void DeserializeObject(const std::string& text, TALInterfaces::ISimpleSerializable* object)
{
    if (object) object->FromString(text);
}

bool IsSerializedAs(const std::string& text, const TALInterfaces::ISimpleSerializable* object)
{
    return object && object->IsTypeOf(text);
}

// Codes outside the five, sepNone among them, give an empty text.
std::string SeparatorText(std::int32_t code)
{
    switch (code) {
    case sepSpace: return " ";
    case sepTab: return "\t";
    case sepComma: return ",";
    case sepSemicolon: return ";";
    case sepPipe: return "|";
    default: return {};
    }
}

namespace {

// The line without what stands inside double quotes (a name, a text value),
// each quoted part one character of a value.
std::string outsideQuotes(const std::string& line)
{
    std::string outside;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') {
            // Both quote marks leave an x: "General Motors",5 becomes xx,5, whose value is still
            // seen but whose inner blank is gone. A quote that is never closed hides the rest of
            // the line.
            quoted = !quoted;
            outside += 'x';
        } else if (!quoted) {
            outside += c;
        }
    }
    return outside;
}

// The values of a line at one separator character, outside quotes; with
// the blank, runs of blanks are one separator and those at the ends none.
std::size_t fieldsAt(const std::string& line, char separator)
{
    std::string outside = outsideQuotes(line);
    if (separator == ' ') {
        std::size_t fields = 0;
        // A value starts at a character that is not blank and has a blank or the line's start
        // before it, so "  1  2 " counts 2 and a line of blanks counts 0.
        for (std::size_t i = 0; i < outside.size(); ++i)
            if (outside[i] != ' ' && (i == 0 || outside[i - 1] == ' ')) ++fields;
        return fields;
    }
    // Empty values count here: "1,,3" has two commas and so three values. Without the separator
    // the count is 1, which is why the caller asks for more than one.
    return 1 + static_cast<std::size_t>(std::count(outside.begin(), outside.end(), separator));
}

}  // namespace

std::int32_t DetectSeparator(const std::string& line, const std::string& decimalSeparator, const std::string& labels)
{
    // With a labels row, the separator is the one that splits it and the
    // data line into the same number of values (several), among those the
    // data line holds, in the usual order: a comma between labels settles
    // what the one comma of "1,445" is, a blank inside a text value
    // ("General Motors") is none.
    if (!labels.empty()) {
        const std::string outside = outsideQuotes(line);
        const std::pair<char, std::int32_t> candidates[] = {
            {';', sepSemicolon}, {' ', sepSpace}, {'|', sepPipe}, {'\t', sepTab}, {',', sepComma}};
        // The order decides when several candidates fit, and it is the one the overload without
        // labels uses too. For the labels "Year Sales" and the line "2001 1,445" the blank gives 2
        // and 2 and wins before the comma is tried.
        for (const auto& [c, code] : candidates) {
            if (outside.find(c) == std::string::npos) continue;
            const std::size_t fields = fieldsAt(line, c);
            if (fields > 1 && fields == fieldsAt(labels, c)) return code;
        }
    }
    // No candidate splits both rows alike, so the labels are set aside and the data line decides
    // alone.
    return DetectSeparator(line, decimalSeparator);
}

std::int32_t DetectSeparator(const std::string& line, const std::string& decimalSeparator)
{
    // What stands inside double quotes (a name, a text value) is no
    // separator; blanks that pad the line or another separator are none.
    const std::string outside = outsideQuotes(line);
    const auto isOther = [](char c) { return c == ';' || c == '|' || c == '\t' || c == ','; };
    bool blank = false, semicolon = false, pipe = false, tab = false;
    std::size_t commas = 0;
    for (std::size_t i = 0; i < outside.size(); ++i) {
        const char c = outside[i];
        semicolon |= c == ';';
        pipe |= c == '|';
        tab |= c == '\t';
        commas += c == ',';
        // One blank that separates is enough, so the search for it stops at the first; the other
        // characters are still counted to the end of the line.
        if (c != ' ' || blank) continue;
        std::size_t before = i, after = i;
        while (before > 0 && outside[before - 1] == ' ') --before;
        while (after < outside.size() && outside[after] == ' ') ++after;
        // The run of blanks is followed to both sides and counts when a value stands at each end.
        // In "1 2" it does; in "1, 2" the left neighbour is a comma, and in " 12" the run reaches
        // the start of the line.
        blank = before > 0 && after < outside.size() && !isOther(outside[before - 1]) && !isOther(outside[after]);
    }
    // From here the first kind found wins, however often the others occur: "1 2;3" is split at the
    // semicolon.
    if (semicolon) return sepSemicolon;
    if (blank) return sepSpace;
    if (pipe) return sepPipe;
    if (tab) return sepTab;
    if (commas == 0) return sepNone;
    // Under a decimal comma, one comma between digits may be a number's
    // own: the line of a series of one column.
    if (decimalSeparator == "," && commas == 1) {
        const std::size_t at = outside.find(',');
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // The bounds are tested before the neighbours are read. With a decimal comma "1,5" gives
        // sepNone, while "a,5" and ",5" go on to sepComma; "1,5,2" has two commas and never gets
        // here.
        if (at > 0 && at + 1 < outside.size() && digit(outside[at - 1]) && digit(outside[at + 1])) return sepNone;
    }
    return sepComma;
}

std::int32_t DetectFileSeparator(const std::string& line, const std::string& labels)
{
    return DetectSeparator(line, TAL4Utilities::LocalShared().DecimalSeparator(), labels);
}

std::int32_t DetectSeparator(const std::string& line)
{
    return DetectSeparator(line, TAL4Utilities::LocalShared().DecimalSeparator());
}

// Looks at the characters alone, not at the form of a number: "1.5;2e3" passes, and so do "--" and
// an empty text, while "Year" fails at its first letter.
bool IsNumericText(const std::string& text)
{
    for (const char c : text) {
        switch (c) {
        case '\r': case '\n': case ',': case '.': case ';': case ':': case 'E': case 'e':
        case '-': case '+': case ' ': case '\t': case '|':
            continue;
        default:
            if (c < '0' || c > '9') return false;
        }
    }
    return true;
}

// One section for each kind of source: kind 3 is kept under "DS History_3". Changing the prefix
// would leave the stored histories unread.
std::string HistorySection(std::int32_t kind) { return "DS History_" + std::to_string(kind); }

void AddToDataSourceHistory(const std::string& value, std::int32_t kind)
{
    TAL4Utilities::RegistryShared().AddToList(kSource, HistorySection(kind), value, 4);
}

void DeleteSchemaIni(const DataPartsLib::ConnectionInfo&) {}

std::int32_t RowLimit(std::int32_t returnTop, QWidget* parent)
{
    switch (returnTop) {
    case DataPartsLib::rtTop100: return 100;
    // The result of exec is not needed, because frmTop puts its initial number back when it is
    // closed without OK. The call blocks until the dialog is closed.
    case DataPartsLib::rtTopAny: {
        frmTop dialog(parent);
        dialog.exec();
        return dialog.NumberOfRows();
    }
    default: return -1;
    }
}

bool NeedsPassword(const DataPartsLib::ConnectionInfo& connection)
{
    switch (connection.Driver()) {
    case TAL4Utilities::drvODBC:
    case TAL4Utilities::drvSQLsvr:
    case TAL4Utilities::drvOracle:
    case TAL4Utilities::drvMySQL:
    case TAL4Utilities::drvDB2: return true;
    default: return false;
    }
}

bool ValidateItem(DataPartsLib::IValid& object, std::string& message)
{
    // Validate has to run before Error is read. The caller's message is overwritten on success as
    // well.
    const bool ok = object.Validate();
    message = object.Error();
    return ok;
}

// Position 1 gives 2; any other position gives 0, including the -1 of a list with nothing
// selected.
std::int32_t DataTypeFromFormatList(int currentIndex) { return currentIndex == 1 ? 2 : 0; }

void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>&)
{
    // The handler given is not kept: the library makes its own service. A
    // missing errors document leaves the library without one.
    try {
        errorService() = std::make_shared<TAL4Utilities::ErrorsShared>();
        errorService()->MessageTitle(kMessageTitle);
    } catch (const qlm::Error&) {
        // The service may already be stored when setting its title fails, so it is dropped here
        // rather than left half set up.
        errorService().reset();
    }
}

bool HasErrorService() { return errorService() != nullptr; }

bool HandleError(const qlm::Error& error, const std::string& context)
{
    // False also means that no service exists, in which case the error goes nowhere.
    if (!errorService()) return false;
    return errorService()->HandleError(error, context, false);
}

void ReportCaught(const std::string& context) noexcept
{
    try {
        try {
            // Throws the exception being handled once more to learn its type, so this may be
            // called only inside a catch block; with no exception active, the bare throw ends the
            // program. A qlm::Error is passed on as it is, while other exceptions are wrapped as
            // error 5 with kSource as their source.
            throw;
        } catch (const qlm::Error& e) {
            HandleError(e, context);
        } catch (const std::exception& e) {
            HandleError(qlm::Error(5, kSource, e.what()), context);
        } catch (...) {
            HandleError(qlm::Error(5, kSource, "Unknown error."), context);
        }
    } catch (...) {
        // Reporting failed; the handler still ends quietly.
    }
}

void ResetErrorService() { errorService().reset(); }

int ShowMessage(const std::string& text, std::int32_t style)
{
    const bool waiting = QApplication::overrideCursor() != nullptr;
    // Override cursors form a stack. While an hourglass is up, an arrow is laid over it for the
    // message and taken off afterwards, so the hourglass shows again and its own destructor still
    // finds its cursor.
    if (waiting) QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    TAL4Utilities::Prompt prompt;
    prompt.AppName(kMessageTitle);
    const int answer = prompt.PromptShow(text, style);
    if (waiting) QApplication::restoreOverrideCursor();
    return answer;
}

namespace {

std::string tagOf(const QTreeWidgetItem& item)
{
    return item.data(0, TAL4Utilities::roles::Tag).toString().toStdString();
}

}  // namespace

// One widget class serves as both tree and list, told apart by this property; a view without it
// counts as a tree.
bool IsListView(const QTreeWidget& view) { return view.property("typeName").toString() == QLatin1String("ListView"); }

std::string ConnectionHolder::Tag() const
{
    // A list belongs to one connection as a whole and keeps the text on the view, while in a tree
    // the text is on the node found. An empty holder gives an empty text.
    if (list) return list->property("Tag").toString().toStdString();
    return node ? tagOf(*node) : std::string();
}

ConnectionHolder GetConnectionHolder(QTreeWidget& view)
{
    ConnectionHolder holder;
    QTreeWidgetItem* current = view.currentItem();
    // Without a current item the holder stays empty, for a list as well, even though a list's text
    // does not depend on the item.
    if (!current) return holder;
    if (IsListView(view)) {
        holder.list = &view;
        return holder;
    }
    const DataPartsLib::ConnectionInfo probe;
    // Climbs from the current item to the root and stops at the nearest one whose Tag holds a
    // connection, so any item below a connection leads to it. The probe serves just to recognise
    // the text.
    for (QTreeWidgetItem* node = current; node; node = node->parent()) {
        if (probe.IsTypeOf(tagOf(*node))) {
            holder.node = node;
            break;
        }
    }
    return holder;
}

std::shared_ptr<DataPartsLib::ConnectionInfo> GetSelectedConnection(QTreeWidget& view)
{
    const ConnectionHolder holder = GetConnectionHolder(view);
    if (!holder) return nullptr;
    // A new object at each call: changing it does not change the Tag it was read from. The result
    // is null when the holder is empty.
    auto connection = std::make_shared<DataPartsLib::ConnectionInfo>();
    DeserializeObject(holder.Tag(), connection.get());
    return connection;
}

DataPartsLib::DataSourceItemsPtr ItemsFromList(QTreeWidget& lv)
{
    auto items = std::make_shared<DataPartsLib::DataSourceItems>();
    for (QTreeWidgetItem* entry : ListItemsToCollection(lv)) {
        auto item = std::make_shared<DataPartsLib::DataSourceItem>();
        DeserializeObject(tagOf(*entry), item.get());
        items->Add(item);
    }
    return items;
}

// Takes the top level alone, in display order. The items still belong to the widget, so a pointer
// is valid no longer than its item.
std::vector<QTreeWidgetItem*> ListItemsToCollection(QTreeWidget& lv)
{
    std::vector<QTreeWidgetItem*> entries;
    for (int i = 0; i < lv.topLevelItemCount(); ++i) entries.push_back(lv.topLevelItem(i));
    return entries;
}

std::vector<QTreeWidgetItem*> SelectedListItems(QTreeWidget& lv, int icon)
{
    std::vector<QTreeWidgetItem*> entries;
    for (QTreeWidgetItem* entry : ListItemsToCollection(lv)) {
        // The icon names the entries to leave out, not those to take. An entry without a small
        // icon reads as 0.
        if (entry->isSelected() && entry->data(0, TAL4Utilities::roles::SmallIcon).toInt() != icon) entries.push_back(entry);
    }
    return entries;
}

bool NodeExists(const QTreeWidget& tv, const std::string& key)
{
    const QString wanted = QString::fromStdString(key);
    // The iterator wants a view that is not const, but the loop just reads. It visits collapsed
    // branches too.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tv)); *it; ++it) {
        if ((*it)->data(0, TAL4Utilities::roles::Key).toString() == wanted) return true;
    }
    return false;
}

bool SelectNode(QTreeWidget& tv, const std::string& key)
{
    const QString wanted = QString::fromStdString(key);
    for (QTreeWidgetItemIterator it(&tv); *it; ++it) {
        // The empty key is refused first, since an item without a Key reads as an empty text and
        // would match it.
        if (!key.empty() && (*it)->data(0, TAL4Utilities::roles::Key).toString() == wanted) return SelectNode(tv, *it);
    }
    // A missing key is an error here rather than false; callers that are not sure of the key can
    // ask NodeExists first.
    qlm::raise(35601, kSource, "Element not found: " + key);
}

bool SelectNode(QTreeWidget& tv, QTreeWidgetItem* node)
{
    if (!node) return false;
    tv.setCurrentItem(node);
    // Marked explicitly, because whether the current item also becomes selected depends on the
    // view's selection mode.
    node->setSelected(true);
    tv.scrollToItem(node);
    return true;
}

DataPartsLib::DataSourceItemsPtr ColumnsOfTableNode(QTreeWidgetItem* node)
{
    auto items = std::make_shared<DataPartsLib::DataSourceItems>();
    // A null node or one whose Image is not 6 gives an empty list rather than null, so callers can
    // loop over the result at once.
    if (!node || node->data(0, TAL4Utilities::roles::Image).toInt() != 6) return items;
    for (int i = 0; i < node->childCount(); ++i) {
        auto item = std::make_shared<DataPartsLib::DataSourceItem>();
        DeserializeObject(tagOf(*node->child(i)), item.get());
        items->Add(item);
    }
    return items;
}

// Sets the wait cursor for a scope and takes it off on leaving, also when an exception does so.
// Nested ones stack up, and the cursor returns to normal when the outermost ends.
Hourglass::Hourglass()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

Hourglass::~Hourglass() { QApplication::restoreOverrideCursor(); }

}  // namespace DataParts::Utility
