/*
 * Runs a pool of particles on the CPU: emits them by rate and by timed bursts, ages and moves
 * them, and ends the effect. Play opens a cycle, OnUpdate drives Simulate each frame, and both
 * reach Spawn through Emit. The first alive_ entries of pool_ are the live particles, which
 * RenderFrame reads to build its points. Stop only ends emission; the system finishes in Simulate
 * once the last particle has died.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/render/RenderWorld.h"

namespace engine {

namespace {
// Gives each system its own random stream. The step is odd, so the counter passes through every
// 64-bit value before one repeats, and systems built in the same order get the same seeds on each
// run.
uint64_t NextSeed() {
    static uint64_t counter = 0x9E3779B97F4A7C15ull;
    counter += 0x9E3779B97F4A7C15ull;
    return counter;
}
}  // namespace

ParticleSystem::ParticleSystem() : rng_(NextSeed()) {}

float ParticleSystem::Rand01() {
    // xorshift64*: plenty for sparks.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    // Keeps the top 24 bits and divides by 2^24. A float holds 24 bits exactly, so the result can
    // be 0 but never rounds up to 1.
    return float((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1ull << 24);
}

// Follows changes to maxParticles, with a negative value counting as 0. Shrinking drops the
// particles past the new end, so alive_ must come down with it.
void ParticleSystem::EnsurePool() {
    size_t want = size_t(std::max(0, maxParticles));
    if (pool_.size() != want) {
        pool_.resize(want);
        alive_ = std::min(alive_, int(want));
    }
}

void ParticleSystem::OnCreate() { EnsurePool(); }

// On the first frame rather than at creation, so settings made right after adding the
// component (bursts, rates) are in place when the first burst fires.
void ParticleSystem::OnStart() {
    if (playOnAwake) Play();
}

void ParticleSystem::OnEnable() { scene().System<RenderWorld>().Add(this); }
void ParticleSystem::OnDisable() { scene().System<RenderWorld>().Remove(this); }

void ParticleSystem::Play() {
    EnsurePool();
    // A system that is already playing and emitting keeps its cycle. Time-0 bursts have to fire
    // here because Simulate looks for times strictly after the previous cycle time, which starts
    // at 0.
    if (!playing_ || stoppedEmitting_) {
        cycleTime_ = 0;
        emitDebt_ = 0;
        // Bursts at time 0 fire now.
        for (const ParticleBurst& b : bursts)
            if (b.time <= 0) Emit(b.count);
    }
    playing_ = true;
    stoppedEmitting_ = false;
    finished_ = false;
}

// Leaves playing_ set, so Simulate keeps moving the live particles and still reaches the stop
// action.
void ParticleSystem::Stop(bool clear) {
    stoppedEmitting_ = true;
    if (clear) Clear();
}

void ParticleSystem::Clear() { alive_ = 0; }

void ParticleSystem::Emit(int count) {
    EnsurePool();
    for (int i = 0; i < count; ++i) Spawn();
}

void ParticleSystem::Spawn() {
    if (alive_ >= int(pool_.size())) return;  // full: the pool never grows here
    Particle& p = pool_[alive_++];
    Vec3 dir;
    Vec3 local;
    switch (shape) {
        case ParticleShape::Sphere: {
            float z = Rand01() * 2 - 1, a = Rand01() * 2 * kPi, r = std::sqrt(std::max(0.0f, 1 - z * z));
            dir = {r * std::cos(a), r * std::sin(a), z};
            // The cube root fills the ball evenly: half the radius holds an eighth of the volume,
            // and cbrt(u) is below 0.5 for an eighth of the draws.
            local = dir * (radius * std::cbrt(Rand01()));
            break;
        }
        case ParticleShape::Cone: {
            float spread = std::tan(coneAngle * kDeg2Rad) * Rand01();
            float a = Rand01() * 2 * kPi;
            dir = Vec3{std::cos(a) * spread, std::sin(a) * spread, 1}.Normalized();
            // The square root spreads starts evenly over the disc. Reusing angle a makes each
            // particle lean outwards from where it starts.
            float rr = radius * std::sqrt(Rand01());
            local = {std::cos(a) * rr, std::sin(a) * rr, 0};
            break;
        }
        case ParticleShape::Box: {
            local = {(Rand01() - 0.5f) * boxSize.x, (Rand01() - 0.5f) * boxSize.y, (Rand01() - 0.5f) * boxSize.z};
            dir = {0, 0, 1};
            break;
        }
    }
    Vec3 velocity = dir * RandRange(startSpeed);
    if (worldSpace) {
        const Transform& t = transform();
        Quat q = t.rotation();
        // Scale stretches the emitting shape but not the speed. In local space nothing is
        // transformed here; RenderFrame applies the object's matrix when drawing.
        p.position = t.position() + q * Vec3::Scale(local, t.lossyScale());
        p.velocity = q * velocity;
    } else {
        p.position = local;
        p.velocity = velocity;
    }
    p.age = 0;
    // The floor keeps lifetime above zero, since RenderFrame divides age by it.
    p.lifetime = std::max(0.01f, RandRange(startLifetime));
    p.size = RandRange(startSize);
    p.color = startColor;
}

void ParticleSystem::OnUpdate() { Simulate(Time::deltaTime); }

void ParticleSystem::Simulate(float dt) {
    if (dt < 0) dt = 0;
    // Age and move what lives; the dead swap with the last so the live ones stay packed.
    for (int i = 0; i < alive_;) {
        Particle& p = pool_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The particle moved into slot i has not been stepped yet, so i stays put and the loop
            // handles it next.
            p = pool_[--alive_];
            continue;
        }
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }
    if (playing_ && !stoppedEmitting_) {
        float before = cycleTime_;
        cycleTime_ += dt;
        for (const ParticleBurst& b : bursts)
            if (b.time > before && b.time <= cycleTime_) Emit(b.count);
        // The fraction carries over between frames: 50 per second at dt 0.25 gives 12.5, so 12
        // spawn and 0.5 stays; the next frame reaches 13.
        emitDebt_ += std::max(0.0f, rateOverTime) * dt;
        int n = int(emitDebt_);
        emitDebt_ -= float(n);
        Emit(n);
        if (cycleTime_ >= duration) {
            if (looping && duration > 0) {
                // Keeps the overshoot: with duration 2, a time of 2.5 becomes 0.5. Bursts up to
                // 0.5 then fire here, because the next step only looks past 0.5.
                cycleTime_ = std::fmod(cycleTime_, duration);
                for (const ParticleBurst& b : bursts)
                    if (b.time <= cycleTime_) Emit(b.count);
            } else {
                stoppedEmitting_ = true;
            }
        }
    }
    // Clearing playing_ makes the stop action run once per Play.
    if (stoppedEmitting_ && alive_ == 0 && playing_) {
        playing_ = false;
        if (!finished_) {
            finished_ = true;
            if (stopAction == ParticleStopAction::Destroy)
                scene().Destroy(&gameObject());
            else if (stopAction == ParticleStopAction::Disable)
                gameObject().SetActive(false);
        }
    }
}

}  // namespace engine
