#pragma once
// One model of a run: its chromosome, the structure values that shape it
// (read live from the run's parameters), its random numerical constants, the
// gene sizes and outputs the engine computed, its results and tested flags,
// and its text forms.
//
// Symbol codes: a function is its function-set index (0 and up), input
// variable k is -1 - k, -40000 is a constant placeholder "?" in a head or
// tail and -50000 - k names constant k of the gene in its Dc domain. The
// kind of an item follows from its code alone.
//
// A model belongs to its run, which owns the models collection that holds
// the model: the model keeps a plain pointer to the run and is used only
// while the run lives.
//
// Texts written into HTML are escaped (& < > " '), symbols included. The
// constants' values are written in the fixed number form ("." decimal point)
// in every text form.

#include "TAL4objs/Types.h"
#include "TALInterfaces/Enumerations.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vellumdb {
class IConnection;
class IRowReader;
class IRecordset;
class Statement;
}  // namespace Vellumdb

namespace TAL4objs {

class ConstantIndex;
class ModelTextSink;
class Run;

// What an item holds; stored as its number.
enum ItemKind : std::int32_t {
    ikFunction = 0,
    ikTerminal = 1,
    ikPlaceholder = 2,  // "?", a constant chosen through the Dc domain
    ikDcSymbol = 3,
};

// Where in its gene an item sits; stored as its number.
enum ItemRegion : std::int32_t {
    irHead = 0,
    irTail = 1,
    irDc = 2,
};

struct ChromosomeItem {
    std::int32_t Index = 0;
    ItemKind Kind = ikFunction;
    std::int32_t Gene = 0;  // 0-based
    ItemRegion Region = irHead;
    std::int32_t Code = 0;
    bool operator==(const ChromosomeItem&) const = default;
};

struct RndConstant {
    std::int32_t Gene = 0;
    std::int32_t Index = 0;  // -50000 - k for constant k of its gene
    double Value = 0;
    std::string Char;        // "c" k
    bool operator==(const RndConstant&) const = default;
};

enum ParserOptions : std::int32_t {
    Plain = 0,
    BreakGenes = 1,
    TreeFormat = 2,
    Kexpressions = 3,
};

inline constexpr std::int32_t kPlaceholderCode = -40000;
inline constexpr std::int32_t kDcCodeBase = -50000;
inline constexpr std::size_t kMaxModelOutputs = 500;

// The kind of an item from its code.
ItemKind KindOfCode(std::int32_t code);

// Tested and statistics flags per data set: 1 (training) selects the
// training flags, every other value the testing flags.
class ITested {
public:
    virtual ~ITested() = default;
    virtual bool IsTested(std::int32_t pDataSet) const = 0;
    virtual void SetTested(std::int32_t pDataSet) = 0;
    virtual void SetUnTested(std::int32_t pDataSet) = 0;
    virtual bool HasStats(std::int32_t pDataSet) const = 0;
    virtual void StatsSet(std::int32_t pDataSet) = 0;
    virtual void StatsNotSet(std::int32_t pDataSet) = 0;
};

class Model : public qlm::Object, public ITested {
public:
    // ---- structure (read from the run's parameters on every get) ----
    std::int32_t Head();
    std::int32_t Genes();
    void setGenes(std::int32_t RHS);
    std::int32_t LinkingFunction();
    void setLinkingFunction(std::int32_t RHS);
    std::int32_t RandomConstantsPerGene();
    void setRandomConstantsPerGene(std::int32_t RHS);
    std::int32_t Tail();
    std::int32_t GeneLength();
    std::int32_t ChromosomeLength();

    // ---- life cycle and chromosome ----
    // 42001 when the run's settings give a chromosome length below 1.
    void Init(Run* pParent);
    void Init1(Run* pParent, const std::vector<std::int32_t>& pModel);
    void Init2(Run* pParent, const std::vector<std::int32_t>& pModel, const std::vector<double>& pRandomConstants);
    void SetRun(Run* pParent) { run_ = pParent; }
    Run* Parent() const { return run_; }
    void SetModel(const std::vector<std::int32_t>& pModel);
    // Error 9 when the model has no items.
    void GetModel(std::vector<std::int32_t>& pModel) const;
    void SetSpecialValues(std::int32_t pLinkingFunction, std::int32_t pGenes, std::int32_t pHead);
    void Invalidate();
    // The item count is known before the items are deciphered.
    bool IsReady() const { return items_.size() >= 3; }
    void GetModelGeneSize(std::vector<std::int32_t>& pSizes) const { pSizes = geneSizes_; }
    void GetModelResults(std::vector<double>& pResults) const { pResults = outputs_; }
    std::int32_t AppVersion() const { return !geneSizes_.empty() && geneSizes_[0] >= 1 ? 4 : 3; }
    // Computes the gene sizes through the engine; the model must be the
    // run's current model.
    bool AddVersion4Data();
    bool Contains(std::int32_t pFunctionIndex);
    bool ContainsAnywhere(std::int32_t pFunctionIndex) const;
    // Adds a gene (or two) that leaves the model's output unchanged; true when
    // genes were added and the engine computed the new gene sizes. The model
    // is marked changed whenever genes were added.
    bool AddNeutralGene();

    // ---- for the object model's own classes ----
    bool IsChanged() const { return changed_; }
    void setIsChanged(bool RHS) { changed_ = RHS; }
    void SetGeneSizes(const std::vector<std::int32_t>& sizes) { geneSizes_ = sizes; }
    void SetResults(const std::vector<double>& outputs) { outputs_ = outputs; }
    // Builds the items from codes without marking the model changed; error 9
    // when codes holds fewer values than the chromosome length.
    void SetItems(const std::vector<std::int32_t>& codes);
    static std::int32_t TerminalCode(const std::string& name);
    std::int32_t ItemOrdinalInGene(std::int32_t gene, std::int32_t index) const;
    std::int32_t AppendGeneCopy(std::int32_t size);
    void PrependGeneCopy(std::int32_t size);
    void SetFunctionItem(std::int32_t position, std::int32_t code);
    void SetGeneSymbols(std::int32_t start, std::int32_t code, const std::vector<std::int32_t>& codes);
    // The items; a model read from a run file deciphers them here the first
    // time (42000 "Invalid Run." when they cannot be read, as the run's open
    // reports a model it cannot read).
    const std::vector<ChromosomeItem>& Items() const { return items(); }
    std::vector<ChromosomeItem>& MutableItems() { return mutableItems(); }
    const std::vector<RndConstant>& Constants() const { return constants_; }

    // ---- results ----
    double TrainingFitness() const { return trainingFitness_; }
    void setTrainingFitness(double RHS) { setFitness(trainingFitness_, RHS); }
    double TestingFitness() const { return testingFitness_; }
    void setTestingFitness(double RHS) { setFitness(testingFitness_, RHS); }
    double TrainingFitnessMax() const { return trainingFitnessMax_; }
    void setTrainingFitnessMax(double RHS) { setValue(trainingFitnessMax_, RHS); }
    double TestingFitnessMax() const { return testingFitnessMax_; }
    void setTestingFitnessMax(double RHS) { setValue(testingFitnessMax_, RHS); }
    double TrainingRSquare() const { return trainingRSquare_; }
    void setTrainingRSquare(double RHS) { setValue(trainingRSquare_, RHS); }
    double TestingRSquare() const { return testingRSquare_; }
    void setTestingRSquare(double RHS) { setValue(testingRSquare_, RHS); }
    double TrainingAccuracy() const { return trainingAccuracy_; }
    void setTrainingAccuracy(double RHS) { setValue(trainingAccuracy_, RHS); }
    double TestingAccuracy() const { return testingAccuracy_; }
    void setTestingAccuracy(double RHS) { setValue(testingAccuracy_, RHS); }
    std::int32_t Id() const { return id_; }
    void setId(std::int32_t RHS) { setValue(id_, RHS); }
    bool Selected() const { return selected_; }
    void setSelected(bool RHS) { setValue(selected_, RHS); }
    std::int32_t Generations() const { return generations_; }
    void setGenerations(std::int32_t RHS) { setValue(generations_, RHS); }
    // -1 on failure (logged).
    std::int32_t Literals();
    std::vector<std::string> TerminalUsage();
    std::int32_t ProgramSize() const;

    // ITested
    bool IsTested(std::int32_t pDataSet) const override { return pick(pDataSet, testedTraining_, testedTesting_); }
    void SetTested(std::int32_t pDataSet) override { pick(pDataSet, testedTraining_, testedTesting_) = true; }
    void SetUnTested(std::int32_t pDataSet) override { pick(pDataSet, testedTraining_, testedTesting_) = false; }
    bool HasStats(std::int32_t pDataSet) const override { return pick(pDataSet, statsTraining_, statsTesting_); }
    void StatsSet(std::int32_t pDataSet) override { pick(pDataSet, statsTraining_, statsTesting_) = true; }
    void StatsNotSet(std::int32_t pDataSet) override { pick(pDataSet, statsTraining_, statsTesting_) = false; }
    void setTestedTraining(bool RHS) { testedTraining_ = RHS; }
    void setTestedTesting(bool RHS) { testedTesting_ = RHS; }

    // ---- stored rows ----
    // Two digits: tested (training + 2 × testing), statistics (the same).
    std::string TestedFlagsText() const;
    // The same two digits as one number (tens and units), as stored.
    std::int32_t TestedFlagsNumber() const;
    // Reads the flags from the stored form: a whole number 0..99 is the two
    // digits (so "01" survives an integer column); a text is read as text.
    void ReadTestedFlags(const std::string& text);
    std::string ToItemString() const;
    // The stored (enciphered) text of the items under that key: the text the
    // items were read from or last written as while they and the key are
    // the same, else the items enciphered anew. Deriving a key costs far
    // more than writing the text, so a save of a model whose items did not
    // change writes the text it read, and items not yet deciphered are not
    // deciphered for it.
    std::string EncipheredItems(const std::string& key) const;
    void LoadFromRecordsets(const Vellumdb::IRowReader& row, const std::string& itemsText,
                            Vellumdb::IRecordset& constantRows, Vellumdb::IRecordset& sizeRows,
                            Vellumdb::IRecordset& outputRows);
    // The statements of a whole save, prepared once for all its models.
    struct RowStatements {
        std::unique_ptr<Vellumdb::Statement> sizes, results, constants;
    };
    static RowStatements PrepareRowStatements(Vellumdb::IConnection& connection);
    // Each raises the statement's error.
    void SaveGeneSizes(std::int32_t rowId, RowStatements& statements) const;
    void SaveResults(std::int32_t rowId, RowStatements& statements) const;
    void SaveRandomConstants(std::int32_t rowId, RowStatements& statements) const;

    // ---- random constants ----
    bool RandomConstantsReady();
    void SetRandomConstants(const std::vector<double>& pRandomConstants);
    void GetRandomConstants(std::vector<double>& pRandomConstants) const;
    double GetRandomConstantValue(std::int32_t pGene, std::int32_t pIndex) const;
    void SetRandomConstantValue(std::int32_t pGene, std::int32_t pIndex, double pValue);
    void GetModelDCTransposed(std::vector<std::int32_t>& pModel, std::int32_t& pSize);
    void GetModelDCTransposedAndRemoved(std::vector<std::int32_t>& pModel);
    std::string TerminalDcToString(std::int32_t pGene, std::int32_t pIndex) const;
    void SetConstantRecords(const std::vector<RndConstant>& records);
    // The constant at Dc offset k of gene g (an empty record when none).
    RndConstant ConstantAtDcOffset(std::int32_t gene, std::int32_t k);

    // ---- text forms ----
    std::string ToKarva(ParserOptions pParserOptions);
    std::string ToKarvaWithRcs(ParserOptions pParserOptions);
    std::string ToHtml();
    std::string KExpressionsToHtml();
    static std::string TerminalToString(std::int32_t pIndex);
    std::string RandomConstantsToString();
    // One line per constant: the format with the gene (from 1), the constant's number and its
    // value, the value as the shortest text that reads back as the same double ("1e-05", "0.1",
    // "-0").
    std::string RandomConstantsToFormatString(const std::string& format);
    // Appends the symbols of the expressed parts; a null list is skipped.
    void UsedSymbols(std::vector<std::string>* UsedFunctions, std::vector<std::string>* UsedTerminals,
                     std::vector<std::string>* UsedConstants);
    bool FromString(const std::string& pModel, std::string& pError, double& pFitness, std::int32_t& pProgramSize);
    bool FromStringRand(const std::string& pModel, std::string& pError, double& pFitness,
                        std::int32_t& pProgramSize);

private:
    // The training set's flag for the training set, the testing set's for any other.
    template <class Flag>
    static Flag& pick(std::int32_t pDataSet, Flag& training, Flag& testing)
    {
        return pDataSet == TALInterfaces::dsTrainingSet ? training : testing;
    }
    struct Layout {
        std::int32_t head = 0, tail = 0, geneLength = 0, genes = 0;
    };
    Run& run() const;
    Layout layout();
    const std::vector<ChromosomeItem>& items() const
    {
        if (pendingItems_) readPendingItems();
        return items_;
    }
    std::vector<ChromosomeItem>& mutableItems()
    {
        if (pendingItems_) readPendingItems();
        return items_;
    }
    // Deciphers the items read from the run file and not yet needed.
    void readPendingItems() const;
    // Fills items from their plain text; 42003 or error 9 when it does not
    // fit them.
    static void readItems(const std::string& plain, std::vector<ChromosomeItem>& items);
    // The code at Dc offset k of a gene; error 9 outside the items.
    std::int32_t dcCode(const Layout& l, std::int32_t gene, std::int32_t k) const;
    // The Index of ConstantAtDcOffset (gene, k), found in the walk's index.
    std::int32_t constantCode(ConstantIndex& constants, const Layout& l, std::int32_t gene, std::int32_t k) const;
    std::int32_t readInt(const char* key, std::int32_t& cache);
    void writeStructure(const char* key, std::int32_t type, std::int32_t value, bool markWhenAdded, std::int32_t& cache);
    void setFitness(double& stored, double value);
    template <class T>
    void setValue(T& stored, T value)
    {
        if (stored == value) return;
        stored = value;
        changed_ = true;
    }
    // What a walk over the genes looks up for its symbols, found once per
    // walk (ModelText.cpp).
    class SymbolTexts;
    // The plain text of an item's symbol; a placeholder advances the count.
    std::string symbolText(SymbolTexts& texts, const ChromosomeItem& item, std::int32_t gene,
                           std::int32_t& placeholders);
    // The walk of the text forms: the genes, then (when asked and ready) the
    // random constants, each written by the sink.
    std::string writeText(ModelTextSink& sink, bool withConstants);

    Run* run_ = nullptr;
    // Sized when the model is made; filled from pendingItems_ when first needed.
    mutable std::vector<ChromosomeItem> items_;
    std::vector<RndConstant> constants_;
    std::vector<std::int32_t> geneSizes_;
    std::vector<double> outputs_;
    bool constantsReady_ = false;
    std::int32_t linkingCache_ = 0, headCache_ = 0, genesCache_ = 0, constantsCache_ = 0;
    std::unique_ptr<std::vector<std::string>> usedFunctions_;
    double trainingFitness_ = 0, testingFitness_ = 0, trainingFitnessMax_ = 0, testingFitnessMax_ = 0;
    double trainingRSquare_ = 0, testingRSquare_ = 0, trainingAccuracy_ = 0, testingAccuracy_ = 0;
    std::int32_t id_ = 0, generations_ = 0;
    bool selected_ = false;
    bool testedTraining_ = false, testedTesting_ = false, statsTraining_ = false, statsTesting_ = false;
    bool changed_ = false;
    struct StoredItems {
        std::string key;
        std::vector<ChromosomeItem> items;
        std::string text;
    };
    mutable std::optional<StoredItems> storedItems_;
    // The enciphered text the items were read from and the key it was read
    // under, until the items are first needed.
    struct PendingItems {
        std::string key, text;
    };
    mutable std::optional<PendingItems> pendingItems_;
};

}  // namespace TAL4objs
