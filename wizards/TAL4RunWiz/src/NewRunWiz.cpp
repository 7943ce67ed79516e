/*
 * Creates a new run from the user's answers in the wizard form. Run shows the form and hands it to
 * CreateRun, which copies the matching template to a temporary file, loads it, writes parameters
 * and records into it and saves it. On success the file stays and its path is kept in
 * tempRunPath_; on other endings the guard TemporaryRun deletes it, after OpenRun has released the
 * run object.
 */
#include "TAL4RunWiz/NewRunWiz.h"

#include "RecordCopy.h"
#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/RunWizHelper.h"
#include "TAL4RunWiz/TemplateFile.h"
#include "TAL4RunWiz/Utility.h"
#include "TAL4RunWiz/WizardForm.h"

#include "CoreInterfaces/Window.h"
#include "CoreUtility/CoreUtility.h"
#include "TAL4Utilities/FileShared.h"
#include "TALInterfaces/LRServices.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

namespace TAL4RunWiz {

namespace {

constexpr const char* kSource = "NewRunWiz";
constexpr const char* kContext = "TAL4RunWiz_NewRunWiz_Run";

void pumpMessages()
{
    if (QApplication::instance()) QApplication::processEvents();
}

// The terminal count a time-series run takes its template by: the
// embedding-dimension box, a whole number (halves to even).
std::int32_t embeddingOf(const std::string& text)
{
    const auto value = qlm::number::parse(text);
    // The negated range test also refuses NaN, which fails both comparisons, and the bounds keep
    // the cast to 32 bits defined. 2.5 gives 2 and 3.5 gives 4.
    if (!value || !(*value >= -2147483648.0 && *value <= 2147483647.0))
        qlm::raise(qlm::errc::TypeMismatch, kSource, "The embedding dimension is not a whole number.");
    return static_cast<std::int32_t>(qlm::roundHalfEven(*value));
}

// Deletes the temporary run file unless the creation succeeded.
class TemporaryRun {
public:
    explicit TemporaryRun(std::string path) : path_(std::move(path)) {}
    ~TemporaryRun()
    {
        if (kept_) return;
        // With the journal a failed write may leave beside it.
        std::error_code ec;
        // A missing file is no error to std::filesystem::remove, and the error code keeps file
        // system failures from raising inside the destructor.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix, ec);
    }
    TemporaryRun(const TemporaryRun&) = delete;
    TemporaryRun& operator=(const TemporaryRun&) = delete;
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// Releases the run object on every path: disconnected, disposed.
class OpenRun {
public:
    OpenRun() : run_(std::make_shared<TAL4objs::Run>()) {}
    ~OpenRun() { close(); }
    OpenRun(const OpenRun&) = delete;
    OpenRun& operator=(const OpenRun&) = delete;
    TAL4objs::Run& operator*() { return *run_; }
    TAL4objs::Run* operator->() { return run_.get(); }
    // May be called early and again by the destructor, which then finds run_ empty. Errors are
    // swallowed because a destructor must not raise, and run_ is released even then.
    void close()
    {
        if (!run_) return;
        try {
            run_->Disconnect(qlm::Variant());
            run_->Dispose(true);
        } catch (...) {
        }
        run_.reset();
    }

private:
    std::shared_ptr<TAL4objs::Run> run_;
};

}  // namespace

void NewRunWiz::Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig)
{
    Library::setConfiguration(pConfig);
}

void NewRunWiz::SetResources(const std::shared_ptr<CoreInterfaces::IResources>& pResources)
{
    Library::setResources(pResources);
}

// parent may be null, but an object that is no window is an error. parent_ is held for this call
// because SaveRecords uses it as the owner of the progress window, and the error paths clear it
// too. A cancelled form and a caught error both return false.
bool NewRunWiz::Run(const qlm::ObjectPtr& parent)
{
    bool result = false;
    try {
        parent_ = nullptr;
        if (parent) {
            auto window = qlm::query<CoreInterfaces::IWindow>(parent);
            if (!window) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the parent is no window.");
            parent_ = window->widget();
        }
        Logger::Log("NewRunWiz", "Create Run");
        const std::shared_ptr<IWizardForm> form = CreateWizardForm();
        form->WizardErrorHandler(ErrObj);
        if (parent_) form->CentreOver(*parent_);
        const bool finished = form->ShowModal();
        Hourglass hourglass;
        if (finished) result = CreateRun(*form);
        parent_ = nullptr;
    } catch (const qlm::Error& error) {
        parent_ = nullptr;
        const bool handled = ErrObj && ErrObj->Handle(error.number(), error.source(), error.description(), kContext, false);
        if (!handled) Logger::Log("NewRunWiz", error.description());
        result = false;
    } catch (const std::exception& error) {
        parent_ = nullptr;
        const bool handled = ErrObj && ErrObj->Handle(5, kSource, error.what(), kContext, false);
        if (!handled) Logger::Log("NewRunWiz", error.what());
        result = false;
    }
    return result;
}

// Returns an empty path when no template fits, after logging and showing the reason, so CreateRun
// can end without raising.
std::string NewRunWiz::FindTemplate(IWizardForm& form)
{
    const std::int32_t category = form.CurrentCategory();
    const std::int32_t terminals =
        category == 2 ? embeddingOf(form.EmbeddingDimensionText()) : form.GetTerminalCount(1);
    const TemplateFile templates;
    const std::string path = templates.GetTemplatePath(terminals, category);
    if (path.empty()) {
        const std::string message = "There is no run template for " + TemplateFile::CategoryName(category) +
                                    " runs with " + std::to_string(terminals) + (terminals == 1 ? " input" : " inputs") +
                                    " in the folder " + qlm::outsideText(Utility::LocationsHelper().DataPath()) +
                                    "templates.";
        Logger::Log("FindTemplate", message);
        RunWizHelper::ShowMessage(message);
    }
    return path;
}

bool NewRunWiz::CreateRun(IWizardForm& form)
{
    Hourglass hourglass;
    if (!form.Finished()) return false;
    const std::string templatePath = FindTemplate(form);
    if (templatePath.empty()) return false;

    // Declared before the run object because locals are destroyed in reverse order: on an early
    // return or an exception the run is released before TemporaryRun deletes its file.
    TemporaryRun temporary(TAL4Utilities::FileShared().GetTempFilePath());
    Logger::Log("CreateNewRun", "Create Run");
    std::error_code ec;
    std::filesystem::copy_file(templatePath, temporary.path(), std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        qlm::raise(qlm::errc::NotFound, kSource,
                   "The run template " + qlm::outsideText(templatePath) + " could not be copied: " + ec.message());
    OpenRun run;
    run->setPath(temporary.path());
    pumpMessages();
    if (!run->Load(temporary.path(), false))
        qlm::raise(kTemplateNotLoaded, kSource,
                   "The run template " + qlm::outsideText(templatePath) + " does not load as a run.");

    form.WriteParameters(*run->Parameters());
    name_ = form.RunName();
    if (!SaveRecords(*run, form)) return false;  // stopped by the user: nothing is kept
    // Comes after SaveRecords because it inspects the stored sets, and before Save so that the
    // changed error type is saved as well.
    SetBinaryFitness(*run);
    if (!run->Save(run->Path(), TAL4objs::pwAllMinusSets))
        qlm::raise(kRunNotSaved, kSource, "The new run could not be saved to its temporary file.");
    pumpMessages();
    // The run lets go of the file before the file is marked as kept and its path is handed on.
    run.close();
    temporary.keep();
    tempRunPath_ = temporary.path();
    return true;
}

// For a time series the form's sets are swapped: its second goes into the run's set 1 and its
// first into set 2. Returns false when the user stops either copy, and the caller then discards
// the whole file.
bool NewRunWiz::SaveRecords(TAL4objs::Run& run, IWizardForm& form)
{
    const bool timeSeries = run.ProblemCategory() == 2;
    const auto first = form.GetDatasSet(timeSeries ? 2 : 1);
    const auto second = form.GetDatasSet(timeSeries ? 1 : 2);
    auto parameters = run.Parameters();

    {
        RecordCopy copy(parent_, true);
        if (!copy.Copy(run, 1, first, "Saving " + first->Name() + " Record ")) return false;
        parameters->SetValueEx("data#train_Path", 8, qlm::Variant(form.GetDataPath(1)));
    }
    // The second set is optional; when it is absent or not ready, it is skipped together with its
    // path parameter.
    if (second && second->IsReady()) {
        RecordCopy copy(parent_, true);
        const std::string caption = timeSeries ? "Saving Time Series Record " : "Saving " + second->Name() + " Record ";
        if (!copy.Copy(run, 2, second, caption)) return false;
        parameters->SetValueEx("data#test_Path", 8, qlm::Variant(form.GetDataPath(2)));
    }
    run.ReadSetsInformation();
    return true;
}

// A category 0 run gets error type 26 when set 1, and set 2 if there is one, are binary. A set
// that does not offer ILRServices counts as not binary, and the error type then stays as it was.
void NewRunWiz::SetBinaryFitness(TAL4objs::Run& run)
{
    if (run.ProblemCategory() != 0) return;
    auto binary = [](const qlm::ObjectPtr& set) {
        auto services = qlm::query<QLMInterfaces::ILRServices>(set);
        return services && services->IsBinary();
    };
    if (!binary(run.GetDataSet(1))) return;
    if (run.ContainsSet(2) && !binary(run.GetDataSet(2))) return;
    run.setErrorType(26);
}

}  // namespace TAL4RunWiz
