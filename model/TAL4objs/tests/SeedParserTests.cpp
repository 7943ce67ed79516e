// The seed parser through the model's seed entry points: every line rule and
// every error text of both forms from tables of seeds, the codes a good seed
// gives, and the engine's test statuses (through a stand-in for the engine).
#include "ModelRuns.h"

#include <gtest/gtest.h>

using namespace TAL4objs;
using TAL4objs::Run;
using tal4objs_test::EngineDouble;
using tal4objs_test::LoadedRun;
using tal4objs_test::modelRun;

namespace {

// Text that parse puts in the error argument before the call. Finding it afterwards shows that the
// parser wrote no text, which is the case for a good seed and for some refused ones.
constexpr const char* kUnchanged = "(as passed)";

struct SeedCase {
    const char* seed;
    std::string error;  // kUnchanged: the check has no text of its own
};

// Runs one seed through either form: constants picks FromStringRand, otherwise FromString. The
// result goes to ok and the error text is returned; fitness and size are dropped, so tests read
// the fitness from the model.
std::string parse(Model& model, const std::string& seed, bool constants, bool& ok)
{
    std::string error = kUnchanged;
    double fitness = 0;
    std::int32_t size = 0;
    ok = constants ? model.FromStringRand(seed, error, fitness, size) : model.FromString(seed, error, fitness, size);
    return error;
}

}  // namespace

TEST(SeedParser, PlainSeedErrors)
{
    EngineDouble engine;
    const SeedCase cases[] = {
        {"", "Seed is empty."},
        {"\r\n+.d0.d1", "The line 1 is empty."},
        {"+.d0.d1\r\n\r\n+\r\n-.d0.d1", "The line 2 is empty."},
        {"+.d0.d1.", kUnchanged},
        {".+.d0", kUnchanged},
        {"+.d0.d1\r\n+\r\n.-.d1", kUnchanged},
        {"+.d0.d1\r\n-.d1.d0", "Invalid Seed. Could not find any linking function."},
        {"+.d0.d1\r\n+\r\n-.d1.d0\r\n*\r\n*.d0.d0", "Ambiguous linking function."},
        {"+.d0.d1\r\n*\r\n-.d1.d0", "Invalid linking function."},
        {"+.d0.d1.d0.d1.d0.d1.d2", "Gene number 1 is larger than expected."},
        {"+.d0.d1\r\n+\r\n-.d0.d1.d0.d1.d0.d1.d2", "Gene number 2 is larger than expected."},
        {"+..d1", "Empty symbol in gene 1, position 2."},
        {"+.d0.d1\r\n+\r\n-. .d1", "Empty symbol in gene 2, position 2."},
        {"+.q.d1", "Illegal symbol q - Gene 1, position 2."},
        {"+.d1.d3", "Invalid terminal d3 in gene 1, position 3."},
        {"+.d1.dx", "Invalid terminal dx in gene 1, position 3."},
        {"+.d1.d", "Invalid terminal d in gene 1, position 3."},
        {"dv.d0.d1", "Invalid terminal dv in gene 1, position 1."},
    };
    for (const auto& c : cases) {
        auto fixture = modelRun(3, 2);
        // The run does have a function named "dv", yet this form reads a symbol that begins with
        // "d" as a terminal and refuses it. The random-constant form accepts the same function.
        fixture.addFunction(qlm::RunFixture::builtIn(4, "dv", 2));
        LoadedRun r(fixture);
        auto model = r.newModel();
        bool ok = true;
        EXPECT_EQ(parse(*model, c.seed, false, ok), c.error) << c.seed;
        EXPECT_FALSE(ok) << c.seed;
        // Each of these seeds is refused before the engine is asked to test it.
        EXPECT_EQ(engine.engine->seedTests, 0) << c.seed;
    }
}

TEST(SeedParser, PlainSeedsThatParse)
{
    EngineDouble engine;
    LoadedRun r(modelRun(3, 2));
    auto model = r.newModel();
    // The model starts with a testing fitness and a tested mark, so the checks below can show that
    // a new seed clears both.
    model->setTestingFitness(5);
    model->SetTested(1);
    bool ok = false;
    // One line: one gene, completed with d0 (tail 4, gene length 7).
    EXPECT_EQ(parse(*model, "  +.d0.d2  ", false, ok), kUnchanged);
    ASSERT_TRUE(ok);
    EXPECT_EQ(model->Genes(), 1);
    // A function is stored as its index and a terminal dN as -(N + 1): "+" gives 0, d0 gives -1
    // and d2 gives -3. The three symbols are then filled up with four times d0 to reach 7. The
    // blanks around the seed are ignored.
    EXPECT_EQ(engine.engine->lastCodes, (std::vector<std::int32_t>{0, -1, -3, -1, -1, -1, -1}));
    std::vector<std::int32_t> codes;
    model->GetModel(codes);
    EXPECT_EQ(codes, engine.engine->lastCodes);
    EXPECT_EQ(model->TrainingFitness(), 750.5);
    EXPECT_EQ(model->TestingFitness(), 0);
    EXPECT_FALSE(model->IsTested(1));
    EXPECT_TRUE(model->IsChanged());

    // Three genes joined by two "+" lines; empty symbols at the end of a
    // short line count as missing ones; LF alone ends lines too.
    EXPECT_EQ(parse(*model, "*.d0.d1\r\n+\r\n-.d2.d0..\r\n+\n/.d1.d1.d1.d1.d1.d1", false, ok), kUnchanged);
    ASSERT_TRUE(ok);
    EXPECT_EQ(model->Genes(), 3);
    // The run was made for two genes. The plain form takes the number of genes from the seed and
    // writes it back to the run's parameter.
    EXPECT_EQ(r.run().Parameters()->GetValue("set_gen#Genes").Value.toInt32(), 3);
    EXPECT_EQ(model->ToKarva(Plain), "*.d0.d1.d0.d0.d0.d0\r\n+\r\n-.d2.d0.d0.d0.d0.d0\r\n+\r\n/.d1.d1.d1.d1.d1.d1");
}

TEST(SeedParser, EngineStatusesOfBothForms)
{
    const struct {
        std::int32_t status;
        const char* error;
    } cases[] = {
        {-12007, "Invalid structure."},
        {-2, "Error testing the model. Restart the application and try again."},
        {-3, "Error testing the model. Restart the application and try again."},
        {-1, "The seed has zero fitness."},
        {7, "Unknown error."},
    };
    for (const bool constants : {false, true}) {
        // The random-constant form needs genes of full length, here 7 symbols, while the plain
        // form completes a short one. Both seeds are well formed, so the engine's status alone
        // decides the outcome.
        const char* seed = constants ? "+.c0.c1.d0.d0.d0.d0" : "+.d0.d1";
        for (const auto& c : cases) {
            EngineDouble engine;
            engine.engine->status = c.status;
            LoadedRun r(modelRun(3, 1, constants));
            auto model = r.newModel();
            bool ok = true;
            EXPECT_EQ(parse(*model, seed, constants, ok), c.error) << c.status;
            EXPECT_FALSE(ok);
            // The seed got as far as the engine and was tested once, without a second try after a
            // bad status.
            EXPECT_EQ(engine.engine->seedTests, 1);
        }
        EngineDouble engine;
        // An error raised by the engine does not leave the parser: it becomes a text of its own
        // and a false result.
        engine.engine->raises = true;
        LoadedRun r(modelRun(3, 1, constants));
        bool ok = true;
        EXPECT_EQ(parse(*r.newModel(), seed, constants, ok), "Invalid seed.");
        EXPECT_FALSE(ok);
    }
    // The random-constant engine is not there yet: its test cannot run.
    LoadedRun r(modelRun(3, 1, true));
    bool ok = true;
    EXPECT_EQ(parse(*r.newModel(), "+.c0.c1.d0.d0.d0.d0", true, ok),
              "Error testing the model. Restart the application and try again.");
}

TEST(SeedParser, PlainSeedWithoutATrainingSet)
{
    EngineDouble engine;
    // The false argument leaves out the training set. The same seed parses in a run that has one,
    // so the refusal comes from the missing data and not from the seed.
    LoadedRun r(modelRun(3, 1), false);
    auto model = r.newModel();
    bool ok = true;
    EXPECT_EQ(parse(*model, "+.d0.d1", false, ok), "Invalid function or terminal");
    EXPECT_FALSE(ok);
}

// This form is stricter than the plain one. The seed must have the run's own number of genes, each
// at full length: two genes of three symbols are too short, and a third gene is too long where the
// plain form would accept it. The linking line must name the run's linking function, so "*" is
// refused in a run linked by "+". Constants run from c0 to c2 and their letter must be lower case.
// A listing of constant values after the genes is not accepted either.
TEST(SeedParser, RandomConstantSeedErrors)
{
    EngineDouble engine;
    // Head 3, tail 4, three constants per gene, two genes, linking "+".
    const SeedCase cases[] = {
        {"", "Seed is empty."},
        {"+.c0.c1.d0.d0.d0.d0\r\n*\r\n*.d1.c2.d2.d0.d1.d0", "Ambiguous linking function."},
        {"+.d0.d1\r\n+\r\n*.d1.d0", "The model is too short."},
        {"+.c0.c1.d0.d0.d0.d0\r\n+\r\n*.d1.c2.d2.d0.d1.d0\r\n+\r\n*.d1.c2.d2.d0.d1.d0", "The model is too long."},
        {"+.c0.c1.d0.d0.d0.d0\r\n+\r\n*.d1.c2.d2.d0.d1.d0\r\n\r\nNumerical Constants:\r\n\r\nGene 1\r\nc0 = 1.5\r\n",
         "The model is too long."},
        {"+.x1.c1.d0.d0.d0.d0\r\n+\r\n*.d1.c2.d2.d0.d1.d0", "Invalid symbol x1 in gene 1, position 2."},
        {"+.C1.c1.d0.d0.d0.d0\r\n+\r\n*.d1.c2.d2.d0.d1.d0", "Invalid symbol C1 in gene 1, position 2."},
        {"+.cx.c1.d0.d0.d0.d0\r\n+\r\n*.d1.c2.d2.d0.d1.d0", "Invalid symbol cx in gene 1, position 2."},
        {"+.c0.c1.d0.d0.d0.d0\r\n+\r\n*.d1.c3.d2.d0.d1.d0", "Invalid random constant c3 in gene 2, position 3."},
        {"+.c0.c1.d3.d0.d0.d0\r\n+\r\n*.d1.c2.d2.d0.d1.d0", "Invalid terminal d3 in gene 1, position 4."},
    };
    for (const auto& c : cases) {
        LoadedRun r(modelRun(3, 2, true));
        bool ok = true;
        EXPECT_EQ(parse(*r.newModel(), c.seed, true, ok), c.error) << c.seed;
        EXPECT_FALSE(ok) << c.seed;
    }
    // One gene and no linking function at all.
    LoadedRun r(modelRun(3, 1, true, -1));
    bool ok = true;
    EXPECT_EQ(parse(*r.newModel(), "+.c0.c1.d0.d0.d0.d0", true, ok),
              "Error. Remove extra returns from the seed and try again.");
}

TEST(SeedParser, RandomConstantSeedsThatParse)
{
    EngineDouble engine;
    auto fixture = modelRun(3, 2, true);
    fixture.addFunction(qlm::RunFixture::builtIn(4, "dv", 2)).addFunction(qlm::RunFixture::builtIn(5, "cos", 1));
    LoadedRun r(fixture);
    auto model = r.newModel();
    // Three constants for each of the two genes. The seed names constants but carries no values,
    // so these must be set beforehand, and they reach the engine unchanged.
    model->SetRandomConstants({0.5, 1.5, 2.5, 3.5, 4.5, 5.5});
    bool ok = false;
    // Empty lines are passed over; functions may begin with "d" or "c"; at
    // most head + 1 = 4 symbols of a line may begin with "c" (the function
    // "cos" counts), the last ones become d0.
    EXPECT_EQ(parse(*model, "dv.c0.c1.d0.d0.d0.d0\r\n\r\n+\r\n\r\ncos.c2.c1.c0.c2.c1.c0", true, ok), kUnchanged);
    ASSERT_TRUE(ok);
    std::vector<std::int32_t> codes;
    model->GetModel(codes);
    // A gene takes 11 codes: 7 symbols, then 4 slots for constants. Any cN in the symbols becomes
    // -40000, and its number goes to the next free slot as -(50000 + N). In gene 1, c0 and c1 give
    // -50000 and -50001; in gene 2, c2, c1 and c0 give -50002, -50001 and -50000. Unused slots
    // also hold -50000, the code of c0, so only the count of -40000 tells which slots are in use.
    EXPECT_EQ(codes, (std::vector<std::int32_t>{4, -40000, -40000, -1, -1, -1, -1, -50000, -50001, -50000, -50000,
                                                5, -40000, -40000, -40000, -1, -1, -1, -50002, -50001, -50000, -50000}));
    EXPECT_EQ(engine.engine->lastCodes, codes);
    EXPECT_EQ(engine.engine->lastConstants, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
    EXPECT_EQ(model->TrainingFitness(), 750.5);
    EXPECT_EQ(model->ToKarva(Plain), "dv.c0.c1.d0.d0.d0.d0\r\n+\r\ncos.c2.c1.c0.d0.d0.d0");
    // Gene 2 starts at item 11, so item 12 is its c2, a constant of kind 2. Item 15 is the first
    // symbol past the limit, now d0, a terminal of kind 1.
    EXPECT_EQ(model->Items()[12].Kind, 2);
    EXPECT_EQ(model->Items()[15].Kind, 1);
    // The run was saved for the engine to read.
    EXPECT_FALSE(r.run().Parameters()->GetValue("set_gen#Genes").Value.isEmpty());
}

// A seed replaces a model's items whole: stored items that do not decipher
// are not needed for it, in either form.
TEST(SeedParser, ASeedReplacesStoredItemsThatDoNotDecipher)
{
    struct Case {
        bool constants;
        const char* seed;
        std::string karva;
    } cases[] = {
        {false, "+.d0.d1.d0.d0.d0.d0\r\n+\r\n-.d1.d0.d0.d0.d0.d0", "+.d0.d1.d0.d0.d0.d0\r\n+\r\n-.d1.d0.d0.d0.d0.d0"},
        {true, "+.c0.c1.d0.d0.d0.d0\r\n+\r\n-.c2.c1.c0.d0.d0.d0", "+.c0.c1.d0.d0.d0.d0\r\n+\r\n-.c2.c1.c0.d0.d0.d0"},
    };
    for (const auto& c : cases) {
        EngineDouble engine;
        LoadedRun r(modelRun(3, 2, c.constants));
        auto model = r.newModel();
        if (c.constants) {
            tal4objs_test::fillModel(*model, 1);
        } else {
            model->SetModel(std::vector<std::int32_t>(22, -1));
        }
        // The order matters: saving puts a model row in the file, the run is disposed before a
        // second connection writes to it, and the reload below then reads the changed text.
        ASSERT_TRUE(r.run().Save(r.path(), pwAll));
        r.run().Dispose(true);
        {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(r.path().c_str(), &db), SQLITE_OK);
            // Changes the 41st character of the stored items and keeps their length. An "A"
            // becomes "B" and anything else becomes "A", so the new character differs from the old
            // one whatever it was.
            ASSERT_EQ(sqlite3_exec(db,
                                   "UPDATE Models SET Items = substr(Items, 1, 40) || (CASE substr(Items, 41, 1) WHEN "
                                   "'A' THEN 'B' ELSE 'A' END) || substr(Items, 42);",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        r.reload();
        auto damaged = r.models().Item(qlm::Variant(1));
        // Proves that the stored items really cannot be read. Without this check the test could
        // pass on intact items.
        EXPECT_THROW((void)damaged->Items(), qlm::Error) << c.constants;
        bool ok = false;
        EXPECT_EQ(parse(*damaged, c.seed, c.constants, ok), kUnchanged) << c.constants;
        ASSERT_TRUE(ok) << c.constants;
        // The seeds have full genes and no more than four "c" symbols each, so nothing is filled
        // up or replaced and the text comes back as it was given.
        EXPECT_EQ(damaged->ToKarva(Plain), c.karva) << c.constants;
        EXPECT_TRUE(damaged->IsChanged()) << c.constants;
    }
}
