// The renderer's own test scene: a sky gradient, three coloured lanes with corridor
// lines, a lit ball with its trail running along +x, a following camera with the
// "zoom" and "col" clips, and, on request, a field of notes and spikes to load the
// renderer like a hard chart does. Used by the window tests, the benchmark and the
// demo program; the game's own scenes are built elsewhere.
#pragma once
#include <memory>

#include "engine/core/Scene.h"
#include "engine/render/Render.h"

namespace demo {

struct DemoOptions {
    int notes = 0;        // note objects laid out ahead of the ball
    int spikes = 0;       // spike obstacles among them
    bool moving = false;  // the ball runs (and the camera follows); else all stands still
    bool postProcessing = true;
    bool particles = true;
    int ballLayer = 2;   // 1 (z 2.5), 2 (z 0) or 3 (z -2.5)
    int noteShape = -1;  // index into meshes::NoteShapes(); -1 picks at random
};

// Where things stand, for tests that sample the picture.
struct DemoLayout {
    static constexpr float kBallY = -6.15f;
    static constexpr float kLaneY = -6.65f;
    static constexpr float kLaneZ[3] = {2.5f, 0.0f, -2.5f};
    static constexpr float kLaneWidth = 2.3f;
    static constexpr engine::Color kLaneColor[3] = {
        {0.95f, 0.2f, 0.55f, 1}, {0.15f, 0.75f, 0.95f, 1}, {0.95f, 0.8f, 0.15f, 1}};
    static constexpr engine::Color kSkyBottom{0.08f, 0.04f, 0.25f, 1};
    static constexpr engine::Color kSkyTop{0.55f, 0.2f, 0.75f, 1};
    static constexpr engine::Color kBallColor{1.0f, 1.0f, 1.0f, 1};
    static constexpr engine::Vec3 kCameraOffset{-6.5f, 3.4f, 0};
};

struct DemoHandles {
    engine::Object* ball = nullptr;
    engine::Camera* camera = nullptr;
    engine::Animator* cameraAnimator = nullptr;
    engine::TrailRenderer* trail = nullptr;
    engine::PostProcessVolume* post = nullptr;
    engine::ParticleSystem* cameraParticles = nullptr;
    std::shared_ptr<engine::Material> corridorMaterial;
};

DemoHandles BuildDemoScene(engine::Scene& scene, const DemoOptions& options);

}  // namespace demo
