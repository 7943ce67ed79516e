// The errors document of a language: loaded by the error handler, then every
// context and error number it names is handled, shown and logged, as well as
// an error it does not know.
#include "TAL4Utilities/ErrorsShared.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class QuietPrompt : public qlm::Object, public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t, const std::string& title) override
    {
        shown += text.size() + title.size();
        return CoreInterfaces::MessageBoxAnswer::Ok;
    }
    std::size_t shown = 0;
};

std::filesystem::path dataDir() { return qlmfuzz::subDir("data"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    ::setenv("QUILLMAR_DATA_DIR", dataDir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    qlmfuzz::writeFile(dataDir() / "en-us.errors.xml", text);

    // The contexts and numbers the document names, read apart from the handler.
    std::vector<std::pair<std::string, std::int32_t>> known;
    pugi::xml_document doc;
    if (doc.load_buffer(text.data(), text.size())) {
        for (auto ctx : doc.document_element().children("ctx"))
            for (auto err : ctx.children("err"))
                if (known.size() < 40) known.emplace_back(ctx.attribute("id").value(), err.attribute("id").as_int());
    }
    known.emplace_back("NoSuchContext", 12345);
    known.emplace_back("", 0);

    std::unique_ptr<TAL4Utilities::ErrorsShared> handler;
    try {
        handler = std::make_unique<TAL4Utilities::ErrorsShared>();
    } catch (const qlm::Error&) {
        return 0;
    }
    handler->SetPrompt(std::make_shared<QuietPrompt>());
    for (const auto& [context, number] : known)
        (void)handler->Handle(number, "Fuzz", "A description\r\nwith a second line", context, true);
    (void)handler->HandleError(qlm::Error(5, "Fuzz", "Invalid procedure call"), "NoSuchContext", true);
    qlmfuzz::clearDir(qlmfuzz::privateDir() / "state");
    return 0;
}
