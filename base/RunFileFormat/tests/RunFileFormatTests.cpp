// The run-parameter catalogue, the value columns of the type codes and the
// gene shape.
#include "RunFileFormat/GeneShape.h"
#include "RunFileFormat/ParameterKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace RunFileFormat;

// Walks the whole catalogue, so a key added to the macro list is checked without touching this
// test. The set holds views into the keys' string literals, which live for the whole program.
TEST(ParameterKeys, EveryKeyIsOneNamespaceAndElementSpelledOnce)
{
    std::set<std::string_view> seen;
    for (const ParameterKey* key : kCatalogue) {
        EXPECT_TRUE(seen.insert(key->text()).second) << key->key << " twice";
        EXPECT_FALSE(key->nameSpace().empty()) << key->key;
        EXPECT_FALSE(key->element().empty()) << key->key;
        // element() starts after the first '#', so a second one in a key would stay inside the
        // element and be found here.
        EXPECT_EQ(key->element().find('#'), std::string_view::npos) << key->key;
        // Compares addresses, not texts: findKey returns the first match, so a repeated key would
        // yield the earlier entry and fail here too.
        EXPECT_EQ(findKey(key->text()), key);
    }
    EXPECT_EQ(keys::set_gen::Head.nameSpace(), "set_gen");
    EXPECT_EQ(keys::set_gen::Head.element(), "Head");
}

TEST(ParameterKeys, LookupIsExactAndCarriesTheWritersCode)
{
    struct Case {
        const char* text;
        // A row with 0 expects a null lookup, and its column is then never compared.
        std::int32_t type;  // 0: not in the catalogue
        ValueColumn column;
    };
    const Case cases[] = {
        {"set_gen#ProblemCategory", 2, ValueColumn::Integer},
        {"set_gen#Head", 3, ValueColumn::Integer},
        {"set_gop#Mutation", 5, ValueColumn::Real},
        {"set_gen#SaveRunHistory", 11, ValueColumn::Text},
        {"set_ff#CustomFitnessFunction", 8, ValueColumn::Text},
        {"results_status#Fitness", 27, ValueColumn::Text},
        {"results_status#train_TP", 28, ValueColumn::Text},
        {"data#load_data", 3, ValueColumn::Integer},
        {"set_gen#head", 0, ValueColumn::Text},
        {"set_gen#Head ", 0, ValueColumn::Text},
        {"Head", 0, ValueColumn::Text},
        {"", 0, ValueColumn::Text},
    };
    for (const auto& c : cases) {
        const ParameterKey* key = findKey(c.text);
        if (c.type == 0) {
            EXPECT_EQ(key, nullptr) << c.text;
            continue;
        }
        // ASSERT leaves the test on a null key, since the checks below dereference it.
        ASSERT_NE(key, nullptr) << c.text;
        EXPECT_EQ(key->type, c.type) << c.text;
        EXPECT_EQ(columnOf(key->type), c.column) << c.text;
    }
}

TEST(ParameterKeys, TypeCodesSelectTheirColumn)
{
    struct Case {
        std::int32_t type;
        const char* column;
    };
    // Besides codes from the catalogue, the rows try 4 and the neighbours 0, -1 and 6, which must
    // fall through to the text column.
    const Case cases[] = {{2, "intvalue"},       {3, "intvalue"},       {4, "floatvalue"},    {5, "floatvalue"},
                          {8, "longtextvalue"},  {11, "longtextvalue"}, {26, "longtextvalue"}, {29, "longtextvalue"},
                          {0, "longtextvalue"},  {-1, "longtextvalue"}, {6, "longtextvalue"}};
    // EXPECT_STREQ compares the characters; the two pointers need not be equal.
    for (const auto& c : cases) EXPECT_STREQ(columnName(columnOf(c.type)), c.column) << c.type;
}

TEST(GeneShape, TailGeneAndChromosomeLengths)
{
    struct Case {
        std::int64_t head, maxArity;
        bool withDc;
        std::int64_t tail, gene, chromosomeOfThree;
    };
    // For head 5 and arity 2 the tail is 5 * (2 - 1) + 1 = 6, the gene 5 + 6 = 11 and three genes
    // 33; a Dc of 6 makes that 17 and 51. With arity 1 or head 0 the product vanishes and the tail
    // is 1.
    const Case cases[] = {
        {5, 2, false, 6, 11, 33},   // functions of arity 1 and 2
        {5, 2, true, 6, 17, 51},    // with a Dc domain as long as the tail
        {7, 1, false, 1, 8, 24},    // unary functions only
        {10, 4, false, 31, 41, 123},
        {0, 2, false, 1, 1, 3},
    };
    for (const auto& c : cases) {
        const GeneShape shape = geneShape(c.head, c.maxArity, c.withDc);
        EXPECT_EQ(shape.tail, c.tail) << c.head << "/" << c.maxArity;
        EXPECT_EQ(shape.dc, c.withDc ? c.tail : 0);
        EXPECT_EQ(shape.geneLength(), c.gene) << c.head << "/" << c.maxArity;
        EXPECT_EQ(shape.chromosomeLength(3), c.chromosomeOfThree);
    }
    // Large heads stay exact in 64 bits (callers check their own range).
    EXPECT_EQ(geneShape(2147483647, 3).geneLength(), 3 * 2147483647LL + 1);
}
