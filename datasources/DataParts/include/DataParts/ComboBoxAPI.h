#pragma once
// Widening of a combo box's drop-down list to its longest entry, while the
// closed box keeps its width in the layout.

#include <cstdint>

class QComboBox;
class QWidget;

namespace DataParts::ComboBoxAPI {

// The width of the 52 letters "A" to "Z" and "a" to "z" in the widget's
// font, divided by 52, the fraction dropped.
std::int32_t GetAverageCharWidth(const QWidget& window);
// (longest − 2) × average; negative for an empty list.
std::int32_t DropDownWidth(std::int32_t longestLength, std::int32_t averageCharWidth);
// Sets the minimum width of the box's list from its longest entry, measured
// in the window's font; a width below the box's own leaves the list as wide
// as the box.
void SetDropDownWidth(QComboBox& combo, const QWidget& window);

}  // namespace DataParts::ComboBoxAPI
