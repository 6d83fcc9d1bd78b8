// engine/ui Focus: menus driven by keys and the gamepad as well as by touch. Every
// panel that holds controls carries a FocusGroup; the scene's UiFocus keeps one focused
// control, shows it with a frame drawn around it, and each frame reads the menu actions:
//   move      arrow keys, the gamepad's d-pad: to the nearest control that way
//             (a focused slider takes left and right as its value instead)
//   activate  Enter, Space, the gamepad's south button: clicks the focused control as a
//             tap would (a dropdown opens, and the focus walks its open list); a
//             focused text field keeps Enter and Space for itself, and Tab moves on
//   back      Escape (the phone's back key), the gamepad's back and east buttons: closes
//             an open list; otherwise it is left to the scene (see backTaken)
// A touch or a click on a control also focuses it. While a modal group is live the
// focus stays inside it; when it goes, the focus returns to where it was before.
// Depends on engine/core and engine/input.
#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"

namespace engine {

class Selectable;

class FocusGroup : public Component {
public:
    // While live, the focus stays among this group's controls (a dialog, a pause panel).
    bool modal = false;
    // Takes the focus when switched on (a modal group always does), as soon as it
    // holds a control: a menu whose list is filled on its first frame still opens
    // with the first entry focused.
    bool takesFocus = false;
    // The control focused first; none: the first live control under the group.
    Ref<Selectable> firstSelected;

    // The live, interactable controls under this group and not under a nested group,
    // in hierarchy order.
    void Collect(std::vector<Selectable*>& out) const;
    Selectable* First() const;

    void OnEnable() override;
    void OnDisable() override;
};

class UiFocus : public SceneSystem {
public:
    enum class Direction { Up, Down, Left, Right };

    // Colour and thickness (interface units) of the focus frame; a menu's style sets them.
    static inline Color frameColor{1.0f, 0.85f, 0.35f, 1};
    static inline float frameThickness = 5;

    static UiFocus& Of(Scene& scene) { return scene.System<UiFocus>(); }
    // The menu actions' keys and buttons went down this frame.
    static bool BackPressed();
    static bool ActivatePressed();

    Selectable* focused() const { return focused_.get(); }
    // Focuses `s` (none clears the focus) and scrolls it into view in its list.
    void SetFocus(Selectable* s);
    // The moves the keys make, for code and tests: false when nothing lies that way.
    bool Move(Direction d);
    void Activate();
    bool Back();
    // The back key went down this frame and closed an open list; a scene's own back
    // handling leaves that press alone.
    bool backTaken() const { return backTaken_; }

    void OnPhysicsStep(Scene& scene, float dt) override;

    // From FocusGroup.
    void Opened(FocusGroup& g);
    void Closed(FocusGroup& g);

private:
    struct Entry {
        Ref<FocusGroup> group;
        Ref<Selectable> before;  // focused when the group opened
        bool settled = false;    // has taken the focus, or does not want it
    };
    void Candidates(std::vector<Selectable*>& out);
    Selectable* Best(Direction d, const std::vector<Selectable*>& from) const;
    void ShowFrame();
    void FocusOpenList();

    Ref<Selectable> focused_;
    Ref<Object> frame_;
    std::vector<Entry> groups_;  // live groups, in the order they were switched on
    std::vector<Selectable*> scratch_;
    bool backTaken_ = false;
};

}  // namespace engine
