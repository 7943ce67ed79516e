// The guide's page on random numerical constants: its gene with constants
// is read by the engine with random constants as the page says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../TAL3FF/tests/GuideGenes.h"
#include "qlmtest/GuideFormulas.h"

namespace {

namespace guide = qlmtest::guide;
using guidetest::SeedGene;
using guide::Case;
using guide::Formulas;

// The page writes negative numbers with the sign U+2212, which std::stod does not read. It takes
// three bytes in UTF-8, so a leading one is cut off with substr(3) and an ASCII "-" put in its
// place: "−7.5" is parsed as "-7.5".
std::vector<double> numbersOf(const std::string& text)
{
    std::vector<double> out;
    std::stringstream in(text);
    for (std::string n; in >> n;) out.push_back(std::stod(n.rfind("−", 0) == 0 ? "-" + n.substr(3) : n));
    return out;
}

TEST(GuideConstantsPage, TheGeneWithConstantsIsReadAsThePageSays)
{
    const std::string page = guide::page("constants.html");
    const auto genes = guide::elements(page, "<pre class=\"karva\"", "</pre>");
    ASSERT_EQ(genes.size(), 1u);
    const std::string meaning = guide::attribute(genes[0], "title");
    std::vector<int32_t> dc;
    for (double k : numbersOf(guide::attribute(genes[0], "data-dc"))) dc.push_back(static_cast<int32_t>(k));
    // The element still begins with its opening tag, so the gene's text starts after the first
    // ">".
    const SeedGene gene(guide::plainText(genes[0].substr(genes[0].find('>') + 1)), false, dc,
                        numbersOf(guide::attribute(genes[0], "data-constants")));
    // The title's formula must also stand in the page's prose, so that the formula evaluated below
    // is the one a reader sees.
    EXPECT_NE(guide::plainText(page).find("is the gene " + meaning), std::string::npos);
    for (double d0 : {0.0, 2.0, -7.5}) {
        Case c;
        c.t = {0};
        c.o = {0};
        c.values["d0"] = d0;
        EXPECT_DOUBLE_EQ(gene.value({d0}), Formulas(c).evaluate(meaning)) << d0;
    }
}

}  // namespace
