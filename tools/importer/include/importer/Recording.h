// importer Recording: a song's audio file (WAV, FLAC, Ogg Vorbis, MP3) made a song. The
// file is decoded once into what the mixer plays (stereo at 48 kHz), its silence at
// both ends trimmed, refused when it is silence, noise, too short or too long; the
// analysis (engine/analysis) hears its onsets, beats and melody, and the charter cuts
// the charts from them. The music event plays the recording itself: six seconds of
// count-in clicked on the song's own beat, then the music, levelled to the bake's
// loudness with its limiter, as three stems split by frequency so the game's two
// controls shape the whole mix, as no stems of parts exist:
//     base    below 200 Hz (bass and kick): always full;
//     middle  200 Hz to 2 kHz (the body of the chords and the tune): "intensity" lowers
//             it to 60%, so at a low intensity the mix sounds low-passed, open at full;
//     upper   above 2 kHz (the tune's presence, the cymbals' air): "intensity" takes it
//             to 15% and the melody controls (the event's "melody" and the global
//             melody the streak switches) each to 35%, so losing the streak dulls the
//             tune rather than silencing it.
// The bands are cut with zero-phase filters and the upper one is the mix less the two
// below, so the three at full gain sum to the levelled recording exactly.
// Depends on engine/audio (AudioFile, Loudness, Limiter, Wav), engine/analysis and the
// charter.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/analysis/Analysis.h"
#include "engine/audio/Loudness.h"
#include "importer/Charter.h"

namespace importer {

struct RecordingFacts {
    std::string format;  // "MP3", ...
    int sourceRate = 0, sourceChannels = 0;
    double seconds = 0;  // of music, from chart time zero
    double bpmLow = 0, bpmHigh = 0;
    double voiced = 0;  // share of the song the melody is heard in
    int onsets = 0;
    engine::LoudnessFix loudness;  // once written
};

struct Recording {
    std::vector<float> music;  // from chart time zero, stereo at kStemSampleRate, as decoded
    engine::analysis::MusicAnalysis analysis;
    ChartSet charts;
    RecordingFacts facts;
    std::uint64_t hash = 0;  // of the decoded music: the card's colours, the sky
};

// Whether a file is a Standard MIDI File rather than a recording: by its first bytes,
// or by its name (.mid, .midi, .kar, .smf) when it has no bytes to tell.
bool IsMidiFile(const std::filesystem::path& file);

// Decodes, checks, analyses and charts a recording; `step(percent, what)` hears of the
// stages. Throws ImportError (the reason alone) for a file that cannot be a song.
Recording ReadRecording(const std::string& file, const std::function<void(int, const char*)>& step = {});

// The song's music event, for its bank.
std::string RecordingBankText(const Recording& r, const std::string& id, const std::string& name);

// Writes the event's three stems into `eventDir` (the bank's stem folder for the event)
// and its loudness record beside them; fills r.facts.loudness. Throws ImportError.
void WriteRecordingStems(Recording& r, const std::filesystem::path& eventDir);

std::vector<std::uint8_t> RecordingCardPng(const Recording& r);

}  // namespace importer
