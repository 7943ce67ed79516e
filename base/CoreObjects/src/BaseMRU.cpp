/*
 * Keeps a bounded list of recent files as an XML tree in memory and writes the whole tree to the
 * user settings after a change. The changing methods edit the tree and then call
 * renumberTrimAndStore(), which derives positions from document order, drops the oldest items and
 * saves. Reading goes by position through a cursor that Reset() sets to 0 and GetNext() advances;
 * ToHtml() moves that same cursor. Init() has to come first, since it creates the tree and sets
 * the maximum.
 */
#include "BaseMRU.h"

#include "Library.h"

#include <QSettings>
#include <QString>
#include <QUrl>
#include <vector>

namespace CoreObjects {

using namespace CoreInterfaces;

namespace {

constexpr const char* kSource = "BaseMRU";
constexpr const char* kEmptyList = "<mru/>";

// The user settings store: per-user texts by application name, section and key.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                     QString::fromStdString(applicationTitle()));
}

std::string storedList()
{
    QSettings settings = userSettings();
    return settings.value(QStringLiteral("MRU/mru"), QString::fromLatin1(kEmptyList)).toString().toStdString();
}

std::string itemValue(pugi::xml_node item) { return nodeText(item); }

// Answers -1 for a missing, empty or partly numeric pos: "12" gives 12, but "12x" stops at the x
// and gives -1.
std::int32_t itemPosition(pugi::xml_node item)
{
    const char* text = item.attribute("pos").value();
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end == text || *end) ? -1 : static_cast<std::int32_t>(value);
}

// Going byte by byte leaves UTF-8 intact, as no byte of a multi-byte sequence equals one of these
// ASCII characters. The apostrophe matters because ToHtml() puts its attribute values in single
// quotes.
std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&#39;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// What the menu and the start page show for an item: its name without the
// extension, cut to 20 characters.
std::string itemLabel(const std::string& name)
{
    QString label = QString::fromStdString(name);
    // The last dot counts, so "a.b.evx" becomes "a.b".
    const auto dot = label.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) label.truncate(dot);
    if (label.size() > 20) label = label.left(20) + QStringLiteral("...");
    return label.toStdString();
}

}  // namespace

void BaseMRU::Init(std::int32_t pMaxItems)
{
    // Only recorded here: a stored list longer than this stays whole until the next change trims
    // it.
    maximum_ = pMaxItems;
    document_ = std::make_unique<pugi::xml_document>();
    // Well-formed text with another root element counts as damaged too.
    if (document_->load_string(storedList().c_str()) && document_->document_element() &&
        std::string(document_->document_element().name()) == "mru")
        return;
    // A damaged stored list is reported once and replaced by an empty one,
    // which the next change writes over the bad text.
    document_->reset();
    document_->load_string(kEmptyList);
    // Raised last, so a caller that catches the error still holds a usable empty list.
    qlm::raise(45101, kSource, "Invalid data in the registry MRU.");
}

pugi::xml_node BaseMRU::list() const
{
    if (!document_) qlm::raise(91, kSource, "Object variable not set: the list is not initialised");
    return document_->document_element();
}

// Answers an empty node before Init() or without a match, so callers must test the result. Names
// can repeat with different values; the first in document order wins, which is the oldest.
pugi::xml_node BaseMRU::findByName(const std::string& name) const
{
    if (!document_) return {};
    for (pugi::xml_node item : list().children("item"))
        if (name == item.attribute("name").value()) return item;
    return {};
}

pugi::xml_node BaseMRU::findByPosition(std::int32_t position) const
{
    if (!document_) return {};
    for (pugi::xml_node item : list().children("item"))
        if (itemPosition(item) == position) return item;
    return {};
}

void BaseMRU::renumberTrimAndStore()
{
    pugi::xml_node root = list();
    // Collected first, because removing a child while walking the live children would break the
    // walk.
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node item : root.children("item")) items.push_back(item);
    std::int32_t position = 0;
    // Counts from the back: for a, b, c in document order, c gets 0, b gets 1 and a gets 2.
    for (auto it = items.rbegin(); it != items.rend(); ++it, ++position) {
        pugi::xml_attribute pos = it->attribute("pos");
        if (!pos) pos = it->append_attribute("pos");
        pos.set_value(std::to_string(position).c_str());
    }
    // Positions start at 0, so a maximum of 4 keeps 0 to 3, and a maximum of 0 empties the list.
    for (pugi::xml_node item : items)
        if (itemPosition(item) > maximum_ - 1) root.remove_child(item);

    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    } writer;
    document_->save(writer, "", pugi::format_raw | pugi::format_no_declaration);

    QSettings settings = userSettings();
    settings.setValue(QStringLiteral("MRU/mru"), QString::fromStdString(writer.text));
    // Forces the write now, so that status() can report its outcome. The list in memory has
    // already changed if the error below is raised.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qlm::raise(75, kSource, "Path/File access error: the recent-files list could not be stored");
}

void BaseMRU::Add(const std::string& pName, const std::string& pValue)
{
    pugi::xml_node root = list();
    pugi::xml_node found;
    // Name and value must both match; the same name with another path becomes a second item.
    for (pugi::xml_node item : root.children("item"))
        if (pName == item.attribute("name").value() && itemValue(item) == pValue) {
            found = item;
            break;
        }
    if (found) {
        // The copy at the end takes the newest place. It has to be made before the old node, its
        // source, is removed.
        root.append_copy(found);
        root.remove_child(found);
    } else {
        pugi::xml_node item = root.append_child("item");
        item.append_attribute("name").set_value(pName.c_str());
        item.append_attribute("pos").set_value("0");
        item.text().set(pValue.c_str());
    }
    renumberTrimAndStore();
}

void BaseMRU::Remove(const std::string& pName)
{
    const pugi::xml_node item = findByName(pName);
    if (!item) return;
    list().remove_child(item);
    renumberTrimAndStore();
}

// Removes each item with this value, whatever its name, and stores the list even when none
// matched.
void BaseMRU::RemoveByValue(const std::string& pValue)
{
    pugi::xml_node root = list();
    std::vector<pugi::xml_node> matching;
    for (pugi::xml_node item : root.children("item"))
        if (itemValue(item) == pValue) matching.push_back(item);
    for (pugi::xml_node item : matching) root.remove_child(item);
    renumberTrimAndStore();
}

void BaseMRU::RemoveByMenuIndex(std::int32_t pIndex)
{
    // Menu entries count from 1 and positions from 0, so index 1 is the newest item.
    const pugi::xml_node item = findByPosition(pIndex - 1);
    if (!item) return;
    list().remove_child(item);
    renumberTrimAndStore();
}

std::string BaseMRU::GetValue(const std::string& pName)
{
    if (pName.empty()) qlm::raise(45103, kSource, "Name is empty string.");
    const pugi::xml_node item = findByName(pName);
    // Before Init() the lookup finds nothing, so the caller gets this error and not 91.
    if (!item) qlm::raise(45102, kSource, "Item not found.");
    return itemValue(item);
}

void BaseMRU::SetValue(const std::string& pName, const std::string& pValue)
{
    if (pName.empty()) qlm::raise(45103, kSource, "Name is empty string.");
    pugi::xml_node item = findByName(pName);
    if (!item) qlm::raise(91, kSource, "Object variable not set: no item named \"" + pName + "\"");
    // The item keeps its place in the list; only its text changes.
    item.text().set(pValue.c_str());
    renumberTrimAndStore();
}

// Writes the outputs only on success. The cursor starts at -1, so the answer is false until
// Reset() is called.
bool BaseMRU::GetNext(std::string& pName, std::string& pValue)
{
    if (cursor_ < 0) return false;
    const pugi::xml_node item = findByPosition(cursor_);
    ++cursor_;
    if (!item) return false;
    pName = item.attribute("name").value();
    pValue = itemValue(item);
    return true;
}

std::string BaseMRU::ToHtml()
{
    std::string html;
    Reset();
    std::string name;
    std::string value;
    while (GetNext(name, value)) {
        // Slashes, colons and backslashes stay readable, while characters such as # and & are
        // percent-encoded, so they cannot split the link.
        const std::string href =
            QUrl::toPercentEncoding(QString::fromStdString(value), QByteArrayLiteral("/:\\")).toStdString();
        html += "<li><a id='runlink' href='#MRU#" + escapeHtml(href) + "' title='Location:" + escapeHtml(value) +
                "'>" + escapeHtml(itemLabel(name)) + "</a></li>";
    }
    return html;
}

void BaseMRU::Promote(const std::string& pName)
{
    pugi::xml_node root = list();
    const pugi::xml_node item = findByName(pName);
    if (!item) return;
    root.append_copy(item);
    root.remove_child(item);
    renumberTrimAndStore();
}

}  // namespace CoreObjects
