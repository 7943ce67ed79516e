// The history list over a run's models: names, selection and the stable sort
// whose flag gives ascending order when true.
#include "TAL4UtilitiesUI/HistoryList.h"

#include "TAL4objs/Model.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

using namespace TAL4UtilitiesUI;
using qlmtest::errorNumber;

namespace {

// The gene sizes are the id and 1, so the program size is always id + 1: model 12 has size 13.
// Sorting by program size therefore gives the same order as sorting by id.
std::shared_ptr<TAL4objs::Model> model(int id, double fitness = 0, int generation = 0)
{
    auto m = std::make_shared<TAL4objs::Model>();
    m->setId(id);
    m->setTrainingFitness(fitness);
    m->setGenerations(generation);
    m->SetGeneSizes({id, 1});
    return m;
}

// Joins the model ids in list order, for example "3,7,12", so one comparison checks the whole
// order.
std::string order(const HistoryList& list)
{
    std::string out;
    for (const auto& item : list.NewEnum()) out += (out.empty() ? "" : ",") + std::to_string(item->Index());
    return out;
}

}  // namespace

TEST(HistoryList, ItemsReadAndWriteTheirModels)
{
    HistoryList list;
    auto m = model(12, 0.5, 40);
    auto item = list.AddModel(m);
    EXPECT_EQ(item->Name(), "Model 12");
    EXPECT_EQ(item->Index(), 12);
    EXPECT_EQ(item->Generation(), 40);
    EXPECT_EQ(item->ProgramSize(), 13);
    // The item works on the model it was given and not on a copy, so values set through the item
    // are read back from m.
    item->setTestingFitness(0.25);
    item->setTrainingAccuracy(91.5);
    EXPECT_EQ(m->TestingFitness(), 0.25);
    EXPECT_EQ(m->TrainingAccuracy(), 91.5);
    EXPECT_EQ(list.Item(1), item);
    EXPECT_EQ(list.Item(std::string("Model 12")), item);

    // An item without a model raises 91 as soon as a model property is read.
    HistoryListItem empty;
    EXPECT_EQ(errorNumber([&] { empty.Name(); }), 91);
    // Positions start at 1, so with one item both 0 and 2 are outside the list and raise 9. An
    // unknown name raises 5 instead.
    EXPECT_EQ(errorNumber([&] { list.Item(2); }), 9);
    EXPECT_EQ(errorNumber([&] { list.Item(0); }), 9);
    EXPECT_EQ(errorNumber([&] { list.Item(std::string("Model 7")); }), 5);
}

TEST(HistoryList, SortIsStableAndItsFlagGivesAscendingWhenTrue)
{
    struct Case {
        std::int32_t property;
        bool descending;
        const char* order;
    } cases[] = {
        {hiIndex, true, "3,7,12"},
        {hiIndex, false, "12,7,3"},
        {hiName, true, "12,3,7"},  // "Model 12" before "Model 3" as text
        {hiTrainingFitness, true, "3,12,7"},  // 12 and 7 are equal: they keep their order
        {hiTrainingFitness, false, "7,12,3"},
        {hiGeneration, true, "12,7,3"},
        {hiProgramSize, false, "12,7,3"},
    };
    for (const auto& c : cases) {
        // Each case starts from the order 3, 12, 7. Models 12 and 7 tie on fitness and generation:
        // ascending keeps 12 before 7, while the other direction gives 7,12,3, the full mirror
        // image with the tie turned round too.
        HistoryList list;
        list.AddModel(model(3, 0.1, 30));
        list.AddModel(model(12, 0.5, 10));
        list.AddModel(model(7, 0.5, 10));
        list.Sort(c.property, c.descending);
        EXPECT_EQ(order(list), c.order) << c.property << " " << c.descending;
    }
    HistoryList list;
    list.AddModel(model(1));
    // 10 and -1 name no sortable property; both raise 5 and leave the list as it was.
    EXPECT_EQ(errorNumber([&] { list.Sort(10, true); }), 5);
    EXPECT_EQ(errorNumber([&] { list.Sort(-1, true); }), 5);
    EXPECT_EQ(order(list), "1");
}

// An item's name is its key, so a second "Model 7" raises 457 and is not added. Sorting keeps the
// items but drops their keys, after which the same name is accepted again.
TEST(HistoryList, ASecondItemOfOneNameIsRefusedUntilASortDropsTheKeys)
{
    HistoryList list;
    list.AddModel(model(7));
    EXPECT_EQ(errorNumber([&] { list.AddModel(model(7)); }), 457);
    EXPECT_EQ(list.Count(), 1);
    list.Sort(hiIndex, true);
    auto added = list.AddModel(model(7));
    EXPECT_EQ(list.Count(), 2);
    // Only the item added after the sort has its name as a key.
    EXPECT_EQ(list.Item(std::string("Model 7")), added);
    EXPECT_EQ(list.Item(2), added);
    // Removal by position works for the older item too, although it no longer has a key.
    list.Remove(1);
    EXPECT_EQ(list.Count(), 1);
}

// Selection is kept in the models, which is why it can be read through ItemModel as well. A name
// that matches nothing still clears every selection, and then the index is 0 and the item null.
TEST(HistoryList, SelectionByNameClearsTheOthers)
{
    HistoryList list;
    auto a = list.AddModel(model(3));
    auto b = list.AddModel(model(12));
    a->setSelected(true);
    list.SelectItemByName("Model 12");
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->ItemModel()->Selected());
    EXPECT_EQ(list.SelectedIndex(), 12);  // the model's id, not the position
    EXPECT_EQ(list.SelectedItem(), b);
    list.SelectItemByName("model 12");  // case counts
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(list.SelectedItem(), nullptr);
    EXPECT_FALSE(b->Selected());
}
