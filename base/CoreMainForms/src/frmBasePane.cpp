/*
 * Builds a window whose one button covers it: the constructor fits the button to the starting
 * size, and resizeEvent fits it to later ones.
 */
#include "frmBasePane.h"

#include <QPushButton>
#include <QResizeEvent>

namespace CoreMainForms {

frmBasePane::frmBasePane(QWidget* parent) : BaseForm(parent), Command1(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmBasePane"));
    setWindowTitle(QStringLiteral("Pane"));
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setText(QStringLiteral("Command1"));
    resize(240, 320);
    // Qt holds back resize events while a widget is hidden, so the first fit is made here.
    Command1->setGeometry(rect());
}

void frmBasePane::resizeEvent(QResizeEvent* event)
{
    Command1->setGeometry(0, 0, event->size().width(), event->size().height());
    BaseForm::resizeEvent(event);
}

}  // namespace CoreMainForms
