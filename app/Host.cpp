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

#include <unistd.h>

#include "app/Command.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/core/Json.h"
#include "engine/core/PlainText.h"
#include "engine/core/Platform.h"
#include "engine/gl/WindowHost.h"
#include "engine/input/Input.h"
#include "engine/services/ActiveService.h"
#include "engine/services/NetworkGamesService.h"
#include "engine/ui/Selectable.h"
#include "game/autoplay/Autoplay.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"
#include "game/core/GameController.h"
#include "game/flow/LoadingController.h"
#include "game/menus/LanguageSettings.h"
#include "game/scenes/GameScenes.h"
#include "game/scenes/LoadingScene.h"
#include "game/scenes/MainMenuScene.h"
#include "game/values/GameVariables.h"
#include "game/values/SceneNames.h"

namespace app {
namespace {

const char* kGameScene = SceneNames::kGameScene;

// A difficulty that has no entry in the word table is given the id of the first entry.
std::string_view DifficultyId(GameController::GAME_DIFFICULT d) {
    const DifficultyWords* words = WordsOf(d);
    return words ? words->id : kDifficulties[0].id;
}

// ---- scripted input -----------------------------------------------------------------

bool KeyNamed(std::string name, engine::Key& out) {
    using engine::Key;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, Key> named[] = {
        {"left", Key::Left},     {"right", Key::Right}, {"up", Key::Up},       {"down", Key::Down},
        {"escape", Key::Escape}, {"back", Key::Back},   {"space", Key::Space}, {"enter", Key::Enter},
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
    // f1 to f12
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = 0;
        auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        if (ec == std::errc() && p == name.data() + name.size() && n >= 1 && n <= 12) {
            out = static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
            return true;
        }
    }
    return false;
}

bool PhaseNamed(const std::string& name, engine::TouchPhase& out) {
    using engine::TouchPhase;
    if (name == "began")
        out = TouchPhase::Began;
    else if (name == "moved")
        out = TouchPhase::Moved;
    else if (name == "stationary")
        out = TouchPhase::Stationary;
    else if (name == "ended")
        out = TouchPhase::Ended;
    else if (name == "canceled")
        out = TouchPhase::Canceled;
    else
        return false;
    return true;
}

// ---- one run, as the headless host watches it -----------------------------------------

struct RunWatch {
    // The run being watched. RunHeadlessGame compares it with the current controller to notice a
    // new run.
    engine::Ref<GameController> controller;
    // The three start values are baselines that PrintRun subtracts, so its figures cover this run
    // and not the whole process.
    long long startFrame = 0;
    double startSim = 0;
    std::chrono::steady_clock::time_point startWall;
    // Set once the run's line is printed, whichever path printed it, so that a run is not reported
    // twice; a new run clears it.
    bool reported = false;
};

// One JSON line for a run's result, with the sync measure and the run's cost.
void PrintRun(const RunWatch& w, const RunResult& r) {
    GameController* gc = w.controller.get();
    if (!gc) return;
    const NoteSyncMeter* meter = gc->scene().FindObjectOfType<NoteSyncMeter>();
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w.startWall).count();
    engine::Json run;
    run["song"] = r.songName;
    run["difficulty"] = DifficultyId(r.difficulty);
    run["notes_total"] = r.notesTotal;
    run["notes_caught"] = r.notesCaught;
    run["highest_streak"] = r.bestStreak;
    run["points"] = r.points;
    run["lives_left"] = r.livesLeft;
    run["finished"] = r.finished;
    run["failed"] = r.failed;
    run["endless_repeat"] = r.endlessRepeat;
    run["song_speed"] = engine::JsonFloat(r.songSpeed);
    run["sync_error_ms_mean"] = engine::JsonRounded(meter ? meter->MeanAbsErrorMs() : 0.0, 3);
    run["sync_error_ms_p99"] = engine::JsonRounded(meter ? meter->AbsErrorPercentileMs(0.99) : 0.0, 3);
    run["sync_error_ms_max"] = engine::JsonRounded(meter ? meter->maxAbsErrorMs : 0.0, 3);
    run["frames"] = static_cast<long long>(engine::Time::frameCount) - w.startFrame;
    run["sim_seconds"] = engine::JsonRounded(engine::Time::realtimeSinceStartup - w.startSim, 3);
    run["wall_ms"] = engine::JsonRounded(wallMs, 1);
    std::printf("%s\n", engine::JsonText(run).c_str());
    std::fflush(stdout);
}

// A run that cannot start ends the process with status 1, the reason on stderr.
int CannotStartStatus() {
    std::fprintf(stderr, "velmora: the run cannot start: %s\n",
                 engine::text::Printable(GameController::cannotStart).c_str());
    return 1;
}

// Plays frames and reports every run that ends, as the run controller signals it: its
// finish screen shown or its last life lost; a run still going after its song's length
// plus 30 s of simulated time is reported as neither. `endless` finished runs continue
// through the finish screen's continue button. With `stopAfterRun` the loop ends with
// the last run; otherwise it runs for the frames asked, until the game quits, or,
// with scripted input and no frame count, a second after the script's last event
// once no run is playing and no switch is under way.
int RunHeadlessGame(const Options& o, float step, bool stopAfterRun) {
    RunWatch watch;
    int endlessLeft = o.endless;
    bool over = false;
    bool continueRun = false;
    auto begin = [&](GameController* gc) {
        watch = {};
        watch.controller = gc;
        watch.startFrame = engine::Time::frameCount;
        watch.startSim = engine::Time::realtimeSinceStartup;
        watch.startWall = std::chrono::steady_clock::now();
    };
    const engine::ListenerHandle heard = GameController::runEnded.AddListener([&](const GameController::RunEnd& end) {
        if (end.controller != watch.controller.get() || watch.reported) return;
        PrintRun(watch, *end.result);
        watch.reported = true;
        if (end.finished && endlessLeft > 0) {
            --endlessLeft;
            continueRun = true;  // pressed once the frame is over, as a player would
        } else if (stopAfterRun) {
            over = true;
        }
    });
    const bool untilScriptEnds = !stopAfterRun && o.frames < 0 && !o.inputFile.empty();
    long long scriptDoneAt = -1;
    for (int frame = 0; !over && (o.frames < 0 || frame < o.frames) && !engine::App::quitRequested(); ++frame) {
        engine::App::Frame(step);
        if (!GameController::cannotStart.empty()) break;
        GameController* gc = GameController::instance.get();
        if (gc && gc != watch.controller.get()) begin(gc);
        if (untilScriptEnds) {
            if (scriptDoneAt < 0 && engine::Input::Script().Pending() == 0) scriptDoneAt = engine::Time::frameCount;
            const bool playing = gc && !watch.reported;
            if (scriptDoneAt >= 0 && engine::Time::frameCount - scriptDoneAt >= o.fps && !playing &&
                engine::SceneManager::ActiveSceneName() != LoadingController::kLoadingScene)
                over = true;
        }
        if (continueRun) {
            continueRun = false;
            if (gc && gc->continueBtn)
                gc->continueBtn->Invoke();
            else if (gc)
                gc->SpeedUpButtonClick();
        }
        if (!gc || watch.reported) continue;
        const double limit = (gc->song ? gc->song->songDuration : 0.0) + 30.0;
        if (engine::Time::realtimeSinceStartup - watch.startSim < limit) continue;
        PrintRun(watch, gc->CurrentResult(false, false));
        watch.reported = true;
        if (stopAfterRun) over = true;
    }
    GameController::runEnded.RemoveListener(heard);
    if (!GameController::cannotStart.empty()) return CannotStartStatus();
    if (!watch.reported && watch.controller) PrintRun(watch, watch.controller->CurrentResult(false, false));
    return 0;
}

#if defined(__EMSCRIPTEN__)
// ---- the browser's window host ---------------------------------------------------------

// The page's console gets one JSON line for each run that ends, as the headless host
// prints it (the page's tests read the sync error there), and a run waits on the
// loading screen for its song's music, which the page fetches when the song is first
// chosen. The watch lives as long as the page.
void WatchRunsInTheBrowser() {
    static RunWatch watch;
    engine::App::AddHook(engine::FramePhase::EndFrame, [] {
        GameController* gc = GameController::instance.get();
        if (!gc || gc == watch.controller.get()) return;
        watch = {};
        watch.controller = gc;
        watch.startFrame = engine::Time::frameCount;
        watch.startSim = engine::Time::realtimeSinceStartup;
        watch.startWall = std::chrono::steady_clock::now();
    });
    GameController::runEnded.AddListener([](const GameController::RunEnd& end) {
        if (end.controller != watch.controller.get() || watch.reported) return;
        PrintRun(watch, *end.result);
        watch.reported = true;
    });
    engine::SceneManager::SetDataWait([](const std::string& scene) {
        if (scene != kGameScene || !GameVariables::songToLoad) return 1.0f;
        return engine::Audio::PrepareEvent(GameVariables::songToLoad->musicRefEvent);
    });
}
#endif

}  // namespace

std::filesystem::path DefaultDataDir() {
    const std::filesystem::path base = engine::Platform::UserFolderOf(engine::Platform::UserFolder::Data);
    // No home at all (a bare service account): a folder of its own under the system's
    // temporary folder, never the working folder, which may be anywhere (even /usr).
    if (base.empty()) return std::filesystem::temp_directory_path() / ("velmora-" + std::to_string(getuid()));
    return base / "velmora";
}

engine::OptionTable GameOptionTable(Options& o) {
    engine::OptionTable t(
        "velmora [options]          play the game\n"
        "       velmora COMMAND [args]     run a tool");
    t.Section("options")
        .Flag("--headless", "no window and no audio device; fixed frame step, as fast as possible", o.headless)
        .Int("--frames", "N", "stop after N frames", o.frames, 0, 100000000)
        .Int("--fps", "N", "headless frame rate (default 60)", o.fps, 1, 1000)
        .Text("--scene", "NAME",
              "start in scene NAME (default MainMenu; gameScene with --song,\n"
              "--autoplay or --headless)",
              o.scene)
        .Text("--data-dir", "DIR", "where settings and records are kept (default $XDG_DATA_HOME/velmora)", o.dataDir)
        .Text("--assets", "DIR",
              "the asset data folder (default: ../share/velmora beside the program's folder, else\n"
              "the assets folder next to the program or above it)",
              o.assetsDir)
        .Choice("--audio", "audio output (window: device, headless: null)", o.audio, {"null", "device"})
        .Value("--seed", "N", "seed the random generator", [&o](std::string_view v) {
            unsigned long long n = 0;
            auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || p != v.data() + v.size())
                return "takes a whole number, 0 or more, not \"" + std::string(v) + "\"";
            o.seed = n;
            return std::string();
        });
    engine::gl::AddWindowOptions(t, o.window);
    t.Value("--services", "URL",
            "the games service: a velmora-services server such as http://127.0.0.1:8470\n"
            "(default: the \"servicesUrl\" setting, else the local service in the data folder)",
            [&o](std::string_view v) {
                std::string why;
                if (!engine::services::ValidServiceUrl(std::string(v), &why)) return why;
                o.servicesUrl = v;
                return std::string();
            });
    t.Flag("--stats", "print the frame rate and processor time per frame at exit", o.stats)
        .Flag("--verbose", "show every log line on the console (default: warnings and errors)", o.verbose)
        .Flag("--version", "print the game's version and exit", o.version)
        .Section("the run (gameScene)")
        .Text("--song", "NAME", "play the song with this id or name (default: the scene's own)", o.song)
        .Value("--difficulty", "D", "easy, medium or hard (default easy)",
               [&o](std::string_view v) {
                   if (!DifficultyFromId(v)) return "takes easy, medium or hard, not \"" + std::string(v) + "\"";
                   o.difficulty = v;
                   return std::string();
               })
        .Flag("--no-obstacles", "place no obstacles", o.noObstacles)
        .Flag("--autoplay", "let the game play itself through the input layer", o.autoplay)
        .Text("--input", "FILE",
              "scripted input: one event a line, FRAME then one of\n"
              "  key NAME | keydown NAME | keyup NAME | button NAME |\n"
              "  tap X Y | touch FINGER began|moved|stationary|ended X Y\n"
              "frames count from the first frame; '#' starts a comment",
              o.inputFile)
        .Int("--endless", "N", "headless: continue N times from the finish screen into the endless mode", o.endless, 0,
             1000)
        .Note("  headless games print one JSON line for each run when it ends, wherever they started")
        .Manual({"6",
                 "a rhythm runner: catch the notes of a song as they sound",
                 "A ball runs along a three-lane track while a song plays. Move it between the lanes "
                 "with the arrow keys (or A and D, a gamepad, or a tap on either half of the screen) to "
                 "catch the notes as they sound and to dodge the spikes; caught notes build a streak and "
                 "points. Six songs, three difficulties, and an endless mode that speeds the music up.\n\n"
                 "Without a command, velmora opens its window on the main menu. With a COMMAND it runs "
                 "that tool instead; velmora COMMAND --help gives each one's options.",
                 {{"$XDG_DATA_HOME/velmora (~/.local/share/velmora)",
                   "settings and records (prefs.sqlite), imported songs (songs/) and the local games service"},
                  {"$XDG_CACHE_HOME/velmora (~/.cache/velmora)", "stems baked by velmora bake"},
                  {"../share/velmora beside the program's folder (/usr/share/velmora)",
                   "the songs, charts, pictures, texts and baked stems"}}});
    if (!Commands().empty()) {
        t.Section("commands (velmora COMMAND --help for each one's options)");
        for (auto& [name, info] : Commands()) {
            char line[256];
            std::snprintf(line, sizeof line, "  %-20s %s", name.c_str(), info.summary.c_str());
            t.Note(line);
        }
    }
    return t;
}

void PrintUsage(std::FILE* to) {
    // The table needs fields to bind to even when only its help text is wanted, so it gets an
    // Options that is then dropped.
    Options ignored;
    std::fputs(GameOptionTable(ignored).Help().c_str(), to);
}

int ParseOptions(int argc, char** argv, Options& o) {
    engine::OptionTable table = GameOptionTable(o);
    // A status of 0 from the table means the process should end well, as after --help. Here 0
    // already means "carry on", so it is passed on as -1.
    if (auto status = table.ParseOrExit(argc, argv, "velmora")) return *status == 0 ? -1 : *status;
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
            if (kind == "key")
                script.KeyPress(at, key);
            else
                script.KeyEvent(at, key, kind == "keydown");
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
    engine::OptionTable table = GameOptionTable(o);
    if (auto status = table.ParseOrExit(argc, argv, "velmora")) return *status;
    if (o.version) {
        std::printf("velmora %s\n", engine::Platform::VersionText().c_str());
        return 0;
    }
    // The game's own diagnostics are info lines; a player's console shows what went
    // wrong. Listeners (the on-screen log, the tests) still get every line.
    engine::Log::SetConsoleLevel(o.verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);

    std::string assetsError;
    const std::filesystem::path assets = AssetFolder::Resolve(argc, argv, assetsError);
    if (assets.empty()) {
        std::fprintf(stderr, "velmora: %s\n", assetsError.c_str());
        return 2;
    }
    engine::Assets::SetRoot(assets);
    engine::Assets::DataDir() = o.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(o.dataDir);
    engine::Prefs::Open((engine::Assets::DataDir() / "prefs.sqlite").string());
    if (o.seed) engine::Random::Seed(*o.seed);

    // The games service: the server the option or the setting names, else the local one.
    const std::string servicesUrl = o.servicesUrl.empty() ? engine::Prefs::GetString("servicesUrl") : o.servicesUrl;
    if (std::string why; !engine::services::StartActive(servicesUrl, engine::Assets::DataDir(), &why))
        engine::Log::Warning("velmora: the \"servicesUrl\" setting: " + why + "; the local games service is used");
    struct StopServices {
        ~StopServices() { engine::services::StopActive(); }
    } stopServices;

    // The chosen song and difficulty reach the run the way the menu hands them over.
    if (!o.song.empty()) {
        auto song = SongRegistry::Find(o.song);
        if (!song) {
            std::fprintf(stderr, "velmora: there is no song named \"%s\"; the songs are:\n",
                         engine::text::Printable(o.song).c_str());
            for (const auto& s : SongRegistry::Songs())
                std::fprintf(stderr, "  %-16s %s\n", s->id.c_str(), engine::text::Printable(s->songName).c_str());
            if (SongRegistry::Songs().empty())
                std::fprintf(stderr, "  (none in %s)\n", (engine::Assets::Root() / "songs").string().c_str());
            return 2;
        }
        GameVariables::songToLoad = song;
    }
    GameVariables::dIFFICULT = DifficultyFromId(o.difficulty).value_or(GAME_DIFFICULT::EASY);
    GameVariables::useObstacules = !o.noObstacles;
    Autoplay::enabled = o.autoplay;
    NoteSyncMeter::enabled = o.headless;
#if defined(__EMSCRIPTEN__)
    NoteSyncMeter::enabled = o.autoplay;  // a browser's autoplay run says how well it kept in time
    WatchRunsInTheBrowser();
#endif

    RegisterGameScenes();
    // The first screen is built in the player's language (the system's on a first start).
    LanguageSettings::LoadLanguage();
    // The window opens on the main menu; a song, an autoplay or a headless run asked for
    // on the command line goes straight to the run.
    const bool straightToRun = o.headless || o.autoplay || !o.song.empty();
    const std::string target = !o.scene.empty() ? o.scene : straightToRun ? kGameScene : MainMenuData::kSceneName;
    if (!engine::SceneManager::Has(target)) {
        std::fprintf(stderr, "velmora: there is no scene named \"%s\"\n", engine::text::Printable(target).c_str());
        return 2;
    }
    // A run starts through the loading screen, as every switch to it does; other
    // scenes asked for by name start at once.
    std::string start = target;
    if (target == kGameScene) {
        LoadingController::SceneToLoad = target;
        start = LoadingController::kLoadingScene;
    }
    // The loading screen waits for a touch before a run only in a game played from the
    // menu: a run asked for on the command line starts once loaded, and nobody is
    // there to touch in an autoplay run or a headless run without scripted input.
    LoadingSceneData::clickToContinue = target != kGameScene && !o.autoplay && !(o.headless && o.inputFile.empty());

    engine::AudioConfig audio;
    audio.output = o.headless ? engine::AudioOutput::Null : engine::AudioOutput::Device;
    if (!o.audio.empty()) engine::ParseAudioOutput(o.audio, &audio.output);
    audio.bankDir = (engine::Assets::Root() / "audio").string();
    // An installed game carries its songs' stems baked beside the assets; a build tree
    // has them in the stem cache, where `velmora bake` puts them.
    if (std::error_code ec; std::filesystem::is_directory(engine::Assets::Root() / "stems", ec))
        audio.stemDir = (engine::Assets::Root() / "stems").string();
    for (const auto& song : SongRegistry::Songs())
        if (song->imported)
            audio.extraBanks.push_back({(song->folder / "audio").string(), (song->folder / "stems").string()});

    if (!o.headless) {
        engine::gl::HostOptions host = o.window;
        host.frames = o.frames > 0 ? o.frames : (o.window.screenshot.empty() ? -1 : 1);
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
        if (status == 0 && !GameController::cannotStart.empty()) return CannotStartStatus();
        return status;
    }

    engine::Input::Install();
    engine::Audio::Init(audio);
    engine::Audio::AttachToFrameLoop();
    if (!o.inputFile.empty()) {
        std::string error;
        if (!LoadInputScript(o.inputFile, engine::Time::frameCount, error)) {
            std::fprintf(stderr, "velmora: %s\n", engine::text::Printable(error).c_str());
            return 2;
        }
    }
    engine::SceneManager::LoadScene(start);
    engine::SceneManager::ProcessEndOfFrame();

    const float step = 1.0f / static_cast<float>(o.fps);
    int status = 0;
    // Every run is reported, wherever the game started; a game started in its run
    // ends with it.
    status = RunHeadlessGame(o, step, target == kGameScene);
    engine::App::Shutdown();
    engine::Audio::Shutdown();
    return status;
}

}  // namespace app
