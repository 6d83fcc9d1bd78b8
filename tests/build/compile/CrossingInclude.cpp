// Compiled as a source of the autoplay library (game_autoplay): the track is within its
// reach, and the interface kit is not, though the track itself uses it. The compiler must
// stop at the second include ("No such file"): a library reached only through another
// is as closed as one out of reach altogether.
#include "game/track/MyNote.h"  // found: autoplay may use the track

#include "game/ui/UiAnimations.h"  // refused: autoplay may not use the interface kit

int CrossingIncludeFixture() { return sizeof(MyNote) > 0 ? 1 : 0; }
