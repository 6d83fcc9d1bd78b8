#include "importer/Charter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "composer/Playfield.h"
#include "engine/analysis/Analysis.h"
#include "engine/midi/MidiWriter.h"

namespace importer {

using composer::Playfield;

// These words open the track names in the arrangement and name the stems in the bank text, so the
// two must stay the same.
const char* StemWord(Stem stem) {
    switch (stem) {
        case Stem::Melody: return "melody";
        case Stem::Base: return "base";
        default: return "intensity";
    }
}

// 1500 ms becomes kCountIn + 1.5 s. The sum is done in double and narrowed to float once, at the
// end.
std::vector<float> ClockTimes(const std::vector<int>& ms) {
    std::vector<float> out(ms.size());
    for (size_t i = 0; i < ms.size(); ++i) out[i] = static_cast<float>(kCountIn + ms[i] / 1000.0);
    return out;
}

namespace {

// Channels count from 0 here, so 9 is what musicians call channel 10.
constexpr int kPercussionChannel = 9;
// Notes struck within this of each other are one onset (a chord, a sloppy unison).
constexpr std::uint64_t kOnsetMicros = 20000;

// The SplitMix64 step: add an odd constant, then shift and multiply so that each input bit spreads
// over the whole word. Unsigned overflow simply wraps and is part of the mixing.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Rng {
    uint64_t state;
    // The output is also the next state, so a sequence is fixed by its seed and by how many draws
    // came before.
    uint64_t Next() { return state = Mix(state); }
    // The top 53 bits over 2^53: from 0 up to, but not including, 1, with each step exact in a
    // double.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
};

// One onset of a part's top line.
struct Onset {
    int ms = 0;
    std::uint64_t tick = 0;
    int pitch = 0;
    int durationMs = 0;
    int velocity = 0;
    int voices = 1;  // notes struck together
};

// Rounds down, so 1999 microseconds is 1 ms.
int Ms(std::uint64_t micros) { return static_cast<int>(micros / 1000); }

std::vector<Onset> TopLine(const engine::MidiFile& midi, const std::vector<size_t>& noteIndexes) {
    std::vector<Onset> out;
    const auto& notes = midi.Notes();
    std::uint64_t groupStart = 0;
    for (size_t i : noteIndexes) {
        const engine::MidiNote& n = notes[i];
        if (out.empty() || n.startMicros - groupStart > kOnsetMicros) {
            groupStart = n.startMicros;
            out.push_back(
                {Ms(n.startMicros), n.startTick, n.pitch, Ms(n.endMicros) - Ms(n.startMicros), n.velocity, 1});
            continue;
        }
        Onset& o = out.back();
        ++o.voices;
        if (n.pitch > o.pitch) {
            o.pitch = n.pitch;
            o.durationMs = Ms(n.endMicros) - Ms(n.startMicros);
            o.velocity = n.velocity;
        }
    }
    return out;
}

// Takes a copy because it sorts. The rank is rounded down, with no blending between neighbours: of
// four values the 0.5 point is index floor(1.5) = 1, the second smallest. An empty list gives 0.
int Percentile(std::vector<int> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(std::floor(q * static_cast<double>(v.size() - 1)))];
}

// Metric strength of a tick: downbeats strongest, then the half bar, beats, eighths.
int MetricWeight(const engine::MidiFile& midi, std::uint64_t tick) {
    const int tpq = midi.TicksPerQuarter();
    if (tpq <= 0) return 1;
    // 4/4 holds until a signature says otherwise. The loop stops at the first one past the tick,
    // so it relies on signatures in tick order.
    int num = 4, den = 4;
    std::uint64_t from = 0;
    for (const engine::MidiTimeSignature& s : midi.TimeSignatures()) {
        if (s.tick > tick) break;
        num = std::max<int>(1, s.numerator);
        den = std::max<int>(1, s.denominator);
        // Bars count from the latest signature change, so a change in mid-bar starts a new bar
        // there.
        from = s.tick;
    }
    // In compound time the beat is three eighths. With 480 ticks a quarter, 6/8 gives a beat of
    // 720 and a bar of 1440, while 4/4 gives 480 and 1920.
    const bool compound = den == 8 && num % 3 == 0;
    const std::uint64_t beat = compound ? std::uint64_t(tpq) * 3 / 2 : std::uint64_t(tpq) * 4 / den;
    const std::uint64_t bar = std::uint64_t(num) * tpq * 4 / den;
    // A coarse tick rate under a large denominator can round these to 0, and the remainders below
    // would then divide by zero.
    if (beat == 0 || bar == 0) return 1;
    const std::uint64_t pos = (tick - from) % bar;
    if (pos == 0) return 8;
    // Half a bar counts when the bar has an even number of beats: tick 960 of a 1920-tick 4/4 bar
    // scores 6, and so does the second beat of 6/8. In 3/4 no place gets this score.
    if ((bar / beat) % 2 == 0 && pos % (bar / 2) == 0) return 6;
    if (pos % beat == 0) return 4;
    // Eighths: a third of a compound beat, half of a simple one. Both 720 / 3 and 480 / 2 give
    // 240.
    if (pos % std::max<std::uint64_t>(1, beat / (compound ? 3 : 2)) == 0) return 2;
    return 1;
}

// A moment that could become a note. Level and weight rank it, tie settles equals, and pitch and
// phrase stay 0 until ChartSong copies them from the melody.
struct Candidate {
    int ms;
    int level;  // 0 melody, 1 other parts, 2 percussion, 3 eighths, 4 sixteenths, 5 thirty-seconds
    double weight;
    uint64_t tie;
    int pitch = 0;
    int phrase = 0;
};

// Counts chosen notes by millisecond.
class Counter {
public:
    // A Fenwick tree: a slot holds the count of a block as long as its index's lowest set bit, so
    // adding and counting take logarithmic time. Millisecond m sits at index m + 1 and slot 0
    // stays empty, hence the size plus 2.
    explicit Counter(int size) : tree_(static_cast<size_t>(size) + 2, 0) {}
    void Add(int ms) {
        // i & (~i + 1) is the lowest set bit. For ms 4 the walk visits 5, 6, 8, 16 and so on. The
        // time must not be negative: index 0 has no set bit to step by.
        for (size_t i = static_cast<size_t>(ms) + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
    }
    // Chosen notes in [a, b].
    int Count(int a, int b) const { return Prefix(b) - Prefix(a - 1); }

private:
    int Prefix(int ms) const {
        if (ms < 0) return 0;
        int s = 0;
        for (size_t i = std::min(static_cast<size_t>(ms) + 1, tree_.size() - 1); i > 0; i -= i & (~i + 1))
            s += tree_[i];
        return s;
    }
    std::vector<int> tree_;
};

struct Tuning {
    double change;  // the lane change the chart is written for (the game's own is 0.1 s)
    double rate;    // notes per second aimed at
    int gapMs;      // no two notes closer
    int windowCap;  // most notes in any 2 s
    int peakFloor;  // fewest notes the densest 2 s must hold
};

// Aims inside the playfield's density ranges with room to spare at both ends.
constexpr Tuning kTuning[3] = {
    {0.25, 1.0, 400, 4, 2},    // easy: 0.6 to 1.4 a second, its densest 2 s at most 2.5 a second
    {0.25, 2.0, 200, 7, 4},    // medium: 1.4 to 2.6, densest 1.5 to 4
    {0.15, 3.5, 100, 13, 11},  // hard: 3 to 6.5, densest 5 to 7; quicker moves for its quick runs
};

// Which candidates a difficulty keeps: the strongest first, no closer than its gap,
// never more than its cap in any 2 s, first within an even spread, until its count.
std::vector<size_t> Select(const std::vector<Candidate>& cands, const Tuning& tune, int endMs, size_t target) {
    std::vector<size_t> order;
    // Thirty-seconds stay out of the ordinary choice and come in only when the densest stretch has
    // to be filled.
    for (size_t i = 0; i < cands.size(); ++i)
        if (cands[i].level < 5) order.push_back(i);
    // Level outranks weight, so the weakest melody onset still comes before the strongest one of
    // another part. Equals go by hash rather than by time, which scatters them over the song
    // instead of using up its opening first.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Candidate &x = cands[a], &y = cands[b];
        if (x.level != y.level) return x.level < y.level;
        if (x.weight != y.weight) return x.weight > y.weight;
        return x.tie < y.tie;
    });
    Counter count(endMs + 4100);
    std::set<int> chosen;
    std::vector<size_t> out;
    std::vector<char> taken(cands.size(), 0);
    // Whether a note at ms keeps the gap to both neighbours and the cap in the windows around it.
    // A time already chosen fails too, since its distance is 0.
    auto fits = [&](int ms) {
        auto it = chosen.lower_bound(ms);
        if (it != chosen.end() && *it - ms < tune.gapMs) return false;
        if (it != chosen.begin() && ms - *std::prev(it) < tune.gapMs) return false;
        // The 2 s windows that would hold it, inclusive at both ends for safety.
        if (count.Count(ms, ms + 2000) + 1 > tune.windowCap) return false;
        // The fullest window can be slid until it starts on a note, so testing the starts at
        // chosen notes in the 2 s before, plus the one at ms itself, is enough.
        for (auto s = chosen.lower_bound(ms - 2000); s != chosen.end() && *s < ms; ++s)
            if (count.Count(*s, *s + 2000) + 1 > tune.windowCap) return false;
        return true;
    };
    // The set, the counter, the result and the taken flags must change together, because the gap
    // test, the window counts and the later passes each read a different one.
    auto take = [&](size_t i) {
        chosen.insert(cands[i].ms);
        count.Add(cands[i].ms);
        out.push_back(i);
        taken[i] = 1;
    };
    // An even spread first (no 4 s much denser than the aim), then less even.
    for (double spread : {1.25, 2.0, 1e9}) {
        // The most notes allowed in the 4 s around a new one. Easy allows 1.0 * 4 * 1.25 = 5 in
        // the first pass and 8 in the second; the last pass has in effect no limit beyond gap and
        // cap.
        const double local = tune.rate * 4.0 * spread;
        for (size_t i : order) {
            // Once the target is met the later passes stop here at once. If the gap and the cap
            // leave no room, fewer notes come out than asked for.
            if (out.size() >= target) break;
            if (taken[i]) continue;
            const int ms = cands[i].ms;
            if (count.Count(ms - 2000, ms + 2000) + 1 > local) continue;
            if (fits(ms)) take(i);
        }
    }
    // The densest 2 s must reach its floor: fill the stretch richest in candidates.
    int peak = 0;
    // A fullest window can be taken to start on a chosen note, so the other starts need no look.
    for (int s : chosen) peak = std::max(peak, count.Count(s, s + 1999));
    if (peak < tune.peakFloor && !cands.empty()) {
        std::vector<int> times;
        for (const Candidate& c : cands) times.push_back(c.ms);
        std::sort(times.begin(), times.end());
        size_t bestStart = 0, bestCount = 0;
        // Two pointers over sorted times: j never moves back, and j - i is the number of
        // candidates within 1800 ms of times[i]. The strict comparison keeps the earliest of
        // equally rich stretches.
        for (size_t i = 0, j = 0; i < times.size(); ++i) {
            while (j < times.size() && times[j] <= times[i] + 1800) ++j;
            if (j - i > bestCount) {
                bestCount = j - i;
                bestStart = i;
            }
        }
        // The stretch is 200 ms shorter than the 2 s measured below, so whatever is taken from it
        // counts toward the floor.
        const int from = times[bestStart], to = from + 1800;
        std::vector<size_t> inside;
        for (size_t i = 0; i < cands.size(); ++i)
            if (!taken[i] && cands[i].ms >= from && cands[i].ms <= to) inside.push_back(i);
        // Stronger levels first, then the earlier time. Thirty-seconds may be used here.
        std::sort(inside.begin(), inside.end(), [&](size_t a, size_t b) {
            if (cands[a].level != cands[b].level) return cands[a].level < cands[b].level;
            return cands[a].ms < cands[b].ms;
        });
        for (size_t i : inside) {
            // This step looks at the floor and not at the target, so the chart may end up with
            // more notes than asked for. Gap and cap still hold through fits, even if the floor is
            // then missed.
            if (count.Count(from, from + 1999) >= tune.peakFloor) break;
            if (fits(cands[i].ms)) take(i);
        }
    }
    // Picks were gathered by strength. Lanes needs them in order of time.
    std::sort(out.begin(), out.end(), [&](size_t a, size_t b) { return cands[a].ms < cands[b].ms; });
    return out;
}

// Lanes for notes (ms ascending) with the tune's pitch and phrase at each: notes too
// close for a change share a run and a lane; each run's lane follows its pitch within
// its phrase and the whole tune, and moves only the way the tune moves, as far as the
// ball can slide in the gap before it.
// The smallest gap between two notes that lets the ball move `layers` lanes with a change
// of `change` seconds, with the playfield's room to spare.
double MinGap(int layers, double change) {
    return layers * (change + Playfield::kChangeSlack + 2 * Playfield::kStep) + 2 * Playfield::kNoteSettle +
           2 * Playfield::kStep;
}

std::vector<int> Lanes(const std::vector<int>& ms, const std::vector<int>& pitch, const std::vector<int>& phrase,
                       double change) {
    const int moveGap = static_cast<int>(std::ceil(MinGap(1, change) * 1000));
    struct Run {
        size_t first, last;
        double pitch;
        int phrase;
    };
    std::vector<Run> runs;
    for (size_t k = 0; k < ms.size(); ++k) {
        if (k > 0 && ms[k] - ms[k - 1] < moveGap && phrase[k] == phrase[k - 1])
            runs.back().last = k;
        else
            runs.push_back({k, k, 0, phrase[k]});
    }
    std::vector<int> all;
    for (Run& r : runs) {
        double s = 0;
        for (size_t k = r.first; k <= r.last; ++k) s += pitch[k];
        r.pitch = s / static_cast<double>(r.last - r.first + 1);
        all.push_back(static_cast<int>(std::lround(r.pitch)));
    }
    const double lo = Percentile(all, 0.1), hi = Percentile(all, 0.9);
    std::map<int, std::pair<double, double>> phraseRange;
    for (const Run& r : runs) {
        auto [it, fresh] = phraseRange.emplace(r.phrase, std::make_pair(r.pitch, r.pitch));
        if (!fresh) {
            it->second.first = std::min(it->second.first, r.pitch);
            it->second.second = std::max(it->second.second, r.pitch);
        }
    }
    auto spread = [](double p, double a, double b) {
        return b - a < 0.5 ? 2.0 : std::clamp(1.0 + 2.0 * (p - a) / (b - a), 1.0, 3.0);
    };
    const size_t R = runs.size();
    std::vector<std::array<double, 4>> cost(R);
    std::vector<std::array<int, 4>> from(R);
    for (size_t r = 0; r < R; ++r) {
        const auto [a, b] = phraseRange[runs[r].phrase];
        const double target = std::clamp(
            2.0 + 1.6 * ((2.0 * spread(runs[r].pitch, a, b) + spread(runs[r].pitch, lo, hi)) / 3.0 - 2.0), 1.0, 3.0);
        const double size = static_cast<double>(runs[r].last - runs[r].first + 1);
        for (int l = 1; l <= 3; ++l) {
            const double here = std::fabs(l - target) * size;
            from[r][l] = l;
            if (r == 0) {
                cost[r][l] = here;
                continue;
            }
            const int gap = ms[runs[r].first] - ms[runs[r - 1].last];
            const double rise = runs[r].pitch - runs[r - 1].pitch;
            cost[r][l] = 1e18;
            for (int p = 1; p <= 3; ++p) {
                const int move = l - p;
                if (move != 0) {
                    if (std::fabs(rise) < 0.5 || (move > 0) != (rise > 0)) continue;
                    if (gap < MinGap(std::abs(move), change) * 1000) continue;
                }
                const double c = cost[r - 1][p] + here;
                if (c < cost[r][l] - 1e-9) {
                    cost[r][l] = c;
                    from[r][l] = p;
                }
            }
        }
    }
    std::vector<int> lanes(ms.size(), 2);
    if (R == 0) return lanes;
    int best = 1;
    for (int l = 2; l <= 3; ++l)
        if (cost[R - 1][l] < cost[R - 1][best] - 1e-9) best = l;
    for (size_t r = R; r-- > 0;) {
        for (size_t k = runs[r].first; k <= runs[r].last; ++k) lanes[k] = best;
        best = from[r][best];
    }
    return lanes;
}

// Obstacles in the lanes the ball's path leaves free: it waits in a note's lane and
// slides to the next note's lane mid-way between the two.
void PlaceObstacles(ImportedChart& chart, int difficulty, double changeTime, uint64_t seed) {
    const std::vector<float> times = ClockTimes(chart.noteMs);
    if (times.size() < 2) return;
    const double change = changeTime + Playfield::kChangeSlack + 2 * Playfield::kStep;  // one lane's slide
    std::vector<std::pair<double, double>> lanes[4];                                    // when the path is in each lane
    auto occupy = [&](int a, int b, double from, double to) {
        for (int l = std::min(a, b); l <= std::max(a, b); ++l) lanes[l].push_back({from, to});
    };
    occupy(chart.noteLayers.front(), chart.noteLayers.front(), -1e9, times.front());
    occupy(chart.noteLayers.back(), chart.noteLayers.back(), times.back(), 1e9);
    for (size_t k = 0; k + 1 < times.size(); ++k) {
        const int a = chart.noteLayers[k], b = chart.noteLayers[k + 1];
        const double len = std::abs(a - b) * change, mid = (times[k] + times[k + 1]) / 2.0;
        occupy(a, a, times[k], mid - len / 2);
        occupy(a, b, mid - len / 2, mid + len / 2);
        occupy(b, b, mid + len / 2, times[k + 1]);
    }
    auto occupied = [&](int l, double a, double b) {
        for (const auto& [x, y] : lanes[l])
            if (x < b && a < y) return true;
        return false;
    };
    const double h = Playfield::kObstacleHalfWindow;
    const double clear = 0.12;  // keeps spikes visibly apart from the ball's way
    const double spacing[3] = {6.0, 2.4, 0.9};
    Rng rng{seed ^ 0xA5A5A5A5ull ^ static_cast<uint64_t>(difficulty)};
    std::vector<std::pair<int, int>> placed;  // ms, lane
    for (double t = times.front() + 0.5; t < times.back(); t += spacing[difficulty] * (0.75 + 0.5 * rng.Unit())) {
        std::vector<int> free;
        for (int l = 1; l <= 3; ++l) {
            if (occupied(l, t - h - clear, t + h + clear)) continue;
            bool crowded = false;  // spikes of one lane stay apart
            for (const auto& [ms, pl] : placed)
                if (pl == l && std::fabs((ms / 1000.0 + kCountIn) - t) < 2 * h + clear) crowded = true;
            if (!crowded) free.push_back(l);
        }
        if (free.empty()) continue;
        const int ms = static_cast<int>(std::lround((t - kCountIn) * 1000));
        if (difficulty == 2 && free.size() == 2 && rng.Unit() < 0.3) {
            placed.push_back({ms, free[0]});
            placed.push_back({ms, free[1]});
        } else {
            placed.push_back({ms, free[rng.Next() % free.size()]});
        }
    }
    for (const auto& [ms, l] : placed) {
        chart.obstacleMs.push_back(ms);
        chart.obstacleLayers.push_back(l);
    }
}

// Takes items out where the path search fails (obstacles first) until it passes.
void Thin(ImportedChart& chart, std::vector<int>& phrase, double change) {
    for (size_t guard = 0; guard < chart.noteMs.size() + chart.obstacleMs.size() + 1; ++guard) {
        const composer::PlayCheck check = composer::CheckPlayable(
            ClockTimes(chart.noteMs), chart.noteLayers, ClockTimes(chart.obstacleMs), chart.obstacleLayers, change);
        if (check.ok) return;
        const double at = (check.time - kCountIn) * 1000;
        auto nearest = [&](const std::vector<int>& v) {
            size_t best = v.size();
            double d = 1e18;
            for (size_t i = 0; i < v.size(); ++i)
                if (std::fabs(v[i] - at) < d) {
                    d = std::fabs(v[i] - at);
                    best = i;
                }
            return std::make_pair(best, d);
        };
        const auto [o, od] = nearest(chart.obstacleMs);
        if (o < chart.obstacleMs.size() && od < 1000) {
            chart.obstacleMs.erase(chart.obstacleMs.begin() + static_cast<long>(o));
            chart.obstacleLayers.erase(chart.obstacleLayers.begin() + static_cast<long>(o));
            continue;
        }
        const auto [n, nd] = nearest(chart.noteMs);
        if (n >= chart.noteMs.size()) return;
        chart.noteMs.erase(chart.noteMs.begin() + static_cast<long>(n));
        chart.noteLayers.erase(chart.noteLayers.begin() + static_cast<long>(n));
        phrase.erase(phrase.begin() + static_cast<long>(n));
    }
}

// Phrase ends among onsets (ms ascending): a rest well above their usual spacing ends
// one, and a phrase of more than 16 onsets splits at its longest gap.
std::vector<char> PhraseEnds(const std::vector<int>& ms) {
    std::vector<int> ioi;
    for (size_t i = 1; i < ms.size(); ++i) ioi.push_back(ms[i] - ms[i - 1]);
    const int usual = Percentile(ioi, 0.5);
    std::vector<char> ends(ms.size(), 0);
    if (!ms.empty()) ends.back() = 1;
    for (size_t i = 0; i + 1 < ms.size(); ++i)
        if (ioi[i] >= std::max(2 * usual, 400)) ends[i] = 1;
    for (bool split = true; split;) {
        split = false;
        size_t start = 0;
        for (size_t i = 0; i < ms.size(); ++i) {
            if (!ends[i]) continue;
            if (i - start + 1 > 16) {
                size_t cut = start + 3;
                for (size_t k = start + 3; k + 4 <= i; ++k)
                    if (ioi[k] > ioi[cut]) cut = k;
                ends[cut] = 1;
                split = true;
                break;
            }
            start = i + 1;
        }
    }
    return ends;
}

// The three difficulties from the candidates (set.endMs set): one candidate a moment
// (the lowest level keeps it), each given its pitch and phrase by `sound`, then for
// each difficulty its selection, lanes, obstacles and thinning, and its group markers.
template <typename Sound>
void CutCharts(ChartSet& set, std::vector<Candidate> raw, uint64_t seed, Sound&& sound) {
    std::stable_sort(raw.begin(), raw.end(), [](const Candidate& a, const Candidate& b) {
        return a.level != b.level ? a.level < b.level : a.ms < b.ms;
    });
    std::vector<Candidate> cands;
    std::set<int> kept;
    for (const Candidate& c : raw) {
        auto it = kept.lower_bound(c.ms - 30);
        if (it != kept.end() && *it <= c.ms + 30) continue;
        kept.insert(c.ms);
        cands.push_back(c);
    }
    for (Candidate& c : cands) sound(c);
    for (int d = 0; d < 3; ++d) {
        const Tuning& tuning = kTuning[d];
        const size_t target = static_cast<size_t>(std::lround(tuning.rate * set.ChartLength()));
        const std::vector<size_t> pick = Select(cands, tuning, set.endMs, target);
        ImportedChart& chart = set.charts[d];
        std::vector<int> pitch, phrase;
        for (size_t i : pick) {
            chart.noteMs.push_back(cands[i].ms);
            pitch.push_back(cands[i].pitch);
            phrase.push_back(cands[i].phrase);
        }
        chart.noteLayers = Lanes(chart.noteMs, pitch, phrase, tuning.change);
        PlaceObstacles(chart, d, tuning.change, seed);
        Thin(chart, phrase, tuning.change);
        for (size_t k = 0; k < chart.noteMs.size(); ++k) {
            if (k + 1 < chart.noteMs.size() && phrase[k + 1] == phrase[k]) continue;
            chart.groups.push_back(static_cast<int>(k) + 1);
            chart.groupMs.push_back(chart.noteMs[k] + 10);
        }
    }
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

}  // namespace

ChartSet ChartSong(const engine::MidiFile& midi, const ChartOptions& options) {
    ChartSet set;
    const auto& notes = midi.Notes();
    if (notes.empty()) throw ImportError("it holds no notes");

    // Parts, in file order.
    std::map<std::pair<int, int>, std::vector<size_t>> byPart;
    for (size_t i = 0; i < notes.size(); ++i) byPart[{notes[i].track, notes[i].channel}].push_back(i);
    std::uint64_t first = UINT64_MAX, last = 0;
    for (const engine::MidiNote& n : notes) {
        first = std::min(first, n.startMicros);
        last = std::max(last, n.endMicros);
    }
    const double music = static_cast<double>(last - first) / 1e6;
    set.musicSeconds = music;
    bool pitched = false;
    for (const auto& [key, idx] : byPart) pitched = pitched || key.second != kPercussionChannel;
    if (!pitched) throw ImportError("it holds only percussion (channel 10): there is no tune to chart");
    if (music < kShortestMusic)
        throw ImportError("it holds " + Seconds(music) + " s of music; a song needs at least 30 s");
    if (music > kLongestMusic)
        throw ImportError("it holds " + Seconds(music) + " s of music; a song lasts at most 10 minutes");

    std::vector<std::vector<Onset>> lines;
    for (const auto& [key, idx] : byPart) {
        Part p;
        p.track = key.first;
        p.channel = key.second;
        if (static_cast<size_t>(p.track) < midi.Tracks().size())
            p.name = midi.Tracks()[static_cast<size_t>(p.track)].name;
        p.percussion = p.channel == kPercussionChannel;
        p.notes = static_cast<int>(idx.size());
        bool found = false;
        for (const engine::MidiChannelEvent& e : midi.ChannelEvents(static_cast<size_t>(p.track)))
            if (!found && e.kind == engine::MidiChannelEvent::Kind::ProgramChange && e.channel == p.channel) {
                p.program = e.data1;
                found = true;
            }
        for (const engine::MidiChannelEvent& e : midi.ChannelEvents())
            if (!found && e.kind == engine::MidiChannelEvent::Kind::ProgramChange && e.channel == p.channel) {
                p.program = e.data1;
                found = true;
            }
        std::vector<Onset> line = TopLine(midi, idx);
        p.onsets = static_cast<int>(line.size());
        std::vector<int> tops, all;
        int single = 0;
        for (const Onset& o : line) {
            tops.push_back(o.pitch);
            single += o.voices == 1;
        }
        for (size_t i : idx) all.push_back(notes[i].pitch);
        p.monophony = line.empty() ? 0 : static_cast<double>(single) / static_cast<double>(line.size());
        const int p10 = Percentile(tops, 0.1), p50 = Percentile(tops, 0.5), p90 = Percentile(tops, 0.9);
        const int beyond = std::max(0, p90 - p10 - 24) + std::max(0, 60 - p50) + std::max(0, p50 - 84);
        p.range = std::max(0.0, 1.0 - 0.1 * beyond);
        const double rate = static_cast<double>(line.size()) / music;
        p.activity = std::min(rate, 3.0) / 3.0 * (rate > 5.0 ? 5.0 / rate : 1.0);
        p.coverage = line.empty() ? 0 : std::min(1.0, (line.back().ms - line.front().ms) / 1000.0 / music);
        p.score = p.percussion ? 0 : p.monophony * p.range * p.activity * p.coverage;
        p.enough = !p.percussion && p.onsets >= 16 && p.onsets >= music / 4.0;
        const bool bass = (p.program >= 32 && p.program <= 39) || Percentile(all, 0.5) < 48;
        p.stem = p.percussion || bass ? Stem::Base : Stem::Intensity;
        set.parts.push_back(p);
        lines.push_back(std::move(line));
    }

    // The melody.
    auto better = [&](int a, int b) { return b < 0 || set.parts[a].score > set.parts[b].score; };
    if (options.melodyTrack > 0) {
        const bool byChannel = midi.Format() == 0;
        std::string with;
        for (size_t i = 0; i < set.parts.size(); ++i) {
            const Part& p = set.parts[i];
            const int number = (byChannel ? p.channel : p.track) + 1;
            if (!p.percussion && with.find(" " + std::to_string(number) + ",") == std::string::npos)
                with += " " + std::to_string(number) + ",";
            if (number == options.melodyTrack && !p.percussion && better(static_cast<int>(i), set.melody))
                set.melody = static_cast<int>(i);
        }
        if (set.melody < 0) {
            if (!with.empty()) with.pop_back();
            throw ImportError("--melody-track " + std::to_string(options.melodyTrack) + " names no " +
                              (byChannel ? "channel" : "track") + " with notes to chart (" +
                              (byChannel ? "channels" : "tracks") + " with a tune:" + with + ")");
        }
    } else {
        for (bool needEnough : {true, false}) {
            for (size_t i = 0; i < set.parts.size(); ++i) {
                const Part& p = set.parts[i];
                if (p.percussion || (needEnough && !p.enough)) continue;
                if (better(static_cast<int>(i), set.melody)) set.melody = static_cast<int>(i);
            }
            if (set.melody >= 0) break;
        }
    }
    set.parts[static_cast<size_t>(set.melody)].stem = Stem::Melody;
    const std::vector<Onset>& tune = lines[static_cast<size_t>(set.melody)];

    // Phrases of the tune.
    std::vector<int> tuneMs;
    for (const Onset& o : tune) tuneMs.push_back(o.ms);
    const std::vector<char> ends = PhraseEnds(tuneMs);
    std::vector<int> phraseOfTune(tune.size());
    for (size_t i = 0, ph = 0; i < tune.size(); ++i) {
        phraseOfTune[i] = static_cast<int>(ph);
        if (ends[i]) ++ph;
    }

    // Candidates: the tune, the other parts, the percussion, the beat.
    uint64_t seed = 1469598103934665603ull;
    for (const engine::MidiNote& n : notes) seed = Mix(seed ^ (n.startTick * 131 + n.pitch));
    std::vector<Candidate> raw;
    auto add = [&](int ms, int level, double weight) {
        raw.push_back(
            {ms, level, weight, Mix(seed ^ static_cast<uint64_t>(ms) * 7919u ^ static_cast<uint64_t>(level))});
    };
    for (size_t i = 0; i < tune.size(); ++i) {
        const Onset& o = tune[i];
        add(o.ms, 0,
            MetricWeight(midi, o.tick) + (ends[i] ? 3 : 0) + (o.durationMs >= 400 ? 2 : 0) + o.velocity / 64.0);
    }
    for (size_t p = 0; p < set.parts.size(); ++p) {
        if (static_cast<int>(p) == set.melody) continue;
        for (const Onset& o : lines[p])
            add(o.ms, set.parts[p].percussion ? 2 : 1, MetricWeight(midi, o.tick) + o.velocity / 64.0);
    }
    const int firstMs = Ms(first), lastMs = Ms(last);
    if (midi.TicksPerQuarter() > 0) {
        const std::uint64_t tpq = static_cast<std::uint64_t>(midi.TicksPerQuarter());
        const std::uint64_t lastTick = std::max_element(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
                                           return a.endTick < b.endTick;
                                       })->endTick;
        for (int level = 3; level <= 5; ++level) {
            const std::uint64_t step = std::max<std::uint64_t>(1, tpq >> (level - 2));
            for (std::uint64_t t = 0; t <= lastTick; t += step) {
                const int ms = Ms(midi.TickToMicros(t));
                if (ms >= firstMs && ms <= lastMs) add(ms, level, MetricWeight(midi, t));
            }
        }
    } else {
        for (int level = 3; level <= 5; ++level)
            for (int ms = firstMs; ms <= lastMs; ms += 500 >> (level - 2)) add(ms, level, 1);
    }
    set.endMs = static_cast<int>((static_cast<long long>(lastMs) + 1 + 124) / 125 * 125);
    // Each candidate sounds with the tune's pitch and phrase at its moment.
    CutCharts(set, raw, seed, [&](Candidate& c) {
        auto it = std::upper_bound(tune.begin(), tune.end(), c.ms, [](int ms, const Onset& o) { return ms < o.ms; });
        const size_t i = it == tune.begin() ? 0 : static_cast<size_t>(it - tune.begin()) - 1;
        c.pitch = tune[i].pitch;
        c.phrase = phraseOfTune[i];
    });
    return set;
}

ChartSet ChartRecording(const engine::analysis::MusicAnalysis& analysis, double seconds) {
    ChartSet set;
    set.musicSeconds = seconds;
    if (seconds < kShortestMusic)
        throw ImportError("it holds " + Seconds(seconds) + " s of music; a song needs at least 30 s");
    if (seconds > kLongestMusic)
        throw ImportError("it holds " + Seconds(seconds) + " s of music; a song lasts at most 10 minutes");
    const int lastMs = static_cast<int>(seconds * 1000);
    std::vector<engine::analysis::Onset> onsets;
    for (const engine::analysis::Onset& o : analysis.onsets)
        if (o.time >= 0 && o.time * 1000 < lastMs) onsets.push_back(o);
    // Fewer than one onset in 4 s is no rhythm to play along to.
    if (onsets.size() < 16 || onsets.size() < seconds / 4)
        throw ImportError("it holds too few distinct notes (" + std::to_string(onsets.size()) + " in " +
                          Seconds(seconds) + " s) to chart");

    // The beat grid's sixteenths, each with its metric weight: beats 4, their halves 2,
    // the quarters between 1 (as the MIDI charter weighs beats and eighths).
    struct GridPoint {
        double time;
        int weight;
    };
    std::vector<GridPoint> grid;
    for (size_t b = 0; b < analysis.beats.size(); ++b) {
        const double at = analysis.beats[b].time;
        const double next = b + 1 < analysis.beats.size() ? analysis.beats[b + 1].time : at + analysis.beats[b].period;
        for (int q = 0; q < 4; ++q) grid.push_back({at + (next - at) * q / 4.0, q == 0 ? 4 : q == 2 ? 2 : 1});
    }
    uint64_t seed = 1469598103934665603ull;
    for (const engine::analysis::Onset& o : onsets)
        seed = Mix(seed ^ static_cast<uint64_t>(std::llround(o.time * 1000)));
    std::vector<Candidate> raw;
    auto add = [&](int ms, int level, double weight) {
        raw.push_back(
            {ms, level, weight, Mix(seed ^ static_cast<uint64_t>(ms) * 7919u ^ static_cast<uint64_t>(level))});
    };
    // An onset within 35 ms of a sixteenth of the grid (less at fast tempos: an eighth
    // of the gap) lands on it: the game's notes then fall on the beat the music keeps.
    for (const engine::analysis::Onset& o : onsets) {
        double at = o.time;
        int weight = 0;
        auto it =
            std::lower_bound(grid.begin(), grid.end(), o.time, [](const GridPoint& g, double t) { return g.time < t; });
        for (auto g : {it, it == grid.begin() ? it : std::prev(it)}) {
            if (g == grid.end()) continue;
            const double room = std::min(0.035, (g + 1 != grid.end() ? (g + 1)->time - g->time : 0.125) / 2);
            if (std::fabs(g->time - o.time) <= room && g->weight > weight) {
                at = g->time;
                weight = g->weight;
            }
        }
        const int ms = static_cast<int>(std::lround(at * 1000));
        if (ms < 0 || ms >= lastMs) continue;
        // The strongest onsets first, those on the beat before those between.
        add(ms, 0, weight + 2.0 * std::min(3.0, std::log2(1.0 + o.strength)));
    }
    const int firstMs = static_cast<int>(std::lround(onsets.front().time * 1000));
    const int fillEnd = static_cast<int>(std::lround(onsets.back().time * 1000));
    for (const GridPoint& g : grid) {
        const int ms = static_cast<int>(std::lround(g.time * 1000));
        if (ms < firstMs || ms > fillEnd) continue;
        add(ms, g.weight == 4 ? 3 : g.weight == 2 ? 4 : 5, g.weight);
    }

    // The melody's pitch at each moment; where it is silent, the last it sang. Phrases
    // end at the music's rests, found among the onsets as for a MIDI file's tune.
    std::vector<int> onsetMs;
    for (const engine::analysis::Onset& o : onsets) onsetMs.push_back(static_cast<int>(std::lround(o.time * 1000)));
    const std::vector<char> ends = PhraseEnds(onsetMs);
    std::vector<int> phraseOf(onsetMs.size());
    for (size_t i = 0, ph = 0; i < onsetMs.size(); ++i) {
        phraseOf[i] = static_cast<int>(ph);
        if (ends[i]) ++ph;
    }
    std::vector<int> pitchOf(onsetMs.size());
    float last = 0;
    for (size_t i = 0; i < onsetMs.size(); ++i) {
        const float p = analysis.pitch.At(onsetMs[i] / 1000.0);
        if (p > 0) last = p;
        pitchOf[i] = static_cast<int>(std::lround(last));
    }
    // A recording without a voiced line anywhere (drums alone) still moves: its pitch
    // then follows the onsets' strength, louder notes higher.
    if (last == 0)
        for (size_t i = 0; i < onsets.size(); ++i)
            pitchOf[i] = 60 + static_cast<int>(std::lround(4 * std::log2(1 + onsets[i].strength)));
    set.endMs = static_cast<int>((static_cast<long long>(lastMs) + 1 + 124) / 125 * 125);
    CutCharts(set, raw, seed, [&](Candidate& c) {
        auto it = std::upper_bound(onsetMs.begin(), onsetMs.end(), c.ms);
        const size_t i = it == onsetMs.begin() ? 0 : static_cast<size_t>(it - onsetMs.begin()) - 1;
        c.pitch = pitchOf[i];
        c.phrase = phraseOf[i];
    });
    return set;
}

std::vector<std::uint8_t> ChartMidiBytes(const ChartSet& set, int difficulty, bool obstacles) {
    // 480 ticks a quarter at 480000 microseconds a quarter: one tick is one millisecond.
    engine::MidiWriter w(480);
    w.TempoMicros(0, 480000);
    w.TimeSignature(0, 4, 4);
    const int track = w.AddTrack(obstacles ? "obstacles" : "notes");
    static const int kLayerPitch[4] = {0, 73, 72, 71};  // C#5, C5, B4
    const ImportedChart& c = set.charts[difficulty];
    const std::vector<int>& ms = obstacles ? c.obstacleMs : c.noteMs;
    const std::vector<int>& layers = obstacles ? c.obstacleLayers : c.noteLayers;
    for (size_t i = 0; i < ms.size(); ++i)
        w.Note(track, static_cast<uint32_t>(ms[i]), 0, kLayerPitch[layers[i]], 100, 60);
    if (!obstacles)
        for (int at : c.groupMs) w.Note(track, static_cast<uint32_t>(at), 0, 76, 100, 30);
    w.Note(track, static_cast<uint32_t>(set.endMs), 0, 74, 100, 60);  // D: the chart's end
    return w.Bytes();
}

}  // namespace importer
