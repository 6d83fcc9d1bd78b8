// game/player TouchInput: turns touches into layer requests for the ball. It never
// moves the ball: it sets the ball's request flags, which the ball consumes when it is
// free to change layer. In both control modes a new tap on the right half asks for one
// layer up and on the left half for one layer down. ONE_FINGER adds a region rule read
// every frame from the first finger on the screen: held on a side it walks the ball to
// that edge layer, held in the middle it brings the ball back to layer 2. The mode is
// kept in the preference store under "touchmode" and chosen with a dropdown. A touch
// that lands on the interface (a button, a slider, the pause panel: anything that
// takes touches) belongs to it and asks the ball for nothing, in either rule.
// Depends on engine/core (prefs), engine/input, engine/ui (Dropdown),
// CharacetMoviment and the run it reports to (RunReports).
//
// Scene data sets: `player` (the ball), `controller` (without it the region rule is
// off), `dropdown` (option 0 ONE_FINGER, option 1 TWO_FINGERS) with its value change
// bound to ChangeControlMode. Create this object before the ball's: every-frame calls
// run in object order, so the ball then takes a tap's request in the same frame rather
// than one frame later.
#pragma once
#include <cstdint>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
class Dropdown;
struct Touch;
}  // namespace engine
class CharacetMoviment;
class RunReports;

enum class TOUCH_MODE : int32_t { ONE_FINGER = 0, TWO_FINGERS = 1 };

class TouchInput : public engine::Component {
public:
    static constexpr const char* kPrefsKey = "touchmode";

    TOUCH_MODE mode = TOUCH_MODE::TWO_FINGERS;
    engine::Ref<CharacetMoviment> player;
    engine::Ref<RunReports> controller;
    bool usesController = true;
    engine::Ref<engine::Dropdown> dropdown;

    void OnStart() override;
    void OnUpdate() override;

    TOUCH_MODE LoadMode();
    void ChangeControlMode();
    void SaveMode();
    void SaveMode(TOUCH_MODE m);

private:
    bool OnInterface(const engine::Touch& t) const;
    void RegionRule(CharacetMoviment& ball);
    void TapRule(CharacetMoviment& ball);
};
