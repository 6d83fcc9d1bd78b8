#include "composer/Playfield.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace composer {

double Playfield::MinGapForMove(int layers, double changeTime, double spare) {
    return layers * (changeTime + kChangeSlack + spare) + 2 * kNoteSettle + 2 * kStep;
}

namespace {

struct Item {
    double time;
    int layer;
    bool note;
};

std::string Describe(const Item& item) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s on layer %d at chart time %.3f s", item.note ? "the note" : "the obstacle",
                  item.layer, item.time - 6.0);
    return buf;
}

}  // namespace

namespace {

// The search of both entry points below; `record` keeps what the path needs to be read
// back. Each step works on a few hundred states, and stretches where nothing is near
// and every state is reachable are jumped over, so the work and the memory follow the
// number of items, not how far apart a definition spreads them.
PlayPath Search(const std::vector<float>& noteTimes, const std::vector<int>& noteLayers,
                const std::vector<float>& obstacleTimes, const std::vector<int>& obstacleLayers, bool record,
                double changeTime) {
    PlayPath path;
    PlayCheck& result = path.check;
    std::vector<Item> items;
    items.reserve(noteTimes.size() + obstacleTimes.size());
    for (size_t i = 0; i < noteTimes.size(); ++i) {
        const int layer = i < noteLayers.size() ? noteLayers[i] : 0;
        if (layer < 1 || layer > 3) {
            result.ok = false;
            result.time = noteTimes[i];
            result.reason = "a note has layer " + std::to_string(layer);
            return path;
        }
        items.push_back({noteTimes[i], layer, true});
    }
    for (size_t i = 0; i < obstacleTimes.size(); ++i) {
        const int layer = i < obstacleLayers.size() ? obstacleLayers[i] : 0;
        if (layer < 1 || layer > 3) {
            result.ok = false;
            result.time = obstacleTimes[i];
            result.reason = "an obstacle has layer " + std::to_string(layer);
            return path;
        }
        items.push_back({obstacleTimes[i], layer, false});
    }
    if (items.empty()) return path;
    for (const Item& it : items) {
        if (!std::isfinite(it.time)) {
            result.ok = false;
            result.reason = Describe(it) + " has no finite time";
            return path;
        }
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.time < b.time; });

    // States: settled on lane 1..3 (0..2), or one of four moves between neighbouring
    // lanes, k steps in. A move counts as being in both lanes for its whole length.
    constexpr double dt = Playfield::kStep;
    constexpr double reachOfItem = std::max(Playfield::kNoteSettle, Playfield::kObstacleHalfWindow);
    const int K = static_cast<int>(std::ceil((changeTime + Playfield::kChangeSlack) / dt));
    struct Move {
        int from, to;
    };
    constexpr std::array<Move, 4> kMoves{{{1, 2}, {2, 1}, {2, 3}, {3, 2}}};
    const int stateCount = 3 + 4 * K;
    auto moveState = [&](int m, int k) { return 3 + m * K + (k - 1); };

    std::vector<char> reach(stateCount, 0), next(stateCount, 0);
    for (int l = 0; l < 3; ++l) reach[l] = 1;
    // Where each state of each searched step came from, to read the path back at the
    // end: the step's number, and stateCount entries in `cameFrom`.
    std::vector<long> cameStep;
    std::vector<uint8_t> cameFrom;
    std::vector<uint8_t> from(stateCount, 0);

    const double start = items.front().time - 3.0;
    const double end = items.back().time + 1.0;
    // Steps are counted in a long and times lose whole seconds past this; no song
    // comes near it.
    constexpr double kLongestSpan = 1e7;
    if (!(end - start < kLongestSpan)) {
        result.ok = false;
        result.time = items.back().time;
        result.reason = "the items spread over " + std::to_string(static_cast<long long>(end - start)) +
                        " s of music clock, too far apart to check";
        return path;
    }
    const long steps = static_cast<long>(std::ceil((end - start) / dt));
    size_t first = 0;  // items before this one have windows wholly in the past
    const Item* lastNote = nullptr;

    for (long n = 0; n <= steps; ++n) {
        const double tau = start + n * dt;
        // Advance the reachable set by one step.
        std::fill(next.begin(), next.end(), 0);
        auto arrive = [&](int to, int fromState) {
            if (next[to]) return;
            next[to] = 1;
            from[to] = static_cast<uint8_t>(fromState);
        };
        for (int l = 0; l < 3; ++l) {
            if (!reach[l]) continue;
            arrive(l, l);
            for (int m = 0; m < 4; ++m)
                if (kMoves[m].from == l + 1) arrive(moveState(m, 1), l);
        }
        for (int m = 0; m < 4; ++m) {
            for (int k = 1; k <= K; ++k) {
                if (!reach[moveState(m, k)]) continue;
                if (k < K)
                    arrive(moveState(m, k + 1), moveState(m, k));
                else
                    arrive(kMoves[m].to - 1, moveState(m, k));
            }
        }

        // Constraints active at tau.
        int mustBe = 0;
        const Item* mustItem = nullptr;
        bool blocked[4] = {false, false, false, false};
        const Item* blockItem[4] = {nullptr, nullptr, nullptr, nullptr};
        while (first < items.size()) {
            const Item& it = items[first];
            if (it.time + reachOfItem >= tau) break;
            if (it.note) lastNote = &it;
            ++first;
        }
        for (size_t i = first; i < items.size(); ++i) {
            const Item& it = items[i];
            if (it.time - reachOfItem > tau) break;
            const double w = it.note ? Playfield::kNoteSettle : Playfield::kObstacleHalfWindow;
            if (std::fabs(it.time - tau) > w) continue;
            if (it.note) {
                if (mustBe != 0 && mustBe != it.layer) {
                    result.ok = false;
                    result.time = it.time;
                    result.reason = Describe(it) + " sounds with " + Describe(*mustItem);
                    return path;
                }
                mustBe = it.layer;
                mustItem = &it;
            } else {
                blocked[it.layer] = true;
                blockItem[it.layer] = &it;
            }
        }

        bool any = false;
        bool all = true;
        for (int s = 0; s < stateCount; ++s) {
            if (!next[s]) {
                all = false;
                continue;
            }
            bool ok;
            if (s < 3) {
                const int lane = s + 1;
                ok = !blocked[lane] && (mustBe == 0 || mustBe == lane);
            } else {
                const Move& mv = kMoves[(s - 3) / K];
                ok = mustBe == 0 && !blocked[mv.from] && !blocked[mv.to];
            }
            next[s] = ok ? 1 : 0;
            any = any || ok;
            all = all && ok;
        }
        if (!any) {
            result.ok = false;
            result.time = tau;
            if (mustItem && (blocked[mustBe])) {
                result.reason = Describe(*mustItem) + " lies under " + Describe(*blockItem[mustBe]);
            } else if (mustItem) {
                result.reason = "no path through the layers reaches " + Describe(*mustItem);
                if (lastNote) result.reason += " from " + Describe(*lastNote);
            } else {
                const Item* b = nullptr;
                for (int l = 1; l <= 3; ++l)
                    if (blockItem[l]) b = blockItem[l];
                result.reason =
                    "no path through the layers avoids " + (b ? Describe(*b) : std::string("the obstacles"));
            }
            return path;
        }
        if (record) {
            cameStep.push_back(n);
            cameFrom.insert(cameFrom.end(), from.begin(), from.end());
        }
        reach.swap(next);

        // Every state reachable and nothing near: every step up to the next item's
        // reach stays so, which the jump takes as read. The jump is longer than any
        // move, so the read-back can lay a whole move inside it.
        if (all && first < items.size() && items[first].time - reachOfItem > tau) {
            const double until = items[first].time - reachOfItem;
            long j = static_cast<long>(std::ceil((until - start) / dt));
            while (j > n + 1 && start + (j - 1) * dt >= until) --j;
            while (start + j * dt < until) ++j;
            if (j - 1 - n > K) n = j - 1;
        }
    }

    if (!record) return path;
    // Read the path back from any state still reachable at the end.
    int state = 0;
    while (state < stateCount && !reach[state]) ++state;
    for (size_t e = cameStep.size(); e-- > 0;) {
        const long n = cameStep[e];
        if (state >= 3 && (state - 3) % K == 0) {  // first step of a move
            const Move& mv = kMoves[(state - 3) / K];
            path.changes.push_back({start + static_cast<double>(n) * dt, mv.from, mv.to});
        }
        state = cameFrom[e * stateCount + static_cast<size_t>(state)];  // the state at step n - 1
        if (e > 0 && cameStep[e - 1] < n - 1 && state >= 3) {
            // Step n - 1 lies in a jumped stretch: the move it is part of began there,
            // from a settled lane held since the stretch began.
            const int k = (state - 3) % K + 1;
            const Move& mv = kMoves[(state - 3) / K];
            path.changes.push_back({start + static_cast<double>(n - k) * dt, mv.from, mv.to});
            state = mv.from - 1;
        }
    }
    path.startLayer = state < 3 ? state + 1 : kMoves[(state - 3) / K].from;
    std::reverse(path.changes.begin(), path.changes.end());
    return path;
}

}  // namespace

PlayCheck CheckPlayable(const std::vector<float>& noteTimes, const std::vector<int>& noteLayers,
                        const std::vector<float>& obstacleTimes, const std::vector<int>& obstacleLayers,
                        double changeTime) {
    return Search(noteTimes, noteLayers, obstacleTimes, obstacleLayers, false, changeTime).check;
}

PlayPath PlanPath(const std::vector<float>& noteTimes, const std::vector<int>& noteLayers,
                  const std::vector<float>& obstacleTimes, const std::vector<int>& obstacleLayers, double changeTime) {
    return Search(noteTimes, noteLayers, obstacleTimes, obstacleLayers, true, changeTime);
}

Density MeasureDensity(const std::vector<float>& noteTimes, double chartLength) {
    Density d;
    if (noteTimes.empty() || chartLength <= 0) return d;
    d.average = noteTimes.size() / chartLength;
    std::vector<float> t = noteTimes;
    std::sort(t.begin(), t.end());
    size_t j = 0;
    size_t best = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        while (j < t.size() && t[j] < t[i] + 2.0f) ++j;
        if (j - i > best) {
            best = j - i;
            d.peakTime = t[i];
        }
    }
    d.peak = best / 2.0;
    return d;
}

LaneUse MeasureLanes(const std::vector<float>& noteTimes, const std::vector<int>& noteLayers) {
    LaneUse use;
    const size_t n = std::min(noteTimes.size(), noteLayers.size());
    if (n == 0) return use;
    int changes = 0;
    size_t stretch = 0;  // first note of the current stretch
    for (size_t i = 1; i <= n; ++i) {
        if (i < n && noteLayers[i] == noteLayers[i - 1]) continue;
        if (i < n) ++changes;
        const double length = noteTimes[i - 1] - noteTimes[stretch];
        if (length > use.longestStretch) {
            use.longestStretch = length;
            use.longestStretchTime = noteTimes[stretch];
        }
        stretch = i;
    }
    use.changeShare = static_cast<double>(changes) / static_cast<double>(n);
    return use;
}

DensityRange DensityRangeFor(int difficulty) {
    switch (difficulty) {
        case 0: return {0.6, 1.4, 0.5, 2.5};
        case 1: return {1.4, 2.6, 1.5, 4.0};
        default: return {3.0, 6.5, 5.0, 7.0};
    }
}

std::string CheckDensity(const Density& density, int difficulty) {
    const DensityRange r = DensityRangeFor(difficulty);
    char buf[200];
    if (density.average < r.minAverage || density.average > r.maxAverage) {
        std::snprintf(buf, sizeof buf, "%.2f notes per second on average, outside %.1f to %.1f", density.average,
                      r.minAverage, r.maxAverage);
        return buf;
    }
    if (density.peak < r.minPeak || density.peak > r.maxPeak) {
        std::snprintf(buf, sizeof buf, "%.2f notes per second in its densest 2 s, outside %.1f to %.1f", density.peak,
                      r.minPeak, r.maxPeak);
        return buf;
    }
    return "";
}

std::string CheckGroups(const std::vector<int>& groups, int noteCount) {
    int last = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i] <= last) {
            return "group marker " + std::to_string(i + 1) + " is " + std::to_string(groups[i]) +
                   (i == 0 ? ", before any note" : ", not above the one before it (" + std::to_string(last) + ")");
        }
        if (groups[i] > noteCount)
            return "group marker " + std::to_string(i + 1) + " counts more notes than the chart has";
        last = groups[i];
    }
    return "";
}

}  // namespace composer
