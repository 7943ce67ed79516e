/*
 * Builds the main window's menu bar, toolbars and popup menus from Qt widgets and actions, and
 * passes clicks on them to handlers set on the manager. A bar owns its controls, and a control
 * owns its QAction, its separator line and, for a popup, a nested bar, so the tree is torn down
 * from the top. A click goes from the QAction through the control to the manager, which calls the
 * execute handler. Check marks follow the flag kept in each control, which is written back to the
 * actions after Qt toggles them. Menu groups only point to controls, so whichever side dies first
 * unlinks itself from the other.
 */
#include "CommandBars/CommandBars.h"

#include "LayoutText.h"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QtGlobal>

#include <algorithm>
#include <exception>

namespace CommandBars {

namespace {

const char* const kSource = "CommandBars";
// The version number of saveState, and the tag that marks our layout texts.
constexpr int kBarsLayoutVersion = 1;
const QString kBarsLayoutTag = QStringLiteral("QLMBARS1:");

// Handlers run from Qt's event loop, which exceptions must not cross.
template <class F>
void guarded(const char* what, F&& call)
{
    // The library's own error is caught first so that its number reaches the log. After either
    // kind the handler is abandoned where it threw and the event loop goes on.
    try {
        call();
    } catch (const qlm::Error& e) {
        qWarning("%s: error %d in %s: %s", kSource, e.number(), what, e.description().c_str());
    } catch (const std::exception& e) {
        qWarning("%s: error in %s: %s", kSource, what, e.what());
    }
}

}  // namespace

// ---------------------------------------------------------------- Control

Control::Control(CommandBar& parent, ControlType type, std::int32_t id, const QString& caption)
    : parent_(&parent), type_(type), id_(id), action_(std::make_unique<QAction>(caption))
{
    // A popup's action opens its submenu and gets no click handler, so choosing it does not lead
    // to the execute notification. The nested bar starts with the control's own id: control 20
    // gets a menu named CommandBar.20.
    if (type_ == ControlType::Popup) {
        popup_ = parent.manager().makePopup(id, caption, *this);
        action_->setMenu(popup_->menu());
    } else {
        // The action is also the context object of the connection, so the connection ends with the
        // action and the captured pointer is not used after the control has gone.
        QObject::connect(action_.get(), &QAction::triggered, action_.get(), [this] { triggered(); });
    }
    applyIcon();
}

Control::~Control()
{
    // Works on a copy because forget() erases the group from groups_ during the loop. It must run
    // while action_ still exists, since the group takes that action out of its QActionGroup.
    for (MenuGroup* group : std::vector<MenuGroup*>(groups_)) group->forget(*this);
    action_.reset();
    separator_.reset();
    popup_.reset();
}

void Control::setId(std::int32_t id)
{
    id_ = id;
    // A control without an icon number of its own shows the icon of its id, so a new id can mean a
    // new picture.
    applyIcon();
}

QString Control::caption() const { return action_->text(); }

void Control::setCaption(const QString& caption)
{
    action_->setText(caption);
    if (popup_) popup_->widget()->setWindowTitle(caption);
}

void Control::setTooltipText(const QString& text)
{
    tooltip_ = text;
    action_->setToolTip(text);
}

void Control::setDescriptionText(const QString& text)
{
    description_ = text;
    action_->setStatusTip(text);
}

void Control::setIconId(std::int32_t iconId)
{
    iconId_ = iconId;
    applyIcon();
}

// With iconId_ 0 and id 100 the icon numbered 100 is looked up; with iconId_ 7 it is number 7. A
// number the manager does not know gives an empty icon.
void Control::applyIcon() { action_->setIcon(parent_->manager().icon(iconId_ != 0 ? iconId_ : id_)); }

bool Control::enabled() const { return action_->isEnabled(); }
void Control::setEnabled(bool enabled) { action_->setEnabled(enabled); }

void Control::setVisible(bool visible)
{
    visible_ = visible;
    applyVisibility();
}

void Control::applyVisibility()
{
    // The separator is hidden and shown with its control, so a hidden control leaves no stray line
    // in the bar.
    action_->setVisible(visible_);
    if (separator_) separator_->setVisible(visible_);
}

void Control::setChecked(bool checked)
{
    checked_ = checked;
    syncCheckMark();
    // Checking one action in an exclusive group makes Qt uncheck the others, so each group writes
    // its entries' flags out again.
    for (MenuGroup* group : groups_) group->syncCheckMarks();
}

void Control::syncCheckMark()
{
    // From the first call on the action is checkable and Qt toggles it at each click, which
    // triggered() has to undo. A button that is in no group and was never given a check state
    // stays a plain one.
    action_->setCheckable(true);
    action_->setChecked(checked_);
}

void Control::setBeginGroup(bool begin)
{
    beginGroup_ = begin;
    if (begin && !separator_) {
        separator_ = std::make_unique<QAction>();
        separator_->setSeparator(true);
        // The line is a separate action placed right before the control's own, so the control must
        // already stand in the bar; Controls::add sees to that before it returns the control.
        if (QWidget* w = parent_->widget()) w->insertAction(action_.get(), separator_.get());
        applyVisibility();
    } else if (!begin) {
        separator_.reset();
    }
}

int Control::index() const
{
    // Positions count from 1, so 0 means that the parent does not list this control.
    const auto& items = parent_->items_;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return static_cast<int>(i) + 1;
    return 0;
}

void Control::triggered()
{
    // Qt toggled a checkable action (and its exclusive group) already; the
    // check mark changes only when the owner says so.
    if (action_->isCheckable()) {
        // With checked_ false, a click has already turned the mark on when this runs, and it is
        // turned off again here. The groups follow because the same click may have unchecked their
        // other entries.
        action_->setChecked(checked_);
        for (MenuGroup* group : groups_) group->syncCheckMarks();
    }
    // The handler comes last: it sees the restored marks, and a setChecked() it makes is not
    // overwritten.
    parent_->manager().executed(*this);
}

// ---------------------------------------------------------------- Controls

int Controls::count() const { return static_cast<int>(bar_->items_.size()); }

Control& Controls::item(int index) const
{
    if (index < 1 || index > count())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource,
                   "No control at position " + std::to_string(index) + " of the bar");
    return *bar_->items_[static_cast<std::size_t>(index) - 1];
}

Control& Controls::add(ControlType type, std::int32_t id, const QString& caption, int before)
{
    if (type != ControlType::Button && type != ControlType::Popup)
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Unknown control type");
    std::unique_ptr<Control> control(new Control(*bar_, type, id, caption));
    Control& result = *control;
    auto& items = bar_->items_;
    QAction* beforeAction = nullptr;
    // In a bar of three controls, before = 2 puts the new one ahead of the old second; -1, 0 or 4
    // append it. The neighbour's action is fetched before the insertion, which shifts the
    // positions.
    if (before >= 1 && before <= count()) {
        beforeAction = bar_->firstActionOf(*items[static_cast<std::size_t>(before) - 1]);
        items.insert(items.begin() + (before - 1), std::move(control));
    } else {
        items.push_back(std::move(control));
    }
    bar_->insertWidgetActions(result, beforeAction);
    return result;
}

Control* Controls::find(std::int32_t id, bool recursive) const
{
    // Goes depth first in bar order and compares a popup's own id before its contents, so the
    // first match wins when an id occurs twice.
    for (const auto& control : bar_->items_) {
        if (control->id() == id) return control.get();
        if (recursive && control->commandBar())
            if (Control* found = control->commandBar()->controls().find(id, true)) return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------- CommandBar

CommandBar::CommandBar(CommandBarsManager& manager, BarKind kind, std::int32_t id, const QString& title,
                       Control* owner)
    : manager_(&manager), kind_(kind), id_(id), title_(title), owner_(owner)
{
    QMainWindow& window = manager.window();
    // QMainWindow's saved state recognises a toolbar by its object name, so the name is derived
    // from the id and setId() renames the widget as well.
    const QString name = QStringLiteral("CommandBar.%1").arg(id);
    switch (kind) {
    case BarKind::MenuBar: {
        auto* bar = new QMenuBar;
        bar->setObjectName(name);
        window.setMenuBar(bar);
        widget_ = bar;
        break;
    }
    case BarKind::ToolBar: {
        auto* bar = new QToolBar(title);
        bar->setObjectName(name);
        window.addToolBar(Qt::TopToolBarArea, bar);
        widget_ = bar;
        break;
    }
    case BarKind::Popup: {
        // The menu gets no parent, so it lives until the bar's destructor deletes it.
        auto* menu = new QMenu(title);
        menu->setObjectName(name);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { manager_->popupOpening(*this); });
        widget_ = menu;
        break;
    }
    }
    setStyleBits(BarStyleGripper);
}

CommandBar::~CommandBar()
{
    // The controls go first, so their actions leave the widget while it still exists.
    items_.clear();
    delete widget_.data();
}

void CommandBar::setId(std::int32_t id)
{
    id_ = id;
    if (widget_) widget_->setObjectName(QStringLiteral("CommandBar.%1").arg(id));
}

QMenu* CommandBar::menu() const { return qobject_cast<QMenu*>(widget_.data()); }

void CommandBar::setStyleBits(int bits)
{
    styleBits_ = bits;
    // Only a toolbar reacts to the gripper bit, by becoming movable or fixed; for other kinds the
    // bits are just kept.
    if (auto* toolBar = qobject_cast<QToolBar*>(widget_.data())) toolBar->setMovable((bits & BarStyleGripper) != 0);
}

bool CommandBar::visible() const
{
    if (!widget_) return false;
    // A popup is visible only while it is open. A menu bar or toolbar counts as visible unless it
    // was hidden itself, even when the main window is not on screen yet.
    return kind_ == BarKind::Popup ? widget_->isVisible() : !widget_->isHidden();
}

void CommandBar::setVisible(bool visible)
{
    if (QWidget* w = widget_.data()) w->setVisible(visible);
}

QAction* CommandBar::firstActionOf(const Control& control) const
{
    // Starting at the separator keeps a newly inserted control from landing between a line and the
    // control it belongs to.
    return control.separator_ ? control.separator_.get() : control.action_.get();
}

void CommandBar::insertWidgetActions(Control& control, QAction* before)
{
    if (!widget_) return;
    // Both go before the same action, line first, which gives the order line, control. A null
    // position appends them.
    if (control.separator_) widget_->insertAction(before, control.separator_.get());
    widget_->insertAction(before, control.action_.get());
}

// ---------------------------------------------------------------- MenuGroup

MenuGroup::MenuGroup() : group_(std::make_unique<QActionGroup>(nullptr))
{
    // This policy permits a group with no checked entry, the state SelectMenu leaves when no entry
    // has the given id.
    group_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
}

MenuGroup::~MenuGroup()
{
    for (auto& [key, control] : entries_) {
        auto& groups = control->groups_;
        groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
        // The action may belong to the QActionGroup of another menu group, which must keep it.
        if (control->action_->actionGroup() == group_.get()) group_->removeAction(control->action_.get());
    }
}

void MenuGroup::Init(std::int32_t groupId, std::int32_t menuCount, std::int32_t defaultIndex, CommandBar* menuBar)
{
    groupId_ = groupId;
    menuCount_ = menuCount;
    defaultIndex_ = defaultIndex;
    menuBar_ = menuBar;
}

int MenuGroup::AddMenu(const QString& key, Control& control)
{
    // Keys differ by more than case: "File" clashes with "FILE". The check precedes the first
    // change, so a refused key leaves group and control as they were.
    for (const auto& entry : entries_)
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0)
            qlm::raise(qlm::errc::KeyAlreadyExists, kSource,
                       "This key is already associated with an element of this collection: " + key.toStdString());
    entries_.emplace_back(key, &control);
    control.groups_.push_back(this);
    // An action stands in one QActionGroup: a control in two groups keeps
    // the radio look of the first.
    if (!control.action_->actionGroup()) group_->addAction(control.action_.get());
    syncCheckMarks();
    return count();
}

bool MenuGroup::Contains(std::int32_t menuId) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second->id() == menuId; });
}

void MenuGroup::SelectMenu(std::int32_t menuId)
{
    // With entries 10, 11 and 12, selecting 11 sets its flag and clears the other two. Setting
    // marks in code does not emit Qt's triggered signal, so the execute handler is not called.
    for (auto& entry : entries_) entry.second->checked_ = entry.second->id() == menuId;
    syncCheckMarks();
}

Control& MenuGroup::item(int index) const
{
    if (index < 1 || index > count())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "No entry at position " + std::to_string(index));
    return *entries_[static_cast<std::size_t>(index) - 1].second;
}

void MenuGroup::forget(Control& control)
{
    // Removes every entry of the control, since one control may have been added under several
    // keys.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second == &control; }),
                   entries_.end());
    auto& groups = control.groups_;
    groups.erase(std::remove(groups.begin(), groups.end(), this), groups.end());
    if (control.action_ && control.action_->actionGroup() == group_.get()) group_->removeAction(control.action_.get());
}

void MenuGroup::syncCheckMarks()
{
    // An exclusive QActionGroup unchecks the others when one is checked:
    // clear all first, then check what the controls say.
    for (auto& entry : entries_) {
        entry.second->action_->setCheckable(true);
        entry.second->action_->setChecked(false);
    }
    for (auto& entry : entries_)
        if (entry.second->checked_) entry.second->action_->setChecked(true);
}

// ---------------------------------------------------------------- CommandBarsManager

CommandBarsManager::CommandBarsManager(QMainWindow& window)
    : window_(&window), status_(new StatusBar(window))
{
}

CommandBarsManager::~CommandBarsManager()
{
    workspace_.reset();
    clearBars();
    status_.reset();
}

void CommandBarsManager::clearBars()
{
    // Toolbars first, then the menu bar, in reverse order of creation.
    while (!bars_.empty()) bars_.pop_back();
}

std::unique_ptr<CommandBar> CommandBarsManager::makePopup(std::int32_t barId, const QString& title, Control& owner)
{
    // The new bar belongs to the popup control and does not join bars_, so item() and
    // activeMenuBar() do not see it.
    return std::unique_ptr<CommandBar>(new CommandBar(*this, BarKind::Popup, barId, title, &owner));
}

CommandBar& CommandBarsManager::item(int index) const
{
    if (index < 1 || index > count())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "No command bar at position " + std::to_string(index));
    return *bars_[static_cast<std::size_t>(index) - 1];
}

CommandBar* CommandBarsManager::activeMenuBar() const
{
    for (const auto& bar : bars_)
        if (bar->kind() == BarKind::MenuBar) return bar.get();
    return nullptr;
}

std::vector<Control*> CommandBarsManager::findFirstInEachBar(std::int32_t id) const
{
    // Holds at most one control per bar, in bar order: an id used in the menu bar and in one
    // toolbar gives two results.
    std::vector<Control*> found;
    for (const auto& bar : bars_)
        if (Control* control = bar->findControl(id, true)) found.push_back(control);
    return found;
}

QIcon CommandBarsManager::icon(std::int32_t iconId) const
{
    auto it = icons_.find(iconId);
    return it == icons_.end() ? QIcon() : it->second;
}

// Controls that already exist keep their picture; they look the icon up again only when their id
// or icon number is set.
void CommandBarsManager::setIcon(std::int32_t iconId, const QIcon& icon) { icons_[iconId] = icon; }

QString CommandBarsManager::saveLayout() const
{
    return detail::layoutText(*window_, kBarsLayoutTag, kBarsLayoutVersion);
}

bool CommandBarsManager::restoreLayout(const QString& text)
{
    return detail::restoreLayoutText(*window_, text, kBarsLayoutTag, kBarsLayoutVersion);
}

TabWorkspace& CommandBarsManager::showTabWorkspace()
{
    if (!workspace_) {
        // An MDI area already in the centre is reused. Another central widget is replaced, and the
        // main window then disposes of it. Later calls return the same workspace.
        auto* area = qobject_cast<QMdiArea*>(window_->centralWidget());
        if (!area) {
            area = new QMdiArea;
            window_->setCentralWidget(area);
        }
        workspace_.reset(new TabWorkspace(*this, *area));
    }
    return *workspace_;
}

void CommandBarsManager::notifyUpdate()
{
    if (update_) guarded("the update notification", [&] { update_(); });
}

void CommandBarsManager::executed(Control& control)
{
    if (execute_) guarded("the execute notification", [&] { execute_(control); });
}

void CommandBarsManager::popupOpening(CommandBar& popup)
{
    if (initPopup_) guarded("the popup notification", [&] { initPopup_(popup); });
}

// ---------------------------------------------------------------- recent files

void addRecentFileEntries(CommandBar& popup, int count, int before)
{
    for (int i = 0; i < count; ++i) {
        // Adding i keeps the entries in order: before = 3 gives positions 3, 4, 5 and so on. A
        // position outside the menu appends them instead.
        const int position = before >= 1 && before <= popup.controls().count() ? before + i : -1;
        Control& entry = popup.controls().add(ControlType::Button, RecentFileFirstId + i,
                                              QStringLiteral("MRU%1").arg(i), position);
        entry.setCategory(QString::fromLatin1(RecentFileCategory));
        entry.setVisible(false);
        // The separator created here takes over the hidden state set just above, so no line shows
        // while the first entry is hidden.
        if (i == 0) entry.setBeginGroup(true);
    }
}

bool isRecentFileId(std::int32_t id, int count)
{
    // The upper end is exclusive: with a count of 4 the ids from RecentFileFirstId to
    // RecentFileFirstId + 3 match.
    return count > 0 && id >= RecentFileFirstId && id < RecentFileFirstId + count;
}

}  // namespace CommandBars
