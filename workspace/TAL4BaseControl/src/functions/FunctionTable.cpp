/*
 * Keeps a fixed table of functions, each with a check mark and a weight, and the filtered rows
 * that a list shows of it. Rebuild copies the slots that pass the filter into the rows, and
 * ReadFromRows writes the rows back by Index; each command changes one side and then brings the
 * other into line. The host hears of changes through events_ and can refuse many of them with a
 * cancel value. Init has to come first, as Rebuild does nothing before ready_ is set. Named slots
 * must stand in one block from the front, because UsedCount stops at the first slot without a
 * name.
 */
#include "TAL4BaseControl/functions/FunctionTable.h"

#include "TAL4Utilities/Templates.h"
#include "qlm/Error.h"

#include <QLocale>
#include <QString>

#include <pugixml.hpp>

#include <chrono>
#include <cmath>
#include <limits>

namespace TAL4BaseControl {

namespace {

constexpr const char* kSource = "ctlFunctionList";

// Never returns, so the searches that end in this call need no return value after it.
[[noreturn]] void notFound() { qlm::raise(FunctionTable::kNotFound, kSource, "Function not found."); }

// The attribute at a position (0-based); empty when there is none.
std::string attributeAt(const pugi::xml_node& node, int position)
{
    int i = 0;
    for (const pugi::xml_attribute& a : node.attributes())
        if (i++ == position) return a.value();
    return {};
}

// A stored whole number; texts that are no number count as 0.
std::int32_t wholeNumber(const std::string& text)
{
    bool ok = false;
    const double v = QString::fromStdString(text).trimmed().toDouble(&ok);
    // The range test comes before the cast, which would be undefined for a number that does not
    // fit.
    if (!ok || !std::isfinite(v) || std::abs(v) >= 2147483647.0) return 0;
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int32_t>(std::nearbyint(v));
}

// Joins text and CDATA in document order and goes down into child elements; XML comments add
// nothing.
std::string nodeText(const pugi::xml_node& node)
{
    std::string text;
    for (const pugi::xml_node& n : node.children())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
        else if (n.type() == pugi::node_element) text += nodeText(n);
    return text;
}

// An item element of a function set, its attributes by position.
FunctionItem readItem(const pugi::xml_node& node)
{
    FunctionItem item;
    if (!node) return item;
    item.Index = wholeNumber(attributeAt(node, 0));
    item.Name = attributeAt(node, 1);
    item.Arity = wholeNumber(attributeAt(node, 2));
    // Only the exact text 1 counts as yes; "true" reads as no.
    item.Checked = attributeAt(node, 3) == "1";
    item.Editable = attributeAt(node, 4) == "1";
    item.ShortDefinition = attributeAt(node, 5);
    item.symbol = attributeAt(node, 6);
    item.Weight = wholeNumber(attributeAt(node, 7));
    item.ItemType = static_cast<TAL4objs::FunctionType>(wholeNumber(attributeAt(node, 8)));
    item.ParameterList = attributeAt(node, 9);
    item.Body = nodeText(node);
    return item;
}

// The item elements of the Dynamic part: the first "//Dynamic/item" and
// the elements that follow it.
std::vector<pugi::xml_node> dynamicItems(const pugi::xml_document& doc)
{
    std::vector<pugi::xml_node> out;
    // Without a match the node is null, the loop does not start and the list stays empty.
    const pugi::xpath_node first = doc.select_node("//Dynamic/item");
    for (pugi::xml_node n = first.node(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) out.push_back(n);
    return out;
}

// Matches the text from ti on against the pattern from pi on. Only a star recurses; the other
// signs use up one character each. The malformed flag lets an outer star give up instead of trying
// its other positions.
bool matchAt(const QString& t, int ti, const QString& p, int pi, bool& malformed)
{
    while (pi < p.size()) {
        const QChar c = p[pi];
        if (c == '*') {
            while (pi < p.size() && p[pi] == '*') ++pi;
            if (pi == p.size()) {
                // A bracket later in the pattern still has to be well formed.
                return true;
            }
            // Runs up to and including the text's end, so that the star can also swallow
            // everything. For "abc" and "a*c" it tries "bc", which fails, then "c", which matches.
            for (int k = ti; k <= t.size(); ++k) {
                if (matchAt(t, k, p, pi, malformed)) return true;
                if (malformed) return false;
            }
            return false;
        }
        if (c == '[') {
            // The search starts right after the bracket, so "[]" is an empty set that matches no
            // character, while "[!]" accepts any single one.
            const int close = p.indexOf(']', pi + 1);
            if (close < 0) {
                malformed = true;
                return false;
            }
            if (ti >= t.size()) return false;
            QString set = p.mid(pi + 1, close - pi - 1);
            bool negate = false;
            if (set.startsWith('!')) {
                negate = true;
                set.remove(0, 1);
            }
            bool in = false;
            for (int k = 0; k < set.size(); ++k) {
                // A dash is a range sign only between two characters. In "[a-c]" the three are
                // taken together and k skips them; in "[a-]" or "[-a]" the dash stands for itself.
                if (k + 2 < set.size() && set[k + 1] == '-') {
                    if (t[ti] >= set[k] && t[ti] <= set[k + 2]) in = true;
                    k += 2;
                } else if (t[ti] == set[k]) {
                    in = true;
                }
            }
            if (in == negate) return false;
            ++ti;
            pi = close + 1;
            continue;
        }
        if (ti >= t.size()) return false;
        if (c == '?') {
        } else if (c == '#') {
            if (!t[ti].isDigit()) return false;
        } else if (t[ti] != c) {
            return false;
        }
        ++ti;
        ++pi;
    }
    // The whole text has to be used up; a match of just its beginning does not count.
    return ti == t.size();
}

}  // namespace

bool LikeMatch(const std::string& text, const std::string& pattern)
{
    const QString p = QString::fromStdString(pattern);
    // A malformed pattern matches nothing, wherever the bracket stands.
    for (int i = 0; i < p.size(); ++i)
        if (p[i] == '[') {
            // Jumping to the closing bracket keeps a "[" inside a set from counting as a new
            // opening, so "[[]" is well formed.
            const int close = p.indexOf(']', i + 1);
            if (close < 0) return false;
            i = close;
        }
    bool malformed = false;
    return matchAt(QString::fromStdString(text), 0, p, 0, malformed) && !malformed;
}

FunctionTable::FunctionTable() { Configure(Settings{}); }

void FunctionTable::Configure(const Settings& settings)
{
    // The defaults pass through setSelector and are held to its range like typed values.
    settings_ = settings;
    setSelector(0, settings.functionsDefault);
    setSelector(1, settings.maxArityDefault);
}

// Not to be confused with change(): this one calls the onChanged_ callback, the other tells the
// host through events_.
void FunctionTable::changed() const
{
    if (onChanged_) onChanged_();
}

void FunctionTable::change()
{
    if (events_) events_->Change();
}

// ---- set-up and loading --------------------------------------------------------------

void FunctionTable::Init(std::int32_t kind, const std::string& editableName, bool arityEntries)
{
    // Stays false while the table is refilled, so that Rebuild and the commands that test it do
    // nothing with a half-filled one.
    ready_ = false;
    editableName_ = editableName;
    kind_ = kind;
    slots_ = {};
    emptied_ = {};
    rows_.clear();
    selected_ = -1;
    try {
        // Other kinds start with an empty table, which Value() or the host fills.
        if (kind == 0) loadNatives(0);
        else if (kind == 2) loadNatives(3);
    } catch (const qlm::Error&) {
        // No catalogue: the list starts without built-in functions.
    }
    // An entry's position is the filter value that passes() receives, so the order is fixed:
    // "Arity 1 Only" is entry 3, and the arity comes back as 3 - 2 = 1.
    entries_ = {"All", "Search", "Selected Only"};
    if (arityEntries) {
        for (int a = 1; a <= 4; ++a) entries_.push_back("Arity " + std::to_string(a) + " Only");
        if (!editableName.empty()) entries_.push_back(editableName + " Only");
    }
    // A default outside the list falls back to entry 0, for example an arity entry when those were
    // left out.
    filter_ = settings_.showDefault >= 0 && settings_.showDefault < static_cast<std::int32_t>(entries_.size())
                  ? settings_.showDefault
                  : 0;
    searchEnabled_ = filter_ == ShowSearch;
    ready_ = true;
    // The rows are still empty here; the first Rebuild fills them.
    SetStatus(4);
    changed();
}

void FunctionTable::loadNatives(std::int32_t category)
{
    TAL4Utilities::Templates templates;
    templates.Init(category);
    const pugi::xml_node node = templates.GetTemplateNode();
    int slot = 0;
    for (const pugi::xml_node& f : node.children()) {
        if (f.type() != pugi::node_element) continue;
        // A catalogue longer than the table keeps its first 501 functions.
        if (slot >= kSlots) break;
        FunctionItem& item = slots_[static_cast<std::size_t>(slot++)];
        // The catalogue has its own attribute order, different from the one readItem expects in a
        // function set.
        item.Name = attributeAt(f, 0);
        item.symbol = attributeAt(f, 2);
        item.Arity = wholeNumber(attributeAt(f, 3));
        item.Index = wholeNumber(attributeAt(f, 4));
        item.ShortDefinition = item.Body = nodeText(f);
        item.Weight = 0;
        item.ItemType = TAL4objs::ftNative;
        item.Checked = item.Editable = false;
    }
}

// Tells whether the checked weights may grow by extra. A limit of 0 or less means none. The sum is
// made in 64 bits and cannot overflow: with a total of 9 and a limit of 10, an extra 1 passes and
// 2 does not.
bool FunctionTable::withinLimit(std::int32_t extra) const
{
    return weightLimit_ <= 0 || static_cast<std::int64_t>(TotalWeight()) + extra <= weightLimit_;
}

// Loads a stored function set. For kind 1 each child of the root becomes a new record; for the
// other kinds a function known by its Index only gets its check mark and weight, and an unknown
// one is added.
void FunctionTable::Value(const std::string& xml)
{
    bool limitHit = false;
    try {
        pugi::xml_document doc;
        if (doc.load_string(xml.c_str()) && doc.document_element()) {
            if (kind_ != 1) {
                for (const pugi::xml_node& node : dynamicItems(doc)) {
                    FunctionItem item = readItem(node);
                    const int slot = SlotOfIndex(item.Index);
                    if (slot >= 0) {
                        FunctionItem& rec = slots_[static_cast<std::size_t>(slot)];
                        // Only the difference counts for a function that is already checked: from
                        // weight 2 to 5 is 3. An unchecked one is not in the total yet and counts
                        // in full.
                        const std::int32_t extra = item.Weight - (rec.Checked ? rec.Weight : 0);
                        if (!withinLimit(extra)) {
                            limitHit = true;
                            continue;
                        }
                        rec.Checked = true;
                        rec.Weight = item.Weight;
                    } else {
                        // A new function that goes over the limit still enters the table, but
                        // unchecked and with weight 0, so its definition is not lost.
                        if (item.Checked && !withinLimit(item.Weight)) {
                            limitHit = true;
                            item.Checked = false;
                            item.Weight = 0;
                        }
                        writeSlot(FirstFreeSlot(), item);
                    }
                }
            } else {
                for (const pugi::xml_node& node : doc.document_element().children())
                    if (node.type() == pugi::node_element) writeSlot(FirstFreeSlot(), readItem(node));
            }
        }
    } catch (const qlm::Error&) {
        // The table is full: what fitted stays.
    }
    try {
        Rebuild();
    } catch (const qlm::Error&) {
    }
    // Told once and after the rows are rebuilt, however many items went over the limit.
    if (limitHit && events_) events_->LimitReached();
}

// Adds built-in functions of a set to the selection, found by symbol. Functions that are already
// checked keep their weight. An unknown symbol raises an error that goes on to the caller.
void FunctionTable::UpdateList(const std::string& xml)
{
    if (kind_ == 1) return;
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()) || !doc.document_element()) return;
    bool limitHit = false;
    // The destructor redraws on every way out from here, also when an unknown symbol raises an
    // error midway.
    struct Redraw {
        const FunctionTable& t;
        ~Redraw() { t.changed(); }
    } redraw{*this};
    for (const pugi::xml_node& node : dynamicItems(doc)) {
        const FunctionItem item = readItem(node);
        const int slot = SlotOfSymbol(item.symbol);
        FunctionItem& rec = slots_[static_cast<std::size_t>(slot)];
        if (rec.ItemType != TAL4objs::ftNative || rec.Checked) continue;
        if (!withinLimit(item.Weight)) {
            limitHit = true;
            continue;
        }
        rec.Checked = true;
        rec.Weight = item.Weight;
        // The row shows the weight the function set gives.
        for (FunctionItem& row : rows_)
            if (row.symbol == item.symbol) {
                row.Checked = true;
                row.Weight = item.Weight;
            }
    }
    if (limitHit && events_) events_->LimitReached();
}

// ---- the table -----------------------------------------------------------------------

void FunctionTable::writeSlot(int slot, const FunctionItem& item)
{
    // The slot must lie within the table; callers get it from one of the searches and test for -1
    // where that can occur.
    slots_[static_cast<std::size_t>(slot)] = item;
    emptied_[static_cast<std::size_t>(slot)] = false;
}

// Replaces records that are already there; an item with an unknown Index is skipped. The rows are
// not refreshed, so a Rebuild has to follow.
void FunctionTable::SetFunctions(const std::vector<FunctionItem>& items)
{
    for (const FunctionItem& item : items) {
        const int slot = SlotOfIndex(item.Index);
        if (slot >= 0) writeSlot(slot, item);
    }
}

// Dynamic functions count from 1000, static ones from 2000 and the rest from 0. The first free
// number is taken, gaps included: with 1000 and 1002 in use it is 1001.
std::int32_t FunctionTable::NextIndex(std::int32_t type) const
{
    std::int32_t n = type == TAL4objs::ftDDF ? 1000 : type == TAL4objs::ftUDF ? 2000 : 0;
    while (SlotOfIndex(n) >= 0) ++n;
    return n;
}

// Returns -1 where the other searches raise an error, since a missing Index is an ordinary case
// for its callers. Of duplicates the first slot wins.
int FunctionTable::SlotOfIndex(std::int32_t index) const
{
    for (int i = 0; i < kSlots; ++i)
        if (slots_[static_cast<std::size_t>(i)].Index == index) return i;
    return -1;
}

// Raises an error when the table is full; Value() relies on that to end its loading.
int FunctionTable::FirstFreeSlot() const
{
    for (int i = 0; i < kSlots; ++i)
        if (slots_[static_cast<std::size_t>(i)].Name.empty()) return i;
    notFound();
}

int FunctionTable::SlotOfName(const std::string& name) const
{
    for (int i = 0; i < kSlots; ++i)
        if (slots_[static_cast<std::size_t>(i)].Name == name) return i;
    notFound();
}

int FunctionTable::SlotOfSymbol(const std::string& symbol) const
{
    for (int i = 0; i < kSlots; ++i)
        if (slots_[static_cast<std::size_t>(i)].symbol == symbol) return i;
    notFound();
}

// A record behind a gap would not be counted here, nor seen by the loops that use this number.
// Functions() counts names over the whole table instead.
int FunctionTable::UsedCount() const
{
    int n = 0;
    while (n < kSlots && !slots_[static_cast<std::size_t>(n)].Name.empty()) ++n;
    return n;
}

std::int32_t FunctionTable::SelectedCount() const
{
    std::int32_t n = 0;
    for (int i = 0, used = UsedCount(); i < used; ++i) n += slots_[static_cast<std::size_t>(i)].Checked ? 1 : 0;
    return n;
}

std::int32_t FunctionTable::Functions() const
{
    std::int32_t n = 0;
    for (const FunctionItem& item : slots_) n += item.Name.empty() ? 0 : 1;
    return n;
}

std::int32_t FunctionTable::TotalWeight() const
{
    std::int64_t n = 0;
    for (int i = 0, used = UsedCount(); i < used; ++i)
        if (slots_[static_cast<std::size_t>(i)].Checked) n += slots_[static_cast<std::size_t>(i)].Weight;
    // Capped at the largest 32-bit number, so a huge sum cannot turn negative and slip under the
    // limit.
    return static_cast<std::int32_t>(std::min<std::int64_t>(n, std::numeric_limits<std::int32_t>::max()));
}

// Gives the number that Renumber would use next, as both count the two kinds together: after DDF0,
// UDF1 and DDF2 it is 3.
std::int32_t FunctionTable::NextDFSymbolNumber() const
{
    std::int32_t n = 0;
    for (int i = 0, used = UsedCount(); i < used; ++i) {
        const auto type = slots_[static_cast<std::size_t>(i)].ItemType;
        n += type == TAL4objs::ftDDF || type == TAL4objs::ftUDF ? 1 : 0;
    }
    return n;
}

// Gives user functions new numbers in table order, so a name, symbol or Index set elsewhere is
// overwritten. Index counts for each kind, the number in the name for both together: dynamic,
// static, dynamic become 1000, 2000, 1001 with the symbols DDF0, UDF1, DDF2.
void FunctionTable::Renumber()
{
    int ddf = 0, udf = 0, n = 0;
    for (int i = 0, used = UsedCount(); i < used; ++i) {
        FunctionItem& item = slots_[static_cast<std::size_t>(i)];
        if (item.ItemType == TAL4objs::ftDDF) {
            item.Index = 1000 + ddf++;
            item.Name = "Dynamic UDF" + std::to_string(n);
            item.symbol = "DDF" + std::to_string(n);
            ++n;
        } else if (item.ItemType == TAL4objs::ftUDF) {
            item.Index = 2000 + udf++;
            item.Name = "Static UDF" + std::to_string(n);
            item.symbol = "UDF" + std::to_string(n);
            ++n;
        }
    }
}

// ---- rows ------------------------------------------------------------------------------

void FunctionTable::ClearRows()
{
    rows_.clear();
    selected_ = -1;
    changed();
}

void FunctionTable::AddRow(const FunctionItem& item)
{
    rows_.push_back(item);
    changed();
}

void FunctionTable::UpdateRow(int row, const FunctionItem& item)
{
    if (row < 0 || row >= Count()) return;
    rows_[static_cast<std::size_t>(row)] = item;
    changed();
}

void FunctionTable::UpdateSelected(const FunctionItem& item) { UpdateRow(selected_, item); }

// Takes the row out of the list only; its record stays in the table and returns with the next
// Rebuild. RemoveCommand deletes the record itself.
void FunctionTable::RemoveSelectedRow()
{
    if (selected_ < 0 || selected_ >= Count()) return;
    rows_.erase(rows_.begin() + selected_);
    selected_ = -1;
    ReadFromRows();
}

bool FunctionTable::passes(const FunctionItem& item) const
{
    switch (filter_) {
    case ShowAll: return true;
    case ShowSearch:
        // Both sides are in upper case, so case does not matter: "sin" becomes "*SIN*" and finds
        // "ArcSin". Wildcards typed by the user keep their meaning.
        return LikeMatch(QString::fromStdString(item.Name).toUpper().toStdString(),
                         "*" + QString::fromStdString(search_).toUpper().toStdString() + "*");
    case ShowSelected: return item.Checked;
    case ShowEditable: return item.Editable;
    default: return filter_ >= ShowArity1 && filter_ <= ShowArity4 && item.Arity == filter_ - 2;
    }
}

// Table to rows. Edits that exist only in the rows are lost, so ReadFromRows has to come before
// it. The selection is dropped because row numbers no longer mean the same functions.
void FunctionTable::Rebuild()
{
    if (!ready_) return;
    Renumber();
    rows_.clear();
    selected_ = -1;
    for (int i = 0, used = UsedCount(); i < used; ++i)
        if (passes(slots_[static_cast<std::size_t>(i)])) rows_.push_back(slots_[static_cast<std::size_t>(i)]);
    changed();
}

// Rows to table. Functions that the filter hides have no row and keep their record; a row with an
// unknown Index takes a free slot, or raises an error when there is none.
void FunctionTable::ReadFromRows()
{
    if (ready_) {
        for (const FunctionItem& row : rows_) {
            int slot = SlotOfIndex(row.Index);
            if (slot < 0) slot = FirstFreeSlot();
            writeSlot(slot, row);
        }
        Renumber();
    }
    changed();
}

// ---- show filter -----------------------------------------------------------------------

void FunctionTable::setFilter(std::int32_t position)
{
    if (position < 0 || position >= static_cast<std::int32_t>(entries_.size())) return;
    filter_ = position;
    if (position == ShowSearch) {
        // The rows stay as they are until Search() is called with the text to look for.
        searchEnabled_ = true;
        changed();
        return;
    }
    searchEnabled_ = false;
    Rebuild();
}

void FunctionTable::Search()
{
    if (!ready_) return;
    Rebuild();
}

// ---- the user's commands ---------------------------------------------------------------

bool FunctionTable::checkLogic(int row, bool checked)
{
    // The host gets a copy, and the row itself changes only after it has answered. The return
    // value is true when the host refused.
    FunctionItem record = rows_[static_cast<std::size_t>(row)];
    record.Checked = checked;
    std::int32_t cancel = 0;
    if (checked) {
        if (events_) events_->BeforeItemCheck(record, cancel);
        // The host's handler may have changed the rows, so the row number is tested again and the
        // reference taken only now.
        if (row >= Count()) return cancel != 0;
        FunctionItem& r = rows_[static_cast<std::size_t>(row)];
        if (cancel != 0) {
            r.Checked = false;
        } else {
            r.Checked = true;
            // Checking starts at weight 1, also for a row that was checked before; EditWeight puts
            // its own value in afterwards.
            r.Weight = 1;
            selected_ = row;
        }
        ReadFromRows();
        FunctionItem now = rows_[static_cast<std::size_t>(row)];
        if (events_) events_->ItemChecked(now);
    } else {
        if (events_) events_->BeforeItemUncheck(record.Index, cancel);
        if (row >= Count()) return cancel != 0;
        FunctionItem& r = rows_[static_cast<std::size_t>(row)];
        if (cancel != 0) {
            // Tells EditWeight that unchecking through a weight of 0 was refused.
            veto_ = true;
            r.Checked = true;
        } else {
            r.Checked = false;
            r.Weight = 0;
        }
        ReadFromRows();
        FunctionItem now = rows_[static_cast<std::size_t>(row)];
        if (events_) events_->ItemUnchecked(now);
        // The unchecked row drops out of this filter, so the row number must not be used after the
        // call.
        if (cancel == 0 && filter_ == ShowSelected) Rebuild();
    }
    return cancel != 0;
}

void FunctionTable::ClickCheck(int row, bool checked)
{
    if (!ready_ || row < 0 || row >= Count()) return;
    try {
        checkLogic(row, checked);
    } catch (const qlm::Error&) {
    }
    // Redraws after a refusal or an error as well, so the check box returns to the true state.
    changed();
}

// Takes a typed weight: 0 unchecks the function, anything higher checks it and sets the weight.
// Returns false for text that is no usable number and for a refusal by the host.
bool FunctionTable::EditWeight(int row, const std::string& text)
{
    if (!ready_ || row < 0 || row >= Count()) return false;
    try {
        const QString t = QString::fromStdString(text).trimmed();
        bool ok = false;
        // The user's number format is tried first, then the plain one with a decimal point.
        double v = QLocale().toDouble(t, &ok);
        if (!ok) v = QLocale::c().toDouble(t, &ok);
        if (!ok || !std::isfinite(v)) return false;
        // A typed 0.5 becomes 0 and therefore unchecks the function.
        const double rounded = std::nearbyint(v);  // halves to the even number
        if (rounded < 0 || rounded > 2147483647.0) return false;
        const auto weight = static_cast<std::int32_t>(rounded);
        // Kept because checkLogic overwrites check mark and weight before the host has had its
        // last say.
        const FunctionItem before = rows_[static_cast<std::size_t>(row)];
        if (weight == 0) {
            veto_ = false;
            checkLogic(row, false);
            if (veto_) {
                veto_ = false;
                ReadFromRows();
                return false;
            }
        } else if (checkLogic(row, true)) {
            // Refused: the row stays as it was (a selected function keeps
            // its selection and weight).
            if (row < Count()) rows_[static_cast<std::size_t>(row)] = before;
            ReadFromRows();
            return false;
        }
        if (row >= Count()) return false;
        if (weight == 0 && filter_ == ShowSelected) return true;  // the row has gone
        rows_[static_cast<std::size_t>(row)].Weight = weight;
        ReadFromRows();
        if (rows_[static_cast<std::size_t>(row)].Checked) {
            std::int32_t cancel = 0;
            if (events_) events_->BeforeLabelEdit(cancel, weight);
            // Only the value 1 refuses here, whereas the check events take any value other than 0.
            if (cancel == 1 && row < Count()) {
                FunctionItem& r = rows_[static_cast<std::size_t>(row)];
                r.Weight = before.Weight;
                r.Checked = before.Checked;
                ReadFromRows();
                // The host may have committed the selection on the way: let it see the outcome.
                change();
                return false;
            }
        }
        if (row >= Count()) return false;
        FunctionItem now = rows_[static_cast<std::size_t>(row)];
        if (events_) events_->AfterLabelEdit(now);
        return true;
    } catch (const qlm::Error&) {
        return false;
    }
}

void FunctionTable::ClickRow(int row)
{
    if (row >= 0 && row < Count()) {
        selected_ = row;
        const bool editable = rows_[static_cast<std::size_t>(row)].Editable;
        // Editing and removing are offered for editable functions only, and not while the list is
        // disabled.
        commands_.edit = commands_.remove = editable && enabled_;
        changed();
    }
    // The host is told of a click outside the rows too.
    change();
}

void FunctionTable::DoubleClickRow(int row)
{
    if (row >= 0 && row < Count()) selected_ = row;
    if (commands_.edit) EditCommand();
}

// Raises each checked function by 1, also those the filter hides. The limit is tested before each
// step, so the front of the table comes first: weights 3, 3, 3 with a limit of 10 become 4, 3, 3.
void FunctionTable::AddWeight()
{
    if (!ready_) return;
    bool limitHit = false;
    for (FunctionItem& item : slots_) {
        if (!item.Checked) continue;
        if (!withinLimit(1)) {
            limitHit = true;
            break;
        }
        ++item.Weight;
    }
    Rebuild();
    change();
    if (limitHit && events_) events_->LimitReached();
}

void FunctionTable::ReduceWeight()
{
    if (!ready_) return;
    for (FunctionItem& item : slots_)
        if (item.Checked && item.Weight >= 2) --item.Weight;
    Rebuild();
    change();
}

// Adds random picks to the present selection. A function drawn again gains weight instead of a
// second entry, so 5 draws may select fewer than 5 functions.
void FunctionTable::Random()
{
    if (!ready_) return;
    const int n = UsedCount();
    if (n == 0) return;
    bool limitHit = false;
    try {
        const auto clock = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // A set seed_ makes the draw repeatable; otherwise the clock starts it.
        std::mt19937 generator(seed_ ? *seed_ : clock);
        std::uniform_int_distribution<int> draw(0, n - 1);
        const std::int32_t choices = SelectorFunctions();
        const std::int32_t maxArity = SelectorMaxArity();
        for (std::int32_t c = 0; c < choices; ++c) {
            int r = draw(generator);
            // The count of tries keeps the loop finite when no function in the table has a fitting
            // arity.
            for (int tries = 1; ; ++tries) {
                const std::int32_t arity = slots_[static_cast<std::size_t>(r)].Arity;
                if (arity >= 1 && arity <= maxArity) break;
                r = draw(generator);
                if (tries == 2000) break;  // taken without the test
            }
            FunctionItem& rec = slots_[static_cast<std::size_t>(r)];
            if (rec.Checked) {
                if (!withinLimit(1)) {
                    limitHit = true;
                    break;
                }
                ++rec.Weight;
                continue;
            }
            FunctionItem copy = rec;
            std::int32_t cancel = 0;
            if (events_) events_->BeforeItemCheck(copy, cancel);
            // A refusal ends the whole draw; the picks made so far stay.
            if (cancel != 0) break;
            FunctionItem& again = slots_[static_cast<std::size_t>(r)];
            again.Checked = true;
            again.Weight = 1;
        }
    } catch (const qlm::Error&) {
    }
    Rebuild();
    change();
    if (limitHit && events_) events_->LimitReached();
}

void FunctionTable::Default()
{
    // The host sets the defaults in its handler, so the rows are rebuilt only after it.
    if (events_) events_->GetDefaults();
    Rebuild();
    change();
}

// Works on the table, so hidden functions are unchecked too. The first refusal stops it, and what
// was unchecked before that stays so.
void FunctionTable::ClearSelection()
{
    for (int i = 0, used = UsedCount(); i < used; ++i) {
        if (!slots_[static_cast<std::size_t>(i)].Checked) continue;
        std::int32_t cancel = 0;
        if (events_) events_->BeforeItemUncheck(slots_[static_cast<std::size_t>(i)].Index, cancel);
        if (cancel != 0) break;
        slots_[static_cast<std::size_t>(i)].Checked = false;
        slots_[static_cast<std::size_t>(i)].Weight = 0;
    }
    Rebuild();
    change();
}

void FunctionTable::SelectAll()
{
    // Only the functions shown by the filter are selected. The copy keeps the loop valid if the
    // host's handler rebuilds the rows.
    const std::vector<FunctionItem> shown = rows_;
    for (const FunctionItem& row : shown) {
        const int slot = SlotOfIndex(row.Index);
        if (slot < 0 || slots_[static_cast<std::size_t>(slot)].Checked) continue;
        FunctionItem copy = slots_[static_cast<std::size_t>(slot)];
        std::int32_t cancel = 0;
        if (events_) events_->BeforeItemCheck(copy, cancel);
        if (cancel != 0) break;
        FunctionItem& rec = slots_[static_cast<std::size_t>(slot)];
        rec.Checked = true;
        // A weight left from earlier is kept; only 0 is lifted to 1.
        if (rec.Weight == 0) rec.Weight = 1;
    }
    Rebuild();
    change();
}

// Unchecks row by row so that the host is asked each time. The flag is only ever set to true here,
// so the caller has to start it as false.
void FunctionTable::UncheckAll(bool& stayed)
{
    // Each pass searches from the top, because a row may vanish under the Selected Only filter.
    // The guard ends the loop if rows keep coming back checked.
    for (int guard = 0; guard <= kSlots; ++guard) {
        int row = -1;
        for (int i = 0; i < Count(); ++i)
            if (rows_[static_cast<std::size_t>(i)].Checked) {
                row = i;
                break;
            }
        if (row < 0) break;
        const std::int32_t index = rows_[static_cast<std::size_t>(row)].Index;
        checkLogic(row, false);
        // Looked up by Index, as the row may have moved; one that has gone counts as unchecked.
        const bool still = [&] {
            for (const FunctionItem& r : rows_)
                if (r.Index == index) return r.Checked;
            return false;
        }();
        if (still) {
            stayed = true;
            break;
        }
    }
    ReadFromRows();
}

void FunctionTable::AddCommand()
{
    // State 0 switches the commands off while the host has the new item in hand; state 4 brings
    // them back, after an error as well.
    SetStatus(0);
    try {
        FunctionItem item;
        std::int32_t cancel = 0;
        if (events_) events_->AddItem(item, cancel);
        if (cancel == 0) {
            // Gives the item an unused Index before it is stored; the Rebuild that follows
            // renumbers user functions in table order.
            item.Index = NextIndex(item.ItemType);
            writeSlot(FirstFreeSlot(), item);
            Rebuild();
            change();
        }
    } catch (const qlm::Error&) {
    }
    SetStatus(4);
}

void FunctionTable::EditCommand()
{
    const int row = selected_;
    if (row < 0 || row >= Count()) return;
    SetStatus(2);
    try {
        FunctionItem record = rows_[static_cast<std::size_t>(row)];
        std::int32_t cancel = 0;
        if (events_) events_->EditItem(record, cancel);
        // The number of rows is tested again because the host may have changed them while editing.
        if (cancel == 0 && row < Count()) {
            rows_[static_cast<std::size_t>(row)] = record;
            ReadFromRows();
            change();
        }
    } catch (const qlm::Error&) {
    }
    SetStatus(4);
}

bool FunctionTable::isLast(std::int32_t index) const
{
    const int slot = SlotOfIndex(index);
    if (slot < 0) return false;
    // The end of the table is tested first, so the slot behind it is never read.
    return slot == kSlots - 1 || slots_[static_cast<std::size_t>(slot + 1)].Name.empty();
}

// Moves the records behind the gap forward to keep the block closed: removing B from A, B, C, D
// leaves A, C, D, and the old slot of D loses its name and check mark.
void FunctionTable::removeRecord(std::int32_t index)
{
    const int slot = SlotOfIndex(index);
    if (slot < 0) return;
    const int used = UsedCount();
    // For a record outside the counted block this is its own slot, so nothing is moved.
    const int last = std::max(slot, used - 1);
    for (int s = slot; s < last; ++s) writeSlot(s, slots_[static_cast<std::size_t>(s + 1)]);
    FunctionItem& gone = slots_[static_cast<std::size_t>(last)];
    gone.Name.clear();
    gone.Checked = false;
    emptied_[static_cast<std::size_t>(last)] = true;
}

void FunctionTable::RemoveCommand()
{
    const int row = selected_;
    if (row < 0 || row >= Count()) return;
    try {
        const std::int32_t index = rows_[static_cast<std::size_t>(row)].Index;
        std::int32_t cancel = 0;
        // The host is asked while the record still exists and learns whether it is the last one.
        if (events_) events_->BeforeItemRemoval(index, isLast(index), cancel);
        if (cancel == 0) {
            removeRecord(index);
            Rebuild();
            change();
        }
    } catch (const qlm::Error&) {
    }
    if (enabled_) SetStatus(4);
}

// ---- states ----------------------------------------------------------------------------

void FunctionTable::SetStatus(std::int32_t state)
{
    // Decides which commands are on offer. States 0 and 2, used while the host adds or edits, and
    // 5, used when disabled, fall to the default branch.
    status_ = state;
    switch (state) {
    case 1:
    case 3:
        commands_.add = true;
        if (kind_ == 1) commands_.edit = commands_.remove = true;
        commands_.list = true;
        break;
    case 4:
        commands_.add = true;
        // For the other kinds both stay off until ClickRow finds an editable row.
        commands_.edit = commands_.remove = kind_ == 1 && Count() > 0;
        commands_.list = true;
        break;
    default:
        commands_ = Commands{};
    }
    changed();
}

void FunctionTable::Enable(bool enabled)
{
    enabled_ = enabled;
    try {
        rows_.clear();
        // The rows have to be rebuilt before the state is set, because state 4 looks at their
        // number.
        Rebuild();
        SetStatus(enabled ? 4 : 5);
        if (!enabled) selected_ = -1;
    } catch (const qlm::Error&) {
    }
    changed();
}

// ---- selectors -------------------------------------------------------------------------

void FunctionTable::setSelector(int which, std::int32_t value)
{
    // This value means leave the selector as it is.
    if (value == -999999) return;
    const std::int32_t maximum = selectorMaximum(which);
    // The maximum itself is excluded: with 10, a value of 10 becomes 9 and 0 becomes 1. The lower
    // bound is applied last, so a maximum of 1 or less still gives 1.
    if (value >= maximum) value = maximum - 1;
    if (value <= 1) value = 1;
    selectors_[static_cast<std::size_t>(which)] = value;
    changed();
}

void FunctionTable::SelectorTextChanged(int which, const std::string& text)
{
    if (!ready_) return;
    bool ok = false;
    // Text that is no number counts as 0, which setSelector lifts to 1. Fractions are cut off, so
    // 7.9 gives 7, and the clamp keeps the cast within range.
    const double v = QString::fromStdString(text).trimmed().toDouble(&ok);
    const std::int32_t number =
        ok && std::isfinite(v) ? static_cast<std::int32_t>(std::clamp(v, -2147483647.0, 2147483647.0)) : 0;
    setSelector(which, number);
    if (events_) events_->SelectorValueChanged();
}

}  // namespace TAL4BaseControl
