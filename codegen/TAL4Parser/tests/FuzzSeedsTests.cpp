// Seeds of the generator's fuzz target: the shipped grammars of several
// languages, each with a function set and a two-gene model it writes (the
// set's Dynamic part the functions, its Static part the user-defined
// functions, as the target hands them over).
#include "TAL4Parser/Generator.h"

#include <qlmtest/FuzzSeeds.h>
#include <qlmtest/TestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace TAL4Parser;

namespace {

// The symbol goes into the attribute unescaped, so it must hold no quote, ampersand or less-than
// sign. Every item gets itemtype 0, U1 in the Static part included.
std::string item(int idx, const std::string& symbol, int arity)
{
    return "<item idx='" + std::to_string(idx) + "' name='n' arity='" + std::to_string(arity) +
           "' selected='1' editable='0' shortdef='' symbol='" + symbol + "' weight='1' itemtype='0' paramlst=''/>";
}

}  // namespace

TEST(FuzzSeeds, ShippedGrammars)
{
    // Head 3, two genes, three inputs, start index 0: genes of 3 + 4 codes
    // (inputs are -1 - k).
    const std::string math = "<FunctionSet><Dynamic>" + item(0, "+", 2) + item(1, "-", 2) + item(2, "*", 2) +
                             item(3, "/", 2) + item(6, "Sqrt", 1) + "</Dynamic><Static>" + item(40, "U1", 0) +
                             "</Static></FunctionSet>";
    // Codes are read level by level. Gene 1 is (d0+d1)*sqrt(d2): * takes + and Sqrt, + takes -1
    // and -2, Sqrt takes -3. Gene 2 is U1-d0/d1. The codes left at the end of each gene only fill
    // it to 7.
    const std::vector<std::int32_t> mathModel = {2, 0, 6, -1, -2, -3, -1, 1, 40, 3, -1, -2, -2, -3};
    const std::string logic = "<FunctionSet><Dynamic>" + item(10000, "Not", 1) + item(10001, "And", 2) +
                              item(10002, "Or", 2) + item(10005, "Xor", 2) + "</Dynamic><Static/></FunctionSet>";
    // Gene 1 is And(Or(d0,d1),Not(d2)), gene 2 is Xor(d2,Not(d1)) with three codes left unread.
    const std::vector<std::int32_t> logicModel = {10001, 10002, 10000, -1, -2, -3, -1, 10005, -3, 10000, -2, -1, -2, -3};
    struct Seed {
        const char* grammar;
        bool logic;
    };
    const Seed seeds[] = {{"c.MATH.c.default.grm.xml", false},
                          {"py.MATH.py.default.grm.xml", false},
                          {"xlsx.MATH.txt.default.grm.xml", false},
                          {"v.BOOLEAN.v.default.grm.xml", true}};
    qlmtest::FuzzSeeds out("generator_fuzz");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.grammar);
        const auto path = qlmtest::sourceDir() / "data/grammars" / seed.grammar;
        const std::string& set = seed.logic ? logic : math;
        // The search text has no closing bracket, so it finds both the filled <Static> of the math
        // set and the empty <Static/> of the logic set.
        const std::size_t split = set.find("<Static");
        const std::string functions = set.substr(std::strlen("<FunctionSet>"), split - std::strlen("<FunctionSet>"));
        const std::string udfs = set.substr(split, set.size() - split - std::strlen("</FunctionSet>"));
        const std::vector<std::int32_t>& model = seed.logic ? logicModel : mathModel;
        Generator generator;
        std::optional<std::string> code;
        // The model must parse before its seed is written, so a grammar or set that fails leaves
        // no seed behind.
        ASSERT_EQ(generator.Parse2(model, path.string(), Round, 0, 0, 3, 2, 3, false, true, functions, udfs, code), 0)
            << generator.ErrorDescription();
        ASSERT_TRUE(code && !code->empty());
        if (!seed.logic) {
            EXPECT_NE(code->find("U1"), std::string::npos) << *code;
        }
        // The 0x01 bytes end the grammar and the set. The codes come last because their own bytes
        // may be 0x01, as in code 1.
        std::string bytes = qlmtest::readFile(path) + '\x01' + set + '\x01';
        for (const std::int32_t c : model) {
            char four[4];
            std::memcpy(four, &c, 4);
            bytes.append(four, 4);
        }
        // The brace list keeps the final zero byte, which a plain string literal would lose as its
        // terminator.
        out.write(std::string(seed.grammar) + ".seed", bytes, std::string{'\x03', '\x02', '\x03', '\x00'});
    }
}
