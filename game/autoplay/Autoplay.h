// game/autoplay Autoplay and NoteSyncMeter: a player made of code, and a measure of how
// well the track keeps time with the music.
//
// Autoplay drives the ball only as a player would: it looks at what stands on the
// track ahead (the placed notes and obstacles, by their colliders' extents) and asks
// for layer changes through the input layer's scripted source, one named-button press
// ("LayerUp" / "LayerDown") at a time, for the next frame. It heads for the layer of
// the next note it can still reach, holds a change back until its whole slide is
// clear, and, when an obstacle stands in its lane, steps out of the way (one lane or
// two) as late as a way out stays open, so it misses no note it could have caught.
//
// NoteSyncMeter records, for every placed note, the moment the ball's centre crosses
// the note's x and the moment the note sounds (the music clock reaching the note's
// time), both in real seconds and interpolated between frames, and keeps their
// difference: the note's sync error.
//
// Depends on engine/core, engine/input, engine/physics, CharacetMoviment, SpawnNotes,
// MyNote and MyMusicController.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"

namespace engine {
class Collider;
}
class CharacetMoviment;
class MyNote;
class SpawnNotes;
class MyMusicController;

class Autoplay : public engine::Component {
public:
    // Set by the host; the game scene's data then adds an autoplay to the run.
    static inline bool enabled = false;
    static inline engine::Resettable enabledReset{enabled};

    engine::Ref<CharacetMoviment> ball;  // found in the scene when unset
    engine::Ref<SpawnNotes> spawner;     // found in the scene when unset
    // Clearance kept around obstacles beyond their colliders, in track units.
    float margin = 0.15f;

    int pressesUp = 0;
    int pressesDown = 0;

    void OnStart() override;
    void OnUpdate() override;

    // What one frame's look at the track asks for: -1 down (towards layer 1), +1 up
    // (towards layer 3), 0 nothing. Exposed for tests.
    int Decide();

private:
    struct Item {
        float xMin, xMax, zMin, zMax;
        float x, z;
        int layer;
        bool note;
    };
    // A way through the next frames: `moves` changes (0 to 2) in direction `dir`, the
    // first pressed `delay` frames after the next one.
    struct Plan {
        int dir;
        int moves;
        int delay;
    };
    // Ball z `k` frames after a decision, following `plan`.
    float PlannedZ(const Plan& plan, int k) const;
    // The first of the next `frames` frames in which the ball following `plan` would
    // touch an obstacle; frames + 1 when it touches none.
    int FirstCollision(const Plan& plan, int frames) const;

    // What the autoplay has seen on the track, in the spawner's order.
    struct Seen {
        engine::Ref<engine::Object> object;
        MyNote* note;  // none for an obstacle
        engine::Collider* collider;
        Item item;
        bool track;  // a note or an obstacle with a collider
    };
    std::vector<Item> items_;
    std::vector<Seen> seen_, seenNext_;
    int64_t lastPressFrame_ = -1;
    // Per decision: the ball as it stands.
    float x_ = 0, z0_ = 0, radius_ = 0.5f, step_ = 0, dt_ = 1.0f / 60;
    int changeFrames_ = 15;
};

class NoteSyncMeter : public engine::Component {
public:
    // Set by the host; the game scene's data then adds a meter to the run.
    static inline bool enabled = false;
    static inline engine::Resettable enabledReset{enabled};

    engine::Ref<engine::Object> ball;
    engine::Ref<SpawnNotes> spawner;
    engine::Ref<MyMusicController> music;

    // Notes measured so far and their sync errors, milliseconds of real time.
    int measured = 0;
    double sumAbsErrorMs = 0;
    double maxAbsErrorMs = 0;
    double sumErrorMs = 0;            // signed: positive when the ball arrives late
    std::vector<double> absErrorsMs;  // every note's, in the order measured
    double MeanAbsErrorMs() const { return measured ? sumAbsErrorMs / measured : 0; }
    // The error that share `q` (0 to 1) of the notes keep within: the nearest rank of
    // the sorted errors (0.99: the 99th percentile). 0 before any note is measured.
    double AbsErrorPercentileMs(double q) const;

    void OnStart() override;
    void OnUpdate() override;

private:
    struct Pending {
        float x;
        float time;
        double crossed = -1;
        double sounded = -1;
    };
    std::vector<Pending> pending_;
    int seenNotes_ = 0;
    bool havePrev_ = false;
    float prevX_ = 0;
    float prevClock_ = 0;
    double prevReal_ = 0;
};
