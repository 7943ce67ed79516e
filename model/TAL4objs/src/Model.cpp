// A model: its structure read from the run's parameters, its life cycle and
// chromosome edits, its results and its random constants with the Dc domain.
#include "TAL4objs/Model.h"

#include "ConstantIndex.h"
#include "ModelChecks.h"
#include "NeutralGene.h"
#include "RunFileFormat/GeneShape.h"
#include "RunFileFormat/SettingLimits.h"
#include "TAL4objs/Dictionary.h"
#include "TAL4objs/EngineCalls.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/ParameterKeys.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "TALInterfaces/DataSet.h"

#include "qlm/Error.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

namespace TAL4objs {

// Callers index right after their check, so this must always leave by raising.
void subscriptOutOfRange()
{
    qlm::raise(qlm::errc::SubscriptOutOfRange, kLibrarySource, "Subscript out of range");
}

std::size_t constantCount(std::int32_t genes, std::int32_t perGene)
{
    constexpr std::int32_t kMaxPerGene = 65536;
    if (perGene > kMaxPerGene)
        qlm::raise(ErrParametersNotReady, kLibrarySource,
                   "The run's " + std::to_string(perGene) + " random constants a gene are more than 65536.");
    // Negative counts become 0, and the product is formed in 64 bits so that it cannot wrap before
    // the test. At 65536 constants a gene, 32767 genes still pass and 32768 are refused.
    const std::int64_t count = std::int64_t{std::max(genes, 0)} * std::max(perGene, 0);
    if (count > std::numeric_limits<std::int32_t>::max())
        qlm::raise(ErrParametersNotReady, kLibrarySource,
                   "The run's " + std::to_string(genes) + " genes of " + std::to_string(perGene) +
                       " random constants are more constants than a model holds.");
    return static_cast<std::size_t>(count);
}

std::int32_t parseInt(std::string_view text)
{
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars refuses a leading plus sign, so one is skipped here. Empty text, trailing
    // characters and numbers beyond 32 bits end in the type mismatch below.
    if (!text.empty() && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (text.empty() || ec != std::errc() || end != last)
        qlm::raise(qlm::errc::TypeMismatch, kLibrarySource, "Type mismatch");
    return value;
}

ItemKind KindOfCode(std::int32_t code)
{
    // The order matters: Dc codes run downwards from kDcCodeBase and are negative as well, so
    // testing the sign first would make them terminals. Code 0 is a function.
    if (code <= kDcCodeBase) return ikDcSymbol;
    if (code == kPlaceholderCode) return ikPlaceholder;
    return code < 0 ? ikTerminal : ikFunction;
}

// ---- structure ---------------------------------------------------------------

Run& Model::run() const
{
    // A model that has not been given a run stops here with an error instead of following a null
    // pointer.
    if (!run_) qlm::raise(91, kLibrarySource, "Object variable not set");
    return *run_;
}

std::int32_t Model::readInt(const char* key, std::int32_t& cache)
{
    // The run's parameter wins whenever it exists, and is looked up afresh on each call. The cache
    // is what remains when the parameter is missing, for example the values left by
    // SetSpecialValues.
    auto parameters = run().Parameters();
    if (parameters && parameters->FindOrdinal(key)) cache = parameters->Value().Value.toInt32();
    return cache;
}

// Writes one structure setting into the run's parameters and the cache. Replacing a value by a
// different one marks the model changed; for a setting added for the first time markWhenAdded
// decides.
void Model::writeStructure(const char* key, std::int32_t type, std::int32_t value, bool markWhenAdded,
                           std::int32_t& cache)
{
    auto parameters = run().Parameters();
    TALInterfaces::DictionaryKey k;
    splitKeyText(key, k);
    const qlm::Variant v(value);
    if (parameters->Find(k)) {
        // Writing the value already there touches neither the run nor the changed mark.
        if (!Dictionary::valuesEqual(parameters->Value().Value, v)) {
            parameters->setValue(TALInterfaces::DictionaryValue{v, type});
            changed_ = true;
        }
    } else {
        parameters->Add(k, TALInterfaces::DictionaryValue{v, type});
        if (markWhenAdded) changed_ = true;
    }
    cache = value;
}

std::int32_t Model::Head() { return readInt(keys::set_gen::Head.key, headCache_); }
std::int32_t Model::Genes() { return readInt(keys::set_gen::Genes.key, genesCache_); }
void Model::setGenes(std::int32_t RHS)
{
    // The false means that adding a missing gene count does not mark the model changed, unlike the
    // linking function and the constants per gene.
    writeStructure(keys::set_gen::Genes.key, keys::set_gen::Genes.type, RHS, false, genesCache_);
}
std::int32_t Model::LinkingFunction() { return readInt(keys::set_gen::LinkingFunction.key, linkingCache_); }
void Model::setLinkingFunction(std::int32_t RHS)
{
    writeStructure(keys::set_gen::LinkingFunction.key, keys::set_gen::LinkingFunction.type, RHS, true, linkingCache_);
}
std::int32_t Model::RandomConstantsPerGene() { return readInt(keys::set_ncs::NCnumconsts.key, constantsCache_); }
void Model::setRandomConstantsPerGene(std::int32_t RHS)
{
    writeStructure(keys::set_ncs::NCnumconsts.key, keys::set_ncs::NCnumconsts.type, RHS, true, constantsCache_);
}

// Worked out anew from the run's settings on each call, so lengths follow at once when setGenes or
// another setter changes them. Code that needs the old length must read it before the change.
Model::Layout Model::layout()
{
    Layout l;
    l.head = Head();
    const auto shape =
        RunFileFormat::geneShape(l.head, run().FunctionSet()->MaxArity(), run().Algorithm() == atBasicRand);
    l.genes = Genes();
    // A damaged or hand-made run can hold a head whose tail, gene or
    // chromosome does not fit the 32-bit positions of the chromosome: such a
    // run has no layout, and nothing is sized from it.
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
    const auto fits = [&](std::int64_t v) { return v >= kLow && v <= kHigh; };
    if (!fits(shape.tail) || !fits(shape.geneLength()) || !fits(shape.chromosomeLength(l.genes)))
        qlm::raise(ErrParametersNotReady, kLibrarySource,
                   "The run's head of " + std::to_string(l.head) + " gives a chromosome too long to lay out.");
    l.tail = static_cast<std::int32_t>(shape.tail);
    l.geneLength = static_cast<std::int32_t>(shape.geneLength());
    return l;
}

std::int32_t Model::Tail() { return layout().tail; }
std::int32_t Model::GeneLength() { return layout().geneLength; }
std::int32_t Model::ChromosomeLength()
{
    const Layout l = layout();
    // The product stays within 32 bits because layout has already refused a chromosome length that
    // does not.
    return l.geneLength * l.genes;
}

// ---- life cycle and chromosome -----------------------------------------------

void Model::Init(Run* pParent)
{
    // Stored before anything else, since every setting read below goes through the run.
    run_ = pParent;
    // A damaged or hand-edited run can name any head and gene count: a model
    // is sized only from settings within the ranges the settings panel
    // keeps, so that opening a run of a thousand models never takes memory
    // in proportion to an absurd value.
    namespace limits = RunFileFormat::limits;
    for (const auto& [limit, value] : {std::pair{&limits::Head, Head()}, std::pair{&limits::Genes, Genes()}})
        if (!limit->contains(value))
            qlm::raise(ErrParametersNotReady, kLibrarySource,
                       RunFileFormat::outOfRangeMessage(*limit, std::to_string(value)));
    const std::int32_t length = ChromosomeLength();
    if (length < 1) qlm::raise(ErrParametersNotReady, kLibrarySource, "");
    // The last guard: whatever the shape, no model takes more items than
    // this.
    constexpr std::int32_t kMaxItems = 1 << 24;
    if (length > kMaxItems)
        qlm::raise(ErrParametersNotReady, kLibrarySource,
                   "The run's chromosome of " + std::to_string(length) + " items is longer than a model holds.");
    pendingItems_.reset();
    items_.assign(static_cast<std::size_t>(length), ChromosomeItem{});
    if (run().Algorithm() == atBasicRand) {
        const std::int32_t perGene = RandomConstantsPerGene();
        // Only the upper limit is tested; constantCount turns a negative number into 0.
        if (perGene > limits::ConstantsPerGene.maximum)
            qlm::raise(ErrParametersNotReady, kLibrarySource,
                       RunFileFormat::outOfRangeMessage(limits::ConstantsPerGene, std::to_string(perGene)));
        constants_.assign(constantCount(Genes(), RandomConstantsPerGene()), RndConstant{});
        constantsReady_ = true;
    }
    // One size per gene, 0 for now, so ProgramSize gives 0 after Init rather than the -1 for
    // missing sizes.
    geneSizes_.assign(static_cast<std::size_t>(std::max(Genes(), 0)), 0);
    outputs_.assign(kMaxModelOutputs, 0.0);
    changed_ = true;
}

void Model::Init1(Run* pParent, const std::vector<std::int32_t>& pModel)
{
    // Init first: it stores the run that SetModel needs for the layout, and would overwrite items
    // set earlier.
    Init(pParent);
    SetModel(pModel);
}

void Model::Init2(Run* pParent, const std::vector<std::int32_t>& pModel, const std::vector<double>& pRandomConstants)
{
    Init1(pParent, pModel);
    // Last, because Init can replace the constants with default ones.
    SetRandomConstants(pRandomConstants);
}

void Model::SetModel(const std::vector<std::int32_t>& pModel)
{
    // SetItems by itself does not touch the changed mark; this form adds it.
    SetItems(pModel);
    changed_ = true;
}

void Model::SetItems(const std::vector<std::int32_t>& codes)
{
    const Layout l = layout();
    const std::int64_t length = static_cast<std::int64_t>(l.geneLength) * l.genes;
    // Too few codes raise before anything is replaced; codes beyond the chromosome's length are
    // ignored.
    if (length < 0 || codes.size() < static_cast<std::size_t>(length)) subscriptOutOfRange();
    std::vector<ChromosomeItem> items(static_cast<std::size_t>(length));
    std::int32_t p = 0;
    for (std::int32_t g = 0; g < l.genes; ++g)
        for (std::int32_t j = 0; j < l.geneLength; ++j, ++p) {
            ChromosomeItem& item = items[static_cast<std::size_t>(p)];
            // Index counts through the whole chromosome and does not restart with each gene.
            item.Index = p;
            item.Code = codes[static_cast<std::size_t>(p)];
            item.Gene = g;
            item.Kind = KindOfCode(item.Code);
            // The region follows from the place in the gene, the kind from the code. With head 3,
            // tail 4 and gene length 11, places 0-2 are head, 3-6 tail and 7-10 Dc.
            item.Region = j < l.head ? irHead : (j < l.head + l.tail ? irTail : irDc);
        }
    pendingItems_.reset();
    // The new list replaces the old one only when complete, so an error above leaves the model's
    // items as they were.
    items_ = std::move(items);
}

void Model::GetModel(std::vector<std::int32_t>& pModel) const
{
    const auto& items = this->items();
    // A model without items, as after Invalidate, raises instead of giving an empty list.
    if (items.empty()) subscriptOutOfRange();
    pModel.resize(items.size());
    for (std::size_t p = 0; p < items.size(); ++p) pModel[p] = items[p].Code;
}

void Model::SetSpecialValues(std::int32_t pLinkingFunction, std::int32_t pGenes, std::int32_t pHead)
{
    // Must precede the assignments below, because Invalidate sets the same caches to 0. Head and
    // gene count then go to the caches alone, while the linking function is written to the run.
    if (LinkingFunction() != pLinkingFunction || Genes() != pGenes || Head() != pHead) Invalidate();
    headCache_ = pHead;
    genesCache_ = pGenes;
    setLinkingFunction(pLinkingFunction);
}

// Drops the items and constants and clears the caches; the run's parameters are not touched, so
// settings present there still answer. With the ready flag off and the list empty, the constant
// getters raise.
void Model::Invalidate()
{
    linkingCache_ = lfNone;
    headCache_ = 0;
    genesCache_ = 0;
    pendingItems_.reset();
    items_.clear();
    constants_.clear();
    constantsReady_ = false;
    changed_ = true;
}

bool Model::AddVersion4Data()
{
    std::vector<std::int32_t> codes;
    GetModel(codes);
    // Every algorithm except atBasic takes the route with constants, and GetRandomConstants raises
    // if none have been set.
    if (run().Algorithm() != atBasic) {
        std::vector<double> constants;
        GetRandomConstants(constants);
        return EngineCalls().CalculateGeneSizesRand(run(), *this, codes, constants);
    }
    return EngineCalls().CalculateGeneSizes(run(), *this, codes);
}

bool Model::AddNeutralGene()
{
    if (!IsReady()) return false;
    const std::int32_t before = Genes();
    bool result = false;
    try {
        result = ModelAddGeneHelper::AddNeutralGene(geneSizes_, *this, run());
    } catch (const std::exception& e) {
        Logger::WriteLog("AddNeutralGene", e.what());
    }
    // Judged by the gene count and not by the result, because the helper may have added a gene
    // before it failed.
    if (Genes() != before) changed_ = true;
    return result;
}

bool Model::ContainsAnywhere(std::int32_t pFunctionIndex) const
{
    // Looks at all positions of the chromosome, whereas Contains asks only about the symbols that
    // UsedSymbols reports.
    for (const auto& item : items())
        if (item.Kind == ikFunction && item.Code == pFunctionIndex) return true;
    return false;
}

bool Model::Contains(std::int32_t pFunctionIndex)
{
    try {
        // The list of used symbols is built at the first call and reused by later ones. The
        // comparison is by symbol text, and an error on the way counts as not contained.
        if (!usedFunctions_) {
            usedFunctions_ = std::make_unique<std::vector<std::string>>();
            UsedSymbols(usedFunctions_.get(), nullptr, nullptr);
        }
        const FunctionItem item = run().FunctionSet()->GetItemFromIndex(pFunctionIndex);
        for (const auto& symbol : *usedFunctions_)
            if (symbol == item.symbol) return true;
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::int32_t Model::TerminalCode(const std::string& name)
{
    // The first character is dropped without a look: "d3" gives -(3 + 1) = -4. An empty name
    // reaches parseInt as empty text and raises.
    return -(parseInt(std::string_view(name).substr(name.empty() ? 0 : 1)) + 1);
}

std::int32_t Model::ItemOrdinalInGene(std::int32_t gene, std::int32_t index) const
{
    // Counts from 1 within the gene, so 0 is free to mean that no item of the gene has this index.
    std::int32_t count = 0;
    for (const auto& item : items()) {
        if (item.Gene != gene) continue;
        ++count;
        if (item.Index == index) return count;
    }
    return 0;
}

// Adds a copy of the last gene at the end, with its size and constants, and returns the position
// where the new gene starts.
std::int32_t Model::AppendGeneCopy(std::int32_t size)
{
    const std::int32_t geneLength = GeneLength();
    const std::int32_t oldLength = ChromosomeLength();
    auto& items = mutableItems();
    // Checked before setGenes, so a refused call leaves the gene count alone.
    if (items.size() != static_cast<std::size_t>(oldLength) || oldLength < geneLength) subscriptOutOfRange();
    setGenes(Genes() + 1);
    const std::int32_t newLength = ChromosomeLength();
    const std::int32_t lastGene = Genes() - 1;
    items.resize(static_cast<std::size_t>(newLength));
    for (std::int32_t p = oldLength; p < newLength; ++p) {
        ChromosomeItem& item = items[static_cast<std::size_t>(p)];
        // The source lies one gene length back: with genes of 15 and an old length of 30, position
        // 30 copies 15.
        item = items[static_cast<std::size_t>(p - geneLength)];
        item.Gene = lastGene;
        item.Index = p;  // an item's Index is its position
    }
    geneSizes_.push_back(size);
    if (RandomConstantsReady()) {
        const std::size_t perGene = static_cast<std::size_t>(RandomConstantsPerGene());
        const std::size_t old = constants_.size();
        if (old < perGene) subscriptOutOfRange();
        constants_.resize(old + perGene);
        for (std::size_t q = old; q < old + perGene; ++q) {
            constants_[q] = constants_[q - perGene];
            // Only the gene number differs in the copy, since constant names and indexes restart
            // in each gene.
            constants_[q].Gene += 1;
        }
    }
    return oldLength;
}

// Puts a copy of the first gene in front and moves all existing genes, with their sizes and
// constants, up by one.
void Model::PrependGeneCopy(std::int32_t size)
{
    const std::int32_t geneLength = GeneLength();
    auto& items = mutableItems();
    if (items.size() < static_cast<std::size_t>(geneLength)) subscriptOutOfRange();
    setGenes(Genes() + 1);
    // A full copy is needed because the list is cleared and refilled from it. With genes of 15,
    // new position 20 takes old position 5 and its gene number rises by one.
    const std::vector<ChromosomeItem> old = items;
    const std::int32_t newLength = ChromosomeLength();
    items.assign(static_cast<std::size_t>(newLength), ChromosomeItem{});
    for (std::int32_t p = 0; p < newLength; ++p) {
        ChromosomeItem& item = items[static_cast<std::size_t>(p)];
        if (p < geneLength) {
            item = old[static_cast<std::size_t>(p)];
        } else {
            if (static_cast<std::size_t>(p - geneLength) >= old.size()) subscriptOutOfRange();
            item = old[static_cast<std::size_t>(p - geneLength)];
            item.Gene += 1;
        }
        item.Index = p;  // an item's Index is its position
    }
    // All entries start as the new size; copying the old sizes in from the second entry leaves it
    // standing at the front.
    std::vector<std::int32_t> sizes(geneSizes_.size() + 1, size);
    std::copy(geneSizes_.begin(), geneSizes_.end(), sizes.begin() + 1);
    geneSizes_ = std::move(sizes);
    if (RandomConstantsReady()) {
        const std::size_t perGene = static_cast<std::size_t>(RandomConstantsPerGene());
        const std::vector<RndConstant> oldConstants = constants_;
        if (oldConstants.size() < perGene) subscriptOutOfRange();
        constants_.assign(oldConstants.size() + perGene, RndConstant{});
        for (std::size_t q = 0; q < constants_.size(); ++q) {
            if (q < perGene) {
                constants_[q] = oldConstants[q];
            } else {
                constants_[q] = oldConstants[q - perGene];
                constants_[q].Gene += 1;
            }
        }
    }
}

void Model::SetFunctionItem(std::int32_t position, std::int32_t code)
{
    auto& items = mutableItems();
    if (position < 0 || static_cast<std::size_t>(position) >= items.size()) subscriptOutOfRange();
    // Code and kind must change together, as readers such as ContainsAnywhere test both. The
    // changed mark is not set here.
    items[static_cast<std::size_t>(position)].Code = code;
    items[static_cast<std::size_t>(position)].Kind = ikFunction;
}

void Model::SetGeneSymbols(std::int32_t start, std::int32_t code, const std::vector<std::int32_t>& codes)
{
    SetFunctionItem(start, code);
    auto& items = mutableItems();
    // The terminals follow the function: codes[k] goes to start + 1 + k.
    for (std::size_t k = 0; k < codes.size(); ++k) {
        // The limit tested is the end of the chromosome, not of the gene, so the caller must pass
        // no more terminals than the gene has room for after start.
        const std::size_t position = static_cast<std::size_t>(start) + 1 + k;
        if (position >= items.size()) subscriptOutOfRange();
        items[position].Code = codes[k];
        items[position].Kind = ikTerminal;
    }
}

// ---- results -------------------------------------------------------------------

void Model::setFitness(double& stored, double value)
{
    // NaN and infinities are stored as 0, and the model is marked changed only if another value
    // stood there.
    if (!std::isfinite(value)) {
        if (stored != 0.0) {
            stored = 0.0;
            changed_ = true;
        }
        return;
    }
    setValue(stored, value);
}

std::int32_t Model::Literals()
{
    try {
        auto set = qlm::require<TALInterfaces::IDataSet>(run().GetDataSet(TALInterfaces::dsTrainingSet), "IDataSet");
        const std::int32_t n = set->TerminalCount();
        std::vector<std::int32_t> counters(static_cast<std::size_t>(std::max(n, 0)), 0);
        for (const auto& name : TerminalUsage()) {
            // Reverses TerminalCode: "d3" gives -4 and then 3 again. A terminal the training set
            // does not have raises, and the method returns -1.
            const std::int32_t k = -TerminalCode(name) - 1;
            if (k < 0 || k >= n) subscriptOutOfRange();
            ++counters[static_cast<std::size_t>(k)];
        }
        // The sum equals the number of terminals listed in TerminalUsage, repeats included.
        std::int32_t sum = 0;
        for (const auto c : counters) sum += c;
        return sum;
    } catch (const std::exception& e) {
        Logger::WriteLog("Literals", e.what());
        return -1;
    }
}

std::vector<std::string> Model::TerminalUsage()
{
    std::vector<std::string> terminals;
    UsedSymbols(nullptr, &terminals, nullptr);
    return terminals;
}

std::int32_t Model::ProgramSize() const
{
    if (geneSizes_.empty()) {
        Logger::WriteLog("ProgramSize", "The model has no gene sizes.");
        return -1;
    }
    // Summed in 64 bits so that an overflow is noticed, logged and answered with -1 instead of
    // wrapping.
    std::int64_t sum = 0;
    for (const auto size : geneSizes_) sum += size;
    if (sum > INT32_MAX || sum < INT32_MIN) {
        Logger::WriteLog("ProgramSize", "Overflow");
        return -1;
    }
    return static_cast<std::int32_t>(sum);
}

// ---- random constants ---------------------------------------------------------------

bool Model::RandomConstantsReady()
{
    const AlgorithmType algorithm = run().Algorithm();
    // The algorithm is tested as well as the flag, because constants may still be held after the
    // run has moved to an algorithm without them.
    return (algorithm == atBasicRand || algorithm == atBasicRandWithDefFunctions) && constantsReady_;
}

void Model::SetRandomConstants(const std::vector<double>& pRandomConstants)
{
    const std::int32_t perGene = RandomConstantsPerGene();
    const std::int32_t genes = Genes();
    // The count divides the running position below, so 0 cannot be accepted.
    if (perGene <= 0) qlm::raise(11, kLibrarySource, "Division by zero");
    constants_.assign(constantCount(genes, perGene), RndConstant{});
    constantsReady_ = true;
    changed_ = true;
    std::int32_t gene = 0, k = 0;
    for (std::size_t i = 0; i < pRandomConstants.size(); ++i) {
        // More values than genes times constants per gene raise; with fewer, the remaining
        // constants keep their defaults.
        if (i >= constants_.size()) subscriptOutOfRange();
        RndConstant& c = constants_[i];
        c.Value = pRandomConstants[i];
        // The values come gene by gene. With two constants a gene, the fourth value belongs to
        // gene 1 as "c1" with Index kDcCodeBase - 1.
        c.Gene = gene;
        c.Char = "c" + std::to_string(k);
        c.Index = kDcCodeBase - k;
        ++k;
        if ((i + 1) % static_cast<std::size_t>(perGene) == 0) {
            ++gene;
            k = 0;
        }
    }
}

void Model::GetRandomConstants(std::vector<double>& pRandomConstants) const
{
    // Refused only when nothing was ever set up; a ready model with no constants gives an empty
    // list.
    if (!constantsReady_ && constants_.empty()) subscriptOutOfRange();
    pRandomConstants.resize(constants_.size());
    for (std::size_t i = 0; i < constants_.size(); ++i) pRandomConstants[i] = constants_[i].Value;
}

double Model::GetRandomConstantValue(std::int32_t pGene, std::int32_t pIndex) const
{
    if (!constantsReady_ && constants_.empty()) subscriptOutOfRange();
    // pIndex is the constant's code, kDcCodeBase - k, and not k itself. No match gives 0.0, which
    // looks the same as a stored zero.
    for (const auto& c : constants_)
        if (c.Gene == pGene && c.Index == pIndex) return c.Value;
    return 0.0;
}

void Model::SetRandomConstantValue(std::int32_t pGene, std::int32_t pIndex, double pValue)
{
    if (!constantsReady_ && constants_.empty()) subscriptOutOfRange();
    for (auto& c : constants_) {
        // The first match is the one updated; without a match nothing changes and nothing is
        // raised.
        if (c.Gene != pGene || c.Index != pIndex) continue;
        if (c.Value != pValue) {
            c.Value = pValue;
            changed_ = true;
        }
        return;
    }
}

std::int32_t Model::dcCode(const Layout& l, std::int32_t gene, std::int32_t k) const
{
    // The Dc positions are the last tail places of a gene. With gene length 11, tail 4, gene 1 and
    // k 2 this gives 2 * 11 - 4 + 2 = 20, the third of 18-21.
    const std::int64_t position = static_cast<std::int64_t>(gene + 1) * l.geneLength - l.tail + k;
    const auto& items = this->items();
    if (position < 0 || static_cast<std::size_t>(position) >= items.size()) subscriptOutOfRange();
    return items[static_cast<std::size_t>(position)].Code;
}

std::int32_t Model::constantCode(ConstantIndex& constants, const Layout& l, std::int32_t gene, std::int32_t k) const
{
    const RndConstant* c = constants.find(gene, dcCode(l, gene, k));
    // A code that names no constant of the gene gives the Index of a default record instead of an
    // error.
    return c ? c->Index : RndConstant{}.Index;
}

RndConstant Model::ConstantAtDcOffset(std::int32_t gene, std::int32_t k)
{
    const std::int32_t code = dcCode(layout(), gene, k);
    // A plain scan is enough for one lookup; the methods below, which resolve a whole chromosome,
    // use a ConstantIndex.
    for (const auto& c : constants_)
        if (c.Gene == gene && c.Index == code) return c;
    return RndConstant{};
}

// Gives the chromosome with each placeholder replaced by the code of the constant it stands for.
// The k-th placeholder of a gene reads the gene's k-th Dc position, the pairing that ParseRand
// writes.
void Model::GetModelDCTransposed(std::vector<std::int32_t>& pModel, std::int32_t& /*pSize*/)
{
    const Layout l = layout();
    const std::int32_t tail = l.tail;
    ConstantIndex constants(constants_);
    const auto& items = this->items();
    pModel.assign(items.size(), 0);
    std::int32_t gene = items.empty() ? 0 : items.front().Gene, k = 0;
    for (std::size_t p = 0; p < items.size(); ++p) {
        const ChromosomeItem& item = items[p];
        if (item.Gene != gene) {
            gene = item.Gene;
            // Placeholders are counted per gene, so the count restarts here.
            k = 0;
        }
        if (item.Kind == ikPlaceholder) {
            // Once a gene has more placeholders than Dc positions, the surplus ones read the first
            // Dc position.
            pModel[p] = constantCode(constants, l, item.Gene, k < tail ? k : 0);
            ++k;
        } else {
            pModel[p] = item.Code;
        }
    }
}

// Resolves placeholders as GetModelDCTransposed does, but leaves the Dc positions out. Two genes
// with head 3 and tail 4 give 14 codes instead of 22.
void Model::GetModelDCTransposedAndRemoved(std::vector<std::int32_t>& pModel)
{
    const Layout l = layout();
    const std::int32_t tail = l.tail;
    ConstantIndex constants(constants_);
    const auto& items = this->items();
    pModel.assign(items.size(), 0);
    std::size_t out = 0;
    std::int32_t gene = items.empty() ? 0 : items.front().Gene, k = 0;
    for (const auto& item : items) {
        if (item.Gene != gene) {
            gene = item.Gene;
            k = 0;
        }
        if (item.Region == irDc) continue;
        if (item.Kind == ikPlaceholder) {
            pModel[out++] = constantCode(constants, l, item.Gene, k < tail ? k : 0);
            ++k;
        } else {
            pModel[out++] = item.Code;
        }
    }
    // The list was sized for all items, so the unused end is cut off.
    pModel.resize(out);
}

std::string Model::TerminalDcToString(std::int32_t pGene, std::int32_t pIndex) const
{
    if (!constantsReady_ && constants_.empty()) subscriptOutOfRange();
    for (const auto& c : constants_)
        if (c.Gene == pGene && c.Index == pIndex) return c.Char;
    // An unknown constant gives empty text, while a model whose constants were never set raises
    // above.
    return {};
}

void Model::SetConstantRecords(const std::vector<RndConstant>& records)
{
    // Gene, Index and Value are taken as given; only the names are made anew.
    constants_ = records;
    std::int32_t gene = 0, k = 0;
    for (auto& c : constants_) {
        if (c.Gene != gene) {
            // The counter steps by one instead of taking the record's gene, so records must come
            // gene by gene from 0 without gaps for the names to restart properly.
            ++gene;
            k = 0;
        }
        c.Char = "c" + std::to_string(k);
        ++k;
    }
    constantsReady_ = true;
    changed_ = true;
}

}  // namespace TAL4objs
