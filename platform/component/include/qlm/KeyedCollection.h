#pragma once
// KeyedCollection: the platform's ordered collection of variant values.
// Positions are 1-based; each element may carry a text key; keys are unique
// and compared without regard to case; enumeration is in insertion order.
// A missing position raises 9 "Subscript out of range", a missing key 5
// "Invalid procedure call or argument", a duplicate key 457.

#include "qlm/Variant.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qlm {

class KeyedCollection : public Object {
public:
    struct Entry {
        Variant value;
        std::optional<std::string> key;  // as given, case kept
    };

    // Adds at the end, or before / after the element at a 1-based position.
    void add(Variant value, std::optional<std::string> key = std::nullopt);
    void addBefore(std::size_t position, Variant value, std::optional<std::string> key = std::nullopt);
    void addAfter(std::size_t position, Variant value, std::optional<std::string> key = std::nullopt);

    std::size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view key) const;
    // The 1-based position of the element with this key, or 0.
    std::size_t positionOf(std::string_view key) const;

    const Variant& item(std::size_t position) const;
    const Variant& item(std::string_view key) const;
    Variant& item(std::size_t position);
    Variant& item(std::string_view key);
    // The key of the element at a position (empty when it has none).
    std::optional<std::string> keyAt(std::size_t position) const;

    void remove(std::size_t position);
    void remove(std::string_view key);
    void clear();

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    // The key folded for comparison (ASCII and, through Qt, other letters).
    static std::string foldKey(std::string_view key);

private:
    void insertAt(std::size_t index, Variant value, std::optional<std::string> key);
    std::size_t checkedIndex(std::size_t position) const;
    void reindex();

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;  // folded key -> 0-based index
};

}  // namespace qlm
