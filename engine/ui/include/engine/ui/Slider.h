// engine/ui Slider: a value between a minimum and a maximum, dragged along its width.
// The value is always within the range (and whole with wholeNumbers); onValueChanged
// is raised only when it changes. With fillRect / handleRect set, their anchors follow
// the value so the renderer draws the fill and the knob where they belong; a slider
// given neither builds both on its first frame (a fill from the left edge and a knob
// a little taller than the slider), so it always shows its value.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Slider : public Selectable {
public:
    Event<float> onValueChanged;
    Ref<UiRect> fillRect;
    Ref<UiRect> handleRect;

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return whole_; }
    // Changing the range or the rounding brings the value inside it (and notifies if it moved).
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool whole);

    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void OnEnable() override;
    void OnStart() override;
    void OnPointerDown(Vec2 p) override { DragTo(p); }
    void OnPointerDrag(Vec2 p) override { DragTo(p); }

private:
    float Fit(float v) const;
    void Set(float v, bool notify);
    void DragTo(Vec2 screen);
    void UpdateVisuals();
    float min_ = 0, max_ = 1, value_ = 0;
    bool whole_ = false;
};

}  // namespace engine
