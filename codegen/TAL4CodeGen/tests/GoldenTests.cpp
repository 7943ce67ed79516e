// The shipped grammars' whole programs for two fixed models, and the HTML
// view, against files kept beside the tests. QUILLMAR_UPDATE_GOLDEN=1
// rewrites the files (then read them before committing).
#include "CodeGenTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using codegentest::ModelRun;

namespace {

std::filesystem::path goldenDir() { return qlmtest::sourceDir() / "codegen" / "TAL4CodeGen" / "tests" / "golden"; }

// Any value of QUILLMAR_UPDATE_GOLDEN counts, even 0, and the function then returns before
// comparing, so such a run cannot find a difference.
void checkGolden(const std::string& name, const std::string& text)
{
    const auto path = goldenDir() / name;
    if (std::getenv("QUILLMAR_UPDATE_GOLDEN")) {
        qlmtest::writeFile(path, text);
        return;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so one missing file
    // does not keep the other languages from being checked.
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(text, qlmtest::readFile(path)) << name;
}

// Makes a language name usable in a file name: "C++" becomes "Cpp", "C#" becomes "Csharp", and a
// space becomes "_". Two names that map to the same text would share one golden file. The cast
// matters because std::isalnum is undefined for a negative char.
std::string fileName(std::string language)
{
    std::string name;
    for (char c : language)
        name += c == '+' ? std::string("p") : c == '#' ? std::string("sharp") : std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("_");
    return name;
}

}  // namespace

TEST(GoldenPrograms, MathModelInEveryLanguage)
{
    qlm::RunFixture f;
    f.withEvolution(0, 10, 3, 2, 0).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0)
        .set("set_gen#LinkingFunction", 0);
    for (auto [idx, symbol, arity] : {std::tuple{0, "+", 2}, {4, "Mod", 2}, {6, "Sqrt", 1}, {117, "LT2C", 2}, {95, "Max2", 2}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, arity));
    f.trainingSet({{1, 2, 3, 4}, {2, 3, 4, 5}});
    // gene 0: LT2C(sqrt(d0), d2 mod d1); gene 1: Max2(d1 + d0, d2)
    ModelRun r(f, {117, 6, 4, -1, -3, -2, -1, 95, 0, -3, -2, -1, -1, -1});
    // The sizes count the codes each gene really reads out of its 7. Codes are read level by
    // level: in gene 0, LT2C takes 6 and 4, Sqrt takes -1, Mod takes -3 and -2, which makes 6 and
    // leaves the last code spare.
    r.model().SetGeneSizes({6, 5});
    auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
    translator->setAddComments(false);
    const auto names = translator->GetNames(0);
    // A lower bound, so that an empty or shortened list of names cannot let the loop pass with
    // little or nothing compared.
    EXPECT_GE(names->count(), 8u);
    for (const auto& e : *names) {
        const std::string language = e.value.toText();
        checkGolden("math." + fileName(language) + ".txt",
                    translator->Translate(language, false, r.shared(), TAL4CodeGen::cfText, ""));
        checkGolden("math-labels." + fileName(language) + ".txt",
                    translator->Translate(language, true, r.shared(), TAL4CodeGen::cfText, ""));
    }
    checkGolden("math.C.html", translator->Translate("C", false, r.shared(), TAL4CodeGen::cfHTML, ""));
    checkGolden("math.Python.html", translator->Translate("Python", false, r.shared(), TAL4CodeGen::cfHTML, ""));
}

TEST(GoldenPrograms, LogicModelInEveryLanguage)
{
    qlm::RunFixture f;
    f.withEvolution(3, 10, 2, 2, 0).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0)
        .set("set_gen#LinkingFunction", 10002).set("set_ff#Threshold", 0.5);
    // Or occurs in neither gene; it is added because 10002 is the linking function set above.
    for (auto [idx, symbol, arity] : {std::tuple{10001, "And", 2}, {10000, "Not", 1}, {10032, "T3_45", 3}, {10002, "Or", 2}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, arity));
    f.trainingSet({{0, 1, 1, 1}, {1, 0, 1, 0}});
    // head 2, arity 3: genes of 7; gene 0: T3_45(d0, Not(d1), d2); gene 1: And(d2, d0)
    ModelRun r(f, {10032, -1, 10000, -3, -2, -1, -1, 10001, -3, -1, -1, -1, -1, -1});
    // Gene 0 reads T3_45, its three arguments and the one argument of Not, 5 codes; gene 1 reads
    // And and two inputs, 3 codes.
    r.model().SetGeneSizes({5, 3});
    auto translator = codegentest::translator(codegentest::shippedGrammars(), r.run());
    translator->setAddComments(false);
    const auto names = translator->GetNames(3);
    EXPECT_GE(names->count(), 9u);
    for (const auto& e : *names) {
        const std::string language = e.value.toText();
        checkGolden("logic." + fileName(language) + ".txt",
                    translator->Translate(language, false, r.shared(), TAL4CodeGen::cfText, "All Gates"));
    }
}
