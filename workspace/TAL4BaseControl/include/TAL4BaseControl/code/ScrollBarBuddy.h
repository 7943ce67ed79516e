#pragma once
// A scroll bar paired with a logical position in a larger range. The scroll
// bar keeps a small value range; the buddy keeps the position (0 to Extent),
// steps it by 100 for an arrow click and by 1000 for a click in the track,
// follows the thumb when it is dragged, and puts the scroll bar's value
// back in proportion after a step.
//
// With an Extent or a scroll-bar maximum of 0 there is nothing to scroll:
// Moved answers 0 and leaves the scroll bar alone.

#include <QPointer>
#include <QScrollBar>

#include <cstdint>

namespace TAL4BaseControl {

class ScrollBarBuddy {
public:
    virtual ~ScrollBarBuddy() = default;

    std::int32_t Position() const { return position_; }
    void setPosition(std::int32_t RHS) { position_ = RHS; }
    std::int32_t Extent() const { return extent_; }
    void setExtent(std::int32_t RHS) { extent_ = RHS; }

    void Init(QScrollBar* scrollBar) { bar_ = scrollBar; }
    void Start(std::int32_t extent, std::int32_t position)
    {
        extent_ = extent;
        position_ = position;
    }
    // Takes the scroll bar's change since the last call and answers the new
    // position.
    std::int32_t Moved();

    QScrollBar* scrollBar() const { return bar_; }

private:
    QPointer<QScrollBar> bar_;
    std::int32_t position_ = 0;
    std::int32_t extent_ = 0;
    std::int16_t lastValue_ = 0;
};

class HScrollBarBuddy : public ScrollBarBuddy {};
class VScrollBarBuddy : public ScrollBarBuddy {};

}  // namespace TAL4BaseControl
