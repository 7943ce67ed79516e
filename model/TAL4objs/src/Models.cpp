#include "TAL4objs/Models.h"

#include "ItemCipher.h"
#include "ModelChecks.h"
#include "TAL4objs/ParameterKeys.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Services.h"
#include "Transaction.h"

#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_map>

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
    // The current index is the number SetModelCurrent and Load were given: a
    // model's Id. Ids follow the positions in runs made here, but a converted
    // run keeps the older file's numbers.
    if (currentIndex_ >= 1)
        for (const auto& entry : items_)
            if (auto model = modelOf(entry.value); model && model->Id() == currentIndex_) return model;
    qlm::raise(qlm::errc::SubscriptOutOfRange, kLibrarySource, "Subscript out of range");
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

namespace {

class HistoryReader {
public:
    explicit HistoryReader(const std::string& path) : in_(path, std::ios::binary)
    {
        if (!in_) qlm::raise(qlm::errc::NotFound, kLibrarySource, "File not found: " + qlm::outsideText(path));
    }
    bool atEnd() { return in_.peek() == std::char_traits<char>::eof(); }
    template <class T>
    T read()
    {
        char bytes[sizeof(T)];
        if (!in_.read(bytes, sizeof bytes)) incomplete();
        T value;
        std::memcpy(&value, bytes, sizeof value);  // little-endian, as written
        return value;
    }
    [[noreturn]] static void incomplete()
    {
        qlm::raise(ErrModelError, kLibrarySource, "The run history file is incomplete.");
    }

private:
    std::ifstream in_;
};

std::int32_t parameterInt(Run& run, const ParameterKey& key)
{
    return run.Parameters()->GetValue(key.key).Value.toInt32();
}

// The rows of one of the model tables that carry a model's row number
// (ModelId), in a table's own order, for the models in turn. One query reads
// the rows of every model in the order of their numbers, so models read in
// that order take their rows as the query passes them; a model whose number
// the query has already passed (rows out of number order, or a number twice)
// gets a query of its own.
class DetailRows {
public:
    DetailRows(Vellumdb::IConnection& connection, std::string table, std::string order)
        : connection_(connection), table_(std::move(table)), order_(std::move(order))
    {
        std::string byNumber;
        for (std::size_t start = 0; start < order_.size();) {
            const std::size_t end = std::min(order_.find(", ", start), order_.size());
            byNumber += ", s." + order_.substr(start, end - start);
            start = end + 2;
        }
        // "+m.Id" compares as a bound number does: the column's own affinity
        // decides, as in the query of one model.
        reader_ = connection_.ExecuteReader("SELECT m.Id, s.* FROM (SELECT DISTINCT Id FROM Models) AS m JOIN " + table_ +
                                            " AS s ON s.ModelId = +m.Id ORDER BY m.Id" + byNumber + ";");
        step();
    }
    DetailRows(const DetailRows&) = delete;
    DetailRows& operator=(const DetailRows&) = delete;
    ~DetailRows()
    {
        try {
            reader_->Close();
        } catch (const std::exception&) {
        }
    }

    // The rows of model row number id, valid until the next call.
    Vellumdb::IRecordset& of(std::int32_t id)
    {
        if (id <= passed_) {
            own_ = connection_.Query("SELECT * FROM " + table_ + " WHERE ModelId = ? ORDER BY " + order_ + ";",
                                     {qlm::Variant(id)});
            return *own_;
        }
        while (onRow_ && owner_ < id) step();
        passed_ = id;
        rows_.id = id;
        return rows_;
    }

private:
    // The rows of one number as a forward-only record set; the first column
    // is the number.
    class Rows : public Vellumdb::IRecordset {
    public:
        explicit Rows(DetailRows& all) : all_(all) {}
        std::int64_t id = 0;
        int ColumnCount() const override { return all_.reader_->ColumnCount(); }
        std::string ColumnName(int index) const override { return all_.reader_->ColumnName(index); }
        int ColumnIndex(std::string_view name) const override { return all_.reader_->ColumnIndex(name); }
        qlm::Variant FieldAt(int index) const override { return all_.reader_->FieldAt(index); }
        bool IsEOF() const override { return !all_.onRow_ || all_.owner_ != id; }
        void MoveNext() override
        {
            if (!IsEOF()) all_.step();
        }
        void MoveFirst() override { unsupported(); }
        void Move(std::int64_t) override { unsupported(); }
        std::int64_t AbsolutePosition() const override { unsupported(); }
        std::int64_t RecordCount() const override { unsupported(); }
        void SetFieldAt(int, const qlm::Variant&) override { unsupported(); }
        void Save() override { unsupported(); }
        void Close() override {}

    private:
        [[noreturn]] static void unsupported()
        {
            qlm::raise(qlm::errc::InvalidProcedureCall, kLibrarySource, "The model rows are read forward only.");
        }
        DetailRows& all_;
    };

    void step()
    {
        onRow_ = reader_->Read();
        owner_ = onRow_ ? reader_->GetInt64At(0) : 0;
    }

    Vellumdb::IConnection& connection_;
    std::string table_, order_;
    std::shared_ptr<Vellumdb::IReader> reader_;
    bool onRow_ = false;
    std::int64_t owner_ = 0;
    std::int64_t passed_ = INT64_MIN;
    Rows rows_{*this};
    std::shared_ptr<Vellumdb::IRecordset> own_;
};

}  // namespace

void Models::FromScratch(Run* pParent, const std::string& pPath)
{
    if (!pParent) qlm::raise(91, kLibrarySource, "Object variable not set");
    Run& run = *pParent;
    const std::int32_t genes = parameterInt(run, keys::set_gen::Genes);
    const std::int32_t perGene = parameterInt(run, keys::set_ncs::NCnumconsts);
    const std::int32_t category = run.ProblemCategory();
    const bool binary = category == TALInterfaces::pcClassification || category == TALInterfaces::pcLogicSynthesis;
    const std::int32_t outputs = std::max(0, std::min(parameterInt(run, keys::data::train_Samples), binary ? 50 : 500));
    if (genes < 1 || perGene < 0) qlm::raise(ErrParametersNotReady, kLibrarySource, "Parameters not ready.");
    {
        HistoryReader in(pPath);
        // The models of each number, once the first record has made its
        // model current.
        std::optional<std::int32_t> previous;
        std::unordered_map<std::int32_t, std::vector<Model*>> byId;
        while (!in.atEnd()) {
            const auto length = in.read<std::int32_t>();
            if (length < 1) break;
            auto model = std::make_shared<Model>();
            model->Init(&run);
            if (length != model->ChromosomeLength())
                qlm::raise(ErrModelError, kLibrarySource, "The run history file does not fit the run's settings.");
            const auto generation = in.read<std::int32_t>();
            double reals[8];
            for (auto& r : reals) r = in.read<double>();
            std::vector<std::int32_t> codes(static_cast<std::size_t>(length));
            for (auto& c : codes) c = in.read<std::int32_t>();
            in.read<std::int32_t>();  // the record's own gene count
            std::vector<std::int32_t> sizes(static_cast<std::size_t>(genes));
            for (auto& s : sizes) s = in.read<std::int32_t>();
            std::vector<double> values(static_cast<std::size_t>(outputs));
            for (auto& v : values) v = in.read<double>();
            const AlgorithmType algorithm = run.Algorithm();
            const bool withConstants = algorithm == atBasicRand || algorithm == atBasicRandWithDefFunctions;
            // The random-constant engine writes its items only when a gene
            // has constants.
            std::vector<RndConstant> constants;
            if (withConstants)
                for (std::size_t i = 0, n = constantCount(genes, perGene); i < n; ++i) {
                    RndConstant c;
                    c.Gene = in.read<std::int32_t>();
                    c.Index = kDcCodeBase - in.read<std::int32_t>();
                    c.Value = in.read<double>();
                    constants.push_back(c);
                }

            // The record becomes the current model.
            std::string key;
            Add(model, key);
            const std::int32_t n = count();
            model->setId(n);
            if (!previous) {
                SetModelCurrent(n);
                for (const auto& each : NewEnum()) byId[each->Id()].push_back(each.get());
            } else {
                // Every model is selected exactly when its number is the
                // current one: only those of the old and of the new number
                // change.
                byId[n].push_back(model.get());
                for (Model* each : byId[*previous]) each->setSelected(*previous == n);
                for (Model* each : byId[n]) each->setSelected(true);
                setCurrentModelIndex(n);
            }
            previous = n;
            model->SetModel(codes);
            model->SetGeneSizes(sizes);
            model->SetResults(values);
            if (withConstants) model->SetConstantRecords(constants);
            model->setTrainingFitness(reals[0]);
            model->setTestingFitness(reals[4]);
            model->setTrainingAccuracy(reals[1]);
            model->setTestingAccuracy(reals[5]);
            model->setTrainingRSquare(reals[2]);
            model->setTestingRSquare(reals[6]);
            model->setTrainingFitnessMax(reals[3]);
            model->setTestingFitnessMax(reals[7]);
            model->setGenerations(generation);
            if (model->RandomConstantsPerGene() != perGene) model->setRandomConstantsPerGene(perGene);
            dirty_ = true;
        }
    }
    std::remove(pPath.c_str());
    dirty_ = true;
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
            auto rowStatements = Model::PrepareRowStatements(*connection);
            for (const auto& model : models) {
                const std::int32_t r = next;
                const std::string items = model->EncipheredItems(ItemCipher::KeyFor(model->Generations()));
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
                if (model->RandomConstantsReady()) model->SaveRandomConstants(r, rowStatements);
                model->SaveGeneSizes(r, rowStatements);
                model->SaveResults(r, rowStatements);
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
        // A model has one row of statistics; where a damaged file holds more,
        // the first one written is taken, so that the model is read once (and
        // the next save writes it once).
        auto rows = connection->Query(
            "SELECT * FROM Models, ModelStats WHERE Models.Id = ModelStats.ModelId AND ModelStats.rowid IN "
            "(SELECT MIN(rowid) FROM ModelStats GROUP BY ModelId) ORDER BY Models.ModelIndex;");
        struct Closer {
            std::shared_ptr<Vellumdb::IRecordset> set;
            ~Closer()
            {
                if (set) set->Close();
            }
        };
        Closer closeRows{rows};
        std::optional<DetailRows> constants, sizes, outputs;
        std::int32_t lastSelected = -1;
        std::vector<std::shared_ptr<Model>> read;
        for (; !rows->IsEOF(); rows->MoveNext()) {
            const std::int32_t id = rows->GetLong("Id");
            if (!constants) {
                constants.emplace(*connection, "ModelRndConsts", "gene ASC, [index] DESC");
                sizes.emplace(*connection, "ModelSizes", "gene ASC");
                outputs.emplace(*connection, "ModelResults", "Id ASC");
            }
            auto model = std::make_shared<Model>();
            model->Init(parent);
            model->LoadFromRecordsets(*rows, rows->GetText("Items"), constants->of(id), sizes->of(id), outputs->of(id));
            // The last selected model read becomes the current one.
            if (model->Selected()) lastSelected = static_cast<std::int32_t>(read.size());
            read.push_back(std::move(model));
        }
        if (lastSelected >= 0) {
            // The models read before it are selected when they have its number.
            current = read[static_cast<std::size_t>(lastSelected)]->Id();
            for (std::size_t i = 0; i < static_cast<std::size_t>(lastSelected); ++i)
                read[i]->setSelected(read[i]->Id() == current);
        }
        for (auto& model : read) loaded.add(qlm::Variant(qlm::ObjectPtr(std::move(model))));
        // The count of constants a gene is the run's, and a model row that
        // holds another one sets it for the run. In a damaged file whose rows
        // disagree, a model read before the last such row keeps constants of
        // the count it was read with: what the run would save then would not
        // open again, so the models are not taken.
        for (const auto& entry : loaded) {
            const auto model = modelOf(entry.value);
            if (!model->Constants().empty() &&
                model->Constants().size() != constantCount(model->Genes(), model->RandomConstantsPerGene()))
                qlm::raise(ErrModelError, kLibrarySource,
                           "The models' rows disagree on the number of random constants a gene.");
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
