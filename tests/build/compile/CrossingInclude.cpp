// Compiled as a source of the audio library (game_audio): the shared run types are
// within its reach, the scene data is not, so the compiler must stop at the second
// include ("No such file").
#include "game/values/RunTypes.h"  // found: the audio library may use the values

#include "game/scenes/GameScene.h"  // refused: the audio library may not use the scenes

int CrossingIncludeFixture() { return static_cast<int>(GAME_DIFFICULT::HARD); }
