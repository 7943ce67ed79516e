#include "TAL4BaseControl/code/ScrollBarBuddy.h"

#include <QSignalBlocker>

#include <cmath>

namespace TAL4BaseControl {

namespace {
// Rounded to the nearest whole number, halves to even.
std::int32_t roundEven(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }
}  // namespace

std::int32_t ScrollBarBuddy::Moved()
{
    if (!bar_) return position_;
    const std::int16_t value = static_cast<std::int16_t>(bar_->value());
    const std::int16_t delta = static_cast<std::int16_t>(value - lastValue_);
    lastValue_ = value;
    const int max = bar_->maximum();
    if (extent_ == 0 || max == 0) {
        // Nothing to scroll, and no quotient to take.
        position_ = 0;
        return position_;
    }
    std::int32_t step = 0;
    if (delta == bar_->singleStep())
        step = 100;
    else if (delta == -bar_->singleStep())
        step = -100;
    else if (delta == bar_->pageStep())
        step = 1000;
    else if (delta == -bar_->pageStep())
        step = -1000;
    if (step != 0) {
        position_ += step;
        // The bar is put in place without telling its host again: the
        // position is already known.
        const QSignalBlocker quiet(bar_.data());
        if (position_ > extent_) {
            position_ = extent_;
            bar_->setValue(max);
        } else if (position_ < 0) {
            position_ = 0;
            bar_->setValue(bar_->minimum());
        }
        const float share = static_cast<float>(position_) / static_cast<float>(extent_);
        bar_->setValue(roundEven(static_cast<double>(static_cast<float>(max) * share)));
        // The next change is measured from where the bar now stands.
        lastValue_ = static_cast<std::int16_t>(bar_->value());
    } else {
        const float scaled = static_cast<float>(value) * static_cast<float>(extent_);
        position_ = roundEven(static_cast<double>(scaled) / max);
    }
    return position_;
}

}  // namespace TAL4BaseControl
