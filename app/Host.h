// The game host: parses the options, picks the window or the headless loop, and runs
// the frame loop until the game quits. The game opens in "MainMenu", or with --song in
// that song's run through the loading screen. The headless loop prints one JSON line
// for each run that ends (the finish screen shown, the last life lost, or the song's
// length plus 30 s of simulated time), wherever the game started.
#pragma once
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/Options.h"
#include "engine/gl/WindowHost.h"

namespace app {

// Where settings and records are kept without --data-dir: $XDG_DATA_HOME/velmora, else
// ~/.local/share/velmora.
std::filesystem::path DefaultDataDir();

struct Options {
    bool headless = false;
    int frames = -1;      // stop after this many frames (-1: run until the game quits)
    int fps = 60;         // headless fixed step is 1/fps
    std::string scene;    // start scene (default: the game's own)
    std::string dataDir;  // preference store and caches
    std::string assetsDir;
    std::string audio;  // "null" or "device"; default by host
    std::optional<unsigned long long> seed;
    engine::gl::HostOptions window;  // size, fullscreen, vsync, screenshot (of frame `frames`)
    bool stats = false;
    bool version = false;  // print the version and stop
    bool verbose = false;  // every log line on the console, not only warnings and errors
    // The run.
    std::string song;  // a song's id or name; empty: the scene's default song
    std::string difficulty = "easy";
    bool autoplay = false;
    int endless = 0;  // continues from the finish screen into the endless mode
    bool noObstacles = false;
    std::string inputFile;    // scripted input
    std::string servicesUrl;  // a velmora-services server; empty: the setting, else the local service
};

// The game's options, writing into `out`: the one place they are declared. A new
// option is one more line here (and a field in Options).
engine::OptionTable GameOptionTable(Options& out);
// Returns 0 on success, 2 (after printing what is wrong) for bad options, or -1 for --help.
int ParseOptions(int argc, char** argv, Options& out);
void PrintUsage(std::FILE* to);
int RunGame(int argc, char** argv);
// Where settings, records and the games service's files are kept without --data-dir.
std::filesystem::path DefaultDataDir();

// Reads a scripted input file and queues its events, `frameBase` frames from now.
// Returns false with `error` set ("FILE:LINE: ...") when a line does not read.
bool LoadInputScript(const std::string& path, long long frameBase, std::string& error);

}  // namespace app
