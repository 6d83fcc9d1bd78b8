// composer SongSource: the text form a song is written in (assets/songs/src/*.tune) and
// its parser. The format is documented in assets/songs/src/README.md. Everything here is
// plain data: the arranger and the charter turn it into MIDI, charts and definitions.
// Depends on the standard library only.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace composer {

constexpr int kTicksPerQuarter = 480;

// An error in a source file; `line` is 1-based (0 when the file as a whole is wrong).
class SourceError : public std::runtime_error {
public:
    SourceError(std::string file, int line, const std::string& message);
    const std::string& File() const { return file_; }
    int Line() const { return line_; }
    const std::string& Message() const { return message_; }

private:
    std::string file_;
    int line_;
    std::string message_;
};

struct Chord {
    int root = 0;                // pitch class 0..11
    int bass = 0;                // pitch class of the bass note (root unless a slash chord)
    std::vector<int> intervals;  // semitones above the root, 0 first
    std::string text;
};

// One melody event inside a section, in ticks from the section's start.
struct MelodyNote {
    int64_t tick = 0;
    int64_t duration = 0;
    int pitch = 0;           // MIDI key
    bool phraseEnd = false;  // a group of notes closes after this one
    int line = 0;
};

struct ChordSpan {
    int64_t tick = 0;
    int64_t duration = 0;
    Chord chord;
    int line = 0;
};

struct Section {
    std::string name;
    int line = 0;
    int bars = 0;
    std::vector<MelodyNote> melody;
    std::vector<ChordSpan> chords;
    // Bass figure written out by hand (used instead of the style's bass when present).
    std::vector<MelodyNote> bass;
};

// How fully the band plays a form item, from a breath to the last rounds' full drive.
enum Energy { kQuiet = 0, kLight = 1, kFull = 2, kPeak = 3 };

struct FormItem {
    std::string section;
    int transpose = 0;
    int energy = -1;  // an Energy, or -1: the form's shape decides (FormEnergies)
    int line = 0;
};

struct Meter {
    int numerator = 4;
    int denominator = 4;
    int64_t BarTicks() const { return int64_t{numerator} * kTicksPerQuarter * 4 / denominator; }
    bool Compound() const { return denominator == 8 && numerator % 3 == 0; }
    // The felt beat: a dotted quarter in 6/8 and 3/8, else the denominator's note.
    int64_t BeatTicks() const {
        return Compound() ? kTicksPerQuarter * 3 / 2 : int64_t{kTicksPerQuarter} * 4 / denominator;
    }
    int BeatsPerBar() const { return static_cast<int>(BarTicks() / BeatTicks()); }
};

struct Programs {
    int lead = 73;
    int chords = 0;
    int bass = 33;
    int pad = 48;
    int arp = 46;
};

// Channel volumes (0..127) of each part; the defaults suit most programs.
struct Levels {
    int lead = 127;
    int chords = 72;
    int bass = 94;
    int pad = 92;
    int arp = 88;
    int drums = 86;
    int perc = 90;
};

struct SongSource {
    std::string file;
    std::string id;
    std::string name;
    std::string artist;
    bool dark = false;
    int save = 0;
    float velocities[3] = {20.0f, 22.5f, 25.0f};
    std::string colorTop = "#203050";
    std::string colorBottom = "#101018";
    std::string motif = "star";
    Meter meter;
    double tempoStart = 120;  // quarter notes per minute
    double tempoEnd = 120;    // the form ramps bar by bar from start to end
    std::string style = "rock";
    Programs programs;
    Levels levels;
    std::vector<Chord> ending;  // chords of the closing bar(s), one bar each
    std::map<std::string, Section> sections;
    std::vector<FormItem> form;
    int formLine = 0;
    int tempoLine = 0;
    int instrumentsLine = 0;
};

// Parses the text of a source file; `file` names it in errors. Throws SourceError.
SongSource ParseSongSource(const std::string& text, const std::string& file);
SongSource LoadSongSource(const std::string& path);

// "C#5" -> 73, "Bb3" -> 58. Returns -1 when the text is no pitch.
int ParsePitch(const std::string& text);
// "Am", "G7", "D/F#", "Bdim", "Esus4" ...; false when the text is no chord.
bool ParseChord(const std::string& text, Chord& out);

}  // namespace composer
