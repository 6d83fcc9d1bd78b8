// engine/audio Bank: the event definitions of the audio banks (assets/audio/*.bank).
// The format is documented for content authors in assets/audio/README.md. Both the
// run-time mixer and the baker read banks through this one parser, so they can never
// disagree about what an event holds. Depends on engine/core (Log) only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr int kStemSampleRate = 48000;
// Fixed caps keep the mixer's per-voice state in flat arrays (no allocation on the audio thread).
inline constexpr int kMaxStemsPerEvent = 8;
inline constexpr int kMaxParamsPerEvent = 8;
inline constexpr int kMaxGlobalParams = 32;

struct ParameterDescription {
    std::string name;
    float start = 0;
};

// One factor of a stem's gain: a constant, or a parameter mapped from 0..1 onto a..b.
struct GainFactor {
    enum class Kind : std::uint8_t { Constant, EventParam, GlobalParam };
    Kind kind = Kind::Constant;
    float constant = 1;
    int index = -1;  // into the event's params or the bank set's globals
    float a = 0;
    float b = 1;
    std::string name;  // kept until globals are resolved across all banks
};

struct SynthNote {
    double start = 0;
    double duration = 0;
    int key = 60;
    int velocity = 100;
    int program = 0;
    bool drums = false;
};

struct StemDescription {
    // Decoded: written by the importer from a song's audio file; the bake leaves it alone.
    enum class Source : std::uint8_t { Arrangement, Notes, Decoded };
    std::string name;
    Source source = Source::Notes;
    std::string arrangementId;     // Arrangement: assets/arrangements/<id>.mid
    std::string word;              // Arrangement: tracks whose name begins with this word
    std::vector<GainFactor> gain;  // empty: gain 1
    std::vector<SynthNote> notes;  // Notes
};

struct TempoPoint {
    double at = 0;     // seconds
    double bpm = 120;  // beats of the signature's note value (1/denominator) a minute
    int numerator = 4;
    int denominator = 4;
};

// What a bank's tempo lines may hold: every signature a Standard MIDI File can give (a
// numerator of 1 to 255, a note value of 1 to 1/128), and its beats from 1 a minute to
// 4000, which is 125 quarter notes a minute counted in 128ths (and 1000 in 16ths): far
// beyond any music a player can follow, yet few enough beats that a ten-minute song's
// list of them stays small.
constexpr int kMaxBankNumerator = 255;
constexpr int kMaxBankDenominator = 128;
constexpr double kMinBankBpm = 1;
constexpr double kMaxBankBpm = 4000;

struct MarkerDescription {
    double at = 0;  // seconds
    std::string name;
};

struct EventDescription {
    std::string path;      // "event:/music/greensleeves"
    std::string bankFile;  // where it was defined, for messages
    std::string stemDir;   // where its stems are, when not in the stem cache (an imported song's)
    int line = 0;
    std::string bus;
    double length = 0;   // seconds of content
    double tail = 1;     // seconds rendered after the content
    double fadeout = 0;  // seconds
    std::vector<ParameterDescription> params;
    std::vector<StemDescription> stems;
    std::vector<TempoPoint> tempo;
    std::vector<MarkerDescription> markers;  // sorted by time
    // The event's statements as written (comments and blank lines dropped): what the
    // baker fingerprints to tell whether a stem must be rendered again.
    std::string text;

    double TotalSeconds() const { return length + tail; }
    // Frames every stem of this event holds at kStemSampleRate.
    std::int64_t TotalFrames() const;
    int FindParam(std::string_view name) const;
    int FindStem(std::string_view name) const;
};

struct BankSet {
    std::vector<ParameterDescription> globals;
    std::vector<EventDescription> events;  // in load order
    std::vector<std::string> files;        // the bank files read
    int errors = 0;

    const EventDescription* Find(std::string_view path) const;
    int FindGlobal(std::string_view name) const;
};

// Parses one bank's text into `set`; `fileName` names it in messages. Every error is
// logged (file, line, event, field) and leaves the offending event out. Returns the
// number of errors found in this text.
int ParseBank(std::string_view text, std::string_view fileName, BankSet& set);

// Checks what needs every bank at once (references to globals declared elsewhere) and
// drops the events that fail. Call after the last ParseBank.
int FinishBanks(BankSet& set);

// Reads every `*.bank` under `dir` (sub-folders too) in path order and finishes the
// set. A missing folder is logged as a warning and gives an empty set.
BankSet LoadBanks(const std::string& dir);

// A folder of banks whose stems lie in a folder of their own (an imported song's).
struct BankFolder {
    std::string bankDir;
    std::string stemDir;
};
// The banks of `dir`, then those of each of `more`, finished together.
BankSet LoadBanks(const std::string& dir, const std::vector<BankFolder>& more);

// The stem cache file of one stem: <stemDir>/<path without "event:/">/<stem>.wav, with
// the event's own stemDir when it has one.
std::string StemFilePath(const std::string& stemDir, const EventDescription& event, const StemDescription& stem);

// Bus paths the mixer knows, in the mixer's bus order.
inline constexpr const char* kBusPaths[] = {"bus/Master", "bus/Master/Music", "bus/Master/Effects"};
int BusIndex(std::string_view path);  // -1 when unknown

// Beats of an event through its tempo map, from 0 up to (not including) `endSeconds`.
struct BeatInfo {
    double at = 0;  // seconds
    int bar = 1;    // from 1
    int beat = 1;   // from 1 within the bar
    float tempo = 120;
    int numerator = 4;
    int denominator = 4;
};
std::vector<BeatInfo> ComputeBeats(const std::vector<TempoPoint>& tempo, double endSeconds);

}  // namespace engine
