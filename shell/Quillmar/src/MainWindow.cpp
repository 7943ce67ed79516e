#include "MainWindow.h"

#include "MainForm.h"

#include <QCloseEvent>

namespace Shell {

MainWindow::MainWindow(MainForm& owner) : owner_(&owner) { setObjectName(QStringLiteral("MainForm")); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (owner_ && !owner_->unloaded()) {
        // While locked the window cannot be closed (its close button is
        // refused, as the system menu's Close would be greyed).
        if (owner_->isLocked() || owner_->userInterfaceLocks() > 0) {
            // An evolution holds the interface: its window says why.
            if (!owner_->isLocked()) owner_->tellBusyChild();
            event->ignore();
            return;
        }
        if (!owner_->queryUnload()) {
            event->ignore();
            return;
        }
        owner_->Unload();
    }
    event->accept();
}

}  // namespace Shell
