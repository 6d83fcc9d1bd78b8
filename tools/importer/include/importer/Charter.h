// importer Charter: turns any Standard MIDI File, as our reader parses it, into the
// game's charts: it picks the part that carries the tune, then cuts a notes and an
// obstacles chart for each difficulty from it. No files are read or written here.
//
// The melody rule. Every part of the file (the notes of one track on one channel) is
// a candidate, except the percussion channel (channel 10), which never is. Each part's
// tune is its top line (the highest note of every chord). A part scores
//     monophony x range x activity x coverage
// where monophony is the share of its onsets that strike one note only (chords count
// against it), range is 1 when the middle 80% of its top line lies within two octaves
// with its median between C4 and C6 and loses a tenth for every semitone beyond,
// activity is its onsets per second up to 3 (divided by 3, and falling as 5 / rate above
// 5 a second, where a line runs too fast to be a tune), and coverage is the share
// of the music between its first and last note. A part with too few notes (fewer than
// 16, or fewer than one onset in 4 seconds of music) is taken only when no part has
// enough. The highest score wins; equal scores go to the earlier track and channel.
//
// The charts. Notes come from the melody's onsets first; where the melody is too sparse
// for a difficulty they are filled with the other parts' onsets, then the percussion's,
// then the beat's eighths and sixteenths, so that every difficulty reaches its density
// (easy about 1 note a second, medium about 2, hard 3.5) within the ranges of the
// playfield rules. Notes too close for a lane change share a lane; lanes follow the
// tune's rise and fall as far as the ball can move between notes; a group closes at
// the end of each phrase of the melody (a rest well above its usual spacing). Obstacles
// stand only in lanes the ball's path leaves free. Every chart is checked with the
// playfield's path search (with a slower lane change than the game's own) and
// thinned until it passes. The same file always gives the same charts.
//
// A recording is charted the same way from what the audio analysis heard in it: the
// strongest onsets first, each snapped to the beat grid's sixteenths where it lies near
// one, filled where too sparse with the beats and their eighths and sixteenths, lanes
// following the melody's pitch at each note, phrases ending at the music's rests.
//
// Depends on engine/midi (MidiFile), engine/analysis (what a recording does) and the
// composer's Playfield rules.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/midi/MidiFile.h"

namespace engine::analysis {
struct MusicAnalysis;
}

namespace importer {

// The music timeline starts this long before chart time zero (the count-in).
constexpr double kCountIn = 6.0;
// Music shorter or longer than this is refused.
constexpr double kShortestMusic = 30.0;
constexpr double kLongestMusic = 600.0;

// Why a file cannot become a song; the message is the reason alone, without the file.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the stems make of a part: the tune, the ground (percussion and bass) and the
// layer the "intensity" parameter raises.
enum class Stem { Melody, Base, Intensity };
const char* StemWord(Stem stem);  // "melody", "base", "intensity"

struct Part {
    int track = 0;     // index among the file's track chunks
    int channel = 0;   // 0 to 15
    std::string name;  // the track's name, or "" when it has none
    int program = 0;   // first program change of the channel, General MIDI
    int notes = 0;
    int onsets = 0;
    bool percussion = false;
    double monophony = 0, range = 0, activity = 0, coverage = 0;
    double score = 0;
    bool enough = false;  // enough notes to be a melody
    Stem stem = Stem::Intensity;
};

// One difficulty's two charts, in whole milliseconds of chart time.
struct ImportedChart {
    std::vector<int> noteMs;
    std::vector<int> noteLayers;  // 1 to 3
    std::vector<int> groups;      // notes counted before each group marker
    std::vector<int> groupMs;     // where each marker stands
    std::vector<int> obstacleMs;
    std::vector<int> obstacleLayers;
};

struct ChartOptions {
    // 0: choose by the melody rule. Else, counted from 1: the track of a format 1 file,
    // the channel of a format 0 file.
    int melodyTrack = 0;
};

struct ChartSet {
    std::vector<Part> parts;  // in file order: track, then channel (none for a recording)
    int melody = -1;          // index into parts (-1 for a recording)
    int endMs = 0;            // the charts' end marker, an exact eighth of a second
    double musicSeconds = 0;  // from the first note's start to the last note's end
    double ChartLength() const { return endMs / 1000.0; }
    double SongDuration() const { return kCountIn + ChartLength(); }
    ImportedChart charts[3];  // easy, medium, hard
};

// Throws ImportError when the file has no notes, only percussion, music shorter than
// 30 s or longer than 10 minutes, or a --melody-track that names no usable part.
ChartSet ChartSong(const engine::MidiFile& midi, const ChartOptions& options = {});

// A recording's charts, from its analysis; `seconds` of music from chart time zero (30 s
// to 10 minutes). Throws ImportError when it holds too few onsets to chart.
ChartSet ChartRecording(const engine::analysis::MusicAnalysis& analysis, double seconds);

// The chart as a Standard MIDI File: one millisecond a tick, C# C B for layers 1 2 3,
// E for a group's end, and a D at `endMs` so that the loader's correction factor is 1.
std::vector<std::uint8_t> ChartMidiBytes(const ChartSet& set, int difficulty, bool obstacles);

// The clock times the game's loader gives a chart's items (6 s + chart time), for checks.
std::vector<float> ClockTimes(const std::vector<int>& ms);

}  // namespace importer
