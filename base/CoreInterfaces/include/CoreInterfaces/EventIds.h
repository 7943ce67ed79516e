#pragma once
// The ids of the events the shell sends and handles, each with the name it
// travels under, and the ids of the main window's commands. Every sender and
// receiver uses these names, never the bare numbers.

#include <cstdint>

namespace CoreInterfaces {

// An event's id and its EventName. An empty name marks an event whose name
// varies (the document's name for NewChildWindow, the pane number for
// StatusText).
struct EventKind {
    std::int32_t id;
    const char* name;
};

namespace events {
// A new child window hosting the control named in ValueType.
inline constexpr EventKind NewChildWindow{-10, ""};
inline constexpr EventKind QueryPrintStatus{-11, "BM_QUERY_PRINT_STATUS"};
inline constexpr EventKind QueryPrintCaption{-12, "BM_QUERY_PRINT_CAPTION"};
inline constexpr EventKind ChildActivated{-13, "BM_CHILD_ACTIVATED"};
inline constexpr EventKind FileNewCancelled{-16, "FileNewCancelled"};
// The recent-files list changed.
inline constexpr EventKind RecentFilesChanged{-17, "MRU"};
inline constexpr EventKind QueryCopyStatus{-18, "BM_QUERY_COPY_STATUS"};
inline constexpr EventKind ChangeFocus{-1000, "Change_Focus"};
inline constexpr EventKind RequestNew{-1001, "Child_Request_New"};
inline constexpr EventKind RequestOpenDialog{-1002, "Child_Request_Open"};
inline constexpr EventKind RequestOpenPath{-1003, "Child_Req_Open_MRU"};
inline constexpr EventKind DocumentNotFound{-1004, "Document_Not_Found"};
inline constexpr EventKind LockStatusChanged{-1005, "Lock_Status_Changed"};
inline constexpr EventKind LockAll{-1006, "LockAll"};
inline constexpr EventKind Unlock{-1007, "Unlock"};
inline constexpr EventKind ProcessAction{-1008, "ProcessAction"};
// EventName: the status-bar pane's number.
inline constexpr EventKind StatusText{-1009, ""};
// ValueType: the message-box style; the answer comes back in RetType.
inline constexpr EventKind Prompt{-1010, ""};
inline constexpr EventKind BeforeConversion{-50003, "MainBar_BeforeConversion"};
// The commands below also travel as events under these names.
inline constexpr EventKind FileOpen{57601, "File_Open"};
inline constexpr EventKind CloseChild{57602, "MainBar_CloseChild"};
inline constexpr EventKind PrintActiveChild{57607, "PrintActiveChild"};
inline constexpr EventKind CloseAllChildren{1096, "MainBar_CloseAllChildren"};
inline constexpr EventKind SaveAllChildren{1097, "MainBar_SaveAllChildren"};
// The name of a menu command passed on to the document controls.
inline constexpr const char* MainBarExecute = "MainBar_Execute";
}  // namespace events

// The main window's command ids (menu and toolbar controls).
namespace commands {
inline constexpr std::int32_t FileNew = 57600;
inline constexpr std::int32_t FileOpen = events::FileOpen.id;
inline constexpr std::int32_t FileClose = events::CloseChild.id;
inline constexpr std::int32_t FileSave = 57603;
inline constexpr std::int32_t FileSaveAs = 57604;
inline constexpr std::int32_t FilePrint = events::PrintActiveChild.id;
inline constexpr std::int32_t EditCopy = 57634;
inline constexpr std::int32_t AppExit = 57665;
inline constexpr std::int32_t ViewStatusBar = 59393;
inline constexpr std::int32_t Help = 1047;
// The guide's page of the view or dialog in front (F1).
inline constexpr std::int32_t HelpOnView = 1142;
inline constexpr std::int32_t About = 1086;
inline constexpr std::int32_t CloseAll = events::CloseAllChildren.id;
inline constexpr std::int32_t SaveAll = events::SaveAllChildren.id;
// Save As, converting the run to another problem category.
inline constexpr std::int32_t ConvertToLogisticRegression = 1138;
inline constexpr std::int32_t ConvertToClassification = 1140;
inline constexpr std::int32_t LogisticRegressionHelp = 1141;
// The File menu's recent-files popup.
inline constexpr std::int32_t RecentFilesPopup = 16777216;
}  // namespace commands

}  // namespace CoreInterfaces
