#pragma once
// Windows as object references, and their handles.
//
// A window handle is a positive 32-bit id. The first call of windowHandle for a
// window gives it the next free id of the process (kept as the application
// object's property "qlm.lastWindowHandle") and stores it in the window's
// property "hWnd"; later calls answer that id. A window whose "hWnd" the shell
// set already keeps it.

#include "qlm/Error.h"
#include "qlm/Object.h"

#include <QCoreApplication>
#include <QObject>
#include <QVariant>
#include <cstdint>

class QWidget;

namespace CoreInterfaces {

// What a form loader's Load answers: the window it loaded.
class IWindow {
public:
    virtual ~IWindow() = default;
    virtual QWidget* widget() const = 0;  // null once the window is unloaded
};

inline std::int32_t windowHandle(QObject* window)
{
    if (!window) qlm::raise(91, "Window", "Object variable not set");
    bool ok = false;
    const int existing = window->property("hWnd").toInt(&ok);
    if (ok && existing > 0) return existing;
    static std::int32_t lastWithoutApplication = 0;
    std::int32_t next = 0;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        next = app->property("qlm.lastWindowHandle").toInt() + 1;
        app->setProperty("qlm.lastWindowHandle", next);
    } else {
        next = ++lastWithoutApplication;
    }
    window->setProperty("hWnd", next);
    return next;
}

}  // namespace CoreInterfaces
