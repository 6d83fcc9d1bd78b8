// engine/ui Toggle: an on/off control. A click flips it; its check mark graphic is
// switched on exactly while it is on. A toggle given no graphic builds one on its
// first frame: a dark box at its right end with a bright mark inside.
#pragma once
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

namespace engine {

class Toggle : public Selectable {
public:
    Event<bool> onValueChanged;
    Ref<Graphic> graphic;

    bool isOn() const { return isOn_; }
    // Raises onValueChanged when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void OnEnable() override;
    void OnStart() override;
    void OnPointerClick(Vec2) override;

private:
    void ShowGraphic();
    bool isOn_ = false;
};

}  // namespace engine
