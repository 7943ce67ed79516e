// The object model's readers of outside input, one target each (the
// OBJS_FUZZ_* definition picks it):
//   seed_fuzz         a seed typed or pasted by the user, parsed against a
//                     small run (the option byte picks one of three runs);
//   functionset_fuzz  a function-set document: built, queried, saved into a
//                     run file and loaded back;
//   dictionary_fuzz   the parameter dictionary's XML (the option byte's bit 0
//                     says whether errors are ignored), written out again,
//                     saved and loaded;
//   history_fuzz      a run history file read into a run's models;
//   runfile_fuzz      a run file (mutated as bytes, pages and tables) opened,
//                     inspected, saved and opened again.
#include "TAL4objs/Dictionary.h"
#include "TAL4objs/EngineCalls.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "TALInterfaces/DataSet.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"
#include "RunFixture/RunFixture.h"
#include "qlmfuzz/FuzzSupport.h"
#include "qlmfuzz/RunFileMutator.h"

#include "FuzzRuns.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace TAL4objs;

namespace {

[[maybe_unused]] std::string runPath(const std::string& name) { return (qlmfuzz::subDir("runs") / name).string(); }

[[maybe_unused]] std::shared_ptr<Run> loadRun(const std::string& path)
{
    auto run = std::make_shared<Run>();
    if (!run->Load(path, true)) {
        std::fprintf(stderr, "the fixture run %s does not load\n", path.c_str());
        std::abort();
    }
    return run;
}

[[noreturn, maybe_unused]] void fault(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, detail.c_str());
    std::abort();
}

[[maybe_unused]] qlm::Variant streamOf(const std::shared_ptr<Vellumdb::IConnection>& connection)
{
    return qlm::Variant(std::dynamic_pointer_cast<qlm::Object>(connection));
}

// The loaded runs of the seed and history targets, picked by option byte.
// They live until the process ends: the library's own services go first.
[[maybe_unused]] std::vector<std::shared_ptr<Run>>& runs()
{
    static auto* loaded = new std::vector<std::shared_ptr<Run>>;
    return *loaded;
}

[[maybe_unused]] void loadFuzzRuns()
{
    for (unsigned i = 0; i < objsfuzz::kFuzzRuns; ++i) {
        const std::string path = runPath("run" + std::to_string(i) + ".evx");
        objsfuzz::fuzzRun(i).write(path);
        runs().push_back(loadRun(path));
    }
}

// The open connection to a small run file, for the targets that save into one.
[[maybe_unused]] std::shared_ptr<Vellumdb::IConnection>& connection()
{
    static auto* c = [] {
        const std::string path = runPath("store.evx");
        objsfuzz::smallRun(3, 2, 0).write(path);
        auto* opened = new std::shared_ptr<Vellumdb::IConnection>(Vellumdb::createConnection());
        if (!(*opened)->Open(path)) fault("cannot open", path);
        return opened;
    }();
    return *c;
}

#if defined(OBJS_FUZZ_SEED)
// Answers the seed test at once with a usable fitness: the parser is what is
// fuzzed here (the engine has its own target), and the real test saves the
// run and evolves nothing, at a few inputs a second.
class QuickEngine : public IEngineCalls {
public:
    std::int32_t TestSeedModel(Run&, Model&, const std::vector<std::int32_t>& codes, double& fitness,
                               std::int32_t& size, bool) override
    {
        fitness = 500;
        size = static_cast<std::int32_t>(codes.size());
        return 0;
    }
    std::int32_t TestSeedModelRand(Run&, Model&, const std::vector<std::int32_t>& codes, const std::vector<double>&,
                                   double& fitness, std::int32_t& size, bool) override
    {
        fitness = 500;
        size = static_cast<std::int32_t>(codes.size());
        return 0;
    }
    bool CalculateGeneSizes(Run&, Model&, const std::vector<std::int32_t>&) override { return false; }
    bool CalculateGeneSizesRand(Run&, Model&, const std::vector<std::int32_t>&, const std::vector<double>&) override
    {
        return false;
    }
    double MaximumFitness(std::int32_t samples, double, std::int32_t, std::int32_t) override { return samples; }
};

void initialize()
{
    SetEngineCalls(std::make_shared<QuickEngine>());
    loadFuzzRuns();
}

void fuzz(qlmfuzz::Input& input)
{
    Run& run = *runs()[input.option() % runs().size()];
    auto model = run.RunModels()->CreateModel(&run);
    std::string error;
    double fitness = 0;
    std::int32_t size = 0;
    if (model->FromString(input.rest(), error, fitness, size)) {
        (void)model->ToKarva(BreakGenes);
        (void)model->ToHtml();
    }
}
#elif defined(OBJS_FUZZ_FUNCTIONSET)
void initialize() { (void)connection(); }

void fuzz(qlmfuzz::Input& input)
{
    const std::string text = input.rest();
    pugi::xml_document dom;
    if (!dom.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype)) return;
    auto set = std::make_shared<FunctionSet>();
    try {
        set->Init(dom);
    } catch (const qlm::Error&) {
        return;
    }
    try {
        (void)set->MaxArity();
        (void)set->DFScriptBlock();
        (void)set->UseUDFs();
        (void)set->HasSelectedFunctions();
        (void)set->ToString();
        for (const auto& item : set->FunctionItems()) {
            (void)set->ExistsIndex(item.Index);
            (void)set->IsSelected(item.Index);
            (void)set->ExistsSymbol(item.symbol);
        }
    } catch (const qlm::Error&) {
    }
    qlm::Variant stream = streamOf(connection()), none;
    bool saved = false;
    try {
        saved = set->Save(stream, none);
    } catch (const qlm::Error&) {
    }
    if (!saved) return;
    // What was saved loads back with the same items.
    auto again = std::make_shared<FunctionSet>();
    bool loaded = false;
    try {
        loaded = again->Load(stream, none);
    } catch (const qlm::Error& e) {
        fault("a saved function set does not load:", e.description());
    }
    if (!loaded) fault("a saved function set does not load");
    if (again->FunctionsCount() != set->FunctionsCount()) fault("the function count changed in the run file");
}
#elif defined(OBJS_FUZZ_DICTIONARY)
void initialize() { (void)connection(); }

void fuzz(qlmfuzz::Input& input)
{
    const bool ignoreErrors = (input.option() & 1) != 0;
    auto dictionary = std::make_shared<Dictionary>();
    try {
        dictionary->FromXml(input.rest(), ignoreErrors);
    } catch (const qlm::Error&) {
        return;
    }
    (void)dictionary->ToString();
    const std::string xml = dictionary->ToXml("Parameters");
    // What the dictionary writes, it reads back to the same text.
    auto copy = std::make_shared<Dictionary>();
    try {
        copy->FromXml(xml, false);
    } catch (const qlm::Error& e) {
        fault("the dictionary's own XML is refused:", e.description() + "\n" + xml);
    }
    if (copy->ToXml("Parameters") != xml) fault("the dictionary's XML changed on reading:", xml);
    qlm::Variant stream = streamOf(connection()), none;
    try {
        if (dictionary->Save(stream, none)) {
            auto loaded = std::make_shared<Dictionary>();
            (void)loaded->Load(stream, none);
        }
    } catch (const qlm::Error&) {
    }
}
#elif defined(OBJS_FUZZ_HISTORY)
void initialize() { loadFuzzRuns(); }

void fuzz(qlmfuzz::Input& input)
{
    Run& run = *runs()[input.option() % runs().size()];
    const std::string path = (qlmfuzz::privateDir() / "history.bin").string();
    qlmfuzz::writeFile(path, input.rest());
    auto& models = *run.RunModels();
    try {
        models.FromScratch(&run, path);
    } catch (const qlm::Error&) {
    }
    // A record's codes are taken as they are; codes that are not in the
    // function set give an error when the model is shown.
    for (const auto& model : models.NewEnum()) {
        try {
            (void)model->ToKarva(BreakGenes);
            (void)model->ToHtml();
        } catch (const qlm::Error&) {
        }
    }
    models.Clear();
    std::remove(path.c_str());
}
#elif defined(OBJS_FUZZ_RUNFILE)
void initialize() {}

void inspect(Run& run)
{
    if (auto parameters = run.Parameters()) (void)parameters->ToXml("Parameters");
    (void)run.FunctionSet()->ToString();
    for (const auto& model : run.RunModels()->NewEnum()) {
        (void)model->ToKarva(BreakGenes);
        (void)model->ToHtml();
    }
    for (std::int32_t setType : {1, 2}) {
        try {
            (void)run.MaxFitness(setType);
        } catch (const qlm::Error&) {
        }
        auto set = std::dynamic_pointer_cast<TALInterfaces::IDataSet>(run.GetDataSet(setType));
        if (!set) continue;
        const std::int32_t rows = std::min(set->Rows(), 20), columns = std::min(set->Columns(), 20);
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t c = 0; c < columns; ++c) (void)set->GetItem(c, r);
    }
    std::string why;
    (void)run.IsReadyToRun(why);
}

void fuzz(qlmfuzz::Input& input)
{
    const auto folder = qlmfuzz::subDir("open");
    qlmfuzz::clearDir(folder);
    const std::string path = (folder / "run.evx").string();
    qlmfuzz::writeFile(path, input.rest());
    bool saved = false;
    {
        auto run = std::make_shared<Run>();
        bool loaded = false;
        try {
            loaded = run->Load(path, true);
        } catch (const qlm::Error&) {
        }
        if (loaded) {
            try {
                inspect(*run);
            } catch (const qlm::Error&) {
            }
            try {
                saved = run->Save(path, pwAll);
            } catch (const qlm::Error&) {
            }
        }
        run->Dispose(true);
    }
    if (saved) {
        // A run that opened and saved opens again.
        auto again = std::make_shared<Run>();
        bool loaded = false;
        try {
            loaded = again->Load(path, true);
        } catch (const qlm::Error& e) {
            fault("a saved run does not open again:", e.description());
        }
        if (!loaded) fault("a saved run does not open again");
        again->Dispose(true);
    }
    // Nothing but the run file is left beside it.
    for (const auto& name : qlmfuzz::entriesOf(folder))
        if (name != "run.evx") fault("a file was left beside the run:", name);
}
#endif

}  // namespace

#if defined(OBJS_FUZZ_RUNFILE)
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    // The whole input is the run file, so the option bytes of other targets
    // do not apply: the input starts with the SQLite header.
    return qlmfuzz::mutateRunFile(data, size, maxSize, seed);
}
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qlmfuzz::Input input(data, size);
    fuzz(input);
    return 0;
}
