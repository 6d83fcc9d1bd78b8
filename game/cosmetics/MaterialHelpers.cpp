/*
 * Turns on both shadow flags once at start; without a renderer it only logs a message.
 */
#include "game/cosmetics/MaterialHelpers.h"

#include "engine/core/Log.h"

void SetNormalMap::OnStart() {
    auto* renderer = GetComponent<engine::MeshRenderer>();
    if (!renderer) {
        engine::Log::Info("Renderer is empty");
        return;
    }
    renderer->castShadows = true;
    renderer->receiveShadows = true;
}
