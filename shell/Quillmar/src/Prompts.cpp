#include "Prompts.h"

#include "Services.h"

#include "CoreInterfaces/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace Shell {

using namespace CoreInterfaces;

std::int32_t messageBox(const std::string& text, std::int32_t style, const std::string& title)
{
    return messagebox::show(text, style, title, QApplication::activeWindow());
}

DefaultPrompt::DefaultPrompt() : appName_(Services::instance().applicationTitle) {}

std::int32_t DefaultPrompt::PromptShow(const std::string& prompt, std::int32_t buttons)
{
    auto& s = Services::instance();
    if (s.prompt) return s.prompt->Show(prompt, buttons, appName_);
    return messageBox(prompt, buttons, appName_);
}

std::int32_t DefaultPrompt::PromptShowRes(const std::string& resKey, std::int32_t buttons)
{
    return PromptShow(Services::instance().resourceText(resKey), buttons);
}

bool DefaultPrompt::PromptQuestion(const std::string& prompt)
{
    return PromptShow(prompt, MessageBoxStyle::YesNo | MessageBoxStyle::Question) == MessageBoxAnswer::Yes;
}

void DefaultPrompt::PromptInfo(const std::string& prompt) { PromptShow(prompt, MessageBoxStyle::Information); }

void DefaultPrompt::PromptInfoRes(const std::string& resKey) { PromptInfo(Services::instance().resourceText(resKey)); }

void DefaultPrompt::PromptInfoResFormat(const std::string& resKey, const qlm::VariantArray& arguments)
{
    if (arguments.empty() || arguments.size() > 4) return;
    auto& s = Services::instance();
    PromptInfo(s.resources ? s.resources->GetStringFormat(resKey, arguments) : std::string("UNINITIALIZED"));
}

void DefaultPrompt::PromptWarn(const std::string& prompt) { PromptShow(prompt, MessageBoxStyle::Critical); }

bool DefaultPrompt::PromptQuestionResFormat(const std::string& resKey, const qlm::VariantArray& arguments)
{
    auto& s = Services::instance();
    return PromptQuestion(s.resources ? s.resources->GetStringFormat(resKey, arguments) : std::string("UNINITIALIZED"));
}

std::int32_t DefaultPrompt::PromptYesNoCancelResFormat(const std::string& resKey, const qlm::VariantArray& arguments)
{
    auto& s = Services::instance();
    return PromptShow(s.resources ? s.resources->GetStringFormat(resKey, arguments) : std::string("UNINITIALIZED"),
                      MessageBoxStyle::YesNoCancel);
}

void DefaultPrompt::PromptWarnRes(const std::string& resKey) { PromptWarn(Services::instance().resourceText(resKey)); }

WaitForm::WaitForm(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setFont(QFont(QStringLiteral("Tahoma")));
    pBar = new QProgressBar(this);
    lblValue = new QLabel(this);
    cmdStop = new QPushButton(tr("&Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblValue);
    layout->addWidget(pBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStop);
    layout->addLayout(buttons);
    pBar->setRange(0, 1);
    connect(cmdStop, &QPushButton::clicked, this, [this] {
        stop_ = true;
        continue_ = 0;
    });
    cmdStop->installEventFilter(this);
}

bool WaitForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cmdStop && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        stop_ = true;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WaitForm::MaxValue(std::int32_t pValue) { pBar->setMaximum(pValue == 0 ? 1 : pValue); }
void WaitForm::MinValue(std::int32_t pValue) { pBar->setMinimum(pValue); }
void WaitForm::FormCaption(const QString& pValue) { setWindowTitle(pValue); }
void WaitForm::CaptionText(const QString& pValue) { caption_ = pValue; }
void WaitForm::Init() { pBar->setValue(1); }
void WaitForm::Reset() { Init(); }

void WaitForm::Increment()
{
    if (pBar->maximum() > pBar->value()) {
        pBar->setValue(pBar->value() + 1);
        lblValue->setText(caption_ + QString::number(pBar->value()));
        lblValue->repaint();
    }
    QCoreApplication::processEvents();
}

namespace {
// An hourglass's wait cursor is on (one at a time: the first hourglass
// destroyed ends it, whichever made it).
bool hourglassOn = false;
}  // namespace

Hourglass::Hourglass()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!hourglassOn) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        hourglassOn = true;
    }
    // Once through the message loop, so that the cursor changes at once;
    // an event posted meanwhile is handled whole, as any nested one. The
    // user's keys and clicks, sockets and timers wait for the loop the
    // program returns to: taken here, a click would run a command inside
    // the one being handled, and a timer (a view's refresh) would look at
    // the window halfway through a change of its commands.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

Hourglass::~Hourglass()
{
    // Only the hourglass's own cursor ends: one set by another operation
    // (a workspace's wait cursor) stays until that operation ends it.
    if (hourglassOn && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::restoreOverrideCursor();
        hourglassOn = false;
    }
}

}  // namespace Shell
