#include "CommandBars/CommandBars.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace CommandBars {

namespace {
const char* const kSource = "CommandBars.StatusBar";

QLabel* plainLabel()
{
    // Texts come from documents and configuration: never read as markup.
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    return label;
}
}  // namespace

StatusPane::StatusPane(StatusBar& bar, std::int32_t id) : bar_(&bar), id_(id), label_(plainLabel())
{
    label_->setObjectName(QStringLiteral("StatusPane.%1").arg(id));
    label_->setMargin(1);
}

QString StatusPane::text() const { return label_ ? label_->text() : QString(); }

void StatusPane::setText(const QString& text)
{
    if (label_) label_->setText(text);
}

void StatusPane::setWidth(int width)
{
    width_ = width < 0 ? 0 : width;
    apply();
}

void StatusPane::setStyle(int style)
{
    const bool stretchChanged = ((style ^ style_) & PaneStyle::Stretch) != 0;
    style_ = style;
    apply();
    if (stretchChanged) bar_->relayout();
}

void StatusPane::apply()
{
    if (!label_) return;
    if (style_ & PaneStyle::NoBorders)
        label_->setFrameStyle(QFrame::NoFrame);
    else if (style_ & PaneStyle::Popout)
        label_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    else
        label_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label_->setEnabled((style_ & PaneStyle::Disabled) == 0);
    // The width is the least the pane takes: a longer text widens it where
    // the window has room rather than being cut ("Current Run: " and a
    // run's name and category often need more), and the window's own
    // minimum still counts only the width.
    label_->setMinimumWidth(width_);
    label_->setMaximumWidth(QWIDGETSIZE_MAX);
}

StatusBar::StatusBar(QMainWindow& window) : bar_(window.statusBar()), idle_(plainLabel())
{
    idle_->setObjectName(QStringLiteral("StatusBar.IdleText"));
    bar_->addWidget(idle_, 1);
}

StatusBar::~StatusBar()
{
    for (auto& pane : panes_) delete pane->label_.data();
    delete idle_.data();
}

void StatusBar::setIdleText(const QString& text)
{
    idleText_ = text;
    if (idle_) idle_->setText(text);
}

bool StatusBar::visible() const { return bar_ && !bar_->isHidden(); }

void StatusBar::setVisible(bool visible)
{
    if (QStatusBar* b = bar_.data()) b->setVisible(visible);
}

StatusPane& StatusBar::addPane(std::int32_t id)
{
    if (findPane(id))
        qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "The status bar has a pane with the id " + std::to_string(id));
    panes_.push_back(std::unique_ptr<StatusPane>(new StatusPane(*this, id)));
    StatusPane& pane = *panes_.back();
    pane.apply();
    if (bar_) bar_->addPermanentWidget(pane.label_, 0);
    return pane;
}

StatusPane* StatusBar::findPane(std::int32_t id) const
{
    for (const auto& pane : panes_)
        if (pane->id() == id) return pane.get();
    return nullptr;
}

StatusPane& StatusBar::pane(std::int32_t id) const
{
    StatusPane* found = findPane(id);
    if (!found)
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "The status bar has no pane with the id " + std::to_string(id));
    return *found;
}

StatusPane& StatusBar::paneAt(int index) const
{
    if (index < 1 || index > paneCount())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "No status-bar pane at position " + std::to_string(index));
    return *panes_[static_cast<std::size_t>(index) - 1];
}

void StatusBar::relayout()
{
    // A pane's stretch is fixed when it is added: add them all again.
    if (!bar_) return;
    for (auto& pane : panes_)
        if (pane->label_) bar_->removeWidget(pane->label_);
    for (auto& pane : panes_) {
        if (!pane->label_) continue;
        bar_->addPermanentWidget(pane->label_, (pane->style_ & PaneStyle::Stretch) ? 1 : 0);
        pane->label_->show();
    }
}

}  // namespace CommandBars
