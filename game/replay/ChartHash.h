// game/replay ChartHash: a digest of everything about a song and difficulty that the
// run's judgement reads from disk, so that a replay played on an edited chart is told
// apart from one played on the chart it was made on. It covers the two charts the
// spawner loads (the MIDI files' bytes, or the lists a definition holds in their
// place), the song's length (which scales every note's time), the difficulty's
// velocity (the ball's lead-in) and its note total (the music score's step and the
// streak multiplier). Names, pictures and records are left out: renaming a song keeps
// its replays.
// The digest is SHA-256 (FIPS 180-4), written here so that every build (the browser's
// too) computes it alike.
// Depends on the song data (game/chart: SongInfo, ChartLoader's chart paths).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "game/chart/SongInfo.h"
#include "game/replay/Replay.h"

class Sha256 {
public:
    Sha256();
    void Add(std::span<const uint8_t> bytes);
    void Add(std::string_view text) { Add({reinterpret_cast<const uint8_t*>(text.data()), text.size()}); }
    ChartDigest Finish();

private:
    void Block(const uint8_t* block);
    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> pending_{};
    size_t pendingBytes_ = 0;
    uint64_t totalBytes_ = 0;
};

// The digest of `song` at `difficulty`. A chart file that cannot be read is hashed as
// absent (a replay then matches only a song whose file is missing too, and the run
// itself says why it cannot start).
ChartDigest ChartHash(const SongInfo& song, GAME_DIFFICULT difficulty);
// Lowercase hexadecimal, for listings and messages.
std::string DigestText(const ChartDigest& digest);
