#pragma once
// The program's application object. Every event the program handles passes
// through its notify: an error that an event handler lets out (one that no
// handler of its own reported) is reported through the error handler there,
// and the program goes on, with the user's open runs, instead of ending.

#include <QApplication>

#include <functional>

namespace Shell {

// Delivers one event: an error that comes out of `deliver` is reported
// through the program's error handler (context "Application_Notify", logged)
// and the event counts as not handled. Never raises.
bool DeliverGuarded(const std::function<bool()>& deliver) noexcept;

class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace Shell
