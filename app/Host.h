// The game host: parses the options, picks the window or the headless loop, and runs
// the frame loop until the game quits.
#pragma once
#include <cstdio>
#include <optional>
#include <string>

namespace app {

struct Options {
    bool headless = false;
    int frames = -1;          // stop after this many frames (-1: run until the game quits)
    int fps = 60;             // headless fixed step is 1/fps
    std::string scene;        // start scene (default: the game's own)
    std::string dataDir;      // preference store and caches
    std::string assetsDir;
    std::string audio;        // "null" or "device"; default by host
    std::optional<unsigned long long> seed;
    int windowWidth = 1280, windowHeight = 720;
    std::string screenshot;   // window mode: PNG of frame `frames`
    bool stats = false;
};

// Returns 0 on success, 2 (after printing the usage) for bad options, or -1 for --help.
int ParseOptions(int argc, char** argv, Options& out);
void PrintUsage(std::FILE* to);
int RunGame(int argc, char** argv);

}  // namespace app
