// game/scenes SkinScene: the builder of "CosmeticScene", the ball skin screen: one
// button per skin, the mirror button, the back button and a preview ball that rolls
// along +x wearing the chosen skin and trail.
// Depends on the scene-authoring kit and game/cosmetics.
#pragma once
#include "engine/core/Scene.h"
#include "game/values/SceneNames.h"

inline constexpr const char* kSkinSceneName = SceneNames::kSkinScene;

void BuildSkinScene(engine::Scene& s);
