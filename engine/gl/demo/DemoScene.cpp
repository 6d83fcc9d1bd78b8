/*
 * Fills a scene with a fixed test picture from a handful of options and hands back pointers to the
 * parts a test or benchmark wants to reach. Everything is placed once, in a single pass;
 * afterwards the only code here that still runs is the ball's component, which moves the ball and
 * then places the camera from it. The camera is therefore created before that component is given
 * its target, and both use the same offset from the layout constants.
 */
#include "DemoScene.h"

#include "engine/core/Random.h"
#include "engine/core/Time.h"

using namespace engine;

namespace demo {

namespace {

// Runs the ball along +x and keeps the camera at its offset (x and y of the ball,
// the offset's own z), as the game's camera does.
class DemoRunner : public Component {
public:
    // Units per second: at a deltaTime of 1/60 s the ball advances 0.12 units a frame.
    float speed = 7.2f;
    Transform* camera = nullptr;
    Vec3 offset;
    bool moving = false;

    void OnUpdate() override {
        if (moving) transform().Translate({speed * Time::deltaTime, 0, 0});
    }
    // The camera is placed in the late step so that it uses the ball's position after the move in
    // OnUpdate; placed earlier it could trail a frame behind.
    void OnLateUpdate() override {
        // Null between AddComponent and the assignment in BuildDemoScene.
        if (!camera) return;
        Vec3 p = transform().position();
        camera->SetPosition(Vec3{p.x, p.y, 0} + offset);
    }
};

std::shared_ptr<Material> Unlit(const char* name, Color c) {
    auto m = std::make_shared<Material>(name, ShaderKind::Unlit);
    m->color(c);
    return m;
}

}  // namespace

// The handles are plain pointers into objects the scene holds, so they are good only while those
// objects live; corridorMaterial alone shares ownership. post and cameraParticles stay null when
// their options are off.
DemoHandles BuildDemoScene(Scene& scene, const DemoOptions& o) {
    DemoHandles h;
    using L = DemoLayout;

    Object& settings = scene.CreateObject("Render Settings");
    auto& rs = settings.AddComponent<RenderSettings>();
    rs.fog = true;
    rs.fogColor = {0.3f, 0.12f, 0.45f, 1};
    rs.fogStartDistance = 45;
    rs.fogEndDistance = 140;
    rs.ambientLight = {0.5f, 0.5f, 0.55f, 1};
    Object& sun = scene.CreateObject("Light");
    sun.transform().SetEulerAngles({50, 30, 0});
    sun.AddComponent<Light>();

    // Lanes and corridor lines.
    auto laneMesh = meshes::LaneStrip(300, L::kLaneWidth);
    for (int i = 0; i < 3; ++i) {
        Object& lane = scene.CreateObject("Lane " + std::to_string(i + 1));
        lane.transform().SetPosition({-50, L::kLaneY, L::kLaneZ[i]});
        lane.AddComponent<MeshRenderer>(laneMesh, Unlit("Lane", L::kLaneColor[i]));
    }
    // One material serves all four lines, so a change through the handle recolours them together.
    h.corridorMaterial = Unlit("Corridor", Color::Black());
    h.corridorMaterial->SetColor(Material::kEmissionColor, {0.1f, 0.1f, 0.1f, 1});
    auto lineMesh = meshes::CorridorLine(300, 0.12f);
    // Lanes are 2.5 apart and 2.3 wide, so 1.25 and -1.25 fall in the gaps between them, and 3.75
    // and -3.75 just beyond the outer edges.
    for (float z : {3.75f, 1.25f, -1.25f, -3.75f}) {
        Object& line = scene.CreateObject("Corridor line");
        line.transform().SetPosition({-50, L::kLaneY + 0.02f, z});
        line.AddComponent<MeshRenderer>(lineMesh, h.corridorMaterial);
    }

    // The ball with its trail.
    int layer = std::clamp(o.ballLayer, 1, 3);
    Object& ball = scene.CreateObject("Ball");
    ball.tag = "Player";
    ball.transform().SetPosition({0, L::kBallY, L::kLaneZ[layer - 1]});
    auto ballMat = std::make_shared<Material>("Ball", ShaderKind::Lit);
    ballMat->color(L::kBallColor);
    ballMat->SetColor(Material::kEmissionColor, {0.35f, 0.35f, 0.35f, 1});
    ball.AddComponent<MeshRenderer>(meshes::Sphere(0.5f), ballMat);
    auto& trail = ball.AddComponent<TrailRenderer>();
    trail.time = 0.75f;
    trail.startWidth = 0.9f;
    trail.endWidth = 0;
    trail.startColor = {1, 1, 1, 0.9f};
    trail.endColor = {0.6f, 0.3f, 1, 0};
    trail.sharedMaterial = std::make_shared<Material>("Trail", ShaderKind::Particle);
    trail.sharedMaterial->blend = BlendMode::Alpha;
    h.trail = &trail;
    h.ball = &ball;

    // Camera: behind the ball, looking down the track.
    Object& camObj = scene.CreateObject("Main Camera");
    camObj.transform().SetEulerAngles({14, 90, 0});
    // The ball's z is left out, as in DemoRunner, so every layer starts the camera at {-6.5,
    // -2.75, 0} and the first follow step causes no jump.
    camObj.transform().SetPosition(Vec3{0, L::kBallY, 0} + L::kCameraOffset);
    auto& cam = camObj.AddComponent<Camera>();
    cam.fieldOfView = 60;
    cam.backgroundTexture = Texture::Gradient(L::kSkyBottom, L::kSkyTop);
    h.camera = &cam;
    auto& anim = camObj.AddComponent<Animator>();
    anim.AddClip("zoom", clips::CameraZoom());
    anim.AddClip("col", clips::CameraCol());
    h.cameraAnimator = &anim;

    auto& runner = ball.AddComponent<DemoRunner>();
    runner.camera = &camObj.transform();
    runner.offset = L::kCameraOffset;
    runner.moving = o.moving;

    if (o.particles) {
        // A child of the camera, so the emitter travels with it, 12 units along its local z.
        Object& sparks = scene.CreateObject("Camera particles", &camObj.transform());
        sparks.transform().SetLocalPosition({0, 0, 12});
        auto& ps = sparks.AddComponent<ParticleSystem>();
        ps.rateOverTime = 120;
        ps.startLifetime = {0.8f, 1.6f};
        ps.startSpeed = {0.5f, 2.0f};
        ps.startSize = {0.08f, 0.2f};
        ps.radius = 6;
        ps.startColor = {0.8f, 0.6f, 1, 0.8f};
        // Room to spare: 120 a second living at most 1.6 s is about 192 at once.
        ps.maxParticles = 400;
        h.cameraParticles = &ps;
    }

    // Notes and spikes ahead of the ball, like a dense stretch of a hard chart.
    if (o.notes > 0 || o.spikes > 0) {
        auto shapes = meshes::NoteShapes();
        // Materials and meshes are made once and shared by all the objects, which lets the
        // renderer draw them in instanced batches.
        std::shared_ptr<Material> laneMats[3];
        for (int i = 0; i < 3; ++i) {
            laneMats[i] = std::make_shared<Material>("Note lane", ShaderKind::Lit);
            laneMats[i]->color(L::kLaneColor[i]);
            laneMats[i]->SetColor(Material::kEmissionColor, L::kLaneColor[i] * 0.25f);
        }
        auto spikeMesh = meshes::Spikes(3, 0.7f, 1.0f);
        auto spikeMat = std::make_shared<Material>("Spikes", ShaderKind::Lit);
        spikeMat->color({0.85f, 0.85f, 0.9f, 1});
        for (int i = 0; i < o.notes + o.spikes; ++i) {
            bool spike = i >= o.notes;
            // Indexes both kLaneZ and laneMats, so it must stay within 0 to 2.
            int lane = Random::Range(0, 3);
            // Spreads the objects evenly from x = 4 to just short of 64, notes first. With 10
            // notes and 10 spikes the first spike, i = 10, stands at 4 + 0.5 * 60 = 34.
            float x = 4 + (float(i) / float(o.notes + o.spikes)) * 60.0f;
            Object& n = scene.CreateObject(spike ? "Spike" : "Note");
            if (spike) {
                n.transform().SetPosition({x, L::kLaneY, L::kLaneZ[lane]});
                n.AddComponent<MeshRenderer>(spikeMesh, spikeMat);
            } else {
                n.transform().SetPosition({x, -6.0f, L::kLaneZ[lane]});
                n.transform().SetEulerAngles({float(Random::Range(331, 361)), -90, float(Random::Range(-10, 10))});
                n.transform().SetLocalScale({0.8f, 0.8f, 0.8f});
                // A shape number past the end wraps round: 7 with five shapes would take number 2.
                // A negative one picks at random for each note.
                n.AddComponent<MeshRenderer>(
                    o.noteShape >= 0 ? shapes[size_t(o.noteShape) % shapes.size()] : Random::Pick(shapes),
                    laneMats[lane]);
            }
        }
    }

    if (o.postProcessing) {
        Object& volume = scene.CreateObject("Post-processing");
        h.post = &volume.AddComponent<PostProcessVolume>();
    }
    return h;
}

}  // namespace demo
