/*
 * Shows progress during long work, in one form with a bar and a Cancel button and one with a fixed
 * message that cannot be cancelled. The work runs on the same thread as the windows, so the forms
 * process pending events themselves at each step; that is how a click on Cancel gets through.
 * Cancelling sets flags on the form and ends running scripts, but does not close it. The helper
 * functions create, reuse and close the cancellable form through a pointer the caller owns.
 */
#include "TAL4BaseControl/shared/WaitForms.h"

#include "ScriptControl/ScriptControl.h"

#include "TAL4BaseControl/shared/Services.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace TAL4BaseControl {

namespace {

void letMessagesRun() { QCoreApplication::processEvents(); }

QFont dialogFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.25);
    return font;
}

}  // namespace

frmWait::frmWait(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      bar_(new QProgressBar(this)),
      label_(new QLabel(this)),
      stop_(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmWait"));
    Help::attach(this, "guide/dialog-progress.html");
    setFont(dialogFont());
    setWindowTitle(QStringLiteral(" "));
    bar_->setObjectName(QStringLiteral("xpBar"));
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setValue(0);
    label_->setObjectName(QStringLiteral("lblValue"));
    stop_->setObjectName(QStringLiteral("cmdStop"));
    stop_->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    auto* row = new QHBoxLayout;
    row->addWidget(label_, 1);
    row->addWidget(stop_);
    layout->addLayout(row);
    setFixedSize(340, 90);
    connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
}

// Leaves the form visible; taking it away is up to the code that owns it.
void frmWait::stop()
{
    stopped_ = true;
    continueFlag_ = 0;
    // A script of the run that is running long (the window is served from
    // its wait) ends now, and with it the engine's call.
    ScriptControl::stopRunningCalls();
}

// Escape and the close button arrive here. The base version is not called, so they act like Cancel
// and do not hide the form.
void frmWait::reject() { stop(); }

// Qt shows a bar whose minimum and maximum are both 0 as a busy indicator, so a maximum of 0
// becomes 1.
void frmWait::MaxValue(std::int32_t RHS) { bar_->setMaximum(RHS == 0 ? 1 : RHS); }

void frmWait::MinValue(std::int32_t RHS) { bar_->setMinimum(RHS); }

void frmWait::FormCaption(const std::string& RHS) { setWindowTitle(QString::fromStdString(RHS)); }

void frmWait::Init() { bar_->setValue(1); }

// At the maximum the bar and label stay as they are, but events are still processed, so Cancel
// keeps working.
void frmWait::Increment()
{
    if (bar_->maximum() > bar_->value()) {
        bar_->setValue(bar_->value() + 1);
        label_->setText(QString::number(bar_->value()) + QString::fromStdString(captionText_));
        // Painted at once, because the work continues without returning to the event loop.
        label_->repaint();
    }
    letMessagesRun();
}

void frmWait::Load()
{
    stopped_ = false;
    continueFlag_ = 1;
}

frmWaitNoStop::frmWaitNoStop(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      message_(new QLabel(QStringLiteral("Opening run. Please wait..."), this))
{
    setObjectName(QStringLiteral("frmWaitNoStop"));
    Help::attach(this, "guide/dialog-progress.html");
    setWindowTitle(QStringLiteral("Quillmar 4.0"));
    message_->setObjectName(QStringLiteral("lblMessage"));
    message_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    setFixedSize(320, 80);
}

// Restores the mouse pointer even if the owner destroys the form without unloading it.
frmWaitNoStop::~frmWaitNoStop() { Unload(); }

void frmWaitNoStop::Load()
{
    loaded_ = true;
    Screen::setMousePointer(11);
    show();
    letMessagesRun();
}

void frmWaitNoStop::Unload()
{
    // Makes a second call harmless, such as an explicit unload followed by the destructor, so the
    // pointer is not reset twice.
    if (!loaded_) return;
    loaded_ = false;
    hide();
    Screen::setMousePointer(0);
}

namespace WaitHelpers {

// A form already in the field is replaced and destroyed. Load clears an earlier stop before the
// form appears, and the form is modeless, so the other windows keep taking input.
void ShowWaitForm(std::unique_ptr<frmWait>& field, std::int32_t minimum, std::int32_t maximum,
                  const std::string& title, const std::string& suffix, QWidget* owner)
{
    field = std::make_unique<frmWait>(owner);
    field->MinValue(minimum);
    field->MaxValue(maximum);
    field->FormCaption(title);
    field->CaptionText(suffix);
    field->Load();
    field->setModal(false);
    field->show();
    letMessagesRun();
}

// Reuses a form that is already there, so the flags that Load would set are set by hand. Otherwise
// a Cancel from the previous phase would carry over into the next one.
void ResetWaitForm(frmWait& dialog, std::int32_t minimum, std::int32_t maximum, const std::string& title,
                   const std::string& suffix)
{
    dialog.Reset();
    dialog.MinValue(minimum);
    dialog.MaxValue(maximum);
    dialog.FormCaption(title);
    dialog.CaptionText(suffix);
    dialog.ContinueFlag(1);
    dialog.Stopped(false);
    dialog.repaint();
    letMessagesRun();
}

// An empty field is accepted. Events are processed after the form is gone, so the area it covered
// can be repainted before more work starts.
void CloseWaitForm(std::unique_ptr<frmWait>& field)
{
    if (!field) return;
    field->hide();
    field.reset();
    letMessagesRun();
}

}  // namespace WaitHelpers

}  // namespace TAL4BaseControl
