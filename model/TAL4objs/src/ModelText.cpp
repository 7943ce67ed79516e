// A model's text forms: the Karva text and the HTML page (one walk over the
// genes, written by a plain or an HTML sink), the names of terminals and
// constants, the lists of used symbols, and models built from seed texts.
#include "TAL4objs/Model.h"

#include "ConstantIndex.h"
#include "KarvaParser.h"
#include "ModelChecks.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"

#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace TAL4objs {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kBlue = "<font face='courier' size='2' color='Blue'>";
constexpr const char* kBlack = "<font face='courier' size='2' color='Black'>";

std::string escapeHtml(const std::string& text)
{
    return Utility::XMLShared()->Escape(text);
}

}  // namespace

// What the walk over a model's genes tells about the gene it enters.
struct GeneShape {
    std::int32_t gene = 0;       // 0-based
    std::int32_t expressed = 0;  // head + tail: the positions a full text writes
    std::int32_t length = 0;     // head + tail + Dc domain
    std::int32_t size = 0;       // the gene's size, 0 when the model has none
};

// Receives the text of a model piece by piece: each gene's symbols in
// position order, the linking symbol between two genes, then the random
// constants in array order.
class ModelTextSink {
public:
    virtual ~ModelTextSink() = default;
    virtual void beginGene(const GeneShape& shape) = 0;
    // A position the sink leaves out: the walk neither names its symbol nor
    // counts its placeholder.
    virtual bool skips(const ChromosomeItem& item) const = 0;
    // The plain text of the symbol at offset j of the gene; false ends the
    // gene.
    virtual bool symbol(const ChromosomeItem& item, std::int32_t j, const std::string& text) = 0;
    virtual void endGene() = 0;
    virtual void link(const std::string& linking) = 0;
    virtual void beginConstants() = 0;
    virtual void constantsOfGene(std::int32_t gene) = 0;
    virtual void constant(const RndConstant& c) = 0;
    virtual void endConstants() = 0;
    virtual std::string finish() = 0;
};

namespace {

// The Karva text: a gene's symbols joined by "." (all of head and tail; in
// K mode only its expressed part), genes on lines of their own with the
// linking symbol on a line between them.
class KarvaSink final : public ModelTextSink {
public:
    explicit KarvaSink(bool kMode) : kMode_(kMode) {}
    void beginGene(const GeneShape& shape) override
    {
        shape_ = shape;
        symbols_.clear();
    }
    bool skips(const ChromosomeItem&) const override { return false; }
    bool symbol(const ChromosomeItem&, std::int32_t, const std::string& text) override
    {
        symbols_.push_back(text);
        return true;
    }
    void endGene() override
    {
        std::int32_t count = shape_.expressed;
        if (kMode_) count = shape_.size > 0 && shape_.size <= shape_.length ? shape_.size : 0;
        for (std::int32_t j = 0; j < count; ++j) {
            if (j > 0) text_ += '.';
            text_ += symbols_[static_cast<std::size_t>(j)];
        }
    }
    void link(const std::string& linking) override { text_ += std::string(kCrLf) + linking + kCrLf; }
    void beginConstants() override { text_ += std::string(kCrLf) + kCrLf + "Numerical Constants:" + kCrLf; }
    void constantsOfGene(std::int32_t gene) override
    {
        text_ += std::string(kCrLf) + "Gene " + std::to_string(gene + 1) + kCrLf;
    }
    void constant(const RndConstant& c) override { text_ += c.Char + " = " + qlm::number::toText(c.Value) + kCrLf; }
    void endConstants() override {}
    std::string finish() override { return std::move(text_); }

private:
    bool kMode_;
    GeneShape shape_;
    std::vector<std::string> symbols_;
    std::string text_;
};

// The HTML page: head symbols in blue, tail symbols in black, each in a
// font element of its own; in K mode a gene ends at its size.
class HtmlSink final : public ModelTextSink {
public:
    explicit HtmlSink(bool kMode) : kMode_(kMode) {}
    void beginGene(const GeneShape& shape) override
    {
        shape_ = shape;
        geneText_.clear();
    }
    bool skips(const ChromosomeItem& item) const override { return item.Region == irDc; }
    bool symbol(const ChromosomeItem& item, std::int32_t j, const std::string& text) override
    {
        geneText_ += item.Region == irHead ? kBlue : kBlack;
        geneText_ += escapeHtml(text);
        if (kMode_ && j + 1 == shape_.size) {
            page_ += geneText_ + "</font>";
            return false;
        }
        if (j < shape_.expressed - 1) geneText_ += '.';
        geneText_ += "</font>";
        return true;
    }
    void endGene() override
    {
        if (!kMode_) page_ += geneText_;
    }
    void link(const std::string& linking) override
    {
        page_ += std::string("<br>") + kBlack + kCrLf + escapeHtml(linking) + kCrLf + "</font><br>";
    }
    void beginConstants() override { page_ += std::string("<p>") + kBlack + "Numerical Constants:<br>"; }
    void constantsOfGene(std::int32_t gene) override
    {
        page_ += std::string("<br>") + kBlack + "<strong>Gene " + std::to_string(gene + 1) + "</strong><br>";
    }
    void constant(const RndConstant& c) override
    {
        page_ += escapeHtml(c.Char) + " = " + qlm::number::toText(c.Value) + "<br>";
    }
    void endConstants() override { page_ += "</font></p>"; }
    std::string finish() override { return page_ + "</body></html>"; }

private:
    bool kMode_;
    GeneShape shape_;
    std::string geneText_;
    std::string page_ = "<html><body>";
};

}  // namespace

// The walk's layout, the symbols of its functions by code and the genes'
// constants by Dc code, each found once per walk: a function-set search per
// symbol (which copies the whole item) made the text of a long model grow
// with its length times the size of the function set.
class Model::SymbolTexts {
public:
    SymbolTexts(const Layout& shape, std::shared_ptr<TAL4objs::FunctionSet> functions,
                const std::vector<RndConstant>& modelConstants)
        : layout(shape), constants(modelConstants), functionSet_(std::move(functions))
    {
    }

    const Layout layout;
    ConstantIndex constants;

    // Raises as the function set does for a code it does not hold.
    const std::string& function(std::int32_t code)
    {
        auto found = functions_.find(code);
        if (found == functions_.end()) found = functions_.emplace(code, functionSet_->GetItemFromIndex(code).symbol).first;
        return found->second;
    }

private:
    std::shared_ptr<TAL4objs::FunctionSet> functionSet_;
    std::unordered_map<std::int32_t, std::string> functions_;
};

std::string Model::symbolText(SymbolTexts& texts, const ChromosomeItem& item, std::int32_t gene,
                              std::int32_t& placeholders)
{
    switch (item.Kind) {
    case ikFunction: return texts.function(item.Code);
    case ikTerminal: return TerminalToString(item.Code);
    case ikPlaceholder: {
        if (placeholders >= texts.layout.tail) placeholders = 0;
        // The name of the constant that ConstantAtDcOffset gives.
        const RndConstant* c = texts.constants.find(gene, dcCode(texts.layout, gene, placeholders));
        ++placeholders;
        return c ? c->Char : std::string();
    }
    default: return {};
    }
}

std::string Model::writeText(ModelTextSink& sink, bool withConstants)
{
    if (!IsReady()) return {};
    const std::string linking = FunctionSet::LinkingFunctionSymbol(LinkingFunction());
    if (linking.empty()) qlm::raise(ErrParametersNotReady, kLibrarySource, "Model not ready for translation.");
    const Layout l = layout();
    SymbolTexts texts(l, run().FunctionSet(), constants_);
    const auto& items = this->items();
    for (std::int32_t g = 0; g < l.genes; ++g) {
        const std::int32_t size = static_cast<std::size_t>(g) < geneSizes_.size() ? geneSizes_[g] : 0;
        sink.beginGene({g, l.head + l.tail, l.geneLength, size});
        std::int32_t placeholders = 0;
        for (std::int32_t j = 0; j < l.geneLength; ++j) {
            const std::size_t p = static_cast<std::size_t>(g) * l.geneLength + j;
            if (p >= items.size()) subscriptOutOfRange();
            const ChromosomeItem& item = items[p];
            if (sink.skips(item)) continue;
            if (!sink.symbol(item, j, symbolText(texts, item, g, placeholders))) break;
        }
        sink.endGene();
        if (g + 1 < l.genes) sink.link(linking);
    }
    if (withConstants && RandomConstantsReady()) {
        sink.beginConstants();
        std::int32_t gene = -1;
        for (const auto& c : constants_) {
            if (c.Gene != gene || &c == &constants_.front()) {
                gene = c.Gene;
                sink.constantsOfGene(c.Gene);
            }
            sink.constant(c);
        }
        sink.endConstants();
    }
    return sink.finish();
}

std::string Model::ToKarva(ParserOptions pParserOptions)
{
    KarvaSink sink(pParserOptions == Kexpressions);
    return writeText(sink, false);
}

std::string Model::ToKarvaWithRcs(ParserOptions pParserOptions)
{
    KarvaSink sink(pParserOptions == Kexpressions);
    return writeText(sink, true);
}

std::string Model::ToHtml()
{
    HtmlSink sink(false);
    return writeText(sink, true);
}

std::string Model::KExpressionsToHtml()
{
    HtmlSink sink(true);
    return writeText(sink, true);
}

std::string Model::TerminalToString(std::int32_t pIndex)
{
    return "d" + std::to_string(-static_cast<std::int64_t>(pIndex) - 1);
}

std::string Model::RandomConstantsToString() { return RandomConstantsToFormatString("g%dc%d = %d"); }

std::string Model::RandomConstantsToFormatString(const std::string& format)
{
    if (!constantsReady_ && constants_.empty()) subscriptOutOfRange();
    std::string result;
    for (const auto& c : constants_) {
        const std::int32_t k = parseInt(std::string_view(c.Char).substr(c.Char.empty() ? 0 : 1));
        // the value as the shortest text that reads back as the same double, the sign of a zero
        // included: code built from it computes what the engine computes
        const std::string value = c.Value == 0.0 && std::signbit(c.Value) ? "-0" : qlm::number::toTextExact(c.Value);
        result += Utility::StringShared()->format(format, {qlm::Variant(c.Gene + 1), qlm::Variant(k), qlm::Variant(value)});
        result += kCrLf;
    }
    return result;
}

void Model::UsedSymbols(std::vector<std::string>* UsedFunctions, std::vector<std::string>* UsedTerminals,
                        std::vector<std::string>* UsedConstants)
{
    const Layout l = layout();
    SymbolTexts texts(l, run().FunctionSet(), constants_);
    const auto& items = this->items();
    for (std::int32_t g = 0; g < l.genes; ++g) {
        const std::int32_t size = static_cast<std::size_t>(g) < geneSizes_.size() ? geneSizes_[g] : 0;
        const std::size_t start = static_cast<std::size_t>(g) * l.geneLength;
        std::int32_t placeholders = 0;
        for (std::int32_t j = 0; j < size; ++j) {
            const std::size_t p = start + j;
            if (p >= items.size()) subscriptOutOfRange();
            const ChromosomeItem& item = items[p];
            if (item.Kind == ikFunction && UsedFunctions) UsedFunctions->push_back(symbolText(texts, item, g, placeholders));
            else if (item.Kind == ikTerminal && UsedTerminals) UsedTerminals->push_back(TerminalToString(item.Code));
            else if (item.Kind == ikPlaceholder) {
                std::string name = symbolText(texts, item, g, placeholders);  // counts the placeholder
                if (UsedConstants) UsedConstants->push_back(std::move(name));
            }
        }
    }
}

bool Model::FromString(const std::string& pModel, std::string& pError, double& pFitness, std::int32_t& pProgramSize)
{
    try {
        KarvaParser parser;
        parser.Init(this, &run());
        if (!parser.Parse(pModel, pError, pFitness, pProgramSize)) return false;
        changed_ = true;
        return true;
    } catch (const std::exception& e) {
        Logger::WriteLog("FromString", e.what());
        pError = "Invalid seed.";
        return false;
    }
}

bool Model::FromStringRand(const std::string& pModel, std::string& pError, double& pFitness,
                           std::int32_t& pProgramSize)
{
    bool ok = false;
    try {
        // The parser reads the layout of the positions: give a model that has
        // none yet the layout of the current settings.
        const Layout l = layout();
        const auto length = static_cast<std::size_t>(std::max(l.geneLength * l.genes, 0));
        // Stored items that cannot be read are replaced by the seed's, as a
        // model without items has its positions laid out anew.
        bool laidOut = false;
        try {
            const auto& items = this->items();
            laidOut = items.size() == length &&
                      std::any_of(items.begin(), items.end(), [](const ChromosomeItem& i) { return i.Kind == ikDcSymbol; });
        } catch (const qlm::Error&) {
        }
        if (!laidOut) {
            std::vector<std::int32_t> codes(length, -1);
            for (std::size_t p = 0; p < length; ++p)
                if (static_cast<std::int32_t>(p % static_cast<std::size_t>(l.geneLength)) >= l.head + l.tail)
                    codes[p] = kDcCodeBase;
            SetItems(codes);
        }
        KarvaParser parser;
        parser.Init(this, &run());
        ok = parser.ParseRand(pModel, pError, mutableItems(), pFitness, pProgramSize);
    } catch (const std::exception& e) {
        Logger::WriteLog("FromStringRand", e.what());
    }
    if (!ok) return false;
    changed_ = true;
    trainingFitness_ = pFitness;
    testingFitness_ = 0;
    trainingRSquare_ = 0;
    testingRSquare_ = 0;
    testedTraining_ = false;
    testedTesting_ = false;
    return true;
}

}  // namespace TAL4objs
