#include "app/Host.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "app/Command.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/ui/Selectable.h"
#include "game/chart/SongRegistry.h"
#include "game/core/GameController.h"
#include "game/core/GameVariables.h"
#include "game/menus/Standins.h"
#include "game/player/Autoplay.h"
#include "game/scenes/GameScenes.h"
#include "game/scoring/PointsController.h"
#if __has_include("engine/gl/WindowHost.h")
#include "engine/gl/WindowHost.h"
#define VELMORA_HAS_WINDOW 1
#endif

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

const char* kGameScene = "gameScene";

bool ParseDifficulty(std::string_view text, GameController::GAME_DIFFICULT& out) {
    using D = GameController::GAME_DIFFICULT;
    if (text == "easy") out = D::EASY;
    else if (text == "medium") out = D::MEDIUM;
    else if (text == "hard") out = D::HARD;
    else return false;
    return true;
}

const char* DifficultyName(GameController::GAME_DIFFICULT d) {
    switch (d) {
        case GameController::GAME_DIFFICULT::EASY: return "easy";
        case GameController::GAME_DIFFICULT::MEDIUM: return "medium";
        case GameController::GAME_DIFFICULT::HARD: return "hard";
    }
    return "easy";
}

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string ShortestFloat(float v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : "0";
}

// ---- scripted input -----------------------------------------------------------------

bool KeyNamed(std::string name, engine::Key& out) {
    using engine::Key;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, Key> named[] = {
        {"left", Key::Left}, {"right", Key::Right}, {"up", Key::Up},       {"down", Key::Down},
        {"escape", Key::Escape}, {"back", Key::Back}, {"space", Key::Space}, {"enter", Key::Enter},
    };
    for (auto& [n, k] : named)
        if (name == n) {
            out = k;
            return true;
        }
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        out = static_cast<Key>(static_cast<int>(Key::A) + (name[0] - 'a'));
        return true;
    }
    return false;
}

bool PhaseNamed(const std::string& name, engine::TouchPhase& out) {
    using engine::TouchPhase;
    if (name == "began") out = TouchPhase::Began;
    else if (name == "moved") out = TouchPhase::Moved;
    else if (name == "stationary") out = TouchPhase::Stationary;
    else if (name == "ended") out = TouchPhase::Ended;
    else if (name == "canceled") out = TouchPhase::Canceled;
    else return false;
    return true;
}

// ---- one run, as the headless host watches it -----------------------------------------

struct RunWatch {
    engine::Ref<GameController> controller;
    long long startFrame = 0;
    double startSim = 0;
    std::chrono::steady_clock::time_point startWall;
    bool reported = false;
};

void PrintRun(const RunWatch& w, bool finished, bool failed) {
    GameController* gc = w.controller.get();
    if (!gc) return;
    const NoteSyncMeter* meter = gc->scene().FindObjectOfType<NoteSyncMeter>();
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w.startWall).count();
    const std::string name = gc->song ? gc->song->songName : std::string();
    std::printf(
        "{\"song\":%s,\"difficulty\":\"%s\",\"notes_total\":%d,\"notes_caught\":%d,\"highest_streak\":%d,"
        "\"points\":%d,\"lives_left\":%d,\"finished\":%s,\"failed\":%s,\"endless_repeat\":%d,\"song_speed\":%s,"
        "\"sync_error_ms_mean\":%.3f,\"sync_error_ms_max\":%.3f,\"frames\":%lld,\"sim_seconds\":%.3f,"
        "\"wall_ms\":%.1f}\n",
        JsonString(name).c_str(), DifficultyName(gc->difficult), gc->NoteTotal(), gc->notesCatch, gc->highestStreak,
        gc->pointsController ? gc->pointsController->points : 0, gc->curretnLifes, finished ? "true" : "false",
        failed ? "true" : "false", static_cast<int>(GameVariables::songRepeat),
        ShortestFloat(GameVariables::songSpeed).c_str(), meter ? meter->MeanAbsErrorMs() : 0.0,
        meter ? meter->maxAbsErrorMs : 0.0, static_cast<long long>(engine::Time::frameCount) - w.startFrame,
        engine::Time::realtimeSinceStartup - w.startSim, wallMs);
    std::fflush(stdout);
}

// Plays frames until the runs end. Each run lasts until its finish screen shows, its
// last life is lost, or its song's length plus 30 s of simulated time has passed;
// `endless` finished runs continue through the finish screen's continue button.
int RunHeadlessGame(const Options& o, float step) {
    RunWatch watch;
    int endlessLeft = o.endless;
    bool over = false;
    auto begin = [&](GameController* gc) {
        watch = {};
        watch.controller = gc;
        watch.startFrame = engine::Time::frameCount;
        watch.startSim = engine::Time::realtimeSinceStartup;
        watch.startWall = std::chrono::steady_clock::now();
    };
    if (GameController* gc = GameController::instance.get()) begin(gc);
    for (int frame = 0; !over && (o.frames < 0 || frame < o.frames) && !engine::App::quitRequested(); ++frame) {
        engine::App::Frame(step);
        GameController* gc = GameController::instance.get();
        if (gc && gc != watch.controller.get()) begin(gc);
        if (!gc || watch.reported) continue;
        const bool finished = gc->gameOver && gc->gameOver->calls > 0;
        const bool failed = gc->gameOverFail && gc->gameOverFail->calls > 0;
        const double limit = (gc->song ? gc->song->songDuration : 0.0) + 30.0;
        const bool timedOut = engine::Time::realtimeSinceStartup - watch.startSim >= limit;
        if (!finished && !failed && !timedOut) continue;
        PrintRun(watch, finished, failed);
        watch.reported = true;
        if (finished && endlessLeft > 0) {
            --endlessLeft;
            // As a player would: the finish screen's continue button.
            if (gc->continueBtn) gc->continueBtn->Invoke();
            else gc->SpeedUpButtonClick();
        } else {
            over = true;
        }
    }
    if (!watch.reported && watch.controller) PrintRun(watch, false, false);
    return 0;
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
                 "  --scene NAME          start in scene NAME (default gameScene)\n"
                 "  --data-dir DIR        where settings and records are kept (default $XDG_DATA_HOME/velmora)\n"
                 "  --assets DIR          the asset data folder (default: the assets folder next to the program)\n"
                 "  --audio null|device   audio output (window: device, headless: null)\n"
                 "  --seed N              seed the random generator\n"
                 "  --window WxH          window size (default 1280x720)\n"
                 "  --screenshot FILE     window mode: write a PNG of the last frame (with --frames)\n"
                 "  --stats               print the frame rate and processor time per frame at exit\n"
                 "  --help                show this text\n\n"
                 "the run (gameScene):\n"
                 "  --song NAME           play the song with this id or name (default: the scene's own)\n"
                 "  --difficulty D        easy, medium or hard (default easy)\n"
                 "  --no-obstacles        place no obstacles\n"
                 "  --autoplay            let the game play itself through the input layer\n"
                 "  --input FILE          scripted input: one event a line, FRAME then one of\n"
                 "                          key NAME | keydown NAME | keyup NAME | button NAME |\n"
                 "                          tap X Y | touch FINGER began|moved|stationary|ended X Y\n"
                 "                        frames count from the first frame; '#' starts a comment\n"
                 "  --endless N           headless: continue N times from the finish screen into the endless mode\n"
                 "  headless runs in gameScene print one JSON line per run when it ends\n");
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
        GameController::GAME_DIFFICULT d{};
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
        else if (a == "--song" && value(v) && *v) o.song = v;
        else if (a == "--difficulty" && value(v) && ParseDifficulty(v, d)) o.difficulty = v;
        else if (a == "--autoplay") o.autoplay = true;
        else if (a == "--no-obstacles") o.noObstacles = true;
        else if (a == "--endless" && value(v) && ParseInt(v, n) && n >= 0 && n <= 1000) o.endless = static_cast<int>(n);
        else if (a == "--input" && value(v) && *v) o.inputFile = v;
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

bool LoadInputScript(const std::string& path, long long frameBase, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    auto& script = engine::Input::Script();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        long long frame = 0;
        std::string kind;
        if (!(words >> frame)) {
            std::string rest;
            if (std::istringstream(line) >> rest) {
                error = path + ":" + std::to_string(number) + ": a line starts with its frame number";
                return false;
            }
            continue;  // blank or comment
        }
        auto bad = [&](const std::string& why) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        if (frame < 1) return bad("frames count from 1");
        if (!(words >> kind)) return bad("an event follows the frame number");
        const long long at = frameBase + frame;
        std::string name;
        if (kind == "key" || kind == "keydown" || kind == "keyup") {
            engine::Key key{};
            if (!(words >> name) || !KeyNamed(name, key)) return bad("unknown key \"" + name + "\"");
            if (kind == "key") script.KeyPress(at, key);
            else script.KeyEvent(at, key, kind == "keydown");
        } else if (kind == "button") {
            if (!(words >> name)) return bad("a button event names the button");
            script.ButtonPress(at, name);
        } else if (kind == "tap") {
            float x = 0, y = 0;
            if (!(words >> x >> y)) return bad("a tap gives X and Y in pixels");
            script.Tap(at, x, y);
        } else if (kind == "touch") {
            int finger = 0;
            float x = 0, y = 0;
            engine::TouchPhase phase{};
            if (!(words >> finger >> name) || !PhaseNamed(name, phase) || !(words >> x >> y))
                return bad("a touch gives FINGER, a phase (began, moved, stationary, ended, canceled), X and Y");
            script.Touch(at, finger, phase, x, y);
        } else {
            return bad("unknown event \"" + kind + "\"");
        }
        if (std::string extra; words >> extra) return bad("unexpected \"" + extra + "\"");
    }
    return true;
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

    // The chosen song and difficulty reach the run the way the menu hands them over.
    if (!o.song.empty()) {
        auto song = SongRegistry::Find(o.song);
        if (!song) {
            std::fprintf(stderr, "velmora: there is no song named \"%s\"; the songs are:\n", o.song.c_str());
            for (const auto& s : SongRegistry::Songs())
                std::fprintf(stderr, "  %-16s %s\n", s->id.c_str(), s->songName.c_str());
            if (SongRegistry::Songs().empty())
                std::fprintf(stderr, "  (none in %s)\n", (engine::Assets::Root() / "songs").string().c_str());
            return 2;
        }
        GameVariables::songToLoad = song;
    }
    ParseDifficulty(o.difficulty, GameVariables::dIFFICULT);
    GameVariables::useObstacules = !o.noObstacles;
    Autoplay::enabled = o.autoplay;
    NoteSyncMeter::enabled = o.headless;

    RegisterGameScenes();
    std::string start = o.scene.empty() ? kGameScene : o.scene;
    if (!engine::SceneManager::Has(start)) {
        std::fprintf(stderr, "velmora: there is no scene named \"%s\"\n", start.c_str());
        return 2;
    }

    engine::AudioConfig audio;
    audio.output = o.headless ? engine::AudioOutput::Null : engine::AudioOutput::Device;
    if (!o.audio.empty()) engine::ParseAudioOutput(o.audio, &audio.output);
    audio.bankDir = (engine::Assets::Root() / "audio").string();

    if (!o.headless) {
#ifdef VELMORA_HAS_WINDOW
        engine::gl::HostOptions host;
        host.width = o.windowWidth;
        host.height = o.windowHeight;
        host.screenshot = o.screenshot;
        host.frames = o.frames > 0 ? o.frames : (o.screenshot.empty() ? -1 : 1);
        host.stats = o.stats;
        engine::gl::WindowHostHooks hooks;
        std::string inputError;
        hooks.onOpen = [&](engine::gl::Window&, engine::gl::Renderer&) {
            engine::Audio::Init(audio);
            engine::Audio::AttachToFrameLoop();
            if (!o.inputFile.empty() && !LoadInputScript(o.inputFile, engine::Time::frameCount, inputError))
                engine::Log::Error(inputError);
            engine::SceneManager::LoadScene(start);
            engine::SceneManager::ProcessEndOfFrame();
        };
        int status = engine::gl::RunWindowed(host, hooks);
        engine::Audio::Shutdown();
        return status;
#else
        std::fprintf(stderr, "velmora: the window host is not built; run with --headless\n");
        return 1;
#endif
    }

    engine::Input::Install();
    engine::Audio::Init(audio);
    engine::Audio::AttachToFrameLoop();
    if (!o.inputFile.empty()) {
        std::string error;
        if (!LoadInputScript(o.inputFile, engine::Time::frameCount, error)) {
            std::fprintf(stderr, "velmora: %s\n", error.c_str());
            return 2;
        }
    }
    engine::SceneManager::LoadScene(start);
    engine::SceneManager::ProcessEndOfFrame();

    const float step = 1.0f / static_cast<float>(o.fps);
    int status = 0;
    if (start == kGameScene) {
        status = RunHeadlessGame(o, step);
    } else {
        for (int frame = 0; (o.frames < 0 || frame < o.frames) && !engine::App::quitRequested(); ++frame)
            engine::App::Frame(step);
    }
    engine::App::Shutdown();
    engine::Audio::Shutdown();
    return status;
}

}  // namespace app
