// songcheck: the checks `velmora validate` runs on a shipped song, on the lists the
// game's own chart loader (SpawnNotes) makes of its MIDI charts, judged by the
// composer's playfield rules. Also what `velmora songs` reports.
// Depends on the game library (SongInfo, SpawnNotes) and the composer's Playfield.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/chart/SongInfo.h"

struct SongCheck {
    const char* rule;       // "definition", "files", "totals", "correction", "density", "groups", "playable", ...
    std::string what;
    double chartTime = -1;  // seconds of chart time, or -1 when the rule concerns the whole chart
};

extern const char* const kDifficultyName[3];  // "EASY", "MEDIUM", "HARD"

// A song's two charts of one difficulty as the game loads them.
struct LoadedChart {
    std::vector<float> noteTimes;
    std::vector<int> noteLayers;
    std::vector<int> groups;
    std::vector<float> obstacleTimes;
    std::vector<int> obstacleLayers;
    float notesCorrection = 0;
    float obstaclesCorrection = 0;
    std::vector<std::string> errors;  // error lines the loader wrote
};

LoadedChart LoadChart(const std::shared_ptr<SongInfo>& song, SongInfo::GAME_DIFFICULT difficulty);

// Whole-song rules: name, duration, picture, music event, chart names.
std::vector<SongCheck> CheckSongDefinition(const SongInfo& song, const std::filesystem::path& assets);
// Every rule of one difficulty's charts.
std::vector<SongCheck> CheckChart(const std::shared_ptr<SongInfo>& song, SongInfo::GAME_DIFFICULT difficulty);
