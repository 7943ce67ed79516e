#pragma once
// A run's ordered collection of models (positions 1 to count) with a
// current model, and its storage in the five model tables of the run file.
//
// Keys: Add with an empty key gives the model count + 1 written with nine
// digits ("000000001"). Errors of the collection are those of
// qlm::KeyedCollection (9 a position or key that is not there, 457 a
// duplicate key) and leave the collection as it was.
//
// Save rewrites the model tables in one transaction (a savepoint inside the
// run's save) with bound values; each model's item string is enciphered with
// its generation and the fixed item key. The models' changed flags are
// cleared and the row counter advanced only once the transaction has been
// committed: a failure anywhere rolls every table back and leaves the
// collection and its models marked changed.
//
// Load rebuilds the collection from the tables; a model that cannot be read
// (for example an item text that does not decipher) fails the whole load, so
// a run never opens with only some of its models.

#include "TAL4objs/Model.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/KeyedCollection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TAL4objs {

class Run;

class Models : public qlm::Object, public TALInterfaces::IPersistable, public TALInterfaces::IIsDirty {
public:
    bool HasModels() const { return count() >= 1; }
    std::int32_t CurrentModelIndex() const { return currentIndex_; }
    void setCurrentModelIndex(std::int32_t RHS);
    // The model whose Id is the current index; error 9 when no model has it.
    std::shared_ptr<Model> CurrentModel() const;
    std::shared_ptr<Model> CreateModel(Run* pParent);
    // Appends one model per record of the engine's run history file at pPath
    // and deletes the file. The genes, the constants per gene and the number
    // of outputs come from the run's parameters; every record must hold the
    // run's chromosome length. A record that does not fit or ends early
    // raises 42003 and leaves the file in place (the models read before it
    // stay).
    void FromScratch(Run* pParent, const std::string& pPath);
    void SetModelCurrent(std::int32_t pIndex);
    bool Replace(const std::shared_ptr<Model>& pOldModel, const std::shared_ptr<Model>& pNewModel);
    // An empty sKey is set to the generated key.
    std::shared_ptr<Model> Add(const std::shared_ptr<Model>& pModel, std::string& sKey);
    void ClearAllExceptCurrent();
    std::shared_ptr<Model> BestTrainingModel() const;
    void Clear();
    // A number selects by position, a text by key.
    std::shared_ptr<Model> Item(const qlm::Variant& vntIndexKey) const;
    std::int32_t count() const { return static_cast<std::int32_t>(items_.count()); }
    void Remove(const qlm::Variant& vntIndexKey);
    // The models in position order.
    std::vector<std::shared_ptr<Model>> NewEnum() const;

    // The Id of the first model (in collection order) whose Selected is set.
    std::optional<std::int32_t> FirstSelectedId() const;
    // The row identifier the next saved model gets.
    std::int32_t RowCounter() const { return rowCounter_; }

    // True when the collection or any of its models changed.
    bool IsDirty() const override;
    void setIsDirty(bool value) override { dirty_ = value; }

    // The run whose models these are, for a Load whose pParams names none.
    void SetOwner(Run* owner) { owner_ = owner; }

    // pStream: the open run-file connection. Load: pParams is the parent run
    // (or empty for the owner). Neither raises; the reason of a failure is
    // logged.
    bool Save(qlm::Variant& pStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant& pStream, qlm::Variant& pParams) override;

private:
    static std::shared_ptr<Model> modelOf(const qlm::Variant& value);

    qlm::KeyedCollection items_;
    std::int32_t currentIndex_ = 0;
    std::int32_t rowCounter_ = 0;
    bool dirty_ = false;
    Run* owner_ = nullptr;
};

}  // namespace TAL4objs
