/*
 * Keeps run parameters as an ordered list of typed values under namespace and element keys, and
 * moves that list to and from the RunParameters table and an XML form. The entries lie in a slot
 * array of which the first count_ slots are in use. One cursor, current_, serves navigation,
 * lookup and removal alike, so a search also moves the place that Key, Value and Remove work on.
 * New keys enter through append, which refuses duplicates and empty namespaces and needs slots
 * made beforehand. A successful Save clears dirty_; a successful Load sets it just when old number
 * forms were converted.
 */
#include "TAL4objs/Dictionary.h"

#include "Transaction.h"

#include "TAL4objs/Services.h"
#include "TAL4objs/Types.h"

#include "RunFileFormat/ParameterKeys.h"
#include "TAL4Utilities/LocalShared.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/NumberForm.h"

#include <pugixml.hpp>

#include <algorithm>
#include <optional>
#include <cctype>
#include <sstream>

namespace TAL4objs {

namespace {

constexpr std::int32_t kGrowthStep = 50;

[[noreturn]] void raiseSubscript() { qlm::raise(qlm::errc::SubscriptOutOfRange, kDictionarySource, "Subscript out of range"); }

// The types that valuesEqual compares as doubles; a pair with a type outside this list, Text and
// Empty is left to Variant's own compare.
bool isNumberType(qlm::VarType t)
{
    return t == qlm::VarType::Int16 || t == qlm::VarType::Int32 || t == qlm::VarType::Double ||
           t == qlm::VarType::Boolean;
}

// The XML name rule, as far as the names of run parameters go: a letter, "_"
// or a non-ASCII byte first, then also digits, "-" and ".".
bool isXmlName(const std::string& name)
{
    if (name.empty()) return false;
    // Takes unsigned char because plain char may be signed, and a UTF-8 byte would then be
    // negative and fail the test for 0x80 and above.
    auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; };
    if (!letter(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    // XML reserves names that begin with "xml" in any case, so "XmlRoot" is refused while "xm"
    // passes.
    return (name.size() < 3 || !(std::tolower(name[0]) == 'x' && std::tolower(name[1]) == 'm' && std::tolower(name[2]) == 'l'));
}

// Null for a variant that holds no object; Save and Load answer a null connection with false
// instead of an error.
std::shared_ptr<Vellumdb::IConnection> connectionOf(const qlm::Variant& stream)
{
    if (!stream.isObject()) return nullptr;
    return stream.as<Vellumdb::IConnection>();
}

// A text value as a double: the fixed number form first, then the user's own.
double textToDouble(const std::string& text)
{
    if (auto fixed = qlm::number::parse(text)) return *fixed;
    TAL4Utilities::LocalShared local;
    return local.ConvertToDoubleLCID(text, local.UserLCID());
}

// A number of a real row as a version before the fixed form kept it when the
// user typed it under a decimal comma ("-0,5", "1,5E-3"): the one comma read
// as the point, whatever the process's locale. Anything else is no such number.
std::optional<double> commaTypedNumber(const std::string& text)
{
    const auto comma = text.find(',');
    // A second comma or any point makes the reading ambiguous, so "1,2,3" and "1.234,5" are
    // refused, while "1,5E-3" goes on as "1.5E-3".
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos ||
        text.find('.') != std::string::npos)
        return std::nullopt;
    std::string fixed = text;
    fixed[comma] = '.';
    return qlm::number::parse(fixed);
}

// The double that goes into floatvalue: a number as it is, a text read in the
// fixed form (or the user's own); anything else raises 13.
double floatColumnValue(const qlm::Variant& value)
{
    // Save asks storedAsText first, so a text that arrives here from a real column has already
    // been read as a number once.
    if (value.isNumberLike()) return value.toDouble();
    if (value.isText()) return textToDouble(value.toText());
    qlm::raise(qlm::errc::TypeMismatch, kDictionarySource, "Type mismatch");
}

// A text value of a number column that does not read as that column's
// number goes to longtextvalue as it is: a whole number for intvalue, a
// number in the fixed form (or the user's own) for floatvalue.
bool storedAsText(const qlm::Variant& value, RunFileFormat::ValueColumn column)
{
    if (!value.isText() || column == RunFileFormat::ValueColumn::Text) return false;
    const std::string text = value.toText();
    if (column == RunFileFormat::ValueColumn::Integer) {
        const auto whole = qlm::number::parseInteger(text);
        // A whole number beyond 32 bits would not fit intvalue: "2147483648" is one above
        // INT32_MAX and therefore stays a text.
        return !whole || *whole < INT32_MIN || *whole > INT32_MAX;
    }
    // The conversion is run for its error alone; the number itself is read again when the row is
    // bound.
    try {
        textToDouble(text);
        return false;
    } catch (const qlm::Error&) {
        return true;
    }
}

}  // namespace

// Splits at the first "#" and ends the element at the second, so "a#b#c" gives namespace "a" and
// element "b" and drops the rest. Without a "#" the result is false and key stays untouched; "#b"
// is accepted with an empty namespace.
bool splitKeyText(const std::string& text, TALInterfaces::DictionaryKey& key)
{
    const auto hash = text.find('#');
    if (text.empty() || hash == std::string::npos) return false;
    key.Namespace = text.substr(0, hash);
    const auto next = text.find('#', hash + 1);
    key.Element = text.substr(hash + 1, next == std::string::npos ? std::string::npos : next - hash - 1);
    return true;
}

// Decides for SetValue whether a new value is a change. Empty takes the side of its partner: it is
// compared as a number with a number and as a text with a text. NaN never equals itself, so
// setting it again counts as a change.
bool Dictionary::valuesEqual(const qlm::Variant& a, const qlm::Variant& b)
{
    const auto ta = a.type(), tb = b.type();
    const bool aNum = isNumberType(ta), bNum = isNumberType(tb);
    const bool aText = ta == qlm::VarType::Text, bText = tb == qlm::VarType::Text;
    const bool aEmpty = ta == qlm::VarType::Empty, bEmpty = tb == qlm::VarType::Empty;
    if (aEmpty && bEmpty) return true;
    if ((aNum || aEmpty) && (bNum || bEmpty)) return a.toDouble() == b.toDouble();
    if ((aText || aEmpty) && (bText || bEmpty)) return a.toText() == b.toText();
    // A number and a text differ even when they look alike, so replacing 5 by "5" is stored as a
    // change.
    if (aNum && bText) return false;
    if (aText && bNum) return false;
    try {
        return a.compare(b) == 0;
    } catch (const qlm::Error&) {
        // Values that cannot be compared count as different, so the new one is stored.
        return false;
    }
}

// The bound is the slot array, not count_. After Add the cursor stands at count_, one past the
// last entry, and reading there gives the contents of the spare slot instead of an error.
const Dictionary::Entry& Dictionary::currentEntry() const
{
    if (current_ < 0 || current_ >= static_cast<std::int32_t>(entries_.size())) raiseSubscript();
    return entries_[static_cast<std::size_t>(current_)];
}

Dictionary::Entry& Dictionary::currentEntry()
{
    if (current_ < 0 || current_ >= static_cast<std::int32_t>(entries_.size())) raiseSubscript();
    return entries_[static_cast<std::size_t>(current_)];
}

TALInterfaces::DictionaryKey Dictionary::Key() const { return currentEntry().key; }
void Dictionary::setKey(const TALInterfaces::DictionaryKey& RHS) { currentEntry().key = RHS; }
TALInterfaces::DictionaryValue Dictionary::Value() const { return currentEntry().value; }
void Dictionary::setValue(const TALInterfaces::DictionaryValue& RHS) { currentEntry().value = RHS; }
std::string Dictionary::Namespace() const { return currentEntry().key.Namespace; }
std::string Dictionary::Element() const { return currentEntry().key.Element; }
// Joins the key in the form FindOrdinal takes; the way back gives the same key as long as neither
// part contains "#".
std::string Dictionary::KeyOrdinal() const
{
    const auto& key = currentEntry().key;
    return key.Namespace + "#" + key.Element;
}

// Checks against count_, so a position past the last entry is refused here, although MoveNext or
// Add can bring the cursor there.
void Dictionary::setCurrent(std::int32_t RHS)
{
    if (RHS < 0 || RHS >= count_) qlm::raise(ErrorOutOfBounds, kDictionarySource, "Out of bounds.");
    current_ = RHS;
}

// Drops all entries and makes the slots anew. One slot more than the capacity is made, so
// Init(500, 50) gives 501 and the position after the last entry can still be read when 500 are in
// use. dirty_ is left as it is.
void Dictionary::Init(std::int32_t capacity, std::int32_t growth)
{
    if (capacity < 0) qlm::raise(qlm::errc::InvalidProcedureCall, kDictionarySource, "Invalid capacity.");
    entries_.assign(static_cast<std::size_t>(capacity) + 1, Entry{});
    count_ = 0;
    current_ = 0;
    capacity_ = capacity;
    growth_ = growth;
}

void Dictionary::MoveNext()
{
    if (!IsEOF()) ++current_;
}

void Dictionary::MovePrevious()
{
    if (!IsBOF()) --current_;
}

// The one way in for a new key. It compares the key with every entry in use, so the cost of an
// addition grows with the list, and it throws before anything is changed. The cursor is left to
// the callers, which place it differently.
void Dictionary::append(const TALInterfaces::DictionaryKey& key, const TALInterfaces::DictionaryValue& value)
{
    // An array without any slot raises here instead of growing.
    if (entries_.empty()) raiseSubscript();
    if (key.Namespace.empty())
        qlm::raise(qlm::errc::InvalidProcedureCall, kDictionarySource, "A run parameter needs a namespace.");
    for (std::int32_t i = 0; i < count_; ++i)
        if (KeyIsEqual(entries_[static_cast<std::size_t>(i)].key, key))
            qlm::raise(ErrorKeyExists, kDictionarySource, "Key already exists in dictionary.");
    // Keeps a spare slot behind the last entry. With 501 slots the 500th entry still fits; for the
    // 501st, 500 + 1 reaches 501 and the array grows to 551 first.
    if (count_ + 1 >= static_cast<std::int32_t>(entries_.size()))
        entries_.resize(entries_.size() + kGrowthStep);
    entries_[static_cast<std::size_t>(count_)] = Entry{key, value};
    ++count_;
    dirty_ = true;
}

// Leaves the cursor after the new entry, not on it; a caller that wants to work on the entry must
// Find it.
void Dictionary::Add(const TALInterfaces::DictionaryKey& key, const TALInterfaces::DictionaryValue& value)
{
    append(key, value);
    current_ = count_;
}

void Dictionary::AddLong(const TALInterfaces::DictionaryKey& key, std::int32_t value)
{
    append(key, {qlm::Variant(value), 3});
    // Here the cursor ends on the new entry itself, where Add, AddDouble and AddString leave it
    // one further.
    current_ = count_ - 1;
}

void Dictionary::AddDouble(const TALInterfaces::DictionaryKey& key, double value)
{
    append(key, {qlm::Variant(value), 5});
    current_ = count_;
}

void Dictionary::AddString(const TALInterfaces::DictionaryKey& key, const std::string& value)
{
    append(key, {qlm::Variant(value), 8});
    current_ = count_;
}

// Moves the cursor to the match; after a miss it stays where it was, so a failed search does not
// lose the position.
bool Dictionary::Find(const TALInterfaces::DictionaryKey& key)
{
    for (std::int32_t i = 0; i < count_; ++i) {
        if (KeyIsEqual(entries_[static_cast<std::size_t>(i)].key, key)) {
            current_ = i;
            return true;
        }
    }
    return false;
}

bool Dictionary::FindOrdinal(const std::string& key)
{
    TALInterfaces::DictionaryKey k;
    return splitKeyText(key, k) && Find(k);
}

// Moves the cursor to the entry as a side effect. A text without "#" raises the same error as a
// key that is not there.
TALInterfaces::DictionaryValue Dictionary::GetValue(const std::string& key)
{
    if (!FindOrdinal(key)) qlm::raise(ErrorKeyNotFound, kDictionarySource, "Key not found.");
    return entries_[static_cast<std::size_t>(current_)].value;
}

// Overwrites or adds. An existing key leaves the cursor on its entry, a new one leaves it past the
// end as Add does.
void Dictionary::SetValue(const TALInterfaces::DictionaryKey& key, const TALInterfaces::DictionaryValue& value)
{
    if (Find(key)) {
        auto& stored = entries_[static_cast<std::size_t>(current_)].value;
        // Only the values are compared, so an equal value leaves the whole stored pair, its type
        // included, and dirty_ alone.
        if (!valuesEqual(stored.Value, value.Value)) {
            stored = value;
            dirty_ = true;
        }
        return;
    }
    Add(key, value);
}

void Dictionary::SetValueEx(const std::string& key, std::int32_t type, const qlm::Variant& value)
{
    TALInterfaces::DictionaryKey k;
    // A text without "#" raises before any entry or the cursor is touched.
    if (!splitKeyText(key, k)) raiseSubscript();
    SetValue(k, {value, type});
}

// Closes the gap by shifting later entries down, which keeps their order. The cursor keeps its
// number and so stands on the next entry, or at count_ when the last one went. With three entries
// and the cursor at 1, entry 2 moves to 1 and slot 2 is blanked. A cursor outside the entries
// makes this a no-op.
void Dictionary::Remove()
{
    if (current_ < 0 || current_ >= count_) return;
    for (std::int32_t i = current_; i + 1 < count_; ++i)
        entries_[static_cast<std::size_t>(i)] = entries_[static_cast<std::size_t>(i) + 1];
    // Blanks the freed slot, since currentEntry can still read it and would otherwise show the
    // shifted entry twice.
    entries_[static_cast<std::size_t>(count_) - 1] = Entry{{}, {qlm::Variant(std::int16_t{0}), 0}};
    --count_;
    dirty_ = true;
}

void Dictionary::RemoveNameSpace(const std::string& nameSpace)
{
    // Runs backwards because Remove shifts the entries behind i down; those have been checked
    // already, so none is skipped.
    for (std::int32_t i = count_ - 1; i >= 0; --i) {
        if (entries_[static_cast<std::size_t>(i)].key.Namespace == nameSpace) {
            current_ = i;
            Remove();
        }
    }
    // The cursor goes to the start even when no entry matched.
    current_ = 0;
}

std::string Dictionary::ToString() const
{
    std::string out;
    for (std::int32_t i = 0; i < count_; ++i) {
        const auto& e = entries_[static_cast<std::size_t>(i)];
        std::string value;
        // A value without a text form leaves its field blank, so the line of that entry is still
        // written.
        try {
            value = e.value.Value.toText();
        } catch (const qlm::Error&) {
        }
        out += std::to_string(i) + "\t" + std::to_string(e.value.Type) + "\t" + e.key.Namespace + "#" +
               e.key.Element + "\t\t\t\t" + value + "\r\n";
    }
    return out;
}

// Groups the entries under one node per namespace, in the order the namespaces first appear: a#x,
// b#y, a#z come out as a with x and z, then b with y. An unusable root name gives an empty string;
// an entry whose namespace or element is no XML name is left out without an error.
std::string Dictionary::ToXml(const std::string& rootName) const
{
    const std::string root = rootName.empty() ? "root" : rootName;
    if (!isXmlName(root)) return {};
    pugi::xml_document doc;
    pugi::xml_node rootNode = doc.append_child(root.c_str());
    std::vector<std::string> order;
    for (std::int32_t i = 0; i < count_; ++i) {
        const auto& ns = entries_[static_cast<std::size_t>(i)].key.Namespace;
        if (std::find(order.begin(), order.end(), ns) == order.end()) order.push_back(ns);
    }
    for (const auto& ns : order) {
        if (!isXmlName(ns)) continue;
        pugi::xml_node nsNode;  // written with its first item only, so reading gives the same text
        for (std::int32_t i = 0; i < count_; ++i) {
            const auto& e = entries_[static_cast<std::size_t>(i)];
            if (e.key.Namespace != ns || !isXmlName(e.key.Element)) continue;
            std::string value;
            try {
                value = e.value.Value.toText();
            } catch (const qlm::Error&) {
                continue;
            }
            if (!nsNode) nsNode = rootNode.append_child(ns.c_str());
            pugi::xml_node item = nsNode.append_child(e.key.Element.c_str());
            item.append_attribute("elemtype") = "";
            item.append_attribute("valtype") = std::to_string(e.value.Type).c_str();
            // An empty value gets no text node; FromXml reads such an element back as an empty
            // text.
            if (!value.empty()) item.append_child(pugi::node_pcdata).set_value(value.c_str());
        }
    }
    std::ostringstream out;
    // Raw output adds no indentation or line breaks, so no white space is added around the values.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Replaces the contents by those of the XML. Values come in as texts whatever their type code
// says. With ignoreErrors a bad element is skipped; without it the error is passed on and the
// elements added before it remain.
void Dictionary::FromXml(const std::string& xml, bool ignoreErrors)
{
    pugi::xml_document doc;
    // No entity expansion beyond the predefined ones; DTDs are not read.
    const auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default & ~pugi::parse_doctype);
    // Checked before Init, so a text that is not XML leaves the present entries untouched.
    if (!parsed || !doc.document_element()) qlm::raise(ErrorInvalidXml, kDictionarySource, "Invalid XML.");
    Init(500, 50);
    for (pugi::xml_node ns : doc.document_element().children()) {
        if (ns.type() != pugi::node_element) continue;
        for (pugi::xml_node el : ns.children()) {
            if (el.type() != pugi::node_element) continue;
            try {
                // A name the dictionary could not write back (the XML parser
                // takes more than plain names, ":" for one) is no key of it.
                if (!isXmlName(ns.name()) || !isXmlName(el.name()))
                    qlm::raise(ErrorInvalidXml, kDictionarySource, "Invalid XML.");
                std::int32_t type = 1;
                pugi::xml_attribute valtype = el.attribute("valtype");
                // With ignoreErrors a missing valtype keeps type 1. Otherwise the absent attribute
                // goes to the parser as an empty text, just as one written empty would.
                if (valtype || !ignoreErrors) {
                    auto parsedType = qlm::number::parseInteger(valtype.value());
                    if (!parsedType) qlm::raise(qlm::errc::TypeMismatch, kDictionarySource, "Type mismatch");
                    type = static_cast<std::int32_t>(*parsedType);
                }
                std::string value;
                pugi::xml_node first = el.first_child();
                // A first child with children of its own means nested markup, not a plain text;
                // the whole content is then kept as raw XML text.
                if (first && first.first_child()) {
                    std::ostringstream inner;
                    for (pugi::xml_node child : el.children()) child.print(inner, "", pugi::format_raw);
                    value = inner.str();
                } else {
                    value = el.text().get();
                }
                // A repeated key raises in append, so under ignoreErrors the first of the two
                // elements wins.
                Add({ns.name(), el.name()}, {qlm::Variant(value), type});
            } catch (const qlm::Error&) {
                if (!ignoreErrors) throw;
            }
        }
    }
}

// The copy has its own slots and the same cursor, but starts with dirty_ false even when this
// dictionary has unsaved changes.
std::shared_ptr<TALInterfaces::IDictionary> Dictionary::Clone() const
{
    auto copy = std::make_shared<Dictionary>();
    copy->Init(capacity_, growth_);
    copy->entries_ = entries_;
    copy->count_ = count_;
    copy->current_ = current_;
    copy->dirty_ = false;
    return copy;
}

qlm::ObjectPtr Dictionary::CloneObject() { return std::dynamic_pointer_cast<qlm::Object>(Clone()); }

// Merges source into this dictionary and returns how many existing keys were overwritten, not how
// many were added. An overwritten key counts even if its value was the same. The walk uses the
// source's own cursor, which is therefore saved first.
std::int32_t Dictionary::BulkUpdateAdd(TALInterfaces::IDictionary& source)
{
    const std::int32_t cursor = source.Current();
    std::int32_t overwritten = 0;
    for (source.MoveFirst(); !source.IsEOF(); source.MoveNext()) {
        const auto key = source.Key();
        if (Find(key)) {
            entries_[static_cast<std::size_t>(current_)].value = source.Value();
            ++overwritten;
        } else {
            Add(key, source.Value());
        }
    }
    // The cursor is put back as it was, even at BOF or EOF.
    if (cursor >= 0 && cursor < source.Count()) {
        source.setCurrent(cursor);
    } else if (cursor >= source.Count()) {
        // setCurrent refuses a position past the last entry, so the end is reached by stepping
        // over it.
        source.MoveLast();
        source.MoveNext();
    } else {
        source.MoveFirst();
        source.MovePrevious();
    }
    // Additions have set dirty_ in append; overwriting writes to the slot directly and needs this.
    if (overwritten > 0) dirty_ = true;
    return overwritten;
}

// An exact comparison, so keys that differ only in case are two keys.
bool Dictionary::KeyIsEqual(const TALInterfaces::DictionaryKey& a, const TALInterfaces::DictionaryKey& b) const
{
    return a.Namespace == b.Namespace && a.Element == b.Element;
}

TALInterfaces::DictionaryKey Dictionary::CreateKey(const std::string& nameSpace, const std::string& element) const
{
    return {nameSpace, element};
}

// Rewrites the whole table from the entries. Errors are logged and answered with false, and dirty_
// then stays as it was.
bool Dictionary::Save(qlm::Variant& pStream, qlm::Variant& /*pParams*/)
{
    try {
        auto connection = connectionOf(pStream);
        if (!connection) return false;
        // The DELETE and all inserts belong to one transaction, committed only after the last row
        // went in.
        Transaction transaction(*connection);
        connection->Execute("DELETE FROM RunParameters;");
        auto insert = connection->Prepare(
            "INSERT INTO RunParameters ([namespace], [element], [elemtype], [valtype], [intvalue], "
            "[floatvalue], [longtextvalue]) VALUES (?, ?, ?, ?, ?, ?, ?);");
        for (std::int32_t i = 0; i < count_; ++i) {
            const auto& e = entries_[static_cast<std::size_t>(i)];
            if (e.key.Namespace.empty()) {
                Logger::WriteLog("Dictionary.Save", "Skipped a parameter without namespace at position " +
                                                        std::to_string(i) + ".");
                continue;
            }
            const std::int32_t type = e.value.Type;
            const std::string code = std::to_string(type);
            insert->reset();
            insert->clearBindings();
            insert->bind(1, e.key.Namespace).bind(2, e.key.Element).bind(3, code).bind(4, code);
            const qlm::Variant& v = e.value.Value;
            // The type code picks the column that carries the value; the others get the
            // placeholders -1, -1.0 and "--". The integer 7 is written as 7, -1.0, "--", and Load
            // relies on these marks.
            const auto column = RunFileFormat::columnOf(type);
            if (storedAsText(v, column)) {
                // A text that is no number of its column (a control's state
                // bound with a numeric data type) keeps its text.
                insert->bind(5, std::int32_t{-1}).bind(6, -1.0).bind(7, v.toText());
            } else if (column == RunFileFormat::ValueColumn::Integer) {
                insert->bind(5, v.toInt32()).bind(6, -1.0).bind(7, "--");
            } else if (column == RunFileFormat::ValueColumn::Real) {
                // The real column carries the number; "--" in the text column tells Load that even
                // a -1.0 here is a real value.
                insert->bind(5, std::int32_t{-1}).bind(6, floatColumnValue(v)).bind(7, "--");
            } else if ((type == 27 || type == 29) && v.isNumeric()) {
                // A number under these two types is kept as text in the fixed form, which Load
                // turns back into a number.
                insert->bind(5, std::int32_t{-1}).bind(6, -1.0).bind(7, qlm::number::toText(v.toDouble()));
            } else {
                insert->bind(5, std::int32_t{-1}).bind(6, -1.0).bind(7, v.toText());
            }
            insert->execute();
        }
        // Lets go of the statement object itself before the commit, unlike insert->reset() above,
        // which readies it for the next row.
        insert.reset();
        transaction.commit();
        dirty_ = false;
        return true;
    } catch (const std::exception& e) {
        Logger::WriteLog("Dictionary.Save", e.what());
        return false;
    }
}

// Merges the table into the entries present: there is no Init here, so slots must exist and keys
// that the table lacks stay. After an error the rows read so far remain and the result is false.
bool Dictionary::Load(qlm::Variant& pStream, qlm::Variant& /*pParams*/)
{
    try {
        auto connection = connectionOf(pStream);
        if (!connection) return false;
        auto reader = connection->ExecuteReader("SELECT * FROM RunParameters;");
        // Columns are found by name, so their order in the table does not matter.
        const int nsCol = reader->ColumnIndex("namespace"), elCol = reader->ColumnIndex("element");
        const int typeCol = reader->ColumnIndex("valtype"), intCol = reader->ColumnIndex("intvalue");
        const int floatCol = reader->ColumnIndex("floatvalue"), textCol = reader->ColumnIndex("longtextvalue");
        if (nsCol < 0 || elCol < 0 || typeCol < 0 || intCol < 0 || floatCol < 0 || textCol < 0)
            qlm::raise(qlm::errc::InvalidProcedureCall, kDictionarySource, "RunParameters lacks a column.");
        // Real rows that an older version kept in the user's comma form are
        // read leniently here, once: the next save writes them in the fixed form.
        bool rewritten = false;
        while (reader->Read()) {
            TALInterfaces::DictionaryKey key{reader->GetTextAt(nsCol), reader->GetTextAt(elCol)};
            const std::int32_t type = reader->FieldAt(typeCol).toInt32();
            qlm::Variant value;
            const auto column = RunFileFormat::columnOf(type);
            // A number column's row whose number is the -1 placeholder and whose
            // text is one of its own holds a text value (see Save).
            const qlm::Variant ownText =
                column == RunFileFormat::ValueColumn::Text ? qlm::Variant() : reader->FieldAt(textCol);
            // Both marks must agree. A row with intvalue -1 and the text "abc" holds the text
            // "abc"; one with -1 and "--" holds the number -1.
            const bool heldAsText =
                ownText.isText() && !ownText.toText().empty() && ownText.toText() != "--" &&
                reader->FieldAt(column == RunFileFormat::ValueColumn::Integer ? intCol : floatCol).toDouble() == -1.0;
            if (heldAsText) {
                value = ownText.toText();
                if (column == RunFileFormat::ValueColumn::Real)
                    if (const auto number = commaTypedNumber(ownText.toText())) {
                        value = *number;
                        rewritten = true;
                    }
            } else if (column == RunFileFormat::ValueColumn::Integer) {
                value = reader->FieldAt(intCol).toInt32();
            } else if (column == RunFileFormat::ValueColumn::Real) {
                const qlm::Variant stored = reader->FieldAt(floatCol);
                // The column can hand back a text where a number is expected, so the stored type
                // is asked before the conversion.
                if (!stored.isText()) {
                    value = stored.toDouble();
                } else if (const auto number = commaTypedNumber(stored.toText())) {
                    value = *number;
                    rewritten = true;
                } else {
                    value = textToDouble(stored.toText());
                }
            } else {
                const qlm::Variant stored = reader->FieldAt(textCol);
                const std::string text = stored.isNull() ? std::string() : stored.toText();
                if ((type == 27 || type == 29) && qlm::number::isNumeric(text))
                    value = qlm::number::parseOrRaise(text, kDictionarySource);
                else
                    value = text;
            }
            // When the table repeats a key, the later row replaces value and type instead of
            // raising in append.
            if (Find(key)) {
                entries_[static_cast<std::size_t>(current_)] = Entry{key, {value, type}};
            } else {
                Add(key, {value, type});
            }
        }
        reader->Close();
        // Overrides the true that Add left behind: loading is no change, except when a comma
        // number was converted and the fixed form still has to be saved.
        dirty_ = rewritten;
        return true;
    } catch (const std::exception& e) {
        Logger::WriteLog("Dictionary.Load", e.what());
        return false;
    }
}

}  // namespace TAL4objs
