/*
 * Shows the progress of a load in a panel laid over a form, with a Stop button. InitProgress binds
 * form and panel, ShowProgress starts a run, StepProgress counts one record and HideProgress ends
 * the run. The work runs on the interface's own thread, so each refresh also handles pending
 * events; that is how a click on Stop gets through.
 */
#include "TAL4RunWiz/WaitForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace TAL4RunWiz {

namespace {
constexpr qint64 kRefreshMs = 30;
}

ProgressPanel::ProgressPanel(QWidget* parent)
    : QFrame(parent), bar_(new QProgressBar(this)), label_(new QLabel(this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this))
{
    setObjectName(QStringLiteral("picProgress"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    bar_->setObjectName(QStringLiteral("pBar"));
    bar_->setTextVisible(false);
    label_->setObjectName(QStringLiteral("lblProgress"));
    stop_->setObjectName(QStringLiteral("cmdStop"));
    // Keeps the Enter key in a field of the surrounding dialog from pressing Stop.
    stop_->setAutoDefault(false);
    stop_->setCursor(Qt::BusyCursor);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    auto* row = new QHBoxLayout;
    row->addWidget(bar_, 1);
    row->addWidget(stop_);
    layout->addLayout(row);
    setFixedSize(380, 84);
}

// Over the panel the pointer is the hourglass; over Stop the arrow with it.
void ProgressPanel::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::WaitCursor);
    QFrame::enterEvent(event);
}

void ProgressPanel::leaveEvent(QEvent* event)
{
    unsetCursor();
    QFrame::leaveEvent(event);
}

void WaitForm::InitProgress(QWidget& form, ProgressPanel& panel)
{
    // Only the addresses are kept, so form and panel must outlive their use here.
    form_ = &form;
    panel_ = &panel;
    panel_->hide();
}

void WaitForm::ShowProgress(float maximum, const std::string& text)
{
    text_ = text;
    maximum_ = std::max<std::int32_t>(0, static_cast<std::int32_t>(std::lround(maximum)));
    value_ = 0;
    stopped_ = false;
    if (!panel_ || !form_) return;
    // Qt shows a busy animation for a range of 0 to 0, so the bar's maximum is at least 1 even
    // when the number of records is 0 or unknown.
    panel_->pBar()->setRange(0, std::max(1, maximum_));
    panel_->pBar()->setValue(0);
    panel_->lblProgress()->setText(QString::fromStdString(text_));
    panel_->move((form_->width() - panel_->width()) / 2, (form_->height() - panel_->height()) / 2);
    panel_->raise();
    panel_->show();
    sinceRefresh_.start();
    QCoreApplication::processEvents();
}

void WaitForm::StepProgress()
{
    if (value_ < maximum_) ++value_;
    // Drawing for each record would slow the load, so a refresh comes at most every 30 ms.
    // Reaching the maximum refreshes regardless, so the last count is seen.
    if (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= kRefreshMs || value_ == maximum_) refresh();
}

void WaitForm::refresh()
{
    if (panel_) {
        panel_->pBar()->setValue(value_);
        panel_->lblProgress()->setText(QString::fromStdString(text_) + QString::number(value_));
        // Paints at once instead of waiting for the event loop, which a running load does not
        // return to.
        panel_->repaint();
    }
    QCoreApplication::processEvents();
    sinceRefresh_.restart();
}

void WaitForm::HideProgress()
{
    // The stop flag is left alone, so a caller can still ask after the panel is gone whether the
    // load was stopped.
    maximum_ = 100;
    value_ = 0;
    if (panel_) {
        panel_->hide();
        panel_->pBar()->setRange(0, 100);
        panel_->pBar()->setValue(0);
    }
    QCoreApplication::processEvents();
}

}  // namespace TAL4RunWiz
