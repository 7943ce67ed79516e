/*
 * Presents models as rows of a list that can be looked up, selected and sorted. An item stores no
 * figures of its own: its getters and setters go straight to the model behind it, so a change made
 * through an item is a change to the model. The list keeps its items in a keyed collection with
 * positions counted from 1, and its walks work on a copied vector of item pointers. Selection is
 * likewise a flag on the model, not a field of the list.
 */
#include "TAL4UtilitiesUI/HistoryList.h"

#include "TAL4objs/Model.h"
#include "qlm/Error.h"

#include <algorithm>

namespace TAL4UtilitiesUI {

namespace {
const char* const kSource = "TAL4UtilitiesUI.HistoryList";
}

// The one gate to the model for the accessors below: an item without a model raises error 91 here
// instead of dereferencing null.
TAL4objs::Model& HistoryListItem::model() const
{
    if (!model_) qlm::raise(91, "TAL4UtilitiesUI.HistoryListItem", "Object variable or With block variable not set");
    return *model_;
}

// This is the model's id, not the item's position in the list; the two can differ.
std::int32_t HistoryListItem::Index() const { return model().Id(); }
// Built from the id, so id 7 gives "Model 7". Add uses this same text as the collection key, and
// SelectItemByName compares against it.
std::string HistoryListItem::Name() const { return "Model " + std::to_string(model().Id()); }
std::int32_t HistoryListItem::Generation() const { return model().Generations(); }
std::int32_t HistoryListItem::ProgramSize() const { return model().ProgramSize(); }
double HistoryListItem::TrainingFitness() const { return model().TrainingFitness(); }
void HistoryListItem::setTrainingFitness(double RHS) { model().setTrainingFitness(RHS); }
double HistoryListItem::TestingFitness() const { return model().TestingFitness(); }
void HistoryListItem::setTestingFitness(double RHS) { model().setTestingFitness(RHS); }
double HistoryListItem::TrainingRSquare() const { return model().TrainingRSquare(); }
void HistoryListItem::setTrainingRSquare(double RHS) { model().setTrainingRSquare(RHS); }
double HistoryListItem::TestingRSquare() const { return model().TestingRSquare(); }
void HistoryListItem::setTestingRSquare(double RHS) { model().setTestingRSquare(RHS); }
double HistoryListItem::TrainingAccuracy() const { return model().TrainingAccuracy(); }
void HistoryListItem::setTrainingAccuracy(double RHS) { model().setTrainingAccuracy(RHS); }
double HistoryListItem::TestingAccuracy() const { return model().TestingAccuracy(); }
void HistoryListItem::setTestingAccuracy(double RHS) { model().setTestingAccuracy(RHS); }
bool HistoryListItem::Selected() const { return model().Selected(); }
void HistoryListItem::setSelected(bool RHS) { model().setSelected(RHS); }

qlm::Variant HistoryListItem::PropertyValue(std::int32_t property) const
{
    switch (property) {
    case hiIndex: return Index();
    case hiName: return Name();
    case hiGeneration: return Generation();
    case hiProgramSize: return ProgramSize();
    case hiTrainingFitness: return TrainingFitness();
    case hiTestingFitness: return TestingFitness();
    case hiTrainingRSquare: return TrainingRSquare();
    case hiTestingRSquare: return TestingRSquare();
    case hiTrainingAccuracy: return TrainingAccuracy();
    case hiTestingAccuracy: return TestingAccuracy();
    default: qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    }
}

HistoryListItemPtr HistoryList::itemOf(const qlm::Variant& value) { return value.as<HistoryListItem>(); }

HistoryListItemPtr HistoryList::AddModel(std::shared_ptr<TAL4objs::Model> pModel)
{
    auto item = std::make_shared<HistoryListItem>();
    item->setItemModel(std::move(pModel));
    return Add(item);
}

HistoryListItemPtr HistoryList::Add(HistoryListItemPtr pItem)
{
    if (!pItem) qlm::raise(91, kSource, "Object variable or With block variable not set");
    // Name would raise on an item without a model, so such an item is stored without a key and can
    // be reached by position alone.
    const std::string name = pItem->ItemModel() ? pItem->Name() : std::string();
    if (name.empty())
        items_.add(qlm::Variant(pItem));
    else
        items_.add(qlm::Variant(pItem), name);
    // Relies on the collection placing a new entry last.
    return itemOf(items_.item(items_.count()));
}

HistoryListItemPtr HistoryList::Item(const qlm::Variant& vntIndexKey) const
{
    // Text is taken as a key even when it looks like a number: "3" looks for a key "3", not for
    // the third item.
    if (vntIndexKey.isText()) return itemOf(items_.item(vntIndexKey.toText()));
    const std::int32_t position = vntIndexKey.toInt32();
    // Checked while still signed, because the cast to size_t would turn -1 into a huge position.
    if (position < 1) qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
    return itemOf(items_.item(static_cast<std::size_t>(position)));
}

void HistoryList::Remove(const qlm::Variant& vntIndexKey)
{
    if (vntIndexKey.isText()) return items_.remove(vntIndexKey.toText());
    const std::int32_t position = vntIndexKey.toInt32();
    if (position < 1) qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
    items_.remove(static_cast<std::size_t>(position));
}

std::vector<HistoryListItemPtr> HistoryList::NewEnum() const
{
    // The vector is separate from the collection, so a caller can clear or refill the list while
    // holding it, as Sort does.
    std::vector<HistoryListItemPtr> out;
    out.reserve(items_.count());
    for (const auto& entry : items_) out.push_back(itemOf(entry.value));
    return out;
}

void HistoryList::SelectItemByName(const std::string& pName)
{
    const auto items = NewEnum();
    // Flags are cleared before the search, so an unknown name leaves nothing selected; with
    // duplicate names the first item wins.
    for (const auto& item : items) item->setSelected(false);
    for (const auto& item : items)
        if (item->Name() == pName) {
            item->setSelected(true);
            return;
        }
}

// Answers the model id of the first selected item, or 0 when none is selected.
std::int32_t HistoryList::SelectedIndex() const
{
    const auto item = SelectedItem();
    return item ? item->Index() : 0;
}

HistoryListItemPtr HistoryList::SelectedItem() const
{
    for (const auto& item : NewEnum())
        if (item->Selected()) return item;
    return nullptr;
}

void HistoryList::Sort(std::int32_t pProperty, bool pDescending)
{
    // Tested up front because an empty list would never reach the check in PropertyValue and would
    // accept a bad property code.
    if (pProperty < hiIndex || pProperty > hiTestingAccuracy)
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    // Read every value first, so a failing read leaves the list as it was.
    struct Keyed {
        qlm::Variant value;
        HistoryListItemPtr item;
    };
    std::vector<Keyed> sorted;
    for (const auto& item : NewEnum()) {
        Keyed next{item->PropertyValue(pProperty), item};
        // Appended when not below the last; else before the first greater one.
        if (sorted.empty() || next.value.compare(sorted.back().value) >= 0) {
            sorted.push_back(std::move(next));
            continue;
        }
        // Looking for the first strictly greater value puts equal values behind those already
        // there. Values 3, 1, 2, 1 grow as 3; then 1 3; then 1 2 3; then 1 1 2 3, with the later 1
        // second.
        auto at = std::find_if(sorted.begin(), sorted.end(),
                               [&](const Keyed& k) { return k.value.compare(next.value) > 0; });
        sorted.insert(at, std::move(next));
    }
    if (!pDescending) std::reverse(sorted.begin(), sorted.end());
    items_.clear();
    for (auto& k : sorted) items_.add(qlm::Variant(k.item));
}

}  // namespace TAL4UtilitiesUI
