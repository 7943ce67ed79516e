#pragma once
// The public entry of code generation: a translator finds the grammar files
// of a folder ("*.*.*.*.grm.xml"), keeps one grammar per file that loads,
// and translates the current model of the run it was constructed with into
// the program text (plain or HTML) of a chosen language and grammar type.
//
//   auto t = qlm::createObjectAs<TAL4CodeGen::Translator>("TAL4CodeGen.Translator");
//   t->Init({dataFolder + "grammars", run});
//   std::string js = t->Translate("Javascript", false, run, TAL4CodeGen::cfText, "");
//
// Requests for problem category 3 (logic synthesis) look for grammars of
// category 3, every other category for grammars of category 0. Errors raised
// while generating (550, 5501, 5502, source "Grammar") reach the caller.
#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/KeyedCollection.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4CodeGen {

enum CodeFormat : std::int32_t { cfText = 0, cfHTML = 1, cfXML = 2, cfBinary = 3 };

class Grammar;

class Translator : public qlm::Object,
                   public TALInterfaces::IConstructor,
                   public CoreInterfaces::IConfigurationConsumer {
public:
    Translator();
    ~Translator() override;

    bool AddComments() const { return addComments_; }
    void setAddComments(bool RHS) { addComments_ = RHS; }
    std::string Translate(const std::string& languageName, bool useLabels, const qlm::ObjectPtr& pRun,
                          CodeFormat format, const std::string& GrammarType);
    std::string Extension(const std::string& languageName, const qlm::ObjectPtr& pRun, const std::string& GrammarType);
    // The name a saved program's file takes, without the extension:
    // "evxModel", or the name the language ties to the code (Java's class).
    std::string FileName(const std::string& languageName, const qlm::ObjectPtr& pRun, const std::string& GrammarType);
    // Each language once, in the order its first grammar was loaded.
    std::shared_ptr<qlm::KeyedCollection> GetNames(std::int32_t cat);
    std::shared_ptr<qlm::KeyedCollection> GetGrammarTypes(std::int32_t cat, const std::string& languageName);

    // params(0) the grammars folder, params(1) the run; True when the folder
    // held grammar files and they were gone through.
    qlm::Variant Init(const qlm::VariantArray& params) override;
    // Keeps the configuration for the whole library.
    void Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig) override;

    // The grammar files loaded, in order (for diagnostics).
    std::vector<std::string> GrammarPaths() const;

private:
    std::shared_ptr<Grammar> FindGrammar(const std::string& languageName, std::int32_t category,
                                         const std::string& grammarType) const;

    std::unique_ptr<std::vector<std::shared_ptr<Grammar>>> grammars_;
    bool addComments_ = false;
};

}  // namespace TAL4CodeGen
