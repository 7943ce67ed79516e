#pragma once
// The main window's docking panes, over QDockWidget.
//
// A pane has the id the caller gives it, a title, option flags and the
// window it hosts (with the caller's id for that window). Panes dock at a
// side of the main window or next to a neighbour pane; sizes are pixels.
// The layout of the panes is stored as text and restored from it.

#include "qlm/Error.h"

#include <QDockWidget>
#include <QPointer>
#include <QWidget>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QMainWindow;

namespace CommandBars {

class CommandBarsManager;

// Where a pane docks: at that side of its neighbour, or of the main window
// when it has none.
enum class PaneDirection : int { Left = 0, Right = 1, Top = 2, Bottom = 3 };

// Pane option flags.
namespace PaneOptions {
inline constexpr int None = 0;
inline constexpr int NoCloseable = 1;   // no close button
inline constexpr int NoHideable = 2;    // kept for the caller (panes never auto-hide)
inline constexpr int NoFloatable = 4;   // cannot be torn off
inline constexpr int NoCaption = 8;     // no title bar
inline constexpr int NoDockable = 16;   // cannot be moved to another side
}  // namespace PaneOptions

class Pane {
public:
    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;
    ~Pane();

    std::int32_t id() const { return id_; }
    QString title() const;
    void setTitle(const QString& title);
    int options() const { return options_; }
    void setOptions(int options);
    // The hosted window and the caller's id for it (a positive whole
    // number; 5 otherwise). The window becomes the pane's content; a window
    // hosted before is given back to the caller without a parent.
    void setHandle(std::int32_t handle, QWidget* window);
    std::int32_t handle() const { return handle_; }
    QWidget* window() const { return window_.data(); }

    QDockWidget* dockWidget() const { return dock_.data(); }
    // A checkable action that shows and hides the pane, captioned with its
    // title: the way back for a pane the user closed.
    QAction* toggleAction() const { return dock_ ? dock_->toggleViewAction() : nullptr; }

private:
    friend class DockingPaneManager;
    Pane(QMainWindow& window, std::int32_t id, int cx, int cy);

    std::int32_t id_;
    int options_ = PaneOptions::None;
    std::int32_t handle_ = 0;
    QPointer<QDockWidget> dock_;
    QPointer<QWidget> host_;
    QPointer<QWidget> window_;
    QPointer<QWidget> emptyTitle_;
};

class DockingPaneManager {
public:
    explicit DockingPaneManager(QMainWindow& window);
    ~DockingPaneManager();
    DockingPaneManager(const DockingPaneManager&) = delete;
    DockingPaneManager& operator=(const DockingPaneManager&) = delete;

    // Ties the panes to the window's command bars (kept for the caller; the
    // panes share the command bars' main window).
    void attachTo(CommandBarsManager& commandBars);
    CommandBarsManager* commandBars() const { return commandBars_; }

    // The one Boolean option: panes move with an animation and the
    // window shows where a dragged pane would dock.
    bool animatedDocking() const;
    void setAnimatedDocking(bool on);

    // Creates a pane `cx` by `cy` pixels docked in `direction` of the
    // neighbour pane (or of the window when there is none). Ids are unique
    // (457); a neighbour must be a pane of this manager (5).
    Pane& createPane(std::int32_t id, int cx, int cy, PaneDirection direction, Pane* neighbour = nullptr);
    // The same with the direction as its number (0 left, 1 right, 2 top,
    // 3 bottom; 5 for any other).
    Pane& createPane(std::int32_t id, int cx, int cy, int direction, Pane* neighbour = nullptr);
    int count() const { return static_cast<int>(panes_.size()); }
    Pane& item(int index) const;  // 1-based, in the order created
    Pane* findPane(std::int32_t id) const;

    // The layout of the panes (where they dock, their sizes, which are shown
    // or floating) as text, and back. restoreLayout returns false, changing
    // nothing, for a text that is not a pane layout of ours.
    QString saveLayout() const;
    bool restoreLayout(const QString& text);

    // The visual theme by number; kept (the look follows the Qt style).
    int visualTheme() const { return theme_; }
    void setVisualTheme(int theme) { theme_ = theme; }

private:
    QMainWindow* window_;
    CommandBarsManager* commandBars_ = nullptr;
    int theme_ = 0;
    std::vector<std::unique_ptr<Pane>> panes_;
};

}  // namespace CommandBars
