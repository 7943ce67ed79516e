#pragma once
// What a person does with right-click menus and modal dialogs: the
// right-click on an item view that opens its context menu, picking an entry
// of the menu that is open, and answering the popup or modal dialog that
// comes up while the call that opens it runs.

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace qlmtest {

// A right-click at pos of the view's viewport as the window system delivers
// it: the press, the context-menu event (whose menu runs until it is
// answered), the release.
inline void rightClick(QAbstractItemView* view, QPoint pos)
{
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, pos);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
    QApplication::sendEvent(viewport, &menu);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, pos);
}

// Runs act on the popup or modal window of type T that comes up within 5 s.
// Call it just before the action that opens the window.
template <class T>
void whenShown(std::function<void(T&)> act)
{
    auto* poll = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* top = QApplication::activePopupWidget();
        if (!top) top = QApplication::activeModalWidget();
        T* window = qobject_cast<T*>(top);
        if (!window || !window->isVisible()) {
            if (++*tries > 250) poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(*window);
    });
    poll->start(20);
}

// Picks the entry of an open menu by its caption, as a person does: the
// pointer goes there and clicks. A menu without the entry is closed.
inline bool pick(QMenu& menu, const QString& caption)
{
    for (QAction* action : menu.actions()) {
        if (action->text() != caption) continue;
        const QPoint at = menu.actionGeometry(action).center();
        QTest::mouseMove(&menu, at);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, at);
        return true;
    }
    menu.close();
    return false;
}

}  // namespace qlmtest
