// measure Score: the ground truth a MIDI file gives its rendering, and the F-measure of
// detected events against it.
//   onsets: every note's start through the tempo map, notes struck within 30 ms of
//           each other (a chord, a drum hit with its bass note) counted once;
//   beats:  the metre's beats through the tempo map: the signature's note value, or
//           the dotted quarter of a compound metre (6/8, 9/8, 12/8); from the first
//           note to the last.
// Depends on engine/midi (MidiFile).
#pragma once
#include <vector>

#include "engine/midi/MidiFile.h"

namespace measure {

// Notes struck within `together` seconds of the first of a run are one onset.
std::vector<double> TrueOnsets(const engine::MidiFile& midi, double together = 0.03);
std::vector<double> TrueBeats(const engine::MidiFile& midi);

struct FScore {
    int truth = 0, found = 0, matched = 0;
    double F() const { return truth + found > 0 ? 2.0 * matched / (truth + found) : 1.0; }
    double Precision() const { return found > 0 ? static_cast<double>(matched) / found : 0; }
    double Recall() const { return truth > 0 ? static_cast<double>(matched) / truth : 0; }
};

// Each detection matches at most one truth within `tolerance` seconds and the other way
// round (greedy in time order, which is optimal on a line). Only detections within
// [from, to] count.
FScore Match(const std::vector<double>& truth, const std::vector<double>& found, double tolerance, double from,
             double to);

}  // namespace measure
