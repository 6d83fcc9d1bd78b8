// engine/ui UiEvents: turns this frame's touches into presses, drags and clicks of
// interface controls. A per-scene system made by the first control that switches on;
// it runs in the frame's physics slot (after first-frame calls, before every-frame
// calls) on every frame, paused or not, so menus work while the game stands still.
#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"

namespace engine {

class Selectable;
class Dropdown;

class UiEvents : public SceneSystem {
public:
    void OnPhysicsStep(Scene& scene, float dt) override;

    // The finger landed on an interface element (so game code can leave it alone).
    bool IsTouchOverUi(int fingerId) const;

    // Called by Dropdown.
    void Opened(Dropdown& d);

private:
    struct Press {
        int fingerId;
        Ref<Selectable> target;
        bool overUi;
    };
    Press* Find(int fingerId);
    std::vector<Press> presses_;
    std::vector<Ref<Dropdown>> open_;
    std::vector<Object*> scratch_;
};

}  // namespace engine
