#pragma once
// The keyed parameter store of a run: entries keyed by namespace and element
// (text form "namespace#element", for example "set_gen#Genes"), each with a
// variant value and a type code, in the order they were added, with a cursor.
//
// Type codes and where the run file keeps each: 2, 3 integers (intvalue);
// 4, 5 reals (floatvalue); 8 text, 11 check-box state, 26 and 28 display
// texts (longtextvalue); 27, 29 display numbers (longtextvalue, unquoted when
// numeric); any other code text (longtextvalue).

#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TALInterfaces {

struct DictionaryKey {
    std::string Namespace;
    std::string Element;
};

struct DictionaryValue {
    qlm::Variant Value;
    std::int32_t Type = 0;
};

class IDictionary {
public:
    virtual ~IDictionary() = default;

    // The entry at the cursor (error 9 when the cursor is on no position).
    virtual DictionaryKey Key() const = 0;
    virtual void setKey(const DictionaryKey& RHS) = 0;
    virtual DictionaryValue Value() const = 0;
    virtual void setValue(const DictionaryValue& RHS) = 0;
    // BOF and EOF of the cursor (EOF is a C macro, hence the names).
    virtual bool IsBOF() const = 0;
    virtual bool IsEOF() const = 0;
    virtual std::int32_t Growth() const = 0;
    virtual void setGrowth(std::int32_t RHS) = 0;
    virtual std::int32_t Current() const = 0;
    virtual void setCurrent(std::int32_t RHS) = 0;
    virtual std::int32_t Count() const = 0;
    virtual std::string Namespace() const = 0;
    virtual std::string Element() const = 0;
    virtual std::string KeyOrdinal() const = 0;

    virtual void Init(std::int32_t capacity, std::int32_t growth) = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void Add(const DictionaryKey& key, const DictionaryValue& value) = 0;
    virtual void AddLong(const DictionaryKey& key, std::int32_t value) = 0;
    virtual void AddDouble(const DictionaryKey& key, double value) = 0;
    virtual void AddString(const DictionaryKey& key, const std::string& value) = 0;
    virtual bool Find(const DictionaryKey& key) = 0;
    virtual bool FindOrdinal(const std::string& key) = 0;
    // The value under a key given as text; 12002 "Key not found." when none.
    virtual DictionaryValue GetValue(const std::string& key) = 0;
    virtual void SetValue(const DictionaryKey& key, const DictionaryValue& value) = 0;
    virtual void SetValueEx(const std::string& key, std::int32_t type, const qlm::Variant& value) = 0;
    virtual void Remove() = 0;
    virtual void RemoveNameSpace(const std::string& nameSpace) = 0;
    virtual std::string ToString() const = 0;
    virtual std::string ToXml(const std::string& rootName) const = 0;
    virtual void FromXml(const std::string& xml, bool ignoreErrors) = 0;
    virtual std::shared_ptr<IDictionary> Clone() const = 0;
    virtual std::int32_t BulkUpdateAdd(IDictionary& source) = 0;
    virtual bool KeyIsEqual(const DictionaryKey& a, const DictionaryKey& b) const = 0;
    virtual DictionaryKey CreateKey(const std::string& nameSpace, const std::string& element) const = 0;
};

}  // namespace TALInterfaces
