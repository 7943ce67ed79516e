// The navigator's commands that change the active run as a whole.

#include "TAL4BaseControl/navigator/Navigator.h"

#include "TAL4BaseControl/navigator/AboutDialogs.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/navigator/RunLoadHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "RunFileFormat/ParameterKeys.h"
#include "TALInterfaces/LRServices.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <QCoreApplication>

#include <filesystem>

namespace TAL4BaseControl {

using namespace CoreInterfaces;
namespace keys = RunFileFormat::keys;

namespace {

// Handed to qlm::raise with the number and text of each error raised below.
constexpr const char* kObject = "frmTree";

// Lets pending events be handled before the caller goes on. Handlers may run inside this call, so
// call it only when no half-finished state is left for them to meet. Without a QCoreApplication
// instance it does nothing.
void letMessagesRun()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

std::string pkey(const RunFileFormat::ParameterKey& k) { return std::string(k.text()); }

// Calls a member by its name through IBaseSetter, so no header of the analysis library is needed
// here. The arguments travel as one array inside a single Variant, and their order must match what
// the named member expects.
qlm::Variant callByName(const qlm::ObjectPtr& obj, const std::string& member, qlm::VariantArray arguments)
{
    return qlm::require<IBaseSetter>(obj, "IBaseSetter")
        ->GetValue(member, CallKind::Method, qlm::Variant(std::move(arguments)));
}

// An analysis library of the installation, or null after telling the user
// that the installation lacks it.
qlm::ObjectPtr analysisObject(const std::string& progId, const std::function<void(const std::string&)>& tell)
{
    try {
        return qlm::createObject(progId);
    } catch (const qlm::Error& error) {
        // Only 429 is taken to mean that the library is absent. Any other error goes on to the
        // caller, so a library that fails for another reason isn't reported as missing.
        if (error.number() != 429) throw;
    }
    tell("The logistic-regression analysis is not part of this installation.");
    return nullptr;
}

// Holds the factory in a function-local static, which is built on first use and so is ready even
// if SetSeedDialogFactory is called during static initialization. It is returned by reference so
// that the setter can assign to it, and stays empty until then.
std::function<std::shared_ptr<ISeedDialog>(std::int32_t)>& seedDialogFactory()
{
    static std::function<std::shared_ptr<ISeedDialog>(std::int32_t)> value;
    return value;
}

void sendPanelCommand(TALInterfaces::IPanel* panel, const qlm::ObjectPtr& sender, std::int32_t id,
                      const std::string& text = {})
{
    // Callers pass the panel straight from the run's base, so a panel that doesn't exist is
    // skipped here rather than at each call.
    if (!panel) return;
    qlm::Variant value(text);
    panel->ProcessCommand(sender, id, value);
}

}  // namespace

// Replaces any earlier factory. While none is set, or the factory returns null, ChangeSeed tells
// the user that the editor isn't available and changes nothing in the run's models.
void SetSeedDialogFactory(std::function<std::shared_ptr<ISeedDialog>(std::int32_t algorithm)> factory)
{
    seedDialogFactory() = std::move(factory);
}

// ---- author and comments --------------------------------------------------------------------

void frmTree::EditAuthorComments()
{
    RunPtr run = GetActiveRun();
    if (!run) return;
    // The dialog works on copies of the two texts; the run is written only after OK, so closing it
    // any other way leaves the run as it was.
    frmID dialog(ownerWidget());
    dialog.Author(run->Author());
    dialog.Comments(run->Comments());
    dialog.exec();
    if (dialog.OKPressed()) {
        run->setAuthor(dialog.Author());
        run->setComments(dialog.Comments());
        RefreshSelectedNode();
    }
}

// ---- neutral gene ---------------------------------------------------------------------------

void frmTree::AddNeutralGene()
{
    RunPtr run = GetActiveRun();
    if (!run) return;
    try {
        auto models = run->RunModels();
        if (!models || !models->HasModels()) qlm::raise(91, kObject, "The run has no model to add a gene to.");
        // The run keeps just its current model, so the gene count, sizes and variable count
        // written to the run parameters below describe the one model it holds.
        models->ClearAllExceptCurrent();
        auto model = models->CurrentModel();
        if (!model->AddNeutralGene())
            qlm::raise(5, kObject, "No neutral gene could be added to the current model.");
        // The parameters that depend on the model's shape are brought into line with the changed
        // model: the two length entries are emptied, the others are read afresh from the model.
        // This must come after AddNeutralGene, or the old figures would be stored.
        RunHelper::SetRunParameter(pkey(keys::run_status::SubProgLengths), qlm::Variant(std::string()), *run);
        RunHelper::SetRunParameter("run_status#ProgLength", qlm::Variant(std::string()), *run);
        RunHelper::SetRunParameter(pkey(keys::run_status::ProgramSize), qlm::Variant(model->ProgramSize()), *run);
        RunHelper::SetRunParameter(pkey(keys::run_status::NoLiterals), qlm::Variant(model->Literals()), *run);
        RunHelper::SetRunParameter(pkey(keys::set_gen::Genes), qlm::Variant(model->Genes()), *run);
        std::vector<std::string> terminals;
        // Only the second list is asked for; the null arguments leave out the others. The
        // parameter stores the number of entries, so three names returned give 3.
        model->UsedSymbols(nullptr, &terminals, nullptr);
        RunHelper::SetRunParameter(pkey(keys::run_status::UsedVariables),
                                   qlm::Variant(static_cast<std::int32_t>(terminals.size())), *run);
        // Runs once the new gene count has been stored, the same order that ChangeSeed follows.
        RunHelper::SyncACIMaxComplexity(*run);
        qlm::Variant where(run->Path());
        qlm::Variant what(2);
        if (!InterfaceHelpers::SavePersistable(run, where, what))
            qlm::raise(42000, kObject, "The run's models could not be saved.");
        // The save above went to the run's working copy, so the run still counts as changed for
        // the user.
        run->setIsDirty(true);
        // A run without a base has no panels to notify, and the rest of the update goes on without
        // them.
        if (auto base = GetRunBase(run)) {
            sendPanelCommand(base->RunPanel(), shared_from_this(), 1087);
            sendPanelCommand(base->HistoryPanel(), shared_from_this(), 1087);
        }
        AnalysisHelper::RemoveAnalysis(*run);
        RefreshSelectedNode();
    } catch (const qlm::Error& error) {
        // Reported, not swallowed: the user asked for the gene.
        RefreshSelectedNode();
        promptInfo("The neutral gene could not be added.\r\n" + error.description());
    }
}

// ---- seed change through a clone ----------------------------------------------------------------

void frmTree::ChangeSeed(const std::shared_ptr<IEventArgs>&)
{
    RunPtr run = GetActiveRun();
    if (!run) return;
    // The dialog edits a second run loaded from this file, so the active run isn't touched until
    // OK is pressed. The clone sits beside the working copy and is removed at the end on success,
    // cancel and reported failure alike.
    const std::string clonePath = run->Path() + ".clone";
    std::shared_ptr<TAL4objs::Run> clone;
    std::shared_ptr<ISeedDialog> dialog;
    // An error is kept here and reported only after the clone has been released and its file
    // deleted. By then the Hourglass scope has ended too.
    std::optional<qlm::Error> failure;
    {
        Hourglass wait;
        try {
            qlm::Variant where(run->Path());
            qlm::Variant what(6);
            // The clone is made by copying the file, so changes that exist only in memory have to
            // be written first or the dialog would show an older run.
            if (!InterfaceHelpers::SavePersistable(run, where, what))
                qlm::raise(42000, kObject, "The run could not be written to its working copy.");
            clone = std::make_shared<TAL4objs::Run>();
            RunLoadHelper::CopyRunFile(*run, run->Path(), clonePath);
            qlm::Variant cloneWhere(clonePath);
            qlm::Variant withSets(true);
            if (!InterfaceHelpers::LoadPersistable(clone, cloneWhere, withSets))
                qlm::raise(42000, kObject, "Invalid Run.");
            if (seedDialogFactory()) dialog = seedDialogFactory()(static_cast<std::int32_t>(run->Algorithm()));
            if (!dialog) {
                // The wait cursor is dropped before anything that waits for the user, here and
                // before ShowModal, and is set again once OK has been pressed.
                wait.Default();
                promptInfo("Editing the seed model is not part of the workbench yet.");
            } else {
                dialog->Init(clone);
                wait.Default();
                dialog->ShowModal(ownerWidget());
            }
            if (dialog && dialog->OKPressed()) {
                wait.Wait();
                // A run without models gives null here, which leads to the branch that clears the
                // list and adds the edited model.
                auto runModel = run->RunModels()->HasModels() ? run->RunModels()->CurrentModel() : nullptr;
                auto cloneModel = clone->RunModels()->CurrentModel();
                if (!cloneModel) qlm::raise(91, kObject, "The edited run has no model.");
                // The edited model comes over with the figures of its own test
                // (training fitness, maximum, R-square; the testing figures the
                // seed test reset), not with those of the model it replaces.
                cloneModel->setSelected(true);
                auto base = GetRunBase(run);
                // With equal gene counts the edited model takes the old one's place and the run's
                // other models stay. Otherwise the whole list is rebuilt: going from 3 genes to 4
                // clears it, stores 4 as the run's gene count, and adds the edited model with id 1
                // as the current one.
                if (runModel && runModel->Genes() == cloneModel->Genes()) {
                    // The model came from the clone, which is disposed below, so it must be tied
                    // to the active run before it joins that run's list.
                    cloneModel->SetRun(run.get());
                    run->RunModels()->Replace(runModel, cloneModel);
                } else {
                    run->RunModels()->Clear();
                    RunHelper::SetRunParameter(pkey(keys::set_gen::Genes), qlm::Variant(cloneModel->Genes()), *run);
                    RunHelper::SyncACIMaxComplexity(*run);
                    cloneModel->SetRun(run.get());
                    cloneModel->setId(1);
                    std::string empty;
                    run->RunModels()->Add(cloneModel, empty);
                    run->RunModels()->SetModelCurrent(cloneModel->Id());
                    if (base) sendPanelCommand(base->HistoryPanel(), shared_from_this(), 1087);
                }
                // The edited model may use functions the run lacks. When the counts differ, those
                // whose index is missing are added, and none is removed: a run with indexes 1 and
                // 2 and a clone with 1, 2 and 5 gains just 5.
                auto runFunctions = run->FunctionSet();
                auto cloneFunctions = clone->FunctionSet();
                if (cloneFunctions->FunctionsCount() != runFunctions->FunctionsCount())
                    for (const auto& item : cloneFunctions->FunctionItems())
                        if (!runFunctions->ExistsIndex(item.Index)) runFunctions->AddFunction(item, item.ItemType);
                if (!InterfaceHelpers::SavePersistable(run, where, what))
                    qlm::raise(42000, kObject, "The run could not be written to its working copy.");
                run->setIsDirty(true);
                if (base) {
                    sendPanelCommand(base->RunPanel(), shared_from_this(), 1087);
                    if (auto* active = base->ActivePanel()) sendPanelCommand(active, shared_from_this(), 1022);
                    base->ResetResults();
                }
                RefreshSelectedNode();
                AnalysisHelper::RemoveAnalysis(*run);
            }
        } catch (const qlm::Error& error) {
            failure = error;
        }
    }
    // The dialog was given the clone in Init, so it is let go first, before the clone is
    // disconnected and disposed.
    dialog.reset();
    if (clone) {
        // A failure while tidying up is ignored so that it can't hide the error kept in failure or
        // stop the file from being deleted.
        try {
            clone->Disconnect(qlm::Variant());
            clone->Dispose(true);
        } catch (...) {
        }
        clone.reset();
        letMessagesRun();
    }
    // This form of remove reports through ec instead of throwing, and a file that was never
    // created is no error, so it also suits a failure before the copy was made.
    std::error_code ec;
    std::filesystem::remove(clonePath, ec);
    // ReportError gets the first chance; the plain message appears only when it returns false.
    if (failure && !ReportError(*failure, "frmMain", "mnuChangeSeed_Click"))
        promptInfo("The seed model could not be changed.\r\n" + failure->description());
}

// ---- logistic-regression analysis, classes and conversions ---------------------------------------

bool frmTree::HandleRunCommand(const std::shared_ptr<IEventArgs>& args)
{
    // The result tells whether the command belongs here, not whether it succeeded. Ids 1128 to
    // 1136 share one window, which receives the id itself; an unknown id returns false so that the
    // caller can look elsewhere.
    const std::int32_t id = args->EventId();
    if (id >= 1128 && id <= 1136) {
        ShowAnalysisWindow(id);
        return true;
    }
    switch (id) {
    case 1139: RecodeClasses(); return true;
    // The id of the planned conversion travels in the value: a value of 1140 asks whether the
    // change to classification may start. The answer goes into RetValue, while the returned true
    // only says that the command was handled.
    case -50003: args->RetValue(qlm::Variant(BeforeCategoryConversion(args->value().toInt32()))); return true;
    case 1138: ConvertToLogisticRegression(args); return true;
    case 1140: ConvertToClassification(args); return true;
    default: return false;
    }
}

// True means stop: a data set isn't binary and the user has already been told, so callers just
// return without a message of their own.
bool frmTree::LogisticDataSetsNotBinary()
{
    RunPtr run = requireActiveRun();
    // A set that offers no LRServices counts as not binary.
    const auto binary = [](const qlm::ObjectPtr& set) {
        auto* services = InterfaceHelpers::AsLRServices(set);
        return services && services->IsBinary();
    };
    if (!binary(run->GetDataSet(1))) {
        promptInfo(resourceText("CANNOT_USE_LR_DATASET_NOT_BINARY"));
        return true;
    }
    // The testing set is optional; when there is none, the training set alone decides.
    if (run->GetDataSet(2) && !binary(run->GetDataSet(2))) {
        promptInfo("It is not possible to use Logistic Regression because the Dependent Variable of the Testing Set is "
                   "not binary.");
        return true;
    }
    return false;
}

void frmTree::ShowAnalysisWindow(std::int32_t commandId)
{
    RunPtr run = requireActiveRun();
    if (LogisticDataSetsNotBinary()) return;
    qlm::Variant where(run->Path());
    qlm::Variant what(0);
    // The run is written to its path before the analysis opens.
    InterfaceHelpers::SavePersistable(run, where, what);
    // Remembered so that a different choice of model in the window can be noticed when the call
    // returns.
    const std::int32_t before = run->RunModels()->CurrentModelIndex();
    auto analysis = analysisObject("QLMAnalysisViews.LogisticRegression", [&](const std::string& t) { promptInfo(t); });
    if (!analysis) return;
    InterfaceHelpers::InitObject(analysis);
    callByName(analysis, "ShowAnalysis", {qlm::Variant(run), qlm::Variant(commandId), qlm::Variant(MainWindow())});
    run->setIsDirty(true);
    if (run->RunModels()->CurrentModelIndex() != before) {
        // The model chosen in the window is the run's current model: its
        // working copy holds the choice at once, as a choice in the history does.
        qlm::Variant models(2);
        InterfaceHelpers::SavePersistable(run, where, models);
        send(-50001, "CurrentModelChanged");
        RefreshSelectedNode();
        StateHelper::ShowRunStatus(run, 1);
    }
}

// The analysis receives the run's path rather than the run, so a successful re-coding has to be
// read back with Reload before the others are notified. When ChangeClasses returns false, nothing
// here is touched.
void frmTree::RecodeClasses()
{
    RunPtr run = requireActiveRun();
    if (LogisticDataSetsNotBinary()) return;
    auto analysis = analysisObject("QLMAnalysisViews.LogisticRegression", [&](const std::string& t) { promptInfo(t); });
    if (!analysis) return;
    InterfaceHelpers::InitObject(analysis);
    const bool changed = callByName(analysis, "ChangeClasses",
                                    {qlm::Variant(run->Path()), qlm::Variant(run->GetDataSet(2) != nullptr),
                                     qlm::Variant(MainWindow())})
                             .toBool();
    if (!changed) return;
    Hourglass wait;
    run->Reload();
    run->setIsDirty(true);
    send(-50000, "ClassChangedBothDataSets");
    AnalysisHelper::RemoveAnalysis(*run);
}

// Asks the questions that come before a conversion and changes no category itself. False means
// that the conversion must not start.
bool frmTree::BeforeCategoryConversion(std::int32_t commandId)
{
    RunPtr run = requireActiveRun();
    if (commandId == 1140) {
        std::string message;
        if (!AnalysisHelper::CheckBinaryTarget(*run, message)) {
            promptInfo(message);
            return false;
        }
        // The question is asked only when the run isn't ready for scoring; any answer but 6 ends
        // the conversion.
        if (!AnalysisHelper::ReadyForScoring(run) && promptShow(resourceText("NO_THRESHOLD_AVAILABLE"), 35) != 6)
            return false;
    }
    if (run->IsDirty()) {
        const std::string text = resourceText(commandId == 1140 ? "SAVE_BEFORE_CONVERSION_TO_CLASSIFICATION"
                                                                 : "SAVE_BEFORE_CONVERSION_TO_LOGISTIC_REGRESSION");
        // Answer 6 goes on only if SaveRun succeeds, 7 goes on with the changes unsaved, and
        // anything else, such as closing the prompt, stops.
        switch (promptShow(text, 35)) {
        case 6: return SaveRun(run);
        case 7: return true;
        default: return false;
        }
    }
    return true;
}

// Used while ConvertToClassification goes back to the old state: a failed reload must not keep the
// remaining steps from restoring the parameters and accuracies.
void frmTree::reloadRun(const RunPtr& run)
{
    try {
        run->Reload();
    } catch (...) {
    }
}

void frmTree::ConvertToLogisticRegression(const std::shared_ptr<IEventArgs>& args)
{
    RunPtr run = requireActiveRun();
    // An empty or non-text path is refused before the run is altered, so this error leaves nothing
    // to undo.
    if (!args->value().isText() || args->value().toText().empty())
        qlm::raise(5, kObject, "Invalid procedure call or argument: no path to convert the run to");
    // The old category and error type are noted before they are overwritten. A run that has no
    // category stored counts as 0.
    const qlm::Variant oldCategory = RunHelper::GetRunParameter(pkey(keys::set_gen::ProblemCategory), *run, qlm::Variant(0));
    const std::int32_t oldErrorType = run->ErrorType();
    // The new category is set before SaveActiveRunAs so that the file it writes already carries
    // it; the messages let the rest of the program follow the change.
    RunHelper::SetRunParameter(pkey(keys::set_gen::ProblemCategory), qlm::Variant(0), *run);
    run->setErrorType(26);
    send(-50002, "ProblemCategoryChanged");
    send(-1008, "ProcessAction", "String", qlm::Variant(std::string("Run.Type.0")));
    if (auto base = GetRunBase(run)) sendPanelCommand(base->RunPanel(), shared_from_this(), -50002, "1138");
    SaveActiveRunAs(args);
    // SaveActiveRunAs answers through the same args. On false the old values return and the
    // messages go out again, so that listeners follow the run back: an old category of 1 sends
    // "Run.Type.1".
    if (!args->RetValue().toBool()) {
        // Not written: the run stays what its file says.
        RunHelper::SetRunParameter(pkey(keys::set_gen::ProblemCategory), oldCategory, *run);
        run->setErrorType(oldErrorType);
        send(-50002, "ProblemCategoryChanged");
        send(-1008, "ProcessAction", "String", qlm::Variant("Run.Type." + oldCategory.toText()));
    }
}

void frmTree::ConvertToClassification(const std::shared_ptr<IEventArgs>& args)
{
    RunPtr run = requireActiveRun();
    if (!args->value().isText() || args->value().toText().empty())
        qlm::raise(5, kObject, "Invalid procedure call or argument: no path to convert the run to");
    // Everything that can refuse is asked before anything changes.
    std::string message;
    if (!AnalysisHelper::CheckBinaryTarget(*run, message)) {
        promptInfo(message);
        args->RetValue(qlm::Variant(false));
        return;
    }
    // Obtained before the backup is made and the run altered, so a missing library ends the
    // command with the run untouched.
    auto services = analysisObject("QLMAnalysis.Services", [&](const std::string& t) { promptInfo(t); });
    if (!services) {
        args->RetValue(qlm::Variant(false));
        return;
    }
    // Stays at 0.5 unless the services report the run ready for scoring, in which case the current
    // run's own optimal threshold is used.
    double threshold = 0.5;
    if (callByName(services, "ReadyForScoring", {qlm::Variant(run)}).toBool())
        threshold = AnalysisHelper::FloorToNineDecimals(
            callByName(services, "GetOptimalModelThreshold", {qlm::Variant(run)}).toDouble());

    // The class re-coding writes the run file: keep a copy to go back to.
    const std::string backup = RunLoadHelper::NewWorkingCopyPath();
    RunLoadHelper::CopyRunFile(*run, run->Path(), backup);
    // Everything changed in memory below is noted first, since the backup file alone can't bring
    // back values that were never written to it. The accuracies are kept as training and testing
    // pairs in the order of the models.
    const qlm::Variant oldCategory = RunHelper::GetRunParameter(pkey(keys::set_gen::ProblemCategory), *run, qlm::Variant(0));
    const std::int32_t oldErrorType = run->ErrorType();
    const qlm::Variant oldThreshold = RunHelper::TryGetRunParameter(pkey(keys::set_ff::Threshold), *run, qlm::Variant());
    std::vector<std::pair<double, double>> accuracies;
    for (const auto& model : run->RunModels()->NewEnum())
        accuracies.emplace_back(model->TrainingAccuracy(), model->TestingAccuracy());
    try {
        RunHelper::SetRunParameter(pkey(keys::set_gen::ProblemCategory), qlm::Variant(1), *run);
        run->setErrorType(25);
        RunHelper::SetRunParameter(pkey(keys::set_ff::Threshold), qlm::Variant(threshold), *run);
        for (const auto& model : run->RunModels()->NewEnum()) {
            // Both accuracies are cleared for each model, as the old figures don't belong to the
            // new category.
            model->setTrainingAccuracy(0);
            model->setTestingAccuracy(0);
        }
        // Both sets in one step, by the training set's classes.
        if (!callByName(services, "ChangeAllClasses",
                        {qlm::Variant(0.0), qlm::Variant(1.0), qlm::Variant(run->Path()),
                         qlm::Variant(run->GetDataSet(2) != nullptr), qlm::Variant(false)})
                 .toBool())
            qlm::raise(5, kObject, "The classes of the data sets could not be re-coded.");
        // The re-coding worked on the file, so the run in memory still holds the old classes until
        // it is read again.
        run->Reload();
    } catch (const qlm::Error& error) {
        // Back to the run as it was: its file and what it holds.
        run->Disconnect(qlm::Variant());
        try {
            RunLoadHelper::ReplaceWithCopy(backup, run->Path());
        } catch (...) {
        }
        run->Connect(qlm::Variant(), qlm::Variant(run->Path()));
        reloadRun(run);
        RunHelper::SetRunParameter(pkey(keys::set_gen::ProblemCategory), oldCategory, *run);
        run->setErrorType(oldErrorType);
        if (!oldThreshold.isEmpty()) RunHelper::SetRunParameter(pkey(keys::set_ff::Threshold), oldThreshold, *run);
        std::size_t i = 0;
        for (const auto& model : run->RunModels()->NewEnum()) {
            // Pairs are matched to models by position. Should the reloaded run hold more models
            // than were recorded, the extra ones keep what they have instead of reading past the
            // end of the list.
            if (i >= accuracies.size()) break;
            model->setTrainingAccuracy(accuracies[i].first);
            model->setTestingAccuracy(accuracies[i].second);
            ++i;
        }
        std::error_code ec;
        std::filesystem::remove(backup, ec);
        promptInfo("The run could not be converted to classification.\r\n" + error.description());
        // The caller learns of the failure from this value, since the error itself ends here.
        args->RetValue(qlm::Variant(false));
        return;
    }
    std::error_code ec;
    // The conversion has succeeded, so the copy is no longer needed; from here on the re-coded run
    // stands.
    std::filesystem::remove(backup, ec);
    run->setIsDirty(true);
    send(-50000, "ClassChangedBothDataSets");
    send(-50002, "ProblemCategoryChanged");
    send(-1008, "ProcessAction", "String", qlm::Variant(std::string("Run.Type.1")));
    if (auto base = GetRunBase(run)) sendPanelCommand(base->RunPanel(), shared_from_this(), -50002, "1140");
    // Comes last so that the file is written with the new category, threshold and classes. It
    // takes the target path from args, which was checked at the start.
    SaveActiveRunAs(args);
}

}  // namespace TAL4BaseControl
