// Seeds of the object model's fuzz targets, made from the runs the targets
// load: seeds that parse, function-set and parameter documents, run history
// files written by the engine, and run files (with and without models),
// each accepted by its reader.
#include "../fuzz/FuzzRuns.h"
#include "ModelRuns.h"

#include "TAL3FF.h"
#include "TAL4objs/Dictionary.h"
#include "TAL4objs/FunctionSet.h"
#include "qlmtest/CompactRun.h"
#include "qlmtest/FuzzSeeds.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <filesystem>

using namespace TAL4objs;

namespace {

// Sets the variable for one scope. The destructor removes it also when a failed ASSERT leaves the
// test early, so later tests in the process don't inherit it. It unsets the variable rather than
// putting back an earlier value.
struct EngineSeed {
    EngineSeed() { ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1); }
    ~EngineSeed() { ::unsetenv("QUILLMAR_ENGINE_SEED"); }
};

// Evolves the run file for a few generations; the history file's path.
std::string evolve(const std::string& run, const std::string& history)
{
    // A status of 0 alone is not enough: at least one history record must have been counted.
    // Failure is thrown because gtest's ASSERT macros work only in functions that return void, and
    // this one returns a path.
    std::int32_t records = 0;
    const std::int32_t status = EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5.0, 0, 50, 0, 0, 0,
                                             run.c_str(), history.c_str(), nullptr, &records);
    if (status != 0 || records < 1) throw std::runtime_error("the evolution failed: " + std::to_string(status));
    return history;
}

// Always one byte long: option(0) is a string holding a single zero byte, not an empty string.
std::string option(unsigned value) { return std::string(1, static_cast<char>(value)); }

}  // namespace

TEST(FuzzSeeds, SeedsThatParse)
{
    // The first seed, read level by level, is d0 + (d0 + d1) in gene one and d2 - d0 in gene two;
    // linked by + the d0 terms cancel to d0 + d1 + d2. The third multiplies the sum by d0/d0 and
    // d1/d1. The texts also vary the line ending and surrounding blanks, so the parser has to
    // accept those too.
    struct Seed {
        unsigned run;
        const char* text;
    };
    // Every run's target is d0 + d1 + d2; each seed computes it.
    const Seed seeds[] = {{0, "+.d0.+.d0.d1\r\n+\r\n-.d2.d0"},
                          {0, "+.d0.d1\n+\n+.d2.-.d0.d0"},
                          {1, "+.+.d0.d1.d2\r\n*\r\n/.d0.d0\r\n*\r\n/.d1.d1"},
                          {2, "+.+.d0.d1.d2"},
                          {2, "  +.d2.+.d0.d1  "}};
    qlmtest::FuzzSeeds out("seed_fuzz");
    int n = 0;
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.text);
        // Each seed gets its own freshly loaded run, and the same run number goes out as the
        // option byte, which ties the text to the run it was parsed against.
        tal4objs_test::LoadedRun r(objsfuzz::fuzzRun(seed.run));
        auto model = r.newModel();
        std::string error;
        double fitness = 0;
        std::int32_t size = 0;
        EXPECT_TRUE(model->FromString(seed.text, error, fitness, size)) << error;
        out.write("seed" + std::to_string(++n) + ".txt", seed.text, option(seed.run));
    }
}

TEST(FuzzSeeds, FunctionSetDocuments)
{
    // The two items start as built-in functions and are turned into defined ones by their item
    // type and definition. The parameter list (x, y) agrees with the arity of 2; U1 has arity 0
    // and takes none.
    auto ddf = qlm::RunFixture::builtIn(10, "F1", 2);
    ddf.itemType = 1;
    ddf.name = "F1";
    ddf.paramlst = "(x, y)";
    ddf.definition = "{ return x * y + 1; }";
    auto udf = qlm::RunFixture::builtIn(20, "U1", 0);
    udf.part = 1;
    udf.itemType = 2;
    udf.name = "U1";
    udf.definition = "{ return 2; }";
    // The first set is the small run's whole function list; the second keeps only its first
    // function and adds the two defined ones, so three items are expected back.
    const std::vector<std::vector<qlm::RunFixture::Function>> sets = {
        objsfuzz::smallRun(3, 2, 0).functions(), {objsfuzz::smallRun(3, 2, 0).functions()[0], ddf, udf}};
    qlmtest::FuzzSeeds out("functionset_fuzz");
    int n = 0;
    for (const auto& items : sets) {
        const std::string text = "<Run>" + qlm::RunFixture::functionSetXml(items) + "</Run>";
        pugi::xml_document dom;
        ASSERT_TRUE(dom.load_string(text.c_str()));
        FunctionSet set;
        set.Init(dom);
        EXPECT_EQ(set.FunctionsCount(), static_cast<std::int32_t>(items.size()));
        out.write("set" + std::to_string(++n) + ".xml", text);
    }
}

TEST(FuzzSeeds, ParameterDocuments)
{
    // The parameters come from a loaded run, so the seed has the keys a real run file carries.
    // Equal counts after reading show that no key was lost or merged.
    tal4objs_test::LoadedRun r(objsfuzz::smallRun(3, 2, 0));
    const std::string xml = r.run().Parameters()->ToXml("Parameters");
    Dictionary check;
    check.FromXml(xml, false);
    EXPECT_EQ(check.Count(), r.run().Parameters()->Count());
    qlmtest::FuzzSeeds out("dictionary_fuzz");
    // The same XML is stored under both option values; the check above covers only reading with
    // false.
    out.write("parameters.xml", xml, option(0));
    out.write("parameters-ignoring.xml", xml, option(1));
}

TEST(FuzzSeeds, HistoryFilesAndRunFiles)
{
    // Must exist before the first evolve call and stay alive through the loop.
    EngineSeed seed;
    qlmtest::FuzzSeeds history("history_fuzz"), runs("runfile_fuzz");
    qlmtest::TempDir dir;
    for (unsigned i = 0; i < objsfuzz::kFuzzRuns; ++i) {
        SCOPED_TRACE(i);
        tal4objs_test::LoadedRun r(objsfuzz::fuzzRun(i));
        // The run file as a new run has it, before any evolution.
        std::filesystem::copy_file(r.path(), dir.file("new.evx"), std::filesystem::copy_options::overwrite_existing);
        // Compacts the copy, not the run's own file, which the evolution below still reads. The
        // copy's name is reused on every round, hence the overwrite option.
        qlmtest::compactRunFile(dir.file("new.evx"));
        runs.write("new" + std::to_string(i) + ".evx", qlmtest::readFile(dir.file("new.evx")));

        const std::string file = evolve(r.path(), dir.file("history.bin"));
        // Read before the models are loaded from the file, so the seed holds the bytes as the
        // evolution left them.
        const std::string bytes = qlmtest::readFile(file);
        // Cleared first, so the count checked below comes from the history file alone.
        r.models().Clear();
        r.models().FromScratch(&r.run(), file);
        ASSERT_GE(r.models().count(), 1);
        history.write("history" + std::to_string(i) + ".bin", bytes, option(i));

        // With its models stored.
        ASSERT_TRUE(r.run().Save(r.path(), pwAll));
        // The run lets go before its file is compacted and opened by a second Run; from here on
        // only the path is used.
        r.run().Dispose(true);
        qlmtest::compactRunFile(r.path());
        TAL4objs::Run reopened;
        ASSERT_TRUE(reopened.Load(r.path(), true));
        EXPECT_GE(reopened.RunModels()->count(), 1);
        reopened.Dispose(true);
        runs.write("evolved" + std::to_string(i) + ".evx", qlmtest::readFile(r.path()));
    }
}

// Run files of other shapes than the fuzz runs: models with random
// constants, a selected model with the data-sets table, a time series with
// its testing values, and a function set with a user-defined function.
TEST(FuzzSeeds, RunFilesOfOtherShapes)
{
    qlmtest::FuzzSeeds runs("runfile_fuzz");
    qlmtest::TempDir dir;
    // The ASSERT inside returns from the lambda only: a file that doesn't load is not stored, but
    // the test goes on with the next shape.
    const auto keep = [&](const std::string& name, const std::string& path) {
        qlmtest::compactRunFile(path);
        TAL4objs::Run reopened;
        ASSERT_TRUE(reopened.Load(path, true)) << name;
        reopened.Dispose(true);
        runs.write(name, qlmtest::readFile(path));
    };
    {
        // fillModel writes 22 codes, which fits just this shape: two genes of 3 head, 4 tail and 4
        // Dc positions.
        tal4objs_test::LoadedRun r(tal4objs_test::modelRun(3, 2, true));
        for (int i = 1; i <= 2; ++i) tal4objs_test::fillModel(*r.newModel(), i);
        ASSERT_TRUE(r.run().Save(r.path(), pwAll));
        r.run().Dispose(true);
        keep("constants.evx", r.path());
    }
    const std::string path = dir.file("run.evx");
    tal4objs_test::regressionRun().withDataSetsTable().write(path);
    keep("data-sets-table.evx", path);

    // The path is shared by the shapes below, so the old file is removed to keep its content out
    // of the next one.
    std::filesystem::remove(path);
    tal4objs_test::modelRun(4, 1).set("set_gen#ProblemCategory", 2).set("data#UseTestSet", 1)
        .timeSeriesTestingSet({4, 5, 6.5, 7}).write(path);
    keep("time-series.evx", path);

    std::filesystem::remove(path);
    auto udf = qlm::RunFixture::builtIn(20, "U1", 0);
    udf.part = 1;
    udf.itemType = 2;
    udf.name = "U1";
    udf.definition = "{ return 2; }";
    tal4objs_test::regressionRun().addFunction(udf).set("UDF#UseUDFs", "1").write(path);
    keep("user-function.evx", path);
}
