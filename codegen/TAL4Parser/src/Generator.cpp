/*
 * Turns a chromosome into source text, one expression per gene, each followed by a line end. Both
 * entry points build one table in the fixed order functions, user-defined functions, terminals;
 * Parse2 fills it from XML text and Parse from an SQLite run file. A Writer then maps the codes to
 * 1-based table numbers, splits a gene into levels and writes the texts from the deepest level up,
 * using the grammar's templates and formats. Problems found on the way are thrown as Failure and
 * become status codes at the entry points.
 */
#include "TAL4Parser/Generator.h"

#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/ProgramName.h"

#include <pugixml.hpp>
#include <sqlite3.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace TAL4Parser {
namespace {

// The kind of a function comes as a number from the run file or the function set. A native
// function is written from its template, a dynamic one as a call of its symbol with arguments, a
// user-defined one as a call without any. kTerminal marks input variables, which the Writer tells
// by their place in the table and not by this value.
constexpr std::int32_t kNative = 0;
constexpr std::int32_t kDynamic = 1;
constexpr std::int32_t kUserDefined = 2;
constexpr std::int32_t kTerminal = 1000;
constexpr std::int32_t kConstantBase = -50000;
// A mapped position whose code names nothing.
constexpr std::int64_t kUnmapped = std::numeric_limits<std::int64_t>::min();

// The position in the table matters: entry i gets number i + 1, and the Writer sorts numbers into
// functions, user-defined functions and terminals by range. code is what the chromosome holds.
struct Entry {
    std::string symbol;
    std::string pattern;  // native functions: the grammar's template
    std::int32_t code = 0;
    std::int32_t arity = 0;
    std::int32_t kind = kNative;
};

// Thrown by the helpers and turned into a status by Parse and Parse2. An empty description leaves
// the error text as it is.
struct Failure {
    std::int32_t status;
    std::string description = {};
};

// The longest code a model may have, all genes together. A template that
// repeats an argument (x0 * x0) doubles its text at every level of a gene,
// so a deep gene of such functions would otherwise outgrow the memory.
constexpr std::size_t kMaxCodeBytes = std::size_t{64} << 20;

[[noreturn]] void tooLong(std::int32_t gene)
{
    throw Failure{E_OUTOFMEMORY, "The code of gene " + std::to_string(gene + 1) + " would be longer than " +
                                     std::to_string(kMaxCodeBytes >> 20) + " MB."};
}

// Accepts a text only when all of it is a number: an empty text, "12 " and "+5" are refused. On
// false, out may still have changed, as "12a" stores 12 before the rest is noticed.
bool parseInt(std::string_view text, std::int32_t& out)
{
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && !text.empty();
}

// The attribute at a position (0-based, document order); null when absent.
pugi::xml_attribute attributeAt(const pugi::xml_node& node, int position)
{
    int i = 0;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute(), ++i)
        if (i == position) return a;
    return {};
}

// Skips comments and text between elements but does not look at names, so a sibling of another
// name is read as an item too.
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

// The grammar's side of one call: the document and the two formats.
struct GrammarFile {
    pugi::xml_document doc;
    std::string variableFormat;
    std::string constantFormat;

    std::unordered_map<std::string, std::string> templates;  // idx text -> the first element's text

    // The text of the function element whose idx attribute reads `idx`.
    // Compared, never spliced into XPath.
    bool functionTemplate(const std::string& idx, std::string& out) const
    {
        // The key is text, so "07" and "7" are different. Parse2 asks with the attribute as
        // written, Parse with its number turned into text.
        const auto it = templates.find(idx);
        if (it == templates.end()) return false;
        out = it->second;
        return true;
    }
};

std::string firstAttributeOf(const pugi::xml_document& doc, const char* xpath)
{
    const pugi::xpath_node x = doc.select_node(xpath);
    if (!x) return {};
    const pugi::xml_attribute a = x.node().first_attribute();
    return a ? a.value() : std::string();
}

// Loads the grammar file; throws Failure with E_INVALID_RUN_FILE when it does not load.
void loadGrammar(GrammarFile& g, const std::string& path, ParensEnum parens, std::string& description)
{
    // No entity of a document type declaration is ever expanded by pugixml.
    const pugi::xml_parse_result r = g.doc.load_file(path.c_str(), pugi::parse_default);
    if (!r) {
        // The text goes straight to the caller's error description, as the Failure thrown next
        // carries none and its handler then leaves this in place.
        description = "Invalid Run File.";
        throw Failure{E_INVALID_RUN_FILE};
    }
    g.variableFormat = firstAttributeOf(g.doc, "//grammar/variable");
    if (g.variableFormat.empty()) g.variableFormat = parens == Rect ? "d[%d]" : "d(%d)";
    for (const pugi::xpath_node& x : g.doc.select_nodes("//grammar/functions/function")) {
        const pugi::xml_attribute a = x.node().attribute("idx");
        if (a) g.templates.try_emplace(a.value(), x.node().text().get());
    }
    g.constantFormat = firstAttributeOf(g.doc, "//grammar/randomconstant");
    if (g.constantFormat.empty()) g.constantFormat = "G%dC%d";
}

// The whole generation over a loaded function table.
class Writer {
public:
    Writer(std::vector<Entry>& entries, std::int32_t functionCount, std::int32_t udfCount, std::int32_t maxArity,
           const GrammarFile& grammar, std::int32_t startIndex)
        : entries_(entries), F_(functionCount), U_(udfCount), n_(maxArity), grammar_(grammar), start_(startIndex)
    {
    }

    // Checks the layout, gives the positions their table numbers, then decodes and writes gene by
    // gene. With head 3 and largest arity 2 the tail is 3 * 1 + 1 = 4, so a gene has 7 codes and
    // two genes need 14. A longer model is accepted and its remaining codes are not read.
    std::optional<std::string> run(std::span<const std::int32_t> model, std::int32_t head, std::int32_t genes)
    {
        if (head < 0 || genes < 0) throw Failure{E_FAIL};
        const std::int64_t n = n_ < 1 ? 1 : n_;
        const std::int64_t tail = static_cast<std::int64_t>(head) * (n - 1) + 1;
        geneLength_ = head + tail;
        const std::int64_t length = geneLength_ * genes;
        if (length > std::numeric_limits<std::int32_t>::max()) throw Failure{E_FAIL};
        if (static_cast<std::int64_t>(model.size()) < length) throw Failure{E_FAIL};
        length_ = length;
        // A head of h functions can open at most h levels below the root, hence head + 1. The
        // width is one more than the tail. Both only bound decode, which stops earlier when a
        // level asks for no more arguments.
        levelCount_ = head + 1;
        levelWidth_ = (n - 1) * head + 2;

        std::unordered_map<std::int32_t, std::int32_t> numberOf;
        // The first entry with a code wins, so a function goes before a user-defined function of
        // the same idx.
        for (std::size_t i = 0; i < entries_.size(); ++i)
            numberOf.try_emplace(entries_[i].code, static_cast<std::int32_t>(i + 1));
        // The level table holds only the nodes a gene expresses, level by
        // level, so its size follows the gene, not head x level width.
        try {
            mapped_.assign(static_cast<std::size_t>(length), 0);
        } catch (const std::bad_alloc&) {
            throw Failure{E_OUTOFMEMORY};
        }
        // A code that names nothing is only marked here. decode fails on it when it gets there, so
        // such a code in the unexpressed end of a gene passes.
        for (std::int64_t p = 0; p < length; ++p) {
            const std::int32_t v = model[static_cast<std::size_t>(p)];
            const auto it = numberOf.find(v);
            if (it != numberOf.end()) mapped_[p] = it->second;
            else if (v <= kConstantBase) mapped_[p] = v;
            else mapped_[p] = kUnmapped;
        }
        // No genes gives no text at all rather than an empty one, and the callers still return
        // S_OK.
        if (genes == 0) return std::nullopt;
        std::string result;
        for (std::int32_t g = 0; g < genes; ++g) {
            decode(g);
            // The genes share one budget. The check below includes the line end, so result stays
            // within the limit and this subtraction cannot wrap.
            write(g, kMaxCodeBytes - result.size());
            if (!texts_.empty() && !texts_[0].empty()) result += texts_[0][0];
            if (result.size() + 2 > kMaxCodeBytes) tooLong(g);
            result += "\r\n";
        }
        return result;
    }

private:
    bool isFunction(std::int64_t number) const { return number >= 1 && number <= F_; }

    // Splits gene g into levels, reading its codes from left to right; the arities of one level
    // add up to the length of the next. For + * a b c, with both functions of arity 2, the levels
    // are {+}, {* a} and {b c}. The last asks for nothing more, so later codes stay unused.
    void decode(std::int32_t g)
    {
        levels_.clear();
        std::int64_t p = geneLength_ * g;
        std::int64_t expected = 1;
        for (std::int64_t level = 0; level < levelCount_ && expected > 0 && p < length_; ++level) {
            std::int64_t sum = 0;
            std::vector<std::int64_t> row;
            for (std::int64_t slot = 0; slot < expected && slot < levelWidth_ && p < length_; ++slot, ++p) {
                const std::int64_t number = mapped_[static_cast<std::size_t>(p)];
                if (number == kUnmapped) throw Failure{E_FAIL};
                row.push_back(number);
                if (isFunction(number)) sum += entries_[static_cast<std::size_t>(number - 1)].arity;
            }
            levels_.push_back(std::move(row));
            expected = sum;
        }
        texts_.assign(levels_.size(), {});
        for (std::size_t level = 0; level < levels_.size(); ++level) texts_[level].resize(levels_[level].size());
    }

    // The range of the number decides. With F_ = 2, U_ = 1 and start 0, number 3 is a call such as
    // name(), number 4 is input 0, and -50002 in gene 0 is constant 2, written G1C2 by the default
    // format. Constants count from 0 whatever the start index is.
    std::string leafText(std::int64_t number, std::int32_t g) const
    {
        if (number > F_ + U_) {
            const std::int64_t args[] = {start_ + (number - F_ - U_ - 1)};
            auto text = formatIntegers(grammar_.variableFormat, args);
            if (!text) throw Failure{E_FAIL};
            return *text;
        }
        if (number > F_) return entries_[static_cast<std::size_t>(number - 1)].symbol + "()";
        if (number < 0) {
            const std::int64_t args[] = {g + 1, kConstantBase - number};
            auto text = formatIntegers(grammar_.constantFormat, args);
            if (!text) throw Failure{E_FAIL};
            return *text;
        }
        return {};
    }

    // The template with its arguments in place, or nullopt when that text
    // would be longer than `room`.
    static std::optional<std::string> expand(const std::string& pattern, const std::string* args, std::int32_t arity,
                                             std::size_t room)
    {
        std::string out;
        out.reserve(std::min(pattern.size(), room));
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            const char c = pattern[i];
            // x is the placeholder mark wherever it stands, so a template cannot put a literal x
            // in the output: exp(x0) with argument a gives ep(a).
            if (c != 'x') {
                if (out.size() >= room) return std::nullopt;
                out += c;
                continue;
            }
            if (i + 1 >= pattern.size()) break;  // a bare x at the end is dropped
            const char d = pattern[i + 1];
            if (d >= '0' && d <= '3') {
                const int k = d - '0';
                if (k < arity) {
                    // out never exceeds room, so the difference cannot wrap. An argument is
                    // appended without being scanned, so an x inside it stays.
                    if (args[k].size() > room - out.size()) return std::nullopt;
                    out += args[k];
                }
                ++i;
            }
            // any other character after x: the x is dropped, the character read as usual
        }
        return out;
    }

    // Writes gene g's texts level by level from the leaves up; the texts of
    // one level together may take `room` bytes.
    void write(std::int32_t g, std::size_t room)
    {
        // Leaves come first, on all levels, as they depend on no other text; the loop below then
        // finds a function's arguments ready in the level under it.
        for (std::size_t level = 0; level < levels_.size(); ++level)
            for (std::size_t s = 0; s < levels_[level].size(); ++s) {
                const std::int64_t number = levels_[level][s];
                if (!isFunction(number)) texts_[level][s] = leafText(number, g);
            }
        for (std::size_t level = levels_.empty() ? 0 : levels_.size() - 1; level >= 1; --level) {
            if (levels_[level].empty()) continue;
            const auto& below = texts_[level];
            const auto& row = levels_[level - 1];
            // cursor runs on over the whole row and hands out the level below in order. For the
            // row {+ *}, both of arity 2, + takes slots 0 and 1 and * takes 2 and 3. used adds up
            // the texts written for this row against room.
            std::size_t cursor = 0, used = 0;
            for (std::size_t s = 0; s < row.size(); ++s) {
                const std::int64_t number = row[s];
                if (!isFunction(number)) continue;
                const Entry& e = entries_[static_cast<std::size_t>(number - 1)];
                std::string args[4];
                for (std::int32_t k = 0; k < e.arity; ++k, ++cursor)
                    if (k < 4 && cursor < below.size()) args[k] = below[cursor];
                std::optional<std::string> text = std::string();
                if (e.kind == kNative) text = expand(e.pattern, args, e.arity, room - used);
                else if (e.kind == kDynamic) {
                    // The call of a dynamically defined function: its symbol
                    // as it stands (an "x1" in it is no argument).
                    std::size_t size = e.symbol.size() + 2 + static_cast<std::size_t>(std::max(e.arity - 1, 0));
                    for (std::int32_t k = 0; k < e.arity && k < 4; ++k) size += args[k].size();
                    if (size > room - used) tooLong(g);
                    std::string call = e.symbol + "(";
                    for (std::int32_t k = 0; k < e.arity; ++k) {
                        if (k > 0) call += ",";
                        if (k < 4) call += args[k];
                    }
                    text = call + ")";
                }
                if (!text) tooLong(g);
                used += text->size();
                texts_[level - 1][s] = std::move(*text);
            }
            // This level's texts are in the level above now.
            texts_[level].clear();
            texts_[level].shrink_to_fit();
        }
    }

    // The table must hold F_ functions, then U_ user-defined functions, then the terminals; n_ is
    // the largest arity among the functions. entries_ and grammar_ are references and must outlive
    // the Writer.
    std::vector<Entry>& entries_;
    std::int32_t F_, U_, n_;
    const GrammarFile& grammar_;
    std::int64_t start_;
    std::int64_t geneLength_ = 0, length_ = 0, levelCount_ = 0, levelWidth_ = 0;
    std::vector<std::int64_t> mapped_;
    std::vector<std::vector<std::int64_t>> levels_;
    std::vector<std::vector<std::string>> texts_;
};

// A script function is called by its symbol, so the symbol must be a name
// (a run file's text never becomes code); built-in functions are written
// from the grammar's templates.
void requireCallableName(const Entry& e)
{
    if (e.kind == kNative || qlm::isProgramName(e.symbol)) return;
    throw Failure{E_FAIL, "The symbol '" + qlm::outsideText(e.symbol, 60) +
                              "' of a script function is no name: a symbol is letters, digits and single underscores, "
                              "starting with a letter."};
}

// The limit of 4 matches the args array in Writer::write and the placeholders x0 to x3 of the
// templates.
std::int32_t arityLimit(std::int32_t arity)
{
    if (arity < 0 || arity > 4) throw Failure{E_FAIL};
    return arity;
}

// ---- the run file (Parse) ------------------------------------------------------

struct Database {
    sqlite3* db = nullptr;
    // SQLite usually sets a handle even when opening fails, so closing it here covers that path as
    // well; closing a null handle does nothing.
    ~Database() { sqlite3_close(db); }
};

// out keeps its value when the query fails, finds no row or finds a number outside 32 bits, so a
// caller sets the default first. Parse starts from 0, and a run file without Genes counts as
// having no genes.
void readInt(sqlite3* db, const char* ns, const char* element, std::int32_t& out)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT intvalue FROM RunParameters WHERE namespace = ?1 AND element = ?2;", -1, &st,
                           nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_text(st, 1, ns, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, element, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) {
        const sqlite3_int64 v = sqlite3_column_int64(st, 0);
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            out = static_cast<std::int32_t>(v);
    }
    sqlite3_finalize(st);
}

void readText(sqlite3* db, const char* ns, const char* element, std::string& out)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT longtextvalue FROM RunParameters WHERE namespace = ?1 AND element = ?2;", -1,
                           &st, nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_text(st, 1, ns, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, element, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
}

struct Row {
    std::int32_t itemtype = 0, arity = 0, idx = 0;
    std::string symbol;
};

// Type 0 rows are the functions and type 1 rows the user-defined ones. There is no ORDER BY, so
// the row order is up to SQLite; it matters when two rows share an idx, as the first one then
// wins.
std::vector<Row> readFunctionRows(sqlite3* db, int type)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT itemtype, arity, idx, symbol FROM FunctionSet WHERE type = ?1 AND selected = 1;",
                           -1, &st, nullptr) != SQLITE_OK)
        throw Failure{E_FAIL};
    sqlite3_bind_int(st, 1, type);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row r;
        r.itemtype = sqlite3_column_int(st, 0);
        r.arity = sqlite3_column_int(st, 1);
        r.idx = sqlite3_column_int(st, 2);
        const unsigned char* t = sqlite3_column_text(st, 3);
        r.symbol = t ? reinterpret_cast<const char*>(t) : "";
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    // Any end but SQLITE_DONE means the list may be cut short, and a missing function could change
    // the gene layout. The statement is finalized before the throw so that the connection can
    // close.
    if (rc != SQLITE_DONE) throw Failure{E_FAIL};
    return rows;
}

// Terminals must come last, because leafText takes a number above F_ + U_ as an input. Input t
// gets code -1 - t, so three terminals add -1, -2 and -3.
void appendTerminals(std::vector<Entry>& entries, std::int32_t terminalCount)
{
    if (terminalCount < 0) throw Failure{E_FAIL};
    try {
        entries.reserve(entries.size() + static_cast<std::size_t>(terminalCount));
    } catch (const std::bad_alloc&) {
        throw Failure{E_OUTOFMEMORY};
    }
    for (std::int32_t t = 0; t < terminalCount; ++t) entries.push_back({std::string(), std::string(), -1 - t, 0, kTerminal});
}

}  // namespace

// The format x%d%% with argument 3 gives x3%. A width as in %5d is refused, since the character
// after % must be d, i or %. Arguments left over are ignored.
std::optional<std::string> formatIntegers(const std::string& format, std::span<const std::int64_t> arguments)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 >= format.size()) return std::nullopt;
        const char d = format[++i];
        if (d == '%') {
            out += '%';
        } else if (d == 'd' || d == 'i') {
            if (next >= arguments.size()) return std::nullopt;
            out += std::to_string(arguments[next++]);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::int32_t Generator::Parse2(std::span<const std::int32_t> Model, const std::string& pGrammarPath,
                               ParensEnum ParensType, std::int32_t pStartIndex, std::int32_t /*pProblemCategory*/,
                               std::int32_t pHead, std::int32_t pGenes, std::int32_t pTerminalCount, bool /*pUsesRCs*/,
                               bool pUsesUDFs, const std::string& pFunctionSet, const std::string& pUDFs,
                               std::optional<std::string>& pVal)
{
    // pVal is assigned only on success, so after a failure it holds what the caller had in it.
    errorDescription_.clear();
    try {
        if (pGrammarPath.empty() || pFunctionSet.empty()) return E_FAIL;
        GrammarFile grammar;
        loadGrammar(grammar, pGrammarPath, ParensType, errorDescription_);

        pugi::xml_document set;
        if (!set.load_string(pFunctionSet.c_str(), pugi::parse_default)) return E_FAIL;
        std::vector<Entry> entries;
        std::int32_t maxArity = 0;
        const pugi::xpath_node first = set.select_node("//Dynamic/item");
        for (pugi::xml_node item = first.node(); item; item = nextElement(item)) {
            // Attributes are read by position, not name: 0 is idx, 2 arity, 3 the selected flag, 6
            // symbol and 8 kind, so their order in the document is part of the format. Unselected
            // items are skipped before their other attributes are looked at.
            const pugi::xml_attribute selected = attributeAt(item, 3);
            if (!selected) return E_FAIL;
            if (std::strcmp(selected.value(), "1") != 0) continue;
            const pugi::xml_attribute idx = attributeAt(item, 0), arity = attributeAt(item, 2),
                                      symbol = attributeAt(item, 6), kind = attributeAt(item, 8);
            if (!idx || !arity || !symbol || !kind) return E_FAIL;
            Entry e;
            if (!parseInt(idx.value(), e.code) || !parseInt(arity.value(), e.arity) || !parseInt(kind.value(), e.kind))
                return E_FAIL;
            e.arity = arityLimit(e.arity);
            e.symbol = symbol.value();
            if (e.kind == kNative && !grammar.functionTemplate(idx.value(), e.pattern)) return E_FAIL;
            requireCallableName(e);
            // The largest arity sets the tail length, so the selected functions must be those the
            // chromosome was laid out for; otherwise the genes are cut at the wrong places.
            if (e.arity > maxArity) maxArity = e.arity;
            entries.push_back(std::move(e));
        }
        const auto functionCount = static_cast<std::int32_t>(entries.size());
        if (pUsesUDFs && !pUDFs.empty()) {
            pugi::xml_document udfs;
            // A document that does not parse adds no functions and is no error here, whereas the
            // function set above must parse.
            if (udfs.load_string(pUDFs.c_str(), pugi::parse_default)) {
                for (pugi::xml_node item = firstElementChild(udfs.document_element()); item; item = nextElement(item)) {
                    const pugi::xml_attribute selected = attributeAt(item, 3);
                    if (!selected) return E_FAIL;
                    if (std::strcmp(selected.value(), "1") != 0) continue;
                    const pugi::xml_attribute idx = attributeAt(item, 0), symbol = attributeAt(item, 6);
                    if (!idx || !symbol) return E_FAIL;
                    Entry e;
                    e.kind = kUserDefined;
                    e.symbol = symbol.value();
                    if (!parseInt(idx.value(), e.code)) return E_FAIL;
                    requireCallableName(e);
                    entries.push_back(std::move(e));
                }
            }
        }
        const auto udfCount = static_cast<std::int32_t>(entries.size()) - functionCount;
        appendTerminals(entries, pTerminalCount);
        Writer writer(entries, functionCount, udfCount, maxArity, grammar, pStartIndex);
        std::optional<std::string> text = writer.run(Model, pHead, pGenes);
        pVal = std::move(text);
        return S_OK;
    } catch (const Failure& f) {
        if (!f.description.empty()) errorDescription_ = f.description;
        return f.status;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::int32_t Generator::Parse(std::span<const std::int32_t> Model, const std::string& pRunPath,
                              const std::string& pGrammarPath, ParensEnum ParensType, std::int32_t pStartIndex,
                              std::optional<std::string>& pVal)
{
    errorDescription_.clear();
    try {
        if (pGrammarPath.empty() || pRunPath.empty()) return E_FAIL;
        std::int32_t head = 0, genes = 0, terminals = 0;
        std::string useUDFs;
        std::vector<Row> functions, udfs;
        {
            Database d;
            // Read-only, so a wrong path fails instead of creating an empty file.
            if (sqlite3_open_v2(pRunPath.c_str(), &d.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return E_FAIL;
            readInt(d.db, "set_gen", "Head", head);
            readInt(d.db, "set_gen", "Genes", genes);
            readInt(d.db, "data", "train_TerminalCount", terminals);
            readText(d.db, "UDF", "UseUDFs", useUDFs);
            functions = readFunctionRows(d.db, 0);
            if (useUDFs == "1") udfs = readFunctionRows(d.db, 1);
        }
        GrammarFile grammar;
        loadGrammar(grammar, pGrammarPath, ParensType, errorDescription_);
        std::vector<Entry> entries;
        std::int32_t maxArity = 0;
        for (const Row& r : functions) {
            Entry e{r.symbol, {}, r.idx, arityLimit(r.arity), r.itemtype};
            if (e.kind == kNative && !grammar.functionTemplate(std::to_string(r.idx), e.pattern)) return E_FAIL;
            requireCallableName(e);
            if (e.arity > maxArity) maxArity = e.arity;
            entries.push_back(std::move(e));
        }
        const auto functionCount = static_cast<std::int32_t>(entries.size());
        // User-defined functions get arity 0 whatever the row says and do not count towards
        // maxArity, since they are called without arguments.
        for (const Row& r : udfs) {
            entries.push_back({r.symbol, {}, r.idx, 0, kUserDefined});
            requireCallableName(entries.back());
        }
        const auto udfCount = static_cast<std::int32_t>(entries.size()) - functionCount;
        appendTerminals(entries, terminals);
        Writer writer(entries, functionCount, udfCount, maxArity, grammar, pStartIndex);
        pVal = writer.run(Model, head, genes);
        return S_OK;
    } catch (const Failure& f) {
        if (!f.description.empty()) errorDescription_ = f.description;
        return f.status;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace TAL4Parser

// Ties the class to the identifier under which createObjectAs finds it, so callers depend on this
// string.
QLM_COMPONENT_LIBRARY(TAL4Parser) { registry.add<TAL4Parser::Generator>("TAL4Parser.Generator"); }
