/*
 * Picks a gene that keeps a model's result as it was, writes it into the model and has the engine
 * measure the longer model. numeric and logic choose the gene by linking function; GeneAdder puts
 * its root into the run's function set, copies a gene and overwrites the copy's first symbols.
 * AddNeutralGene compares gene counts to see whether anything was added.
 */
#include "NeutralGene.h"

#include "RunFileFormat/SettingLimits.h"
#include "TAL4objs/EngineCalls.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"

namespace TAL4objs::ModelAddGeneHelper {

namespace {

constexpr std::int32_t kD0 = -1;

class GeneAdder {
public:
    GeneAdder(Model& model, Run& run, std::int32_t category) : model_(model), run_(run), category_(category) {}

    void ensure(const char* symbol)
    {
        auto functions = run_.FunctionSet();
        if (!functions->ExistsSymbol(symbol)) functions->AddFunctionFromSymbol(symbol, category_);
    }
    // size counts the symbols the new expression uses, root and arguments: 3 for - d0 d0, 2 for
    // One d0. Call ensure for the same root first, as GetIndex looks it up in the function set.
    void append(const char* root, std::int32_t size)
    {
        const std::int32_t start = model_.AppendGeneCopy(size);
        model_.SetGeneSymbols(start, run_.FunctionSet()->GetIndex(root), arguments(root));
    }
    void prepend(const char* root, std::int32_t size)
    {
        model_.PrependGeneCopy(size);
        model_.SetGeneSymbols(0, run_.FunctionSet()->GetIndex(root), arguments(root));
    }

private:
    static std::vector<std::int32_t> arguments(const std::string& root)
    {
        return root == "-" ? std::vector<std::int32_t>{kD0, kD0} : std::vector<std::int32_t>{kD0};
    }
    Model& model_;
    Run& run_;
    std::int32_t category_;
};

// d0 - d0 is 0, which changes no sum or difference, and One changes no product or quotient.
// Another linking function adds no gene.
void numeric(Model& model, Run& run)
{
    GeneAdder add(model, run, TALInterfaces::pcFunctionFinding);
    switch (model.LinkingFunction()) {
    case Addition:
    case Subtraction:
        add.ensure("-");
        add.append("-", 3);
        break;
    case Multiplication:
    case Division:
        add.ensure("One");
        add.append("One", 2);
        break;
    default: break;
    }
}

// AND and OR repeat the last gene, since x AND x is x. NAND and NOR invert at each link, so they
// take two genes: (x NAND 1) NAND 1 is x. LT and LOE need the constant on the left, as in 0 < x,
// hence prepend.
void logic(Model& model, Run& run, const std::vector<std::int32_t>& sizes)
{
    GeneAdder add(model, run, TALInterfaces::pcLogicSynthesis);
    switch (model.LinkingFunction()) {
    case LS_AND:
    case LS_OR: model.AppendGeneCopy(sizes.empty() ? 0 : sizes.back()); break;
    case LS_NAND:
        add.ensure("One");
        add.append("One", 2);
        add.append("One", 2);
        break;
    case LS_NOR:
        add.ensure("Zero");
        add.append("Zero", 2);
        add.append("Zero", 2);
        break;
    case LS_XOR:
    case LS_GT:
        add.ensure("Zero");
        add.append("Zero", 2);
        break;
    case LS_NXOR:
    case LS_GOE:
        add.ensure("One");
        add.append("One", 2);
        break;
    case LS_LT:
        add.ensure("Zero");
        add.prepend("Zero", 2);
        break;
    case LS_LOE:
        add.ensure("One");
        add.prepend("One", 2);
        break;
    default: break;
    }
}

}  // namespace

bool AddNeutralGene(const std::vector<std::int32_t>& sizes, Model& model, Run& run)
{
    const std::int32_t before = model.Genes();
    // At most two genes are added, and never past the most genes a run
    // holds: a run beyond it would neither evolve nor open again.
    if (before + 2 > RunFileFormat::limits::Genes.maximum) return false;
    try {
        if (run.ProblemCategory() == TALInterfaces::pcLogicSynthesis)
            logic(model, run, sizes);
        else
            numeric(model, run);
    } catch (const std::exception& e) {
        // What was added before the failure stays.
        Logger::WriteLog("AddNeutralGene", e.what());
    }
    if (model.Genes() == before) return false;

    // The data sets are left out because nothing above changes them.
    run.Save(run.Path(), pwAllMinusSets);
    std::vector<std::int32_t> codes;
    model.GetModel(codes);
    if (model.RandomConstantsReady()) {
        std::vector<double> constants;
        model.GetRandomConstants(constants);
        return EngineCalls().CalculateGeneSizesRand(run, model, codes, constants);
    }
    return EngineCalls().CalculateGeneSizes(run, model, codes);
}

}  // namespace TAL4objs::ModelAddGeneHelper
