#include "app/Host.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "app/Command.h"
#include "engine/core/Core.h"
#include "game/scenes/GameScenes.h"

namespace app {
namespace {

bool ParseInt(const char* text, long long& out) {
    auto end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end;
}

std::filesystem::path DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "velmora";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/velmora";
    return "velmora-data";
}

// The asset folder: --assets, then VELMORA_ASSETS, then an "assets" folder next to
// the executable or in one of its parents (the build tree sits inside the checkout).
std::filesystem::path FindAssets(const std::string& option) {
    if (!option.empty()) return option;
    if (const char* env = std::getenv("VELMORA_ASSETS"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    for (auto dir = exe.parent_path(); !ec && !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::is_directory(dir / "assets")) return dir / "assets";
        if (dir == dir.root_path()) break;
    }
    return "assets";
}

}  // namespace

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: velmora [options]          play the game\n"
                 "       velmora COMMAND [args]     run a tool\n\n"
                 "options:\n"
                 "  --headless            no window and no audio device; fixed frame step, as fast as possible\n"
                 "  --frames N            stop after N frames\n"
                 "  --fps N               headless frame rate (default 60)\n"
                 "  --scene NAME          start in scene NAME\n"
                 "  --data-dir DIR        where settings and records are kept (default $XDG_DATA_HOME/velmora)\n"
                 "  --assets DIR          the asset data folder (default: the assets folder next to the program)\n"
                 "  --audio null|device   audio output (window: device, headless: null)\n"
                 "  --seed N              seed the random generator\n"
                 "  --window WxH          window size (default 1280x720)\n"
                 "  --screenshot FILE     window mode: write a PNG of the last frame (with --frames)\n"
                 "  --stats               print the frame rate and processor time per frame at exit\n"
                 "  --help                show this text\n");
    if (!Commands().empty()) {
        std::fprintf(to, "\ncommands:\n");
        for (auto& [name, info] : Commands()) std::fprintf(to, "  %-20s %s\n", name.c_str(), info.summary.c_str());
    }
}

int ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](const char*& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        long long n = 0;
        if (a == "--help" || a == "-h") return -1;
        else if (a == "--headless") o.headless = true;
        else if (a == "--stats") o.stats = true;
        else if (a == "--frames" && value(v) && ParseInt(v, n) && n >= 0) o.frames = static_cast<int>(n);
        else if (a == "--fps" && value(v) && ParseInt(v, n) && n > 0 && n <= 1000) o.fps = static_cast<int>(n);
        else if (a == "--scene" && value(v)) o.scene = v;
        else if (a == "--data-dir" && value(v)) o.dataDir = v;
        else if (a == "--assets" && value(v)) o.assetsDir = v;
        else if (a == "--audio" && value(v) && (std::string_view(v) == "null" || std::string_view(v) == "device")) o.audio = v;
        else if (a == "--seed" && value(v) && ParseInt(v, n)) o.seed = static_cast<unsigned long long>(n);
        else if (a == "--screenshot" && value(v)) o.screenshot = v;
        else if (a == "--window" && value(v)) {
            int w = 0, h = 0;
            if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 1 || h < 1) {
                std::fprintf(stderr, "velmora: --window takes WIDTHxHEIGHT, not \"%s\"\n\n", v);
                PrintUsage(stderr);
                return 2;
            }
            o.windowWidth = w;
            o.windowHeight = h;
        } else {
            std::fprintf(stderr, "velmora: unknown or incomplete option \"%s\"\n\n", argv[i]);
            PrintUsage(stderr);
            return 2;
        }
    }
    return 0;
}

int RunGame(int argc, char** argv) {
    Options o;
    int parsed = ParseOptions(argc, argv, o);
    if (parsed == -1) {
        PrintUsage(stdout);
        return 0;
    }
    if (parsed != 0) return parsed;

    engine::Assets::SetRoot(FindAssets(o.assetsDir));
    engine::Assets::DataDir() = o.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(o.dataDir);
    engine::Prefs::Open((engine::Assets::DataDir() / "prefs.sqlite").string());
    if (o.seed) engine::Random::Seed(*o.seed);

    RegisterGameScenes();
    std::string start = o.scene.empty() ? "Empty" : o.scene;
    if (!engine::SceneManager::Has(start)) {
        std::fprintf(stderr, "velmora: there is no scene named \"%s\"\n", start.c_str());
        return 2;
    }
    engine::SceneManager::LoadScene(start);
    engine::SceneManager::ProcessEndOfFrame();

    if (!o.headless) {
        std::fprintf(stderr, "velmora: the window host is not built yet; run with --headless\n");
        return 1;
    }
    const float step = 1.0f / static_cast<float>(o.fps);
    for (int frame = 0; (o.frames < 0 || frame < o.frames) && !engine::App::quitRequested(); ++frame)
        engine::App::Frame(step);
    engine::App::Shutdown();
    return 0;
}

}  // namespace app
