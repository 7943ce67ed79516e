// The navigator's opening, saving and closing of runs.

#include "TAL4BaseControl/navigator/Navigator.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/navigator/RunLoadHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/shared/WaitForms.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TALInterfaces/DataSet.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Runs.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"

#include <QCoreApplication>
#include <QLabel>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace TAL4BaseControl {

using namespace CoreInterfaces;

namespace {

constexpr const char* kObject = "frmTree";

void letMessagesRun()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

bool samePath(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (a == b) return true;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void removeFile(const std::string& path)
{
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
}

// What the user is told of a file that is neither a run file nor one the
// converter recognises: nothing was asked to be converted, so the message
// says what the file is, under the words every run that does not open
// is told with.
std::string notARunFile(const std::string& path)
{
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int cause = errno;
        return cause ? "Invalid evx file.\r\nThe file cannot be opened: " + std::string(std::strerror(cause)) + "."
                     : std::string("Invalid evx file.\r\nThe file cannot be opened.");
    }
    if (in.peek() == std::ifstream::traits_type::eof()) return "Invalid evx file.\r\nThe file is empty: it is not a run file.";
    return "Invalid evx file.\r\nThe file is not a run file.";
}

}  // namespace

frmTree::RunPtr frmTree::openRunByPath(const std::string& path) const
{
    for (const auto& record : treeRuns_.NewEnum())
        if (record->Run() && samePath(record->Run()->OriginalPath(), path)) return record->Run();
    return nullptr;
}

// ---- opening ------------------------------------------------------------------------------

std::int32_t frmTree::LoadRun(const std::string& path, const std::string& waitText)
{
    // A folder, a named pipe or a device is no run: said so, and never read
    // (a pipe would keep the reader waiting).
    if (const std::string kind = TAL4Utilities::FileShared().NotRegularFileKind(path); !kind.empty()) {
        promptInfo("The file " + qlm::outsideText(path) + " is " + kind +
                   ", not a regular file: only a regular file can be opened.");
        return 0;
    }
    // Another workbench that has the file open is named, and the run may be
    // opened read-only: its changes then go under another name.
    RunFileGuard guard;
    guard.path = path;
    if (RunFileHolder holder; !guard.lock.Take(path, &holder)) {
        const std::int32_t answer =
            promptShow("The run file " + qlm::outsideText(path) + " is open in another workbench: " + holder.describe() +
                           ".\r\n\r\nOpen it read-only? Its changes can then be saved only under another name "
                           "(File > Save As).",
                       36);
        if (answer != 6) return 0;
        guard.readOnly = true;
    }
    // What the file was before it was copied: a save asks before it
    // replaces a file that changed since.
    guard.stamp = FileStamp::of(path);
    frmWaitNoStop wait(ownerWidget());
    RunPtr run;
    bool converted = false;
    std::string warning;  // what the converter could not recompute
    std::string reason;
    const std::int16_t version = RunLoadHelper::GetRunFileVersion(path);
    if (version >= 4) {
        wait.lblMessage()->setText(QString::fromStdString(waitText));
        wait.Load();
        letMessagesRun();
        std::int32_t errNumber = 0;
        run = RunLoadHelper::CreateRun(path, errNumber, &reason);
        wait.Unload();
        if (errNumber == 70) {
            promptInfo(resourceText("LoadRun.ErrorMessages.70"));
            return 0;
        }
    } else if (version == 2) {
        // Nothing converts the XML run files of the second generation.
        promptInfo("This run file is of an older XML format that cannot be converted.");
        return 0;
    } else {
        converted = true;
        std::string newPath;
        try {
            wait.lblMessage()->setText(QStringLiteral("Converting run. Please wait..."));
            wait.Load();
            letMessagesRun();
            bool available = false;
            auto converter = RunLoadHelper::CreateConverter(available);
            // A file of no run format the converter knows: nothing to convert.
            if (version == 0 && !converter->Recognises(path)) {
                wait.Unload();
                promptInfo(notARunFile(path));
                return 0;
            }
            run = std::make_shared<TAL4objs::Run>();
            newPath = RunLoadHelper::NewWorkingCopyPath();
            if (available)
                RunLoadHelper::ReplaceWithCopy(Utility::LocationsHelper().DataPath() + "templates/ConversionTemplate.db",
                                               newPath);
            std::string error;
            if (!converter->Convert(path, newPath, error)) {
                wait.Unload();
                removeFile(newPath);
                promptInfo("It wasn't possible to convert this run.\r\n" + error);
                return 0;
            }
            qlm::Variant where(newPath);
            qlm::Variant withSets(true);
            if (!InterfaceHelpers::LoadPersistable(run, where, withSets)) qlm::raise(42000, kObject, "Invalid Run.");
            run->setOriginalPath(path);
            run->setIsDirty(true);
            run->setIsConverted(true);
            warning = converter->Warning();
        } catch (const qlm::Error& error) {
            wait.Unload();
            if (run) {
                try {
                    run->Dispose(true);
                } catch (...) {
                }
            }
            removeFile(newPath);
            promptInfo(error.description().empty() ? std::string("Invalid evx file.")
                                                   : "Invalid evx file.\r\n" + error.description());
            throw;
        }
    }
    wait.Unload();
    if (!run) {
        // The load's own description says what is wrong with the file when
        // it knows more than that the run is invalid.
        const bool told = !reason.empty() && reason != "Invalid Run.";
        promptInfo(told ? "Invalid evx file.\r\n" + reason : std::string("Invalid evx file."));
        return 0;
    }
    if (!warning.empty()) promptInfo(warning);
    const auto giveUp = [&]() {
        const std::string workingCopy = run->Path();
        try {
            run->Dispose(true);
        } catch (...) {
        }
        removeFile(workingCopy);
    };
    try {
        TAL4Utilities::RegistryShared().RegSaveSetting("Folders", "LASTPATH", path);
        auto args = send(-10, run->Name(), "TAL4BaseControl.Base", std::nullopt, run);
        if (!args || args->RetType() != "hwnd") {
            giveUp();
            return 0;
        }
        const std::int32_t handle = args->RetValue().toInt32();
        run->setHashCode(std::to_string(handle));
        if (!openRuns_) openRuns_ = std::make_shared<TAL4objs::Runs>();
        openRuns_->Add(run, run->HashCode());
        Logger::Log("frmTree::LoadRun", "New Run is Open. Draw the screen...");
        TreeNode* main = AddActiveRunToTree(run, handle);
        if (main) main->setData(0, Qt::UserRole + 2, QString::number(handle));
        treeRuns_.AddNew(run, tree().currentItem() ? tree().currentItem() : main);
        // The new workspace shows its Run view: the tree marks that node (the
        // main node stands for the run report), now and when the run's
        // window comes forward again.
        if (TreeNode* shown = subNode(main, 4)) {
            tree().setCurrentItem(shown);
            if (treeRuns_.Exists(run->HashCode())) treeRuns_.Item(run->HashCode())->LastSelectedNode(shown);
        }
        StateHelper::ApplyRunState(run);
        StateHelper::ApplyRunMenuStates(shared_from_this(), run);
        StateHelper::ApplyRunState(run);
        StateHelper::ShowRunStatus(run, 1);
        if (!converted) {
            RunHelper::MarkUnchanged(*run);
        }
        runFiles_[run.get()] = std::move(guard);
        return handle;
    } catch (...) {
        // The window may be there already: the shell closes it when the
        // open is not answered; the run itself must not stay behind.
        if (!run->HashCode().empty()) {
            treeRuns_.Remove(run->HashCode());
            tree().RemoveNodeByTag(run->HashCode());
            if (openRuns_) {
                try {
                    openRuns_->Remove(qlm::Variant(run->HashCode()));
                } catch (...) {
                }
            }
        }
        giveUp();
        throw;
    }
}

void frmTree::OpenRunFromEvent(const std::shared_ptr<IEventArgs>& args)
{
    Hourglass wait;
    if (args->ValueType() != "PATH") return;
    const std::string path = args->value().toText();
    if (RunPtr open = openRunByPath(path)) {
        // A file open already is brought forward, never opened twice.
        send(-1000, "Change_Focus", "HWND", qlm::Variant(open->HashCode()));
        args->RetValue(qlm::Variant(0));
        return;
    }
    const std::int32_t handle = LoadRun(path, "Loading run. Please wait...");
    args->RetValue(qlm::Variant(handle));
    if (handle > 0) args->RetType("HWND");
}

bool frmTree::Load(const std::string& path)
{
    if (RunPtr open = openRunByPath(path)) {
        send(-1000, "Change_Focus", "HWND", qlm::Variant(open->HashCode()));
        return true;
    }
    return LoadRun(path, "Opening run. Please wait...") > 0;
}

// ---- document persistence -------------------------------------------------------------------

bool frmTree::Save(const std::string& path) { return SaveRunDocument(GetActiveRun(), path); }
bool frmTree::Changed() { return RunChanged(GetActiveRun()); }
std::string frmTree::Path() const { return RunPath(GetActiveRun()); }

bool frmTree::SaveRunDocument(const RunPtr& run, const std::string& path)
{
    if (!run) return false;
    if (EngineBusy::RefuseWhileBusy()) return false;
    if (path.empty()) return SaveRunAndMarkResult(run);
    // A save under another path is a Save As: the working copy stays the
    // run's file, the new path becomes the user's file.
    const std::string previous = run->OriginalPath();
    run->setOriginalPath(path);
    if (SaveRunAndMarkResult(run)) return true;
    run->setOriginalPath(previous);
    run->setIsDirty(true);
    return false;
}

bool frmTree::RunChanged(const RunPtr& run) const { return run && run->IsDirty(); }
std::string frmTree::RunPath(const RunPtr& run) const { return run ? run->Path() : std::string(); }

// ---- saving -----------------------------------------------------------------------------------

namespace {

void writeWorkingCopy(const frmTree::RunPtr& run)
{
    Vellumdb::clearFailures();
    qlm::Variant where(run->Path());
    qlm::Variant what(6);
    if (!InterfaceHelpers::SavePersistable(run, where, what))
        qlm::raise(42000, kObject, "The run could not be written to its working copy.");
    run->Compact();
}

// A write that failed for want of room: the file copy's "disk full", SQLite's
// "database or disk is full", or a part's write that SQLite refused so.
bool diskFull(const qlm::Error& error)
{
    return error.number() == 61 || error.number() == Vellumdb::kDiskFull ||
           Vellumdb::firstFailure().number == Vellumdb::kDiskFull;
}

std::string folderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

bool sameDisk(const std::string& a, const std::string& b)
{
    struct stat first {}, second {};
    if (::stat(folderOf(a).c_str(), &first) != 0 || ::stat(folderOf(b).c_str(), &second) != 0) return true;
    return first.st_dev == second.st_dev;
}

// Why a save failed, as the user is told it: a full disk is named as such.
std::string saveFailure(const qlm::Error& error, const TAL4objs::Run& run)
{
    if (error.number() == 61)
        return "The disk that holds " + qlm::outsideText(folderOf(run.OriginalPath())) + " is full.";
    if (error.number() == Vellumdb::kDiskFull || Vellumdb::firstFailure().number == Vellumdb::kDiskFull)
        return "The disk that holds " + qlm::outsideText(folderOf(run.Path())) + " is full.";
    return error.description();
}

}  // namespace

bool frmTree::mayReplaceUserFile(const RunPtr& run, RunFileGuard& guard, RunFileLock& newLock)
{
    const std::string target = run->OriginalPath();
    const std::string shown = qlm::outsideText(target);
    RunFileHolder holder;
    if (guard.path.empty() || !samePath(guard.path, target)) {
        // A Save As: the new file must not be open in another workbench.
        if (newLock.Take(target, &holder)) return true;
        promptInfo("The run file " + shown + " is open in another workbench: " + holder.describe() +
                   ".\r\nIt is not replaced while it is open there: save the run under another name.");
        return false;
    }
    if (guard.readOnly) {
        // The other workbench may have closed the file meanwhile.
        if (!guard.lock.Take(target, &holder)) {
            promptInfo("This run was opened read-only: its file " + shown + " is open in another workbench: " +
                       holder.describe() + ".\r\nSave the run under another name (File > Save As).");
            return false;
        }
        guard.readOnly = false;
    }
    const FileStamp now = FileStamp::of(target);
    if (!now.exists || !guard.stamp.exists || now == guard.stamp) return true;
    return promptShow("The run file " + shown +
                          " was changed on disk since it was opened here (another workbench or program saved it)."
                          "\r\n\r\nReplace it with this run? What was saved there is then lost.",
                      36) == 6;
}

bool frmTree::SaveRun(const RunPtr& run)
{
    if (!run) return false;
    // A run opened otherwise (none is, but a caller may hand one in) is
    // guarded from its first save on.
    RunFileGuard& guard = runFiles_[run.get()];
    RunFileLock newLock;
    if (!mayReplaceUserFile(run, guard, newLock)) return false;
    try {
        // A working copy deleted meanwhile is made again: the changes are
        // saved from the run the program holds, never lost with the copy.
        RunLoadHelper::RestoreWorkingCopy(*run);
        try {
            writeWorkingCopy(run);
        } catch (const qlm::Error& error) {
            // The working copy's disk is full: the run moves onto the disk
            // of the file it is saved to, when that is another.
            if (!diskFull(error) || sameDisk(run->Path(), run->OriginalPath())) throw;
            guard.besideCopy.reset(RunLoadHelper::MoveWorkingCopyBeside(*run, run->OriginalPath()));
            writeWorkingCopy(run);
        }
        letMessagesRun();
        RunLoadHelper::CopyRunFile(*run, run->Path(), run->OriginalPath());
        if (newLock.Held() || !samePath(guard.path, run->OriginalPath())) {
            guard.lock = std::move(newLock);
            guard.path = run->OriginalPath();
            guard.readOnly = false;
        }
        guard.stamp = FileStamp::of(guard.path);
        return true;
    } catch (const qlm::Error& error) {
        promptInfo(resourceText("SAVE_ERROR") + "\r\n\r\n" + saveFailure(error, *run));
    } catch (const std::exception& error) {
        promptInfo(resourceText("SAVE_ERROR") + "\r\n\r\n" + qlm::outsideText(error.what()));
    }
    run->setIsDirty(true);
    return false;
}

bool frmTree::SaveRunAndMarkResult(const RunPtr& run)
{
    Hourglass wait;
    if (!run) return false;
    if (SaveRun(run)) {
        run->setIsConverted(false);
        RunHelper::MarkUnchanged(*run);
        return true;
    }
    run->setIsDirty(true);
    return false;
}

void frmTree::SaveRunAndMark(const RunPtr& run) { (void)SaveRunAndMarkResult(run); }

void frmTree::SaveActiveRun()
{
    if (RunPtr run = GetActiveRun()) SaveRunAndMark(run);
}

void frmTree::SaveActiveRunAs(const std::shared_ptr<IEventArgs>& args)
{
    Hourglass wait;
    RunPtr run = GetActiveRun();
    if (!run) return;
    const std::string target = args->value().toText();
    if (target.empty()) return;
    const std::string previous = run->OriginalPath();
    run->setOriginalPath(target);
    if (!SaveRunAndMarkResult(run)) {
        // The run stays the user's old file; the shell keeps its record.
        run->setOriginalPath(previous);
        run->setIsDirty(true);
        args->RetValue(qlm::Variant(false));
        return;
    }
    args->RetValue(qlm::Variant(true));
    setActiveChildCaption(run->Name());
    if (TreeNode* main = RunTreeHelper::GetRunMainNode(tree().currentItem()))
        main->setText(0, QString::fromStdString(run->Name()));
    RefreshSelectedNode();
}

// ---- closing ---------------------------------------------------------------------------------

void frmTree::CloseRun(const std::shared_ptr<IEventArgs>& args, const RunPtr& run)
{
    Hourglass wait;
    std::int32_t handle = 0;
    try {
        handle = args->value().toInt32();
    } catch (const qlm::Error&) {
        handle = 0;
    }
    if (handle <= 0 || !run) return;
    std::int32_t answer = 5;
    if (run->IsDirty()) {
        const std::string name = run->Name().empty() ? std::string("the run") : run->Name();
        const auto resources = Library::resources();
        const std::string text = resources ? resources->GetStringFormat("CLOSE_DOCUMENT_QUERY", {qlm::Variant(name)})
                                           : "Save the changes to " + name + "?";
        answer = promptShow(text, 35);
    }
    if (answer == 2) {
        args->RetValue(qlm::Variant(std::string("CANCELLED")));
        return;
    }
    if (run->IsConverted() && answer == 6) answer = promptShow(resourceText("CONVERTED_DOCUMENT_QUERY"), 36);

    const std::string workingCopy = run->Path();
    const std::string hashCode = run->HashCode();
    // The run shown afterwards: the one before the closed run in the tree,
    // else the one after it (by key: the closed run's nodes go).
    std::string nextKey;
    if (TreeNode* main = tree().nodeByKey(hashCode + ":RUNMAIN")) {
        TreeNode* root = tree().root();
        const int at = root ? root->indexOfChild(main) : -1;
        if (at > 0)
            nextKey = RunTreeHelper::KeyOf(root->child(at - 1));
        else if (at >= 0 && at + 1 < root->childCount())
            nextKey = RunTreeHelper::KeyOf(root->child(at + 1));
    }
    if (answer == 6) {
        if (!SaveRunAndMarkResult(run)) {
            // The save's message was shown; the run stays open so that
            // nothing is lost and the user can save it elsewhere.
            args->RetValue(qlm::Variant(std::string("CANCELLED")));
            return;
        }
    }
    if (answer == 6 || answer == 7 || answer == 5) {
        args->RetValue(qlm::Variant(std::string("DOCUMENT_CLOSED")));
        InterfaceHelpers::DisposeObject(run, true);
        RemoveRun(hashCode);
        letMessagesRun();
        // Only ever the working copy: the user's file stays.
        if (!samePath(workingCopy, run->OriginalPath())) removeFile(workingCopy);
        args->Handled(true);
    } else {
        return;
    }
    if (TreeNode* nextNode = nextKey.empty() ? nullptr : tree().nodeByKey(nextKey)) {
        try {
            if (RunPtr next = GetActiveRun()) {
                HighlightRunNode(nextNode);
                StateHelper::ApplyRunMenuStates(shared_from_this(), next);
                StateHelper::ApplyRunState(next);
                StateHelper::ApplyRunMenuStates(shared_from_this(), next);
                StateHelper::ShowRunStatus(next, 1);
            }
        } catch (...) {
        }
    } else {
        StateHelper::ApplyRunState(nullptr);
        StateHelper::ShowRunStatus(nullptr, 0);
    }
}

}  // namespace TAL4BaseControl
