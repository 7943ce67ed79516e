#pragma once
// The history panel's view of a run's models: an ordered, sortable list of
// items, each standing for one model and reading and writing the model
// itself (the items own no data, the run owns the models).
//
// Positions are 1-based. Items added with a non-empty Name are keyed by it
// (a duplicate name raises 457) until a Sort, which rebuilds the list
// without keys. A missing position raises 9, a missing name 5, an item
// without a model 91.

#include "qlm/KeyedCollection.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {
class Model;
}

namespace TAL4UtilitiesUI {

enum HistoryItemsEnum : std::int32_t {
    hiIndex = 0,
    hiName = 1,
    hiGeneration = 2,
    hiProgramSize = 3,
    hiTrainingFitness = 4,
    hiTestingFitness = 5,
    hiTrainingRSquare = 6,
    hiTestingRSquare = 7,
    hiTrainingAccuracy = 8,
    hiTestingAccuracy = 9,
};

class HistoryListItem : public qlm::Object {
public:
    std::shared_ptr<TAL4objs::Model> ItemModel() const { return model_; }
    void setItemModel(std::shared_ptr<TAL4objs::Model> RHS) { model_ = std::move(RHS); }

    std::int32_t Index() const;
    std::string Name() const;  // "Model " and the model's Id
    std::int32_t Generation() const;
    std::int32_t ProgramSize() const;
    double TrainingFitness() const;
    void setTrainingFitness(double RHS);
    double TestingFitness() const;
    void setTestingFitness(double RHS);
    double TrainingRSquare() const;
    void setTrainingRSquare(double RHS);
    double TestingRSquare() const;
    void setTestingRSquare(double RHS);
    double TrainingAccuracy() const;
    void setTrainingAccuracy(double RHS);
    double TestingAccuracy() const;
    void setTestingAccuracy(double RHS);
    bool Selected() const;
    void setSelected(bool RHS);

    // The property of the sort enumeration, by its value (5 outside 0 .. 9).
    qlm::Variant PropertyValue(std::int32_t property) const;

private:
    TAL4objs::Model& model() const;
    std::shared_ptr<TAL4objs::Model> model_;
};

using HistoryListItemPtr = std::shared_ptr<HistoryListItem>;

class HistoryList : public qlm::Object {
public:
    HistoryListItemPtr AddModel(std::shared_ptr<TAL4objs::Model> pModel);
    // Appends the item and returns the last item of the list.
    HistoryListItemPtr Add(HistoryListItemPtr pItem);
    // A 1-based position (any number) or a name (text).
    HistoryListItemPtr Item(const qlm::Variant& vntIndexKey) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.count()); }
    void Remove(const qlm::Variant& vntIndexKey);
    // The items in list order (for-each).
    std::vector<HistoryListItemPtr> NewEnum() const;
    void SelectItemByName(const std::string& pName);
    std::int32_t SelectedIndex() const;
    HistoryListItemPtr SelectedItem() const;
    // Stable ascending sort by the property; false reverses it (so false gives
    // largest first and true smallest first).
    void Sort(std::int32_t pProperty, bool pDescending);

private:
    static HistoryListItemPtr itemOf(const qlm::Variant& value);
    qlm::KeyedCollection items_;
};

}  // namespace TAL4UtilitiesUI
