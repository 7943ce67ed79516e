/*
 * Wraps a main window's dock widgets as panes, each found by a numeric id or a position. The
 * manager owns the panes; a pane creates its dock widget as a child of the window, with a host
 * widget inside it into which setHandle later puts the real content. createPane checks its
 * arguments, places the dock in an area or beside a neighbour, then sizes it. Layouts are saved
 * and restored as text through the main window's own state, so the panes have to be created before
 * a layout is restored.
 */
#include "CommandBars/DockingPanes.h"

#include "LayoutText.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QVBoxLayout>

#include <algorithm>

namespace CommandBars {

namespace {

const char* const kSource = "DockingPanes";
// Stored inside the saved state and compared on restore: a new number makes every layout saved
// under the old one be refused.
constexpr int kPaneLayoutVersion = 2;
const QString kPaneLayoutTag = QStringLiteral("QLMPANES1:");

// The pane's content: its size hint is the size the pane was created with,
// which is what QMainWindow gives a new dock widget.
class PaneHost : public QWidget {
public:
    PaneHost(int cx, int cy) : size_(std::max(cx, 0), std::max(cy, 0))
    {
        // Constructing the layout on this installs it, and Pane::setHandle relies on that when it
        // calls host_->layout().
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

Qt::DockWidgetArea areaOf(PaneDirection direction)
{
    switch (direction) {
    case PaneDirection::Left: return Qt::LeftDockWidgetArea;
    case PaneDirection::Right: return Qt::RightDockWidgetArea;
    case PaneDirection::Top: return Qt::TopDockWidgetArea;
    case PaneDirection::Bottom: return Qt::BottomDockWidgetArea;
    }
    return Qt::LeftDockWidgetArea;
}

}  // namespace

// ---------------------------------------------------------------- Pane

Pane::Pane(QMainWindow& window, std::int32_t id, int cx, int cy) : id_(id)
{
    auto* dock = new QDockWidget(&window);
    // QMainWindow matches docks to a saved state by object name, so a pane finds its place again
    // only if it is created with the same id.
    dock->setObjectName(QStringLiteral("Pane.%1").arg(id));
    host_ = new PaneHost(cx, cy);
    dock->setWidget(host_);
    dock_ = dock;
    setOptions(PaneOptions::None);
}

Pane::~Pane()
{
    // The hosted window goes with the pane unless it was taken out before.
    delete dock_.data();
}

QString Pane::title() const { return dock_ ? dock_->windowTitle() : QString(); }

void Pane::setTitle(const QString& title)
{
    if (dock_) dock_->setWindowTitle(title);
}

// The flags are negative: a feature is on unless its No... bit is set. The set is built from empty
// on each call, so options replace the earlier ones and do not add to them.
void Pane::setOptions(int options)
{
    options_ = options;
    if (!dock_) return;
    QDockWidget::DockWidgetFeatures features;
    if (!(options & PaneOptions::NoCloseable)) features |= QDockWidget::DockWidgetClosable;
    if (!(options & PaneOptions::NoFloatable)) features |= QDockWidget::DockWidgetFloatable;
    if (!(options & PaneOptions::NoDockable)) features |= QDockWidget::DockWidgetMovable;
    dock_->setFeatures(features);
    if (options & PaneOptions::NoCaption) {
        if (!emptyTitle_) emptyTitle_ = new QWidget;
        dock_->setTitleBarWidget(emptyTitle_);
    } else if (emptyTitle_) {
        // The dock does not delete a title widget it is told to drop. Restore the standard title
        // bar first, then delete the empty one.
        dock_->setTitleBarWidget(nullptr);
        delete emptyTitle_.data();
    }
}

void Pane::setHandle(std::int32_t handle, QWidget* window)
{
    if (handle <= 0)
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource,
                   "A hosted window's id must be a positive whole number, not " + std::to_string(handle));
    if (!window) qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "No window to host");
    // A replaced window is taken out and left without a parent, not deleted; from then on it no
    // longer goes with the pane.
    if (window_ && window_ != window) {
        host_->layout()->removeWidget(window_);
        window_->setParent(nullptr);
    }
    handle_ = handle;
    window_ = window;
    if (window->parentWidget() != host_) {
        window->setParent(host_);
        host_->layout()->addWidget(window);
    }
    // setParent hides a widget, so it has to be shown again after the move.
    window->show();
}

// ---------------------------------------------------------------- DockingPaneManager

DockingPaneManager::DockingPaneManager(QMainWindow& window) : window_(&window) {}

DockingPaneManager::~DockingPaneManager() = default;

void DockingPaneManager::attachTo(CommandBarsManager& commandBars) { commandBars_ = &commandBars; }

bool DockingPaneManager::animatedDocking() const { return window_->isAnimated(); }

void DockingPaneManager::setAnimatedDocking(bool on) { window_->setAnimated(on); }

Pane& DockingPaneManager::createPane(std::int32_t id, int cx, int cy, int direction, Pane* neighbour)
{
    // Checked before the cast, since areaOf would quietly put an unknown value on the left.
    if (direction < 0 || direction > 3)
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource,
                   "A pane's direction is 0 to 3 (left, right, top, bottom), not " + std::to_string(direction));
    return createPane(id, cx, cy, static_cast<PaneDirection>(direction), neighbour);
}

Pane& DockingPaneManager::createPane(std::int32_t id, int cx, int cy, PaneDirection direction, Pane* neighbour)
{
    if (findPane(id)) qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "A pane has the id " + std::to_string(id));
    if (neighbour && std::none_of(panes_.begin(), panes_.end(), [&](const auto& p) { return p.get() == neighbour; }))
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "The neighbour is not a pane of this window");
    panes_.push_back(std::unique_ptr<Pane>(new Pane(*window_, id, cx, cy)));
    Pane& pane = *panes_.back();
    QDockWidget* dock = pane.dockWidget();
    QDockWidget* next = neighbour ? neighbour->dockWidget() : nullptr;
    // Beside a docked neighbour the direction gives only the split and the order, and the area is
    // the neighbour's. With Bottom and a neighbour in the left area, the new pane goes below it,
    // still on the left. A floating or unplaced neighbour is ignored and the direction picks the
    // area.
    if (next && window_->dockWidgetArea(next) != Qt::NoDockWidgetArea && !next->isFloating()) {
        const bool horizontal = direction == PaneDirection::Left || direction == PaneDirection::Right;
        const Qt::Orientation orientation = horizontal ? Qt::Horizontal : Qt::Vertical;
        window_->addDockWidget(window_->dockWidgetArea(next), dock);
        if (direction == PaneDirection::Right || direction == PaneDirection::Bottom) {
            window_->splitDockWidget(next, dock, orientation);  // the new pane after its neighbour
        } else {
            window_->splitDockWidget(dock, next, orientation);  // the neighbour after the new pane
        }
    } else {
        window_->addDockWidget(areaOf(direction), dock);
    }
    window_->resizeDocks({dock}, {std::max(cx, 0)}, Qt::Horizontal);
    window_->resizeDocks({dock}, {std::max(cy, 0)}, Qt::Vertical);
    return pane;
}

// Positions count from 1 in order of creation: item(1) is panes_[0], and 0 raises.
Pane& DockingPaneManager::item(int index) const
{
    if (index < 1 || index > count())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "No pane at position " + std::to_string(index));
    return *panes_[static_cast<std::size_t>(index) - 1];
}

Pane* DockingPaneManager::findPane(std::int32_t id) const
{
    for (const auto& pane : panes_)
        if (pane->id() == id) return pane.get();
    return nullptr;
}

// The state covers the window's toolbars as well as its docks.
QString DockingPaneManager::saveLayout() const
{
    return detail::layoutText(*window_, kPaneLayoutTag, kPaneLayoutVersion);
}

bool DockingPaneManager::restoreLayout(const QString& text)
{
    return detail::restoreLayoutText(*window_, text, kPaneLayoutTag, kPaneLayoutVersion);
}

}  // namespace CommandBars
