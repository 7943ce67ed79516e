#include "CommandBars/CommandBars.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

#include <algorithm>

namespace CommandBars {

namespace {
const char* const kSource = "CommandBars.Workspace";
}

// ---------------------------------------------------------------- Tab

Tab::Tab(TabWorkspace& workspace, QMdiSubWindow* window, std::int32_t handle)
    : workspace_(&workspace), window_(window), handle_(handle)
{
}

QString Tab::caption() const { return window_ ? window_->windowTitle() : QString(); }

bool Tab::selected() const
{
    return window_ && workspace_->area() && workspace_->area()->currentSubWindow() == window_;
}

void Tab::setSelected(bool selected)
{
    if (selected && window_ && workspace_->area()) workspace_->area()->setActiveSubWindow(window_);
}

void Tab::setEnabled(bool enabled)
{
    enabled_ = enabled;
    workspace_->applyTabStates();
}

void Tab::setClosable(bool closable)
{
    closable_ = closable;
    workspace_->applyTabStates();
}

void Tab::setModified(bool modified)
{
    modified_ = modified;
    // The area writes the window's title into its tab whenever the title
    // changes; this puts the mark back.
    workspace_->applyTabStates();
}

QString Tab::text() const
{
    const QString caption = this->caption();
    return modified_ ? caption + QLatin1Char('*') : caption;
}

// ---------------------------------------------------------------- PaintManager

void PaintManager::setAppearance(int appearance)
{
    appearance_ = appearance;
    workspace_->applyPaint();
}

void PaintManager::setColor(int color) { color_ = color; }

void PaintManager::setBoldSelected(bool on)
{
    boldSelected_ = on;
    workspace_->applyPaint();
}

void PaintManager::setDisableLunaColors(bool on) { disableLunaColors_ = on; }
void PaintManager::setOneNoteColors(bool on) { oneNoteColors_ = on; }

void PaintManager::setShowIcons(bool on)
{
    showIcons_ = on;
    workspace_->applyPaint();
}

// ---------------------------------------------------------------- TabWorkspace

TabWorkspace::TabWorkspace(CommandBarsManager& manager, QMdiArea& area) : manager_(&manager), area_(&area)
{
    area.setViewMode(QMdiArea::TabbedView);
    area.setTabsClosable(true);
    area.setTabsMovable(false);  // tab positions follow the order the windows came in
    // Every tab's window fills the area. Left to itself the area restores
    // the window it leaves whenever it maximises the next one, and a
    // restored window that comes to the front later floats over the tab in
    // use; with this option the windows stay maximised and an activation
    // only raises the window.
    area.setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    activated_ = QObject::connect(&area, &QMdiArea::subWindowActivated, &area, [this](QMdiSubWindow* window) {
        if (window && !window->isMaximized()) window->showMaximized();
        applyTabStates();
        manager_->notifyUpdate();
    });
    applyPaint();
}

TabWorkspace::~TabWorkspace() { QObject::disconnect(activated_); }

QTabBar* TabWorkspace::tabBar() const { return area_ ? area_->findChild<QTabBar*>() : nullptr; }

Tab& TabWorkspace::addWindow(QMdiSubWindow* window, std::int32_t handle)
{
    if (!window || !area_) qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "No child window to add");
    if (handle <= 0)
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource,
                   "A child window's id must be a positive whole number, not " + std::to_string(handle));
    prune();
    if (findByHandle(handle))
        qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "A tab shows the window with the id " + std::to_string(handle));
    if (std::any_of(tabs_.begin(), tabs_.end(), [&](const auto& t) { return t->window() == window; }))
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "The child window has a tab already");
    if (window->mdiArea() != area_) area_->addSubWindow(window);
    tabs_.push_back(std::unique_ptr<Tab>(new Tab(*this, window, handle)));
    Tab& tab = *tabs_.back();
    applyTabStates();
    applyPaint();
    if (newItem_) newItem_(tab);
    return tab;
}

void TabWorkspace::prune() const
{
    // Windows that were destroyed or taken out of the area have no tab.
    tabs_.erase(std::remove_if(tabs_.begin(), tabs_.end(),
                               [&](const auto& t) { return !t->window() || t->window()->mdiArea() != area_; }),
                tabs_.end());
    if (!area_) return;
    const auto order = area_->subWindowList(QMdiArea::CreationOrder);
    std::stable_sort(tabs_.begin(), tabs_.end(), [&](const auto& a, const auto& b) {
        return order.indexOf(a->window()) < order.indexOf(b->window());
    });
}

int TabWorkspace::count() const
{
    prune();
    return static_cast<int>(tabs_.size());
}

Tab& TabWorkspace::item(int index) const
{
    prune();
    if (index < 1 || index > static_cast<int>(tabs_.size()))
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "No tab at position " + std::to_string(index));
    return *tabs_[static_cast<std::size_t>(index) - 1];
}

Tab* TabWorkspace::findByHandle(std::int32_t handle) const
{
    prune();
    for (const auto& tab : tabs_)
        if (tab->handle() == handle) return tab.get();
    return nullptr;
}

Tab* TabWorkspace::selectedTab() const
{
    prune();
    for (const auto& tab : tabs_)
        if (tab->selected()) return tab.get();
    return nullptr;
}

bool TabWorkspace::documentMode() const { return area_ && area_->documentMode(); }

void TabWorkspace::setDocumentMode(bool on)
{
    if (area_) area_->setDocumentMode(on);
}

void TabWorkspace::applyTabStates() const
{
    // The area keeps one tab per child window, in the order they came in.
    QTabBar* bar = tabBar();
    if (!bar || !area_) return;
    const auto windows = area_->subWindowList(QMdiArea::CreationOrder);
    const int n = std::min(bar->count(), static_cast<int>(windows.size()));
    for (int i = 0; i < n; ++i) {
        const Tab* tab = nullptr;
        for (const auto& t : tabs_)
            if (t->window() == windows[i]) tab = t.get();
        const bool enabled = tab ? tab->enabled() : true;
        const bool closable = tab ? tab->closable() : true;
        bar->setTabEnabled(i, enabled);
        if (tab && !tab->caption().isEmpty() && bar->tabText(i) != tab->text()) bar->setTabText(i, tab->text());
        // The window of a disabled tab takes no input either: the focus, which
        // a disabled widget hands to the next one in the main window's chain,
        // never moves into it and so never brings it to the front.
        if (tab) windows[i]->setEnabled(enabled);
        for (auto side : {QTabBar::LeftSide, QTabBar::RightSide})
            if (QWidget* button = bar->tabButton(i, side)) button->setVisible(closable);
    }
}

void TabWorkspace::applyPaint()
{
    if (!area_) return;
    area_->setTabShape(paint_.appearance() == 1 ? QTabWidget::Triangular : QTabWidget::Rounded);
    if (QTabBar* bar = tabBar()) {
        bar->setStyleSheet(paint_.boldSelected() ? QStringLiteral("QTabBar::tab:selected { font-weight: bold; }")
                                                 : QString());
        if (!paint_.showIcons()) bar->setIconSize(QSize(0, 0));
        else bar->setIconSize(QSize(16, 16));
    }
}

}  // namespace CommandBars
