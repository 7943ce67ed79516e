#pragma once
// The run-parameter dictionary: IDictionary over an array of entries in the
// order they were added, stored in the run file's table RunParameters.
//
// Storage: positions 0 to capacity after Init; an add that finds the storage
// full grows it by 50 positions whatever Growth says (Growth is stored and
// reported only). Keys compare as exact, case-sensitive texts. Searches are
// linear (a run has a few hundred parameters at most).
//
// Run file: Save rewrites RunParameters in one transaction (a savepoint when
// the caller has one open) with bound values: the type code as text in
// elemtype and valtype; the value in intvalue (codes 2, 3), floatvalue (4, 5)
// or longtextvalue (every other code; 27 and 29 numbers in the fixed number
// form); -1, -1 and '--' in the two others. Load reads every row back: codes
// 2 and 3 as 32-bit integers, 4 and 5 as doubles, 27 and 29 as doubles when
// numeric, and every other code as its text, verbatim.
// The store never coerces a text to its type code: a text value of codes 2
// and 3 that is no whole number, or of codes 4 and 5 that is no number (a
// chart's state bound with a numeric data type), is written to longtextvalue
// with -1 in the number column, and read back as that text. One exception,
// for runs saved before numbers typed in the user's locale were stored in
// the fixed form: a real row (4, 5) whose text is a number with one decimal
// comma ("-0,5") is read as that number, whatever the process's locale, and
// leaves the dictionary dirty, so that the next save writes the fixed form.
//
// An entry with an empty namespace is refused when it is added (error 5); one
// that reaches the storage anyway (through the Key let) is skipped by Save
// with a log line, so it cannot hide the entries behind it.

#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Dictionary.h"
#include "TALInterfaces/Lifecycle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {

class Dictionary : public qlm::Object,
                   public TALInterfaces::IDictionary,
                   public TALInterfaces::IPersistable,
                   public TALInterfaces::ICloneable,
                   public TALInterfaces::IIsDirty {
public:
    // IDictionary
    TALInterfaces::DictionaryKey Key() const override;
    void setKey(const TALInterfaces::DictionaryKey& RHS) override;
    TALInterfaces::DictionaryValue Value() const override;
    void setValue(const TALInterfaces::DictionaryValue& RHS) override;
    bool IsBOF() const override { return current_ < 0; }
    bool IsEOF() const override { return current_ >= count_; }
    std::int32_t Growth() const override { return growth_; }
    void setGrowth(std::int32_t RHS) override { growth_ = RHS; }
    std::int32_t Current() const override { return current_; }
    void setCurrent(std::int32_t RHS) override;
    std::int32_t Count() const override { return count_; }
    std::string Namespace() const override;
    std::string Element() const override;
    std::string KeyOrdinal() const override;

    void Init(std::int32_t capacity, std::int32_t growth) override;
    void MoveNext() override;
    void MovePrevious() override;
    void MoveFirst() override { current_ = 0; }
    void MoveLast() override { current_ = count_ - 1; }
    void Add(const TALInterfaces::DictionaryKey& key, const TALInterfaces::DictionaryValue& value) override;
    void AddLong(const TALInterfaces::DictionaryKey& key, std::int32_t value) override;
    void AddDouble(const TALInterfaces::DictionaryKey& key, double value) override;
    void AddString(const TALInterfaces::DictionaryKey& key, const std::string& value) override;
    bool Find(const TALInterfaces::DictionaryKey& key) override;
    bool FindOrdinal(const std::string& key) override;
    TALInterfaces::DictionaryValue GetValue(const std::string& key) override;
    void SetValue(const TALInterfaces::DictionaryKey& key, const TALInterfaces::DictionaryValue& value) override;
    void SetValueEx(const std::string& key, std::int32_t type, const qlm::Variant& value) override;
    void Remove() override;
    void RemoveNameSpace(const std::string& nameSpace) override;
    std::string ToString() const override;
    std::string ToXml(const std::string& rootName) const override;
    void FromXml(const std::string& xml, bool ignoreErrors) override;
    std::shared_ptr<TALInterfaces::IDictionary> Clone() const override;
    std::int32_t BulkUpdateAdd(TALInterfaces::IDictionary& source) override;
    bool KeyIsEqual(const TALInterfaces::DictionaryKey& a, const TALInterfaces::DictionaryKey& b) const override;
    TALInterfaces::DictionaryKey CreateKey(const std::string& nameSpace, const std::string& element) const override;

    // IPersistable: pStream is the open run-file connection; pParams is not used.
    bool Save(qlm::Variant& pStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant& pStream, qlm::Variant& pParams) override;

    // ICloneable
    qlm::ObjectPtr CloneObject() override;

    // IIsDirty
    bool IsDirty() const override { return dirty_; }
    void setIsDirty(bool value) override { dirty_ = value; }

    // The number of positions the storage holds (capacity + 1 after Init).
    std::int32_t StorageSize() const { return static_cast<std::int32_t>(entries_.size()); }

    // Two values equal as SetValue compares them: numbers (Booleans included)
    // by numeric value, texts exactly, a number never equal to a text; an
    // empty value counts as 0 against a number and as "" against a text.
    static bool valuesEqual(const qlm::Variant& a, const qlm::Variant& b);

private:
    struct Entry {
        TALInterfaces::DictionaryKey key;
        TALInterfaces::DictionaryValue value;
    };

    void append(const TALInterfaces::DictionaryKey& key, const TALInterfaces::DictionaryValue& value);
    const Entry& currentEntry() const;
    Entry& currentEntry();

    std::vector<Entry> entries_;  // positions 0 .. capacity (after Init)
    std::int32_t count_ = 0;
    std::int32_t current_ = 0;
    std::int32_t capacity_ = 0;
    std::int32_t growth_ = 0;
    bool dirty_ = false;
};

// "namespace#element" split at the first "#" (a third part is ignored);
// false for an empty text or one without "#".
bool splitKeyText(const std::string& text, TALInterfaces::DictionaryKey& key);

}  // namespace TAL4objs
