#pragma once
// The main window's command bars: the menu bar, the toolbars and their
// popups, the status bar and the document-tab workspace, over Qt Widgets.
//
// Everything is addressed by command id. A command bar is the menu bar
// (QMenuBar), a toolbar (QToolBar) or a popup (QMenu); its controls are
// QActions. Each control owns its own QAction, so the same command on the
// menu bar and on a toolbar are two controls that change independently: a
// change by id applies to the first control with that id in each bar
// (findFirstInEachBar). The bars collection holds the menu bar and the
// toolbars (1-based, in definition order); popups are reached through their
// popup controls.
//
// Checked state: a control's check mark changes only through setChecked (or
// MenuGroup::SelectMenu). Executing a control does not toggle it: the
// execute handler sees the state the control showed when the user chose it.
//
// Bar-definition file (UTF-8 XML, read by loadDesignerBars):
//
//   <commandbars>
//     <icons>                                   optional, once
//       <icon id="57600" standard="SP_FileIcon"/>    a QStyle standard pixmap
//       <icon id="57601" file="icons/open.png"/>     relative to the file's folder
//       <icon id="57607" theme="document-print" file="icons/print.svg"/>
//                                the desktop's icon theme, else the file
//     </icons>
//     <menubar id="59392" title="Menu Bar">     at most one, before any toolbar
//       <popup id="1000" bar="16777216" caption="&amp;File">
//         <button id="57600" caption="&amp;New" shortcut="Ctrl+N"
//                 tooltip="New run" description="Creates a new run"/>
//         <button id="57665" caption="E&amp;xit" begingroup="true"/>
//       </popup>
//     </menubar>
//     <toolbar id="59393" title="Standard" area="top">   any number
//       <button id="57600" caption="New"/>
//     </toolbar>
//   </commandbars>
//
// Elements: `menubar` and `toolbar` hold `button` and `popup` elements; a
// `popup` holds the same. Attributes of bars: id (whole number, required),
// title, visible ("true"/"false"), and for toolbars area ("top", "bottom",
// "left", "right"; default "top"). Attributes of controls: id (whole number,
// required), caption, tooltip, description, icon (icon id; 0 or missing: the
// control's own id), shortcut (Qt key-sequence text, "Ctrl+N"), begingroup,
// enabled, visible, checked (Boolean texts "true"/"false", "1"/"0"),
// category, parameter; a popup also has bar, the id of the command bar it
// opens (default: the popup's own id). Icons: id (whole number, required),
// theme (an icon name of the desktop's icon theme, "edit-copy") and at most
// one of file or standard (a QStyle::StandardPixmap name), which stands in
// where the theme has no icon of that name; at least one of the three. Any
// other element or attribute, a number that is not a whole number, an icon
// file that is not there, or XML that does not parse is an error naming the
// file and line; the bars already loaded are then left as they were.

#include "qlm/Error.h"

#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QMenuBar;
class QObject;
class QTabBar;
class QToolBar;

namespace CommandBars {

// Error numbers of this library (besides the platform's 5, 9 and 457).
namespace errc {
inline constexpr std::int32_t BadDefinition = 31001;  // a bar-definition file that is not valid
inline constexpr std::int32_t DefinitionNotFound = 31002;
}  // namespace errc

enum class ControlType : int { Button = 1, Popup = 2 };
enum class BarKind { MenuBar, ToolBar, Popup };

// Bar style bit: the bar has a gripper (a toolbar can be moved by the user).
inline constexpr int BarStyleGripper = 0x400000;
// Bar flags that hide a child window's buttons on the menu bar. The tabbed
// workspace never places them there; the flags are kept for the caller.
inline constexpr int BarFlagHideMinimizeBox = 256;
inline constexpr int BarFlagHideMaximizeBox = 512;
inline constexpr int BarFlagHideClose = 4096;

// The recent-file entries: ids -9000, -8999, ... in the first popup.
inline constexpr std::int32_t RecentFileFirstId = -9000;
inline const char* const RecentFileCategory = "MRU";

class CommandBar;
class CommandBarsManager;
class MenuGroup;
namespace detail {
struct Definition;
}

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control();

    ControlType type() const { return type_; }
    std::int32_t id() const { return id_; }
    void setId(std::int32_t id);
    QString caption() const;
    void setCaption(const QString& caption);
    QString tooltipText() const { return tooltip_; }
    void setTooltipText(const QString& text);
    // Shown in the status bar while the control is highlighted.
    QString descriptionText() const { return description_; }
    void setDescriptionText(const QString& text);
    // 0 means: the icon registered under the control's own id.
    std::int32_t iconId() const { return iconId_; }
    void setIconId(std::int32_t iconId);
    bool enabled() const;
    void setEnabled(bool enabled);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool checked() const { return checked_; }
    void setChecked(bool checked);
    // A separator stands before the control and shows and hides with it
    // (a menu drops one that would lead, trail or follow another).
    bool beginGroup() const { return beginGroup_; }
    void setBeginGroup(bool begin);
    QString category() const { return category_; }
    void setCategory(const QString& category) { category_ = category; }
    QString parameter() const { return parameter_; }
    void setParameter(const QString& parameter) { parameter_ = parameter; }
    // The 1-based position in the bar that holds the control.
    int index() const;
    CommandBar& parent() const { return *parent_; }
    // For a popup: the command bar it opens; otherwise null.
    CommandBar* commandBar() const { return popup_.get(); }

    QAction* action() const { return action_.get(); }

private:
    friend class CommandBar;
    friend class Controls;
    friend class MenuGroup;
    Control(CommandBar& parent, ControlType type, std::int32_t id, const QString& caption);
    void applyIcon();
    void applyVisibility();
    void syncCheckMark();
    void triggered();

    CommandBar* parent_;
    ControlType type_;
    std::int32_t id_;
    std::int32_t iconId_ = 0;
    bool visible_ = true;
    bool checked_ = false;
    bool beginGroup_ = false;
    QString tooltip_;
    QString description_;
    QString category_;
    QString parameter_;
    std::unique_ptr<QAction> action_;
    std::unique_ptr<QAction> separator_;
    std::unique_ptr<CommandBar> popup_;
    std::vector<MenuGroup*> groups_;  // the groups that hold the control
};

// A bar's controls, in order, addressed from 1.
class Controls {
public:
    int count() const;
    Control& item(int index) const;  // 9 when out of range
    // Adds a control before the 1-based position `before` (at the end when
    // `before` is not a position of the bar). A popup gets an empty command
    // bar whose id is the control's id. Added controls are never part of a
    // stored layout: the layout holds where the bars are, not what they hold.
    Control& add(ControlType type, std::int32_t id, const QString& caption, int before = -1);
    // The first control with the id, in order; with `recursive`, each
    // popup's controls are searched where the popup stands (depth first).
    Control* find(std::int32_t id, bool recursive = true) const;

private:
    friend class CommandBar;
    explicit Controls(CommandBar& bar) : bar_(&bar) {}
    CommandBar* bar_;
};

class CommandBar {
public:
    CommandBar(const CommandBar&) = delete;
    CommandBar& operator=(const CommandBar&) = delete;
    ~CommandBar();

    BarKind kind() const { return kind_; }
    std::int32_t id() const { return id_; }
    void setId(std::int32_t id);
    QString title() const { return title_; }
    Controls& controls() { return controls_; }
    const Controls& controls() const { return controls_; }
    Control* findControl(std::int32_t id, bool recursive = true) const { return controls_.find(id, recursive); }
    int flags() const { return flags_; }
    void setFlags(int flags) { flags_ = flags; }
    int styleBits() const { return styleBits_; }
    void setStyleBits(int bits);
    bool visible() const;
    void setVisible(bool visible);
    // For a popup: the control that opens it; otherwise null.
    Control* owner() const { return owner_; }
    CommandBarsManager& manager() const { return *manager_; }

    // The Qt widget: a QMenuBar, QToolBar or QMenu.
    QWidget* widget() const { return widget_.data(); }
    QMenu* menu() const;

private:
    friend class Control;
    friend class Controls;
    friend class CommandBarsManager;
    CommandBar(CommandBarsManager& manager, BarKind kind, std::int32_t id, const QString& title, Control* owner);
    void insertWidgetActions(Control& control, QAction* before);
    QAction* firstActionOf(const Control& control) const;

    CommandBarsManager* manager_;
    BarKind kind_;
    std::int32_t id_;
    QString title_;
    Control* owner_;
    int flags_ = 0;
    int styleBits_ = 0;
    QPointer<QWidget> widget_;
    std::vector<std::unique_ptr<Control>> items_;
    Controls controls_{*this};
};

// A radio group of menu entries over a QActionGroup: at most one entry is
// checked, the one selected last. Entries are keyed; a key is unique
// (457 on a repeat, compared without regard to case).
class MenuGroup {
public:
    MenuGroup();
    ~MenuGroup();
    MenuGroup(const MenuGroup&) = delete;
    MenuGroup& operator=(const MenuGroup&) = delete;

    void Init(std::int32_t groupId, std::int32_t menuCount, std::int32_t defaultIndex, CommandBar* menuBar);
    // Returns the number of entries after adding.
    int AddMenu(const QString& key, Control& control);
    bool Contains(std::int32_t menuId) const;
    // Each entry is checked exactly when its id is menuId.
    void SelectMenu(std::int32_t menuId);

    std::int32_t groupId() const { return groupId_; }
    std::int32_t menuCount() const { return menuCount_; }
    std::int32_t defaultIndex() const { return defaultIndex_; }
    CommandBar* menuBar() const { return menuBar_; }
    int count() const { return static_cast<int>(entries_.size()); }
    Control& item(int index) const;  // 1-based
    QActionGroup* actionGroup() const { return group_.get(); }

private:
    friend class Control;
    void forget(Control& control);
    void syncCheckMarks();

    std::int32_t groupId_ = 0;
    std::int32_t menuCount_ = 0;
    std::int32_t defaultIndex_ = 0;
    CommandBar* menuBar_ = nullptr;
    std::vector<std::pair<QString, Control*>> entries_;
    std::unique_ptr<QActionGroup> group_;
};

// Status-bar pane styles (bits).
namespace PaneStyle {
inline constexpr int Normal = 0;
inline constexpr int NoBorders = 0x0100;
inline constexpr int Popout = 0x0200;
inline constexpr int Disabled = 0x04000000;
inline constexpr int Stretch = 0x08000000;
}  // namespace PaneStyle

class StatusPane {
public:
    std::int32_t id() const { return id_; }
    QString text() const;
    void setText(const QString& text);
    // Pixels, the least the pane takes (a longer text widens it); 0 fits the text.
    int width() const { return width_; }
    void setWidth(int width);
    int style() const { return style_; }
    void setStyle(int style);
    QLabel* label() const { return label_.data(); }

private:
    friend class StatusBar;
    StatusPane(class StatusBar& bar, std::int32_t id);
    void apply();

    class StatusBar* bar_;
    std::int32_t id_;
    int width_ = 0;
    int style_ = PaneStyle::Normal;
    QPointer<QLabel> label_;
};

// The main window's status bar: the idle text (shown where no control's
// description is shown) and panes addressed by id, in the order added.
class StatusBar {
public:
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;
    ~StatusBar();

    QString idleText() const { return idleText_; }
    void setIdleText(const QString& text);
    bool visible() const;
    void setVisible(bool visible);
    // 457 when a pane with the id is there already.
    StatusPane& addPane(std::int32_t id);
    StatusPane* findPane(std::int32_t id) const;
    StatusPane& pane(std::int32_t id) const;  // 9 for an unknown id
    int paneCount() const { return static_cast<int>(panes_.size()); }
    StatusPane& paneAt(int index) const;  // 1-based

    QStatusBar* widget() const { return bar_.data(); }

private:
    friend class CommandBarsManager;
    friend class StatusPane;
    explicit StatusBar(QMainWindow& window);
    void relayout();

    QPointer<QStatusBar> bar_;
    QPointer<QLabel> idle_;
    QString idleText_;
    std::vector<std::unique_ptr<StatusPane>> panes_;
};

// How the workspace's tabs are drawn. Appearance 0 draws rounded tabs and 1
// triangular ones; the colour scheme, the Luna and OneNote options are kept
// for the caller only.
class PaintManager {
public:
    int appearance() const { return appearance_; }
    void setAppearance(int appearance);
    int color() const { return color_; }
    void setColor(int color);
    bool boldSelected() const { return boldSelected_; }
    void setBoldSelected(bool on);
    bool disableLunaColors() const { return disableLunaColors_; }
    void setDisableLunaColors(bool on);
    bool oneNoteColors() const { return oneNoteColors_; }
    void setOneNoteColors(bool on);
    bool showIcons() const { return showIcons_; }
    void setShowIcons(bool on);

private:
    friend class TabWorkspace;
    explicit PaintManager(class TabWorkspace& workspace) : workspace_(&workspace) {}
    class TabWorkspace* workspace_;
    int appearance_ = 0;
    int color_ = 0;
    bool boldSelected_ = false;
    bool disableLunaColors_ = false;
    bool oneNoteColors_ = false;
    bool showIcons_ = true;
};

class TabWorkspace;

// One document tab: the child window it shows and that window's id.
class Tab {
public:
    std::int32_t handle() const { return handle_; }
    QMdiSubWindow* window() const { return window_.data(); }
    QString caption() const;
    bool selected() const;
    void setSelected(bool selected);  // true brings the window to the front
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Whether the user may close the tab (its close button).
    bool closable() const { return closable_; }
    void setClosable(bool closable);
    // A document with unsaved changes: its tab shows the caption with "*".
    bool modified() const { return modified_; }
    void setModified(bool modified);
    // The text the tab shows.
    QString text() const;

private:
    friend class TabWorkspace;
    Tab(TabWorkspace& workspace, QMdiSubWindow* window, std::int32_t handle);
    TabWorkspace* workspace_;
    QPointer<QMdiSubWindow> window_;
    std::int32_t handle_;
    bool enabled_ = true;
    bool closable_ = true;
    bool modified_ = false;
};

// The child windows shown as tabs (QMdiArea in tabbed view).
class TabWorkspace {
public:
    TabWorkspace(const TabWorkspace&) = delete;
    TabWorkspace& operator=(const TabWorkspace&) = delete;
    ~TabWorkspace();

    // Adds the child window (to the area, when it is not there yet) under
    // the shell's window id, a positive whole number unique in the
    // workspace (5 otherwise, 457 for an id already shown), and tells the
    // new-item handler. Child windows leave when they are destroyed.
    Tab& addWindow(QMdiSubWindow* window, std::int32_t handle);
    int count() const;
    Tab& item(int index) const;  // 1-based, in the order the tabs stand
    Tab* findByHandle(std::int32_t handle) const;
    Tab* selectedTab() const;

    // The one Boolean option: tabs drawn in document mode.
    bool documentMode() const;
    void setDocumentMode(bool on);
    PaintManager& paintManager() { return paint_; }
    const PaintManager& paintManager() const { return paint_; }

    void setNewItemHandler(std::function<void(Tab&)> handler) { newItem_ = std::move(handler); }

    QMdiArea* area() const { return area_.data(); }
    QTabBar* tabBar() const;

private:
    friend class CommandBarsManager;
    friend class Tab;
    friend class PaintManager;
    TabWorkspace(CommandBarsManager& manager, QMdiArea& area);
    void prune() const;
    void applyTabStates() const;
    void applyPaint();

    CommandBarsManager* manager_;
    QPointer<QMdiArea> area_;
    mutable std::vector<std::unique_ptr<Tab>> tabs_;
    PaintManager paint_{*this};
    std::function<void(Tab&)> newItem_;
    QMetaObject::Connection activated_;
};

// The command bars of one main window.
class CommandBarsManager {
public:
    explicit CommandBarsManager(QMainWindow& window);
    ~CommandBarsManager();
    CommandBarsManager(const CommandBarsManager&) = delete;
    CommandBarsManager& operator=(const CommandBarsManager&) = delete;

    QMainWindow& window() const { return *window_; }

    // The global settings object's application object (kept for the caller).
    void setApplication(QObject* application) { application_ = application; }
    QObject* application() const { return application_.data(); }

    // Replaces all bars with those of the bar-definition file (format at the
    // top of this file). On an error (31002 missing file, 31001 anything
    // else, naming the file and line) nothing is changed.
    void loadDesignerBars(const std::string& path);
    // The same from text; `baseFolder` resolves icon files.
    void loadDesignerBarsFromText(const std::string& xml, const std::string& baseFolder = {});

    // The visual theme by number; kept (the look follows the Qt style).
    int visualTheme() const { return theme_; }
    void setVisualTheme(int theme) { theme_ = theme; }

    // The layout of the bars (where they stand, which are shown) as text,
    // and back. restoreLayout returns false, changing nothing, for a text
    // that is not a layout of ours.
    QString saveLayout() const;
    bool restoreLayout(const QString& text);

    int count() const { return static_cast<int>(bars_.size()); }
    CommandBar& item(int index) const;  // 1-based: the menu bar (when there is one) then the toolbars
    CommandBar* activeMenuBar() const;
    // The first control with the id in each bar (recursive search), bar by
    // bar in order; a bar without such a control adds nothing.
    std::vector<Control*> findFirstInEachBar(std::int32_t id) const;

    // The icon registered under an id (null icon when none).
    QIcon icon(std::int32_t iconId) const;
    void setIcon(std::int32_t iconId, const QIcon& icon);

    StatusBar& statusBar() { return *status_; }
    // Shows the tab workspace (the window's central QMdiArea, created when
    // the window has none) and returns it.
    TabWorkspace& showTabWorkspace();
    TabWorkspace* tabWorkspace() const { return workspace_.get(); }

    // Notifications: a control was executed; a popup is about to open; an
    // update without arguments (the active child window changed, or
    // notifyUpdate was called).
    void setExecuteHandler(std::function<void(Control&)> handler) { execute_ = std::move(handler); }
    void setInitCommandsPopupHandler(std::function<void(CommandBar&)> handler) { initPopup_ = std::move(handler); }
    void setUpdateHandler(std::function<void()> handler) { update_ = std::move(handler); }
    void notifyUpdate();

private:
    friend class Control;
    friend class CommandBar;
    friend class Controls;
    void executed(Control& control);
    void popupOpening(CommandBar& popup);
    std::unique_ptr<CommandBar> makePopup(std::int32_t barId, const QString& title, Control& owner);
    void clearBars();
    void replaceBars(const detail::Definition& definition);

    QMainWindow* window_;
    QPointer<QObject> application_;
    int theme_ = 0;
    std::vector<std::unique_ptr<CommandBar>> bars_;
    std::map<std::int32_t, QIcon> icons_;
    std::unique_ptr<StatusBar> status_;
    std::unique_ptr<TabWorkspace> workspace_;
    std::function<void(Control&)> execute_;
    std::function<void(CommandBar&)> initPopup_;
    std::function<void()> update_;
};

// Adds the `count` recent-file entries to a popup, before the control at
// the 1-based position `before` (at the end when it is no position): ids
// -9000 + i, caption "MRU" followed by i, category "MRU", hidden, the first
// beginning a group.
void addRecentFileEntries(CommandBar& popup, int count, int before = -1);
// Whether `id` is one of `count` recent-file entries' ids.
bool isRecentFileId(std::int32_t id, int count);

}  // namespace CommandBars
