// engine/ui StackLayout and ScrollList: children placed one after another instead of
// by hand-set offsets.
//   StackLayout  a column (top to bottom) or a row (left to right) of its children,
//                `spacing` apart after `padding`; each child keeps its own size and is
//                centred across the stack, or keeps its stretch across it.
//   ScrollList   a column taller than its rectangle: the children that lie wholly
//                inside are shown, the others are hidden (drawn at no opacity, taking no
//                touches, still reachable by the focus, which scrolls them in view). A
//                finger dragged over the list scrolls it.
// Children switched off take no room. Both apply when switched on and on every late
// update, so they follow children that come and go.
// Depends on engine/core and engine/input (drags).
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class StackLayout : public Component {
public:
    enum class Axis { Vertical, Horizontal };
    Axis axis = Axis::Vertical;
    float spacing = 20;  // interface units between two children
    float padding = 0;   // interface units before the first child

    // The length the children take along the axis, padding included.
    float ContentLength() const;
    virtual void Apply();
    void OnEnable() override { Apply(); }
    void OnLateUpdate() override { Apply(); }

protected:
    // Lays the children out from `offset` along the axis.
    void Arrange(float offset);
};

class ScrollList : public StackLayout {
public:
    // Interface units scrolled from the top; kept between 0 and the overflow.
    float scroll() const { return scroll_; }
    void ScrollTo(float units);
    // Scrolls the least that shows `child` (a child of the list, or anything under one) whole.
    void Reveal(const Object& child);
    float Overflow() const;

    void Apply() override;
    void OnUpdate() override;

private:
    float scroll_ = 0;
    int dragFinger_ = -2;
};

}  // namespace engine
