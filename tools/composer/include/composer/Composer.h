// composer: turns a song source (SongSource.h) into everything the game ships for the
// song: the arrangement MIDI (base, intensity and melody tracks for the bake), a notes
// and an obstacles chart per difficulty, the song definition, the card picture and the
// song's audio bank. The band plays the style's patterns in textures that follow each
// form item's energy (quiet, light, full, peak) and keeps off the tune's own pitches. The charts are cut from the melody itself: the hard chart holds
// every onset of the tune, easier ones the strongest of them, and layers follow the
// tune's contour as far as the ball can move in time.
// Depends on engine/midi (MidiWriter) and the standard library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "composer/SongSource.h"
#include "engine/midi/MidiWriter.h"

namespace composer {

// The music timeline starts 6 s before chart time zero.
constexpr double kChartOffset = 6.0;

class TempoMap {
public:
    struct Point {
        int64_t tick;
        uint32_t microsPerQuarter;
    };
    void Add(int64_t tick, uint32_t microsPerQuarter);
    const std::vector<Point>& Points() const { return points_; }
    // Exact time of a tick times kTicksPerQuarter, in microseconds (so a tick's time is
    // this divided by kTicksPerQuarter; whole microseconds when it divides).
    int64_t ScaledMicros(int64_t tick) const;
    int64_t Micros(int64_t tick) const { return ScaledMicros(tick) / kTicksPerQuarter; }
    double Seconds(int64_t tick) const { return static_cast<double>(ScaledMicros(tick)) / kTicksPerQuarter / 1e6; }
    // The tick nearest a time.
    int64_t TickAt(double seconds) const;

private:
    std::vector<Point> points_;
};

struct Onset {
    int64_t tick = 0;
    int64_t duration = 0;
    int pitch = 0;
    bool phraseEnd = false;
    int weight = 0;  // metric strength: downbeats high, off-beats low
    int line = 0;    // source line of the note
};

struct ChartNote {
    int64_t tick = 0;
    int layer = 2;
    int pitch = 0;  // the tune's pitch at this note
};

struct Chart {
    std::vector<ChartNote> notes;
    std::vector<int> groups;           // notes counted before each group marker
    std::vector<int64_t> groupTicks;   // where each marker stands
    std::vector<ChartNote> obstacles;  // pitch unused
};

struct Composition {
    SongSource source;
    TempoMap tempo;
    int64_t chartZeroTick = 0;
    int64_t chartEndTick = 0;
    double chartLength = 0;   // seconds of chart time
    double songDuration = 0;  // chartLength + 6
    std::vector<Onset> onsets;
    Chart charts[3];
    engine::MidiWriter arrangement;
    // Section starts for the bank's markers: (music seconds, name).
    std::vector<std::pair<double, std::string>> sectionMarks;

    // Music-clock seconds of a chart item at `tick`, as the game's loader gives it.
    double ClockSeconds(int64_t tick) const { return tempo.Seconds(tick); }
};

// How long a lead of this General MIDI program takes to sound after its note-on; the
// arrangement strikes the tune this much before the chart's notes. 0 when unknown.
double LeadAttack(int program);

// The energy of each form item: the source's own where it gives one, else from the
// form's shape (first statements light, their repeats full, the last quarter at the
// peak after a quiet item, a long form quiet once more half-way to it).
std::vector<int> FormEnergies(const SongSource& song);

// The General MIDI instrument family of a program (eight programs each: pianos,
// chromatic percussion, organs, guitars, ...).
int ProgramFamily(int program);

// Builds the whole song. Throws SourceError naming the source line of what is wrong.
Composition Compose(const SongSource& song);

// The texts and bytes of each output.
std::string SongDefinitionText(const Composition& c);
std::string BankText(const Composition& c);
engine::MidiWriter ChartMidi(const Composition& c, int difficulty, bool obstacles);
std::vector<uint8_t> CardPng(const SongSource& song);
// PNG bytes of a picture of RGB bytes, top row first (the card pictures, the importer's too).
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb);

extern const char* const kDifficultyFileNames[3];  // "easy", "medium", "hard"

// Writes every output under `assetsDir` (songs/, songs/images/, arrangements/, midi/,
// audio/music/). Returns false with `error` set when a file cannot be written.
bool WriteOutputs(const Composition& c, const std::string& assetsDir, std::string* error);

}  // namespace composer
