#pragma once
// The main window's commands: what each menu and toolbar command does, the
// properties and states of the controls (checked menus, menu groups, the
// Print and Copy commands) and the status bar's panes.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/EventIds.h"

#include <CommandBars/CommandBars.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Shell {

class MainForm;

class CommandRouter {
public:
    explicit CommandRouter(MainForm& form);
    ~CommandRouter();
    CommandRouter(const CommandRouter&) = delete;
    CommandRouter& operator=(const CommandRouter&) = delete;

    // Routes the command bars' executed, popup and update handlers here.
    void attach(CommandBars::CommandBarsManager& bars);
    void LoadCheckedMenus();
    void LoadMenuGroups();
    void LoadStatusBar();
    void clear();

    void MainBar_Execute(CommandBars::Control& control);
    void Execute(std::int32_t id);  // the first control with the id, as if chosen
    void MainBar_InitCommandsPopup(CommandBars::CommandBar& popup);
    void RefreshMenuStates();
    void UpdatePrintCommand();
    void UpdateCopyCommand();
    bool ApplyCheckedMenu(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, const qlm::Variant& previousState);
    void ShowHelp();
    // F1: the guide's page of the view or dialog in front.
    void ShowHelpOnView();
    void showHelpPage(const std::string& page);
    void PrintActiveChild();

    void SetStatusText(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void ApplyStatusBarPanes();
    // With the start page in front of open runs, the run pane says so.
    void ShowStartPageStatus();
    // Property kinds 0..6 on the first control with the id in each bar.
    void SetControlProperty(std::int32_t id, int kind, const qlm::Variant& value);
    void SetMenuState(std::int32_t id, int state) { SetControlProperty(id, 2, state == 1); }

    CommandBars::CommandBar* activeMenuBar() const;
    // The first control with the id in the menu bar, popups included.
    CommandBars::Control* findControl(std::int32_t id) const;

private:
    // Sends a status query; true when answered under its own name with true.
    bool queryStatus(const CoreInterfaces::EventKind& kind);
    void showAbout();
    static QString shownTopicIn(QWidget* window);

    MainForm& form_;
    std::vector<std::unique_ptr<CommandBars::MenuGroup>> menuGroups_;
    std::vector<std::int32_t> checkedMenus_;
    bool helpChecked_ = false;
    std::string helpFile_;
    QString defaultRunStatus_;  // the run pane's text when no run is in front
};

}  // namespace Shell
