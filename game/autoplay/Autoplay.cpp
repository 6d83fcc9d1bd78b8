#include "game/autoplay/Autoplay.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "game/audio/MyMusicController.h"
#include "game/player/CharacetMoviment.h"
#include "game/track/MyNote.h"
#include "game/track/SpawnNotes.h"
#include "game/values/GameVariables.h"

namespace {

// How far ahead the autoplay looks: beyond two seconds of travel nothing can change
// what it does this frame.
constexpr float kLookAheadSeconds = 2.0f;
// A note counts as caught in a plan once the slide has covered this share of the
// distance between layers: the ball's and the note's volumes then overlap well.
constexpr float kCatchShare = 0.6f;

engine::Collider* LiveCollider(const engine::Object& o) {
    auto* c = o.GetComponent<engine::Collider>();
    return c && c->isActiveAndEnabled() ? c : nullptr;
}

}  // namespace

// ---- Autoplay -------------------------------------------------------------------------

void Autoplay::OnStart() {
    if (!ball) ball = scene().FindObjectOfType<CharacetMoviment>();
    if (!spawner) spawner = scene().FindObjectOfType<SpawnNotes>();
    items_.reserve(256);
    seen_.reserve(256);
    seenNext_.reserve(256);
}

void Autoplay::OnUpdate() {
    if (!ball || !spawner || engine::Time::deltaTime <= 0) return;
    if (ball->isChangingLayer || !ball->canChangeLayers) return;
    if (engine::Time::frameCount <= lastPressFrame_) return;  // the last press is not consumed yet
    int dir = Decide();
    if (dir == 0) return;
    lastPressFrame_ = engine::Time::frameCount + 1;
    engine::Input::Script().ButtonPress(lastPressFrame_, dir > 0 ? "LayerUp" : "LayerDown");
    (dir > 0 ? pressesUp : pressesDown)++;
}

float Autoplay::PlannedZ(const Plan& plan, int k) const {
    if (plan.dir == 0 || plan.moves == 0) return z0_;
    const float change = std::max(ball->changeLayerTime, 1e-4f);
    // Pressed for the next frame, the slide's first position reaches the body in the
    // physics step of the frame after that.
    const int m = k - 2 - plan.delay;
    if (m <= 0) return z0_;
    const float z1 = GameVariables::GetLayerPos(ball->layer + plan.dir);
    const float u1 = static_cast<float>(m) * dt_ / change;
    if (u1 < 1) return engine::mathf::LerpUnclamped(z0_, z1, engine::mathf::Smootherstep(u1));
    if (plan.moves == 1) return z1;
    // The second press goes in once the ball reports the first change over.
    const int m2 = m - changeFrames_ - 3;
    if (m2 <= 0) return z1;
    const float z2 = GameVariables::GetLayerPos(ball->layer + 2 * plan.dir);
    const float u2 = static_cast<float>(m2) * dt_ / change;
    return u2 >= 1 ? z2 : engine::mathf::LerpUnclamped(z1, z2, engine::mathf::Smootherstep(u2));
}

int Autoplay::FirstCollision(const Plan& plan, int frames) const {
    const float reach = radius_ + margin;
    for (int k = 1; k <= frames; ++k) {
        const float x = x_ + step_ * static_cast<float>(k);
        const float z = PlannedZ(plan, k);
        for (const Item& it : items_) {
            if (it.note) continue;
            if (x + reach > it.xMin && x - reach < it.xMax && z + reach > it.zMin && z - reach < it.zMax) return k;
        }
    }
    return frames + 1;
}

int Autoplay::Decide() {
    dt_ = engine::Time::deltaTime;
    step_ = ball->CurrentSpeedX() * dt_;
    if (step_ <= 0) return 0;
    const int layer = ball->layer;
    const engine::Vec3 pos = ball->transform().position();
    x_ = pos.x;
    z0_ = GameVariables::GetLayerPos(layer);
    if (auto* c = LiveCollider(ball->gameObject())) {
        auto b = c->bounds();
        radius_ = std::max(0.01f, (b.max.x - b.min.x) * 0.5f);
    }
    changeFrames_ = std::max(1, static_cast<int>(std::ceil(ball->changeLayerTime / dt_)));

    // What stands ahead. The spawner's children keep the order they were placed in
    // (the order of their x), new ones are only ever added at the end and none of them
    // moves, so each is looked at once, the first time it shows up.
    items_.clear();
    seenNext_.clear();
    const float horizon = x_ + step_ / dt_ * kLookAheadSeconds;
    const float behind = x_ - radius_ - margin;
    size_t k = 0;
    for (engine::Transform* child : spawner->transform().children()) {
        engine::Object* o = &child->gameObject();
        while (k < seen_.size() && !seen_[k].object) ++k;  // removed since the last frame
        if (k < seen_.size() && seen_[k].object.get() == o) {
            seenNext_.push_back(std::move(seen_[k++]));
        } else {
            Seen fresh{o, nullptr, nullptr, {}, false};
            const bool obstacle = o->CompareTag("Obstacule");
            fresh.note = obstacle ? nullptr : o->GetComponent<MyNote>();
            fresh.collider = o->GetComponent<engine::Collider>();
            if (fresh.collider && (obstacle || fresh.note)) {
                auto b = fresh.collider->bounds();
                fresh.item = {b.min.x,
                              b.max.x,
                              b.min.z,
                              b.max.z,
                              (b.min.x + b.max.x) * 0.5f,
                              (b.min.z + b.max.z) * 0.5f,
                              fresh.note ? fresh.note->layer : 0,
                              fresh.note != nullptr};
                fresh.track = true;
            }
            seenNext_.push_back(std::move(fresh));
        }
        const Seen& e = seenNext_.back();
        if (!e.track || o->IsBeingRemoved() || !e.collider->isActiveAndEnabled()) continue;
        if (e.note && e.note->_destroyed) continue;
        if (e.item.xMax < behind) continue;
        if (e.item.xMin > horizon) break;
        items_.push_back(e.item);
    }
    // What lies past the horizon was not reached this frame; keep it for the next.
    for (; k < seen_.size(); ++k)
        if (seen_[k].object) seenNext_.push_back(std::move(seen_[k]));
    std::swap(seen_, seenNext_);

    // The next note that can still be caught.
    const Item* next = nullptr;
    for (const Item& it : items_) {
        if (!it.note || it.x <= x_) continue;
        if (next && next->x <= it.x) continue;
        const int moves = std::abs(it.layer - layer);
        const float framesLeft = (it.x - x_) / step_;
        const float framesNeeded =
            moves == 0 ? 0.0f : static_cast<float>((moves - 1) * (changeFrames_ + 3) + 2) + kCatchShare * changeFrames_;
        if (framesLeft < framesNeeded) continue;
        next = &it;
    }
    const int want = next ? next->layer : layer;

    // Every plan is judged over the time two changes take and a little more, so an
    // obstacle is seen while the ball can still get out of its way from any lane.
    const int frames = 2 * (changeFrames_ + 3) + 8;
    auto valid = [&](const Plan& p) { return layer + p.dir * p.moves >= 1 && layer + p.dir * p.moves <= 3; };
    auto safe = [&](const Plan& p) { return valid(p) && FirstCollision(p, frames) > frames; };
    const bool stayOk = safe({0, 0, 0});

    if (want != layer) {
        const int dir = want > layer ? 1 : -1;
        const int moves = std::abs(want - layer);
        if (safe({dir, moves, 0})) return dir;            // the whole way to the note is clear
        if (moves == 2 && safe({dir, 1, 0})) return dir;  // one lane closer is
        if (stayOk) return 0;                             // hold the change until its way is clear
    } else if (stayOk) {
        return 0;
    }

    // Staying runs into an obstacle: leave as late as a way out stays open, so the notes
    // of this lane before the obstacle are still caught. Towards the note (or the
    // middle) first, one change before two.
    const int toward = want != layer ? (want > layer ? 1 : -1) : (layer == 1 ? 1 : -1);
    const Plan ways[4] = {{toward, 1, 0}, {-toward, 1, 0}, {toward, 2, 0}, {-toward, 2, 0}};
    for (Plan p : ways) {
        p.delay = 1;
        if (safe(p)) return 0;
    }
    for (const Plan& p : ways)
        if (safe(p)) return p.dir;
    // No way is clear: take the one that meets its obstacle last.
    int best = 0, bestFrame = FirstCollision({0, 0, 0}, frames);
    for (const Plan& p : ways)
        if (valid(p))
            if (int f = FirstCollision(p, frames); f > bestFrame) best = p.dir, bestFrame = f;
    return best;
}

// ---- NoteSyncMeter ----------------------------------------------------------------------

double NoteSyncMeter::AbsErrorPercentileMs(double q) const {
    if (absErrorsMs.empty()) return 0;
    std::vector<double> sorted = absErrorsMs;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

void NoteSyncMeter::OnStart() {
    if (!ball)
        if (auto* b = scene().FindObjectOfType<CharacetMoviment>()) ball = &b->gameObject();
    if (!spawner) spawner = scene().FindObjectOfType<SpawnNotes>();
    if (!music) music = scene().FindObjectOfType<MyMusicController>();
    pending_.reserve(64);
    absErrorsMs.reserve(1024);  // a hard chart's notes and more, so the run does not allocate for them
}

void NoteSyncMeter::OnUpdate() {
    if (!ball || !spawner || !music) return;
    // The note the spawner placed this frame: the newest note among its children.
    while (seenNotes_ < spawner->_qualNotaEsta) {
        const int index = seenNotes_++;
        if (index >= static_cast<int>(spawner->allNotesTime.size())) break;
        const auto& children = spawner->transform().children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if ((*it)->gameObject().GetComponent<MyNote>()) {
                pending_.push_back({(*it)->position().x, spawner->allNotesTime[index]});
                break;
            }
        }
    }

    const float x = ball->transform().position().x;
    const float clock = music->GetTime();
    const double real = engine::Time::realtimeSinceStartup;
    if (havePrev_) {
        for (Pending& p : pending_) {
            if (p.crossed < 0 && prevX_ < p.x && p.x <= x)
                p.crossed = prevReal_ + (real - prevReal_) * (static_cast<double>(p.x) - prevX_) /
                                            (static_cast<double>(x) - prevX_);
            if (p.sounded < 0 && prevClock_ < p.time && p.time <= clock)
                p.sounded = prevReal_ + (real - prevReal_) * (static_cast<double>(p.time) - prevClock_) /
                                            (static_cast<double>(clock) - prevClock_);
            if (p.crossed >= 0 && p.sounded >= 0) {
                const double err = (p.crossed - p.sounded) * 1000.0;
                ++measured;
                sumErrorMs += err;
                sumAbsErrorMs += std::fabs(err);
                absErrorsMs.push_back(std::fabs(err));
                maxAbsErrorMs = std::max(maxAbsErrorMs, std::fabs(err));
            }
        }
        std::erase_if(pending_, [](const Pending& p) { return p.crossed >= 0 && p.sounded >= 0; });
    }
    havePrev_ = true;
    prevX_ = x;
    prevClock_ = clock;
    prevReal_ = real;
}
