#pragma once
// A run's models collection, as far as the run itself needs it: its size,
// the changed flag, the selected model's number and storage in the five model
// tables of the run file. The models themselves (chromosome, results, text
// forms) and their rows come with the model classes, which extend this one.
//
// Save rewrites the model tables in one transaction (a savepoint inside the
// run's save); with no models it empties them. Load keeps the collection as
// it is until the model classes read the rows.

#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/Lifecycle.h"

#include <cstdint>
#include <optional>

namespace TAL4objs {

class Models : public qlm::Object, public TALInterfaces::IPersistable, public TALInterfaces::IIsDirty {
public:
    std::int32_t count() const { return count_; }
    bool HasModels() const { return count_ >= 1; }

    // The Id of the first model (in collection order) whose Selected is set.
    std::optional<std::int32_t> FirstSelectedId() const { return std::nullopt; }

    bool IsDirty() const override { return dirty_; }
    void setIsDirty(bool value) override { dirty_ = value; }

    // pStream: the open run-file connection. Load: pParams is the parent run.
    bool Save(qlm::Variant& pStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant& pStream, qlm::Variant& pParams) override;

private:
    std::int32_t count_ = 0;
    bool dirty_ = false;
};

}  // namespace TAL4objs
