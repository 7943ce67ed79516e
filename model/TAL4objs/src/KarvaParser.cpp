/*
 * Turns seed text into integer codes, one per chromosome position, and hands them to the engine
 * for a trial. Init must come first, since both parse routes use the run, the model and the
 * function templates without testing for them. A failed check throws Rejected, which the outermost
 * handler of Parse or ParseRand turns into false and a reason; other exceptions are logged and
 * replaced by a general reason. Parse collects the codes in a list of its own and gives them to
 * the model after the engine accepts them, while ParseRand writes into the caller's positions as
 * it reads.
 */
#include "KarvaParser.h"

#include "TAL4objs/EngineCalls.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "TALInterfaces/DataSet.h"

#include "TAL4Utilities/Templates.h"
#include "TAL3FF.h"
#include "qlm/Error.h"

#include <algorithm>
#include <charconv>

namespace TAL4objs {

namespace {

// A rejected seed: the reason, or none when the check has no text of its own.
struct Rejected {
    std::string text;
    bool hasText = true;
};

// Leaves by exception so that a check deep inside the loops ends the whole parse at once; code
// after a call may rely on the check having passed.
[[noreturn]] void reject(std::string text)
{
    throw Rejected{std::move(text), true};
}

std::string trim(const std::string& s)
{
    // Strips spaces alone, so tabs and carriage returns stay. A text of nothing but spaces gives
    // an empty string.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Lines end at CR LF; a line feed alone ends a line too (text edits on this
// platform give those).
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // The carriage return is dropped only in front of a line feed; one at the very end of
            // the text stays in the last line.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    // Runs even when the text ends in a line feed, so "a\n" gives "a" and an empty line. Parse
    // refuses that empty line, ParseRand passes over it.
    lines.push_back(line);
    return lines;
}

// Empty parts are kept: n separators give n + 1 parts, so "a..b" gives three and an empty text
// gives one empty part. ParseRand relies on this to count positions.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

std::string join(const std::vector<std::string>& parts, char separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// The whole number that the text is (digits only), or false.
bool wholeNumber(std::string_view text, std::int32_t& value)
{
    // The digit test comes before the conversion because from_chars would accept a minus sign. A
    // number too large for 32 bits passes here and is refused by the error code below.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string where(const char* gene, std::int32_t g, std::int32_t p)
{
    return std::string(gene) + std::to_string(g) + ", position " + std::to_string(p) + ".";
}

// At most head + 1 symbols of the line may begin with "c" or "C"; the last
// ones beyond that become "d0".
std::string limitConstantPlaceholders(const std::string& line, std::int32_t head)
{
    auto symbols = split(line, '.');
    auto isConstant = [](const std::string& s) { return !s.empty() && (s[0] == 'c' || s[0] == 'C'); };
    // With a head of 3 and six constants the excess is 6 - 4 = 2, so the last two are replaced. An
    // excess of zero or less leaves the line unchanged.
    std::int64_t excess = std::count_if(symbols.begin(), symbols.end(), isConstant) - (static_cast<std::int64_t>(head) + 1);
    for (auto it = symbols.rbegin(); it != symbols.rend() && excess > 0; ++it)
        if (isConstant(*it)) {
            *it = "d0";
            --excess;
        }
    return join(symbols, '.');
}

}  // namespace

KarvaParser::KarvaParser() = default;
KarvaParser::~KarvaParser() = default;

// Both pointers are kept without ownership, so the model and the run must outlive the parser's use
// of them. The templates loaded are those of the run's problem category.
void KarvaParser::Init(Model* pModel, Run* pRun)
{
    model_ = pModel;
    run_ = pRun;
    templates_ = std::make_unique<TAL4Utilities::Templates>();
    templates_->Init(run_->ProblemCategory());
}

bool KarvaParser::isLinkingFunctionLine(const std::string& line)
{
    // A "." joins the symbols of a gene, so a line that holds one is not taken for a linking
    // function, whatever the templates know.
    const std::string t = trim(line);
    return !t.empty() && t.find('.') == std::string::npos && templates_->ExistsSymbols(t);
}

std::int32_t KarvaParser::terminalCount()
{
    // Goes to the training set on each call; the parse routes therefore keep the answer in a local
    // variable that starts at -1.
    auto training = qlm::require<TALInterfaces::IDataSet>(run_->GetDataSet(TALInterfaces::dsTrainingSet), "IDataSet");
    return training->TerminalCount();
}

std::string KarvaParser::statusText(std::int32_t status)
{
    // Called for a status other than 0, which is the engine's success value in both parse routes.
    switch (status) {
    case TAL3FF_INVALID_CHROMOSOME: return "Invalid structure.";
    case -2:
    case -3: return "Error testing the model. Restart the application and try again.";
    case -1: return "The seed has zero fitness.";
    case kUserFitnessNotConfigured:
        return std::string("The run's data are external, and no user fitness library is configured (setting ") +
               kUserFitnessSetting + ").";
    default: return "Unknown error.";
    }
}

// Works in two stages, text to codes and then the engine's test. The model's items and results are
// replaced after the test succeeds, but a differing gene count is written as soon as the linking
// lines are counted.
bool KarvaParser::Parse(const std::string& pModel, std::string& pError, double& pFitness, std::int32_t& pProgramSize)
{
    std::vector<std::int32_t> chromosome;
    try {
        try {
            // The lines. No bound on the text's length: a short gene line is
            // completed, so a valid seed can be shorter than the chromosome.
            if (pModel.empty()) reject("Seed is empty.");
            const auto lines = splitLines(trim(pModel));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].empty()) reject("The line " + std::to_string(i + 1) + " is empty.");
                // A first or last line that is blank or has a "." at either edge, such as
                // "+.d0.d1.", is refused without a reason text. Lines in between are not tested
                // here.
                if (i == 0 || i + 1 == lines.size()) {
                    const std::string t = trim(lines[i]);
                    if (t.empty() || t.front() == '.' || t.back() == '.') throw Rejected{{}, false};
                }
            }

            // The linking function and the number of genes.
            std::vector<std::string> linking;
            for (const auto& line : lines)
                if (isLinkingFunctionLine(line)) linking.push_back(line);
            // A single line is one gene and needs no linking function. Several lines need one, the
            // same throughout and equal to the model's, since this route does not change that
            // setting.
            if (lines.size() > 1) {
                if (linking.empty()) reject("Invalid Seed. Could not find any linking function.");
                for (const auto& line : linking)
                    if (line != linking.front()) reject("Ambiguous linking function.");
                if (FunctionSet::LinkingFunctionEnumValue(linking.front()) != model_->LinkingFunction())
                    reject("Invalid linking function.");
            }
            // Linking lines stand between genes, so two of them mean three genes. The count is
            // stored before SetItems, which takes its length from it.
            const auto genes = static_cast<std::int32_t>(1 + linking.size());
            if (genes != model_->Genes()) model_->setGenes(genes);

            std::vector<std::string> geneLines;
            if (lines.size() > 1) {
                for (const auto& line : lines)
                    if (!templates_->ExistsSymbols(line)) geneLines.push_back(trim(line));
            } else {
                geneLines.push_back(trim(lines.front()));
            }

            // The symbols.
            const std::int32_t head = model_->Head();
            const std::int32_t tail = model_->Tail();
            const std::int32_t geneLength = model_->GeneLength();
            const std::size_t perGene = static_cast<std::size_t>(head + tail);
            chromosome.assign(geneLines.size() * perGene, 0);
            std::int32_t terminals = -1;
            for (std::size_t g = 0; g < geneLines.size(); ++g) {
                const auto gene = static_cast<std::int32_t>(g + 1);
                auto symbols = split(geneLines[g], '.');
                // Empty symbols at the end of a short line count as missing ones.
                while (symbols.size() > 1 && symbols.back().empty()) symbols.pop_back();
                // Tested before the padding below, which would otherwise cut a line that is too
                // long without a word.
                if (symbols.size() > static_cast<std::size_t>(geneLength))
                    reject("Gene number " + std::to_string(gene) + " is larger than expected.");
                // Fills up with "d0": for a head of 3, a tail of 4 and the line "+.d0.d1", four
                // are added to make seven symbols.
                symbols.resize(std::min<std::size_t>(perGene, std::max<std::int32_t>(geneLength, 0)), "d0");
                for (std::size_t p = 0; p < symbols.size(); ++p) {
                    const std::string& s = symbols[p];
                    const auto position = static_cast<std::int32_t>(p + 1);
                    std::int32_t code = 0;
                    if (s.empty() || s[0] != 'd') {
                        if (trim(s).empty()) reject(where("Empty symbol in gene ", gene, position));
                        try {
                            code = run_->FunctionSet()->GetIndex(s);
                        } catch (const qlm::Error& e) {
                            reject(e.description() + where(" - Gene ", gene, position));
                        }
                    } else {
                        // The terminal count is fetched at the first terminal and reused for the
                        // rest of the parse.
                        if (terminals < 0) terminals = terminalCount();
                        std::int32_t n = 0;
                        if (!wholeNumber(std::string_view(s).substr(1), n) || n >= terminals)
                            reject("Invalid terminal " + s + where(" in gene ", gene, position));
                        // Terminals are shifted by one because code 0 belongs to a function: "d0"
                        // becomes -1 and "d3" becomes -4.
                        code = -(n + 1);
                    }
                    // The codes lie gene after gene. With 15 symbols per gene, the third symbol of
                    // the second gene goes to 1 * 15 + 2 = 17.
                    chromosome[g * perGene + p] = code;
                }
            }
        } catch (const Rejected&) {
            throw;
        } catch (const std::exception& e) {
            // The true cause goes to the log; the caller gets the general reason.
            Logger::WriteLog("KarvaParser.Parse", e.what());
            reject("Invalid function or terminal");
        }

        // The engine's test on the training set.
        try {
            std::int32_t status = 0;
            const AlgorithmType algorithm = run_->Algorithm();
            if (algorithm == atBasic || algorithm == atBasicWithDefFunctions) {
                run_->setIsDirty(true);  // the test saves the run's settings first
                status = EngineCalls().TestSeedModel(*run_, *model_, chromosome, pFitness, pProgramSize, true);
            }
            // The status is still 0 when the algorithm is neither of the two above, as the engine
            // is not asked then.
            if (status != 0) reject(statusText(status));
            model_->SetItems(chromosome);
            model_->setTrainingFitness(pFitness);
            // These values and flags describe the chromosome just replaced, so they are reset
            // along with it.
            model_->setTrainingRSquare(0);
            model_->setTestingFitness(0);
            model_->setTestingRSquare(0);
            model_->setTestedTraining(false);
            model_->setTestedTesting(false);
            return true;
        } catch (const Rejected&) {
            throw;
        } catch (const std::exception& e) {
            Logger::WriteLog("KarvaParser.Parse", e.what());
            reject("Invalid seed.");
        }
    } catch (const Rejected& r) {
        if (r.hasText) pError = r.text;
        return false;
    }
}

// Expects positions with Gene, Index, Region and the Dc kinds already laid out; it fills in codes
// and kinds. The engine gets codes read back from the model, so the edits count when positions are
// the model's own items. Positions written before a rejection keep their new values.
bool KarvaParser::ParseRand(const std::string& pModel, std::string& pError, std::vector<ChromosomeItem>& positions,
                            double& pFitness, std::int32_t& pProgramSize)
{
    try {
        if (pModel.empty()) reject("Seed is empty.");
        const std::int32_t head = model_->Head();
        auto lines = splitLines(trim(pModel));
        // Done before any matching, because each remaining placeholder will need a Dc position of
        // its own in the gene.
        for (auto& line : lines) line = limitConstantPlaceholders(line, head);

        // Starts from the model's own linking function, so a line naming another one is ambiguous.
        // The text decides only when the model's function has no symbol.
        std::string linking = FunctionSet::LinkingFunctionSymbol(model_->LinkingFunction());
        std::vector<std::string> geneLines;
        if (lines.size() > 1) {
            for (const auto& line : lines) {
                const std::string t = trim(line);
                if (t.empty()) continue;  // empty lines are left out
                // A line the templates know is no gene; if it is longer than one character it is
                // passed over, neither counted nor checked.
                if (!templates_->ExistsSymbols(t)) {
                    geneLines.push_back(t);
                } else if (t.size() == 1) {
                    if (!linking.empty() && linking != t) reject("Ambiguous linking function.");
                    if (linking.empty()) linking = t;
                    if (!FunctionSet::IsValidLinkingFunction(linking)) reject("Invalid linking function.");
                }
            }
        } else {
            geneLines.push_back(trim(lines.front()));
        }

        // One symbol per position; the Dc positions get empty ones.
        const std::int32_t tail = model_->Tail();
        std::string joined;
        // The tail + 1 dots make one empty symbol for each Dc position and one separator before
        // the next gene. With head 1 and tail 2, two lines "+.d0.d1" give 10 symbols, five per
        // gene, once the surplus last dot is removed.
        for (const auto& line : geneLines) joined += line + std::string(static_cast<std::size_t>(tail + 1), '.');
        if (!joined.empty()) joined.pop_back();
        const auto symbols = split(joined, '.');
        // After these two checks symbols[i] belongs to positions[i], and the loop below can index
        // both with i.
        if (symbols.size() > positions.size()) reject("The model is too long.");
        if (symbols.size() < positions.size()) reject("The model is too short.");

        // Finds the place within the gene, counted from 1, for the messages; 0 means not found. It
        // scans the positions, but runs only when a message is built.
        auto ordinalInGene = [&](const ChromosomeItem& at) {
            std::int32_t count = 0;
            for (const auto& item : positions) {
                if (item.Gene != at.Gene) continue;
                ++count;
                if (item.Index == at.Index) return count;
            }
            return 0;
        };
        const std::int32_t perGene = model_->RandomConstantsPerGene();
        std::int32_t terminals = -1;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            ChromosomeItem& item = positions[i];
            // Dc positions have no text. They get their code from the placeholder that claims
            // them, and unclaimed ones keep what they had.
            if (item.Region == irDc) continue;
            const std::string& s = symbols[i];
            auto at = [&] { return where(" in gene ", item.Gene + 1, ordinalInGene(item)); };
            try {
                // The function set is asked first, so a function symbol that starts with "c" or
                // "d" is not read as a constant or terminal.
                if (run_->FunctionSet()->ExistsSymbol(s)) {
                    item.Kind = ikFunction;
                    item.Code = run_->FunctionSet()->GetIndex(s);
                } else if (s.size() > 1) {
                    if (s[0] != 'd' && s[0] != 'c') reject("Invalid symbol " + s + at());
                    std::int32_t n = 0;
                    if (!wholeNumber(std::string_view(s).substr(1), n)) reject("Invalid symbol " + s + at());
                    if (s[0] == 'c') {
                        if (n >= perGene) reject("Invalid random constant " + s + at());
                        item.Kind = ikPlaceholder;
                        // All placeholders share one code; which constant is meant is recorded in
                        // the Dc position found below.
                        item.Code = kPlaceholderCode;
                        std::size_t before = 0;
                        for (std::size_t j = 0; j < i; ++j)
                            if (positions[j].Gene == item.Gene && positions[j].Kind == ikPlaceholder) ++before;
                        std::size_t dc = i + 1;
                        while (dc < positions.size() && !(positions[dc].Gene == item.Gene && positions[dc].Kind == ikDcSymbol)) ++dc;
                        // The placeholders of a gene and its Dc positions pair up in order. A
                        // gene's third placeholder has before = 2, so with the first Dc position
                        // at 15 it claims 17.
                        const std::size_t target = dc + before;
                        if (target >= positions.size() || positions[target].Gene != item.Gene ||
                            positions[target].Region != irDc)
                            reject("Invalid symbol " + s + at());
                        // The same numbering as the Index of the model's constants, so that "c2"
                        // is stored as kDcCodeBase - 2 and can be looked up there.
                        positions[target].Code = kDcCodeBase - n;
                    } else {
                        if (terminals < 0) terminals = terminalCount();
                        if (n >= terminals) reject("Invalid terminal " + s + at());
                        item.Kind = ikTerminal;
                        item.Code = -(n + 1);
                    }
                }
                // A one-character symbol the function set does not know, and
                // an empty one, leave the position as it is.
            } catch (const Rejected&) {
                throw;
            } catch (const std::exception& e) {
                Logger::WriteLog("KarvaParser.ParseRand", e.what());
                reject("Invalid symbol " + s + at());
            }
        }

        try {
            if (linking.empty()) reject("Error. Remove extra returns from the seed and try again.");
            model_->setLinkingFunction(FunctionSet::LinkingFunctionEnumValue(linking));
            model_->setGenes(static_cast<std::int32_t>(geneLines.size()));
            // The linking function and gene count set above are saved with the run before the
            // engine is called.
            run_->Save(run_->Path(), pwAllMinusSets);
            std::vector<std::int32_t> codes;
            std::vector<double> constants;
            model_->GetModel(codes);
            model_->GetRandomConstants(constants);
            const std::int32_t status =
                EngineCalls().TestSeedModelRand(*run_, *model_, codes, constants, pFitness, pProgramSize, true);
            // Fitness and program size go back through the parameters; unlike Parse, this route
            // does not store results in the model.
            if (status != 0) reject(statusText(status));
            return true;
        } catch (const Rejected&) {
            throw;
        } catch (const std::exception& e) {
            Logger::WriteLog("KarvaParser.ParseRand", e.what());
            reject("Invalid seed.");
        }
    } catch (const Rejected& r) {
        if (r.hasText) pError = r.text;
        return false;
    }
}

}  // namespace TAL4objs
