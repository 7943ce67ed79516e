/*
 * Loads the grammar files of a folder, binds each to one run, and answers requests for code, file
 * names and lists of languages by picking among them. Init with parameters must succeed first;
 * until then the lookups find nothing and the lists come back empty. Requests that take a run use
 * it just for its problem category, which together with language and grammar type selects the
 * Grammar that does the work.
 */
#include "TAL4CodeGen/Translator.h"

#include "Grammar.h"
#include "Helpers.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"

#include <QString>

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>

namespace TAL4CodeGen {
namespace {

// Boolean problems (3) have grammars of their own; every other category shares those of category
// 0, so a time series run (2) looks for 0.
std::int32_t lookupCategory(std::int32_t cat) { return cat == 3 ? 3 : 0; }

bool iequals(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Raises error 424 when the object is null or not a run, so callers fail here before any grammar
// is looked up.
std::int32_t problemCategoryOf(const qlm::ObjectPtr& run)
{
    const auto r = qlm::query<TAL4objs::Run>(run);
    if (!r) qlm::raise(424, "TAL4CodeGen", "Object required: the run");
    return r->ProblemCategory();
}

}  // namespace

Translator::Translator() = default;
// Writes out the log collected so far. Flush swallows its exceptions, which matters here because
// one leaving a destructor would end the program.
Translator::~Translator() { Logger::Flush(); }

void Translator::Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig)
{
    LibraryConfiguration() = pConfig;
}

// Answers false when no file name matches or something throws. True means that matching files were
// found: a grammar whose own Init answers false is left out and the rest stay usable.
qlm::Variant Translator::Init(const qlm::VariantArray& params)
{
    try {
        std::string folder = params.at(0).toText();
        // The file names are appended to the folder as plain text below, so it has to end in a
        // slash.
        if (folder.empty() || folder.back() != '/') folder += '/';
        const qlm::ObjectPtr run = params.at(1).toObject();
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty loop instead of an
        // exception, and ends in the logged message below.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            // FNM_PERIOD stops the first star from matching a leading dot, so hidden files are
            // passed over. A name such as "Java.MATH.x.y.grm.xml" matches.
            if (fnmatch("*.*.*.*.grm.xml", name.c_str(), FNM_PERIOD) == 0) names.push_back(name);
        }
        // a stable order whatever the file system lists first
        std::sort(names.begin(), names.end());
        if (names.empty()) {
            Logger::Log("IConstructor_Init",
                        "There aren't any grammars defined (*.grm.xml files). Please reinstall the application.");
            return false;
        }
        // Replaces the grammars of an earlier call; a call that finds no files returns before this
        // and leaves them in place.
        grammars_ = std::make_unique<std::vector<std::shared_ptr<Grammar>>>();
        for (const std::string& name : names) {
            auto grammar = std::make_shared<Grammar>();
            if (Helpers::ConstructObject(*grammar, folder + name, run)) grammars_->push_back(grammar);
        }
        addComments_ = true;
        return true;
    } catch (...) {
        return false;
    }
}

// Returns the first match in file name order, so of two files with the same category, type and
// language the one sorted first wins. Language and type ignore case.
std::shared_ptr<Grammar> Translator::FindGrammar(const std::string& languageName, std::int32_t category,
                                                 const std::string& grammarType) const
{
    if (!grammars_) return nullptr;
    const std::int32_t wanted = lookupCategory(category);
    for (const auto& g : *grammars_)
        if (g->Category() == wanted && iequals(g->GrammarType(), grammarType) && iequals(g->Language(), languageName))
            return g;
    return nullptr;
}

// The code comes from the run the grammar was bound to in Init; pRun serves to choose the
// category. Without a matching grammar, or with an unknown format, the result is an empty text.
std::string Translator::Translate(const std::string& languageName, bool useLabels, const qlm::ObjectPtr& pRun,
                                  CodeFormat format, const std::string& GrammarType)
{
    const auto grammar = FindGrammar(languageName, problemCategoryOf(pRun), GrammarType);
    if (!grammar) return {};
    switch (format) {
    case cfText: return grammar->GenerateCode(useLabels, addComments_);
    case cfHTML: return grammar->CodeToHtml(grammar->GenerateCode(useLabels, addComments_));
    default: return {};
    }
}

std::string Translator::Extension(const std::string& languageName, const qlm::ObjectPtr& pRun,
                                  const std::string& GrammarType)
{
    const auto grammar = FindGrammar(languageName, problemCategoryOf(pRun), GrammarType);
    return grammar ? grammar->Extension() : std::string();
}

std::string Translator::FileName(const std::string& languageName, const qlm::ObjectPtr& pRun,
                                 const std::string& GrammarType)
{
    const auto grammar = FindGrammar(languageName, problemCategoryOf(pRun), GrammarType);
    // The same fallback name that a grammar gives when its language does not tie the file to the
    // code, so a caller gets a name even where Extension would be empty.
    return grammar ? grammar->FileName() : std::string("evxModel");
}

std::shared_ptr<qlm::KeyedCollection> Translator::GetNames(std::int32_t cat)
{
    auto names = std::make_shared<qlm::KeyedCollection>();
    if (!grammars_) return names;
    const std::int32_t wanted = lookupCategory(cat);
    for (const auto& g : *grammars_) {
        if (g->Category() != wanted) continue;
        const std::string language = g->Language();
        // Compares the exact text, so a language with several grammar types is listed once.
        if (Helpers::CollectionContains(language, *names)) continue;
        // names that differ only in case are both listed; the later one without a key
        if (names->contains(language)) names->add(language);
        else names->add(language, language);
    }
    return names;
}

// The language is matched without regard to case, but the types are compared exactly, so two
// spellings of one type are both listed. Entries have no key.
std::shared_ptr<qlm::KeyedCollection> Translator::GetGrammarTypes(std::int32_t cat, const std::string& languageName)
{
    auto types = std::make_shared<qlm::KeyedCollection>();
    if (!grammars_) return types;
    const std::int32_t wanted = lookupCategory(cat);
    for (const auto& g : *grammars_) {
        if (g->Category() != wanted || !iequals(g->Language(), languageName)) continue;
        const std::string type = g->GrammarType();
        if (!Helpers::CollectionContains(type, *types)) types->add(type);
    }
    return types;
}

std::vector<std::string> Translator::GrammarPaths() const
{
    std::vector<std::string> paths;
    if (grammars_)
        for (const auto& g : *grammars_) paths.push_back(g->Path());
    return paths;
}

}  // namespace TAL4CodeGen

// The text is the name under which the component is created, so callers that create it by name
// depend on it staying as it is.
QLM_COMPONENT_LIBRARY(TAL4CodeGen) { registry.add<TAL4CodeGen::Translator>("TAL4CodeGen.Translator"); }
