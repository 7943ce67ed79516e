#pragma once
// The user texts of a library that keeps them in one resources file for all
// languages. A lookup never fails: before a good file is loaded every text
// is "UNINITIALIZED", a missing key "RESOURCE NOT FOUND".

#include "CoreInterfaces/ResourceTexts.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <string>

namespace TAL4Utilities {

class Resources : public qlm::Object {
public:
    bool Ready() const { return texts_.Ready(); }
    // Loads the file at path (a full path), or the log folder's
    // "resources.xml" when path is empty. The language is kept but takes no
    // part in the lookup. Raises nothing; Ready tells the outcome.
    void Init(const std::string& path = {}, const std::string& language = {});
    std::string GetString(const std::string& Key) const { return texts_.GetString(Key); }
    // The text with "{0}", "{1}"... filled from arguments in turn.
    std::string GetStringFormat(const std::string& Key, const qlm::VariantArray& arguments) const
    {
        return texts_.GetStringFormat(Key, arguments);
    }

    const std::string& Language() const { return language_; }

private:
    std::string language_;
    CoreInterfaces::ResourceTexts texts_;
};

}  // namespace TAL4Utilities
