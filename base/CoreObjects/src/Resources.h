// The user texts of one language and the expansion of their markers.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"

namespace CoreObjects {

// The user texts of one language, from "<language>.res.xml" in the resource
// folder. A lookup never fails: it answers a fixed marker text instead.
class Resources : public qlm::Object, public CoreInterfaces::IResources {
public:
    static constexpr const char* Uninitialized = "UNINITIALIZED";
    static constexpr const char* NotFound = "RESOURCE NOT FOUND";

    bool Ready() const override { return ready_; }
    void Init(const std::string& language) override;
    std::string GetString(const std::string& key) const override;
    std::string GetStringFormat(const std::string& key, const qlm::VariantArray& arguments) const override;

private:
    std::string language_;
    bool ready_ = false;
    CoreInterfaces::KeyedCollectionPtr texts_;
};

// Expands the markers of one resource text: a final "#[]" goes, "#[NEWLINE]"
// becomes a line break and "#[n]" the character of Windows-1252 code n.
// Nothing when a marker cannot be expanded.
std::optional<std::string> expandMarkers(std::string text);

// Replaces every occurrence of what in text by with, left to right.
void replaceAll(std::string& text, const std::string& what, const std::string& with);

}  // namespace CoreObjects
