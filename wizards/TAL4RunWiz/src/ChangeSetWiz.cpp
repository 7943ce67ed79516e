/*
 * Replaces or adds one data set of an existing run, or replaces both sets of a time-series run
 * (category 2) together. ChangeSet shows the wizard form and then runs change inside a
 * ChangeScope, which holds a transaction on the run file and undoes the work unless change answers
 * true and the commit goes through. SaveSet moves the records, and the rest of the run is saved
 * before the commit. GetValue and Exists offer ChangeSet to callers that invoke it by name.
 */
#include "TAL4RunWiz/ChangeSetWiz.h"

#include "RecordCopy.h"
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/WizardForm.h"

#include "CoreInterfaces/MessageBox.h"
#include "TAL4Utilities/Prompt.h"
#include "TALInterfaces/Lifecycle.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"
#include "Vellumdb/Vellumdb.h"

#include <algorithm>

namespace TAL4RunWiz {

namespace {

constexpr const char* kSource = "ChangeSetWiz";
constexpr const char* kContext = "TAL4RunWiz_ChangeSetWiz_ChangeSet";

// A missing set, or an object that is no IDataSet, counts as zero rows, so a set that appears or
// vanishes also changes the count.
std::int32_t rowsOf(TAL4objs::Run& run, std::int32_t setType)
{
    auto set = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(setType));
    return set ? set->Rows() : 0;
}

// The run as it was before a change: its file inside one transaction, its
// parameters as a copy and which sets it had. Unless committed, the file is
// rolled back and the run object's sets and parameters are put back.
class ChangeScope {
public:
    explicit ChangeScope(TAL4objs::Run& run)
        : run_(run), connection_(run.Connection()), parameters_(run.Parameters()->Clone())
    {
        if (!connection_) qlm::raise(91, kSource, "The run has no open run file.");
        for (std::int32_t type : {1, 2}) had_[type - 1] = run.ContainsSet(type);
        connection_->BeginTransaction();
    }
    // The rollback has to come first, because the sets are then loaded again from the tables it
    // restores. The two try blocks are separate so that a failed rollback still lets the sets be
    // reloaded and a failed reload still reaches setParameters; an exception leaving the
    // destructor would end the program.
    ~ChangeScope()
    {
        if (committed_) return;
        try {
            connection_->Rollback();
        } catch (...) {
        }
        try {
            for (std::int32_t type : {2, 1}) {
                if (had_[type - 1]) {
                    run_.InitDataSet(type);
                    auto persistable = qlm::require<TALInterfaces::IPersistable>(run_.GetDataSet(type), "IPersistable");
                    qlm::Variant stream(std::dynamic_pointer_cast<qlm::Object>(connection_)), setType(type);
                    persistable->Load(stream, setType);
                } else if (type == 2 && run_.ContainsSet(2)) {
                    run_.DeleteDataSet(2);  // its table went with the rollback
                }
            }
        } catch (...) {
        }
        run_.setParameters(parameters_);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    void commit()
    {
        // The flag is set after Commit returns, so a commit that raises still ends in the
        // destructor's rollback.
        connection_->Commit();
        committed_ = true;
    }

private:
    TAL4objs::Run& run_;
    std::shared_ptr<Vellumdb::IConnection> connection_;
    std::shared_ptr<TALInterfaces::IDictionary> parameters_;
    bool had_[2] = {false, false};
    bool committed_ = false;
};

}  // namespace

void ChangeSetWiz::Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig)
{
    Library::setConfiguration(pConfig);
}

void ChangeSetWiz::SetResources(const std::shared_ptr<CoreInterfaces::IResources>& pResources)
{
    Library::setResources(pResources);
}

// Returns true once the change is committed, and false when the user cancels, the change is
// refused or an error was caught. Errors go to the error handler, or to the log when it is absent
// or declines. pConsistencyBroken becomes true on a committed break and otherwise keeps the
// caller's value.
bool ChangeSetWiz::ChangeSet(TAL4objs::Run& pRun, std::int32_t pSetType, std::int32_t pDataSourceType,
                             bool& pConsistencyBroken)
{
    try {
        const std::int32_t category = pRun.ProblemCategory();
        const std::int32_t seriesRows = category == 2 ? rowsOf(pRun, 2) : 0;
        const std::shared_ptr<IWizardForm> form = CreateWizardForm();
        form->WizardErrorHandler(errorHandler_);
        const bool adding = pSetType == 2 && !pRun.ContainsSet(2);
        form->SetDataSourceType(pDataSourceType);
        form->FormMode(1);
        form->ChooseCategory(category);
        form->SetupChangeMode(pSetType, category, adding);
        if (category == 2) form->LoadTimeSeriesSettings(pRun);
        if (!form->ShowModal()) return false;

        bool broken = false;
        bool answer = false;
        {
            ChangeScope scope(pRun);
            answer = change(pRun, pSetType, *form, broken);
            if (answer) scope.commit();
        }
        // change reports no break for a time series, so it is detected here: 100 rows in set 2
        // before and 90 after count as broken.
        if (answer && category == 2 && rowsOf(pRun, 2) != seriesRows) broken = true;
        if (answer && broken) pConsistencyBroken = true;
        return answer;
    } catch (const qlm::Error& error) {
        const bool handled =
            errorHandler_ && errorHandler_->Handle(error.number(), error.source(), error.description(), kContext, false);
        if (!handled) Logger::Log("ChangeSetWiz_ChangeSet", error.description());
    } catch (const std::exception& error) {
        const bool handled = errorHandler_ && errorHandler_->Handle(5, kSource, error.what(), kContext, false);
        if (!handled) Logger::Log("ChangeSetWiz_ChangeSet", error.what());
    }
    return false;
}

bool ChangeSetWiz::change(TAL4objs::Run& run, std::int32_t setType, IWizardForm& form, bool& consistencyBroken)
{
    auto parameters = run.Parameters();
    if (run.ProblemCategory() == 2) {
        if (!ChangeTimeSeries(run, form)) return false;
        // The path goes into the file with the sets.
        parameters->SetValueEx("data#train_Path", 8, qlm::Variant(form.GetDataPath(1)));
    } else {
        const auto newSet = form.GetDatasSet(1);
        if (!BreaksConsistency(run, setType, form)) {
            if (!SaveSet(run, newSet, setType)) return false;
        } else if (setType == 1) {
            // A training set with other columns is accepted once the user agrees, and the testing
            // set, which no longer matches it, is dropped. For a testing set the same mismatch is
            // refused outright.
            if (!ConfirmConsistencyBreak(run)) return false;
            if (!SaveSet(run, newSet, 1)) return false;
            if (run.ContainsSet(2)) run.DeleteDataSet(2);
            consistencyBroken = true;
        } else {
            TAL4Utilities::Prompt prompt;
            prompt.AppName(Library::appTitle());
            prompt.PromptShow(Library::resourceText("CannotBreakConsistencyForTestingSet"),
                              CoreInterfaces::MessageBoxStyle::Information);
            return false;
        }
        parameters->SetValueEx(setType == 1 ? "data#train_Path" : "data#test_Path", 8,
                               qlm::Variant(form.GetDataPath(1)));
    }
    // The sets are left out because SaveSet has already written their records. Saving before the
    // caller commits lets the parameters enter the file together with the sets.
    return run.Save(run.Path(), TAL4objs::pwAllMinusSets);
}

// The form's second set becomes the run's set 1 and its first becomes set 2. If the second copy
// fails, the first has already replaced its set, and the caller's scope takes that back.
bool ChangeSetWiz::ChangeTimeSeries(TAL4objs::Run& run, IWizardForm& form)
{
    return SaveSet(run, form.GetDatasSet(2), 1) && SaveSet(run, form.GetDatasSet(1), 2);
}

bool ChangeSetWiz::SaveSet(TAL4objs::Run& run, const std::shared_ptr<TALInterfaces::IDataSet>& set, std::int32_t setType)
{
    // Copy would make a missing set too, but CaptionOf reads the set's name before Copy starts.
    if (!run.ContainsSet(setType)) run.InitDataSet(setType);
    RecordCopy copy(nullptr, false);
    if (!copy.Copy(run, setType, set, RecordCopy::CaptionOf(run, setType))) return false;
    run.ReadSetsInformation();
    return true;
}

// Compares column counts alone. When the run has no set of this type yet, set 1 is the measure: a
// new testing set with 9 columns against a training set with 10 gives true. With nothing to
// compare the answer is also true.
bool ChangeSetWiz::BreaksConsistency(TAL4objs::Run& run, std::int32_t setType, IWizardForm& form)
{
    auto compared = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(setType));
    if (!compared) compared = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(1));
    const auto newSet = form.GetDatasSet(1);
    if (!compared || !newSet) return true;
    return newSet->Columns() != compared->Columns();
}

bool ChangeSetWiz::ConfirmConsistencyBreak(TAL4objs::Run& run)
{
    if (!run.HasModels()) return true;
    TAL4Utilities::Prompt prompt;
    prompt.AppName(Library::appTitle());
    const int answer = prompt.PromptShow(Library::resourceText("DoYouWantToBreakConsistency"),
                                         CoreInterfaces::MessageBoxStyle::YesNoCancel |
                                             CoreInterfaces::MessageBoxStyle::Question);
    return answer == CoreInterfaces::MessageBoxAnswer::Yes;
}

void ChangeSetWiz::SetValue(const std::string& key, const qlm::Variant&, std::int32_t, const qlm::Variant&)
{
    qlm::raise(438, kSource, "Object doesn't support this property or method: " + qlm::outsideText(key));
}

// Params holds the run, the set type, the data source type and the consistency flag, in that
// order. The flag is not written back into Params, so the result is a pair: the answer and the
// flag after the call.
qlm::Variant ChangeSetWiz::GetValue(const std::string& key, std::int32_t CallType, qlm::Variant const& Params)
{
    if (!Exists(key, CallType))
        qlm::raise(438, kSource, "Object doesn't support this property or method: " + qlm::outsideText(key));
    const qlm::VariantArray& values = Params.toArray();
    if (values.size() != 4) qlm::raise(450, kSource, "Wrong number of arguments: ChangeSet takes four.");
    auto run = qlm::require<TAL4objs::Run>(values[0].toObject(), "Run");
    bool broken = values[3].toBool();
    const bool answer = ChangeSet(*run, values[1].toInt32(), values[2].toInt32(), broken);
    return qlm::Variant(qlm::VariantArray{qlm::Variant(answer), qlm::Variant(broken)});
}

bool ChangeSetWiz::Exists(const std::string& key, std::int32_t)
{
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "changeset";
}

}  // namespace TAL4RunWiz
