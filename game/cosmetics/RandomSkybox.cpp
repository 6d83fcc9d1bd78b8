/*
 * Picks a random theme, or returns null for an empty list, which ChangeSkybox::Begin ignores,
 * leaving the sky unchanged.
 */
#include "game/cosmetics/RandomSkybox.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"

std::shared_ptr<ScriptableSkybox> RandomSkybox::GetRandomSkybox() const {
    if (skyboxes.empty()) {
        engine::Log::Error("sky theme list \"" + name + "\" is empty");
        return nullptr;
    }
    return engine::Random::Pick(skyboxes);
}
