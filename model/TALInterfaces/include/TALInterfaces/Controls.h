#pragma once
// What the parameter binding and the workspace frame ask of controls and
// panels: state as a text fragment, filling from a source, workspace panels,
// clipboard commands and printing.

#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <string>

namespace TALInterfaces {

// A control that keeps its state in a run parameter as a text fragment.
class ISimpleSerializable {
public:
    virtual ~ISimpleSerializable() = default;
    virtual std::string ToString() const = 0;
    virtual void FromString(const std::string& value) = 0;
    // The text is a fragment of this object's kind.
    virtual bool IsTypeOf(const std::string& value) const = 0;
};

// Fills the object's display from a source object (callers pass none).
class IInstrumented {
public:
    virtual ~IInstrumented() = default;
    virtual bool Fill(const qlm::ObjectPtr& obj = nullptr) = 0;
};

// A panel of the workspace frame. FeatureName is one of "RunReport", "Run",
// "Results", "Predictions", "History", "Functions", "Settings", "Data",
// "Model", "Scoring", "Home".
class IPanel {
public:
    virtual ~IPanel() = default;
    virtual bool IsActive() const = 0;
    virtual void setIsActive(bool RHS) = 0;
    virtual bool ModelRequired() const = 0;
    virtual std::string Status() const = 0;
    virtual std::string FeatureName() const = 0;
    virtual bool SuspendEvents() const = 0;
    virtual void setSuspendEvents(bool RHS) = 0;
    virtual void Clear() = 0;
    // The panel may hand back another run in pRun, which the caller then uses.
    virtual void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) = 0;
    virtual void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) = 0;
};

// Clipboard commands of a panel; the only command code in use is 1 (copy).
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    virtual bool Supports(std::int32_t command) const = 0;
    virtual std::string GetCaption(std::int32_t command) const = 0;
};

class IPrintable {
public:
    virtual ~IPrintable() = default;
    virtual bool CanPrint() const = 0;
    virtual std::string PrintCaption() const = 0;
    virtual void PrintContents() = 0;
};

}  // namespace TALInterfaces
