// Frame cost of the renderer: the test scene with a hard chart's worth of notes on
// screen, drawn in a 1280 x 720 window (Xvfb, whatever renderer the machine has;
// llvmpipe here), and the frame building alone without a window.
#include <benchmark/benchmark.h>

#include <memory>

#include "DemoScene.h"
#include "XvfbDisplay.h"
#include "engine/core/Core.h"
#include "engine/gl/Renderer.h"
#include "engine/gl/Window.h"
#include "engine/input/Input.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

Scene& FreshScene(const demo::DemoOptions& o, demo::DemoHandles* handles = nullptr) {
    App::ResetForTests();
    Input::Install();
    Input::SetScreenSize(1280, 720);
    SceneManager::Register("bench", [o, handles](Scene& s) {
        auto h = demo::BuildDemoScene(s, o);
        if (handles) *handles = h;
    });
    SceneManager::LoadScene("bench");
    SceneManager::ProcessEndOfFrame();
    return *SceneManager::ActiveScene();
}

// Args: notes + spikes on screen, post-processing on (1) or off (0).
void BM_WindowFrame(benchmark::State& state) {
    static demo::XvfbDisplay display(1280, 720);
    gl::WindowConfig c;
    c.vsync = false;
    std::string error;
    auto window = gl::Window::Open(c, &error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    gl::Renderer renderer;
    if (!renderer.Init()) {
        state.SkipWithError("renderer did not start");
        return;
    }
    demo::DemoOptions o;
    o.notes = int(state.range(0)) * 5 / 6;
    o.spikes = int(state.range(0)) - o.notes;
    o.postProcessing = state.range(1) != 0;
    o.moving = false;  // the same ~300 objects stay on screen for every frame measured
    Scene& scene = FreshScene(o);
    auto frame = [&] {
        window->PollEvents();
        App::Frame(1.0f / 60);
        renderer.Draw(scene, window->width(), window->height());
        window->Swap();
    };
    for (int i = 0; i < 30; ++i) frame();  // shaders compiled, buffers at size
    for (auto _ : state) frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["objects"] = renderer.stats().objectsDrawn;
    state.counters["triangles"] = renderer.stats().triangles;
    state.counters["drawCalls"] = renderer.stats().drawCalls;
    state.SetLabel(window->rendererName());
    App::ResetForTests();
}
BENCHMARK(BM_WindowFrame)->Args({300, 0})->Args({300, 1})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// What the renderer does on the processor before any OpenGL call: culling, batching,
// trails and particles, for ~300 objects.
void BM_BuildFrame(benchmark::State& state) {
    demo::DemoOptions o;
    o.notes = 250;
    o.spikes = 50;
    o.moving = true;
    demo::DemoHandles h;
    Scene& scene = FreshScene(o, &h);
    for (int i = 0; i < 30; ++i) App::Frame(1.0f / 60);
    RenderFrame frame;
    const RenderWorld& world = *scene.FindSystem<RenderWorld>();
    for (auto _ : state) {
        frame.Build(world, *h.camera, 1280, 720);
        benchmark::DoNotOptimize(frame.batches().data());
    }
    state.counters["objects"] = frame.objectsDrawn();
    App::ResetForTests();
}
BENCHMARK(BM_BuildFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
