// velmora-empty-window: the reference the game's frame rate, start-up and memory are
// measured against. An SDL2 window with an OpenGL 3.3 core context made the way the
// game makes its own (same attributes, no vsync, no frame cap), cleared and swapped each
// frame and nothing else: what any game on this machine pays before it draws anything.
//   velmora-empty-window [--window WxH] [--frames N]
// prints, like the game's --stats, "frames N, F fps (M ms)" and the wall-clock time of
// its first swap, "first swap at S s" (seconds since the epoch), which the measuring
// script subtracts from the moment it started the program.
// Depends on SDL2 and libepoxy only.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

double WallClockSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int Usage() {
    std::fprintf(stderr, "usage: velmora-empty-window [--window WxH] [--frames N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1280, height = 720, frames = 1500;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--window") && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 1 || height < 1) return Usage();
        } else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
            if (frames < 1) return Usage();
        } else {
            return Usage();
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "velmora-empty-window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("velmora-empty-window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "velmora-empty-window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(0);
    // The game's own figures leave its first frames out as warm-up; so does this.
    const int warmup = std::min(30, frames / 4);
    double firstSwap = 0;
    auto start = std::chrono::steady_clock::now();
    for (int frame = 1; frame <= frames; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) frames = frame;
        }
        glViewport(0, 0, width, height);
        glClearColor(0.1f, 0.1f, 0.15f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        if (frame == 1) firstSwap = WallClockSeconds();
        if (frame == warmup) start = std::chrono::steady_clock::now();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int measured = frames - warmup;
    std::printf("frames %d (after %d warm-up), %.1f fps (%.2f ms)\n", measured, warmup,
                seconds > 0 ? measured / seconds : 0.0, measured > 0 ? seconds * 1000 / measured : 0.0);
    std::printf("first swap at %.6f s\n", firstSwap);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
