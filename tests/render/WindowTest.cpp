// The renderer in a real window under Xvfb: the test scene is drawn and its picture
// sampled to see that the sky, the three lanes and the ball are where they belong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <sys/wait.h>

#include <SDL2/SDL.h>

#include "DemoScene.h"
#include "SceneFixture.h"
#include "XvfbDisplay.h"
#include "engine/gl/Renderer.h"
#include "engine/gl/Window.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"

// Counts every C++ allocation while switched on.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// Every plain form is replaced, so whatever allocates through one frees through its pair.
// The compiler cannot see that these operator news allocate with malloc, and would
// call each free below a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace engine;

namespace {

struct Pixel {
    int r, g, b;
};

class WindowTest : public SceneFixture {
protected:
    static void SetUpTestSuite() {
        display_ = new demo::XvfbDisplay(1280, 720);
        gl::WindowConfig c;
        c.width = 1280;
        c.height = 720;
        c.vsync = false;
        std::string error;
        window_ = gl::Window::Open(c, &error).release();
        ASSERT_NE(window_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete window_;
        window_ = nullptr;
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(window_, nullptr);
        SceneFixture::SetUp();
        window_->Resize(1280, 720);
        window_->PollEvents();
        Input::SetScreenSize(1280, 720);
        renderer_ = std::make_unique<gl::Renderer>();
        ASSERT_TRUE(renderer_->Init());
    }
    void TearDown() override {
        renderer_.reset();
        SceneFixture::TearDown();
    }

    demo::DemoHandles Build(demo::DemoOptions o) {
        o.particles = false;  // random sparks would land on the sampled pixels
        return demo::BuildDemoScene(scene(), o);
    }
    // Runs frames and draws the last one; the picture is left in the back buffer.
    void Frames(int n = 2) {
        for (int i = 0; i < n; ++i) {
            window_->PollEvents();
            Step();
            renderer_->Draw(scene(), window_->width(), window_->height());
            if (i + 1 < n) window_->Swap();
        }
        ASSERT_TRUE(window_->ReadPixels(pixels_, w_, h_));
    }
    // (x, y) from the top-left, as the camera's screen points are.
    Pixel At(float x, float y) const {
        int px = std::clamp(int(x), 0, w_ - 1), py = std::clamp(h_ - 1 - int(y), 0, h_ - 1);
        const uint8_t* p = &pixels_[(size_t(py) * w_ + px) * 4];
        return {p[0], p[1], p[2]};
    }
    Pixel AtWorld(const Camera& cam, Vec3 world) const {
        Vec3 s = cam.WorldToScreenPoint(world, w_, h_);
        return At(s.x, s.y);
    }
    static bool Close(Pixel p, Color c, int tolerance = 4) {
        return std::abs(p.r - int(c.r * 255 + 0.5f)) <= tolerance &&
               std::abs(p.g - int(c.g * 255 + 0.5f)) <= tolerance && std::abs(p.b - int(c.b * 255 + 0.5f)) <= tolerance;
    }
    static float Brightness(Pixel p) { return (p.r + p.g + p.b) / 3.0f; }

    static inline demo::XvfbDisplay* display_ = nullptr;
    static inline gl::Window* window_ = nullptr;
    std::unique_ptr<gl::Renderer> renderer_;
    std::vector<uint8_t> pixels_;
    int w_ = 0, h_ = 0;
};

}  // namespace

TEST_F(WindowTest, SkyLanesAndBallAreWhereTheyBelong) {
    using L = demo::DemoLayout;
    for (int layer = 1; layer <= 3; ++layer) {
        SCOPED_TRACE("ball on layer " + std::to_string(layer));
        SceneFixture::TearDown();
        SceneFixture::SetUp();
        demo::DemoOptions o;
        o.postProcessing = false;
        o.ballLayer = layer;
        auto h = Build(o);
        Frames();
        ASSERT_EQ(w_, 1280);
        ASSERT_EQ(h_, 720);

        // The top of the picture is the sky's top colour (the gradient is clamped there).
        EXPECT_TRUE(Close(At(640, 5), L::kSkyTop)) << At(640, 5).r << "," << At(640, 5).g << "," << At(640, 5).b;
        EXPECT_TRUE(Close(At(20, 5), L::kSkyTop));
        // Lower in the sky the gradient darkens towards its bottom colour.
        Pixel low = At(20, 330);
        EXPECT_LT(Brightness(low), Brightness(At(20, 5)));

        // Each lane shows its colour a little way ahead of the ball (unlit, no fog yet).
        for (int i = 0; i < 3; ++i) {
            Pixel p = AtWorld(*h.camera, {12, L::kLaneY, L::kLaneZ[i]});
            EXPECT_TRUE(Close(p, L::kLaneColor[i])) << "lane " << i + 1 << ": " << p.r << "," << p.g << "," << p.b;
        }
        // Layer 1 is on the left of the screen, layer 3 on the right.
        EXPECT_LT(h.camera->WorldToScreenPoint({12, L::kLaneY, L::kLaneZ[0]}, w_, h_).x, 640);
        EXPECT_GT(h.camera->WorldToScreenPoint({12, L::kLaneY, L::kLaneZ[2]}, w_, h_).x, 640);

        // The ball: bright and white where its centre projects, on its own lane.
        Vec3 ballPos = h.ball->transform().position();
        Pixel ball = AtWorld(*h.camera, ballPos);
        EXPECT_GT(ball.r, 200);
        EXPECT_GT(ball.g, 200);
        EXPECT_GT(ball.b, 200);
        EXPECT_FALSE(Close(ball, L::kLaneColor[layer - 1], 20));
        // Beside it on the same lane, the lane colour again.
        Pixel beside = AtWorld(*h.camera, {ballPos.x + 3, L::kLaneY, ballPos.z});
        EXPECT_TRUE(Close(beside, L::kLaneColor[layer - 1], 6));
    }
}

TEST_F(WindowTest, NotesShowTheirLaneMaterialsAndTheCorridorFollowsItsMaterial) {
    using L = demo::DemoLayout;
    demo::DemoOptions o;
    o.postProcessing = false;
    auto h = Build(o);
    // One note per lane, standing at x = 10 on its layer, with the lane's material.
    auto shape = meshes::NoteCube();
    for (int i = 0; i < 3; ++i) {
        auto mat = std::make_shared<Material>("note", ShaderKind::Unlit);
        mat->color({0.1f * i, 1.0f, 0.2f, 1});
        Object& n = scene().CreateObject("Note");
        n.transform().SetPosition({10, -6.0f, L::kLaneZ[i]});
        n.AddComponent<MeshRenderer>(shape, mat);
    }
    h.corridorMaterial->SetColor(Material::kEmissionColor, Color::Clear());
    h.corridorMaterial->color({1, 1, 1, 1});  // a full streak turns the lines white
    Frames();
    for (int i = 0; i < 3; ++i) {
        Pixel p = AtWorld(*h.camera, {10, -6.0f, L::kLaneZ[i]});
        EXPECT_TRUE(Close(p, {0.1f * i, 1.0f, 0.2f, 1}, 5)) << "note on layer " << i + 1;
    }
    Pixel line = AtWorld(*h.camera, {6, L::kLaneY + 0.02f, 1.25f});
    EXPECT_GT(Brightness(line), 200);
}

TEST_F(WindowTest, PostProcessingDarkensTheBorderAndSwitchesOff) {
    demo::DemoOptions o;
    auto h = Build(o);
    Frames();
    Pixel cornerOn = At(3, 3);
    Pixel centreOn = At(640, 200);
    // The glow is added only over the runs of tiles that have any: some, not one per
    // tile row of the whole screen (23 at 1280 x 720).
    EXPECT_GT(renderer_->stats().glowTiles, 0);
    EXPECT_LT(renderer_->stats().glowTiles, 23 * 10);
    h.post->SetEnabled(false);
    Frames();
    Pixel cornerOff = At(3, 3);
    Pixel centreOff = At(640, 200);
    EXPECT_LT(Brightness(cornerOn), Brightness(cornerOff) * 0.8f);
    EXPECT_NEAR(Brightness(centreOn), Brightness(centreOff), 25);  // the middle keeps its colour
    renderer_->SetPostProcessingAllowed(false);
    h.post->SetEnabled(true);
    Frames();
    EXPECT_EQ(At(3, 3).r, cornerOff.r);
}

// Start-up compiles the interface's shaders only; a frame compiles what it draws with,
// the screen effects' only once they are on. With pass timing on, one frame in 30 is
// timed pass by pass.
TEST_F(WindowTest, ShadersAreBuiltWhenAFrameFirstNeedsThemAndPassesAreTimed) {
    EXPECT_EQ(renderer_->programsBuilt(), 2);
    Build({});
    renderer_->SetPostProcessingAllowed(false);
    renderer_->SetPassTiming(true);
    Frames(30);
    const int world = renderer_->programsBuilt();
    EXPECT_GT(world, 2);
    EXPECT_LT(world, 2 + 8);  // a few of the mesh and effect variants, not every one
    EXPECT_EQ(renderer_->passFramesTimed(), 1);
    const gl::PassTimes& t = renderer_->passTimes();
    EXPECT_GT(t.ms[int(gl::RenderPass::World)], 0);
    EXPECT_EQ(t.ms[int(gl::RenderPass::ScreenEffects)], 0);
    Frames(2);
    EXPECT_EQ(renderer_->programsBuilt(), world);  // nothing more for the same picture
    renderer_->SetPostProcessingAllowed(true);
    Frames(2);
    EXPECT_GE(renderer_->programsBuilt(), world + 2);  // the glow and its composite, the vignette's variants
}

TEST_F(WindowTest, InterfaceIsDrawnOverTheWorldAndBackgroundCanvasesBehindIt) {
    using L = demo::DemoLayout;
    demo::DemoOptions o;
    o.postProcessing = false;
    auto h = Build(o);
    h.camera->backgroundTexture = nullptr;
    // The sky as the game builds it: a raw image on a canvas behind the world.
    Object& skyCanvas = scene().CreateObject("Sky canvas");
    skyCanvas.AddComponent<Canvas>().sortingOrder = -1;
    Object& sky = scene().CreateObject("Sky", &skyCanvas.transform());
    sky.AddComponent<engine::UiRect>().Stretch();
    sky.AddComponent<RawImage>().texture = Texture::Gradient({0, 0, 0.5f, 1}, {0, 0.5f, 0, 1});
    // A green panel and a red label in the middle of the screen.
    Object& canvas = scene().CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    Object& panel = scene().CreateObject("Panel", &canvas.transform());
    auto& pr = panel.AddComponent<engine::UiRect>();
    pr.sizeDelta = {300, 300};
    pr.SetAnchoredPosition({0, 300});
    panel.AddComponent<Image>().color = {0, 1, 0, 1};
    Object& label = scene().CreateObject("Label", &canvas.transform());
    auto& lr = label.AddComponent<engine::UiRect>();
    lr.sizeDelta = {900, 150};
    lr.SetAnchoredPosition({0, -300});
    auto& text = label.AddComponent<Text>();
    text.text = "Difícil <color=red>ÇÃO</color>";
    text.fontSize = 100;
    text.color = {1, 1, 0, 1};
    Frames();

    EXPECT_TRUE(Close(At(640, 160), {0, 1, 0, 1}));      // the panel, over the sky
    EXPECT_TRUE(Close(At(640, 5), {0, 0.5f, 0, 1}, 6));  // the raw image's top colour
    Pixel lane = AtWorld(*h.camera, {12, L::kLaneY, 0});
    EXPECT_TRUE(Close(lane, L::kLaneColor[1]));  // the world is over the background canvas
    int red = 0, yellow = 0;
    for (int y = 720 / 2 + 200 - 50; y < 720 / 2 + 200 + 50; ++y)
        for (int x = 340; x < 940; ++x) {
            Pixel p = At(float(x), float(y));
            red += p.r > 200 && p.g < 60 && p.b < 60;
            yellow += p.r > 200 && p.g > 200 && p.b < 60;
        }
    EXPECT_GT(red, 300);
    EXPECT_GT(yellow, 300);
}

TEST_F(WindowTest, MissingTextureShowsThePlaceholderAndNothingStops) {
    using L = demo::DemoLayout;
    demo::DemoOptions o;
    o.postProcessing = false;
    auto h = Build(o);
    LogCapture log;
    auto mat = std::make_shared<Material>("skin", ShaderKind::Unlit);
    mat->SetTexture(Material::kBaseMap, Texture::LoadPng("/nonexistent/skin.png"));
    Object& board = scene().CreateObject("Board");
    board.transform().SetPosition({12, -5, 0});
    board.transform().SetEulerAngles({0, 90, 0});
    board.transform().SetLocalScale({4, 4, 4});
    board.AddComponent<MeshRenderer>(meshes::Quad(), mat);
    Frames();
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    int magenta = 0;
    Vec3 c = h.camera->WorldToScreenPoint({12, -5, 0}, w_, h_);
    for (int dy = -40; dy <= 40; dy += 4)
        for (int dx = -40; dx <= 40; dx += 4) {
            Pixel p = At(c.x + dx, c.y + dy);
            magenta += p.r > 200 && p.g < 50 && p.b > 200;
        }
    EXPECT_GT(magenta, 20);
    (void)L::kLaneY;
}

TEST_F(WindowTest, TinyOrEmptyWindowKeepsRunning) {
    demo::DemoOptions o;
    Build(o);
    window_->Resize(1, 1);
    for (int i = 0; i < 5; ++i) {
        window_->PollEvents();
        Step();
        renderer_->Draw(scene(), window_->width(), window_->height());
        window_->Swap();
    }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(window_->ReadPixels(px, w, h));
    EXPECT_EQ(w, 1);
    // A minimised window reports no drawable area; drawing then does nothing.
    Step();
    renderer_->Draw(scene(), 0, 0);
    EXPECT_EQ(renderer_->stats().drawCalls, 0);
    window_->Resize(1280, 720);
    window_->PollEvents();
    Frames();
    EXPECT_EQ(w_, 1280);
}

TEST_F(WindowTest, ScreenshotMatchesTheBackBuffer) {
    demo::DemoOptions o;
    Build(o);
    Frames();
    std::string path =
        (std::filesystem::temp_directory_path() / ("velmora_window_shot_" + std::to_string(getpid()) + ".png"))
            .string();
    ASSERT_TRUE(window_->SaveScreenshot(path));
    auto png = Texture::LoadPng(path);
    ASSERT_EQ(png->width(), 1280);
    ASSERT_EQ(png->height(), 720);
    for (auto [x, y] : {std::pair{3, 3}, {640, 360}, {1000, 700}}) {
        Color c = png->GetPixel(x, y);  // row 0 at the bottom in both
        const uint8_t* p = &pixels_[(size_t(y) * w_ + x) * 4];
        EXPECT_NEAR(c.r * 255, p[0], 0.6);
        EXPECT_NEAR(c.g * 255, p[1], 0.6);
        EXPECT_NEAR(c.b * 255, p[2], 0.6);
    }
    std::remove(path.c_str());
}

TEST_F(WindowTest, SteadyFramesAllocateNothing) {
    demo::DemoOptions o;
    o.moving = true;
    o.notes = 250;
    o.spikes = 50;
    auto h = demo::BuildDemoScene(scene(), o);  // particles on: their pool must not grow either
    auto frame = [&] {
        window_->PollEvents();
        Step();
        renderer_->Draw(scene(), window_->width(), window_->height());
        window_->Swap();
    };
    for (int i = 0; i < 120; ++i) frame();  // the first seconds: buffers grow to their size
    h.cameraAnimator->SetTrigger("zoom");
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 180; ++i) {
        frame();
        if (i == 100) h.cameraAnimator->SetTrigger("col");
    }
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    EXPECT_GT(renderer_->stats().objectsDrawn, 50);  // the ball has run past some of them
}

namespace {
class PauseProbe : public Component {
public:
    std::vector<bool> calls;
    void OnAppPause(bool paused) override { calls.push_back(paused); }
};

void Push(SDL_Event e) { SDL_PushEvent(&e); }

TEST_F(WindowTest, ACasterDarkensTheReceiversBehindItOnlyWithShadowsOn) {
    demo::DemoOptions o;
    o.postProcessing = false;
    o.notes = 6;
    auto h = Build(o);
    // The ball and the notes cast; everything else receives (drawn lit: unlit surfaces
    // take no light, so no shadow either).
    for (MeshRenderer* r : scene().FindObjectsOfType<MeshRenderer>()) {
        const bool caster = &r->gameObject() == h.ball || r->gameObject().name.find("Note") != std::string::npos;
        r->castShadows = caster;
        r->receiveShadows = !caster;
        if (!caster && r->sharedMaterial) r->sharedMaterial->shader = ShaderKind::Lit;
    }
    renderer_->SetShadowsAllowed(false);
    Frames();
    const std::vector<uint8_t> plain = pixels_;
    renderer_->SetShadowsAllowed(true);
    Frames();
    EXPECT_GT(renderer_->stats().shadowCasters, 0);
    int darker = 0, brighter = 0;
    for (size_t i = 0; i + 3 < plain.size(); i += 4) {
        const int before = plain[i] + plain[i + 1] + plain[i + 2], after = pixels_[i] + pixels_[i + 1] + pixels_[i + 2];
        if (after < before * 0.8) ++darker;
        if (after > before + 6) ++brighter;
    }
    EXPECT_GT(darker, 500) << "shadows fall on the track";
    EXPECT_LT(darker, 1280 * 720 / 10) << "only beside the casters";
    EXPECT_EQ(brighter, 0);
}

}  // namespace
TEST_F(WindowTest, EventsReachInputAndFocusLossPausesTheApp) {
    auto& probe = scene().CreateObject("probe").AddComponent<PauseProbe>();
    Step();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_LEFT;
    Push(e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 7;
    e.tfinger.x = 0.75f;  // fractions of the window from its top-left
    e.tfinger.y = 0.25f;
    Push(e);
    window_->PollEvents();
    Step();
    EXPECT_TRUE(Input::GetKeyDown(Key::Left));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_NEAR(Input::GetTouch(0).position.x, 960, 1);
    EXPECT_NEAR(Input::GetTouch(0).position.y, 540, 1);  // from the bottom
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);

    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Push(e);
    window_->PollEvents();
    EXPECT_TRUE(App::paused());
    Step();
    EXPECT_FALSE(Input::GetKey(Key::Left));  // everything held is let go
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(e);
    window_->PollEvents();
    EXPECT_FALSE(App::paused());
    EXPECT_EQ(probe.calls, (std::vector<bool>{true, false}));

    // The mouse is one more touch.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 700;
    Push(e);
    window_->PollEvents();
    Step();
    bool mouseTouch = false;
    for (const Touch& t : Input::touches())
        mouseTouch |= t.fingerId == Input::kMouseFingerId && std::abs(t.position.y - 20) < 1.5f;
    EXPECT_TRUE(mouseTouch);

    // F11 switches fullscreen and back.
    bool before = window_->fullscreen();
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    Push(e);
    window_->PollEvents();
    EXPECT_NE(window_->fullscreen(), before);
    window_->SetFullscreen(before);
    window_->Resize(1280, 720);
    window_->PollEvents();
}

TEST(WindowHost, WithoutAContextTheErrorSuggestsHeadlessAndExitsWithOne) {
    // A driver without OpenGL, and no display at all (where SDL would otherwise fall
    // back on a window nobody sees).
    for (const char* env : {"SDL_VIDEODRIVER=dummy", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"}) {
        SCOPED_TRACE(env);
        std::string cmd = std::string(env) + " " + VELMORA_RENDER_DEMO + " --frames 2 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        while (fgets(buf, sizeof(buf), p)) out += buf;
        int status = pclose(p);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(out.find("--headless"), std::string::npos) << out;
    }
}

TEST(WindowHost, ScreenshotOfFrameNAndStats) {
    demo::XvfbDisplay display(1280, 720);
    std::string path =
        (std::filesystem::temp_directory_path() / ("velmora_host_shot_" + std::to_string(getpid()) + ".png")).string();
    std::remove(path.c_str());
    std::string cmd = std::string(VELMORA_RENDER_DEMO) + " --window 640x360 --frames 12 --screenshot " + path +
                      " --stats --notes 30 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p)) out += buf;
    EXPECT_EQ(WEXITSTATUS(pclose(p)), 0);
    EXPECT_NE(out.find("fps"), std::string::npos) << out;
    EXPECT_NE(out.find("ms/frame"), std::string::npos) << out;
    auto shot = Texture::LoadPng(path);
    EXPECT_FALSE(shot->isPlaceholder);
    EXPECT_EQ(shot->width(), 640);
    EXPECT_EQ(shot->height(), 360);
    std::remove(path.c_str());
}
