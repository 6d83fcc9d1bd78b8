#include "engine/ui/FlowLayout.h"

#include <algorithm>

#include "engine/ui/UiLayout.h"
#include "engine/ui/UiRect.h"

namespace engine {

void FlowLayout::Apply() {
    UiRect* self = GetComponent<UiRect>();
    if (!self) return;

    // The room the parent gives, in the parent's interface units.
    UiPlacement parent = UiLayout::ParentPlacement(gameObject());
    const float availW = (parent.unitsToPixels.x > 0 ? parent.rect.width / parent.unitsToPixels.x : 0) - 2 * margin;
    const float availH = (parent.unitsToPixels.y > 0 ? parent.rect.height / parent.unitsToPixels.y : 0) - 2 * margin;

    float rowW = 0, rowH = 0, colW = 0, colH = 0;
    int n = 0;
    for (Transform* child : transform().children()) {
        const UiRect* r = child->gameObject().activeSelf() ? child->gameObject().GetComponent<UiRect>() : nullptr;
        if (!r) continue;
        const Vec2 s = r->sizeDelta;
        const float gap = n > 0 ? spacing : 0;
        rowW += gap + s.x;
        rowH = std::max(rowH, s.y);
        colW = std::max(colW, s.x);
        colH += gap + s.y;
        ++n;
    }
    if (n == 0) return;

    auto scaleFor = [&](float w, float h) {
        if (availW <= 0 || availH <= 0) return 1.0f;  // no room known yet: leave the size alone
        return std::min({1.0f, availW / w, availH / h});
    };
    const float rowScale = scaleFor(rowW, rowH), colScale = scaleFor(colW, colH);
    // The shape of the room first (a row when it is wider than tall), the other shape when
    // only that one fits whole, and else whichever needs the lesser shrinking.
    const bool tall = availH > availW;
    if (rowScale == 1 && colScale == 1)
        stacked_ = tall;
    else
        stacked_ = colScale > rowScale;
    scale_ = stacked_ ? colScale : rowScale;
    const float w = stacked_ ? colW : rowW, h = stacked_ ? colH : rowH;

    self->sizeDelta = {w, h};
    transform().SetLocalScale({scale_, scale_, 1});

    float along = stacked_ ? h * 0.5f : -w * 0.5f;
    for (Transform* child : transform().children()) {
        UiRect* r = child->gameObject().activeSelf() ? child->gameObject().GetComponent<UiRect>() : nullptr;
        if (!r) continue;
        const Vec2 s = r->sizeDelta;
        r->anchorMin = r->anchorMax = {0.5f, 0.5f};
        Vec2 centre = stacked_ ? Vec2{0, along - s.y * 0.5f} : Vec2{along + s.x * 0.5f, 0};
        // The anchored position places the pivot, not the centre.
        r->SetAnchoredPosition({centre.x + (r->pivot.x - 0.5f) * s.x, centre.y + (r->pivot.y - 0.5f) * s.y});
        along += stacked_ ? -(s.y + spacing) : (s.x + spacing);
    }
}

}  // namespace engine
