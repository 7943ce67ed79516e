#include "DataParts/LargeSetBrowserWindow.h"

#include "DataParts/DataTree.h"
#include "DataParts/LargeSetBrowser.h"
#include "DataPartsLib/DataSourceItems.h"
#include "DataPartsLib/EventArgs.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <QVBoxLayout>

namespace DataParts {

// What the tree holds: it forwards to the browser while the window lives
// and raises the window for a data request.
class LargeSetBrowserWindow::Buddy : public DataPartsLib::IDataElementBuddy {
public:
    explicit Buddy(LargeSetBrowserWindow* window) : window_(window), browser_(window->browser_->AsBuddy()) {}
    bool Active() const override { return browser_->Active(); }
    void setActive(bool value) override { browser_->setActive(value); }
    std::string BuddyKey() const override { return browser_->BuddyKey(); }
    void AddBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) override { browser_->AddBuddy(buddy); }
    void RemoveBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) override { browser_->RemoveBuddy(buddy); }
    void Dispose() override { browser_->Dispose(); }
    void DoAction(const std::string& action, const std::shared_ptr<DataPartsLib::DataTreeEventArgs>& e) override
    {
        LargeSetBrowserWindow* window = window_.data();
        if (!window) return;
        if (action == "ShowData" && e) {
            QString title = QString::fromLatin1(kTitle);
            if (const auto& table = e->Table()) title += QStringLiteral(" - ") + QString::fromStdString(table->Name());
            window->setWindowTitle(title);
            window->bringUp();
        } else if (action == "SelectedColumnsChanged" && !window->isVisible()) {
            // A closed window does not query the source each time a column
            // is added; the next request brings it up to date.
            return;
        }
        browser_->DoAction(action, e);
    }

private:
    QPointer<LargeSetBrowserWindow> window_;
    // Forwards to the browser while it lives.
    std::shared_ptr<IDataElementBuddy> browser_;
};

LargeSetBrowserWindow::LargeSetBrowserWindow(DataTree& tree) : QWidget(nullptr, Qt::Window), tree_(&tree)
{
    setObjectName(QStringLiteral("LargeSetBrowserWindow"));
    setWindowTitle(QString::fromLatin1(kTitle));
    browser_ = new LargeSetBrowser(this);
    browser_->setObjectName(QStringLiteral("LargeSetBrowser"));
    // Typed statements run read-only, one at a time, like the generated ones.
    browser_->setAllowSQLEdit(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(browser_);
    resize(640, 420);
    buddy_ = std::make_shared<Buddy>(this);
}

void LargeSetBrowserWindow::bringUp()
{
    // It stands over the tree's window and, while that one is modal, takes
    // input like the tree's own dialogs.
    if (QWidget* tree = tree_.data()) {
        if (QWidget* top = tree->window(); top && top->windowHandle()) {
            winId();
            if (QWindow* handle = windowHandle()) handle->setTransientParent(top->windowHandle());
        }
    }
    show();
    raise();
    activateWindow();
}

bool LargeSetBrowserWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The window goes when the tree's window does.
    if (event->type() == QEvent::Hide && tree_ && watched == tree_->window()) hide();
    return QWidget::eventFilter(watched, event);
}

LargeSetBrowserWindow* LargeSetBrowserWindow::PairWith(DataTree& tree)
{
    if (LargeSetBrowserWindow* existing = Of(tree)) return existing;
    // Not a child of the tree: the window is no control of the tree's form,
    // whose bound controls the settings binding collects. It lives as long
    // as the tree.
    auto* window = new LargeSetBrowserWindow(tree);
    const QPointer<LargeSetBrowserWindow> guard(window);
    QObject::connect(&tree, &QObject::destroyed, [guard] { delete guard.data(); });
    tree.setProperty(kProperty, QVariant::fromValue(static_cast<QObject*>(window)));
    tree.AddBuddy(window->buddy_);
    tree.setActive(true);
    return window;
}

LargeSetBrowserWindow* LargeSetBrowserWindow::Of(const DataTree& tree)
{
    return qobject_cast<LargeSetBrowserWindow*>(tree.property(kProperty).value<QObject*>());
}

void LargeSetBrowserWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (tree_) {
        if (QWidget* top = tree_->window()) top->installEventFilter(this);
    }
}

}  // namespace DataParts
