/*
 * Places the active children that have a UiRect one after another along an axis, and lets a list
 * taller than its view scroll. Arrange writes the positions from a starting offset; the scrolling
 * list starts at the padding less scroll_, then hides the children that don't fit whole. Drags and
 * Reveal change scroll_ through ScrollTo, which clamps it and lays out again. Reveal reads the
 * positions left by the last layout, so one must have run before it.
 */
#include "engine/ui/StackLayout.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/ui/GroupOpacity.h"
#include "engine/ui/UiLayout.h"
#include "engine/ui/UiRect.h"

namespace engine {
namespace {

// Half a unit of slack, so a child that exactly fills the list counts as inside it.
constexpr float kInsideSlack = 0.5f;

bool Stacked(const Transform* t) { return t->gameObject().activeSelf() && t->gameObject().GetComponent<UiRect>(); }

float LengthOf(const UiRect& r, StackLayout::Axis axis) {
    const Vec3 scale = r.transform().localScale();
    return axis == StackLayout::Axis::Vertical ? r.size().y * scale.y : r.size().x * scale.x;
}

}  // namespace

// Padding counts once, at the start, and spacing only between children: padding 10, spacing 5 and
// lengths 30 and 40 give 10 + 30 + 5 + 40 = 85.
float StackLayout::ContentLength() const {
    float length = padding;
    int n = 0;
    for (const Transform* t : transform().children()) {
        if (!Stacked(t)) continue;
        length += LengthOf(*t->gameObject().GetComponent<UiRect>(), axis) + (n++ > 0 ? spacing : 0);
    }
    return length;
}

void StackLayout::Arrange(float offset) {
    for (const Transform* t : transform().children()) {
        if (!Stacked(t)) continue;
        UiRect& r = *t->gameObject().GetComponent<UiRect>();
        const float length = LengthOf(r, axis);
        if (axis == Axis::Vertical) {
            r.anchorMin.y = r.anchorMax.y = 1;
            // With anchor and pivot on the top edge, a scaled child grows downward only, which
            // matches the scaled length added to the offset.
            r.pivot.y = 1;
            // A child stretched across the list keeps its anchors; one with a single anchor is
            // centred.
            if (r.anchorMin.x == r.anchorMax.x) r.anchorMin.x = r.anchorMax.x = r.pivot.x = 0.5f;
            r.SetAnchoredPosition({0, -offset});
        } else {
            r.anchorMin.x = r.anchorMax.x = 0;
            r.pivot.x = 0;
            if (r.anchorMin.y == r.anchorMax.y) r.anchorMin.y = r.anchorMax.y = r.pivot.y = 0.5f;
            r.SetAnchoredPosition({offset, 0});
        }
        offset += length + spacing;
    }
}

void StackLayout::Apply() { Arrange(padding); }

float ScrollList::Overflow() const {
    const UiRect* own = GetComponent<UiRect>();
    const float view = own ? own->size().y : 0;
    return std::max(0.0f, ContentLength() - view);
}

void ScrollList::ScrollTo(float units) {
    scroll_ = std::clamp(units, 0.0f, Overflow());
    Apply();
}

void ScrollList::Apply() {
    axis = Axis::Vertical;
    // Children may have gone or shrunk since the last scroll, so the old value can be past the
    // end.
    scroll_ = std::clamp(scroll_, 0.0f, Overflow());
    Arrange(padding - scroll_);
    const UiRect* own = GetComponent<UiRect>();
    const float view = own ? own->size().y : 0;
    for (const Transform* t : transform().children()) {
        if (!Stacked(t)) continue;
        Object& child = t->gameObject();
        const UiRect& r = *child.GetComponent<UiRect>();
        const float top = -r.anchoredPosition().y, bottom = top + LengthOf(r, axis);
        const bool inside = top >= -kInsideSlack && bottom <= view + kInsideSlack;
        auto* group = child.GetComponent<GroupOpacity>();
        if (!group) group = &child.AddComponent<GroupOpacity>();
        // Hidden children stay active, since an inactive one would drop out of ContentLength and
        // shift the rest. In a view of 100, a child from 80 to 110 is hidden whole.
        group->alpha = inside ? 1.0f : 0.0f;
        group->blocksRaycasts = inside;
    }
}

void ScrollList::Reveal(const Object& o) {
    const Transform* t = &o.transform();
    while (t && t->parent() != &transform()) t = t->parent();
    const UiRect* r = t ? t->gameObject().GetComponent<UiRect>() : nullptr;
    const UiRect* own = GetComponent<UiRect>();
    if (!r || !own) return;
    const float top = -r->anchoredPosition().y, bottom = top + LengthOf(*r, axis);
    if (top < 0)
        ScrollTo(scroll_ + top);
    else if (bottom > own->size().y)
        ScrollTo(scroll_ + bottom - own->size().y);
}

void ScrollList::OnUpdate() {
    for (const Touch& touch : Input::touches()) {
        if (touch.phase == TouchPhase::Began) {
            if (UiLayout::Place(gameObject()).rect.Contains(touch.position)) dragFinger_ = touch.fingerId;
        } else if (touch.fingerId == dragFinger_) {
            if (touch.phase == TouchPhase::Moved) {
                // A finger moving up pulls the later children up into view.
                const float unitsToPixels = UiLayout::ParentPlacement(gameObject()).unitsToPixels.y;
                // Touches move in pixels and the scroll is in units: 30 pixels at 2 pixels a unit
                // scroll by 15.
                if (unitsToPixels > 0) ScrollTo(scroll_ + touch.deltaPosition.y / unitsToPixels);
            } else if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
                dragFinger_ = -2;
            }
        }
    }
}

}  // namespace engine
