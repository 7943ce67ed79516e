// Input: head, genes, terminals, start index (one byte each), then the
// grammar text, a 0x01 byte, the function-set text, a 0x01 byte, and the
// chromosome as 32-bit codes. Any status is fine; a crash, a leak or a
// read past the chromosome is a finding. A function-set text that parses is
// handed over as the code view does: its Dynamic part as the function set,
// its Static part as the user-defined functions; one that does not is
// handed over whole as both.
#include "TAL4Parser/Generator.h"

#include <qlmfuzz/FuzzSupport.h>

#include <pugixml.hpp>

#include <cstring>
#include <sstream>

namespace {

std::string print(const pugi::xml_node& node)
{
    std::ostringstream out;
    if (node) node.print(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool isolated = (qlmfuzz::isolateProcess(), true);
    (void)isolated;
    qlmfuzz::Input in(data, size);
    const int head = in.option() % 12, genes = in.option() % 5, terminals = in.option() % 9;
    const int start = in.option() % 3;
    const std::string rest = in.rest();
    const std::size_t a = rest.find('\x01');
    const std::size_t b = a == std::string::npos ? std::string::npos : rest.find('\x01', a + 1);
    const std::string grammar = rest.substr(0, a);
    const std::string set = a == std::string::npos ? std::string() : rest.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::vector<std::int32_t> model;
    if (b != std::string::npos)
        for (std::size_t p = b + 1; p + 4 <= rest.size(); p += 4) {
            std::int32_t v;
            std::memcpy(&v, rest.data() + p, 4);
            model.push_back(v);
        }
    const auto path = qlmfuzz::subDir("generator") / "g.grm.xml";
    qlmfuzz::writeFile(path, grammar);
    std::string functions = set, udfs = set;
    pugi::xml_document dom;
    if (dom.load_string(set.c_str())) {
        functions = print(dom.select_node("//Dynamic").node());
        udfs = print(dom.select_node("//Static").node());
    }
    TAL4Parser::Generator generator;
    std::optional<std::string> out;
    generator.Parse2(model, path.string(), start == 1 ? TAL4Parser::Rect : TAL4Parser::Round, start, 0, head, genes,
                     terminals, false, true, functions, udfs, out);
    return 0;
}
