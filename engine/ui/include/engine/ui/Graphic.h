// engine/ui Graphic, Image, RawImage: the drawn parts of an interface. The renderer
// reads these (with UiLayout's draw list); nothing here draws.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/GroupOpacity.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Texture;  // engine/render; held here only by pointer

// A picture: a named asset texture, or a texture made at run time, or a part of one.
struct Sprite {
    std::string textureName;
    std::shared_ptr<Texture> texture;
    Rect rect;  // pixels of the texture; empty means all of it
    // Edges kept unstretched when the image is Sliced, in texture pixels:
    // left, bottom, right, top.
    float border[4] = {0, 0, 0, 0};
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
    bool empty() const { return textureName.empty() && !texture; }
    bool operator==(const Sprite& o) const {
        return textureName == o.textureName && texture == o.texture && rect == o.rect;
    }
};

class Graphic : public Component {
public:
    Color color = Color::White();
    // Takes touches (and blocks what lies below) while enabled.
    bool raycastTarget = true;

    // The colour with every group opacity above multiplied into alpha: what is drawn.
    Color EffectiveColor() const;
    UiRect* rect() const { return GetComponent<UiRect>(); }
};

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    Sprite sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;  // Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top
    bool fillClockwise = true;
    Unit01 fillAmount = 1;   // the shown part of a Filled image
    bool fillCenter = true;  // Sliced: false leaves the middle out (a frame)
    bool preserveAspect = false;
};

// An image drawn as a glow along the inside of its rectangle: its colour at the
// edges, fading to nothing `depth` interface units in, the middle left clear. Drawn
// without a picture (the sprite and the image type are not used).
class EdgeGlow : public Image {
public:
    float depth = 100;
};

// Shows a texture as is, stretched over its rectangle (the sky's gradient, say).
class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    std::string textureName;
    Rect uvRect{0, 0, 1, 1};
};

}  // namespace engine
