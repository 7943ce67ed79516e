#pragma once
// The function list's table and rules, without a window: 501 function slots,
// the rows the current show filter lets through, the selection and weights,
// the show filter and its pattern search, the automatic choice of functions,
// adding, editing and removing script functions, the two selector boxes and
// the command states. ctlFunctionList draws this table and hands it the
// user's clicks; tests drive it directly.
//
// The table: slots 0 to 500; the used records stand from slot 0 and the
// first record with an empty Name ends them. Rows carry full copies of their
// records; after every check, weight edit, edit and removal the table is
// re-read from the rows, so a row is what the user sees and the table
// follows it. Script functions (DDFs numbered from 1000, UDFs from 2000) get
// their Index, Name ("Dynamic UDF" / "Static UDF" n) and symbol ("DDF" /
// "UDF" n) from their place in the table, never from the user.
//
// Every step that the host may refuse is an event of IFunctionListEvents,
// raised in the order the host relies on; a non-zero cancel refuses the step
// (for BeforeLabelEdit only 1 does).
//
// Limits: with a weight limit set (the host sets 1024 for its function list
// and 100 for its UDF list), "Add Weight", "Random", the merging Value and
// UpdateList never take TotalWeight above it; they stop there and raise
// LimitReached once.

#include "TAL4objs/Types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace TAL4BaseControl {

using TAL4objs::FunctionItem;

class IFunctionListEvents {
public:
    virtual ~IFunctionListEvents() = default;
    virtual void AddItem(FunctionItem& item, std::int32_t& cancel) { (void)item, (void)cancel; }
    virtual void EditItem(FunctionItem& item, std::int32_t& cancel) { (void)item, (void)cancel; }
    virtual void BeforeItemRemoval(std::int32_t index, bool isLast, std::int32_t& cancel)
    {
        (void)index, (void)isLast, (void)cancel;
    }
    virtual void BeforeItemUncheck(std::int32_t index, std::int32_t& cancel) { (void)index, (void)cancel; }
    virtual void BeforeItemCheck(FunctionItem& item, std::int32_t& cancel) { (void)item, (void)cancel; }
    virtual void BeforeLabelEdit(std::int32_t& cancel, std::int32_t newWeight) { (void)cancel, (void)newWeight; }
    virtual void AfterLabelEdit(FunctionItem& item) { (void)item; }
    virtual void Change() {}
    virtual void ItemChecked(FunctionItem& item) { (void)item; }
    virtual void ItemUnchecked(FunctionItem& item) { (void)item; }
    virtual void GetDefaults() {}
    virtual void SelectorValueChanged() {}
    // A command stopped at the weight limit.
    virtual void LimitReached() {}
};

// The pattern test of the search: ? one character, * any run, # one digit,
// [set] / [!set] one character of (not of) the set, ranges as a-z. False for
// a malformed pattern (a "[" without its "]").
bool LikeMatch(const std::string& text, const std::string& pattern);

class FunctionTable {
public:
    static constexpr int kSlots = 501;
    static constexpr std::int32_t kNotFound = 31000;

    // Show-filter positions.
    enum Show : std::int32_t {
        ShowAll = 0,
        ShowSearch = 1,
        ShowSelected = 2,
        ShowArity1 = 3,
        ShowArity4 = 6,
        ShowEditable = 7,
    };

    // Command states of SetStatus.
    struct Commands {
        bool add = false;
        bool edit = false;
        bool remove = false;
        bool list = false;
    };

    FunctionTable();

    void setEvents(IFunctionListEvents* events) { events_ = events; }
    // Called after anything the window shows changed (rows, states, boxes).
    void setOnChanged(std::function<void()> f) { onChanged_ = std::move(f); }

    // Colours and selector settings, as read from the configuration.
    struct Settings {
        std::int32_t functionsDefault = 10;
        std::int32_t maxArityDefault = 2;
        std::int32_t functionsMax = 100;
        std::int32_t arityMax = 4;
        std::int32_t showDefault = 0;
    };
    void Configure(const Settings& settings);

    // ---- set-up and loading ----
    void Init(std::int32_t kind, const std::string& editableName = {}, bool arityEntries = false);
    // Merges (kinds 0 and 2) or appends (kind 1) function-set XML, then rebuilds the rows.
    void Value(const std::string& xml);
    // Kinds 0 and 2: selects the built-in functions the XML names; 31000 at
    // the first symbol that no record carries.
    void UpdateList(const std::string& xml);

    // ---- the table ----
    const std::array<FunctionItem, kSlots>& records() const { return slots_; }
    std::vector<FunctionItem> GetFunctions() const { return {slots_.begin(), slots_.end()}; }
    void SetFunctions(const std::vector<FunctionItem>& items);
    // True for a slot that a removal emptied (and nothing filled since).
    bool EmptiedByRemoval(int slot) const { return emptied_[static_cast<std::size_t>(slot)]; }
    std::int32_t NextIndex(std::int32_t type) const;
    // First slot (over all 501) whose Index matches; -1 when none.
    int SlotOfIndex(std::int32_t index) const;
    // 31000 when nothing matches.
    int FirstFreeSlot() const;
    int SlotOfName(const std::string& name) const;
    int SlotOfSymbol(const std::string& symbol) const;
    int UsedCount() const;

    std::int32_t Count() const { return static_cast<std::int32_t>(rows_.size()); }
    std::int32_t SelectedCount() const;
    std::int32_t Functions() const;
    std::int32_t TotalWeight() const;
    std::int32_t NextDFSymbolNumber() const;
    std::int32_t FunctionType() const { return kind_; }
    const std::string& EditableFunctionsName() const { return editableName_; }
    bool Ready() const { return ready_; }
    void setWeightLimit(std::int32_t limit) { weightLimit_ = limit; }
    std::int32_t weightLimit() const { return weightLimit_; }

    // ---- rows ----
    const std::vector<FunctionItem>& rows() const { return rows_; }
    int selectedRow() const { return selected_; }
    void ClearRows();
    void AddRow(const FunctionItem& item);
    void UpdateRow(int row, const FunctionItem& item);
    void UpdateSelected(const FunctionItem& item);
    void RemoveSelectedRow();
    void Rebuild();
    void ReadFromRows();
    void Renumber();

    // ---- show filter and search ----
    std::vector<std::string> FilterEntries() const { return entries_; }
    std::int32_t filter() const { return filter_; }
    void setFilter(std::int32_t position);
    const std::string& searchText() const { return search_; }
    void setSearchText(const std::string& text) { search_ = text; }
    void Search();
    bool searchEnabled() const { return searchEnabled_; }

    // ---- the user's commands ----
    // The row's box turned to `checked`.
    void ClickCheck(int row, bool checked);
    // An in-place edit of the row's weight ended with this text (in the
    // user's locale); false when the edit ended as cancelled.
    bool EditWeight(int row, const std::string& text);
    void ClickRow(int row);
    void DoubleClickRow(int row);
    void AddWeight();
    void ReduceWeight();
    void Random();
    void Default();
    void ClearSelection();
    void SelectAll();
    void AddCommand();
    void EditCommand();
    void RemoveCommand();
    // Unchecks every shown row through the check-box path; stayed becomes
    // true when a row stays checked (the host refused).
    void UncheckAll(bool& stayed);
    // The clock seeds Random unless a seed is given.
    void setRandomSeed(std::optional<std::uint32_t> seed) { seed_ = seed; }

    // ---- states ----
    void SetStatus(std::int32_t state);
    std::int32_t status() const { return status_; }
    const Commands& commands() const { return commands_; }
    void Enable(bool enabled);
    bool enabled() const { return enabled_; }
    bool vetoed() const { return veto_; }

    // ---- the selector boxes ----
    std::int32_t SelectorFunctions() const { return selectors_[0]; }
    std::int32_t SelectorMaxArity() const { return selectors_[1]; }
    void setSelectorFunctions(std::int32_t value) { setSelector(0, value); }
    void setSelectorMaxArity(std::int32_t value) { setSelector(1, value); }
    // A box's text changed: a text that is no number becomes 0, then the
    // number is brought into range and SelectorValueChanged is raised.
    void SelectorTextChanged(int which, const std::string& text);
    // The spinner's maximum is one above the configured largest value.
    std::int32_t selectorMaximum(int which) const { return (which == 0 ? settings_.functionsMax : settings_.arityMax) + 1; }

private:
    bool passes(const FunctionItem& item) const;
    void setSelector(int which, std::int32_t value);
    void changed() const;
    void change();
    void removeRecord(std::int32_t index);
    bool isLast(std::int32_t index) const;
    void writeSlot(int slot, const FunctionItem& item);
    void loadNatives(std::int32_t category);
    bool withinLimit(std::int32_t extra) const;
    // The check-box logic on one row; answers whether the host vetoed.
    bool checkLogic(int row, bool checked);

    std::array<FunctionItem, kSlots> slots_{};
    std::array<bool, kSlots> emptied_{};
    std::vector<FunctionItem> rows_;
    int selected_ = -1;
    std::int32_t kind_ = 0;
    std::string editableName_;
    std::vector<std::string> entries_;
    std::int32_t filter_ = 0;
    std::string search_;
    bool searchEnabled_ = false;
    bool ready_ = false;
    bool enabled_ = true;
    bool veto_ = false;
    std::int32_t status_ = 4;
    Commands commands_;
    Settings settings_;
    std::array<std::int32_t, 2> selectors_{10, 2};
    std::int32_t weightLimit_ = 0;
    std::optional<std::uint32_t> seed_;
    IFunctionListEvents* events_ = nullptr;
    std::function<void()> onChanged_;
};

}  // namespace TAL4BaseControl
