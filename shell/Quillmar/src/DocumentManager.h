#pragma once
// The main window's documents: opening, creating, saving and closing them,
// the document types and the recent-files menu.

#include "BaseChild.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "Documents.h"

#include <CommandBars/CommandBars.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Shell {

class MainForm;

// Where a request to open a file came from; each asks a little differently
// when the file is open already.
enum class OpenOrigin {
    Request,      // a document control's open request: says it is open
    Dialog,       // the Open dialog: says it is open and brings it forward
    RecentFile,   // the recent-files menu: says it is open
    CommandLine,  // the program's command line: silent
};

class DocumentManager {
public:
    explicit DocumentManager(MainForm& form);
    DocumentManager(const DocumentManager&) = delete;
    DocumentManager& operator=(const DocumentManager&) = delete;

    DocumentTypeCollection& Types() { return types_; }
    DocumentCollection& Documents() { return documents_; }

    // The recent-files entries of the File menu and the list behind them.
    void LoadRecentFiles(CommandBars::CommandBar& filePopup);
    void LoadDocumentTypes();

    // Opens a file of the type its extension names, unless it is open.
    void openPath(const std::string& path, OpenOrigin origin);
    void OpenDocument(const std::string& path, const DocumentTypePtr& docType);
    void ShowFileOpenDialog();
    void OpenCommandLineDocument(const std::string& path) { openPath(path, OpenOrigin::CommandLine); }
    // True when the id is one of the recent-files entries (then it opened it).
    bool OpenRecentFile(std::int32_t id, CommandBars::Control* control);
    void FillRecentFilesMenu(CommandBars::CommandBar& popup);
    std::string GetLastPath(const std::string& fileName);

    BaseChildPtr CreateChild(const DocumentTypePtr& docType);
    // A document control's request for a window of its own (answered with it).
    void NewChildWindow(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, const qlm::ObjectPtr& sender);
    bool NewDocumentSaveAs(std::string& path, const std::string& fileName);
    std::string SaveActiveDocumentAs();
    // The Save As command (and the conversions, which are asked first).
    void SaveActiveAs(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, bool conversion);
    bool ConfirmConversion(std::int32_t commandId);

    bool CloseChild(const std::string& handle, bool windowClosing, int reason);
    bool CloseAllChildren();
    void SaveAllChildren();
    // A window went: its document leaves the records.
    void windowClosed(const BaseChild& child);
    // The windows that show documents, in the order they were shown.
    std::vector<BaseChildPtr> documentWindows() const;

private:
    void removeLeftovers();
    void closeStrayChildren(const std::vector<BaseChildPtr>& before);
    void unsubscribeControl(const BaseChildPtr& child);

    MainForm& form_;
    DocumentTypeCollection types_;
    DocumentCollection documents_;
    int mruMaxItems_ = 0;
};

}  // namespace Shell
