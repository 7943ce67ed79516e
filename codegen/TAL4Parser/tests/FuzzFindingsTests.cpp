// Faults the fuzzers found, each with the input that showed it.
#include "TAL4Parser/Generator.h"

#include <qlmtest/TestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace TAL4Parser;

namespace {

std::string item(int idx, const std::string& symbol, int arity)
{
    return "<item idx='" + std::to_string(idx) + "' name='n' arity='" + std::to_string(arity) +
           "' selected='1' editable='0' shortdef='' symbol='" + symbol + "' weight='1' itemtype='0' paramlst=''/>";
}

// One gene of `head` functions 10 (Sq, arity 1) over input 0.
std::vector<std::int32_t> squares(int head)
{
    std::vector<std::int32_t> model(static_cast<std::size_t>(head), 10);
    model.push_back(-1);
    return model;
}

}  // namespace

// A template that repeats its argument (x0*x0) doubles the text at every
// level of a gene: a gene of 30 such functions asked for gigabytes and the
// process ran out of memory. The code of a model is now at most 64 MB, and a
// longer one fails with E_OUTOFMEMORY and names the gene.
TEST(FuzzFindings, TemplatesThatRepeatAnArgumentInADeepGene)
{
    qlmtest::TempDir dir;
    const std::string grammar = dir.file("sq.math.c.x.grm.xml");
    qlmtest::writeFile(grammar, "<?xml version='1.0'?>\n<grammar name='T' type='' ext='t'><variable format='d[%d]'/>"
                                "<functions><function idx='10' symbol='Sq' arity='1'>(x0*x0)</function>"
                                "<function idx='11' symbol='Id' arity='1'>x0</function></functions></grammar>");
    const std::string set = "<Dynamic>" + item(10, "Sq", 1) + item(11, "Id", 1) + "</Dynamic>";
    std::optional<std::string> code;
    {
        Generator g;
        ASSERT_EQ(g.Parse2(squares(30), grammar, Rect, 0, 0, 30, 1, 1, false, false, set, "", code), E_OUTOFMEMORY);
        EXPECT_EQ(g.ErrorDescription(), "The code of gene 1 would be longer than 64 MB.");
    }
    // Head 20: 2^20 copies of d[0], about 7 MB, are written whole.
    {
        Generator g;
        ASSERT_EQ(g.Parse2(squares(20), grammar, Rect, 0, 0, 20, 1, 1, false, false, set, "", code), S_OK);
        ASSERT_TRUE(code);
        std::size_t inputs = 0;
        for (std::size_t at = code->find("d[0]"); at != std::string::npos; at = code->find("d[0]", at + 4)) ++inputs;
        EXPECT_EQ(inputs, std::size_t{1} << 20);
        EXPECT_EQ(code->substr(code->size() - 2), "\r\n");
        EXPECT_TRUE(g.ErrorDescription().empty());
    }
    // Many genes each under the limit, together over it.
    {
        std::vector<std::int32_t> model;
        for (int gene = 0; gene < 5; ++gene) {
            const auto one = squares(21);
            model.insert(model.end(), one.begin(), one.end());
        }
        Generator g;
        EXPECT_EQ(g.Parse2(model, grammar, Rect, 0, 0, 21, 5, 1, false, false, set, "", code), E_OUTOFMEMORY);
        EXPECT_NE(g.ErrorDescription().find("would be longer than 64 MB"), std::string::npos);
    }
}

// A dynamically defined function's call was its symbol run through the
// template expansion: an x in the symbol was dropped and "x0" to "x3" were
// taken for arguments, so "Max2" was called as "Ma(...)" (and a symbol full
// of "x0" grew as a repeated argument does). The symbol now stands as it is;
// one that is no name (the fuzzer's, 13 KB of grammar text) is refused.
TEST(FuzzFindings, DynamicFunctionSymbolsStandAsTheyAre)
{
    qlmtest::TempDir dir;
    const std::string grammar = dir.file("t.math.c.x.grm.xml");
    qlmtest::writeFile(grammar, "<?xml version='1.0'?>\n<grammar name='T' type='' ext='t'><variable format='d[%d]'/>"
                                "<functions/></grammar>");
    const std::string ddf = "<item idx='500' name='n' arity='2' selected='1' editable='0' shortdef='' symbol='%' "
                            "weight='1' itemtype='1' paramlst='(a, b)'/>";
    struct Case {
        std::string symbol;
        const char* expected;
    };
    const Case cases[] = {{"Max2", "Max2(d[0],Max2(d[1],d[0]))\r\n"},
                          {"fx0x1x", "fx0x1x(d[0],fx0x1x(d[1],d[0]))\r\n"},
                          {"x", "x(d[0],x(d[1],d[0]))\r\n"}};
    // The input the fuzzer found: a symbol of 13 KB full of "x0", nested in a
    // gene of head 3 (option bytes, grammar, 0x01, function set, 0x01, codes).
    const std::string found =
        qlmtest::readFile(qlmtest::sourceDir() / "codegen/TAL4Parser/tests/fuzz-findings/ddf-symbol-full-of-arguments.bin");
    const std::size_t a = found.find('\x01', 4), b = found.find('\x01', a + 1);
    ASSERT_NE(b, std::string::npos);
    qlmtest::writeFile(dir.file("found.grm.xml"), found.substr(4, a - 4));
    std::vector<std::int32_t> codes((found.size() - b - 1) / 4);
    std::memcpy(codes.data(), found.data() + b + 1, codes.size() * 4);
    {
        std::optional<std::string> code;
        Generator g;
        EXPECT_EQ(g.Parse2(codes, dir.file("found.grm.xml"), Rect, 1, 0, 3, 2, 3, false, true,
                           found.substr(a + 1, b - a - 1), "", code),
                  E_FAIL);
        EXPECT_NE(g.ErrorDescription().find("of a script function is no name"), std::string::npos)
            << g.ErrorDescription();
        EXPECT_FALSE(code);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        std::string set = ddf;
        set.replace(set.find('%'), 1, c.symbol);
        std::optional<std::string> code;
        Generator g;
        // Head 2, arity 2: a gene of 2 + 3 codes.
        ASSERT_EQ(g.Parse2(std::vector<std::int32_t>{500, -1, 500, -2, -1}, grammar, Rect, 0, 0, 2, 1, 2, false, false,
                           "<Dynamic>" + set + "</Dynamic>", "", code),
                  S_OK);
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, c.expected);
    }
}
