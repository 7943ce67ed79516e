/*
 * Opens, creates, saves and closes the main window's documents and keeps the document records, the
 * recent-files list and the windows in step. Requests to open run through openPath to
 * OpenDocument, which does not read the file itself: it sends an event, and whoever handles it
 * answers in RetType and RetValue with the handle of the window it made. Closing and Save As also
 * go by the answer to an event before a record changes. Records are found by window handle,
 * written as decimal text where a key is needed. LoadRecentFiles must run before the recent-file
 * entries work, because it sets their number and creates the list.
 */
#include "DocumentManager.h"

#include "CommandRouter.h"
#include "CoreInterfaces/EventIds.h"
#include "Hub.h"
#include "Logger.h"
#include "MainForm.h"
#include "Prompts.h"
#include "SafeFile.h"
#include "qlm/SafeFile.h"

#include <sys/stat.h>
#include "Services.h"

#include "qlm/Component.h"

#include <QStandardPaths>

#include <algorithm>
#include <filesystem>

namespace Shell {

using namespace CoreInterfaces;

namespace {

// An error with this number ends NewDocumentSaveAs without a log entry, since a cancelled dialog
// is no failure.
constexpr std::int32_t kCommonDialogCancel = 32755;

// "Runs (*.evx)|*.evx|All files|*.*" -> "Runs (*.evx);;All files (*.*)"
QString dialogFilter(const std::string& pattern)
{
    // The parts alternate between description and pattern, so the loop takes them in pairs and
    // drops a last part that has no partner.
    const QStringList parts = QString::fromStdString(pattern).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        // Patterns already named in the description are cut off, or they would appear twice: for
        // "Runs (*.evx)" the bracket is at 5, and left(5) trimmed gives "Runs". A description that
        // is nothing but a bracket stays whole, because open is then 0.
        const int open = description.lastIndexOf(QLatin1Char('('));
        if (open > 0 && description.endsWith(QLatin1Char(')'))) description = description.left(open).trimmed();
        QString patterns = parts[i + 1];
        // Qt separates the patterns of one filter by spaces, so "*.evx;*.txt" becomes "*.evx
        // *.txt".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// The folder from Qt is given a closing slash because GetLastPath appends a file name or pattern
// directly. The data path stands in when Qt knows no documents folder.
std::string documentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) return Services::instance().locations().DataPath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder.toStdString();
}

// A path as the recent-files menu shows it: whole when shorter than the
// limit, otherwise its root and first folder, "..." and the file name.
std::string shownPath(const std::string& path, std::int32_t limit, const std::string& fileName)
{
    // The length is counted in bytes, and a path exactly at the limit is already shortened: with
    // limit 20, the 20 bytes of "/home/ann/runs/a.evx" become "/home/.../a.evx".
    if (static_cast<std::int32_t>(path.size()) < limit) return path;
    std::string head = path.substr(0, 3);
    if (!path.empty() && path[0] == '/') {
        const auto next = path.find('/', 1);
        head = next == std::string::npos ? path : path.substr(0, next + 1);
    }
    // The separator follows the root, so a drive path keeps its backslashes: "C:\runs\old\a.evx"
    // becomes "C:\...\a.evx".
    const char separator = head.find('\\') != std::string::npos ? '\\' : '/';
    if (!head.empty() && head.back() != separator) head += separator;
    return head + "..." + separator + fileName;
}

}  // namespace

DocumentManager::DocumentManager(MainForm& form) : form_(form) {}

// Returns a separate list of the child windows that have a document record, so callers can close
// windows while they walk it. An entry may be out of date by the time it is reached, which is why
// the callers check loaded() and the record again.
std::vector<BaseChildPtr> DocumentManager::documentWindows() const
{
    std::vector<BaseChildPtr> result;
    for (const auto& child : form_.ChildForms())
        if (documents_.ContainsHandle(child->hWnd())) result.push_back(child);
    return result;
}

void DocumentManager::windowClosed(const BaseChild& child)
{
    const std::string key = std::to_string(child.hWnd());
    // A document whose window went without its control's consent (an
    // unload by the program) leaves the records too.
    for (const auto& document : documents_.items())
        if (document->Window().get() == &child) documents_.Remove(key);
}

// Takes the window's control off the hub if it is subscribed there. The closing methods call this
// before closeFor, while the window can still hand out its DataSource.
void DocumentManager::unsubscribeControl(const BaseChildPtr& child)
{
    if (!child) return;
    auto hub = std::dynamic_pointer_cast<Hub>(Services::instance().hub);
    if (!hub) return;
    try {
        if (auto sink = qlm::query<IEventSink>(child->DataSource()); sink && hub->isSubscribed(sink.get()))
            hub->Unsubscribe(sink);
    } catch (const qlm::Error&) {
        // A window without a control has nothing subscribed.
    }
}

// ---- opening ---------------------------------------------------------------

namespace {

// What stands at path when it is there but is no regular file ("a folder",
// "a named pipe", "a device", "a socket"); "" otherwise.
std::string notARegularFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file passes as one. A path that cannot
    // be examined also gives "", which leaves it to OpenDocument's FileExists test to report it.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a device";
}

}  // namespace

void DocumentManager::LoadRecentFiles(CommandBars::CommandBar& filePopup)
{
    auto& s = Services::instance();
    // OpenRecentFile tests command ids against this same number, so it must match the count of
    // entries added to the menu here.
    mruMaxItems_ = wholeNumber(s.setting("MRU.MaxItems"));
    CommandBars::addRecentFileEntries(filePopup, mruMaxItems_);
    s.mru = qlm::createObjectAs<IMRUManager>("CoreObjects.BaseMRU");
    s.mru->Init(mruMaxItems_);
    // Comes last because it walks the list that Init has just set up.
    removeLeftovers();
}

// What killed sessions left: their working copies, and the temporary files
// of copies back over recent runs.
void DocumentManager::removeLeftovers()
{
    auto& s = Services::instance();
    try {
        s.files().RemoveStaleTemporaryFiles();
        std::string name, value;
        // GetNext moves a position kept in the list itself, so the list is rewound before this
        // walk and again after it.
        s.mru->Reset();
        while (s.mru->GetNext(name, value))
            if (!value.empty()) qlm::removeLeftoverCopies(value);
        s.mru->Reset();
    } catch (const std::exception& error) {
        // A failed clean-up is only logged, so the recent-files menu still loads.
        Logger::Log("LoadRecentFiles", error.what());
    }
}

// Decides by origin what happens when the file is open already: the command line passes over it
// silently, a recent-file entry gets the message, and the Open dialog gets the message and the
// window brought forward. Everything else goes on to OpenDocument with the type found by the
// file's extension.
void DocumentManager::openPath(const std::string& path, OpenOrigin origin)
{
    auto& s = Services::instance();
    if (origin == OpenOrigin::CommandLine && path.empty()) return;
    if (auto open = documents_.FindByPath(path)) {
        // A path given on the command line that is open already is simply
        // there; the user's own requests hear why nothing opened.
        if (origin == OpenOrigin::CommandLine) return;
        s.defaultPrompt().PromptInfoRes("FILE_ALREADY_OPEN");
        if (origin == OpenOrigin::Dialog) form_.activateChild(open->Window());
        return;
    }
    // A path that names no file gets OpenDocument's message: the user asked
    // for that file and must hear why it did not open.
    OpenDocument(path, types_.GetByExtension(s.files().GetExtension(path)));
}

// Checks the path in order (not a regular file, missing, already open) and only then sends the
// open event. Errors derived from std::exception are logged and not passed on, so callers learn
// nothing of a failure from this method. docType is only stored in the new record.
void DocumentManager::OpenDocument(const std::string& path, const DocumentTypePtr& docType)
{
    auto& s = Services::instance();
    form_.Busy(true);
    // Taken before the event is sent, so closeStrayChildren can tell windows made during this open
    // from those that were there before.
    const std::vector<BaseChildPtr> windowsBefore = form_.ChildForms();
    bool answered = false;  // the document control answered the open with its window
    try {
        Logger::Log("OpenDocument", path);
        if (const std::string kind = notARegularFile(path); !kind.empty()) {
            // There, but a folder, a named pipe or a device: never read (a
            // pipe would block), and the user hears what it is.
            s.defaultPrompt().PromptInfo("The file " + path + " is " + kind +
                                         ", not a regular file: only a regular file can be opened.");
        } else if (!s.files().FileExists(path)) {
            // A file that is gone also leaves the recent list, and the event after it announces
            // the change.
            if (s.mru) s.mru->RemoveByValue(path);
            form_.sendSimple(events::RecentFilesChanged);
            s.defaultPrompt().PromptInfoResFormat("MAIN_OPEN_DOCUMENT_NOT_FOUND", {qlm::Variant(path)});
            form_.send(form_.createArgs(events::DocumentNotFound, "Path", qlm::Variant(path)));
        } else if (auto open = documents_.FindByPath(path)) {
            // The same file under another spelling: bring its window forward.
            form_.activateChild(open->Window());
        } else {
            auto args = form_.createArgs(events::FileOpen, "PATH", qlm::Variant(path));
            Logger::Log("OpenDocument", "Send File Open Event");
            form_.send(args);
            Logger::Log("OpenDocument", "After Event: RetValue=" + answerText(args));
            // Only an answer of type HWND counts as an opened document; with any other, no record
            // is made.
            if (args->RetType() == "HWND") {
                // Set before the handle is looked up, so the answer itself decides whether stray
                // windows are closed, not whether the lookup finds a child.
                answered = true;
                if (BaseChildPtr child = form_.FindChildByHandle(args->RetValue().toInt32())) {
                    auto document = documents_.AddNew(s.files().GetFileName(path), path, child, docType);
                    child->Path(path);
                    if (s.mru) s.mru->Add(document->Name(), document->Path());
                    form_.sendSimple(events::RecentFilesChanged);
                    PipelineModule::Setup(child);
                }
            }
        }
    } catch (const qlm::Error& error) {
        Logger::Log("OpenDocument", error.description());
    } catch (const std::exception& error) {
        Logger::Log("OpenDocument", error.what());
    }
    // Stands after the catch blocks so that windows left by an open that threw are closed too.
    if (!answered) closeStrayChildren(windowsBefore);
    form_.Busy(false);
}

// A window made for a document whose open then failed (the document
// control gave its run up after the window was there) belongs to no
// document: nothing would ever close it, and the program could not quit.
void DocumentManager::closeStrayChildren(const std::vector<BaseChildPtr>& before)
{
    for (const BaseChildPtr& child : form_.ChildForms()) {
        if (!child || std::find(before.begin(), before.end(), child) != before.end()) continue;
        // A window that gained a record in the meantime belongs to a document and stays.
        if (documents_.ContainsHandle(child->hWnd())) continue;
        // The try is inside the loop, so one window that fails to close does not keep the others
        // from being closed.
        try {
            Logger::Log("OpenDocument", "Closing the window of a document that did not open");
            child->closeFor(CloseReason::Program);
        } catch (const std::exception& error) {
            Logger::Log("OpenDocument", error.what());
        }
    }
}

void DocumentManager::ShowFileOpenDialog()
{
    auto& s = Services::instance();
    std::optional<std::string> chosen;
    try {
        const std::string start = GetLastPath(s.settingOr("FileOpen.Filter", "*.*"));
        chosen = s.dialogsOrDefault().OpenFile(form_.window(), QString::fromStdString(s.resourceText("OPEN")),
                                               dialogFilter(s.settingOr("FileOpen.Pattern", "All files|*.*")),
                                               QString::fromStdString(start));
    } catch (...) {
        return;
    }
    // No value means that the dialog ended without a choice.
    if (!chosen) return;
    try {
        openPath(*chosen, OpenOrigin::Dialog);
    } catch (...) {
    }
}

// False means that the id is no recent-file entry and the command is still unhandled. True says
// only that the id was one, not that the file opened.
bool DocumentManager::OpenRecentFile(std::int32_t id, CommandBars::Control* control)
{
    if (!CommandBars::isRecentFileId(id, mruMaxItems_)) return false;
    // The full path comes from the control's parameter, where FillRecentFilesMenu put it; the
    // caption may hold a shortened path and cannot be used.
    openPath(control ? control->parameter().toStdString() : std::string(), OpenOrigin::RecentFile);
    return true;
}

void DocumentManager::FillRecentFilesMenu(CommandBars::CommandBar& popup)
{
    auto& s = Services::instance();
    // Controls are counted from 1, so 0 can stand for "no recent-file entry found".
    int first = 0;
    auto& controls = popup.controls();
    for (int i = 1; i <= controls.count(); ++i) {
        auto& control = controls.item(i);
        if (control.category() == QLatin1String(CommandBars::RecentFileCategory)) {
            // Every entry is hidden first and shown again only when filled, so entries from an
            // earlier, longer list do not linger.
            control.setVisible(false);
            if (first == 0) first = i;
        }
    }
    if (first > 0 && s.mru) {
        const std::int32_t limit = wholeNumber(s.setting("MRU.MaxPathBeforeCompaction"));
        // Filling goes on from the first entry by position alone, which relies on the recent-file
        // entries standing next to each other in the popup.
        int position = first;
        int number = 1;
        s.mru->Reset();
        std::string name, value;
        while (position < controls.count() && s.mru->GetNext(name, value)) {
            auto& control = controls.item(position);
            control.setParameter(QString::fromStdString(value));
            control.setVisible(true);
            // The ampersand makes the digit after it the access key, as in "&1 /home/.../a.evx".
            control.setCaption(QStringLiteral("&%1 %2").arg(number).arg(
                QString::fromStdString(shownPath(value, limit, s.files().GetFileName(value)))));
            ++position;
            ++number;
        }
    }
    // Sent for every popup, with or without recent-file entries, and after those entries are
    // filled.
    form_.send(form_.createArgs(popup.id(), "MainBar_InitCommandsPopup"));
}

// Returns the remembered path whole, with the file name it was stored with; fileName is used only
// when nothing is remembered. Callers that need the folder must cut it out, as NewDocumentSaveAs
// does. On an error the result is "".
std::string DocumentManager::GetLastPath(const std::string& fileName)
{
    try {
        const QString last = userSetting(QStringLiteral("Folders"), QStringLiteral("LASTPATH"));
        if (!last.isEmpty()) return last.toStdString();
        return documentsFolder() + fileName;
    } catch (...) {
        return {};
    }
}

// ---- new documents and Save As ---------------------------------------------

BaseChildPtr DocumentManager::CreateChild(const DocumentTypePtr& docType)
{
    BaseChildPtr result;
    Logger::Log("CreateChild", std::string("pBc Is Nothing: ") + (docType ? "NO" : "YES"));
    if (!docType) return nullptr;
    form_.Locked(true);
    try {
        // The loader class "NEW", in any letter case, means a plain child window. Any other value
        // is the class name of a creator object that makes a file, which is then opened like an
        // existing one.
        if (QString::fromStdString(docType->LoaderClass()).toUpper() == QLatin1String("NEW")) {
            auto child = std::make_shared<BaseChild>();
            Logger::Log("CreateChild", "Entering BaseChild::Init");
            try {
                child->Init(docType);
                PipelineModule::Setup(child);
            } catch (...) {
                // A child that could not be set up is unlocked and closed here, then the error
                // goes on to the outer catch, which logs it. The result stays null.
                child->Locked(false);
                child->closeFor(CloseReason::Program);
                throw;
            }
            Logger::Log("CreateChild", "Show the new child");
            child->show();
            // Set only for a plain child: the creator branch returns null even when its document
            // opened, because OpenDocument has recorded that window itself.
            result = child;
        } else {
            Logger::Log("CreateChild", "Creating Class: " + docType->LoaderClass());
            auto creatorObject = qlm::createObject(docType->LoaderClass());
            auto creator = qlm::require<IDocumentCreator>(creatorObject, "IDocumentCreator");
            PipelineModule::Setup(creatorObject);
            Logger::Log("CreateChild", "iStart.Init");
            if (creator->Init(form_.shared_from_this())) {
                std::string path = creator->Path();
                Logger::Log("CreateChild", "Entering NewDocumentSaveAs");
                const std::string fileName = creator->Name() + "." + docType->Extension();
                // path goes in as the creator's file and comes back as the place the user chose,
                // so OpenDocument gets the new location.
                if (NewDocumentSaveAs(path, fileName)) {
                    Logger::Log("CreateChild", "Entering OpenDocument");
                    OpenDocument(path, docType);
                } else {
                    // Without a target the creator's file has no further use and is deleted. The
                    // error_code form keeps a failed deletion from throwing.
                    std::error_code ec;
                    std::filesystem::remove(path, ec);
                }
            }
        }
        // Reached also when the user gave no target, but not after an error.
        if (!types_.Contains(docType)) types_.Add(docType);
    } catch (const qlm::Error& error) {
        Logger::Log("CreateChild", error.description());
    } catch (const std::exception& error) {
        Logger::Log("CreateChild", error.what());
    }
    form_.Locked(false);
    return result;
}

// Makes a window on request of an event and answers that same event with the handle. The type is
// built from the event's name and value type. If no window comes about, args stays as it was and
// nothing is forwarded.
void DocumentManager::NewChildWindow(const std::shared_ptr<IEventArgs>& args, const qlm::ObjectPtr& sender)
{
    auto type = std::make_shared<DocumentType>();
    type->Init2(args->EventName(), args->ValueType());
    type->CanClose(true);
    BaseChildPtr child = CreateChild(type);
    if (!child) return;
    // The answer is filled in before forwarding, so the new window receives the event with its own
    // handle already in it.
    args->RetType("hwnd");
    args->RetValue(child->hWnd());
    InterfaceHelpers::ForwardEvent(std::static_pointer_cast<IEventSink>(child), sender, args);
}

// Asks for a target and moves the file at path there. path changes only once the move has
// succeeded, so after false it still names the original file, which CreateChild then deletes.
bool DocumentManager::NewDocumentSaveAs(std::string& path, const std::string& fileName)
{
    auto& s = Services::instance();
    try {
        std::string last = userSetting(QStringLiteral("Folders"), QStringLiteral("LASTPATH")).toStdString();
        if (last.empty()) last = GetLastPath("*.*");
        const std::string folder = s.files().GetFolder(last);
        const auto target = s.dialogsOrDefault().SaveFile(form_.window(), QString::fromStdString(s.resourceText("SAVEAS")),
                                                          dialogFilter(s.settingOr("FileOpen.Pattern", "All files|*.*")),
                                                          QString::fromStdString(folder + fileName));
        if (!target) return false;
        // Stored before the move, so the chosen place is remembered even if the move fails.
        setUserSetting(QStringLiteral("Folders"), QStringLiteral("LASTPATH"), QString::fromStdString(*target));
        for (;;) {
            try {
                moveFileReplacing(path, *target);
                path = *target;
                return true;
            } catch (const qlm::Error& error) {
                // Numbers 52 to 76, both included, let the user try again; another number, such as
                // 77, goes to the outer catch and ends the save.
                if (error.number() < 52 || error.number() > 76) throw;
                // Yes repeats the move to the same target without asking for a new name.
                if (s.defaultPrompt().PromptShowRes("SAVEAS_ERROR", MessageBoxStyle::YesNo) != MessageBoxAnswer::Yes)
                    return false;
            }
        }
    } catch (const qlm::Error& error) {
        if (error.number() != kCommonDialogCancel) Logger::Log("CreateChild", error.description());
        return false;
    }
}

// Only finds the new path and writes nothing. An empty result means that no document is in front,
// the dialog gave no choice, or the file is open in another window. The document's own path is
// accepted.
std::string DocumentManager::SaveActiveDocumentAs()
{
    auto& s = Services::instance();
    BaseChildPtr child = form_.activeChild();
    if (!child || !documents_.ContainsHandle(child->hWnd())) return {};
    auto document = documents_.Item(std::to_string(child->hWnd()));
    const auto chosen = s.dialogsOrDefault().SaveFile(form_.window(), QString::fromStdString(s.resourceText("SAVEAS")),
                                                      dialogFilter(s.settingOr("FileOpen.Pattern", "All files|*.*")),
                                                      QString::fromStdString(document->Path()));
    if (!chosen) return {};
    // Never over another open document: its window would show a file that
    // is no longer its own.
    if (auto other = documents_.FindByPath(*chosen); other && other != document) {
        s.defaultPrompt().PromptInfoRes("FILE_ALREADY_OPEN");
        return {};
    }
    return *chosen;
}

void DocumentManager::SaveActiveAs(const std::shared_ptr<IEventArgs>& args, bool conversion)
{
    auto& s = Services::instance();
    // Asked before the dialog, so a refused conversion never gets as far as a file name.
    if (conversion && !ConfirmConversion(args->EventId())) return;
    // Held for the whole method, so the later steps update this window's record even if another
    // window has come to the front by then.
    BaseChildPtr child = form_.activeChild();
    const std::string path = SaveActiveDocumentAs();
    if (path.empty() || !child) return;
    // The command's own event is reused to carry the new path, so its receiver sees which save or
    // conversion was chosen.
    args->ValueType("NEWPATH");
    args->value(path);
    form_.send(args);
    // The record follows only when the document control saved the file.
    if (!answerTrue(args) || !documents_.ContainsHandle(child->hWnd())) return;
    auto document = documents_.Item(std::to_string(child->hWnd()));
    // The window and its handle stay the same, so the record keeps its key and only path and name
    // change.
    document->Path(path);
    document->Name(s.files().GetFileName(path));
    child->Path(path);
    if (s.mru) s.mru->Add(document->Name(), path);
    form_.sendSimple(events::RecentFilesChanged);
}

// ---- closing and saving ------------------------------------------------------

bool DocumentManager::CloseChild(const std::string& handle, bool windowClosing, int)
{
    auto args = form_.createArgs(events::CloseChild, "HWND", qlm::Variant(handle));
    form_.send(args);
    // Any other answer, or none, counts as a refusal: the window, its subscription and its record
    // stay.
    if (answerText(args) != "DOCUMENT_CLOSED") return false;
    // A window without a record has nothing to tidy up here; the answer alone makes the result
    // true, and the window is not closed by this method.
    if (!documents_.ContainsHandle(qlm::Variant(handle).toInt32())) return true;
    auto document = documents_.Item(handle);
    // Kept in a variable of its own because the window is still needed after its record is
    // removed.
    BaseChildPtr window = document->Window();
    unsubscribeControl(window);
    documents_.Remove(handle);
    // With windowClosing set the window is already on its way out and must not be closed a second
    // time.
    if (!windowClosing && window) window->closeFor(CloseReason::Program);
    return true;
}

// Asks the document windows one after another and stops at the first that does not agree. Those
// closed before it stay closed, so false can leave only part of the documents open.
bool DocumentManager::CloseAllChildren()
{
    auto args = form_.createArgs(events::CloseAllChildren);
    for (const BaseChildPtr& child : documentWindows()) {
        // A window closed while an earlier one was asked is not asked.
        if (!child->loaded() || !documents_.ContainsHandle(child->hWnd())) continue;
        args->ValueType("HWND");
        args->value(child->hWnd());
        // One args object serves all windows, so the previous answer is wiped each time. Otherwise
        // the first window's DOCUMENT_CLOSED would still stand for a second window that nobody
        // answered for.
        args->Handled(false);
        args->RetType({});
        args->RetValue(qlm::Variant());
        form_.send(args);
        if (answerText(args) != "DOCUMENT_CLOSED") return false;
        const std::string key = std::to_string(child->hWnd());
        unsubscribeControl(child);
        // Looked up again because handling the event may already have removed the record.
        if (documents_.ContainsHandle(child->hWnd())) documents_.Remove(key);
        child->closeFor(CloseReason::Program);
    }
    return true;
}

// Sends one save event for each open document and does not read the answers, so callers are not
// told which documents were saved. An error ends the round and is logged, and the windows after it
// are not asked.
void DocumentManager::SaveAllChildren()
{
    form_.Busy(true);
    form_.Locked(true);
    try {
        auto args = form_.createArgs(events::SaveAllChildren);
        for (const BaseChildPtr& child : documentWindows()) {
            if (!child->loaded() || !documents_.ContainsHandle(child->hWnd())) continue;
            args->ValueType("HWND");
            args->value(child->hWnd());
            form_.send(args);
        }
    } catch (const qlm::Error& error) {
        Logger::Log("SaveAllChildren", error.description());
    } catch (const std::exception& error) {
        Logger::Log("SaveAllChildren", error.what());
    }
    // Placed after the catch blocks so that a logged error does not leave the main window busy and
    // locked.
    form_.Busy(false);
    form_.Locked(false);
}

// Puts the question to the event's receivers with the conversion's command id; SaveActiveAs goes
// on only when the answer is true.
bool DocumentManager::ConfirmConversion(std::int32_t commandId)
{
    auto args = form_.createArgs(events::BeforeConversion, "ProblemCategoryEnum", qlm::Variant(commandId));
    form_.send(args);
    return answerTrue(args);
}

// ---- document types ------------------------------------------------------------

void DocumentManager::LoadDocumentTypes()
{
    auto& s = Services::instance();
    // The old types go first, so loading again starts afresh, and without a configuration the
    // collection stays empty.
    types_ = DocumentTypeCollection();
    if (!s.configuration) return;
    auto entries = s.configuration->GetSection("//configuration/MainForm/Documents/Document");
    for (const auto& entry : *entries) {
        auto settings = entry.value.as<qlm::KeyedCollection>();
        // An entry whose value is not a keyed collection is passed over.
        if (!settings) continue;
        auto type = std::make_shared<DocumentType>();
        type->Init(settings->item("Name").toText(), settings->item("Control").toText(),
                   settings->item("MenuNew.Id").toInt32(), settings->item("LoaderClass").toText(),
                   settings->item("InitMethod").toText(), settings->item("Extension").toText());
        if (IsTrue(settings->item("CanClose"))) type->CanClose(true);
        // CanClose has to be settled before this, because the child window is initialised with the
        // type as it stands now.
        if (IsTrue(settings->item("LoadAtStartup"))) CreateChild(type);
        // CreateChild adds the type itself when it gets through, so this test prevents a second
        // entry and still adds a type whose window failed.
        if (!types_.Contains(type)) types_.Add(type);
    }
}

}  // namespace Shell
