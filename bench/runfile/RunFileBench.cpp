// Opening, saving and opening again a run whose history holds many models
// (head 3, two genes, three constants a gene, three outputs each), against
// reading and writing the same rows through the SQLite C interface
// (-O3 -march=native):
//   - "rows": every model with its constants, gene sizes and outputs, opened,
//     saved unchanged and opened again;
//   - "selected": the model rows only, every one of them selected and
//     without items, as in a damaged file the fuzzer made, opened.
//   - "data": no models, a training set of 100,000 records of ten inputs,
//     opened with its data set, saved with it and opened again.
// The goal: the "rows" run opened within 20 times the SQLite read of its rows
// (the models' items are deciphered only when first needed).
// Then the function set's lookups by index, and how long the run of 65,536
// genes the fuzzer found takes to be refused. Each figure is the best of three passes;
// run it on two builds to compare them.
//
//   runfile_bench [rows-models [selected-models [records]]]   (2048, 65536 and 100000)
#include "../BestTime.h"
#include "Yardstick.h"

#include "RunFixture/RunFixture.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The bench's own folder: removed at the end and on every failure, so that a
// failed pass leaves nothing behind.
std::filesystem::path benchFolder;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "runfile_bench: %s\n", what);
    std::error_code ignored;
    std::filesystem::remove_all(benchFolder, ignored);
    std::exit(1);
}

qlm::RunFixture modelRun()
{
    qlm::RunFixture f;
    f.set("set_gen#ProblemCategory", 0)
        .set("set_gen#Head", 3)
        .set("set_gen#Genes", 2)
        .set("set_gen#LinkingFunction", 0)
        .set("set_ff#ErrorType", 3)
        .set("set_ncs#NCuse", "1")
        .set("set_ncs#NCnumconsts", 3)
        .set("data#UseTestSet", 0)
        .withUsualRates()
        .trainingSet({{1, 2, 3, 6}, {2, 3, 5, 10}, {3, 5, 8, 16}});
    for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
    return f;
}

void exec(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A run file of n models, each filled as the model tests fill theirs.
void writeRun(const std::string& path, int n)
{
    modelRun().write(path);
    auto run = std::make_shared<TAL4objs::Run>();
    if (!run->Load(path, true)) fail("a run did not open");
    auto& models = *run->RunModels();
    for (int i = 0; i < n; ++i) {
        auto model = std::make_shared<TAL4objs::Model>();
        model->Init(run.get());
        std::string key;
        models.Add(model, key);
        model->setId(i + 1);
        std::vector<std::int32_t> codes(22, -1);
        codes[0] = i % 4;
        codes[1] = -40000;
        for (int p = 7; p < 11; ++p) codes[p] = -50000 - (p % 3);
        for (int p = 18; p < 22; ++p) codes[p] = -50001;
        model->SetModel(codes);
        model->SetRandomConstants({1.25 * i, -2, 3, 4, 5, 6.5});
        model->SetGeneSizes({3 + i % 5, 1});
        model->SetResults({0.5, 1.5 + i, -7});
        model->setGenerations(i + 1);
        model->setTrainingFitness(900.25 + i);
    }
    models.setCurrentModelIndex(n);
    models.Item(qlm::Variant(n))->setSelected(true);
    if (!run->Save(path, TAL4objs::pwAll)) fail("a run was not saved");
    run->Dispose(true);
}

struct Figures {
    double load, save, reload;
};

Figures openSaveOpen(const std::string& path, int expected)
{
    Figures f{};
    std::shared_ptr<TAL4objs::Run> run;
    f.load = benchtime::best(3, [&] {
        if (run) run->Dispose(true);
        run = std::make_shared<TAL4objs::Run>();
        if (!run->Load(path, true) || run->RunModels()->count() != expected) fail("a run did not open with its models");
    });
    f.save = benchtime::best(3, [&] {
        run->RunModels()->setIsDirty(true);
        run->setIsDirty(true);
        if (!run->Save(path, TAL4objs::pwAll)) fail("a run was not saved");
    });
    run->Dispose(true);
    run.reset();
    f.reload = benchtime::best(3, [&] {
        if (run) run->Dispose(true);
        run = std::make_shared<TAL4objs::Run>();
        if (!run->Load(path, true) || run->RunModels()->count() != expected) fail("a run did not open with its models");
    });
    run->Dispose(true);
    return f;
}

// The load's ratio to SQLite's own read of the rows.
double report(const char* name, const std::string& path, int models)
{
    const Figures f = openSaveOpen(path, models);
    std::vector<yardstick::Model> read;
    const double floorRead = benchtime::best(3, [&] { read = yardstick::readModels(path); });
    const double floorWrite = benchtime::best(3, [&] { yardstick::writeModels(path, read); });
    std::printf("%s: %d models, %.1f MB\n", name, models, std::filesystem::file_size(path) / 1e6);
    std::printf("%s_load_s=%.3f save_s=%.3f reload_s=%.3f\n", name, f.load, f.save, f.reload);
    std::printf("%s_sqlite_c_read_s=%.3f write_s=%.3f ratio_load_to_read=%.1f ratio_save_to_write=%.1f\n", name,
                floorRead, floorWrite, f.load / floorRead, f.save / floorWrite);
    return f.load / floorRead;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int withRows = argc > 1 ? std::atoi(argv[1]) : 2048;
    const int selected = argc > 2 ? std::atoi(argv[2]) : 65536;
    const int records = argc > 3 ? std::atoi(argv[3]) : 100000;
    benchFolder = std::filesystem::temp_directory_path() / ("quillmar-runfile-bench-" + std::to_string(::getpid()));
    const auto& folder = benchFolder;
    std::filesystem::create_directories(folder);

    if (withRows > 0) {
        const std::string path = (folder / "rows.evx").string();
        writeRun(path, withRows);
        const double ratio = report("rows", path, withRows);
        std::printf("goal: opening the run of %d models within 20 x SQLite's read of its rows: %.1f x, %s\n", withRows,
                    ratio, ratio <= 20 ? "met" : "NOT met");
    }
    if (selected > 0) {
        const std::string path = (folder / "selected.evx").string();
        writeRun(path, selected);
        exec(path, "UPDATE Models SET Selected = 1, Items = ''; DELETE FROM ModelRndConsts; DELETE FROM ModelSizes; "
                   "DELETE FROM ModelResults;");
        std::shared_ptr<TAL4objs::Run> run;
        const double load = benchtime::best(3, [&] {
            if (run) run->Dispose(true);
            run = std::make_shared<TAL4objs::Run>();
            if (!run->Load(path, true) || run->RunModels()->count() != selected) fail("a run did not open with its models");
        });
        run->Dispose(true);
        std::vector<yardstick::Model> read;
        const double floorRead = benchtime::best(3, [&] { read = yardstick::readModels(path); });
        std::printf("selected: %d models, %.1f MB\n", selected, std::filesystem::file_size(path) / 1e6);
        std::printf("selected_load_s=%.3f sqlite_c_read_s=%.3f ratio_load_to_read=%.1f\n", load, floorRead,
                    load / floorRead);
    }

    if (records > 0) {
        const std::string path = (folder / "data.evx").string();
        qlm::RunFixture::Rows rows(static_cast<std::size_t>(records), std::vector<double>(11));
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < 11; ++c) rows[r][c] = static_cast<double>((r * 31 + c * 7) % 1000) / 8.0;
        modelRun().trainingSet(rows).write(path);
        const Figures f = openSaveOpen(path, 0);
        std::printf("data: %d records, %.1f MB\n", records, std::filesystem::file_size(path) / 1e6);
        std::printf("data_load_s=%.3f save_s=%.3f reload_s=%.3f\n", f.load, f.save, f.reload);
    }

    // Lookups by index in a set of 40 functions, the last ones asked most.
    {
        auto set = std::make_shared<TAL4objs::FunctionSet>();
        pugi::xml_document run;
        run.load_string("<Run><FunctionSet><Dynamic/><Static/></FunctionSet></Run>");
        set->Init(run);
        for (int i = 0; i < 40; ++i) {
            TAL4objs::FunctionItem item;
            item.Index = i;
            item.symbol = "f" + std::to_string(i);
            item.Name = "F" + std::to_string(i);
            item.Arity = 2;
            item.Checked = true;
            item.Weight = 1;
            item.Body = "body";
            set->AddFunction(item, TAL4objs::ftNative);
        }
        constexpr int calls = 200000;
        long sum = 0;
        const double lookups = benchtime::best(3, [&] {
            for (int i = 0; i < calls; ++i) sum += set->GetItemFromIndex(39 - i % 8).Arity;
        });
        std::printf("lookups: GetItemFromIndex_ns=%.0f (%ld)\n", lookups / calls * 1e9, sum);
    }

    // The run of 65,536 genes the fuzzer found: past the limit of 64 genes,
    // so it is refused; how long the refusal takes.
    {
        const std::string path = (folder / "genes.evx").string();
        std::filesystem::copy_file(std::string(QUILLMAR_FINDINGS) + "/runfile-genes-65536.evx", path);
        bool opened = false;
        std::string why;
        const double refuse = benchtime::best(3, [&] {
            auto run = std::make_shared<TAL4objs::Run>();
            try {
                opened = run->Load(path, true);
            } catch (const qlm::Error& e) {
                opened = false;
                why = e.what();
            }
            run->Dispose(true);
        });
        if (opened) fail("the run of 65,536 genes opened");
        std::printf("genes: refused_s=%.3f (%s)\n", refuse, why.empty() ? "Load answered false" : why.c_str());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
