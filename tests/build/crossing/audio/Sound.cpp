// A sound that reaches into the scene data: the boundary test must refuse it.
#include "game/audio/Sound.h"
#include "game/scenes/GameScene.h"
#include "game/values/RunTypes.h"
