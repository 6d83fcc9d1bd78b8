// engine/ui Selectable and Button: controls that take touches. A touch clicks the
// control when it lands and lifts over it (the topmost element under the finger
// decides, see UiEvents) while the control is interactable.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Selectable : public Component {
public:
    bool interactable = true;

    // Interactable, switched on, and no group above forbids it.
    bool IsInteractable() const;
    UiRect* rect() const { return GetComponent<UiRect>(); }

    // From UiEvents; screen pixels.
    virtual void OnPointerDown(Vec2) {}
    virtual void OnPointerDrag(Vec2) {}
    virtual void OnPointerUp(Vec2) {}
    virtual void OnPointerClick(Vec2) {}

    void OnEnable() override;
};

class Button : public Selectable {
public:
    Event<> onClick;

    // Clicks the button as a tap would: nothing while it is off or not interactable.
    void Invoke();
    void OnPointerClick(Vec2) override { Invoke(); }
};

}  // namespace engine
