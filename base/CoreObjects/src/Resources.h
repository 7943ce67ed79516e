// The user texts of one language, read through the shared resource-text helper.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/ResourceTexts.h"

namespace CoreObjects {

// The user texts of one language, from "<language>.res.xml" in the resource
// folder. A lookup never fails: it answers a fixed marker text instead.
class Resources : public qlm::Object, public CoreInterfaces::IResources {
public:
    bool Ready() const override { return texts_.Ready(); }
    void Init(const std::string& language) override;
    std::string GetString(const std::string& key) const override { return texts_.GetString(key); }
    std::string GetStringFormat(const std::string& key, const qlm::VariantArray& arguments) const override
    {
        return texts_.GetStringFormat(key, arguments);
    }

private:
    std::string language_;
    CoreInterfaces::ResourceTexts texts_;
};

}  // namespace CoreObjects
