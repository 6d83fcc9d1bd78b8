// songcheck: the checks `velmora validate` runs on a shipped song, on the lists the
// game's own chart loader (ChartLoader) makes of its MIDI charts, judged by the
// composer's playfield rules, and on the shipped arrangements by the composer's texture
// rules. Also what `velmora songs` reports.
// Depends on the game's song libraries (SongInfo, ChartLoader, the run tuning) and the
// composer's Playfield and Texture.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/Bank.h"
#include "game/chart/SongInfo.h"

struct SongCheck {
    const char*
        rule;  // "definition", "audio", "files", "run", "totals", "correction", "density", "groups", "playable", ...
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

// Whole-song rules: name, duration, picture, music event, chart names, speeds.
std::vector<SongCheck> CheckSongDefinition(const SongInfo& song, const std::filesystem::path& assets);
// Loads every bank under `dir` into `banks` as the game does: each error, or no event
// at all, is a check that fails.
std::vector<SongCheck> CheckBanks(const std::filesystem::path& dir, engine::BankSet& banks);
// The song's music event in the loaded banks: defined, and long enough for the song.
std::vector<SongCheck> CheckMusic(const SongInfo& song, const engine::BankSet& banks);
// An imported song's music: its own bank defines its event, and every stem of it is baked.
std::vector<SongCheck> CheckImportedAudio(const SongInfo& song);
// Whether an imported song's music is a recording (its stems decoded from an audio file).
bool PlaysRecording(const SongInfo& song);
// A shipped song's band (its arrangements/<id>.mid) moves: every part plays two patterns
// or more, never the tune's own pitch, and no pitched part shares the lead's family.
std::vector<SongCheck> CheckTexture(const SongInfo& song, const std::filesystem::path& assets);
// Every rule of one difficulty's charts.
std::vector<SongCheck> CheckChart(const std::shared_ptr<SongInfo>& song, SongInfo::GAME_DIFFICULT difficulty);
