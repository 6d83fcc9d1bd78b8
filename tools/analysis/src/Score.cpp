/*
 * Derives true onset and beat times in seconds from a MIDI file's notes and time signatures, and
 * counts how many detected times pair with such a list. Both truth lists come out ascending, which
 * Match relies on.
 */
#include "measure/Score.h"

#include <algorithm>
#include <cmath>

namespace measure {

std::vector<double> TrueOnsets(const engine::MidiFile& midi, double together) {
    std::vector<double> starts;
    for (const engine::MidiNote& n : midi.Notes()) starts.push_back(n.StartSeconds());
    std::sort(starts.begin(), starts.end());
    std::vector<double> out;
    // Compares with the run's first note, not the previous one: at 0.03, starts of 1.00, 1.02 and
    // 1.04 give onsets 1.00 and 1.04.
    for (double t : starts)
        if (out.empty() || t - out.back() > together) out.push_back(t);
    return out;
}

std::vector<double> TrueBeats(const engine::MidiFile& midi) {
    std::vector<double> out;
    if (midi.Notes().empty() || midi.TicksPerQuarter() <= 0) return out;
    std::uint64_t first = UINT64_MAX, last = 0;
    for (const engine::MidiNote& n : midi.Notes()) {
        first = std::min(first, n.startTick);
        last = std::max(last, n.startTick);
    }
    struct Metre {
        std::uint64_t tick;
        int num, den;
    };
    std::vector<Metre> metres;
    for (const engine::MidiTimeSignature& s : midi.TimeSignatures())
        metres.push_back({s.tick, std::max<int>(1, s.numerator), std::max<int>(1, s.denominator)});
    if (metres.empty() || metres.front().tick > 0) metres.insert(metres.begin(), {0, 4, 4});
    const std::uint64_t tpq = static_cast<std::uint64_t>(midi.TicksPerQuarter());
    for (size_t i = 0; i < metres.size(); ++i) {
        const Metre& m = metres[i];
        const std::uint64_t end = i + 1 < metres.size() ? metres[i + 1].tick : last + 1;
        // At 480 ticks a quarter, 6/8 gives 1920 / 8 = 240, then 720 for the dotted quarter.
        std::uint64_t unit = tpq * 4 / static_cast<std::uint64_t>(m.den);
        if (m.den == 8 && m.num % 3 == 0 && m.num >= 6) unit *= 3;  // compound: the dotted quarter
        for (std::uint64_t t = m.tick; t < end; t += std::max<std::uint64_t>(1, unit))
            if (t >= first && t <= last) out.push_back(midi.TickToSeconds(t));
    }
    return out;
}

// Sorts the detections itself but needs truth ascending. The window filters detections only; each
// truth still counts towards recall.
FScore Match(const std::vector<double>& truth, const std::vector<double>& found, double tolerance, double from,
             double to) {
    FScore s;
    std::vector<double> f;
    for (double t : found)
        if (t >= from && t <= to) f.push_back(t);
    std::sort(f.begin(), f.end());
    s.truth = static_cast<int>(truth.size());
    s.found = static_cast<int>(f.size());
    size_t i = 0, j = 0;
    while (i < truth.size() && j < f.size()) {
        if (std::fabs(truth[i] - f[j]) <= tolerance) {
            ++s.matched;
            ++i;
            ++j;
        } else if (f[j] < truth[i]) {
            // This detection is too early for the current truth, hence for all later ones, and can
            // be dropped.
            ++j;
        } else {
            ++i;
        }
    }
    return s;
}

}  // namespace measure
