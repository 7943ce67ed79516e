#include "TAL4objs/Models.h"

#include "ItemCipher.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "Transaction.h"

#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"

#include <cstdio>

namespace TAL4objs {

std::shared_ptr<Model> Models::modelOf(const qlm::Variant& value)
{
    return std::dynamic_pointer_cast<Model>(value.toObject());
}

void Models::setCurrentModelIndex(std::int32_t RHS)
{
    if (RHS == currentIndex_) return;
    currentIndex_ = RHS;
    dirty_ = true;
}

std::shared_ptr<Model> Models::CurrentModel() const
{
    if (currentIndex_ < 1) qlm::raise(qlm::errc::SubscriptOutOfRange, kLibrarySource, "Subscript out of range");
    return modelOf(items_.item(static_cast<std::size_t>(currentIndex_)));
}

std::shared_ptr<Model> Models::CreateModel(Run* pParent)
{
    auto model = std::make_shared<Model>();
    model->Init(pParent);
    std::string key;
    Add(model, key);
    const std::int32_t n = count();
    Item(qlm::Variant(n))->setId(n);
    SetModelCurrent(n);
    dirty_ = true;
    return Item(qlm::Variant(n));
}

void Models::SetModelCurrent(std::int32_t pIndex)
{
    for (const auto& model : NewEnum()) model->setSelected(model->Id() == pIndex);
    setCurrentModelIndex(pIndex);
}

std::shared_ptr<Model> Models::Add(const std::shared_ptr<Model>& pModel, std::string& sKey)
{
    if (sKey.empty()) {
        char key[16];
        std::snprintf(key, sizeof key, "%09d", count() + 1);
        items_.add(qlm::Variant(qlm::ObjectPtr(pModel)), std::string(key));
        sKey = key;
    } else {
        items_.add(qlm::Variant(qlm::ObjectPtr(pModel)), sKey);
    }
    dirty_ = true;
    return modelOf(items_.item(items_.count()));
}

bool Models::Replace(const std::shared_ptr<Model>& pOldModel, const std::shared_ptr<Model>& pNewModel)
{
    for (std::size_t position = 1; position <= items_.count(); ++position) {
        if (modelOf(items_.item(position))->Id() != pOldModel->Id()) continue;
        pNewModel->setId(pOldModel->Id());
        items_.addAfter(position, qlm::Variant(qlm::ObjectPtr(pNewModel)));
        items_.remove(position);
        dirty_ = true;
        return true;
    }
    return false;
}

void Models::ClearAllExceptCurrent()
{
    auto current = CurrentModel();
    std::string key;
    Add(current, key);
    for (std::size_t position = items_.count() - 1; position >= 1; --position) items_.remove(position);
    current->setId(1);
    SetModelCurrent(1);
    CurrentModel()->setGenerations(0);
    dirty_ = true;
}

std::shared_ptr<Model> Models::BestTrainingModel() const
{
    return modelOf(items_.item(items_.count()));
}

void Models::Clear()
{
    items_.clear();
    currentIndex_ = 0;
    dirty_ = true;
}

std::shared_ptr<Model> Models::Item(const qlm::Variant& vntIndexKey) const
{
    if (vntIndexKey.isText()) return modelOf(items_.item(std::string_view(vntIndexKey.toText())));
    const std::int32_t position = vntIndexKey.toInt32();
    if (position < 1) qlm::raise(qlm::errc::SubscriptOutOfRange, kLibrarySource, "Subscript out of range");
    return modelOf(items_.item(static_cast<std::size_t>(position)));
}

void Models::Remove(const qlm::Variant& vntIndexKey)
{
    if (vntIndexKey.isText()) {
        items_.remove(std::string_view(vntIndexKey.toText()));
    } else {
        const std::int32_t position = vntIndexKey.toInt32();
        if (position < 1) qlm::raise(qlm::errc::SubscriptOutOfRange, kLibrarySource, "Subscript out of range");
        items_.remove(static_cast<std::size_t>(position));
    }
    dirty_ = true;
}

std::vector<std::shared_ptr<Model>> Models::NewEnum() const
{
    std::vector<std::shared_ptr<Model>> models;
    for (const auto& entry : items_) models.push_back(modelOf(entry.value));
    return models;
}

std::optional<std::int32_t> Models::FirstSelectedId() const
{
    for (const auto& model : NewEnum())
        if (model->Selected()) return model->Id();
    return std::nullopt;
}

bool Models::IsDirty() const
{
    if (dirty_) return true;
    for (const auto& entry : items_)
        if (modelOf(entry.value)->IsChanged()) return true;
    return false;
}

bool Models::Save(qlm::Variant& pStream, qlm::Variant& /*pParams*/)
{
    try {
        auto connection = pStream.isObject() ? pStream.as<Vellumdb::IConnection>() : nullptr;
        if (!connection) return false;
        const auto models = NewEnum();
        std::int32_t next = rowCounter_;
        {
            Transaction transaction(*connection);
            for (const char* table : {"ModelRndConsts", "ModelStats", "ModelSizes", "ModelResults", "Models"})
                connection->Execute(std::string("DELETE FROM ") + table + ";");
            auto modelRow = connection->Prepare(
                "INSERT INTO Models (Id, ModelIndex, Selected, Tested, Generation, RndConstPerGene, Items) "
                "VALUES (?, ?, ?, ?, ?, ?, ?);");
            auto statsRow = connection->Prepare(
                "INSERT INTO ModelStats (ModelId, TestAccuracy, TestFitness, TestMaxFitness, TestRSquare, "
                "TrainAccuracy, TrainFitness, TrainMaxFitness, TrainRSquare) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);");
            for (const auto& model : models) {
                const std::int32_t r = next;
                const std::string items =
                    ItemCipher::EncipherItems(model->ToItemString(), ItemCipher::KeyFor(model->Generations()));
                modelRow->bind(1, r)
                    .bind(2, model->Id())
                    .bind(3, model->Selected() ? 1 : 0)
                    .bind(4, model->TestedFlagsNumber())
                    .bind(5, model->Generations())
                    .bind(6, model->RandomConstantsPerGene())
                    .bind(7, items);
                modelRow->execute();
                statsRow->bind(1, r)
                    .bind(2, model->TestingAccuracy())
                    .bind(3, model->TestingFitness())
                    .bind(4, model->TestingFitnessMax())
                    .bind(5, model->TestingRSquare())
                    .bind(6, model->TrainingAccuracy())
                    .bind(7, model->TrainingFitness())
                    .bind(8, model->TrainingFitnessMax())
                    .bind(9, model->TrainingRSquare());
                statsRow->execute();
                if (model->RandomConstantsReady()) model->SaveRandomConstants(r, *connection);
                model->SaveGeneSizes(r, *connection);
                model->SaveResults(r, *connection);
                next = r + 1;
            }
            transaction.commit();
        }
        // Only now are the rows in the file.
        for (const auto& model : models) model->setIsChanged(false);
        rowCounter_ = next;
        dirty_ = false;
        return true;
    } catch (const std::exception& e) {
        Logger::WriteLog("Models.Save", e.what());
        return false;
    }
}

bool Models::Load(qlm::Variant& pStream, qlm::Variant& pParams)
{
    try {
        auto connection = pStream.isObject() ? pStream.as<Vellumdb::IConnection>() : nullptr;
        if (!connection) return false;
        Run* parent = owner_;
        if (pParams.isObject())
            if (auto run = std::dynamic_pointer_cast<Run>(pParams.toObject())) parent = run.get();
        if (!parent) return false;

        // The models are read into a new collection that takes the place of
        // the old one only when every model was read.
        qlm::KeyedCollection loaded;
        std::int32_t current = currentIndex_;
        auto rows = connection->Query(
            "SELECT * FROM Models, ModelStats WHERE Models.Id = ModelStats.ModelId ORDER BY Models.ModelIndex;");
        struct Closer {
            std::shared_ptr<Vellumdb::IRecordset> set;
            ~Closer()
            {
                if (set) set->Close();
            }
        };
        Closer closeRows{rows};
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const qlm::Variant id(rows->GetLong("Id"));
            Closer constants{connection->Query(
                "SELECT * FROM ModelRndConsts WHERE ModelId = ? ORDER BY gene ASC, [index] DESC;", {id})};
            Closer sizes{connection->Query("SELECT * FROM ModelSizes WHERE ModelId = ? ORDER BY gene ASC;", {id})};
            Closer outputs{connection->Query("SELECT * FROM ModelResults WHERE ModelId = ? ORDER BY Id ASC;", {id})};
            auto model = std::make_shared<Model>();
            model->Init(parent);
            model->LoadFromRecordsets(*rows, rows->GetText("Items"), *constants.set, *sizes.set, *outputs.set);
            if (model->Selected()) {
                // The model becomes the current one among those read so far.
                current = model->Id();
                for (const auto& entry : loaded) modelOf(entry.value)->setSelected(modelOf(entry.value)->Id() == current);
            }
            loaded.add(qlm::Variant(qlm::ObjectPtr(model)));
        }
        items_ = std::move(loaded);
        currentIndex_ = current;
        for (const auto& model : NewEnum()) model->setIsChanged(false);
        dirty_ = false;
        return true;
    } catch (const std::exception& e) {
        Logger::WriteLog("Models.Load", e.what());
        return false;
    }
}

}  // namespace TAL4objs
