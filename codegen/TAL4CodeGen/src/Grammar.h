#pragma once
// One loaded grammar file bound to the run whose models it translates: its
// identity, the element lookups of the section builders, the assembly of a
// whole program and its HTML view. Errors raised while generating carry the
// source "Grammar": 550 not initialised, 5501 run not ready, 5502 node missing.
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {
class Run;
class Model;
}  // namespace TAL4objs

namespace TAL4CodeGen {

class Grammar : public qlm::Object, public TALInterfaces::IConstructor {
public:
    static constexpr std::int32_t ErrNotInitialised = 550;
    static constexpr std::int32_t ErrRunNotReady = 5501;
    static constexpr std::int32_t ErrNodeMissing = 5502;

    std::string Language() const;
    std::string GrammarType() const;
    std::int32_t Category() const;
    std::string Comment() const;
    std::string Extension() const;
    // The name of a saved program's file without its extension: the one the
    // language ties to the code (Java's class), else evxModel.
    std::string FileName() const;
    std::string GenerateCode(bool labels, bool comments);
    std::string CodeToHtml(const std::string& code) const;
    // params(0) the grammar file's path, params(1) the run.
    qlm::Variant Init(const qlm::VariantArray& params) override;
    const std::string& LastError() const { return lastError_; }
    const std::string& Path() const { return path_; }

    // Text helpers shared with the tests.
    static std::string ReplaceAll(std::string text, const std::string& find, const std::string& replacement);
    static std::string JoinItems(const std::vector<std::string>& items, const std::string& separator);

private:
    struct TempVar {
        std::string declaration, name, second;
    };

    pugi::xml_node root() const;
    pugi::xml_node FindElement(const std::string& name) const;
    std::string ElementText(const std::string& name, int position) const;
    std::string CategoryKey() const;
    std::string LinkingSymbol() const;
    void CheckReady() const;
    [[noreturn]] static void RaiseRunNotReady(const std::string& what);
    [[noreturn]] static void RaiseNodeMissing(const std::string& name);
    std::int32_t WholeNumber(const std::string& name) const;

    TAL4objs::Model& CurrentModel() const;
    std::int32_t TerminalCount() const;
    std::string Label(std::int32_t column) const;
    // The labels as the code names them: the inputs' first, the dependent
    // variable's last (see Grammar.cpp).
    std::vector<std::string> CodeLabels() const;
    struct NameRules {
        std::vector<std::string> reserved;
        bool ignoreCase = true;
        std::int32_t length = 0;  // 0: any length
    };
    NameRules Names() const;

    std::string VariantText(const std::string& name, bool required, const std::string& missingName,
                            bool substituteWhenYes, const std::string* tempName) const;
    std::string HeaderText() const;
    std::string SubheaderText() const;
    std::string FooterText() const;
    TempVar TempVariable() const;
    std::string ConstantsText(std::int32_t& firstIndex) const;
    std::string RandomConstantsText(const std::string& list) const;
    void CollectFunctionHelpers(bool onlyUsed, std::vector<std::string>& helpers, std::vector<std::string>& prototypes,
                                std::vector<std::string>& ddfs, std::vector<std::string>& udfs) const;
    void LinkingHelpers(std::vector<std::string>& codes, std::vector<std::string>& prototypes) const;
    void BasicFunctions(std::vector<std::string>& codes, std::vector<std::string>& prototypes) const;
    static std::string PrototypesText(const std::vector<std::string>& helper, const std::vector<std::string>& linking,
                                      const std::vector<std::string>& basic);
    std::string HelperCode(const std::string& symbol) const;
    std::string HelperPrototype(const std::string& symbol) const;
    std::string FunctionComment(int kind, const std::string& symbol, const std::string& parameters) const;
    std::string SubstituteRunParameters(std::string text) const;
    std::string CommaSeparatedInputs() const;
    std::string CommentHeader() const;

    std::int32_t StartIndex() const;
    std::string BodyCode(bool labels, std::int32_t firstConstantIndex) const;
    std::string LinkGenes(const std::string& lines, const std::string& prefix, const std::string& link,
                          std::int32_t indent) const;
    std::string LinkTemplate() const;
    std::string AssignmentPrefix() const;
    std::string AggregatedGenes() const;
    static std::string GeneIndex(std::int32_t brackets, std::int64_t n);
    pugi::xml_node LinkingFunctionElement() const;

    std::string ColourKeywords(const std::vector<std::string>& keywords, const std::string& line) const;
    static std::string ColourWord(const std::string& keyword, const std::string& line);
    static bool IsWordCharacter(unsigned char c);

    std::unique_ptr<pugi::xml_document> document_;
    bool valid_ = false;
    std::string path_;
    std::shared_ptr<TAL4objs::Run> run_;
    std::string lastError_;
};

}  // namespace TAL4CodeGen
