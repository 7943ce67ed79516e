/*
 * Keeps tables and columns with their roles, writes their names for SQL, and stores single items
 * or whole collections as XML. An item may own a parent, usually a column's table, and texts,
 * paths and comparisons follow that chain. Reading a nested parent goes back through
 * DataSourceItem::FromString, with the nesting depth carried in a variable of the thread. The
 * collection is a vector of entries with optional keys; it uses the items' own text methods, and
 * the keys are not stored. Both FromString methods read everything before they change the object.
 */
#include "DataPartsLib/DataSourceItems.h"

#include "Quoting.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/XMLShared.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <cmath>
#include <algorithm>
#include <cctype>
#include <pugixml.hpp>

namespace DataPartsLib {

namespace {

constexpr const char* kItem = "DataSourceItem";
constexpr const char* kItems = "DataSourceItems";

[[noreturn]] void typeMismatch(const std::string& what)
{
    qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: " + what);
}

std::int32_t wholeNumber(const char* text, const char* what)
{
    // The text is parsed as a floating number and then tested for a fraction: 2.5 cut to 2 differs
    // from 2.5 and is refused. The range test comes first because casting a double that does not
    // fit is undefined.
    const auto value = qlm::number::parse(text);
    // NaN compares false with every bound, so it is refused before the cast.
    if (!value || std::isnan(*value) || *value < INT32_MIN || *value > INT32_MAX ||
        *value != static_cast<double>(static_cast<std::int64_t>(*value)))
        typeMismatch(std::string(what) + " is not a whole number.");
    return static_cast<std::int32_t>(*value);
}

bool readsAsOne(const char* text)
{
    // Anything but the number 1, unreadable text included, means false.
    const auto value = qlm::number::parse(text);
    return value && *value == 1.0;
}

bool equalFold(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal takes b's length on trust. The casts to
    // unsigned char matter too: tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// An item read from its element: the whole chain of parents, or an error
// before anything is handed back.
struct ReadItem {
    std::int32_t itemType = 0;
    std::string name;
    std::int32_t dataType = 0;
    bool isPredictable = false;
    bool isKey = false;
    // Tells "the text says there is no parent" (true, with parent null) from "the text says
    // nothing usable about a parent" (false).
    bool hasParentElement = false;
    DataSourceItemPtr parent;
};

ReadItem readElement(const pugi::xml_node& root, int depth);

// How deep the parents being read nest, in this thread.
thread_local int readingDepth = 0;

DataSourceItemPtr itemOf(const pugi::xml_node& element, int depth)
{
    // The item's own text, read by the same procedure.
    const std::string text = TAL4Utilities::XMLShared().ToXmlText(element);
    auto item = std::make_shared<DataSourceItem>();
    // FromString has no depth parameter, so the depth is left in readingDepth for it to pick up.
    // The destructor puts the old value back even when reading throws; otherwise the next read on
    // this thread would start too deep.
    struct Depth {
        explicit Depth(int d) : saved(readingDepth) { readingDepth = d; }
        ~Depth() { readingDepth = saved; }
        int saved;
    } guard(depth);
    item->FromString(text);
    return item;
}

ReadItem readElement(const pugi::xml_node& root, int depth)
{
    // The outermost item has depth 0, so 64 parents above it are read and the 65th is refused.
    // This bounds the recursion before a deeply nested text can exhaust the stack.
    if (depth > 64) typeMismatch("the item's parents nest too deeply.");
    if (std::string(root.name()) != kItem) typeMismatch("the text is not a data-source item.");
    const char* values[5] = {};
    int n = 0;
    // Attributes are taken by position, not by name, so their order must stay the one ToString
    // writes: type, name, data type, predictable, key. Those after the fifth are ignored.
    for (pugi::xml_attribute a = root.first_attribute(); a && n < 5; a = a.next_attribute()) values[n++] = a.value();
    if (n < 5) qlm::raise(91, kSource, "Object variable or With block variable not set: the item lacks attributes.");
    ReadItem out;
    out.itemType = wholeNumber(values[0], "the item type");
    out.name = values[1];
    out.dataType = wholeNumber(values[2], "the data type");
    out.isPredictable = readsAsOne(values[3]);
    out.isKey = readsAsOne(values[4]);
    // The item nested directly in the root's Parent element.
    const pugi::xml_node parentElement = root.child("Parent");
    // Three outcomes: a nested item becomes the parent, an empty Parent element clears it, and a
    // missing Parent or one with other content leaves the object's present parent alone.
    if (parentElement) {
        const pugi::xml_node nested = parentElement.child(kItem);
        if (nested) {
            out.hasParentElement = true;
            out.parent = itemOf(nested, depth + 1);
        } else if (!parentElement.first_child()) {
            out.hasParentElement = true;
        }
    }
    return out;
}

}  // namespace

// ---- DataSourceItem ---------------------------------------------------------------

qlm::Variant DataSourceItem::Init(const qlm::VariantArray& params)
{
    // The reset comes before the count is checked, so after error 55000 the item has type dsiNone,
    // no name and no parent. Counts other than one to four end in the same state without an error.
    itemType_ = dsiNone;
    name_.clear();
    dataType_ = 0;
    parent_.reset();
    const std::size_t count = params.size();
    if (count == 1 || count == 3) qlm::raise(55000, kSource, "Invalid number of parameters");
    if (count == 2 || count == 4) {
        // The values are converted into locals first; if one fails to convert, no half-filled item
        // is left behind.
        const std::int32_t itemType = params[0].toInt32();
        std::string name = params[1].toText();
        std::int32_t dataType = 0;
        DataSourceItemPtr parent;
        if (count == 4) {
            dataType = params[2].toInt32();
            if (!params[3].isEmpty() && !params[3].isNull()) {
                parent = std::dynamic_pointer_cast<DataSourceItem>(params[3].toObject());
                // An object of another class is refused, while a null object passes as "no
                // parent".
                if (params[3].toObject() && !parent) typeMismatch("the parent is not a data-source item.");
            }
        }
        itemType_ = itemType;
        name_ = std::move(name);
        dataType_ = dataType;
        parent_ = std::move(parent);
    }
    isPredictable_ = false;
    isKey_ = false;
    return {};
}

bool DataSourceItem::Equals(const DataSourceItemPtr& other) const
{
    if (!other) return false;
    if (!other->parent_ && parent_) return false;
    // The key and predictable flags take no part, so a column stays equal to itself after the user
    // changes its role.
    if (name_ != other->name_ || itemType_ != other->itemType_ || dataType_ != other->dataType_) return false;
    if (!parent_) return true;
    // Walks up both chains together, so columns of the same name in different tables are unequal.
    return parent_->Equals(other->parent_);
}

std::string DataSourceItem::GetFullPath(std::int32_t provider) const
{
    // Picks the quote signs by driver: brackets for Access and Excel, backticks for MySQL, double
    // quotes for the rest.
    switch (provider) {
    case TAL4Utilities::drvAccess:
    case TAL4Utilities::drvExcel: return GetFullPath(provider, '[', ']');
    case TAL4Utilities::drvMySQL: return GetFullPath(provider, '`', '`');
    default: return GetFullPath(provider, '"', '"');
    }
}

std::string DataSourceItem::GetFullPath(std::int32_t provider, char open, char close) const
{
    switch (itemType_) {
    case dsiColumn:
        // With the text driver a column is written by its name alone, without its table.
        if (provider == TAL4Utilities::drvText) return detail::quoteIdentifier(name_, open, close);
        // The parent is written with the same quotes, so column Age of table People becomes
        // [People].[Age] with brackets.
        return (parent_ ? parent_->GetFullPath(provider, open, close) : std::string()) + "." + detail::quoteIdentifier(name_, open, close);
    case dsiTable: return detail::quoteIdentifier(name_, open, close);
    default: return {};
    }
}

std::string DataSourceItem::ToString() const
{
    TAL4Utilities::XMLShared xml;
    // The order of the attributes is part of the format, as readElement counts them off. The name
    // is the one free text here and so the one value that needs escaping.
    std::string out = std::string("<") + kItem;
    out += " m_ItemType='" + std::to_string(itemType_) + "'";
    out += " m_Name='" + xml.Escape(name_) + "'";
    out += " m_DataType='" + std::to_string(dataType_) + "'";
    out += std::string(" IsPredictable='") + (isPredictable_ ? "1" : "0") + "'";
    out += std::string(" IsKey='") + (isKey_ ? "1" : "0") + "'";
    out += "><Parent>";
    // The parent writes itself, and its own parents, inside this element. With none the element
    // stays empty, which on reading clears an earlier parent.
    if (parent_) out += parent_->ToString();
    out += "</Parent></" + std::string(kItem) + ">";
    return out;
}

bool DataSourceItem::IsTypeOf(const std::string& value) const
{
    // The blank after the name keeps a collection's element from matching, since its name only
    // adds an "s".
    return value.find(std::string("<") + kItem + " ") != std::string::npos;
}

void DataSourceItem::FromString(const std::string& value)
{
    if (!IsTypeOf(value)) typeMismatch("the text is not a data-source item.");
    const auto doc = TAL4Utilities::XMLShared().GetDomFromString(value);
    if (!doc) qlm::raise(91, kSource, "Object variable or With block variable not set: the text is not well-formed XML.");
    // Read whole, then applied: a failure changes nothing.
    ReadItem read = readElement(doc->document_element(), readingDepth);
    itemType_ = read.itemType;
    name_ = std::move(read.name);
    dataType_ = read.dataType;
    isPredictable_ = read.isPredictable;
    isKey_ = read.isKey;
    // Without a usable Parent element the item keeps the parent it had.
    if (read.hasParentElement) parent_ = std::move(read.parent);
}

// ---- DataSourceItems ------------------------------------------------------------------

void DataSourceItems::Add(const DataSourceItemPtr& Item, const std::string& Key, std::int32_t Before, std::int32_t After)
{
    // Only real keys must be unique; many items may have none. The check precedes the insertion,
    // so a clash leaves the collection unchanged.
    if (!Key.empty()) {
        for (const Entry& e : items_)
            if (equalFold(e.key, Key))
                qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "This key is already associated with an element of this collection");
    }
    const auto count = static_cast<std::int32_t>(items_.size());
    // Before wins when both positions are given. With three items, Before = 2 inserts at offset 1,
    // ahead of the second, and After = 2 at offset 2, behind it.
    if (Before != 0) {
        if (Before < 1 || Before > count) qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
        items_.insert(items_.begin() + (Before - 1), Entry{Key, Item});
    } else if (After != 0) {
        if (After < 1 || After > count) qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
        items_.insert(items_.begin() + After, Entry{Key, Item});
    } else {
        items_.push_back(Entry{Key, Item});
    }
}

void DataSourceItems::AddRange(const DataSourceItems& items)
{
    // The copy allows a collection to be added to itself: push_back may move the vector's storage
    // while it is being walked. Keys are dropped, so none can clash.
    const std::vector<Entry> copy = items.items_;
    for (const Entry& e : copy) items_.push_back(Entry{{}, e.item});
}

std::size_t DataSourceItems::indexOf(const qlm::Variant& vntIndexKey) const
{
    // Text is looked up as a key even if it looks like a number: "2" never means the second item.
    // Entries without a key are skipped, so an empty text does not match them.
    if (vntIndexKey.isText()) {
        const std::string key = vntIndexKey.toText();
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (!items_[i].key.empty() && equalFold(items_[i].key, key)) return i;
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    }
    const std::int32_t index = vntIndexKey.toInt32();
    // Zero and negative positions are refused here, before index - 1 is turned into an unsigned
    // offset.
    if (index < 1 || static_cast<std::size_t>(index) > items_.size())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
    return static_cast<std::size_t>(index - 1);
}

DataSourceItemPtr DataSourceItems::Item(const qlm::Variant& vntIndexKey) const { return items_[indexOf(vntIndexKey)].item; }

void DataSourceItems::Remove(const qlm::Variant& vntIndexKey)
{
    // indexOf raises for a bad key or position before anything is erased. The items behind the
    // removed one move up by one position.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(indexOf(vntIndexKey)));
}

std::vector<DataSourceItemPtr> DataSourceItems::NewEnum() const
{
    // The result is a snapshot: adding or removing entries while walking it does no harm, though
    // the items themselves are shared.
    std::vector<DataSourceItemPtr> out;
    out.reserve(items_.size());
    for (const Entry& e : items_) out.push_back(e.item);
    return out;
}

bool DataSourceItems::Contains(const DataSourceItemPtr& aItem) const
{
    // Compares by content through Equals, not by pointer. Empty entries are skipped, and a null
    // aItem is not found.
    return std::any_of(items_.begin(), items_.end(), [&](const Entry& e) { return e.item && e.item->Equals(aItem); });
}

void DataSourceItems::Sort(const std::string&)
{
    // Each key goes in front of all before it: the keys end reversed. The
    // predictable items (one, as the data tree keeps them) go last; should
    // there be more, they all stay, in their order.
    std::vector<DataSourceItemPtr> keys, rest, predictables;
    // The key flag is tested first, so an item that is both key and predictable goes with the
    // keys. Empty entries go with the rest and are not lost.
    for (const Entry& e : items_) {
        if (e.item && e.item->IsKey()) keys.push_back(e.item);
        else if (e.item && e.item->IsPredictable()) predictables.push_back(e.item);
        else rest.push_back(e.item);
    }
    std::vector<Entry> order;
    order.reserve(items_.size());
    // Key A, input B, key C and predictable D end as C, A, B, D. Sorting again turns the keys
    // round once more: A, C, B, D.
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) order.push_back(Entry{{}, *k});
    for (const DataSourceItemPtr& item : rest) order.push_back(Entry{{}, item});
    for (const DataSourceItemPtr& item : predictables) order.push_back(Entry{{}, item});
    items_ = std::move(order);
}

std::string DataSourceItems::ToString() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kItems);
    for (const Entry& e : items_) {
        // Empty entries have no text and are left out, so the collection read back may be shorter.
        if (!e.item) continue;
        pugi::xml_document one;
        const std::string text = e.item->ToString();
        if (!one.load_buffer(text.data(), text.size())) continue;
        // The item was parsed in a document of its own, and pugixml cannot move nodes between
        // documents, so it is copied in.
        root.append_copy(one.document_element());
    }
    return TAL4Utilities::XMLShared().ToXmlText(doc);
}

bool DataSourceItems::IsTypeOf(const std::string& value) const
{
    // The collection's element has no attributes, so its name is followed directly by the closing
    // sign, or by a slash when it is empty.
    return value.find(std::string("<") + kItems + ">") != std::string::npos ||
           value.find(std::string("<") + kItems + "/>") != std::string::npos;
}

void DataSourceItems::FromString(const std::string& value)
{
    const auto doc = TAL4Utilities::XMLShared().GetDomFromString(value);
    if (!doc) qlm::raise(91, kSource, "Object variable or With block variable not set: the text is not well-formed XML.");
    const pugi::xml_node root = doc->document_element();
    if (std::string(root.name()) != kItems) typeMismatch("the text is not a collection of data-source items.");
    // The whole collection is read before the old one is replaced.
    std::vector<Entry> read;
    TAL4Utilities::XMLShared xml;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        auto item = std::make_shared<DataSourceItem>();
        // Each child is turned back into text and read by the item's own method. If one fails, the
        // error leaves this method with items_ still untouched.
        item->FromString(xml.ToXmlText(c));
        read.push_back(Entry{{}, std::move(item)});
    }
    // Replaces the old entries in one step; the new ones have no keys and are reached by position.
    items_ = std::move(read);
}

}  // namespace DataPartsLib
