#include "MainWindow.h"

#include "MainForm.h"

#include <QCloseEvent>

namespace Shell {

MainWindow::MainWindow(MainForm& owner) : owner_(&owner) { setObjectName(QStringLiteral("MainForm")); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (owner_ && !owner_->unloaded()) {
        // While locked the window cannot be closed (its close button is
        // refused, as the system menu's Close would be greyed). While a
        // document holds the interface (an evolution) its windows are asked
        // and refuse with their own message, so the refusal is never silent.
        if (owner_->isLocked() || !owner_->queryUnload()) {
            event->ignore();
            return;
        }
        owner_->Unload();
    }
    event->accept();
}

}  // namespace Shell
