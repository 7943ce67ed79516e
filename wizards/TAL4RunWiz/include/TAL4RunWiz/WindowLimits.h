#pragma once
// The wizard window's size limits and the data pages' splitter rules.
//
// The window cannot be made smaller than 712 x 538 pixels nor larger than
// the screen it is on: both are the widget's minimum and maximum sizes,
// which the window system honours while the user drags a border (the
// maximised size itself is left to the window system).
//
// The splitter rules are pure functions of the form's width and the
// positions, in twips, so that the form only applies what they answer.

#include <cstdint>

class QWidget;

namespace TAL4RunWiz {

inline constexpr int kWizardMinWidth = 712;   // pixels
inline constexpr int kWizardMinHeight = 538;  // pixels

// Sets the limits on the window (the screen it is on, else the primary one).
void HookWindow(QWidget& form);
// Nothing to undo: the limits go with the window.
inline void UnhookWindow() {}

// One data page's halves for a splitter position (twips).
struct SplitterLayout {
    double position = 0;      // the position used, clamped
    double treeWidth = 0;     // the data-source control's width (= position)
    double handleLeft = 0;    // the splitter handle's left (= position)
    double browserLeft = 0;   // the preview's left
    double browserWidth = 0;  // the preview's width
};

// Below 4500 the position becomes 4500; then, when the form's width minus
// 5500 is less, it becomes that (the narrow form wins). The preview starts
// 140 right of the position and takes the form's width minus the tree's
// width minus 350.
SplitterLayout SizeControls(double formWidth, double position);

// The bar's position while the handle is dragged: the handle's left plus
// the mouse's x, kept between 250 and the form's width minus 250.
double DragPosition(double handleLeft, double mouseX, double formWidth);

}  // namespace TAL4RunWiz
