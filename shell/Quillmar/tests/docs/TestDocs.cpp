/*
 * Plays the shell's document side in tests, with plain text files as the runs. The shell's events
 * reach Navigator::Handle, which opens, saves and closes files and writes its answers into the
 * event arguments. Opening sends the hub a new-window request carrying a Loaded; the Document that
 * handles it puts its own weak pointer there, and from then on a window handle leads through the
 * navigator's map to the control. Tests steer this with knobs(), read the recorded events and
 * errors, and call reset() to start with empty records.
 */
#include "TestDocs.h"

#include "CoreInterfaces/EventIds.h"
#include "CoreInterfaces/EventSource.h"
#include "CoreInterfaces/Printing.h"
#include "CoreInterfaces/Window.h"

#include "qlm/Component.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPointer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace ShellTestDocs {

using namespace CoreInterfaces;

Knobs& knobs()
{
    static Knobs value;
    return value;
}
std::vector<ErrorRecord>& errors()
{
    static std::vector<ErrorRecord> value;
    return value;
}
std::vector<std::int32_t>& navigatorEvents()
{
    static std::vector<std::int32_t> value;
    return value;
}
std::vector<std::int32_t>& controlEvents()
{
    static std::vector<std::int32_t> value;
    return value;
}
int& printsWithPrinter()
{
    static int value = 0;
    return value;
}

namespace {

// Binary mode keeps the line ends as they are. A file that cannot be opened gives an empty string,
// not an error.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) qlm::raise(70, "ShellTestDocs", "Permission denied: " + path);
}

class Document;

// What the navigator hands to the window it asks for: the loaded file.
struct Loaded : qlm::Object {
    std::string path;
    std::string text;
    // Weak, so the navigator's map does not keep a control alive; it stays empty until a Document
    // handles the new-window event.
    std::weak_ptr<Document> control;
};

class Document : public qlm::Object,
                 public IWindow,
                 public IEventSink,
                 public IDocumentPersist,
                 public IStateProvider,
                 public IEventSource,
                 public std::enable_shared_from_this<Document> {
public:
    Document() : editor_(new QPlainTextEdit) {}
    ~Document() override { delete editor_.data(); }
    QWidget* widget() const override { return editor_.data(); }

    void SetHub(const std::shared_ptr<IHub>& pHub) override { hub_ = pHub; }
    void Handle(const qlm::ObjectPtr&, const std::shared_ptr<IEventArgs>& args) override
    {
        // Drops an event that arrives twice in a row: indexes 5, 5, 6 leave two records, while 5,
        // 6, 5 leave three. lastIndex_ starts at 0, so a first event with index 0 is dropped as
        // well.
        if (args->Index() == lastIndex_) return;
        lastIndex_ = args->Index();
        controlEvents().push_back(args->EventId());
        if (args->EventId() == events::NewChildWindow.id)
            if (auto loaded = std::dynamic_pointer_cast<Loaded>(args->RefValue())) {
                // The navigator holds the same Loaded and finds this control only through it.
                // shared_from_this() needs the object to be owned by a shared_ptr already.
                loaded->control = shared_from_this();
                path_ = loaded->path;
                setText(loaded->text);
            }
    }
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }

    bool Load(const std::string& path) override
    {
        path_ = path;
        setText(readText(path));
        return true;
    }
    bool Save(const std::string& path) override
    {
        writeText(path, text());
        path_ = path;
        if (editor_) editor_->document()->setModified(false);
        return true;
    }
    bool Changed() override { return editor_ && editor_->document()->isModified(); }
    std::string Path() const override { return path_; }

    KeyedCollectionPtr GetStatus() override
    {
        auto states = std::make_shared<qlm::KeyedCollection>();
        states->add(qlm::Variant("ModelReady"));
        return states;
    }
    void SetEventHost(const std::weak_ptr<IEventHost>& host) override { host_ = host; }

    std::string text() const { return editor_ ? editor_->toPlainText().toStdString() : std::string(); }
    void setText(const std::string& text)
    {
        if (!editor_) return;
        editor_->setPlainText(QString::fromStdString(text));
        editor_->document()->setModified(false);
    }
    void edit(const std::string& text)
    {
        if (!editor_) return;
        editor_->setPlainText(QString::fromStdString(text));
        editor_->document()->setModified(true);
    }
    // Sends nothing unless the hub and the host were both set and are both still alive: the hub
    // builds the arguments, the host takes the event.
    void raise(std::int32_t id, const std::string& name)
    {
        auto hub = hub_.lock();
        auto host = host_.lock();
        if (hub && host) host->RaiseEvent(shared_from_this(), hub->CreateArgs(id, name));
    }

private:
    // Qt deletes a child widget with its parent, so the editor can go before this object does.
    // QPointer then turns null, which is why methods test it and the destructor can delete it
    // either way.
    QPointer<QPlainTextEdit> editor_;
    std::weak_ptr<IHub> hub_;
    std::weak_ptr<IEventHost> host_;
    std::string key_;
    std::string path_;
    std::int32_t lastIndex_ = 0;
};

class Navigator;
Navigator* theNavigator = nullptr;

// The run navigator's part of the document protocol, over text files.
class Navigator : public qlm::Object, public IWindow, public IEventSink, public std::enable_shared_from_this<Navigator> {
public:
    Navigator() : tree_(new QTreeWidget)
    {
        tree_->setHeaderLabel(QStringLiteral("Runs"));
        theNavigator = this;
    }
    ~Navigator() override
    {
        // When FormLoader loads a second time, the new navigator is built before the old one is
        // released. Without this test the old one's destructor would wipe the pointer to the new
        // one.
        if (theNavigator == this) theNavigator = nullptr;
        delete tree_.data();
    }
    QWidget* widget() const override { return tree_.data(); }
    void SetHub(const std::shared_ptr<IHub>& pHub) override { hub_ = pHub; }
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }

    void Handle(const qlm::ObjectPtr&, const std::shared_ptr<IEventArgs>& args) override
    {
        // Recorded before the hub is checked, so events that arrive without a hub are listed
        // though not acted on.
        navigatorEvents().push_back(args->EventId());
        auto hub = hub_.lock();
        if (!hub) return;
        switch (args->EventId()) {
        case events::FileOpen.id: open(*hub, args); break;
        case events::CloseChild.id:
        case events::CloseAllChildren.id: close(*hub, args, args->value().toInt32()); break;
        case events::SaveAllChildren.id: save(args->value().toInt32(), {}); break;
        case commands::FileSave: save(active_, {}); break;
        case commands::FileSaveAs:
            if (args->ValueType() == "NEWPATH") {
                if (knobs().refuseSaveAs) {
                    args->RetValue(false);
                } else {
                    save(active_, args->value().toText());
                    args->RetValue(true);
                }
            }
            break;
        case events::ChildActivated.id: active_ = args->value().toInt32(); break;
        case events::QueryPrintStatus.id:
        case events::QueryCopyStatus.id:
            args->RetType(args->EventName());
            // active_ can still hold the handle of a closed run, so the lookup in the map decides,
            // not the number.
            args->RetValue(documents_.count(active_) > 0);
            break;
        case events::QueryPrintCaption.id:
            if (documents_.count(active_)) {
                args->RetType(args->EventName());
                args->RetValue("&Print Run...");
            }
            break;
        case events::PrintActiveChild.id:
            // Counts a print only if Ext offers a printer set to landscape with its own copy count
            // at 1; the copies wanted come from the choice. A print adds 1, plus 1000 for each
            // extra copy: one copy adds 1, three copies add 2001.
            if (auto choice = qlm::query<IPrinterChoice>(args->Ext());
                choice && choice->printer() && choice->printer()->pageLayout().orientation() == QPageLayout::Landscape &&
                choice->printer()->copyCount() == 1)
                printsWithPrinter() += 1000 * (choice->copies() - 1) + 1;
            break;
        default: break;
        }
    }

    // Null for an unknown handle, and also when the run is still listed but its control is gone,
    // so callers must test the result.
    std::shared_ptr<Document> control(std::int32_t handle) const
    {
        auto it = documents_.find(handle);
        return it == documents_.end() ? nullptr : it->second->control.lock();
    }

private:
    // Asks the hub for a window and reads the reply from the same arguments as soon as SendEvent
    // returns. Both early returns leave the caller's arguments unanswered and the map as it was.
    void open(IHub& hub, const std::shared_ptr<IEventArgs>& args)
    {
        auto loaded = std::make_shared<Loaded>();
        loaded->path = args->value().toText();
        loaded->text = readText(loaded->path);
        // Lets a test file refuse to open: rfind at position 0 matches only at the start of the
        // text, and no window has been asked for yet.
        if (loaded->text.rfind("REFUSE", 0) == 0) return;
        auto request = hub.CreateArgs(events::NewChildWindow.id, std::filesystem::path(loaded->path).filename().string(),
                                      "ShellTestDocs.Document", std::nullopt, loaded);
        hub.SendEvent(shared_from_this(), request);
        if (request->RetType() != "hwnd") return;
        const std::int32_t handle = request->RetValue().toInt32();
        documents_[handle] = loaded;
        active_ = handle;
        tree_->addTopLevelItem(new QTreeWidgetItem(QStringList(QString::fromStdString(request->EventName()))));
        args->RetType("HWND");
        args->RetValue(handle);
        args->Handled(true);
    }

    // An unknown handle leaves the arguments untouched; otherwise they come back handled, with
    // CANCELLED or DOCUMENT_CLOSED. Only a control that is alive and changed leads to the
    // question.
    void close(IHub& hub, const std::shared_ptr<IEventArgs>& args, std::int32_t handle)
    {
        if (knobs().failCloseWithError) qlm::raise(3021, "ShellTestDocs", "The run cannot be closed now");
        auto it = documents_.find(handle);
        if (it == documents_.end()) return;
        auto doc = it->second->control.lock();
        if (doc && doc->Changed()) {
            auto question = hub.CreateArgs(events::Prompt.id, {}, "3", qlm::Variant("Save the changes to " + it->second->path + "?"));
            hub.SendEvent(shared_from_this(), question);
            // Answer 2 keeps the run open, 6 saves it and closes, and any other closes without
            // saving.
            const std::string answer = question->RetType();
            if (answer == "2") {
                args->RetValue("CANCELLED");
                args->Handled(true);
                return;
            }
            if (answer == "6") doc->Save(it->second->path);
        }
        documents_.erase(it);
        args->RetValue("DOCUMENT_CLOSED");
        args->Handled(true);
        if (knobs().onClosed) {
            // Runs last, when the run is out of the map and the answer is set. The copy lets the
            // hook replace knobs().onClosed or call reset() without destroying the function that
            // is running.
            auto hook = knobs().onClosed;
            hook(handle);
        }
    }

    // An empty newPath means the run's present path. A new one is stored in Loaded first, so later
    // saves, also the one on closing, go there.
    void save(std::int32_t handle, const std::string& newPath)
    {
        auto it = documents_.find(handle);
        if (it == documents_.end()) return;
        if (!newPath.empty()) it->second->path = newPath;
        if (auto doc = it->second->control.lock()) doc->Save(it->second->path);
    }

    QPointer<QTreeWidget> tree_;
    std::weak_ptr<IHub> hub_;
    std::string key_;
    std::map<std::int32_t, std::shared_ptr<Loaded>> documents_;
    std::int32_t active_ = 0;
};

class FormLoader : public qlm::Object, public IFormLoader {
public:
    // The class name is compared without regard to case. Each successful call builds a new
    // navigator, and the loader keeps only the latest.
    qlm::ObjectPtr Load(const std::string& Class, const qlm::ObjectPtr&, bool) override
    {
        if (QString::fromStdString(Class).toUpper() != QLatin1String("NAVIGATOR"))
            qlm::raise(qlm::errc::CannotCreateObject, "ShellTestDocs", "No form " + Class);
        navigator_ = std::make_shared<Navigator>();
        return navigator_;
    }
    std::int32_t hWnd() const override { return navigator_ ? windowHandle(navigator_->widget()) : 0; }

private:
    std::shared_ptr<Navigator> navigator_;
};

// One folder a test process, removed when the process ends: test programs
// run side by side, and each one numbers its new documents from one.
struct NewDocumentsFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("shelltestdocs-" + std::to_string(::getpid()));
    ~NewDocumentsFolder()
    {
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& newDocumentsFolder()
{
    static NewDocumentsFolder folder;
    return folder.path;
}

class Creator : public qlm::Object, public IDocumentCreator {
public:
    bool Init(const qlm::ObjectPtr&) override
    {
        // Returns before a file is made or creatorTempPath is touched, so that knob keeps its
        // earlier value.
        if (!knobs().creatorFinishes) return false;
        const auto& folder = newDocumentsFolder();
        std::filesystem::create_directories(folder);
        path_ = (folder / ("new-" + std::to_string(++count_) + ".tmp")).string();
        writeText(path_, knobs().creatorContent);
        knobs().creatorTempPath = path_;
        return true;
    }
    std::string Name() const override { return name_; }
    void Name(const std::string& RHS) override { name_ = RHS; }
    std::string Path() const override { return path_; }
    void Path(const std::string& RHS) override { path_ = RHS; }

private:
    // Shared by all creators and not set back by reset(), so generated names do not repeat within
    // a process: new-1.tmp, then new-2.tmp.
    static inline int count_ = 0;
    std::string name_ = "Run1";
    std::string path_;
};

class ErrorHandler : public qlm::Object, public IErrorHandler {
public:
    bool Handle(std::int32_t pErrNumber, const std::string&, const std::string& pDescription, const std::string& pContext,
                bool) override
    {
        errors().push_back({pErrNumber, pDescription, pContext});
        return true;
    }
    std::string ErrorListPath() const override { return list_; }
    void ErrorListPath(const std::string& RHS) override { list_ = RHS; }
    std::string MessageTitle() const override { return title_; }
    void MessageTitle(const std::string& RHS) override { title_ = RHS; }
    std::string LogPath() const override { return log_; }
    void LogPath(const std::string& RHS) override { log_ = RHS; }

private:
    std::string list_, title_, log_;
};

}  // namespace

// An empty result can mean an empty document, an unknown handle, a control that is gone or no
// navigator.
std::string documentText(std::int32_t handle)
{
    auto doc = theNavigator ? theNavigator->control(handle) : nullptr;
    return doc ? doc->text() : std::string();
}

void editDocument(std::int32_t handle, const std::string& text)
{
    if (auto doc = theNavigator ? theNavigator->control(handle) : nullptr) doc->edit(text);
}

void raiseFromControl(std::int32_t handle, std::int32_t eventId, const std::string& name)
{
    if (auto doc = theNavigator ? theNavigator->control(handle) : nullptr) doc->raise(eventId, name);
}

// The fresh Knobs also drops the onClosed hook. Open documents, theNavigator and the creator's
// file count are not touched.
void reset()
{
    knobs() = Knobs{};
    errors().clear();
    navigatorEvents().clear();
    controlEvents().clear();
    printsWithPrinter() = 0;
}

}  // namespace ShellTestDocs

QLM_COMPONENT_LIBRARY(ShellTestDocs)
{
    // This name must match the string the navigator puts in its new-window request. The start page
    // is the same class under a second name; Navigator has no entry, as FormLoader builds it.
    registry.add<ShellTestDocs::Document>("ShellTestDocs.Document");
    registry.add<ShellTestDocs::Document>("ShellTestDocs.StartPage");
    registry.add<ShellTestDocs::FormLoader>("ShellTestDocs.FormLoader");
    registry.add<ShellTestDocs::Creator>("ShellTestDocs.Creator");
    registry.add<ShellTestDocs::ErrorHandler>("ShellTestDocs.ErrorHandler");
}
