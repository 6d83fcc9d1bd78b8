/*
 * Keeps a number within a range and shows it by moving the anchors of a fill and a handle. Changes
 * of value, range or rounding end in Set, which fits the value, refreshes the visuals and then, if
 * asked, tells the listeners. A drag goes the other way: screen position to fraction, fraction to
 * value, and on through Set.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "ControlParts.h"
#include "engine/ui/UiLayout.h"

namespace engine {

float Slider::Fit(float v) const {
    // The ends may be given in either order, and clamp needs them sorted.
    float lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (whole_) {
        float r = std::round(v);
        // A range with no whole number inside keeps the nearest end.
        v = (r >= lo && r <= hi) ? r : (std::ceil(lo) <= hi ? std::ceil(lo) : lo);
    }
    return v;
}

void Slider::Set(float v, bool notify) {
    if (!std::isfinite(v)) return;  // a NaN would stick; keep the last good value
    v = Fit(v);
    // The visuals still need a refresh here, since the range may have moved: value 5 in 0..10 sits
    // at 0.5, but at 0.75 once the minimum is -10.
    if (v == value_) {
        UpdateVisuals();
        return;
    }
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(v);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
    if (!std::isfinite(v)) return;
    min_ = v;
    Set(value_, true);
}

void Slider::SetMaxValue(float v) {
    if (!std::isfinite(v)) return;
    max_ = v;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
    whole_ = whole;
    Set(value_, true);
}

// A reversed range works too: 7 between 10 and 0 gives -3 / -10 = 0.3.
float Slider::normalizedValue() const { return max_ == min_ ? 0.0f : (value_ - min_) / (max_ - min_); }

void Slider::SetNormalizedValue(float t) {
    if (!std::isfinite(t)) return;
    SetValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

void Slider::OnStart() {
    if (!fillRect && !handleRect) {
        namespace parts = control_parts;
        const float h = parts::HeightOf(gameObject());
        UiRect& fill = parts::AddPart(gameObject(), "Fill", {0, 0}, {0, 1}, {0, 0});
        parts::AddImage(fill, parts::kFill);
        // A knob 0.6 of the slider's height wide and half a height taller, so it stands
        // out above and below the track.
        UiRect& knob = parts::AddPart(gameObject(), "Handle", {0, 0}, {0, 1}, {h * 0.6f, h * 0.5f});
        parts::AddImage(knob, parts::kKnob);
        fillRect = Ref<UiRect>(&fill);
        handleRect = Ref<UiRect>(&knob);
    }
    UpdateVisuals();
}

void Slider::DragTo(Vec2 screen) {
    if (!IsInteractable()) return;
    Rect r = UiLayout::Place(gameObject()).rect;
    // Also turns away a NaN width, and keeps the line below from dividing by zero.
    if (!(r.width > 0)) return;
    SetNormalizedValue((screen.x - r.x) / r.width);
}

void Slider::UpdateVisuals() {
    float t = std::clamp(normalizedValue(), 0.0f, 1.0f);
    if (UiRect* f = fillRect.get()) {
        f->anchorMin.x = 0;
        f->anchorMax.x = t;
    }
    if (UiRect* h = handleRect.get()) h->anchorMin.x = h->anchorMax.x = t;
}

}  // namespace engine
