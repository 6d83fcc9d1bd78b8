/*
 * Reads touches each frame and sets the ball's touchLayerUp and touchLayerDown, one true and the
 * other false, for the ball to act on. OnUpdate runs the region rule for a held finger and then
 * the tap rule for a new one. The control mode, which switches the region rule on or off, goes
 * between the dropdown, `mode` and the preferences through LoadMode and SaveMode.
 */
#include "game/player/TouchInput.h"

#include "engine/core/Prefs.h"
#include "engine/input/Input.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/UiEvents.h"
#include "game/player/CharacetMoviment.h"
#include "game/values/RunReports.h"

void TouchInput::OnStart() {
    mode = LoadMode();
    if (!controller) usesController = false;
}

TOUCH_MODE TouchInput::LoadMode() {
    TOUCH_MODE m = TOUCH_MODE::TWO_FINGERS;
    // Just a stored 0 gives ONE_FINGER; a missing key or another number leaves TWO_FINGERS.
    if (engine::Prefs::HasKey(kPrefsKey) && engine::Prefs::GetInt(kPrefsKey, 1) == 0) m = TOUCH_MODE::ONE_FINGER;
    // Without the change event: showing the stored mode is not choosing one.
    if (engine::Dropdown* d = dropdown.get()) {
        d->SetValueWithoutNotify(static_cast<int>(m));
        d->RefreshShownValue();
    }
    return m;
}

void TouchInput::ChangeControlMode() {
    if (engine::Dropdown* d = dropdown.get()) {
        if (d->value() == 1)
            mode = TOUCH_MODE::TWO_FINGERS;
        else if (d->value() == 0)
            mode = TOUCH_MODE::ONE_FINGER;
    }
    // Saves even when the dropdown is missing or shows some other option; `mode` is then written
    // back unchanged.
    SaveMode();
}

void TouchInput::SaveMode() { engine::Prefs::SetInt(kPrefsKey, mode == TOUCH_MODE::TWO_FINGERS ? 1 : 0); }

void TouchInput::SaveMode(TOUCH_MODE m) {
    mode = m;
    SaveMode();
}

bool TouchInput::OnInterface(const engine::Touch& t) const {
    const engine::UiEvents* ui = scene().FindSystem<engine::UiEvents>();
    return ui && ui->IsTouchOverUi(t.fingerId);
}

void TouchInput::OnUpdate() {
    CharacetMoviment* ball = player.get();
    if (!ball) return;
    // The region rule goes first so that a tap in the same frame overwrites its request.
    RegionRule(*ball);
    TapRule(*ball);
}

void TouchInput::RegionRule(CharacetMoviment& ball) {
    if (!usesController || mode != TOUCH_MODE::ONE_FINGER || engine::Input::touchCount() == 0) return;
    RunReports* c = controller.get();
    if (!c || c->RunState() != GAME_STATE::PLAYING) return;

    // Bounds in whole pixels, compared as floats: a touch exactly on one is in no region.
    const int fifth = engine::Input::screenWidth() / 5;
    // The division drops the remainder: a width of 1083 gives a fifth of 216 and bounds at 432 and
    // 648.
    const float leftBound = static_cast<float>(2 * fifth);
    const float rightBound = static_cast<float>(3 * fifth);
    if (OnInterface(engine::Input::GetTouch(0))) return;
    const float x = engine::Input::GetTouch(0).position.x;

    // Repeated each frame while the finger is held: from layer 3 the request down is renewed until
    // the ball reports layer 1.
    if (x < leftBound && ball.layer != 1) {
        ball.touchLayerDown = true;
        ball.touchLayerUp = false;
    } else if (x > rightBound && ball.layer != 3) {
        ball.touchLayerUp = true;
        ball.touchLayerDown = false;
    }
    if (x > leftBound && x < rightBound) {
        if (ball.layer == 1) {
            ball.touchLayerUp = true;
            ball.touchLayerDown = false;
        } else if (ball.layer == 3) {
            ball.touchLayerDown = true;
            ball.touchLayerUp = false;
        }
    }
}

void TouchInput::TapRule(CharacetMoviment& ball) {
    const float half = static_cast<float>(engine::Input::screenWidth() / 2);
    for (const engine::Touch& t : engine::Input::touches()) {
        // A touch on the interface is passed over without ending the loop, so another finger
        // landing in the same frame still counts.
        if (t.phase != engine::TouchPhase::Began || OnInterface(t)) continue;
        if (t.position.x >= half) {
            ball.touchLayerUp = true;
            ball.touchLayerDown = false;
        } else {
            ball.touchLayerDown = true;
            ball.touchLayerUp = false;
        }
        return;  // only the first new touch counts
    }
}
