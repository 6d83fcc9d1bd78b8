// engine/ui FlowLayout: keeps a group of blocks on screen at any aspect ratio. In a
// parent wider than tall it lays its children side by side, in a taller one it stacks
// them top to bottom; when that shape does not fit whole and the other does, it takes
// the other; when neither does, it takes the one that needs less shrinking and scales
// itself down, about its pivot, until it fits. Nothing runs off either way.
//
// Each child keeps its own size (its rectangle's sizeDelta; the layout anchors it at
// the centre) and is centred across the flow; children switched off take no room. The
// layout's own rectangle becomes the blocks' bounding box, centred where it is
// anchored. It is applied when switched on and again on every late update, so it
// follows a resized window (and works while the game is paused).
#pragma once
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {

class FlowLayout : public Component {
public:
    float spacing = 40;  // between two blocks, interface units
    float margin = 20;   // kept clear inside the parent on every side, interface units

    // How it was laid out the last time.
    bool stacked() const { return stacked_; }
    float fitScale() const { return scale_; }

    void Apply();
    void OnEnable() override { Apply(); }
    void OnLateUpdate() override { Apply(); }

private:
    bool stacked_ = false;
    float scale_ = 1;
};

}  // namespace engine
