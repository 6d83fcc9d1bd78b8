// engine/audio Loudness: every song plays at one loudness. The baker measures a music
// event's full mix (every stem at the gain its parameters give at full) by EBU R128 and
// scales the event's stems so that the mix sits at kTargetLoudness, as far as the true
// peak allows; the figures are kept beside the stems for the bake summary.
// Depends on engine/audio's stem files and bank descriptions, and libebur128.
#pragma once
#include <string>
#include <vector>

#include "engine/audio/Bank.h"

namespace engine {

// Integrated loudness every song's full mix is brought to (LUFS), and the highest true
// peak it may then reach (dBTP); the stems are scaled down further rather than pass it.
inline constexpr double kTargetLoudness = -16.0;
inline constexpr double kTruePeakCeiling = -1.0;

struct MixLoudness {
    double integrated = 0;  // LUFS
    double truePeak = 0;    // dBTP, the higher of the two channels
    double range = 0;       // loudness range, LU
};

struct LoudnessFix {
    std::string event;  // the event's path
    MixLoudness before, after;
    double gainDb = 0;  // applied to every stem
};

// Measures the mix of `stems` (16-bit stereo stem files of equal length) each scaled by
// its gain. False with `error` set when a stem cannot be read or the lengths differ.
bool MeasureMix(const std::vector<std::string>& stems, const std::vector<float>& gains, MixLoudness* out,
                std::string* error);

// The gain (dB) that brings a mix measured as `mix` to kTargetLoudness, lowered so that
// its true peak stays at or below the ceiling (with a little room for rounding to 16 bits).
double GainToTarget(const MixLoudness& mix);

// Each stem's gain with every parameter of the event at 1 (the mix a player hears with
// intensity and melody at full).
float GainAtFull(const StemDescription& stem);

// Measures the event's stems in `stemDir`, rescales them to the target and measures
// again. False with `error` set when a stem cannot be read or written.
bool LevelEventStems(const std::string& stemDir, const EventDescription& event, LoudnessFix* out, std::string* error);

// The figures as one line of text, and back (for the record kept beside the stems).
std::string LoudnessRecord(const LoudnessFix& fix);
bool ParseLoudnessRecord(const std::string& text, LoudnessFix* out);

}  // namespace engine
