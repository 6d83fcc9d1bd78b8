// An autoplay that reaches the interface kit through the track it may use, once by the
// library's name and once by a path that climbs out of its folder: the boundary test
// must refuse both, as it refuses a library out of reach altogether.
#include "game/track/MyNote.h"
#include "game/ui/UiAnimations.h"
#include "../ui/UiAnimations.h"
