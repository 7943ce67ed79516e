/*
 * Writes the source text of an evolved model in a target language, with an XML grammar supplying
 * the template of each section. Init loads the grammar and keeps the run; the later methods read
 * templates by element name and attribute position and pick the variant that fits the run's
 * problem category. GenerateCode puts the sections in fifteen numbered slots, has the genes parsed
 * and linked into the body, resolves the placeholders over all slots and joins them in the order
 * the grammar lists. CodeToHtml is a separate pass that colours code text for display. The methods
 * share the loaded document, the run and the grammar's path, so Init must have succeeded before
 * the others are used.
 */
#include "Grammar.h"

#include "Helpers.h"
#include "TAL4Parser/Generator.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"
#include "qlm/ProgramName.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <fstream>
#include <sstream>

namespace TAL4CodeGen {
namespace {

constexpr const char* kSource = "Grammar";
// Besides ending lines in the output, this is the separator at which the parser's gene lines and
// the list of random constants are split, so it must stay the line end those texts arrive with.
const std::string kCrLf = "\r\n";

// All character data under a node, in document order.
std::string textOf(const pugi::xml_node& node)
{
    std::string out;
    // Text and CDATA nodes end the recursion. A node with neither text nor children adds nothing,
    // so an empty element yields an empty string. Text made only of white space is dropped when
    // pugixml loads with parse_default, which is why templates spell such characters as {SPACE},
    // {TAB} and {CRLF}.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) out += textOf(c);
    return out;
}

// Positions count from 0 in the order the attributes are written in the grammar, so swapping two
// attributes of an element changes what callers read. Past the end a null attribute comes back,
// which tests false and has an empty value.
pugi::xml_attribute attributeAt(const pugi::xml_node& node, int position)
{
    int i = 0;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute(), ++i)
        if (i == position) return a;
    return {};
}

int attributeCount(const pugi::xml_node& node)
{
    int n = 0;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) ++n;
    return n;
}

// Skips text between elements but does not look at names: a walk that starts at the first element
// of a group goes on through every following sibling element, whatever it is called.
pugi::xml_node nextElement(pugi::xml_node n)
{
    for (n = n.next_sibling(); n && n.type() != pugi::node_element; n = n.next_sibling()) {}
    return n;
}

pugi::xml_node firstElementChild(const pugi::xml_node& parent)
{
    pugi::xml_node n = parent.first_child();
    while (n && n.type() != pugi::node_element) n = n.next_sibling();
    return n;
}

// A walked sibling of a named group must carry its key.
std::string keyOf(const pugi::xml_node& node)
{
    // The key is the first attribute by position, whatever its name.
    const pugi::xml_attribute a = node.first_attribute();
    if (!a) qlm::raise(Grammar::ErrNodeMissing, kSource, std::string("Node is missing. attributes of ") + node.name());
    return a.value();
}

// Raises error 13 when the text is no integer or does not fit 32 bits; 2147483648 is refused, not
// wrapped. StartIndex makes the same checks but falls back to 0.
std::int32_t toWhole(const std::string& text)
{
    const auto v = qlm::number::parseInteger(text);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) qlm::raise(13, kSource, "Type mismatch");
    return static_cast<std::int32_t>(*v);
}

// Takes off blanks only. Tabs and line ends stay, and callers count on that: a section holding
// nothing but line ends is still content to GenerateCode.
std::string trimSpaces(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// N separators give N+1 parts, so text that ends with a separator has an empty last part: "a",
// CRLF, "b", CRLF becomes "a", "b" and "". Callers therefore loop up to size - 1 and leave the
// last part alone. The separator must not be empty, or the search would never advance.
std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = text.find(separator, start);
        if (p == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, p - start));
        start = p + separator.size();
    }
}

bool iequals(const std::string& a, const std::string& b)
{
    // Compared through QString so that letters beyond ASCII are folded as well.
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::string numberText(double v) { return qlm::number::toText(v); }

std::string twoDecimals(double v)
{
    // The largest double has 309 digits before the point in fixed notation; with a sign, the point
    // and two decimals that still fits in 400 characters. to_chars ignores the locale, so the
    // decimal sign is a point everywhere.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    return std::string(buffer, r.ptr);
}

}  // namespace

// ---- construction and identity -------------------------------------------------

qlm::Variant Grammar::Init(const qlm::VariantArray& params)
{
    try {
        // Takes the grammar's path first and the run second. Whatever throws in this block ends in
        // the catch below, which drops the document and reports false, so a caller has to look at
        // the result.
        path_ = params.at(0).toText();
        run_ = qlm::query<TAL4objs::Run>(params.at(1).toObject());
        document_ = std::make_unique<pugi::xml_document>();
        const pugi::xml_parse_result r = document_->load_file(path_.c_str(), pugi::parse_default);
        valid_ = static_cast<bool>(r) && document_->document_element();
        if (!valid_) {
            std::string line = "0", source;
            std::ifstream in(path_, std::ios::binary);
            if (in) {
                std::stringstream ss;
                ss << in.rdbuf();
                const std::string content = ss.str();
                // The offset from pugixml is turned into a line by counting the line feeds before
                // it. With line feeds at positions 3 and 7 and an offset of 10, lineNumber becomes
                // 3 and lineStart 8. When the file cannot be opened the message keeps line "0" and
                // an empty source.
                const auto offset = static_cast<std::size_t>(r ? 0 : r.offset);
                std::size_t lineNumber = 1, lineStart = 0;
                for (std::size_t i = 0; i < offset && i < content.size(); ++i)
                    if (content[i] == '\n') {
                        ++lineNumber;
                        lineStart = i + 1;
                    }
                line = std::to_string(lineNumber);
                const std::size_t lineEnd = content.find('\n', lineStart);
                source = qlm::outsideText(content.substr(lineStart, lineEnd == std::string::npos ? std::string::npos
                                                                                                 : lineEnd - lineStart));
            }
            const std::string reason = r ? "the document has no root element" : r.description();
            lastError_ = "The grammar for this language is not correctly built. " + kCrLf + kCrLf + "file: " + path_ +
                         kCrLf + kCrLf + "line: " + line + kCrLf + kCrLf + "source: " + source + kCrLf + kCrLf +
                         "error: " + reason;
            Logger::Log("Grammar Constructor", lastError_);
            // Dropping the document makes CheckReady raise on later lookups, instead of letting
            // them read a half-parsed tree.
            document_.reset();
        }
        return valid_;
    } catch (...) {
        document_.reset();
        valid_ = false;
        return false;
    }
}

// The lookups reach the document through here, so each of them raises ErrNotInitialised when Init
// has not succeeded.
pugi::xml_node Grammar::root() const
{
    CheckReady();
    return document_->document_element();
}

std::string Grammar::Language() const
{
    const pugi::xpath_node x = root().select_node("//grammar/@name");
    if (!x) RaiseNodeMissing("grammar/@name");
    return x.attribute().value();
}

std::string Grammar::GrammarType() const
{
    const pugi::xpath_node x = root().select_node("//grammar/@type");
    if (!x) RaiseNodeMissing("grammar/@type");
    return x.attribute().value();
}

// Derived from the file's name, not from its content, so renaming a grammar file can change its
// category. Both slash styles are looked for, and a path without either is taken whole.
std::int32_t Grammar::Category() const
{
    const std::size_t slash = path_.find_last_of("/\\");
    return Helpers::CategoryFromFileName(slash == std::string::npos ? path_ : path_.substr(slash + 1));
}

std::string Grammar::Comment() const { return ElementText("commentmark", -1); }

std::string Grammar::Extension() const
{
    // Read by position: the extension must stay the third attribute of the root element.
    const pugi::xml_attribute a = attributeAt(root(), 2);
    if (!a) RaiseNodeMissing("grammar extension");
    return a.value();
}

// ---- lookups ------------------------------------------------------------------------

pugi::xml_node Grammar::FindElement(const std::string& name) const
{
    // Searches depth first in document order and stops at the first element of that name at
    // whatever depth. An element nested earlier in the grammar therefore hides a later one of the
    // same name. The result is a null node when nothing matches.
    const pugi::xml_node start = root();
    pugi::xml_node found;
    struct Walk {
        const std::string& name;
        pugi::xml_node& found;
        bool visit(const pugi::xml_node& n)
        {
            for (pugi::xml_node c = n; c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element) continue;
                if (name == c.name()) {
                    found = c;
                    return true;
                }
                // The subtree is finished before the next sibling is tried, and a true result ends
                // the loops of the outer levels as well, so found is set once.
                if (c.first_child() && visit(c.first_child())) return true;
            }
            return false;
        }
    } walk{name, found};
    if (name == start.name()) return start;
    if (start.first_child()) walk.visit(start.first_child());
    return found;
}

// A negative position asks for the element's text, otherwise for the attribute at that position. A
// missing element and a missing attribute both give an empty string, so callers who need the value
// must supply a default or raise by themselves.
std::string Grammar::ElementText(const std::string& name, int position) const
{
    const pugi::xml_node n = FindElement(name);
    if (!n) return {};
    if (position < 0) return textOf(n);
    const pugi::xml_attribute a = attributeAt(n, position);
    return a ? a.value() : std::string();
}

// The key that selects among a grammar's variants: 0 and 2 share "FF", 1 gives "CL" and 3 gives
// "LS". A parameter that is not numeric counts as -1 and gives an empty key, so none of these
// variants is taken and the default serves.
std::string Grammar::CategoryKey() const
{
    const auto parameters = run_ ? run_->Parameters() : nullptr;
    if (!parameters || !parameters->FindOrdinal("set_gen#ProblemCategory")) RaiseRunNotReady("Problem Category");
    // Reads the entry that FindOrdinal has just made current. SubstituteRunParameters moves
    // through the same collection, so nothing that calls it may come between the search and this
    // read.
    const qlm::Variant v = parameters->Value().Value;
    const std::int32_t category = v.isNumeric() || qlm::number::isNumeric(v.toText()) ? v.toInt32() : -1;
    switch (category) {
    case 0:
    case 2: return "FF";
    case 1: return "CL";
    case 3: return "LS";
    default: return {};
    }
}

std::string Grammar::LinkingSymbol() const
{
    return TAL4objs::FunctionSet::LinkingFunctionSymbol(CurrentModel().LinkingFunction());
}

void Grammar::CheckReady() const
{
    if (!document_) qlm::raise(ErrNotInitialised, kSource, "Grammar not initialised.");
}

void Grammar::RaiseRunNotReady(const std::string& what)
{
    qlm::raise(ErrRunNotReady, kSource, "Run not ready. " + what + " is missing.");
}

void Grammar::RaiseNodeMissing(const std::string& name)
{
    qlm::raise(ErrNodeMissing, kSource, "Node is missing. " + name);
}

std::int32_t Grammar::WholeNumber(const std::string& name) const { return toWhole(trimSpaces(ElementText(name, -1))); }

// Hands out a reference and no share in ownership, so the run has to keep its current model while
// callers use it.
TAL4objs::Model& Grammar::CurrentModel() const
{
    if (!run_ || !run_->RunModels()) RaiseRunNotReady("Model");
    const auto model = run_->RunModels()->CurrentModel();
    if (!model) RaiseRunNotReady("Model");
    return *model;
}

std::int32_t Grammar::TerminalCount() const
{
    // Data set 1 is the training set. The run itself must be present, as it is used here without
    // the test CurrentModel makes.
    const auto set = qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(1));
    if (!set) RaiseRunNotReady("Training set");
    return set->TerminalCount();
}

// Columns 0 to TerminalCount() - 1 are the inputs; CodeLabels reads the dependent variable's label
// from the column right after them.
std::string Grammar::Label(std::int32_t column) const
{
    const auto set = qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(1));
    if (!set) RaiseRunNotReady("Training set");
    return set->GetLabel(column);
}

namespace {

// A label made a name that every language of the grammars takes: a labels
// row may hold anything ("mean radius", "\"income\"", "D.V.", "1960"). One
// pair of enclosing quotes goes, the rest is made a program name
// (qlm::programName: letters, digits and single underscores, none at the
// ends, VHDL takes no other; a "v" in front of a name that would not start
// with a letter).
std::string identifierOf(std::string label)
{
    // The size test keeps a lone quote character from counting as its own pair. Quotes that do not
    // match each other stay in and are left to programName.
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') && label.back() == label.front())
        label = label.substr(1, label.size() - 2);
    return qlm::programName(label);
}

// Text of the run file written inside a comment of the program: only
// letters, digits, blanks and ".,:;()+-=_" stay, every other character
// (a line end, a backslash that would continue the line, a character that
// closes a comment: "*/", "}", "-->", a placeholder's brace) becomes "_".
std::string commentText(std::string_view stored)
{
    std::string out;
    for (const char c : stored) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view(" .,:;()+-=_").find(c) != std::string_view::npos;
        out += kept ? c : '_';
    }
    return out;
}

// A script function of the run's set whose symbol or parameter list would go
// into the program as something other than a name is refused: the program
// never runs a run file's text.
void requireScriptNames(const TAL4objs::FunctionItem& item)
{
    if (qlm::isProgramName(item.symbol) && qlm::isParameterList(item.ParameterList)) return;
    qlm::raise(5, kSource,
               "Invalid procedure call or argument: the script function " + qlm::outsideText(item.Name, 60) +
                   " has a symbol or parameter list that is no name.");
}

}  // namespace

// The grammar's `names` element: the words no label may become (the
// language's reserved words and every name its program uses), whether the
// language tells names apart by case, and the longest name it takes. A
// grammar without one keeps its keywords apart, regardless of case, with
// no limit on length.
Grammar::NameRules Grammar::Names() const
{
    NameRules rules;
    const pugi::xml_node names = root().select_node("//grammar/names").node();
    if (!names) {
        for (const pugi::xpath_node& x : root().select_nodes("//grammar/keywords/keyword")) rules.reserved.push_back(textOf(x.node()));
        return rules;
    }
    // The reserved words are separated by white space of any kind, so the list may run over
    // several lines of the grammar.
    std::istringstream words(textOf(names));
    for (std::string w; words >> w;) rules.reserved.push_back(w);
    // Only the exact value "sensitive" turns case on; a missing attribute or another spelling
    // leaves names compared without case.
    rules.ignoreCase = std::string(names.attribute("case").value()) != "sensitive";
    const std::string length = trimSpaces(names.attribute("length").value());
    // 0 means no limit. A missing length and a negative one both end up there, while text that is
    // no number raises error 13.
    rules.length = length.empty() ? 0 : std::max(0, toWhole(length));
    return rules;
}

std::string Grammar::FileName() const
{
    // Without a names element the chain still works: pugixml's null node gives a null attribute
    // with an empty value, and the default name follows.
    const std::string name = trimSpaces(root().select_node("//grammar/names").node().attribute("file").value());
    return name.empty() ? std::string("evxModel") : name;
}

// The generated code declares each input's label as a constant and appends
// the dependent variable's to the model's name, so each is written as an
// identifier (identifierOf) within the language's length. The inputs' names
// differ from each other, from the model's name, from the grammar's
// reserved words and from the names the code itself uses (its input array,
// temporary variable and random constants), compared as the language
// compares names: a name already taken gets "_" and its column's number.
std::vector<std::string> Grammar::CodeLabels() const
{
    // Everything a label must not collide with is gathered in taken first. The dependent name is
    // built next, because the model's full name depends on it, and the input names come last.
    const std::int32_t terminals = TerminalCount();
    const NameRules rules = Names();
    std::vector<std::string> taken = rules.reserved;
    // The input array's name is the leading identifier of the variable format: "d[%d]" gives "d",
    // since the loop stops at the bracket.
    const std::string variable = ElementText("variable", 0);
    std::string array;
    for (const char c : variable) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
        array += c;
    }
    taken.push_back(array.empty() ? std::string("d") : array);
    try {
        // TempVariable raises when the grammar has no tempvar element. Here that only means there
        // is no such name to reserve, so the exception is dropped.
        taken.push_back(TempVariable().name);
    } catch (...) {
    }
    const std::string model = "evxModel";
    taken.push_back(model);
    // Cuts a name to the room given but keeps at least one character. Without a length limit the
    // room is ignored.
    auto fit = [&](const std::string& name, std::size_t room) {
        return rules.length > 0 ? name.substr(0, std::max<std::size_t>(1, room)) : name;
    };
    const std::size_t limit = static_cast<std::size_t>(rules.length);
    // the model is named evxModel and the dependent variable's name
    const std::string dependent = fit(identifierOf(Label(terminals)), limit > model.size() ? limit - model.size() : 1);
    taken.push_back(model + dependent);
    auto same = [&](const std::string& a, const std::string& b) {
        if (!rules.ignoreCase) return a == b;
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    // the random constants' names: the format's text with digits for each %d
    std::string constants = ElementText("randomconstant", 0);
    if (constants.empty()) constants = "G%dC%d";
    // Matches a whole name against the random constants' format. With "G%dC%d", "G1C12" matches:
    // G, the digits 1, C, the digits 12, then the end. "G1C" does not, because each %d needs at
    // least one digit. When the language ignores case, "g1c12" matches too.
    auto constantName = [&](const std::string& n) {
        std::size_t at = 0;
        for (std::size_t f = 0; f < constants.size(); ++f) {
            if (constants.compare(f, 2, "%d") == 0) {
                const std::size_t from = at;
                while (at < n.size() && std::isdigit(static_cast<unsigned char>(n[at]))) ++at;
                if (at == from) return false;
                // Steps over the d of %d; the loop's own increment steps over the percent sign's
                // place.
                ++f;
            } else if (at >= n.size() || !same(std::string(1, constants[f]), std::string(1, n[at++]))) {
                return false;
            }
        }
        // Characters left over after the format mean that the name only begins like a constant, so
        // it may be used.
        return at == n.size();
    };
    auto used = [&](const std::string& n) {
        return constantName(n) || std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return same(t, n); });
    };
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < terminals; ++i) {
        const std::string stem = fit(identifierOf(Label(i)), limit);
        std::string name = stem, suffix;
        while (used(name)) {
            // The suffix grows each round, so a second collision cannot produce the same name
            // again, and the stem gives way to it. With a limit of 6, the stem "price" in column 3
            // becomes "pric_3" and, if that is taken as well, "pr_3_3".
            suffix += "_" + std::to_string(i);
            name = fit(stem, limit > suffix.size() ? limit - suffix.size() : 1) + suffix;
        }
        // Added at once so that later columns are kept apart from this one.
        taken.push_back(name);
        names.push_back(name);
    }
    // The dependent name always goes last, at the index equal to the number of inputs.
    // GenerateCode reads it with back(), and BodyCode may reach it by index.
    names.push_back(dependent);
    return names;
}

// ---- text helpers ---------------------------------------------------------------

std::string Grammar::ReplaceAll(std::string text, const std::string& find, const std::string& replacement)
{
    // An empty search text would match everywhere without advancing. The text is passed over once
    // and replacements are not searched again, so a replacement may contain the text sought, as
    // when evxModel becomes evxModel plus a label. It also means that collapsing double blanks
    // once turns three blanks into two.
    if (find.empty()) return text;
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = text.find(find, start);
        if (p == std::string::npos) break;
        out.append(text, start, p - start);
        out += replacement;
        start = p + find.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

// The separator goes before each item, the first included: a and b joined with a comma give
// ",a,b". The helper and prototype sections thus begin with line ends, which sets them off from
// what precedes them.
std::string Grammar::JoinItems(const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (const auto& i : items) out += separator + i;
    return out;
}

// Replaces each {Namespace#Element} that names a parameter of the run. Placeholders the run does
// not know stay in the text, and without a parameter collection the text comes back unchanged.
std::string Grammar::SubstituteRunParameters(std::string text) const
{
    const auto parameters = run_ ? run_->Parameters() : nullptr;
    if (!parameters) return text;
    for (parameters->MoveFirst(); !parameters->IsEOF(); parameters->MoveNext()) {
        const TALInterfaces::DictionaryKey key = parameters->Key();
        const std::string placeholder = "{" + key.Namespace + "#" + key.Element + "}";
        // Settings the text does not mention are passed over before the check below, so an odd
        // value elsewhere in the run does not stop the generation.
        if (text.find(placeholder) == std::string::npos) continue;
        const qlm::Variant value = parameters->Value().Value;
        std::string replacement = value.toText();
        // A setting goes into the code as a number or a name, never as other
        // text of the run file.
        if (!qlm::number::isNumeric(replacement) && !qlm::isProgramName(replacement))
            qlm::raise(5, kSource,
                       "Invalid procedure call or argument: the setting " + key.Namespace + "#" + key.Element +
                           " of the run is no number: '" + qlm::outsideText(replacement, 60) + "'");
        // Only the element Threshold, in whichever namespace, is reformatted when it is whole;
        // other settings go in as stored, so 5 stays 5.
        if (key.Element == "Threshold" && Helpers::IsWholeNumber(replacement))
            replacement = Helpers::OneDecimal(value.toDouble());
        text = ReplaceAll(std::move(text), placeholder, replacement);
    }
    return text;
}

// With the format "d[%d]" and three inputs the loop builds "d[0], d[1], d[2], ". Trimming the last
// blank exposes the last comma, which is then removed. No format or no inputs gives an empty
// string.
std::string Grammar::CommaSeparatedInputs() const
{
    const std::string format = ElementText("variable", 0);
    if (format.empty()) return {};
    std::string out;
    const std::int32_t n = TerminalCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int64_t args[] = {i};
        const auto text = TAL4Parser::formatIntegers(format + ", ", args);
        if (!text) qlm::raise(5, kSource, "Invalid procedure call or argument: the variable format");
        out += *text;
    }
    out = trimSpaces(out);
    if (!out.empty() && out.back() == ',') out.pop_back();
    return out;
}

// ---- sections around the body -------------------------------------------------

std::string Grammar::VariantText(const std::string& name, bool required, const std::string& missingName,
                                 bool substituteWhenYes, const std::string* tempName) const
{
    const pugi::xml_node first = FindElement(name);
    if (!first) {
        if (required) RaiseNodeMissing(missingName);
        return {};
    }
    const std::string key = CategoryKey();
    std::string fallback, match;
    bool matched = false;
    // The temporary variable's name goes in first. Run settings are substituted only when the
    // caller allows it and the element's second attribute is exactly "yes".
    auto take = [&](const pugi::xml_node& n) {
        std::string text = textOf(n);
        if (tempName) text = ReplaceAll(std::move(text), "{tempvarname}", *tempName);
        const pugi::xml_attribute yes = attributeAt(n, 1);
        if (substituteWhenYes && yes && std::string(yes.value()) == "yes") text = SubstituteRunParameters(text);
        return text;
    };
    // The walk stops at the variant for the category, so a default is read only if it stands
    // before that variant or if there is no such variant. Each sibling passed on the way must have
    // a first attribute, or keyOf raises.
    for (pugi::xml_node n = first; n; n = nextElement(n)) {
        const std::string k = keyOf(n);
        if (k == "default") fallback = take(n);
        if (k == key) {
            match = take(n);
            matched = true;
            break;
        }
    }
    // An empty match does not blank the section; the default met before it is used instead.
    return matched && !match.empty() ? match : fallback;
}

// Run settings are not substituted in the header or subheader here, because GenerateCode does so
// for every slot at the end.
std::string Grammar::HeaderText() const { return VariantText("header", true, "header", false, nullptr); }
std::string Grammar::SubheaderText() const { return VariantText("subheader", false, {}, false, nullptr); }

std::string Grammar::FooterText() const
{
    const std::string name = TempVariable().name;
    return VariantText("footer", true, "footer", true, &name);
}

Grammar::TempVar Grammar::TempVariable() const
{
    const pugi::xml_node first = FindElement("tempvar");
    if (!first) RaiseNodeMissing("tempvars");
    const std::string key = CategoryKey();
    TempVar fallback, taken;
    // The element's text is the declaration, the third attribute is the variable's name, and the
    // second is kept to tell whether a variant is filled in.
    auto read = [](const pugi::xml_node& n) {
        const pugi::xml_attribute second = attributeAt(n, 1), third = attributeAt(n, 2);
        return TempVar{textOf(n), third ? third.value() : "", second ? second.value() : ""};
    };
    for (pugi::xml_node n = first; n; n = nextElement(n)) {
        const std::string k = keyOf(n);
        if (k == "default") fallback = read(n);
        if (k == key) {
            taken = read(n);
            break;
        }
    }
    // The second attribute decides: a matching variant in which it is empty counts as no match,
    // and the default is returned even though the category was found.
    return taken.second.empty() ? fallback : taken;
}

// Returns one declaration per input and hands the number of the first one back through firstIndex.
// BodyCode needs that number to turn the indices in the parsed code back into columns.
std::string Grammar::ConstantsText(std::int32_t& firstIndex) const
{
    const pugi::xml_node parent = FindElement("constants");
    if (!parent) RaiseNodeMissing("constant");
    const std::string key = CategoryKey();
    std::string fallback, match;
    std::int32_t fallbackIndex = 0, matchIndex = 0;
    bool matched = false;
    auto read = [&](const pugi::xml_node& n, std::string& text, std::int32_t& index) {
        text = textOf(n);
        // Here the second attribute asks for run settings and the third holds the first index,
        // which has to be a whole number for each variant that is read.
        const pugi::xml_attribute yes = attributeAt(n, 1), start = attributeAt(n, 2);
        if (yes && std::string(yes.value()) == "yes") text = SubstituteRunParameters(text);
        index = toWhole(start ? start.value() : "");
    };
    for (pugi::xml_node n = firstElementChild(parent); n; n = nextElement(n)) {
        const std::string k = keyOf(n);
        if (k == "default") read(n, fallback, fallbackIndex);
        if (k == key) {
            read(n, match, matchIndex);
            matched = true;
            break;
        }
    }
    std::string templ = fallback;
    firstIndex = fallbackIndex;
    if (matched) {
        // The index comes from the matching variant even when its text is empty and the default's
        // template is used with it.
        firstIndex = matchIndex;
        if (!match.empty()) templ = match;
    }
    std::string out;
    const std::int32_t n = TerminalCount();
    const std::vector<std::string> names = CodeLabels();
    for (std::int32_t j = 0; j < n; ++j) {
        // Only the inputs are written; the dependent name at the end of names is not used. With a
        // first index of 1 and three inputs the indices are 1, 2 and 3, added in 64 bits so that a
        // large first index cannot overflow.
        std::string line = ReplaceAll(templ, "{labelname}", names[static_cast<std::size_t>(j)]);
        out += ReplaceAll(std::move(line), "{labelindex}", std::to_string(static_cast<std::int64_t>(firstIndex) + j));
    }
    return out;
}

// The list has one "name = value" per line, each ended by CRLF. Each line is rewritten with the
// grammar's template, taken from the first randomconst of the run's category or else from the
// first default.
std::string Grammar::RandomConstantsText(const std::string& list) const
{
    const std::string key = CategoryKey();
    pugi::xml_node element, fallback;
    for (const pugi::xpath_node& x : root().select_nodes("//grammar/randomconstants/randomconst")) {
        const std::string type = x.node().attribute("type").value();
        if (!element && type == key) element = x.node();
        if (!fallback && type == "default") fallback = x.node();
    }
    if (!element) element = fallback;
    std::string templ, zero, one;
    if (element) {
        templ = textOf(element);
        // Only an element with at least four attributes has its own words for zero and one, in
        // third and fourth place; otherwise numbers are written as literals.
        if (attributeCount(element) >= 4) {
            zero = attributeAt(element, 2).value();
            one = attributeAt(element, 3).value();
        }
    }
    // The lines are joined again below, so the template's own line ends would double them.
    templ = ReplaceAll(templ, "{CRLF}", "");
    std::vector<std::string> segments = split(list, kCrLf);
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const std::string& s = segments[i];
        // Without an equals sign the whole line is taken as the name and the value stays empty.
        const std::size_t eq = s.find('=');
        const std::string name = trimSpaces(s.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : trimSpaces(s.substr(eq + 1));
        // Turns a decimal comma into a point: 0,5 becomes 0.5.
        value = ReplaceAll(value, ",", ".");
        std::string line = ReplaceAll(templ, "{labelname}", name);
        if (zero.empty() || one.empty()) {
            // a whole number gets a point (2 -> 2.0); 1e-05 is no whole number and keeps its value
            if (Category() != gcBoolean) value = Helpers::FloatingLiteral(value);
            line = ReplaceAll(line, "{labelindex}", value);
        } else {
            // Just the texts 0, -0 and 1 are exchanged for the grammar's words; other values are
            // written as they are.
            line = ReplaceAll(line, "{labelindex}", value == "0" || value == "-0" ? zero : value == "1" ? one : value);
        }
        segments[i] = line;
    }
    // a template that stops the section's line end stops each constant's too:
    // the constants stay on the line of what follows them
    const std::string between = templ.find("{SUPPRESS_CRLF}") == std::string::npos ? kCrLf : std::string();
    std::string out;
    // The last segment was left untouched and is empty when the list ends with CRLF, so joining
    // puts a line end after the last constant too.
    for (std::size_t i = 0; i < segments.size(); ++i) out += (i ? between : "") + segments[i];
    return out;
}

std::string Grammar::HelperCode(const std::string& symbol) const
{
    // The first helper whose key equals the symbol wins. The walk starts at the first helper found
    // in the grammar and goes on through its sibling elements, each of which needs a key.
    for (pugi::xml_node n = FindElement("helper"); n; n = nextElement(n))
        if (keyOf(n) == symbol) return textOf(n);
    return {};
}

std::string Grammar::HelperPrototype(const std::string& symbol) const
{
    for (const pugi::xpath_node& x : root().select_nodes("//grammar/helpers/helper")) {
        // Unlike HelperCode, this looks for the attribute named replaces. The prototype is the
        // second attribute by position, and the first matching helper decides even if it has none.
        const pugi::xml_attribute replaces = x.node().attribute("replaces");
        if (replaces && symbol == replaces.value())
            return attributeCount(x.node()) > 1 ? attributeAt(x.node(), 1).value() : std::string();
    }
    return {};
}

std::string Grammar::FunctionComment(int kind, const std::string& symbol, const std::string& parameters) const
{
    const pugi::xpath_node x = root().select_node(kind == 0 ? "//grammar/ddfcomment" : "//grammar/udfcomment");
    if (!x) return {};
    // The symbol and the parameter list come from the run, so both pass through commentText and
    // cannot close the comment or bring in a placeholder.
    std::string text = ReplaceAll(textOf(x.node()), "{FUNCTION_SYMBOL}", commentText(symbol));
    text = ReplaceAll(std::move(text), "{LANGUAGE}", Language());
    return ReplaceAll(std::move(text), "{PARAMETER_LIST}", commentText(parameters));
}

void Grammar::CollectFunctionHelpers(bool onlyUsed, std::vector<std::string>& helpers,
                                     std::vector<std::string>& prototypes, std::vector<std::string>& ddfs,
                                     std::vector<std::string>& udfs) const
{
    const std::string linking = LinkingSymbol();
    TAL4objs::Model& model = CurrentModel();
    const bool javascript = Language() == "Javascript";
    // the symbols of the expressed parts, as Model::Contains compares them, read once
    std::vector<std::string> used;
    if (onlyUsed) model.UsedSymbols(&used, nullptr, nullptr);
    const std::set<std::string> usedSymbols(used.begin(), used.end());
    for (const TAL4objs::FunctionItem& item : run_->FunctionSet()->FunctionItems()) {
        // The linking function is left out because LinkingHelpers supplies its code; taking it
        // here as well would define it twice.
        if (!item.Checked || item.symbol == linking) continue;
        if (onlyUsed && !usedSymbols.count(item.symbol)) continue;
        std::string helper;
        switch (item.ItemType) {
        case TAL4objs::ftNative: helper = HelperCode(item.symbol); break;
        case TAL4objs::ftDDF:
            requireScriptNames(item);
            // Javascript gets the function itself, other languages just a comment about it. Line
            // feeds in the body become {CRLF}, which GenerateCode turns into the line ends of the
            // finished text.
            if (javascript)
                ddfs.push_back("function " + item.symbol + item.ParameterList + "{CRLF}" +
                               ReplaceAll(item.Body, "\n", "{CRLF}"));
            else
                ddfs.push_back(FunctionComment(0, item.symbol, item.ParameterList));
            continue;
        case TAL4objs::ftUDF:
            requireScriptNames(item);
            if (javascript)
                udfs.push_back("function " + item.symbol + "(){CRLF}" + ReplaceAll(item.Body, "\n", "{CRLF}"));
            else
                udfs.push_back(FunctionComment(1, item.symbol, item.ParameterList));
            continue;
        default: continue;
        }
        // Only native functions get this far, since the other cases continue with the next item.
        // Code and prototype are independent: either may be missing from the grammar.
        if (!helper.empty()) helpers.push_back(helper);
        const std::string prototype = HelperPrototype(item.symbol);
        if (!prototype.empty()) prototypes.push_back(prototype);
    }
}

void Grammar::LinkingHelpers(std::vector<std::string>& codes, std::vector<std::string>& prototypes) const
{
    const std::string linking = LinkingSymbol();
    // Every element whose first attribute equals the symbol is taken, not just the first, so a
    // grammar can spread a linking function over several pieces. The comparison respects case,
    // while LinkingFunctionElement ignores it.
    for (const pugi::xpath_node& x : root().select_nodes("//grammar/linkingFunctions/linkingFunction")) {
        const pugi::xml_attribute symbol = x.node().first_attribute();
        if (!symbol || linking != symbol.value()) continue;
        codes.push_back(textOf(x.node()));
        if (attributeCount(x.node()) > 1) prototypes.push_back(attributeAt(x.node(), 1).value());
    }
}

void Grammar::BasicFunctions(std::vector<std::string>& codes, std::vector<std::string>& prototypes) const
{
    for (const pugi::xpath_node& x : root().select_nodes("//grammar/basicFunctions/basicFunction")) {
        codes.push_back(textOf(x.node()));
        // These elements have no key and are written for each model, so their first attribute is
        // already the prototype.
        if (attributeCount(x.node()) >= 1) prototypes.push_back(attributeAt(x.node(), 0).value());
    }
}

std::string Grammar::PrototypesText(const std::vector<std::string>& helper, const std::vector<std::string>& linking,
                                    const std::vector<std::string>& basic)
{
    // The order is fixed: helpers, then linking functions, then basic functions. JoinItems puts a
    // line end before each one.
    std::vector<std::string> all = helper;
    all.insert(all.end(), linking.begin(), linking.end());
    all.insert(all.end(), basic.begin(), basic.end());
    return all.empty() ? std::string() : JoinItems(all, kCrLf);
}

// ---- the comment header -------------------------------------------------------------

std::string Grammar::CommentHeader() const
{
    // Goes through root(), so a missing document is reported here, before the run is touched.
    const std::string mark = Comment();
    const std::string lineEnd = Extension() == "pas" ? " }" + kCrLf : kCrLf;
    TAL4objs::Run& run = *run_;
    // Categories 1 and 3 use the CL texts and the rest the All texts. Whether the testing version
    // is chosen depends on data set 2, except in category 2, where IsTimeSeriesTesting decides.
    const std::int32_t category = run.ProblemCategory();
    std::string key;
    if (category == 1 || category == 3)
        key = run.ContainsSet(2) ? "Code.SourceCode.Blurb.CL.Testing" : "Code.SourceCode.Blurb.CL.NoTesting";
    else if (category == 2)
        key = Helpers::IsTimeSeriesTesting(run) ? "Code.SourceCode.Blurb.All.Testing"
                                                : "Code.SourceCode.Blurb.All.NoTesting";
    else
        key = run.ContainsSet(2) ? "Code.SourceCode.Blurb.All.Testing" : "Code.SourceCode.Blurb.All.NoTesting";
    const auto& config = LibraryConfiguration();
    if (!config) qlm::raise(91, kSource, "Object variable not set: no configuration");
    const auto settings = config->AppSettings();
    if (!settings) qlm::raise(91, kSource, "Object variable not set: no application settings");
    std::string text = mark + settings->item(key).toText();
    text = ReplaceAll(std::move(text), "{VERSION}", "4.0");
    text = ReplaceAll(std::move(text), "{DATE}",
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
    text = ReplaceAll(std::move(text), "{TRAINING_SAMPLES}",
                      commentText(Helpers::GetRunParameter("data#train_Samples", run).toText()));
    const auto parameters = run.Parameters();
    // The fitness function is named by the run's error type, which is first mapped to its
    // parsimony counterpart when the setting equals 1.
    const std::int32_t withParsimony = parameters->GetValue("set_ff#WithParsimony").Value.toInt32();
    TAL4Utilities::RunHelpers helpers;
    const std::int32_t id = withParsimony == 1 ? helpers.GetFitnessFunctionWithParsimony(run.ErrorType()) : run.ErrorType();
    text = ReplaceAll(std::move(text), "{FITNESS_NAME}", helpers.FitnessFunctionToString(id));
    TAL4objs::Model& model = CurrentModel();
    // An R-square of exactly -1 stands for one that is not defined, and a negative accuracy for
    // one that does not apply; both are written as words or dashes, not as numbers.
    auto rsquare = [](double v) { return v == -1.0 ? std::string("UNDEFINED") : numberText(v); };
    auto accuracy = [](double v) { return v >= 0 ? twoDecimals(v) : std::string("--"); };
    text = ReplaceAll(std::move(text), "{TRAINING_FITNESS}", numberText(model.TrainingFitness()));
    text = ReplaceAll(std::move(text), "{TRAINING_ACCURACY}", accuracy(model.TrainingAccuracy()));
    text = ReplaceAll(std::move(text), "{TRAINING_RSQUARE}", rsquare(model.TrainingRSquare()));
    if (run.ContainsSet(2)) {
        const char* samplesKey = category == 2 ? "set_gen#tsTestSamples" : "data#test_Samples";
        text = ReplaceAll(std::move(text), "{TESTING_SAMPLES}",
                          commentText(Helpers::GetRunParameter(samplesKey, run).toText()));
        // The run may have testing data that this model was not tested on. Dashes are then written
        // in place of the stored values.
        const bool tested = model.IsTested(2);
        text = ReplaceAll(std::move(text), "{TESTING_FITNESS}", tested ? numberText(model.TestingFitness()) : "--");
        text = ReplaceAll(std::move(text), "{TESTING_ACCURACY}", tested ? accuracy(model.TestingAccuracy()) : "--");
        text = ReplaceAll(std::move(text), "{TESTING_RSQUARE}", tested ? rsquare(model.TestingRSquare()) : "--");
    }
    // Each line of the header must be a comment of its own. For the extension pas, "A{CRLF}B"
    // after the mark becomes the mark, "A }", a line end, the mark and "B"; the last line has no
    // {CRLF}, so its closing brace is added separately.
    text = ReplaceAll(std::move(text), "{CRLF}", lineEnd + mark);
    if (Extension() == "pas") text += " }";
    return text;
}

// ---- the body ------------------------------------------------------------------------

std::int32_t Grammar::StartIndex() const
{
    // A start index is optional. A missing element, text that is no number, a value beyond 32 bits
    // and an exception all mean 0, so this method does not raise.
    try {
        const pugi::xpath_node x = root().select_node("//grammar/startindex");
        if (!x) return 0;
        const auto v = qlm::number::parseInteger(trimSpaces(textOf(x.node())));
        return v && *v >= INT32_MIN && *v <= INT32_MAX ? static_cast<std::int32_t>(*v) : 0;
    } catch (...) {
        return 0;
    }
}

// Type 1 gives "[2] " for n = 2, other types "(2) ". The blank at the end is part of the result;
// AggregatedGenes removes the surplus ones.
std::string Grammar::GeneIndex(std::int32_t brackets, std::int64_t n)
{
    return brackets == 1 ? "[" + std::to_string(n) + "] " : "(" + std::to_string(n) + ") ";
}

std::string Grammar::AssignmentPrefix() const
{
    std::string sign = ElementText("assignmentsign", -1);
    if (sign.empty()) sign = "=";
    return TempVariable().name + " " + sign + " ";
}

pugi::xml_node Grammar::LinkingFunctionElement() const
{
    const pugi::xml_node first = FindElement("function");
    if (!first) RaiseNodeMissing("function");
    const std::string linking = LinkingSymbol();
    // The symbol is the second attribute and is compared without case. Sibling elements with other
    // names are skipped. A null node means the grammar does not describe this linking function,
    // and both callers then return an empty text.
    for (pugi::xml_node n = first; n; n = nextElement(n)) {
        if (std::string(n.name()) != "function") continue;
        const pugi::xml_attribute symbol = attributeAt(n, 1);
        if (symbol && iequals(symbol.value(), linking)) return n;
    }
    return {};
}

std::string Grammar::LinkTemplate() const
{
    const pugi::xml_node n = LinkingFunctionElement();
    if (!n) return {};
    // The fourth attribute is the template. Only {symbol} and {tempvarname} are filled in here;
    // {member} stays for LinkGenes, which puts in a different gene on each line.
    std::string text = ReplaceAll(attributeAt(n, 3).value(), "{symbol}", attributeAt(n, 1).value());
    return ReplaceAll(std::move(text), "{tempvarname}", TempVariable().name);
}

// Builds one expression over all genes by nesting the template: what has been built so far takes
// the place of {tempvarname} and the next gene that of {member}. With the name g, square brackets,
// the template "{tempvarname} + {member}" and three genes, the result is "g[0] + g[1] + g[2]" once
// the blanks are tidied. One gene needs no template.
std::string Grammar::AggregatedGenes() const
{
    const pugi::xml_node n = LinkingFunctionElement();
    if (!n) return {};
    const std::string name = TempVariable().name;
    const std::int32_t brackets = WholeNumber("parenstype");
    const std::int32_t genes = CurrentModel().Genes();
    if (genes <= 0) return {};
    if (genes == 1) return trimSpaces(name + GeneIndex(brackets, 0));
    const std::string templ = ReplaceAll(attributeAt(n, 3).value(), "{symbol}", attributeAt(n, 1).value());
    std::string previous;
    for (std::int32_t o = 0; o <= genes - 2; ++o) {
        std::string step = ReplaceAll(templ, "{tempvarname}", o == 0 ? name + GeneIndex(brackets, 0) : previous);
        previous = ReplaceAll(std::move(step), "{member}", name + GeneIndex(brackets, o + 1));
    }
    // Removes the blanks that GeneIndex leaves behind, and the order matters. "max(g[0] , g[1] )"
    // first loses the blank before the parenthesis, then " ," becomes ", " and leaves two blanks
    // after the comma, and the last step takes one away: "max(g[0], g[1])".
    previous = ReplaceAll(std::move(previous), "  ", " ");
    previous = ReplaceAll(std::move(previous), " )", ")");
    previous = ReplaceAll(std::move(previous), ") )", "))");
    previous = ReplaceAll(std::move(previous), " ,", ", ");
    previous = ReplaceAll(std::move(previous), ", ", ",");
    return trimSpaces(previous);
}

std::string Grammar::BodyCode(bool labels, std::int32_t firstConstantIndex) const
{
    const std::int32_t brackets = WholeNumber("parenstype");
    const std::int32_t start = StartIndex();
    const qlm::Variant useUdfsValue = Helpers::GetRunParameter("UDF#UseUDFs", *run_);
    // User-defined functions are on only for the text "1"; a missing setting or another value
    // leaves them off.
    const bool useUDFs = !useUdfsValue.isEmpty() && useUdfsValue.toText() == "1";
    TAL4objs::Model& model = CurrentModel();
    const std::int32_t head = model.Head(), genes = model.Genes(), terminals = TerminalCount();
    const bool constantsReady = model.RandomConstantsReady();
    const auto set = run_->FunctionSet();
    // The parser takes the function sets as XML text. A null node becomes an empty string.
    auto print = [](const pugi::xml_node& n) {
        std::ostringstream out;
        if (n) n.print(out, "", pugi::format_raw);
        return out.str();
    };
    const std::string functionSet = print(set->DynamicSet()), udfs = print(set->StaticSet());
    std::vector<std::int32_t> chromosome;
    std::int32_t category = 0;
    const std::int32_t algorithm = run_->Algorithm();
    // The algorithm decides in which form the model hands over its genes. The problem category is
    // passed on for the basic algorithms only and stays 0 for those with random constants; for an
    // algorithm outside these four the body is empty.
    if (algorithm == TAL4objs::atBasic || algorithm == TAL4objs::atBasicWithDefFunctions) {
        model.GetModel(chromosome);
        category = run_->ProblemCategory();
    } else if (algorithm == TAL4objs::atBasicRand || algorithm == TAL4objs::atBasicRandWithDefFunctions) {
        model.GetModelDCTransposedAndRemoved(chromosome);
    } else {
        return {};
    }
    const auto generator = qlm::createObjectAs<TAL4Parser::IGenerator>("TAL4Parser.Generator");
    if (!generator) qlm::raise(429, kSource, "ActiveX component can't create object: TAL4Parser.Generator");
    std::optional<std::string> lines;
    const std::int32_t status =
        generator->Parse2(chromosome, path_, brackets == 1 ? TAL4Parser::Rect : TAL4Parser::Round, start, category,
                          head, genes, terminals, constantsReady, useUDFs, functionSet, udfs, lines);
    if (status != TAL4Parser::S_OK) {
        const std::string d = generator->ErrorDescription();
        qlm::raise(status, "TAL4Parser.Generator", d.empty() ? "Method 'Parse2' of object 'IGenerator' failed" : d);
    }
    std::string text = lines.value_or(std::string());
    if (labels) {
        // Every index at once: a name is never read again as an index.
        const std::string open = brackets == 1 ? "d[" : "d(", close = brackets == 1 ? "]" : ")";
        const std::vector<std::string> names = CodeLabels();
        std::string named;
        for (std::size_t p = 0; p < text.size();) {
            if (text.compare(p, open.size(), open) == 0) {
                std::size_t q = p + open.size();
                while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]))) ++q;
                if (q > p + open.size() && text.compare(q, close.size(), close) == 0) {
                    // Example with square brackets, a first index of 1 and the names age and
                    // income: "d[1]+d[2]" becomes "d[age]+d[income]", as 1 - 1 selects names[0]
                    // and 2 - 1 selects names[1]. An index equal to the number of inputs selects
                    // the dependent name, and one outside the names is copied unchanged.
                    const std::int64_t i = std::stoll(text.substr(p + open.size(), q - p - open.size())) - firstConstantIndex;
                    if (i >= 0 && i <= terminals) {
                        named += open + names[static_cast<std::size_t>(i)] + close;
                        p = q + close.size();
                        continue;
                    }
                }
            }
            // No index starts here, so a single character is copied and the scan tries again at
            // the next one.
            named += text[p++];
        }
        text = std::move(named);
    }
    return text;
}

std::string Grammar::LinkGenes(const std::string& lines, const std::string& prefix, const std::string& link,
                               std::int32_t indent) const
{
    std::string linkingTypeText = trimSpaces(ElementText("linkingtype", -1));
    // Type 0 accumulates the genes in one variable, type 1 gives each gene its own element; with
    // another number the lines stay as they are.
    const std::int32_t linkingType = linkingTypeText.empty() ? 0 : toWhole(linkingTypeText);
    const std::string endLine = ElementText("endline", -1);
    std::string sign = ElementText("assignmentsign", -1);
    if (sign.empty()) sign = "=";
    const std::int32_t brackets = WholeNumber("parenstype");
    const std::string tabs(static_cast<std::size_t>(indent < 0 ? 0 : indent), '\t');
    const std::string name = TempVariable().name;
    std::vector<std::string> segments = split(lines, kCrLf);
    // The parser's text has one line per gene, each ended by CRLF, so the last part is no gene. In
    // type 0, with the prefix "t = ", the link "t = t + {member}" and the genes a and b, the lines
    // become "t = a" and "t = t + b". In type 1 each gene is assigned to the element with its own
    // number.
    for (std::size_t b = 0; b + 1 < segments.size(); ++b) {
        if (linkingType == 0) {
            segments[b] = b == 0 ? tabs + prefix + segments[b]
                                 : tabs + trimSpaces(ReplaceAll(link, "{member}", segments[b]));
        } else if (linkingType == 1) {
            segments[b] = tabs + name + GeneIndex(brackets, static_cast<std::int64_t>(b)) + " " + sign + " " + segments[b];
        }
    }
    std::string out;
    // The grammar's endline text replaces the CRLF between the parts. Because of the empty last
    // part it also follows the last gene.
    for (std::size_t i = 0; i < segments.size(); ++i) out += (i ? endLine : "") + segments[i];
    return out;
}

// ---- assembly -----------------------------------------------------------------------

std::string Grammar::GenerateCode(bool labels, bool comments)
{
    std::string header;
    if (comments) header = CommentHeader();
    CheckReady();
    const std::int32_t indent = WholeNumber("indent");
    const std::string tabs(static_cast<std::size_t>(indent < 0 ? 0 : indent), '\t');
    // Slot numbers follow the order of kNames below, and a section moved in one place must be
    // moved in the other. Where a section ends up in the output is decided later, by the grammar's
    // order element.
    std::vector<std::string> slot(15);
    slot[0] = header + "{CRLF}{CRLF}" + ElementText("open", -1);
    slot[14] = ElementText("close", -1);
    slot[2] = HeaderText();
    slot[3] = SubheaderText();
    slot[8] = FooterText();

    TAL4objs::Model& model = CurrentModel();
    std::vector<std::string> helpers, helperPrototypes, ddfs, udfs;
    // For models with application version 3 all checked functions are written; for other versions
    // only those the model uses.
    CollectFunctionHelpers(model.AppVersion() != 3, helpers, helperPrototypes, ddfs, udfs);
    slot[9] = JoinItems(helpers, kCrLf + kCrLf);
    slot[10] = JoinItems(ddfs, kCrLf + kCrLf);
    slot[11] = JoinItems(udfs, kCrLf + kCrLf);
    std::vector<std::string> linkCodes, linkPrototypes, basicCodes, basicPrototypes;
    LinkingHelpers(linkCodes, linkPrototypes);
    slot[12] = JoinItems(linkCodes, kCrLf + kCrLf);
    BasicFunctions(basicCodes, basicPrototypes);
    slot[13] = JoinItems(basicCodes, kCrLf + kCrLf);
    slot[1] = PrototypesText(helperPrototypes, linkPrototypes, basicPrototypes);

    std::int32_t firstConstantIndex = 0;
    // Must run before BodyCode, because ConstantsText sets firstConstantIndex, which BodyCode
    // subtracts from each index. The model's name is extended in the open, header, subheader and
    // footer slots only. Without labels the constants slot stays empty.
    if (labels) {
        const std::string label = CodeLabels().back();
        for (int s : {0, 2, 3, 8}) slot[s] = ReplaceAll(slot[s], "evxModel", "evxModel" + label);
        slot[5] = ConstantsText(firstConstantIndex);
    }
    const std::int32_t algorithm = run_->Algorithm();
    if ((algorithm == TAL4objs::atBasicRand || algorithm == TAL4objs::atBasicRandWithDefFunctions) &&
        model.RandomConstantsReady()) {
        std::string format = ElementText("randomconstant", 0);
        // The same default as in CodeLabels, so that the names kept free there are the ones
        // written here.
        if (format.empty()) format = "G%dC%d";
        // only whole-number conversions may come from the grammar; the value is the model's own
        if (!TAL4Parser::formatIntegers(format, std::vector<std::int64_t>{0, 0}))
            qlm::raise(5, kSource, "Invalid procedure call or argument: the random-constant format");
        // The equals sign added to the format is the one at which RandomConstantsText separates
        // name and value.
        slot[4] = RandomConstantsText(model.RandomConstantsToFormatString(format + " = %d"));
    }
    const TempVar temp = TempVariable();
    // The marker {NO_AUTO_INDENTATION} in a template turns the leading tabs off. It is still in
    // the text at this point and is removed with the other placeholders below.
    slot[6] = (temp.declaration.find("{NO_AUTO_INDENTATION}") == std::string::npos ? tabs : std::string()) +
              temp.declaration + kCrLf;
    // The grammar's own parts first, in this order: a part that is missing is
    // reported as such, whichever order a compiler evaluates arguments in
    // (the body's parse would fail on it with no description).
    const std::string link = LinkTemplate() + " ";
    const std::string prefix = AssignmentPrefix();
    slot[7] = LinkGenes(BodyCode(labels, firstConstantIndex), prefix, link, indent);
    // The footer may write the temporary variable's name in two ways: {tempvarname} was filled in
    // by FooterText, and this one is filled in here.
    slot[8] = ReplaceAll(slot[8], "#tempvarname#", temp.name);
    if (slot[8].find("{NO_AUTO_INDENTATION}") == std::string::npos) slot[8] = tabs + slot[8];

    const std::string inputs = CommaSeparatedInputs();
    const std::string aggregated = AggregatedGenes();
    const std::string lastGene = std::to_string(static_cast<std::int64_t>(model.Genes()) - 1);
    const std::string lastInput = std::to_string(static_cast<std::int64_t>(TerminalCount()) - 1);
    // Inserted text comes first and the character placeholders after it, so a {TAB} or {CRLF}
    // inside an inserted piece is resolved too. Run settings go last. {SUPPRESS_CRLF} is left
    // alone, because the layout below still needs it.
    for (std::string& s : slot) {
        s = ReplaceAll(std::move(s), "{COMMA_SEPARATED_INPUTS}", inputs);
        s = ReplaceAll(std::move(s), "{AGGREGATED_GENES}", aggregated);
        s = ReplaceAll(std::move(s), "{LAST_GENE_INDEX}", lastGene);
        s = ReplaceAll(std::move(s), "{LAST_INPUT_INDEX}", lastInput);
        s = ReplaceAll(std::move(s), "{TAB}", "\t");
        s = ReplaceAll(std::move(s), "{SPACE}", " ");
        s = ReplaceAll(std::move(s), "{CHARX}", "x");
        s = ReplaceAll(std::move(s), "{CRLF}", kCrLf);
        s = ReplaceAll(std::move(s), "{NO_AUTO_INDENTATION}", "");
        s = SubstituteRunParameters(std::move(s));
    }

    static const char* const kNames[15] = {"open",     "prototypes", "header",     "subheader",      "randomconstants",
                                           "constants", "temporaryvariable", "body", "footer",        "helpers",
                                           "ddf",      "udf",        "linkinghelpers", "basicfunctions", "close"};
    // Places count from 1, and -1 marks a section the grammar does not list, which is then left
    // out. An unknown name still uses up its place, and a section listed twice keeps its last one.
    std::vector<int> placeOf(15, -1);
    int k = 0;
    for (const pugi::xpath_node& x : root().select_nodes("//grammar/order/item")) {
        ++k;
        if (k > 15) qlm::raise(9, kSource, "Subscript out of range: more than fifteen sections in the order");
        const pugi::xml_attribute a = x.node().first_attribute();
        const std::string name = QString::fromStdString(a ? a.value() : "").toLower().toStdString();
        for (int s = 0; s < 15; ++s)
            if (name == kNames[s]) placeOf[s] = k;
    }
    // Sixteen entries so that the places 1 to 15 can be used directly as indices; entry 0 stays
    // unused.
    std::vector<std::string> places(16);
    std::vector<bool> used(16, false);
    for (int s = 0; s < 15; ++s)
        if (placeOf[s] > 0) {
            places[placeOf[s]] = slot[s];
            used[placeOf[s]] = true;
        }
    std::string text;
    for (int p = 1; p <= 15; ++p) {
        // Sections that are empty or only blanks do not get a line of their own, so leaving out
        // labels or comments does not open gaps.
        if (!used[p] || trimSpaces(places[p]).empty()) continue;
        if (places[p].find("{SUPPRESS_CRLF}") != std::string::npos)
            text += ReplaceAll(places[p], "{SUPPRESS_CRLF}", "");
        else
            text += places[p] + kCrLf;
    }
    // Without comments the open section starts with the two line ends put before it in slot 0.
    // When it is first in the order they would be blank lines at the top; two CRLFs are the four
    // characters erased.
    if (text.rfind(kCrLf + kCrLf, 0) == 0) text.erase(0, 4);
    const std::string three = kCrLf + kCrLf + kCrLf, two = kCrLf + kCrLf;
    // One pass does not shorten a long run fully: six line ends become four, then three, then two.
    // The loop repeats until at most one blank line is left between texts, with a cap on the
    // rounds.
    for (int round = 0; round < 10000 && text.find(three) != std::string::npos; ++round)
        text = ReplaceAll(std::move(text), three, two);
    return text;
}

// ---- HTML view --------------------------------------------------------------------------

bool Grammar::IsWordCharacter(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Grammar::ColourWord(const std::string& keyword, const std::string& line)
{
    if (keyword.empty()) return line;
    try {
        std::string out = line;
        std::size_t from = 0;
        // Should the cap on rounds be reached, the line is returned without colours, not with only
        // some of them.
        for (int count = 0;; ++count) {
            if (count >= 100000) return line;
            const std::size_t p = out.find(keyword, from);
            if (p == std::string::npos) return out;
            // The ends of the line count as a tab, which is no word character, so a keyword at the
            // start or end can still match.
            const unsigned char before = p == 0 ? '\t' : static_cast<unsigned char>(out[p - 1]);
            const std::size_t after = p + keyword.size();
            const unsigned char next = after >= out.size() ? '\t' : static_cast<unsigned char>(out[after]);
            if (!IsWordCharacter(before) && !IsWordCharacter(next)) {
                const std::string open = "<font color='#0000ff'>", close = "</font>";
                out = out.substr(0, p) + open + keyword + close + out.substr(after);
                // Continues behind the inserted markup; searching from p would find the same
                // keyword again inside its own tags.
                from = p + open.size() + keyword.size() + close.size();
            } else {
                // An occurrence inside a longer word, such as "if" in "xif", is skipped. The extra
                // step loses nothing for a keyword that ends in a letter or digit, as a match
                // starting right behind it would have that character before it.
                from = p + keyword.size() + 1;
            }
        }
    } catch (...) {
        return line;
    }
}

std::string Grammar::ColourKeywords(const std::vector<std::string>& keywords, const std::string& line) const
{
    std::string out = line;
    // The keywords are applied one after another, each to the line as the earlier ones left it, so
    // their order in the grammar matters. A line that is one keyword and tabs is wrapped whole,
    // with its tabs already turned into hard blanks.
    for (const std::string& k : keywords) {
        if (ReplaceAll(out, "\t", "") == k)
            out = "<font color='#0000ff'>" + ReplaceAll(out, "\t", "&nbsp;&nbsp;&nbsp;&nbsp;") + "</font>" +
                  "<font color='#000000'>";
        else
            out = ColourWord(k, out);
    }
    return out;
}

std::string Grammar::CodeToHtml(const std::string& code) const
{
    std::vector<std::string> keywords;
    for (const pugi::xpath_node& x : root().select_nodes("//grammar/keywords/keyword")) keywords.push_back(textOf(x.node()));
    const std::string mark = Comment();
    const std::string tab4 = "&nbsp;&nbsp;&nbsp;&nbsp;";
    std::vector<std::string> lines = split(code, kCrLf);
    for (std::string& line : lines) {
        // The ampersand must go first, or the entities written for the angle brackets would be
        // escaped a second time.
        line = ReplaceAll(std::move(line), "&", "&amp;");
        line = ReplaceAll(std::move(line), "<", "&lt;");
        line = ReplaceAll(std::move(line), ">", "&gt;");
        // A line falls into one of three cases: without the comment mark it is all code, with the
        // mark in front it is all comment, and otherwise it is divided near the mark and only the
        // first piece gets keyword colours.
        const std::size_t at = mark.empty() ? std::string::npos : line.find(mark);
        if (!mark.empty() && at == std::string::npos) {
            line = ReplaceAll(ColourKeywords(keywords, line), "\t", tab4);
            continue;
        }
        const std::string t = trimSpaces(line);
        // trimSpaces leaves tabs in place, so a comment indented by a single tab is recognised by
        // the second test, which looks for the mark at position 1.
        const bool commentFirst = mark.empty() || t.rfind(mark, 0) == 0 ||
                                  (line.size() > 1 && line.compare(1, mark.size(), mark) == 0);
        if (!commentFirst) {
            // the character just before the mark goes with the comment
            const std::size_t cut = at + 1 > mark.size() ? at + 1 - mark.size() : 0;
            // In "x = 1;", a blank and a two-character mark, the mark is at 7, so cut is 7 + 1 - 2
            // = 6: the code is "x = 1;" and the blank goes with the comment. For a mark of one
            // character the cut falls on the mark itself.
            const std::string codePart = line.substr(0, cut), commentPart = line.substr(cut);
            line = ReplaceAll(ColourKeywords(keywords, codePart), "\t", tab4) + "<font color='#009900'>" + commentPart +
                   "</font>";
        } else {
            line = ReplaceAll(std::move(line), "\t", tab4);
            // Browsers collapse runs of ordinary blanks, so pairs become hard blanks to keep the
            // comment's layout.
            line = ReplaceAll(std::move(line), "  ", "&nbsp;&nbsp;");
            line = "<font color='#009900'>" + line + "</font>";
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "<br>" : "") + lines[i];
    return "<font size='2' face='courier'>" + out + "</font>";
}

}  // namespace TAL4CodeGen
