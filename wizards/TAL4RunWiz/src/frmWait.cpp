/*
 * A small progress dialog for long work that runs on the interface's thread. The caller sets range
 * and caption, calls Init and then Increment for each step; Increment returns whether the user has
 * cancelled. Cancelling only sets a flag and never closes the dialog, so the caller has to stop
 * its work and close it.
 */
#include "TAL4RunWiz/frmWait.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace TAL4RunWiz {

namespace {
constexpr qint64 kRefreshMs = 30;
}

frmWait::frmWait(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      bar_(new QProgressBar(this)),
      label_(new QLabel(this)),
      stop_(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmWait"));
    bar_->setObjectName(QStringLiteral("pBar"));
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    label_->setObjectName(QStringLiteral("lblValue"));
    stop_->setObjectName(QStringLiteral("cmdStop"));
    stop_->setAutoDefault(false);
    // The form sees the button's keys first, which lets eventFilter handle Escape while the button
    // has the focus.
    stop_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    auto* row = new QHBoxLayout;
    row->addWidget(label_, 1);
    row->addWidget(stop_);
    layout->addLayout(row);
    setFixedSize(360, 96);
    connect(stop_, &QPushButton::clicked, this, [this] {
        Cancelled = true;
        ContinueState = 0;
    });
    sinceRefresh_.start();
}

bool frmWait::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == stop_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (canCancel_) Cancelled = true;
        // Consumes the key whether or not cancelling is allowed.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Escape and a request to close end up here in a QDialog. The base method is left out on purpose:
// the dialog stays open until the caller closes it.
void frmWait::reject()
{
    if (canCancel_) Cancelled = true;
}

void frmWait::MaxValue(std::int32_t RHS)
{
    try {
        // A range of 0 to 0 would turn the bar into Qt's busy animation, so 0 becomes 1.
        bar_->setMaximum(RHS == 0 ? 1 : RHS);
    } catch (...) {
    }
}

void frmWait::MinValue(std::int32_t RHS)
{
    try {
        bar_->setMinimum(RHS);
    } catch (...) {
    }
}

void frmWait::FormCaption(const std::string& RHS) { setWindowTitle(QString::fromStdString(RHS)); }

// The text is only kept in the "Tag" property; the next refresh puts it on the label, followed by
// the count.
void frmWait::CaptionText(const std::string& RHS) { setProperty("Tag", QString::fromStdString(RHS)); }

std::string frmWait::CaptionText() const { return property("Tag").toString().toStdString(); }

void frmWait::CanCancel(bool RHS)
{
    canCancel_ = RHS;
    stop_->setVisible(RHS);
}

void frmWait::Init()
{
    value_ = 1;
    bar_->setValue(1);
}

std::int32_t frmWait::Value() const { return value_; }

// The answer is read before the refresh. A cancel that arrives while events are handled in this
// call is therefore reported by the next one.
bool frmWait::Increment()
{
    const bool answer = Cancelled;
    if (value_ < bar_->maximum()) {
        ++value_;
        // Draws at most every 30 ms, but shows the maximum as soon as it is reached.
        if (sinceRefresh_.elapsed() >= kRefreshMs || value_ == bar_->maximum()) refresh();
    } else if (sinceRefresh_.elapsed() >= kRefreshMs) {
        // At the maximum the count stands still, yet events must go on being handled so that the
        // dialog responds.
        refresh();
    }
    return answer;
}

void frmWait::refresh()
{
    bar_->setValue(value_);
    label_->setText(QString::fromStdString(CaptionText()) + QString::number(value_));
    label_->repaint();
    QCoreApplication::processEvents();
    sinceRefresh_.restart();
}

}  // namespace TAL4RunWiz
