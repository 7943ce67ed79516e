// The base class of this library's windows.
#pragma once

#include <QWidget>

namespace CoreMainForms {

// A window of this library: Form_Load runs once, when the loader has created
// the window and before it is shown.
class BaseForm : public QWidget {
public:
    using QWidget::QWidget;
    virtual void Form_Load() {}
};

}  // namespace CoreMainForms
