/*
 * Moves an object up and down on the absolute value of a sine, after an optional wait for the
 * ball. Starting records the base height and a random delay, then runs either the approach check,
 * which leads into the bobbing, or the bobbing directly.
 */
#include "game/effects/Levitate.h"

#include <cmath>

#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/GraphicsTier.h"
#include "engine/render/MeshRenderer.h"
#include "game/values/SceneNames.h"

void Levitate::OnStart() {
    if (!opmize) {
        StartLevitate();
        return;
    }
    if (engine::SceneManager::ActiveSceneName() == SceneNames::kGameScene && !engine::Graphics::IsLowestTier())
        StartLevitate();
}

void Levitate::StartLevitate() {
    _startY = transform().position().y;
    _startDelay = engine::Random::Range(0.0f, 0.3f);
    if (opmize) Show(false);
    if (player) {
        StartRoutine(ApproachCheck());
    } else {
        // Without a ball the delay is only a phase, and 0 to 3 covers nearly a whole arch of
        // length pi.
        _startDelay = engine::Random::Range(0.0f, 3.0f);
        StartRoutine(Bobbing());
    }
}

void Levitate::Show(bool visible) {
    if (auto* r = GetComponent<engine::MeshRenderer>()) r->SetEnabled(visible);
    if (auto* c = GetComponent<engine::Collider>()) c->SetEnabled(visible);
}

engine::Routine Levitate::ApproachCheck() {
    co_await engine::WaitSeconds(_startDelay);
    // Only x counts: an object at x 300 with a distance of 100 waits until the ball reaches x 200.
    while (player && player->transform().position().x < transform().position().x - playerMinDistance)
        co_await engine::WaitSeconds(waitTime);
    Show(true);
    StartRoutine(Bobbing());
}

engine::Routine Levitate::Bobbing() {
    while (_canLevitate) {
        engine::Vec3 p = transform().position();
        const double phase = engine::Time::time + _startDelay;
        transform().SetPosition({p.x, _startY + std::fabs(Height * static_cast<float>(std::sin(phase))), p.z});
        co_await engine::NextFrame{};
    }
}
