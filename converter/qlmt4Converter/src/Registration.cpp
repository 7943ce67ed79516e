#include "qlmt4Converter/Converter.h"
#include "qlmt4Converter/OlderRunReader.h"

#include "Values.h"

#include "CoreInterfaces/RunConverter.h"
#include "qlm/Component.h"
#include "qlm/NumberForm.h"

#include <algorithm>

namespace qlmt4Converter {

// The version check of older run files that the utility library asks for
// by identifier (it does not link the converter).
class OlderRunVersion : public qlm::Object, public CoreInterfaces::IOlderRunVersion {
public:
    std::optional<double> TemplateVersion(const std::string& path) override
    {
        try {
            Converter settings;
            auto reader = openOlderRun(path, settings.OlderRunPassword());
            const OlderTable info = reader->ReadTable("TemplateInfo");
            if (info.rows.empty()) return std::nullopt;
            const OlderValue& version = info.rows.front()[static_cast<std::size_t>(info.requireColumn("version"))];
            if (auto number = realOf(version, true)) return number;
            // Older files may hold the version in the writer's locale.
            std::string text = textOf(version);
            if (std::count(text.begin(), text.end(), ',') == 1) std::replace(text.begin(), text.end(), ',', '.');
            return qlm::number::parse(text);
        } catch (...) {
            return std::nullopt;
        }
    }
};

}  // namespace qlmt4Converter

QLM_COMPONENT_LIBRARY(qlmt4Converter)
{
    registry.add<qlmt4Converter::Converter>("qlmt4Converter.Converter");
    registry.add<qlmt4Converter::OlderRunVersion>("qlmt4Converter.OlderRunVersion");
}
