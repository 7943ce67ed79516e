#include "TAL4BaseControl/navigator/RunLoadHelper.h"

#include "TAL4BaseControl/shared/Services.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4objs/Run.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlm/SafeFile.h"

#include <QCoreApplication>

#include <filesystem>
#include <unistd.h>

namespace TAL4BaseControl::RunLoadHelper {

namespace {

constexpr const char* kSource = "RunLoadHelper";

void letMessagesRun()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

std::int16_t GetRunFileVersion(const std::string& path)
{
    try {
        TAL4Utilities::Versions versions;
        return versions.GetMajor(path);
    } catch (...) {
        return 0;
    }
}

std::string NewWorkingCopyPath()
{
    const std::string path = Utility::FileHelper().NewTempFilePath("run", ".evx");
    if (path.empty()) qlm::raise(75, kSource, "Error creating temporary file.");
    return path;
}

void ReplaceWithCopy(const std::string& source, const std::string& target) { qlm::replaceWithCopy(source, target); }

std::shared_ptr<TAL4objs::Run> CreateRun(const std::string& path, std::int32_t& errNumber, std::string* reason)
{
    errNumber = 0;
    if (reason) reason->clear();
    std::string workingCopy;
    std::shared_ptr<TAL4objs::Run> run;
    try {
        // A copy back over this run that a kill cut short left its temporary file.
        qlm::removeLeftoverCopies(path);
        workingCopy = NewWorkingCopyPath();
        ReplaceWithCopy(path, workingCopy);
        run = std::make_shared<TAL4objs::Run>();
        Logger::Log("CreateRun", "Entering Run Load");
        qlm::Variant where(workingCopy);
        qlm::Variant withSets(true);
        if (!InterfaceHelpers::LoadPersistable(run, where, withSets)) {
            // The run file's refusal says why when it knows (cut short, not
            // a database, damaged pages).
            const Vellumdb::Failure cause = Vellumdb::firstFailure();
            qlm::raise(42000, kSource, cause.number != 0 && !cause.description.empty() ? cause.description : "Invalid Run.");
        }
        Logger::Log("CreateRun", std::string("After Run Load: Run is null: ") + (run ? "NO" : "YES"));
        run->setOriginalPath(path);
        return run;
    } catch (const qlm::Error& error) {
        errNumber = error.number();
        if (reason) *reason = error.description();
        Logger::Log("CreateRun", error.description());
    } catch (const std::exception& error) {
        errNumber = 5;
        Logger::Log("CreateRun", error.what());
    }
    // A run that did not open leaves nothing behind: its connection closed,
    // its working copy gone.
    if (run) {
        try {
            run->Dispose(true);
        } catch (...) {
        }
    }
    if (!workingCopy.empty()) {
        std::error_code ec;
        std::filesystem::remove(workingCopy, ec);
    }
    return nullptr;
}

namespace {

// Writes what the run's connection reads into copy (an empty file) and
// moves the run onto it; copy is removed again when that fails.
void moveRunOnto(TAL4objs::Run& run, Vellumdb::IConnection& connection, const std::string& copy)
{
    try {
        // Nothing of the copy's making goes into the temporary folder,
        // which may be the disk that is full.
        connection.Execute("PRAGMA temp_store = MEMORY;");
        connection.Execute("VACUUM INTO ?;", {qlm::Variant(copy)});
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(copy, ec);
        throw;
    }
    run.Disconnect(qlm::Variant());
    run.setPath(copy);
    run.Connect(qlm::Variant(), qlm::Variant(copy));
}

}  // namespace

std::string RestoreWorkingCopy(TAL4objs::Run& run)
{
    std::error_code ec;
    const std::string gone = run.Path();
    if (gone.empty() || std::filesystem::exists(gone, ec) || ec) return {};
    const auto connection = run.Connection();
    if (!connection || connection->State() != 1)
        qlm::raise(53, kSource, "The run's working copy was deleted and the run's data can no longer be read.");
    // The connection still holds the deleted file open: it reads, but it
    // refuses to write there.
    moveRunOnto(run, *connection, NewWorkingCopyPath());
    Logger::Log("RestoreWorkingCopy", "The working copy was gone: the run works on a new one.");
    return gone;
}

int MoveWorkingCopyBeside(TAL4objs::Run& run, const std::string& userFile)
{
    const auto connection = run.Connection();
    if (!connection || connection->State() != 1)
        qlm::raise(53, kSource, "The run's data can no longer be read.");
    std::string copy;
    const int lock = qlm::makeLockedFileBeside(userFile, copy);
    try {
        const std::string old = run.Path();
        moveRunOnto(run, *connection, copy);
        std::error_code ec;
        std::filesystem::remove(old, ec);
    } catch (...) {
        ::close(lock);
        throw;
    }
    Logger::Log("MoveWorkingCopyBeside", "The working copy's disk is full: the run works on a copy beside its file.");
    return lock;
}

void CopyRunFile(TAL4objs::Run& run, const std::string& source, const std::string& destination)
{
    run.Disconnect(qlm::Variant());
    letMessagesRun();
    try {
        qlm::removeLeftoverCopies(destination);
        ReplaceWithCopy(source, destination);
    } catch (...) {
        // The run goes on working on its copy whatever became of the copy.
        run.Connect(qlm::Variant(), qlm::Variant(source));
        throw;
    }
    letMessagesRun();
    run.Connect(qlm::Variant(), qlm::Variant(source));
}

}  // namespace TAL4BaseControl::RunLoadHelper

namespace TAL4BaseControl::RunLoadHelper {

namespace {
class RefusingConverter : public IRunConverter {
public:
    bool Convert(const std::string&, const std::string&, std::string& error) override
    {
        error = "Runs of the older file format cannot be converted: the run-file converter is not part of this "
                "installation.";
        return false;
    }
    // Older runs have a signature of their own (a version above 0): a
    // file without one is no run of any format.
    bool Recognises(const std::string&) override { return false; }
};
}  // namespace

std::shared_ptr<IRunConverter> CreateConverter(bool& available)
{
    available = false;
    try {
        auto object = qlm::createObject("qlmt4Converter.Converter");
        if (auto converter = qlm::query<IRunConverter>(object)) {
            available = true;
            return converter;
        }
    } catch (const qlm::Error&) {
    }
    return std::make_shared<RefusingConverter>();
}

}  // namespace TAL4BaseControl::RunLoadHelper
