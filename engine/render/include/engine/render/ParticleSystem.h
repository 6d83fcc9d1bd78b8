// engine/render ParticleSystem: small glowing sprites emitted from its object: a
// steady rate per second, bursts at set times, each particle living for its lifetime.
// The pool is sized once (maxParticles), so emitting never allocates in the frame
// loop. A one-shot burst (catch or collision sparks) can remove its own object when
// the last particle is gone. Visual randomness uses a generator of its own, so
// effects never change the game's random picks.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Material.h"

namespace engine {

struct FloatRange {
    float min = 0, max = 0;
    FloatRange() = default;
    FloatRange(float v) : min(v), max(v) {}
    FloatRange(float a, float b) : min(a), max(b) {}
};

struct ParticleBurst {
    float time = 0;  // seconds into the cycle
    int count = 10;
};

struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age;
    float lifetime;
    float size;
    Color color;
};

enum class ParticleShape { Sphere, Cone, Box };
enum class ParticleStopAction { None, Disable, Destroy };

class ParticleSystem : public Component {
public:
    ParticleSystem();

    // Main
    float duration = 1;  // one emission cycle, seconds
    bool looping = true;
    bool playOnAwake = true;
    FloatRange startLifetime{1};
    FloatRange startSpeed{2};
    FloatRange startSize{0.15f};
    Color startColor = Color::White();
    // The colour a particle fades to over its life (multiplies startColor).
    Color endColor{1, 1, 1, 0};
    float sizeAtEnd = 1;  // size factor at the end of life
    Vec3 gravity{0, 0, 0};
    int maxParticles = 500;
    bool worldSpace = true;
    ParticleStopAction stopAction = ParticleStopAction::None;

    // Emission
    float rateOverTime = 10;  // particles per second
    std::vector<ParticleBurst> bursts;

    // Shape
    ParticleShape shape = ParticleShape::Sphere;
    float radius = 0.3f;
    float coneAngle = 25;  // degrees around the object's +z
    Vec3 boxSize{1, 1, 1};

    // Drawn with the particle shader; "baseMap" is the sprite (a soft dot when none).
    std::shared_ptr<Material> material;

    void Play();
    // Stops emitting; particles alive finish their life unless `clear`.
    void Stop(bool clear = false);
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && !stoppedEmitting_; }
    // Playing, or particles still alive.
    bool IsAlive() const { return playing_ || alive_ > 0; }
    int particleCount() const { return alive_; }
    const Particle* particles() const { return pool_.data(); }
    float time() const { return cycleTime_; }
    void Seed(uint64_t seed) { rng_ = seed ? seed : 1; }

    // Particle positions are in world space when worldSpace, else relative to the object.
    void Simulate(float dt);

    void OnCreate() override;
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    float Rand01();
    float RandRange(const FloatRange& r) { return r.min + (r.max - r.min) * Rand01(); }
    void Spawn();
    void EnsurePool();

    std::vector<Particle> pool_;
    int alive_ = 0;
    bool playing_ = false;
    bool stoppedEmitting_ = false;
    float cycleTime_ = 0;
    float emitDebt_ = 0;
    uint64_t rng_;
    bool finished_ = false;
};

}  // namespace engine
