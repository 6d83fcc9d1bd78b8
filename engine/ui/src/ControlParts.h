// The parts a control shows its value with (a slider's fill and knob, a toggle's box
// and check mark, a dropdown's caption and triangle) when the scene gave it none. They
// are ordinary child elements, built on the control's first frame, so the painter draws
// them and the scene can still restyle them through the control's references.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"

namespace engine::control_parts {

// Colours of the built parts: bright on the dark panels controls usually sit on.
inline constexpr Color kFill{0.55f, 0.82f, 1.0f, 0.95f};
inline constexpr Color kKnob{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color kBox{0.0f, 0.0f, 0.0f, 0.45f};
inline constexpr Color kCheck{0.55f, 0.82f, 1.0f, 1.0f};

// A child element of `parent` spanning anchorMin..anchorMax of it, grown by sizeDelta.
inline UiRect& AddPart(Object& parent, const char* name, Vec2 anchorMin, Vec2 anchorMax, Vec2 sizeDelta,
                       Vec2 pivot = {0.5f, 0.5f}, Vec2 position = {0, 0}) {
    Object& o = parent.scene().CreateObject(name, &parent.transform());
    auto& r = o.AddComponent<UiRect>();
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    r.sizeDelta = sizeDelta;
    r.pivot = pivot;
    r.SetAnchoredPosition(position);
    return r;
}

// Parts never take touches of their own: the control's rectangle decides what it gets.
inline Image& AddImage(UiRect& part, Color color) {
    auto& img = part.gameObject().AddComponent<Image>();
    img.color = color;
    img.raycastTarget = false;
    return img;
}

// The control's height in its canvas's units, 40 when it has no size yet.
inline float HeightOf(const Object& control) {
    const UiRect* r = control.GetComponent<UiRect>();
    float h = r ? r->size().y : 0;
    return h > 0 ? h : 40;
}

}  // namespace engine::control_parts
