// velmora-render-demo: the renderer's test scene in a window. Takes the host flags
// (--window WxH, --fullscreen, --no-vsync, --screenshot FILE, --frames N, --stats)
// and --notes N, --spikes N, --shape N (one note shape for all), --no-post,
// --no-particles, --still.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DemoScene.h"
#include "engine/core/App.h"
#include "engine/core/SceneManager.h"
#include "engine/gl/WindowHost.h"

int main(int argc, char** argv) {
    engine::gl::HostOptions host;
    std::string error;
    if (!engine::gl::ParseHostOptions(argc, argv, host, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    demo::DemoOptions options;
    options.moving = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--notes") && i + 1 < argc)
            options.notes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--spikes") && i + 1 < argc)
            options.spikes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-post"))
            options.postProcessing = false;
        else if (!std::strcmp(argv[i], "--still"))
            options.moving = false;
        else if (!std::strcmp(argv[i], "--no-particles"))
            options.particles = false;
        else if (!std::strcmp(argv[i], "--shape") && i + 1 < argc)
            options.noteShape = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (host.headless) {
        std::fprintf(stderr, "the render demo needs a window\n");
        return 2;
    }
    engine::SceneManager::Register("RenderDemo", [&](engine::Scene& s) { demo::BuildDemoScene(s, options); });
    engine::SceneManager::LoadScene("RenderDemo");
    return engine::gl::RunWindowed(host);
}
