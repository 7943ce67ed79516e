/*
 * Limits the size of the wizard window and computes where the splitter between selector and
 * preview may stand. The two splitter functions only calculate; the form applies their results.
 */
#include "TAL4RunWiz/WindowLimits.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace TAL4RunWiz {

void HookWindow(QWidget& form)
{
    form.setMinimumSize(kWizardMinWidth, kWizardMinHeight);
    QScreen* screen = form.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize size = screen->size();
    // The maximum is never below the minimum, even on a screen smaller than the wizard.
    form.setMaximumSize(std::max(size.width(), kWizardMinWidth), std::max(size.height(), kWizardMinHeight));
}

SplitterLayout SizeControls(double formWidth, double position)
{
    SplitterLayout layout;
    double p = position < 4500 ? 4500 : position;
    // Applied last, so on a narrow form the room for the preview wins over the 4500 minimum. Width
    // 12900 and position 6000 keep 6000 and give a preview at 6140 that is 6550 wide; width 9000
    // forces the position to 3500.
    if (formWidth - 5500 < p) p = formWidth - 5500;
    layout.position = p;
    layout.treeWidth = p;
    layout.handleLeft = p;
    layout.browserLeft = p + 140;
    layout.browserWidth = formWidth - layout.treeWidth - 350;
    return layout;
}

double DragPosition(double handleLeft, double mouseX, double formWidth)
{
    double p = handleLeft + mouseX;
    if (p < 250) p = 250;
    if (p > formWidth - 250) p = formWidth - 250;
    return p;
}

}  // namespace TAL4RunWiz
