// The object model with the engine: a run evolved by the engine read back
// from its history file, saved and reopened; seed tests through the engine
// libraries; the history reader's checks; neutral genes.
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Services.h"

#include "CoreUtility/CoreUtility.h"

#include "ModelRuns.h"
#include "TAL3FF.h"
#define TAL3FFRAND_TYPES_ONLY
#include "TAL3FFRand.h"
#include "qlm/NativeLibrary.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace TAL4objs;
using TAL4objs::Run;
using qlmtest::errorNumber;
using tal4objs_test::EngineDouble;
using tal4objs_test::LoadedRun;
using tal4objs_test::scalar;

namespace {

// y = x² + x over `samples` records; + - * / (idx 0..3), head 4, three
// genes joined by addition, MSE fitness (1000 for a perfect model).
qlm::RunFixture evolvingRun(int samples, bool subtraction = true)
{
    // A gene here takes 9 codes: head 4 plus a tail of 4 * (2 - 1) + 1 = 5, since the functions
    // take two arguments. Three genes make 27 codes, with roots at 0, 9 and 18; the tests below
    // build and index chromosomes by these numbers.
    qlm::RunFixture f;
    f.withEvolution(0, 20, 4, 3, 5)
        .set("set_ff#WithParsimony", "0")
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", 0);
    f.addFunction(qlm::RunFixture::builtIn(0, "+", 2));
    // Leaving out minus does not renumber the others: * stays 2 and / stays 3, so code arrays
    // written for one variant also fit the other.
    if (subtraction) f.addFunction(qlm::RunFixture::builtIn(1, "-", 2));
    f.addFunction(qlm::RunFixture::builtIn(2, "*", 2)).addFunction(qlm::RunFixture::builtIn(3, "/", 2));
    qlm::RunFixture::Rows rows;
    for (int i = 1; i <= samples; ++i) {
        // x runs upward from 1.01 and is never zero, so a seed divides by zero only where its own
        // expression makes a zero, as x - x does. The first record is 1.01 and 2.0301.
        const double x = 1 + i / 100.0;
        rows.push_back({x, x * x + x});
    }
    f.trainingSet(rows);
    return f;
}

// Builds binary file contents in memory. Values go in back to back with the machine's own byte
// order and no padding, and the appending methods return the object so that a record can be
// written as one chain.
struct Bytes {
    std::string data;
    Bytes& i32(std::int32_t v)
    {
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
    Bytes& f64(double v)
    {
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
};

// One history record of a plain run: length, generation, the eight reals,
// codes, the record's gene count, `genes` sizes, outputs.
Bytes& record(Bytes& b, const std::vector<std::int32_t>& codes, std::int32_t generation, std::int32_t genes,
              std::int32_t outputs, std::int32_t geneCountField = -1)
{
    b.i32(static_cast<std::int32_t>(codes.size())).i32(generation);
    // The reals encode both their record and their place in it: generation 3 writes 300, 301 and
    // so on to 307, so a reader that swaps two fields or slips to another record gives a visibly
    // wrong number.
    for (int i = 0; i < 8; ++i) b.f64(100.0 * generation + i);
    for (const auto c : codes) b.i32(c);
    // A negative geneCountField means the true count is written. Another value puts a count in the
    // record that disagrees with the `genes` sizes that follow it.
    b.i32(geneCountField < 0 ? genes : geneCountField);
    for (int g = 0; g < genes; ++g) b.i32(g + 1);
    for (int k = 0; k < outputs; ++k) b.f64(k * 0.5);
    return b;
}

// A seed parsed in a run whose data are external.
bool externalDataSeed(std::string& error, double& fitness)
{
    // The result, message and fitness go back to the caller, which decides what to expect. The
    // check in here applies to a success alone: the model must then hold the same fitness that
    // FromString handed out.
    auto fixture = evolvingRun(20);
    fixture.set("data#load_data", 0);
    LoadedRun r(fixture);
    auto model = r.newModel();
    std::int32_t size = 0;
    const bool ok = model->FromString("*.d0.+.d0.d0", error, fitness, size);
    if (ok) {
        EXPECT_EQ(model->TrainingFitness(), fitness);
    }
    return ok;
}

// Sets the seed variable in the process environment before the test body and removes it
// afterwards, so that tests run later in the same process do not inherit it.
class WithEngineSeed : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1); }
    void TearDown() override { ::unsetenv("QUILLMAR_ENGINE_SEED"); }
};

}  // namespace

TEST_F(WithEngineSeed, AnEvolvedRunIsReadBackSavedAndReopened)
{
    LoadedRun r(evolvingRun(800));
    qlmtest::TempDir dir;
    const std::string history = dir.file("history.bin");
    std::int32_t records = 0;
    // The engine gets no data from the test, just the path of the saved run and the history path.
    // It reports the number of records through the last argument, and the reading below is
    // measured against that number.
    ASSERT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5.0, 0, 3, 0, 0, 0, r.path().c_str(),
                           history.c_str(), nullptr, &records),
              0);
    ASSERT_GE(records, 1);

    Models& models = r.models();
    // FromScratch appends to the models already present, so the collection is emptied first;
    // otherwise the count could not equal the number of records.
    models.Clear();
    models.FromScratch(&r.run(), history);
    // A history file read to its end is deleted by the reader. One that fails to read stays, as
    // the table in EmptyFilesAndFilesThatDoNotFit shows.
    EXPECT_FALSE(std::filesystem::exists(history));
    ASSERT_EQ(models.count(), records);
    EXPECT_EQ(models.CurrentModelIndex(), records);
    // Reading leaves the last record's model selected, so this also says that the best training
    // model is the one the engine wrote last. The comparison after reopening builds on that.
    EXPECT_TRUE(models.BestTrainingModel()->Selected());
    for (const auto& model : models.NewEnum()) {
        std::vector<std::int32_t> sizes;
        model->GetModelGeneSize(sizes);
        ASSERT_EQ(sizes.size(), 3u);
        for (const auto size : sizes) EXPECT_GE(size, 1);
        std::vector<double> outputs;
        model->GetModelResults(outputs);
        // The run has 800 records but a model keeps 500 outputs. The runs of 20 and 30 records in
        // the other tests have one output per record.
        EXPECT_EQ(outputs.size(), 500u);
        EXPECT_GT(model->TrainingFitness(), 0);
        EXPECT_EQ(model->AppVersion(), 4);
    }
    const auto best = models.BestTrainingModel();
    // The expected text and outputs are taken before the reload. After it the models are fetched
    // again through r.models() and not through the `models` reference, which was obtained from the
    // run before reloading.
    const std::string karva = best->ToKarva(Kexpressions);
    std::vector<double> outputs;
    best->GetModelResults(outputs);

    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    r.reload();
    ASSERT_EQ(r.models().count(), records);
    const auto reopened = r.models().CurrentModel();
    EXPECT_EQ(reopened->ToKarva(Kexpressions), karva);
    std::vector<double> reread;
    reopened->GetModelResults(reread);
    // The doubles are compared exactly, so saving and reopening must keep every bit of an output;
    // a rounded text form would fail here.
    EXPECT_EQ(reread, outputs);
    EXPECT_EQ(reopened->ProgramSize(), best->ProgramSize());
    EXPECT_EQ(reopened->TrainingFitness(), best->TrainingFitness());
}

TEST(EngineCalls, SeedTestCodesThroughTheEngine)
{
    // The third seed has nine elements, at positions 0 to 8. With head 4 the tail is 4 to 8, so
    // the + at 8 makes the structure invalid even though the expression itself ends after the
    // first three elements.
    struct Case {
        const char* seed;
        bool ok;
        const char* error;
    } cases[] = {
        {"*.d0.+.d0.d0", true, ""},                                   // x * (x + x)
        {"/.d0.-.d0.d0", false, "The seed has zero fitness."},        // x / 0 on every record
        {"+.d0.d0.d0.d0.d0.d0.d0.+", false, "Invalid structure."},    // a function in the tail
    };
    for (const auto& c : cases) {
        LoadedRun r(evolvingRun(20));
        auto other = r.newModel();
        // A second model with recognizable sizes is made current while `model` parses the seed.
        // Code that stored the new sizes in the current model, and not in the one being parsed,
        // would overwrite the nines.
        other->SetGeneSizes({9, 9, 9});
        auto model = r.newModel();
        r.models().SetModelCurrent(1);
        std::string error;
        double fitness = 0;
        std::int32_t size = 0;
        EXPECT_EQ(model->FromString(c.seed, error, fitness, size), c.ok) << c.seed;
        EXPECT_EQ(error, c.error) << c.seed;
        std::vector<std::int32_t> sizes;
        other->GetModelGeneSize(sizes);
        EXPECT_EQ(sizes, (std::vector<std::int32_t>{9, 9, 9})) << "the current model keeps its sizes";
        model->GetModelGeneSize(sizes);
        if (c.ok) {
            EXPECT_GT(fitness, 0);
            // Five nodes are used: *, d0, +, d0, d0. The sizes list then has one entry because the
            // seed is a single gene, although the run was set up with three.
            EXPECT_EQ(size, 5);
            EXPECT_EQ(sizes, (std::vector<std::int32_t>{5}));
            EXPECT_EQ(model->TrainingFitness(), fitness);
        } else if (std::string(c.error) == "Invalid structure.") {
            // The engine could not size it either: the model keeps its sizes.
            EXPECT_EQ(sizes, (std::vector<std::int32_t>{0, 0, 0}));
        }
        // The engine read the run as saved for the test.
        EXPECT_EQ(scalar(r.path(), "SELECT intvalue FROM RunParameters WHERE element = 'Genes';"), "1");
    }
}

TEST(EngineCalls, MaxFitnessOfAFolderWithoutTheEngineRaises53)
{
    qlmtest::TempDir empty;
    // SetEngineCalls replaces the bridge for the whole process and returns the one before, which
    // has to be put back or later tests would also look in the empty folder. The folder is passed
    // with its closing slash.
    auto previous = SetEngineCalls(CreateEngineBridge(empty.path().string() + "/"));
    LoadedRun r(evolvingRun(20));
    // The lambda runs at once and turns the raised error into text, so the restoring call below is
    // still reached. If nothing is raised, the fallback text makes the comparison fail with a
    // readable message.
    const auto description = [&] {
        try {
            r.run().MaxFitness(1);
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), qlm::errc::NotFound);
            return e.description();
        }
        return std::string("nothing raised");
    }();
    EXPECT_EQ(description, "File not found: " + empty.path().string() + "/libTAL3FF.so");
    // The run was loaded while the empty folder was in force, yet it answers after the switch: the
    // bridge is looked up at the time of the call and not kept by the run.
    SetEngineCalls(previous);
    // The engine of the program's library folder answers again.
    EXPECT_EQ(r.run().MaxFitness(1), CalcularFitnessMaxima(20, 100.0, 5, 0));
}

TEST(EngineCalls, EngineThatCannotBeLoadedAndExternalData)
{
    {
        qlmtest::TempDir empty;
        auto previous = SetEngineCalls(CreateEngineBridge(empty.path().string() + "/"));
        LoadedRun r(evolvingRun(20));
        auto model = r.newModel();
        model->SetGeneSizes({4, 4, 4});
        std::string error;
        double fitness = 0;
        std::int32_t size = 0;
        // The same absent library shows in two ways. FromString returns false with a message for
        // the user and leaves the sizes at 4, while AddVersion4Data below lets the file-not-found
        // error through to its caller.
        EXPECT_FALSE(model->FromString("*.d0.+.d0.d0", error, fitness, size));
        EXPECT_EQ(error, "Error testing the model. Restart the application and try again.");
        std::vector<std::int32_t> sizes;
        model->GetModelGeneSize(sizes);
        EXPECT_EQ(sizes, (std::vector<std::int32_t>{4, 4, 4}));
        EXPECT_EQ(errorNumber([&] { model->AddVersion4Data(); }), qlm::errc::NotFound);
        SetEngineCalls(previous);
    }
    // From here the usual bridge is back, so the refusal has another cause: the run's data are
    // external and the installed configuration names no library for them.
    std::string error;
    double fitness = 0;
    EXPECT_FALSE(externalDataSeed(error, fitness));
    EXPECT_EQ(error, "The run's data are external, and no user fitness library is configured (setting "
                     "Engine.UserFitnessLibrary).");
}

TEST(EngineCalls, ExternalDataGoToTheConfiguredUserFitnessLibrary)
{
    // A configuration folder like the installed one, naming the library.
    qlmtest::TempDir data;
    // The installed folder is located before the environment variable is set, because the copy
    // needs the original as its source.
    const std::filesystem::path installed = Utility::LocationsHelper()->ConfigPath();
    std::filesystem::copy(installed / "grammars", data.path() / "grammars", std::filesystem::copy_options::recursive);
    std::string config = qlmtest::readFile(installed / "App.config");
    // Replacing zero characters inserts the new setting just before the closing tag. If the tag
    // were absent, find would return npos and replace would throw, so the test cannot go on with
    // an unchanged configuration.
    config.replace(config.find("</appSettings>"), 0,
                   std::string("<add key=\"Engine.UserFitnessLibrary\" value=\"") + FAKE_USER_FITNESS_PATH + "\"/>");
    qlmtest::writeFile(data.path() / "App.config", config);
    ::setenv("QUILLMAR_DATA_DIR", (data.path().string() + "/").c_str(), 1);

    std::string error;
    double fitness = 0;
    // The outcome is stored first and checked after the variable is removed, so the changed data
    // folder is in force for this one call alone.
    const bool ok = externalDataSeed(error, fitness);
    ::unsetenv("QUILLMAR_DATA_DIR");
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(fitness, 321.5);
}

TEST(EngineCalls, AddVersion4DataComputesTheSizes)
{
    LoadedRun r(evolvingRun(20));
    auto model = r.newModel();
    // Functions are coded by their index from 0 up, and -1 is the input d0. A chromosome filled
    // with -1 is therefore valid, with genes of size 1, until a root is replaced.
    std::vector<std::int32_t> codes(27, -1);
    codes[0] = 0;   // gene 1: + d0 d0
    codes[9] = 2;   // gene 2: * d0 d0
    codes[18] = -1; // gene 3: d0
    model->SetModel(codes);
    model->SetGeneSizes({0, 0, 0});
    // The model reports version 3 while its sizes are zero and 4 once AddVersion4Data has filled
    // them: 3 for + d0 d0, 3 for * d0 d0 and 1 for the lone d0.
    EXPECT_EQ(model->AppVersion(), 3);
    EXPECT_TRUE(model->AddVersion4Data());
    std::vector<std::int32_t> sizes;
    model->GetModelGeneSize(sizes);
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{3, 3, 1}));
    EXPECT_EQ(model->AppVersion(), 4);
}

// Records read after the models already there: each becomes the current
// model in turn, and at the end exactly the models of the last record's
// number are selected, an older one of that number too; a record that ends
// early leaves the models read before it, the last of them current.
TEST(HistoryReader, TheLastRecordIsCurrentAmongTheModelsAlreadyThere)
{
    qlmtest::TempDir dir;
    const std::string history = dir.file("h.bin");
    LoadedRun r(evolvingRun(800));
    auto older = r.newModel();
    r.newModel()->setId(5);  // the number the last record gets
    r.newModel()->setId(4);
    r.models().SetModelCurrent(1);
    Bytes b;
    // The numbers for new models follow from how many there are, not from the highest in use:
    // after three models numbered 1, 5 and 4, these two records become 4 and 5, so both numbers
    // then occur twice.
    record(b, std::vector<std::int32_t>(27, -1), 1, 3, 500);
    record(b, std::vector<std::int32_t>(27, -2), 2, 3, 500);
    qlmtest::writeFile(history, b.data);
    r.models().FromScratch(&r.run(), history);
    std::string selected;
    for (const auto& m : r.models().NewEnum()) selected += std::to_string(m->Id()) + (m->Selected() ? "+ " : "- ");
    EXPECT_EQ(selected, "1- 5+ 4- 4- 5+ ");
    EXPECT_EQ(r.models().CurrentModelIndex(), 5);

    // The buffer still holds the first two records, and the file was deleted by the first reading,
    // so all three are written anew. The two complete ones are added again as 6 and 7.
    record(b, std::vector<std::int32_t>(27, -3), 3, 3, 500);
    // Dropping 4 bytes leaves half of the last output, a double of 8 bytes, so the failure comes
    // at the very end of a record that is otherwise complete.
    b.data.resize(b.data.size() - 4);  // the third record ends early
    qlmtest::writeFile(history, b.data);
    EXPECT_EQ(errorNumber([&] { r.models().FromScratch(&r.run(), history); }), ErrModelError);
    selected.clear();
    for (const auto& m : r.models().NewEnum()) selected += std::to_string(m->Id()) + (m->Selected() ? "+ " : "- ");
    EXPECT_EQ(selected, "1- 5- 4- 4- 5- 6- 7+ ");
    EXPECT_EQ(r.models().CurrentModelIndex(), 7);
}

TEST(HistoryReader, CountsComeFromTheRunsParameters)
{
    qlmtest::TempDir dir;
    const std::string history = dir.file("h.bin");
    for (const int category : {0, 1}) {
        auto fixture = evolvingRun(800);
        fixture.set("set_gen#ProblemCategory", category);
        LoadedRun r(fixture);
        // Both categories have 800 records, but category 1 keeps 50 outputs and category 0 keeps
        // 500. The file does not state this number; a reader using the wrong one would start the
        // second record at the wrong byte.
        const std::int32_t outputs = category == 1 ? 50 : 500;
        Bytes b;
        // The record's own gene count (7) is skipped.
        record(b, std::vector<std::int32_t>(27, -1), 1, 3, outputs, 7);
        record(b, std::vector<std::int32_t>(27, -2), 2, 3, outputs);
        record(b, std::vector<std::int32_t>(27, -3), 3, 3, outputs);
        qlmtest::writeFile(history, b.data);
        r.models().FromScratch(&r.run(), history);
        EXPECT_FALSE(std::filesystem::exists(history));
        ASSERT_EQ(r.models().count(), 3);
        for (int i = 1; i <= 3; ++i) {
            // Item counts from 1, whereas Items() below counts from 0. The first code, the
            // generation and the number of a model all derive from its record, so a mix-up between
            // records cannot pass.
            auto model = r.models().Item(qlm::Variant(i));
            EXPECT_EQ(model->Id(), i);
            EXPECT_EQ(model->Selected(), i == 3);
            EXPECT_EQ(model->Generations(), i);
            EXPECT_EQ(model->Items()[0].Code, -i);
            std::vector<std::int32_t> sizes;
            model->GetModelGeneSize(sizes);
            EXPECT_EQ(sizes, (std::vector<std::int32_t>{1, 2, 3}));
            std::vector<double> values;
            model->GetModelResults(values);
            EXPECT_EQ(values.size(), static_cast<std::size_t>(outputs));
        }
        const auto third = r.models().Item(qlm::Variant(3));
        // Record 3 holds 300 to 307, which pins the order of the eight reals: fitness, accuracy,
        // R-square and maximum fitness for training, then the same four for testing.
        EXPECT_EQ(third->TrainingFitness(), 300);
        EXPECT_EQ(third->TrainingAccuracy(), 301);
        EXPECT_EQ(third->TrainingRSquare(), 302);
        EXPECT_EQ(third->TrainingFitnessMax(), 303);
        EXPECT_EQ(third->TestingFitness(), 304);
        EXPECT_EQ(third->TestingAccuracy(), 305);
        EXPECT_EQ(third->TestingRSquare(), 306);
        EXPECT_EQ(third->TestingFitnessMax(), 307);
        EXPECT_EQ(r.models().CurrentModelIndex(), 3);
    }
}

TEST(HistoryReader, EmptyFilesAndFilesThatDoNotFit)
{
    qlmtest::TempDir dir;
    const std::string history = dir.file("h.bin");
    Bytes good;
    record(good, std::vector<std::int32_t>(27, -1), 1, 3, 20);
    // Zero in place of a length ends the reading without error, like the end of the file. A length
    // other than 27 is refused. A record takes 356 bytes here, so a cut after 100 falls among its
    // codes: 72 bytes precede them and 28 hold seven of the 27. The last case leaves one byte of a
    // four-byte length.
    struct Case {
        const char* name;
        std::string bytes;
        int models;
        bool fails;
    } cases[] = {
        {"empty", "", 0, false},
        {"zero length", Bytes().i32(0).data, 0, false},
        {"one record then zero", good.data + Bytes().i32(0).data, 1, false},
        {"another chromosome length", Bytes().i32(28).data + std::string(200, '\0'), 0, true},
        {"a huge length", Bytes().i32(0x7fffffff).data, 0, true},
        {"cut inside the second record", good.data + good.data.substr(0, 100), 1, true},
        {"cut inside a length", good.data + "\x1b\x00", 1, true},
    };
    for (const auto& c : cases) {
        LoadedRun r(evolvingRun(20));
        qlmtest::writeFile(history, c.bytes);
        if (c.fails)
            EXPECT_EQ(errorNumber([&] { r.models().FromScratch(&r.run(), history); }), ErrModelError) << c.name;
        else
            r.models().FromScratch(&r.run(), history);
        // A failure does not undo what was read: a complete record before the bad one stays as a
        // model. The run is loaded afresh for each case, so the counts start from zero.
        EXPECT_EQ(r.models().count(), c.models) << c.name;
        EXPECT_EQ(std::filesystem::exists(history), c.fails) << c.name;
    }
}

TEST(HistoryReader, RandomConstantItems)
{
    auto fixture = evolvingRun(20);
    // Constants add a third section of 5 codes to a gene, giving 4 + 5 + 5 = 14 and, for two
    // genes, the 28 checked below. The sections start at 9 and at 14 + 9 = 23.
    fixture.set("set_ncs#NCuse", "1").set("set_ncs#NCnumconsts", 5).set("set_gen#Genes", 2);
    LoadedRun r(fixture);
    ASSERT_EQ(r.newModel()->ChromosomeLength(), 28);
    r.models().Clear();
    Bytes b;
    std::vector<std::int32_t> codes(28, -1);
    for (int p = 9; p < 14; ++p) codes[p] = -50000;
    for (int p = 23; p < 28; ++p) codes[p] = -50004;
    // The constants follow the plain record, each as gene, number within the gene and value, the
    // first two counted from 0. The reader turns number k into code -50000 - k and name "c" plus
    // k: entry 9 is gene 1, number 4, value 1 * 10 + 4 + 0.5 = 14.5.
    record(b, codes, 4, 2, 20);
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 5; ++k) b.i32(g).i32(k).f64(g * 10 + k + 0.5);
    qlmtest::writeFile(r.path() + ".h", b.data);
    r.models().FromScratch(&r.run(), r.path() + ".h");
    ASSERT_EQ(r.models().count(), 1);
    const auto model = r.models().CurrentModel();
    ASSERT_EQ(model->Constants().size(), 10u);
    EXPECT_EQ(model->Constants()[9], (RndConstant{1, -50004, 14.5, "c4"}));
    EXPECT_EQ(model->GetRandomConstantValue(1, -50004), 14.5);
    EXPECT_EQ(model->RandomConstantsPerGene(), 5);
}

TEST(NeutralGene, NumericRunsThroughTheEngine)
{
    // A neutral gene leaves the linked result as it was: d0 - d0 adds 0, and One of d0 divides by
    // 1. They take 3 and 2 nodes, which are the sizes expected for the new gene.
    struct Case {
        std::int32_t linking;
        const char* root;
        std::vector<std::int32_t> arguments;
        std::int32_t size;
    } cases[] = {{Addition, "-", {-1, -1}, 3}, {Division, "One", {-1}, 2}};
    for (const auto& c : cases) {
        auto fixture = evolvingRun(20, false);
        fixture.set("set_gen#Genes", 2).set("set_gen#LinkingFunction", c.linking);
        LoadedRun r(fixture);
        // The function the gene needs must be absent at the start, which is why the fixture leaves
        // out minus; the test then shows that AddNeutralGene brings it in.
        ASSERT_FALSE(r.run().FunctionSet()->ExistsSymbol(c.root));
        auto model = r.newModel();
        std::vector<std::int32_t> codes(18, -1);
        codes[0] = 0;
        codes[9] = 2;
        model->SetModel(codes);
        model->SetGeneSizes({3, 3});
        model->setIsChanged(false);
        EXPECT_TRUE(model->AddNeutralGene()) << c.root;
        EXPECT_TRUE(model->IsChanged());
        EXPECT_EQ(model->Genes(), 3);
        // The index is looked up by symbol because the function has just been added and the test
        // does not presume its number. The new gene's root is at 18, after two genes of 9 codes.
        const std::int32_t root = r.run().FunctionSet()->GetIndex(c.root);
        EXPECT_EQ(model->Items()[18].Code, root);
        EXPECT_EQ(model->Items()[18].Kind, 0);
        for (std::size_t k = 0; k < c.arguments.size(); ++k) EXPECT_EQ(model->Items()[19 + k].Code, c.arguments[k]);
        std::vector<std::int32_t> sizes;
        model->GetModelGeneSize(sizes);
        EXPECT_EQ(sizes, (std::vector<std::int32_t>{3, 3, c.size})) << c.root;
        // The new function is already in the run's file, exactly once, although the test never
        // calls Save.
        EXPECT_EQ(scalar(r.path(), std::string("SELECT count(*) FROM FunctionSet WHERE symbol = '") + c.root + "';"), "1");
    }
}

TEST(NeutralGene, LogicRunsAndLinkingFunctionsWithoutGenes)
{
    // Some links need more than one gene at the end. NAND with true gives NOT x, so a second gene
    // is needed to turn the value back, and NOR with false behaves alike. Less-than and
    // less-or-equal are not symmetric: false < x equals x, but x < false is never true, so their
    // gene goes in front.
    struct Case {
        std::int32_t category, linking;
        std::vector<std::int32_t> newRoots;  // the roots of the genes, in order; empty: none added
    } cases[] = {
        {3, LS_NAND, {0, 2, 10021, 10021}},
        {3, LS_NOR, {0, 2, 10020, 10020}},
        {3, LS_AND, {0, 2, 2}},
        {3, LS_XOR, {0, 2, 10020}},
        {3, LS_GOE, {0, 2, 10021}},
        {3, LS_LT, {10020, 0, 2}},
        {3, LS_LOE, {10021, 0, 2}},
        {0, lfNone, {}},
        {0, LS_AND, {}},
        {3, Addition, {}},
    };
    for (const auto& c : cases) {
        EngineDouble engine;
        // The double is told to report success in computing sizes, so the result of AddNeutralGene
        // depends here on the category and the linking function alone.
        engine.engine->sizesComputed = true;
        auto fixture = evolvingRun(20);
        fixture.set("set_gen#ProblemCategory", c.category).set("set_gen#Genes", 2).set("set_gen#LinkingFunction", c.linking);
        LoadedRun r(fixture);
        auto model = r.newModel();
        std::vector<std::int32_t> codes(18, -1);
        codes[0] = 0;
        codes[9] = 2;
        model->SetModel(codes);
        model->SetGeneSizes({3, 5});
        model->setIsChanged(false);
        const bool added = model->AddNeutralGene();
        EXPECT_EQ(added, !c.newRoots.empty()) << c.linking;
        EXPECT_EQ(model->IsChanged(), added) << c.linking;
        // Where no neutral gene exists the model stays untouched, and the engine is not even asked
        // for sizes.
        if (!added) {
            EXPECT_EQ(model->Genes(), 2);
            EXPECT_EQ(engine.engine->sizeCalls, 0);
            continue;
        }
        ASSERT_EQ(model->Genes(), static_cast<std::int32_t>(c.newRoots.size())) << c.linking;
        for (std::size_t g = 0; g < c.newRoots.size(); ++g) EXPECT_EQ(model->Items()[g * 9].Code, c.newRoots[g]) << c.linking;
        // Positions must be numbered through again after the change: a gene put in front moves the
        // old ones up by 9.
        for (std::size_t p = 0; p < model->Items().size(); ++p) EXPECT_EQ(model->Items()[p].Index, static_cast<std::int32_t>(p));
        // The sizes are requested once, after all genes are in place, even where two were added;
        // the codes the engine received equal the finished chromosome.
        EXPECT_EQ(engine.engine->sizeCalls, 1);
        std::vector<std::int32_t> all;
        model->GetModel(all);
        EXPECT_EQ(engine.engine->lastCodes, all);
    }
    // The engine could not compute the sizes: the gene stays, the result is false.
    EngineDouble engine;
    auto fixture = evolvingRun(20);
    fixture.set("set_gen#Genes", 2);
    LoadedRun r(fixture);
    auto model = r.newModel();
    model->SetModel(std::vector<std::int32_t>(18, -1));
    model->SetGeneSizes({1, 1});
    EXPECT_FALSE(model->AddNeutralGene());
    EXPECT_EQ(model->Genes(), 3);
    std::vector<std::int32_t> sizes;
    model->GetModelGeneSize(sizes);
    // The new gene already has its size of 3, for d0 - d0, without the engine's help, and the
    // sizes of the old genes are kept.
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{1, 1, 3}));
}

TEST(EngineCalls, QuoteSqlDoublesSingleQuotes)
{
    // QuoteSql doubles the quotes inside the text and adds none around it, so the caller supplies
    // the enclosing pair. Quotes already doubled are doubled again: two become four.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"it's", "it''s"}, {"''", "''''"}, {"plain", "plain"}, {"'a'b'", "''a''b''"}};
    for (const auto& [text, quoted] : cases) EXPECT_EQ(QuoteSql(text), quoted) << text;
}

namespace {

// y = 2.5 x + 1.25 with random constants: + - * / over one input, head 4,
// two genes, three whole constants 0..10 per gene.
qlm::RunFixture constantsRun(int samples)
{
    // Starts from evolvingRun for its functions and head, then overrides the gene count and the
    // data; the first record becomes 1 and 3.75.
    qlm::RunFixture f = evolvingRun(samples);
    f.set("set_gen#Genes", 2)
        .set("set_ncs#NCuse", "1")
        .set("set_ncs#NCnumconsts", 3)
        .set("set_ncs#NClbound", 0.0)
        .set("set_ncs#NCubound", 10.0)
        .set("set_ncs#NCtype", 2)
        .set("set_ncs#NCmutation", 0.1)
        .set("set_ncs#NCdcMutation", 0.1);
    qlm::RunFixture::Rows rows;
    for (int i = 1; i <= samples; ++i) rows.push_back({double(i), 2.5 * i + 1.25});
    f.trainingSet(rows);
    return f;
}

}  // namespace

TEST_F(WithEngineSeed, AnEvolvedRunWithConstantsIsReadBackAndItsModelsTestAgain)
{
    LoadedRun r(constantsRun(30));
    // Switching on random constants changes the algorithm, and with it the engine library that has
    // to evolve the run.
    ASSERT_EQ(r.run().Algorithm(), atBasicRand);
    // Both engine libraries export a function named EvolveMainFF, so this one is bound by name
    // from its own library through the types-only header. The library object stays in scope for as
    // long as the pointer is used.
    const qlm::NativeLibrary engine(qlm::NativeLibrary::inLibraryFolder("TAL3FFRand"), "test");
    TAL3FFRand_EvolveMainFF* evolve = nullptr;
    engine.bind(evolve, "EvolveMainFF");
    qlmtest::TempDir dir;
    const std::string history = dir.file("history.bin");
    std::int32_t records = 0;
    ASSERT_EQ(evolve(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 8.0, 0, 3, 0, 0, 0, r.path().c_str(),
                     history.c_str(), nullptr, nullptr, &records),
              0);
    ASSERT_GE(records, 1);
    // Head 4, tail 5, Dc 5: 28 codes; 30 outputs; 2 x 3 constants of 16 bytes.
    const std::size_t recordBytes = 8 + 64 + 4 * 28 + 4 + 4 * 2 + 8 * 30 + 16 * 6;
    // One record is 532 bytes, and the file must be an exact multiple of that: it has no header or
    // trailer, and a field added or dropped by the engine shows before the reader runs.
    EXPECT_EQ(std::filesystem::file_size(history), recordBytes * static_cast<std::size_t>(records));

    Models& models = r.models();
    models.Clear();
    models.FromScratch(&r.run(), history);
    EXPECT_FALSE(std::filesystem::exists(history));
    ASSERT_EQ(models.count(), records);
    for (const auto& model : models.NewEnum()) {
        ASSERT_EQ(model->Constants().size(), 6u);
        for (const RndConstant& c : model->Constants()) {
            EXPECT_GE(c.Value, 0.0);
            EXPECT_LE(c.Value, 10.0);
            EXPECT_EQ(c.Value, std::floor(c.Value));
        }
    }
    // The best model, tested again by the engine with its constants, scores
    // what the run recorded.
    const auto best = models.BestTrainingModel();
    std::vector<std::int32_t> codes;
    best->GetModel(codes);
    std::vector<double> constants;
    // The constants come out as one flat list of 2 * 3 values, passed to the engine beside the
    // codes.
    best->GetRandomConstants(constants);
    ASSERT_EQ(constants.size(), 6u);
    auto bridge = CreateEngineBridge();
    double fitness = 0;
    std::int32_t programSize = 0;
    ASSERT_EQ(bridge->TestSeedModelRand(r.run(), *best, codes, constants, fitness, programSize, true), 0);
    // Exact equality is intended: one bit lost in a constant on its way through the history file
    // could change the fitness.
    EXPECT_EQ(fitness, best->TrainingFitness());
    EXPECT_TRUE(bridge->CalculateGeneSizesRand(r.run(), *best, codes, constants));
}
