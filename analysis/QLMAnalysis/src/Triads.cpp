// The decile-load and model-changed triads.
#include "QLMAnalysis/Helpers.h"
#include "QLMAnalysis/Presenters.h"

#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QLocale>

namespace QLMAnalysis {

namespace {

// A view that does not implement IListener is left unwired without an error.
template <class View>
void wire(const std::shared_ptr<View>& view, const qlm::ObjectPtr& self)
{
    if (auto* listener = dynamic_cast<IListener*>(view.get())) listener->SetListener(self);
}

}  // namespace

// shared_from_this needs the presenter to be owned by a shared_ptr already, so Init cannot run
// from its constructor. Load and the events below use view_ and model_, which are set here, so
// Init comes first.
void DecileLoadPresenter::Init(const std::shared_ptr<DecileLoadViewInter>& view)
{
    view_ = view;
    model_ = std::make_shared<DecileLoadModel>();
    const qlm::ObjectPtr self = std::static_pointer_cast<qlm::Object>(shared_from_this());
    wire(view_, self);
    model_->SetListener(self);
}

void DecileLoadPresenter::Load(const qlm::ObjectPtr& pRun) { model_->LoadDecile(pRun); }
void DecileLoadPresenter::DataSetSelected(std::int32_t d) { view_->SelectDataSet(d); }
void DecileLoadPresenter::SetDefaultBuckets(std::int32_t n) { view_->SetBuckets(n); }
void DecileLoadPresenter::SetDecileTable(const VariantGrid& values) { view_->SetDecileTable(values); }
void DecileLoadPresenter::ModelsLoaded(const std::vector<std::string>& texts, const std::vector<std::int32_t>& ids,
                                       std::int32_t selectedId)
{
    view_->SetModels(texts, ids, selectedId);
}

// A listener of another type is ignored and the earlier one stays.
void DecileLoadModel::SetListener(const qlm::ObjectPtr& listener)
{
    if (auto events = std::dynamic_pointer_cast<DecileLoadModelEvents>(listener)) listener_ = events;
}

// Answers through the listener in a fixed order: data set 1, the default bucket number, an
// unfilled table, then the models. Without a live listener it just remembers the run. A run
// without a model list raises after the first three events have gone out.
void DecileLoadModel::LoadDecile(const qlm::ObjectPtr& pRun)
{
    run_ = pRun;
    const auto listener = listener_.lock();
    if (!listener) return;
    const auto run = qlm::require<TAL4objs::Run>(pRun, "Run");
    listener->DataSetSelected(1);
    listener->SetDefaultBuckets(Helper::DefaultBuckets());
    listener->SetDecileTable(VariantGrid(0, 15, 7));
    const auto models = run->RunModels();
    if (!models) qlm::raise(91, kSource, "The run has no models.");
    const std::int32_t n = models->count();
    std::vector<std::string> texts(static_cast<std::size_t>(n));
    std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
    const QLocale locale;
    for (std::int32_t i = 0; i < n; ++i) {
        // Models are numbered from 1, the two lists from 0.
        const auto model = models->Item(qlm::Variant(i + 1));
        // A negative or NaN value fails rs >= 0 and shows as --, while 0.5 shows as 0.50000000
        // with the locale's decimal sign.
        const double rs = model->TrainingRSquare();
        texts[static_cast<std::size_t>(i)] =
            // Named by its number, as the history names it, whatever its place.
            "Model " + std::to_string(model->Id()) + ", RS " +
            (rs >= 0 ? locale.toString(rs, 'f', 8).toStdString() : std::string("--"));
        ids[static_cast<std::size_t>(i)] = model->Id();
    }
    // Without a current model the selected id is sent as 0.
    const auto current = models->CurrentModel();
    listener->ModelsLoaded(texts, ids, current ? current->Id() : 0);
}

void ModelChangedPresenter::Init(const std::shared_ptr<ModelChangedViewInter>& view, const std::string& pRunPath)
{
    view_ = view;
    model_ = std::make_shared<ModelChangedModel>();
    model_->Init(pRunPath);
    const qlm::ObjectPtr self = std::static_pointer_cast<qlm::Object>(shared_from_this());
    wire(view_, self);
    model_->SetListener(self);
}

void ModelChangedPresenter::ModelChanged(std::int32_t pNewModelId, std::int32_t pNewDataSet)
{
    model_->SelectModel(pNewModelId, pNewDataSet);
}

void ModelChangedPresenter::SetBuckets(std::int32_t n) { view_->SetModelBuckets(n); }

void ModelChangedModel::SetListener(const qlm::ObjectPtr& listener)
{
    if (auto events = std::dynamic_pointer_cast<ModelChangedModelEvents>(listener)) listener_ = events;
}

void ModelChangedModel::Init(const std::string& pRunPath) { path_ = pRunPath; }

// Tells the listener how many buckets the stored decile table has for this model and data set, one
// row per bucket. A file that cannot be opened, a missing table, no rows or a failed query all
// lead to the default number, and a live listener is told in each case.
void ModelChangedModel::SelectModel(std::int32_t pModelId, std::int32_t pDataSet)
{
    const std::int32_t fallback = Helper::DefaultBuckets();
    std::int32_t buckets = fallback;
    try {
        auto conn = Vellumdb::createConnection();
        if (conn->Open(path_)) {
            // The inner try lets Close run when the query raises; buckets then still holds the
            // default.
            try {
                if (conn->TableExists("ModelDecileTable")) {
                    buckets = Helper::ScalarInt(*conn,
                                                "SELECT COUNT(*) FROM ModelDecileTable WHERE ModelId = ?1 AND DataSet = ?2",
                                                {qlm::Variant(pModelId), qlm::Variant(pDataSet)});
                    if (buckets == 0) buckets = fallback;
                }
            } catch (...) {
            }
            conn->Close();
        }
    } catch (...) {
    }
    if (const auto listener = listener_.lock()) listener->SetBuckets(buckets);
}

}  // namespace QLMAnalysis
