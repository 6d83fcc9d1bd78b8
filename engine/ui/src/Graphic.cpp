/*
 * Multiplies a graphic's own alpha by the opacity of its groups.
 */
#include "engine/ui/Graphic.h"

namespace engine {

Color Graphic::EffectiveColor() const {
    Color c = color;
    c.a *= GroupOpacity::EffectiveAlpha(gameObject());
    return c;
}

}  // namespace engine
