#pragma once
// Construction, persistence, cloning and disposal of domain objects.

#include "qlm/Object.h"
#include "qlm/Variant.h"

namespace TALInterfaces {

// Second step of construction, called by a creator right after it made the
// object by programmatic identifier.
class IConstructor {
public:
    virtual ~IConstructor() = default;
    virtual qlm::Variant Init(const qlm::VariantArray& params) = 0;
};

// pStream is an open run-file connection (an object offering
// Vellumdb::IConnection) or a run-file path; pParams tells what to store.
// Both are by reference: an object may hand back a replaced connection.
class IPersistable {
public:
    virtual ~IPersistable() = default;
    virtual bool Save(qlm::Variant& pStream, qlm::Variant& pParams) = 0;
    virtual bool Load(qlm::Variant& pStream, qlm::Variant& pParams) = 0;
};

// A copy of the object under another data-set type.
class ICloneableEx {
public:
    virtual ~ICloneableEx() = default;
    virtual qlm::ObjectPtr Clone(qlm::Variant& pNewType) = 0;
};

// Releases what the object holds; with true, also what it opened itself.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose(bool pIsDisposing) = 0;
};

}  // namespace TALInterfaces
