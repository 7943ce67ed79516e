/*
 * Widens the drop-down list of a combo box to suit its longest entry, estimating the width from
 * the number of characters and the font's average letter width.
 */
#include "DataParts/ComboBoxAPI.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>

#include <algorithm>

namespace DataParts::ComboBoxAPI {

std::int32_t GetAverageCharWidth(const QWidget& window)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetrics(window.font()).horizontalAdvance(letters) / 52;
}

std::int32_t DropDownWidth(std::int32_t longestLength, std::int32_t averageCharWidth)
{
    // 30 characters of 7 pixels give (30 - 2) * 7 = 196; an empty list gives a negative width,
    // which SetDropDownWidth raises to 0.
    return (longestLength - 2) * averageCharWidth;
}

void SetDropDownWidth(QComboBox& combo, const QWidget& window)
{
    std::int32_t longest = 0;
    for (int i = 0; i < combo.count(); ++i)
        longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(combo.itemText(i).size()));
    const std::int32_t width = DropDownWidth(longest, GetAverageCharWidth(window));
    combo.view()->setMinimumWidth(std::max(width, 0));
}

}  // namespace DataParts::ComboBoxAPI
