#pragma once
// The main window's Qt window: it asks its owner before it closes.

#include <QMainWindow>

namespace Shell {

class MainForm;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(MainForm& owner);
    void detach() { owner_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MainForm* owner_;
};

}  // namespace Shell
