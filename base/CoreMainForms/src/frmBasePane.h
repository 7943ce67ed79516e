// The empty docking-pane window.
#pragma once

#include "BaseForm.h"

class QPushButton;

namespace CoreMainForms {

// The empty docking-pane window: one button that fills it.
class frmBasePane : public BaseForm {
    Q_OBJECT

public:
    explicit frmBasePane(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPushButton* Command1;
};

}  // namespace CoreMainForms
