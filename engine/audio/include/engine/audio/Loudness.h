// engine/audio Loudness: every song plays at one loudness. The baker measures a music
// event's full mix (every stem at the gain its parameters give at full) by EBU R128 and
// scales the event's stems so that the mix sits at kTargetLoudness. Where that gain
// would lift the mix's true peak over the ceiling, a true-peak limiter (Limiter.h) run
// on the full mix gives one gain envelope that every stem of the event is scaled by, so
// the sum the game plays stays under the ceiling. The figures are kept beside the stems
// for the bake summary.
// Depends on engine/audio's stem files, bank descriptions and limiter, and libebur128.
#pragma once
#include <string>
#include <vector>

#include "engine/audio/Bank.h"

namespace engine {

// Integrated loudness every song's full mix is brought to (LUFS), and the highest true
// peak it may then reach (dBTP); the stems are scaled down further rather than pass it.
inline constexpr double kTargetLoudness = -16.0;
inline constexpr double kTruePeakCeiling = -1.0;
// The most the limiter may take off a peak (dB). A song whose peaks stand further out
// than this stays quieter than the target instead: past a few dB a limiter's work is
// heard as the loud notes going flat.
inline constexpr double kMaxLimiting = 6.0;
// Rounding the scaled stems to 16 bits and summing them again moves the peak by a
// hair: the limiter aims this much (dB) under the ceiling.
inline constexpr double kPeakRoom = 0.1;

struct MixLoudness {
    double integrated = 0;  // LUFS
    double truePeak = 0;    // dBTP, the higher of the two channels
    double range = 0;       // loudness range, LU
};

struct LoudnessFix {
    std::string event;  // the event's path
    MixLoudness before, after;
    double gainDb = 0;  // applied to every stem
    // What the limiter took: its deepest reduction (dB) and the share of the song's
    // frames it was lowering (0 to 1). Both 0 when the mix fitted as it was.
    double limiterDb = 0;
    double limiterShare = 0;
};

// Measures the mix of `stems` (16-bit stereo stem files of equal length) each scaled by
// its gain. False with `error` set when a stem cannot be read or the lengths differ.
bool MeasureMix(const std::vector<std::string>& stems, const std::vector<float>& gains, MixLoudness* out,
                std::string* error);

// Measures interleaved stereo frames as they stand. False with `error` set when the
// meter fails.
bool MeasureFrames(const float* interleaved, std::int64_t frames, int sampleRate, MixLoudness* out, std::string* error);

// The gain (dB) that brings a mix measured as `mix` to kTargetLoudness, lowered where the
// limiter would have to take more than kMaxLimiting off its true peak to keep it at the
// ceiling (less a little room for rounding to 16 bits).
double GainToTarget(const MixLoudness& mix);

// Whether a mix measured as `mix`, raised by `gainDb`, needs the limiter.
bool NeedsLimiting(const MixLoudness& mix, double gainDb);

// Each stem's gain with every parameter of the event at 1 (the mix a player hears with
// intensity and melody at full).
float GainAtFull(const StemDescription& stem);

// Measures the event's stems in `stemDir`, rescales them to the target (limited where
// their peaks ask for it) and measures again. The stems are replaced only once the new
// ones are written whole. False with `error` set when a stem cannot be read or written.
bool LevelEventStems(const std::string& stemDir, const EventDescription& event, LoudnessFix* out, std::string* error);

// What keeps a levelled song from the target, in words for the bake's log (missing the
// loudness by more than 1 LU, or a true peak over the ceiling); empty when it meets both.
std::string LoudnessShortfall(const LoudnessFix& fix);

// The figures as one line of text, and back (for the record kept beside the stems).
std::string LoudnessRecord(const LoudnessFix& fix);
bool ParseLoudnessRecord(const std::string& text, LoudnessFix* out);

}  // namespace engine
