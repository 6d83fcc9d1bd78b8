/*
 * Holds an on/off state, shows it by enabling a checkmark graphic, and flips it on a click while
 * the control is interactable.
 */
#include "engine/ui/Toggle.h"

#include "ControlParts.h"

namespace engine {

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    // State and graphic are updated before the event, so a listener sees the new state, and one
    // that sets the same value again stops at the check above.
    ShowGraphic();
    onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ShowGraphic();
}

void Toggle::OnStart() {
    // A graphic assigned beforehand is kept, and no parts are built.
    if (!graphic) {
        namespace parts = control_parts;
        const float h = parts::HeightOf(gameObject());
        // A square box of 0.7 of the height, a fifth of the height in from the right end.
        const float side = h * 0.7f;
        UiRect& box =
            parts::AddPart(gameObject(), "Box", {1, 0.5f}, {1, 0.5f}, {side, side}, {1, 0.5f}, {-h * 0.2f, 0});
        parts::AddImage(box, parts::kBox);
        UiRect& mark = parts::AddPart(box.gameObject(), "Checkmark", {0.2f, 0.2f}, {0.8f, 0.8f}, {0, 0});
        graphic = Ref<Graphic>(&parts::AddImage(mark, parts::kCheck));
    }
    ShowGraphic();
}

void Toggle::OnPointerClick(Vec2) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace engine
