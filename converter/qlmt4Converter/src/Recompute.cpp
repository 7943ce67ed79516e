// The recomputation pass over a converted run: what the copy steps could
// not write (gene sizes and random-constant data, tested flags, the current
// model's accuracies, the time-series testing maximum) is computed through
// the object model and saved.
//
// A model whose sizes cannot be computed keeps its placeholders and the
// pass goes on with the others; whatever was computed is saved. Nothing
// here fails the conversion: what could not be done is left in the
// converter's warning, since the run's data and chromosomes are already
// safely converted.

#include "qlmt4Converter/Converter.h"

#include "TAL4objs/Run.h"
#include "qlm/Error.h"

namespace qlmt4Converter {

namespace {

qlm::Variant getParameter(const std::string& key, TAL4objs::Run& run)
{
    auto parameters = run.Parameters();
    if (parameters && parameters->FindOrdinal(key)) return parameters->Value().Value;
    return {};
}

void setParameter(const std::string& key, const qlm::Variant& value, TAL4objs::Run& run)
{
    auto parameters = run.Parameters();
    if (!parameters || !parameters->FindOrdinal(key)) return;
    parameters->SetValueEx(key, parameters->Value().Type, value);
}

std::int32_t wholeParameter(const std::string& key, TAL4objs::Run& run)
{
    try {
        const qlm::Variant value = getParameter(key, run);
        return value.isNull() ? 0 : value.toInt32();
    } catch (const qlm::Error&) {
        return 0;
    }
}

}  // namespace

bool Converter::UpdateConvertedRun(const std::string& path, std::string& loadError)
{
    auto run = std::make_shared<TAL4objs::Run>();
    std::vector<std::int32_t> failed;
    // A converted file that the object model cannot open at all is no
    // conversion: that is told to the caller rather than reported as
    // success.
    try {
        if (!run->Load(path, true)) qlm::raise(42000, kSource, "Invalid Run.");
    } catch (const std::exception& error) {
        const auto* numbered = dynamic_cast<const qlm::Error*>(&error);
        loadError = "The converted run cannot be opened: " +
                    (numbered ? numbered->description() : qlm::outsideText(error.what()));
        try {
            run->Dispose(true);
        } catch (...) {
        }
        return false;
    }
    try {
        const bool hasTesting = run->GetDataSet(2) != nullptr;
        auto models = run->RunModels();
        const auto current = models ? models->CurrentModel() : nullptr;
        const std::int32_t remembered = current ? current->Id() : 0;
        if (models) {
            for (const auto& model : models->NewEnum()) {
                models->SetModelCurrent(model->Id());
                bool computed = false;
                try {
                    computed = model->AddVersion4Data();
                } catch (const std::exception&) {
                    computed = false;
                }
                if (!computed) failed.push_back(model->Id());
                if (hasTesting && model->TestingFitness() > 0) model->SetTested(2);
            }
            if (current) models->SetModelCurrent(remembered);
        }
        const auto model = models ? models->CurrentModel() : nullptr;
        switch (run->ProblemCategory()) {
        case 1:
            if (model) {
                const std::int32_t tp = wholeParameter("results_status#train_TP", *run);
                const std::int32_t tn = wholeParameter("results_status#train_TN", *run);
                const std::int32_t samples = wholeParameter("data#train_Samples", *run);
                // Without samples the accuracy is not available.
                model->setTrainingAccuracy(samples > 0 ? (static_cast<double>(tp) + tn) / samples * 100.0 : -3.0);
                if (hasTesting) model->setTestingAccuracy(-3.0);
            }
            break;
        case 2:
            if (wholeParameter("set_gen#tsIsTesting", *run) == 1 && run->HasModels() && model)
                setParameter("set_calc#test_MaxFitness", qlm::Variant(model->TestingFitnessMax()), *run);
            break;
        default: break;
        }
        if (!run->Save(path, 8)) qlm::raise(42007, kSource, "The converted run could not be saved.");
        if (!failed.empty()) {
            std::string list;
            for (std::size_t i = 0; i < failed.size(); ++i)
                list += (i == 0 ? "" : i + 1 == failed.size() ? " and " : ", ") + std::to_string(failed[i]);
            warning_ = std::string(failed.size() == 1 ? "The statistics of model " : "The statistics of models ") + list +
                       " could not be recomputed; test " + (failed.size() == 1 ? "it" : "them") +
                       " again before relying on them.";
        }
    } catch (const std::exception& error) {
        const auto* numbered = dynamic_cast<const qlm::Error*>(&error);
        warning_ = "The statistics of the converted models could not be recomputed: " +
                   (numbered ? numbered->description() : qlm::outsideText(error.what())) +
                   " Test the models again before relying on them.";
    }
    try {
        run->Dispose(true);
    } catch (...) {
    }
    return true;
}

}  // namespace qlmt4Converter
