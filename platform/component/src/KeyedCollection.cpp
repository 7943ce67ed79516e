/*
 * An ordered list whose entries may carry a key that is matched without regard to case. entries_
 * holds the order, and index_ maps each folded key to a zero-based place in it, while callers
 * count positions from 1. Every insertion and removal must leave the two in step, which is why
 * they end in an index update or a full reindex.
 */
#include "qlm/KeyedCollection.h"

#include <QString>

namespace qlm {

namespace {
constexpr const char* kSource = "KeyedCollection";

[[noreturn]] void missingKey(std::string_view key)
{
    raise(errc::InvalidProcedureCall, kSource,
          "Invalid procedure call or argument: no element with the key \"" + std::string(key) + "\"");
}
}  // namespace

// Pure ASCII keys are folded in place without Qt. At the first byte from 0x80 up, the half-folded
// copy is dropped and the whole original key goes through Unicode case folding.
std::string KeyedCollection::foldKey(std::string_view key)
{
    bool ascii = true;
    std::string folded(key);
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii) return folded;
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toCaseFolded().toStdString();
}

// Accepts 1 to the number of entries and answers 0 to one less. Position 0 is refused before the
// subtraction could wrap around.
std::size_t KeyedCollection::checkedIndex(std::size_t position) const
{
    if (position < 1 || position > entries_.size())
        raise(errc::SubscriptOutOfRange, kSource,
              "Subscript out of range: position " + std::to_string(position) + " of " +
                  std::to_string(entries_.size()));
    return position - 1;
}

void KeyedCollection::reindex()
{
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key) index_.emplace(foldKey(*entries_[i].key), i);
}

// Takes a zero-based index, where the entry count means append. The duplicate check comes before
// any change, so a refused key leaves the collection as it was.
void KeyedCollection::insertAt(std::size_t index, Variant value, std::optional<std::string> key)
{
    if (key) {
        if (index_.count(foldKey(*key)))
            raise(errc::KeyAlreadyExists, kSource,
                  "This key is already associated with an element of this collection: \"" + *key + "\"");
    }
    // Must be read before the insertion changes the size. An append shifts nothing and adds one
    // index item; any other insertion moves all later entries, so the index is rebuilt in linear
    // time.
    const bool atEnd = index == entries_.size();
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), Entry{std::move(value), key});
    if (atEnd) {
        if (key) index_.emplace(foldKey(*key), index);
    } else {
        reindex();
    }
}

void KeyedCollection::add(Variant value, std::optional<std::string> key)
{
    insertAt(entries_.size(), std::move(value), std::move(key));
}

void KeyedCollection::addBefore(std::size_t position, Variant value, std::optional<std::string> key)
{
    insertAt(checkedIndex(position), std::move(value), std::move(key));
}

void KeyedCollection::addAfter(std::size_t position, Variant value, std::optional<std::string> key)
{
    // With three entries, position 3 gives index 2 + 1 = 3, an append. On an empty collection each
    // position raises.
    insertAt(checkedIndex(position) + 1, std::move(value), std::move(key));
}

bool KeyedCollection::contains(std::string_view key) const { return index_.count(foldKey(key)) != 0; }

std::size_t KeyedCollection::positionOf(std::string_view key) const
{
    const auto it = index_.find(foldKey(key));
    // 0 means not found, as valid positions start at 1.
    return it == index_.end() ? 0 : it->second + 1;
}

const Variant& KeyedCollection::item(std::size_t position) const { return entries_[checkedIndex(position)].value; }

// The reference should not be kept across an insertion or removal, which can move the entries.
Variant& KeyedCollection::item(std::size_t position) { return entries_[checkedIndex(position)].value; }

const Variant& KeyedCollection::item(std::string_view key) const
{
    const auto it = index_.find(foldKey(key));
    if (it == index_.end()) missingKey(key);
    return entries_[it->second].value;
}

Variant& KeyedCollection::item(std::string_view key)
{
    const auto it = index_.find(foldKey(key));
    if (it == index_.end()) missingKey(key);
    return entries_[it->second].value;
}

std::optional<std::string> KeyedCollection::keyAt(std::size_t position) const
{
    // Gives the key in the spelling it was added with, not the folded one.
    return entries_[checkedIndex(position)].key;
}

void KeyedCollection::remove(std::size_t position)
{
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(checkedIndex(position)));
    reindex();
}

void KeyedCollection::remove(std::string_view key)
{
    const auto it = index_.find(foldKey(key));
    if (it == index_.end()) missingKey(key);
    // The place is read from the iterator before reindex clears the map and invalidates it.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    reindex();
}

void KeyedCollection::clear()
{
    entries_.clear();
    index_.clear();
}

}  // namespace qlm
