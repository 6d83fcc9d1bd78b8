// The render components in a running scene: animator clips, particles, trails, and
// what a frame would draw (batches, culling, screen effects).
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

class RenderComponents : public SceneFixture {
protected:
    Camera& MakeCamera(Vec3 at = {0, 0, 0}) {
        Object& o = scene().CreateObject("Main Camera");
        o.transform().SetPosition(at);
        o.transform().SetEulerAngles({0, 90, 0});  // looking along +x
        return o.AddComponent<Camera>();
    }
};

}  // namespace

TEST_F(RenderComponents, CameraClipsPlayOnTriggerAndEndAtTheFollowPosition) {
    Camera& cam = MakeCamera({5, 1, 0});
    auto& anim = cam.gameObject().AddComponent<Animator>();
    anim.AddClip("zoom", clips::CameraZoom());
    anim.AddClip("col", clips::CameraCol());
    Step();
    EXPECT_EQ(cam.ViewPosition(), Vec3(5, 1, 0));

    for (const char* trigger : {"zoom", "col"}) {
        anim.SetTrigger(trigger);
        Step();  // the clip starts at the animator's next update
        EXPECT_EQ(anim.currentClip(), trigger);
        Step(6);  // 0.1 s in: the camera is off its follow position
        EXPECT_GT((cam.ViewPosition() - Vec3(5, 1, 0)).Length() + std::abs(cam.ViewFieldOfView() - 60), 0.05f);
        // Meanwhile the follow keeps moving the camera; the clip rides on top of it.
        cam.transform().SetPosition({6, 1, 0});
        Step(40);
        EXPECT_FALSE(anim.isPlaying());
        EXPECT_EQ(cam.ViewPosition(), Vec3(6, 1, 0));
        EXPECT_FLOAT_EQ(cam.ViewFieldOfView(), 60);
        EXPECT_EQ(cam.ViewRotation(), cam.transform().rotation());
        cam.transform().SetPosition({5, 1, 0});
    }
}

TEST_F(RenderComponents, AnimatorRestartsEventsAndUnknownTriggers) {
    Object& panel = scene().CreateObject("mensagem p jogador - EVENT");
    auto& anim = panel.AddComponent<Animator>();
    anim.restPose.opacity = 0;  // hidden between shows
    anim.AddClip("show", clips::PanelShow().Event(0.5f, "half"));
    std::vector<std::string> events;
    anim.onAnimationEvent.AddListener([&](const std::string& e) { events.push_back(e); });
    Step();
    EXPECT_EQ(anim.pose().opacity, 0);
    anim.SetTrigger("show");
    Step(20);
    EXPECT_GT(anim.pose().opacity, 0.9f);
    float t = anim.playTime();
    anim.SetTrigger("show");  // a second prize restarts the clip from its beginning
    Step();
    EXPECT_LT(anim.playTime(), t);
    Step(200);
    EXPECT_FALSE(anim.isPlaying());
    EXPECT_EQ(anim.pose().opacity, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"half"}));  // the restart came before 0.5 s

    LogCapture log;
    anim.SetTrigger("nope");
    anim.SetTrigger("nope");
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.Contains("nope"));
}

TEST_F(RenderComponents, AnimatorStandsStillWhileFrameTimeIsStopped) {
    auto& anim = scene().CreateObject("cam").AddComponent<Animator>();
    anim.AddClip("zoom", clips::CameraZoom());
    anim.SetTrigger("zoom");
    Step(3);
    float t = anim.playTime();
    Time::timeScale = 0;
    Step(30);
    EXPECT_EQ(anim.playTime(), t);
    Time::timeScale = 1;
}

TEST_F(RenderComponents, ParticlesFollowRateBurstsLifetimeAndPoolSize) {
    auto& ps = scene().CreateObject("sparks").AddComponent<ParticleSystem>();
    ps.rateOverTime = 100;
    ps.startLifetime = 0.5f;
    ps.duration = 10;
    ps.bursts = {{0, 30}, {0.25f, 5}};
    ps.maxParticles = 1000;
    Step();  // create: playOnAwake fires the time-0 burst
    int afterStart = ps.particleCount();
    EXPECT_GE(afterStart, 30);
    EXPECT_LE(afterStart, 32);
    Step(14, 0.02f);  // 0.3 s: about 30 from the rate plus the 0.25 s burst
    EXPECT_NEAR(ps.particleCount(), 30 + 5 + 30, 3);
    Step(20, 0.02f);  // the first burst has lived its half second; the later one has not
    EXPECT_NEAR(ps.particleCount(), 50 + 5, 3);

    // Emission follows the music score: a rate of 0 stops new particles.
    ps.rateOverTime = 0;
    Step(30, 0.02f);
    EXPECT_EQ(ps.particleCount(), 0);

    ps.maxParticles = 10;
    ps.Emit(50);
    EXPECT_EQ(ps.particleCount(), 10);
}

TEST_F(RenderComponents, OneShotBurstRemovesItsObjectWhenDone) {
    Object& o = scene().CreateObject("colision particles");
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.looping = false;
    ps.duration = 0.1f;
    ps.rateOverTime = 0;
    ps.bursts = {{0, 20}};
    ps.startLifetime = {0.2f, 0.4f};
    ps.stopAction = ParticleStopAction::Destroy;
    Ref<Object> ref(o);
    Step();
    EXPECT_EQ(ps.particleCount(), 20);
    Step(30);
    EXPECT_FALSE(ref);
}

TEST_F(RenderComponents, TrailKeepsItsLengthInSecondsClearsAndFreezesWhenPaused) {
    Object& ball = scene().CreateObject("Ball");
    auto& trail = ball.AddComponent<TrailRenderer>();
    trail.time = 0.5f;
    trail.minVertexDistance = 0.05f;
    trail.startColor = {1, 0, 0, 1};
    trail.endColor = {0, 0, 1, 0};
    for (int i = 0; i < 120; ++i) {
        ball.transform().Translate({0.1f, 0, 0});  // 6 units a second
        Step();
    }
    // Only the last half second of points remain: about 3 units of track.
    float length = trail.GetPosition(trail.positionCount() - 1).x - trail.GetPosition(0).x;
    EXPECT_NEAR(length, 3.0f, 0.25f);

    std::vector<TrailVertex> strip;
    int n = trail.BuildStrip({0, 10, 0}, strip);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n % 6, 0);
    // The head carries the start colour, the tail fades towards the end colour.
    Color head = UnpackRgba(strip.front().color);
    EXPECT_GT(head.r, 0.9f);
    Color tail = UnpackRgba(strip.back().color);
    EXPECT_LT(tail.a, 0.2f);

    Time::timeScale = 0;
    int before = trail.positionCount();
    Step(60);
    EXPECT_EQ(trail.positionCount(), before);
    Time::timeScale = 1;

    trail.Clear();
    EXPECT_EQ(trail.positionCount(), 0);
    strip.clear();
    EXPECT_EQ(trail.BuildStrip({0, 10, 0}, strip), 0);
}

TEST_F(RenderComponents, FrameBatchesByMeshAndMaterialKindAndCullsWhatIsBehind) {
    Camera& cam = MakeCamera();
    auto gem = meshes::NoteGem();
    auto star = meshes::NoteStar();
    auto lane = std::make_shared<Material>("lane", ShaderKind::Lit);
    lane->color({1, 0, 0, 1});
    std::vector<MeshRenderer*> notes;
    for (int i = 0; i < 6; ++i) {
        Object& n = scene().CreateObject("Note");
        n.transform().SetPosition({10.0f + i, 0, 0});
        notes.push_back(&n.AddComponent<MeshRenderer>(i < 4 ? gem : star, lane));
    }
    Object& behind = scene().CreateObject("Behind");
    behind.transform().SetPosition({-20, 0, 0});
    behind.AddComponent<MeshRenderer>(gem, lane);
    // One note with its own colour: a per-object copy still batches with the others.
    notes[0]->material().color({0, 1, 0, 1});
    EXPECT_EQ(lane->color(), Color(1, 0, 0, 1));
    Step();

    RenderFrame frame;
    frame.Build(*scene().FindSystem<RenderWorld>(), cam, 1280, 720);
    EXPECT_EQ(frame.objectsDrawn(), 6);
    EXPECT_EQ(frame.objectsCulled(), 1);
    ASSERT_EQ(frame.batches().size(), 2u);
    const MeshBatch* gems = frame.batches()[0]->mesh == gem.get() ? frame.batches()[0] : frame.batches()[1];
    ASSERT_EQ(gems->instances.size(), 4u);
    int green = 0;
    for (const InstanceData& d : gems->instances) green += d.color[1] == 1.0f;
    EXPECT_EQ(green, 1);

    // Hiding an object takes it out of the frame.
    notes[5]->gameObject().SetActive(false);
    frame.Build(*scene().FindSystem<RenderWorld>(), cam, 1280, 720);
    EXPECT_EQ(frame.objectsDrawn(), 5);
}

TEST_F(RenderComponents, EffectsDrawnAlikeShareOneSpriteBatch) {
    Camera& cam = MakeCamera();
    auto glow = std::make_shared<Material>("glow", ShaderKind::Particle);
    glow->blend = BlendMode::Additive;
    auto alpha = std::make_shared<Material>("smoke", ShaderKind::Particle);
    alpha->blend = BlendMode::Alpha;
    std::vector<ParticleSystem*> systems;
    for (auto& m : {glow, glow, alpha, glow}) {
        auto& ps = scene().CreateObject("sparks").AddComponent<ParticleSystem>();
        ps.transform().SetPosition({10, 0, 0});
        ps.rateOverTime = 0;
        ps.startLifetime = 5;
        ps.material = m;
        systems.push_back(&ps);
    }
    Step();
    for (ParticleSystem* ps : systems) ps->Emit(3);
    RenderFrame frame;
    frame.Build(*scene().FindSystem<RenderWorld>(), cam, 1280, 720);
    // glow + glow, then smoke, then glow again: drawing order is kept.
    ASSERT_EQ(frame.points().size(), 4u * 3);  // one point a particle
    ASSERT_EQ(frame.pointBatches().size(), 3u);
    EXPECT_EQ(frame.pointBatches()[0].count, 2u * 3);
    EXPECT_EQ(frame.pointBatches()[1].blend, BlendMode::Alpha);
    EXPECT_EQ(frame.pointBatches()[2].first, 3u * 3);
}

TEST_F(RenderComponents, AGradientSkyBecomesColourBandsThatMatchItsFiltering) {
    Camera& cam = MakeCamera();
    const Color bottom{0.2f, 0.4f, 0.6f, 1}, top{1, 0.8f, 0, 1};
    cam.backgroundTexture = Texture::Gradient(bottom, top);
    Step();
    RenderFrame frame;
    frame.Build(*scene().FindSystem<RenderWorld>(), cam, 1280, 720);
    const auto& bands = frame.backgroundBands();
    ASSERT_EQ(bands.size(), 3u * 6);  // below the bottom texel's centre, the blend, above the top one's
    // A band vertex at screen height v carries what bilinear filtering reads there.
    auto expected = [&](float v) {
        float t = std::clamp(v * 2 - 0.5f, 0.0f, 1.0f);
        return PackRgba(Color::LerpUnclamped(bottom, top, t));
    };
    for (const TrailVertex& vertex : bands) {
        EXPECT_FLOAT_EQ(vertex.position.z, 1);  // on the far plane, behind everything
        EXPECT_EQ(vertex.color, expected((vertex.position.y + 1) / 2)) << vertex.position.y;
    }
    // Any other picture is drawn as a picture.
    for (auto other : {std::make_shared<Texture>(2, 2), Texture::Gradient(bottom, top)}) {
        if (other->width() == 1) other->filterMode = FilterMode::Point;
        cam.backgroundTexture = other;
        frame.Build(*scene().FindSystem<RenderWorld>(), cam, 1280, 720);
        EXPECT_TRUE(frame.backgroundBands().empty());
    }
}

TEST_F(RenderComponents, ScreenEffectsFollowTheVolumeBeingSwitched) {
    Camera& cam = MakeCamera();
    auto& volume = scene().CreateObject("Post-processing").AddComponent<PostProcessVolume>();
    Step();
    RenderFrame frame;
    frame.Build(*scene().FindSystem<RenderWorld>(), cam, 640, 360);
    EXPECT_TRUE(frame.post.enabled);
    volume.SetEnabled(false);
    frame.Build(*scene().FindSystem<RenderWorld>(), cam, 640, 360);
    EXPECT_FALSE(frame.post.enabled);
    volume.SetEnabled(true);
    volume.gameObject().SetActive(false);
    frame.Build(*scene().FindSystem<RenderWorld>(), cam, 640, 360);
    EXPECT_FALSE(frame.post.enabled);
}

TEST_F(RenderComponents, CameraProjectsLayersToTheirSideOfTheScreen) {
    Camera& cam = MakeCamera({-6, 2, 0});
    Vec3 left = cam.WorldToScreenPoint({10, 0, 2.5f}, 1280, 720);
    Vec3 mid = cam.WorldToScreenPoint({10, 0, 0}, 1280, 720);
    Vec3 right = cam.WorldToScreenPoint({10, 0, -2.5f}, 1280, 720);
    EXPECT_LT(left.x, mid.x);
    EXPECT_NEAR(mid.x, 640, 0.5f);
    EXPECT_GT(right.x, mid.x);
    EXPECT_GT(mid.y, 360);  // below the centre: the track is lower than the camera
    EXPECT_GT(mid.z, 0);
    EXPECT_LT(cam.WorldToScreenPoint({-20, 0, 0}, 1280, 720).z, 0);  // behind
}

TEST_F(RenderComponents, NarrowScreensWidenTheViewToTheLeastHorizontalFieldOfView) {
    Camera& cam = MakeCamera({-8, 0, 0});
    cam.fieldOfView = 62;
    // The outer lane edges (z +-3.75) eight units ahead of the camera.
    auto edgesOnScreen = [&](int w, int h) {
        const float l = cam.WorldToScreenPoint({0, 0, 3.75f}, w, h).x,
                    r = cam.WorldToScreenPoint({0, 0, -3.75f}, w, h).x;
        return l >= 0 && l <= float(w) && r >= 0 && r <= float(w);
    };
    EXPECT_FALSE(edgesOnScreen(400, 700)) << "without a least width a tall screen cuts the outer lanes";
    cam.minHorizontalFieldOfView = 60;
    for (auto [w, h] : {std::pair{400, 700}, std::pair{1080, 1920}, std::pair{1280, 720}, std::pair{2520, 1080}})
        EXPECT_TRUE(edgesOnScreen(w, h)) << w << "x" << h;
    // Screens wide enough already keep the authored view.
    EXPECT_FLOAT_EQ(cam.ViewFieldOfView(16 / 9.0f), 62);
    EXPECT_FLOAT_EQ(cam.ViewFieldOfView(21 / 9.0f), 62);
    EXPECT_GT(cam.ViewFieldOfView(9 / 16.0f), 62);
}
