#include "composer/Composer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "composer/Playfield.h"
#include "game/values/RunTypes.h"

namespace composer {

// The game's own difficulty ids (string literals, so the pointers end in a zero).
const char* const kDifficultyFileNames[3] = {kDifficulties[0].id.data(), kDifficulties[1].id.data(),
                                             kDifficulties[2].id.data()};

void TempoMap::Add(int64_t tick, uint32_t microsPerQuarter) {
    if (!points_.empty() && points_.back().tick == tick) {
        points_.back().microsPerQuarter = microsPerQuarter;
        return;
    }
    if (!points_.empty() && points_.back().microsPerQuarter == microsPerQuarter) return;
    points_.push_back({tick, microsPerQuarter});
}

int64_t TempoMap::ScaledMicros(int64_t tick) const {
    int64_t total = 0;
    for (size_t i = 0; i < points_.size(); ++i) {
        const int64_t from = points_[i].tick;
        if (tick <= from) break;
        const int64_t to = i + 1 < points_.size() ? std::min(tick, points_[i + 1].tick) : tick;
        total += (to - from) * static_cast<int64_t>(points_[i].microsPerQuarter);
    }
    return total;
}

int64_t TempoMap::TickAt(double seconds) const {
    const double target = seconds * 1e6 * kTicksPerQuarter;
    int64_t total = 0;
    for (size_t i = 0; i < points_.size(); ++i) {
        const int64_t from = points_[i].tick;
        const int64_t rate = points_[i].microsPerQuarter;
        const bool last = i + 1 == points_.size();
        const int64_t segEnd = last ? 0 : (points_[i + 1].tick - from) * rate;
        if (last || total + segEnd > target) return from + static_cast<int64_t>(std::llround((target - total) / rate));
        total += segEnd;
    }
    return 0;
}

double LeadAttack(int program) {
    // Seconds from note-on to half-way up the level rise of a lead with the game's
    // soundfont, measured on the baked melody stems (median over a hard chart's notes),
    // a few ms short of the measure so a note never sounds before its beat.
    switch (program) {
        case 10: return 0.018;  // music box
        case 22: return 0.026;  // harmonica
        case 56: return 0.006;  // trumpet
        case 71: return 0.034;  // clarinet
        case 73: return 0.040;  // flute
        default: return 0;      // not measured: struck on the beat
    }
}

std::vector<int> FormEnergies(const SongSource& song) {
    const int n = static_cast<int>(song.form.size());
    std::vector<int> out(static_cast<size_t>(n), kFull);
    // A section's first statement is thinner than its repeats.
    std::set<std::string> heard;
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = heard.insert(song.form[static_cast<size_t>(i)].section).second ? kLight : kFull;
    // The last quarter of the form drives to the end, after a breath just before it; a
    // long form breathes once more half-way to it.
    const int peakFrom = n - std::max(1, (n + 3) / 4);
    for (int i = peakFrom; i < n; ++i) out[static_cast<size_t>(i)] = kPeak;
    if (n >= 5) out[static_cast<size_t>(peakFrom - 1)] = kQuiet;
    if (n >= 10) out[static_cast<size_t>(peakFrom / 2)] = kQuiet;
    for (int i = 0; i < n; ++i)
        if (song.form[static_cast<size_t>(i)].energy >= 0)
            out[static_cast<size_t>(i)] = song.form[static_cast<size_t>(i)].energy;
    return out;
}

int ProgramFamily(int program) { return program / 8; }

namespace {

// ---------------------------------------------------------------- timeline

struct BarInfo {
    int64_t tick = 0;
    int item = -1;  // form item, -1 for intro and ending
    int barInItem = 0;
    int barsInItem = 0;
    bool intro = false;
    bool ending = false;
    int energy = kFull;         // how fully the band plays the bar (Energy)
    bool otherTexture = false;  // a section the full band plays in its second texture
};

struct Layout {
    std::vector<BarInfo> bars;
    std::vector<ChordSpan> chords;                              // absolute ticks
    std::vector<MelodyNote> melody;                             // absolute ticks, transposed
    std::vector<MelodyNote> bass;                               // written bass lines, absolute
    std::vector<std::pair<int64_t, int64_t>> writtenBassSpans;  // where a written bass replaces the style's
    std::vector<int64_t> itemStarts;
    int64_t countInEnd = 0;  // count-in clicks stand before this tick
    int64_t formStart = 0;   // chart time zero, on a bar line
};

uint32_t MicrosFor(double bpm) { return static_cast<uint32_t>(std::llround(60'000'000.0 / bpm)); }

Chord Transposed(Chord c, int semis) {
    c.root = ((c.root + semis) % 12 + 12) % 12;
    c.bass = ((c.bass + semis) % 12 + 12) % 12;
    return c;
}

// ---------------------------------------------------------------- styles

struct Pattern {
    // Strings over a sixteenth grid of one or two bars: 'X' accent, 'x' normal, 'o' soft.
    const char* kick;
    const char* snare;
    const char* hat;
    const char* bass;  // R root, 5 fifth, 8 octave, 3 third, '-' hold, '.' rest
    const char* comp;  // x strike, '-' hold, '.' rest
    const char* arp;   // a next arpeggio tone, '-' hold, '.' rest
    const char* tamb;  // intensity percussion
    const char* shaker;
    int snareKey;  // 38 snare, 39 clap, 37 side stick
    int meterNum, meterDen;
};

const Pattern* FindPattern(const std::string& style, const Meter& m) {
    static const std::map<std::string, std::vector<Pattern>> kStyles = {
        {"march",
         {{"X.......X.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "R.5.R.5.R.5.R.5.", "..x...x...x...x.",
           "a.a.a.a.a.a.a.a.", "x.x.x.x.X.x.x.x.", "", 38, 4, 4}}},
        {"rock",
         {{"X.....x.X.x.....", "....X.......X...", "x.x.x.x.x.x.x.x.", "R-R-R-R-R-R-5-8-", "x---..x-x---..x-",
           "a.a.a.a.a.a.a.a.", "....x.......x...", "xoxoxoxoxoxoxoxo", 38, 4, 4}}},
        {"galop",
         {{"X...X...", "..x...x.", "x.x.x.x.", "R...5...", "..x...x.", "a.a.a.a.", "x.x.x.x.", "xoxoxoxo", 38, 2, 4}}},
        {"jig",
         {{"X.....x.....", "......x.....", "X.x.x.X.x.x.", "R---5.R---5.", "..x.x...x.x.", "a.a.a.a.a.a.",
           "x.x.x.x.x.x.", "xoxoxoxoxoxo", 38, 6, 8}}},
        {"shanty",
         {{"X.......X.......", "....X.......X...", "x.x.x.x.x.x.x.x.", "R---5---R---5---", "..x-..x-..x-..x-",
           "a.a.a.a.a.a.a.a.", "x.x.x.x.x.x.x.x.", "", 39, 4, 4}}},
        {"waltz",
         {{"X.....x.....", "......X.....", "x.x.x.x.x.x.", "R58...R58...", "x-----x-----", "..a.a...a.a.",
           "..x.x...x.x.", "xoxoxoxoxoxo", 38, 3, 8},
          {"X...........", "....x...x...", "x.x.x.x.x.x.", "R---........", "....x-..x-..", "a.a.a.a.a.a.",
           "....x...x...", "", 38, 3, 4}}},
    };
    auto it = kStyles.find(style);
    if (it == kStyles.end()) return nullptr;
    for (const Pattern& p : it->second)
        if (p.meterNum == m.numerator && p.meterDen == m.denominator) return &p;
    return nullptr;
}

// GM percussion keys.
enum Drum {
    kKick = 36,
    kSideStick = 37,
    kSnare = 38,
    kClap = 39,
    kClosedHat = 42,
    kPedalHat = 44,
    kOpenHat = 46,
    kLowTom = 45,
    kMidTom = 47,
    kHighTom = 50,
    kFloorTom = 41,
    kCrash = 49,
    kRide = 51,
    kTambourine = 54,
    kMaracas = 70,
};

int Accent(char c) {
    switch (c) {
        case 'X': return 112;
        case 'x': return 88;
        case 'o': return 52;
        default: return 0;
    }
}

// Chord tones as pitches: each of the chord's pitch classes placed at or above `low`.
std::vector<int> Voicing(const Chord& c, int low, int size) {
    std::vector<int> out;
    for (size_t i = 0; i < c.intervals.size() && static_cast<int>(out.size()) < size; ++i) {
        const int pc = (c.root + c.intervals[i]) % 12;
        int p = low + ((pc - low) % 12 + 12) % 12;
        out.push_back(p);
    }
    // Fill four-voice chords from three tones with the root an octave up.
    while (static_cast<int>(out.size()) < size) out.push_back(out.front() + 12);
    std::sort(out.begin(), out.end());
    return out;
}

// Picks the inversion nearest the previous voicing, so chords move by small steps.
std::vector<int> LedVoicing(const Chord& c, const std::vector<int>& previous, int low, int high, int size) {
    std::vector<int> best;
    double bestCost = 1e9;
    const double centre = previous.empty() ? (low + high) / 2.0 : [&] {
        double s = 0;
        for (int p : previous) s += p;
        return s / previous.size();
    }();
    for (int base = low - 12; base <= high; ++base) {
        std::vector<int> v = Voicing(c, base, size);
        if (v.front() < low || v.back() > high) continue;
        double s = 0;
        for (int p : v) s += p;
        const double cost = std::fabs(s / v.size() - centre);
        if (cost < bestCost) {
            bestCost = cost;
            best = v;
        }
    }
    if (best.empty()) best = Voicing(c, low, size);
    return best;
}

const ChordSpan* ChordAt(const std::vector<ChordSpan>& chords, int64_t tick) {
    auto it =
        std::upper_bound(chords.begin(), chords.end(), tick, [](int64_t t, const ChordSpan& c) { return t < c.tick; });
    if (it == chords.begin()) return chords.empty() ? nullptr : &chords.front();
    return &*(it - 1);
}

// ---------------------------------------------------------------- textures

// Each part's strikes at one energy, as pattern strings (see Pattern). The style's own
// patterns are the full band; the quieter and the peak textures are made from them, so
// every style moves the same way: a breath holds chords and roots, the light band
// keeps the groove with fewer strokes, the peak drives eighths.
struct Groove {
    std::string kick, snare, hat, bass, comp, arp, tamb, shaker;
    int snareKey = kSnare;
    int hatKey = kClosedHat;
    bool ride = false;    // ride on the beats (styles without a shaker, from the full band up)
    bool strings = true;  // the strings play
    int padOctave = 0;    // semitones the strings and the arpeggio climb
    int padVelocity = 64;
};

// A bar of `steps` with `strike` every `every` steps, `between` elsewhere.
std::string Every(int steps, int every, char strike, char between) {
    std::string s(static_cast<size_t>(steps), between);
    for (int i = 0; i < steps; i += std::max(1, every)) s[static_cast<size_t>(i)] = strike;
    return s;
}

// The strikes of `p` that fall every `every` steps; the others rest.
std::string Keep(const std::string& p, int every) {
    std::string s = p;
    for (size_t i = 0; i < s.size(); ++i)
        if (static_cast<int>(i) % every != 0 && s[i] != '.') s[i] = '.';
    return s;
}

Groove GrooveFor(const Pattern& pat, int energy, int steps, int beat) {
    Groove g;
    g.kick = pat.kick, g.snare = pat.snare, g.hat = pat.hat, g.bass = pat.bass, g.comp = pat.comp;
    g.arp = pat.arp, g.tamb = pat.tamb, g.shaker = pat.shaker;
    g.snareKey = pat.snareKey;
    g.ride = !pat.shaker[0];
    const int half = steps / 2;
    const bool twoHalves = steps % 2 == 0 && half % 2 == 0 && half >= beat;
    switch (energy) {
        case kQuiet:
            // A breath: the kick on the downbeat, a side stick for the backbeat, roots and
            // chords held through the bar, strings under a slow arpeggio.
            g.kick = Every(steps, steps, 'x', '.');
            g.snareKey = kSideStick;
            g.hat.clear();
            g.bass = "R" + std::string(static_cast<size_t>(steps - 1), '-');
            g.comp = "x" + std::string(static_cast<size_t>(steps - 1), '-');
            g.arp.clear();
            for (int i = 0; i < steps; ++i) g.arp += i % beat == 0 ? 'a' : '-';
            g.tamb.clear(), g.shaker.clear();
            g.ride = false;
            g.padVelocity = 58;
            break;
        case kLight:
            // The groove with fewer strokes: hats on the beats, the bass on the bar's halves,
            // the chords once a beat; the strings and the arpeggio wait for the full band.
            g.hat = Keep(pat.hat, beat);
            g.bass = twoHalves ? "R" + std::string(static_cast<size_t>(half - 1), '-') + "5" +
                                     std::string(static_cast<size_t>(steps - half - 1), '-')
                               : "R" + std::string(static_cast<size_t>(steps - 1), '-');
            g.comp.clear();
            for (int i = 0; i < steps; ++i) g.comp += i % beat == 0 ? 'x' : (i % beat == beat - 1 ? '.' : '-');
            // A bar of one beat answers its downbeat on the last eighth.
            if (beat == steps && steps >= 6) g.comp = "x" + std::string(static_cast<size_t>(steps - 3), '-') + "x-";
            g.arp.clear();
            if (g.shaker.empty())
                g.tamb = Keep(pat.tamb, beat);
            else
                g.tamb.clear();
            g.ride = false;
            g.strings = false;
            break;
        case kPeak:
            // The last rounds: a kick on every beat, the ride for the hats, the bass driving
            // eighths in octaves, the chords struck every eighth, the tambourine on every
            // eighth, strings and arpeggio an octave up.
            for (size_t i = 0; i < g.kick.size(); i += static_cast<size_t>(beat))
                if (g.kick[i] == '.') g.kick[i] = 'x';
            g.hatKey = kRide;
            g.bass.clear();
            for (int i = 0; i < steps; ++i)
                g.bass += i % 2 ? '-' : (i == steps - 2 && steps > 4 ? '5' : (i / 2) % 2 ? '8' : 'R');
            g.comp = Every(steps, 2, 'x', '-');
            g.tamb = Every(steps, 2, 'x', '.');
            for (int i = 0; i < steps; i += beat) g.tamb[static_cast<size_t>(i)] = 'X';
            g.padOctave = 12;
            g.padVelocity = 74;
            break;
        default: break;
    }
    return g;
}

// The full band's second texture, for every other section of the song, so a verse and
// its chorus differ at one energy: the ride for the hats, the bass on the bar's halves
// with an octave pick-up, the chords held by half bars, the arpeggio in a lilt (three
// and three and two sixteenths; a quarter and an eighth in compound time).
Groove OtherFull(const Pattern& pat, int steps, int beat) {
    Groove g = GrooveFor(pat, kFull, steps, beat);
    const int half = steps / 2;
    g.hatKey = kRide;
    if (steps % 2 == 0 && half % 2 == 0 && half >= beat && half >= 4) {
        g.bass = "R" + std::string(static_cast<size_t>(half - 1), '-') + "5" +
                 std::string(static_cast<size_t>(half - 3), '-') + "8-";
        g.comp = "x" + std::string(static_cast<size_t>(half - 2), '-') + ".x" +
                 std::string(static_cast<size_t>(half - 2), '-') + ".";
    }
    g.arp.clear();
    const bool compound = beat % 3 == 0;
    for (int i = 0; i < steps; ++i)
        g.arp += compound ? ((i % 6 == 0 || i % 6 == 4) ? 'a' : '.')
                          : ((i % 8 == 0 || i % 8 == 3 || i % 8 == 6) ? 'a' : '.');
    return g;
}

// How loud each energy plays, as a share of the full pattern's velocities.
constexpr double kEnergyVelocity[4] = {0.62, 0.82, 0.94, 1.0};
// The tune follows the band, less strongly: a breath is sung softer, the peak a little louder.
constexpr int kLeadVelocityStep[4] = {-6, 0, 0, 3};

int AtEnergy(int velocity, int energy) {
    return std::clamp(static_cast<int>(std::lround(velocity * kEnergyVelocity[energy])), 1, 127);
}

// ---------------------------------------------------------------- arrangement

enum Channel { kLeadCh = 0, kChordsCh = 1, kBassCh = 2, kPadCh = 3, kArpCh = 4, kDrumCh = 9 };

struct Tracks {
    int drums, bass, chords, pad, arp, perc, lead;
};

void TrackSetup(engine::MidiWriter& w, int track, int channel, int program, int volume, int pan, int reverb) {
    if (channel != kDrumCh)
        w.ProgramChange(track, 0, channel, program);
    else
        w.ProgramChange(track, 0, channel, 0);
    w.ControlChange(track, 0, channel, 7, volume);
    w.ControlChange(track, 0, channel, 10, pan);
    w.ControlChange(track, 0, channel, 11, 127);
    w.ControlChange(track, 0, channel, 91, reverb);
}

// The tune as the lead sounds it, so the band can keep off its pitches.
class TuneSpans {
public:
    void Add(int64_t from, int64_t to, int pitch) {
        notes_.push_back({from, to, pitch});
        longest_ = std::max(longest_, to - from);
    }
    void Sort() {
        std::sort(notes_.begin(), notes_.end(), [](const Note& a, const Note& b) { return a.from < b.from; });
    }
    bool Sounds(int pitch, int64_t from, int64_t to) const {
        auto it = std::lower_bound(notes_.begin(), notes_.end(), from - longest_,
                                   [](const Note& n, int64_t t) { return n.from < t; });
        for (; it != notes_.end() && it->from < to; ++it)
            if (it->pitch == pitch && it->to > from) return true;
        return false;
    }

private:
    struct Note {
        int64_t from, to;
        int pitch;
    };
    std::vector<Note> notes_;
    int64_t longest_ = 0;
};

void Arrange(const SongSource& song, const Layout& lay, const TempoMap& tempo, int64_t endTick, const Pattern& pat,
             engine::MidiWriter& w) {
    Tracks t;
    t.drums = w.AddTrack("base drums");
    t.bass = w.AddTrack("base bass");
    t.chords = w.AddTrack("base chords");
    t.pad = w.AddTrack("intensity strings");
    t.arp = w.AddTrack("intensity arpeggio");
    t.perc = w.AddTrack("intensity percussion");
    t.lead = w.AddTrack("melody lead");
    // Levels set by ear and by measuring the baked stems: the tune on top, the base
    // steady under it, the intensity layer a few dB below the base so it fills the mix.
    const Levels& lv = song.levels;
    TrackSetup(w, t.drums, kDrumCh, 0, lv.drums, 64, 30);
    TrackSetup(w, t.bass, kBassCh, song.programs.bass, lv.bass, 64, 12);
    TrackSetup(w, t.chords, kChordsCh, song.programs.chords, lv.chords, 46, 40);
    TrackSetup(w, t.pad, kPadCh, song.programs.pad, lv.pad, 72, 72);
    TrackSetup(w, t.arp, kArpCh, song.programs.arp, lv.arp, 88, 60);
    TrackSetup(w, t.perc, kDrumCh, 0, lv.perc, 80, 40);
    TrackSetup(w, t.lead, kLeadCh, song.programs.lead, lv.lead, 64, 52);

    const Meter& m = song.meter;
    const int64_t barTicks = m.BarTicks();
    const int64_t step = 120;
    const int steps = static_cast<int>(barTicks / step);
    const int beat = static_cast<int>(m.BeatTicks() / step);
    Groove grooves[4];
    for (int e = 0; e < 4; ++e) grooves[e] = GrooveFor(pat, e, steps, beat);
    const Groove otherFull = OtherFull(pat, steps, beat);

    // Keep the band out of the tune's way: a low tune gets its chords below it and its
    // arpeggio above, a high one both below.
    double tuneMean = 0;
    for (const MelodyNote& n : lay.melody) tuneMean += n.pitch;
    tuneMean = lay.melody.empty() ? 72 : tuneMean / static_cast<double>(lay.melody.size());
    const int compLow = tuneMean < 68 ? 48 : 55, compHigh = tuneMean < 68 ? 67 : 76;
    const int arpLow = tuneMean < 70 ? 74 : 55;

    // The tune: lightly detached so every note the player catches is heard to start, a
    // touch louder on strong beats and following the band's energy; a note struck again
    // on the same pitch leaves a clear gap first, so bowed and blown leads re-articulate it.
    TuneSpans tune;
    auto energyAt = [&](int64_t tick) {
        auto it = std::upper_bound(lay.bars.begin(), lay.bars.end(), tick,
                                   [](int64_t x, const BarInfo& b) { return x < b.tick; });
        return it == lay.bars.begin() ? kFull : (it - 1)->energy;
    };
    for (size_t i = 0; i < lay.melody.size(); ++i) {
        const MelodyNote& n = lay.melody[i];
        const int64_t pos = (n.tick - lay.formStart) % barTicks;
        const int vel = std::clamp(
            (pos == 0 ? 112 : (pos % m.BeatTicks() == 0 ? 104 : 96)) + kLeadVelocityStep[energyAt(n.tick)], 1, 127);
        const bool restruck = i + 1 < lay.melody.size() && lay.melody[i + 1].pitch == n.pitch &&
                              lay.melody[i + 1].tick == n.tick + n.duration;
        const int64_t len =
            restruck ? std::max<int64_t>(30, n.duration * 70 / 100) : std::max<int64_t>(30, n.duration * 88 / 100);
        // Struck early by the instrument's attack, so it is heard on the beat.
        const int64_t at = std::max<int64_t>(0, tempo.TickAt(tempo.Seconds(n.tick) - LeadAttack(song.programs.lead)));
        w.Note(t.lead, static_cast<uint32_t>(at), kLeadCh, n.pitch, vel, static_cast<uint32_t>(len));
        tune.Add(at, at + len, n.pitch);
    }
    tune.Sort();

    // A tone of the band that would sound the tune's own pitch while it sounds moves an
    // octave down (up where that leaves the part's range), or drops out, so the lead
    // always stands on its own.
    auto playOff = [&](int track, int channel, int pitch, int64_t at, int64_t len, int vel, int low,
                       std::vector<int>* struck = nullptr) {
        for (int p : {pitch, pitch - 12, pitch + 12}) {
            if (p < low - 12 || p > 108 || tune.Sounds(p, at, at + len)) continue;
            if (struck && std::find(struck->begin(), struck->end(), p) != struck->end()) continue;
            if (struck) struck->push_back(p);
            w.Note(track, static_cast<uint32_t>(at), channel, p, vel, static_cast<uint32_t>(len));
            return;
        }
    };
    auto playChord = [&](int track, int channel, const std::vector<int>& voicing, int64_t at, int64_t len, int vel,
                         int low) {
        std::vector<int> struck;
        for (int p : voicing) playOff(track, channel, p, at, len, vel, low, &struck);
    };

    // Count-in: a side stick on each beat before the intro section, counted back from it.
    for (int64_t tick = lay.countInEnd - m.BeatTicks(); tick >= 0; tick -= m.BeatTicks()) {
        const bool downbeat = (lay.countInEnd - tick) % barTicks == 0;
        w.Note(t.drums, static_cast<uint32_t>(tick), kDrumCh, kSideStick, downbeat ? 100 : 80, 60);
        w.Note(t.drums, static_cast<uint32_t>(tick), kDrumCh, kPedalHat, 60, 60);
    }

    std::vector<int> compPrev, padPrev;
    int arpIndex = 0;
    int arpDir = 1;

    auto patternChar = [&](const std::string& p, int barIndex, int s) -> char {
        const int len = static_cast<int>(p.size());
        if (len == 0) return '.';
        const int bars = std::max(1, len / steps);
        return p[static_cast<size_t>(((barIndex % bars) * steps + s) % len)];
    };
    // Length of a strike in a pattern string: the step itself plus the following '-', up
    // to the bar's end or a change of chord (where a held part is struck again).
    auto heldSteps = [&](const std::string& p, int barIndex, int64_t barTick, int s) {
        int n = 1;
        const ChordSpan* here = ChordAt(lay.chords, barTick + s * step);
        while (s + n < steps && patternChar(p, barIndex, s + n) == '-' &&
               ChordAt(lay.chords, barTick + (s + n) * step) == here)
            ++n;
        return n;
    };
    // Whether a part strikes at step s: on its pattern's strikes, and where the chord
    // changes under one of its held notes.
    auto strikes = [&](const std::string& p, int barIndex, int s, bool changed) {
        const char c = patternChar(p, barIndex, s);
        if (c == '.') return false;
        if (c != '-') return true;
        if (!changed || s == 0) return false;
        int back = s - 1;
        while (back > 0 && patternChar(p, barIndex, back) == '-') --back;
        return patternChar(p, barIndex, back) != '.';
    };
    auto writtenBass = [&](int64_t tick) {
        for (const auto& [a, b] : lay.writtenBassSpans)
            if (tick >= a && tick < b) return true;
        return false;
    };

    for (size_t bi = 0; bi < lay.bars.size(); ++bi) {
        const BarInfo& bar = lay.bars[bi];
        const int energy = bar.energy;
        const Groove& g = energy == kFull && bar.otherTexture ? otherFull : grooves[energy];
        const int barIndex = bar.item >= 0 ? bar.barInItem : static_cast<int>(bi);
        const bool itemStart = bar.item >= 0 && bar.barInItem == 0;
        auto vel = [&](int v) { return AtEnergy(v, energy); };

        // A fill leads into every new section, into a change of energy and every eight bars
        // of a long one: the whole bar into the peak, the bar's second half into the full
        // band, a beat of soft strokes into a breath.
        const int formBarIndex = static_cast<int>((bar.tick - lay.formStart) / barTicks);
        const bool lastOfItem = bar.item >= 0 && bar.barInItem == bar.barsInItem - 1;
        const int nextEnergy = bi + 1 < lay.bars.size() ? lay.bars[bi + 1].energy : kPeak;
        int fillFrom = steps;
        if (lastOfItem && (bar.barsInItem >= 8 || formBarIndex % 8 == 7 || nextEnergy != energy)) {
            if (nextEnergy == kQuiet)
                fillFrom = steps - std::min(beat, steps / 2);
            else if (nextEnergy == kPeak && energy != kPeak)
                fillFrom = 0;
            else
                fillFrom = steps / 2;
        }

        if (bar.ending) {
            // The last chord, struck once and held to the end.
            const ChordSpan* cs = ChordAt(lay.chords, bar.tick);
            const int64_t at = bar.tick;
            const int64_t len = std::max<int64_t>(endTick - bar.tick - 30, 240);
            w.Note(t.drums, static_cast<uint32_t>(at), kDrumCh, kCrash, 118, static_cast<uint32_t>(len));
            w.Note(t.drums, static_cast<uint32_t>(at), kDrumCh, kKick, 118, 240);
            w.Note(t.perc, static_cast<uint32_t>(at), kDrumCh, kRide, 90, static_cast<uint32_t>(len));
            if (cs) {
                w.Note(t.bass, static_cast<uint32_t>(at), kBassCh, 36 + cs->chord.bass, 110,
                       static_cast<uint32_t>(len));
                playChord(t.chords, kChordsCh, LedVoicing(cs->chord, compPrev, compLow, compHigh, 4), at, len, 92,
                          compLow);
                playChord(t.pad, kPadCh, LedVoicing(cs->chord, padPrev, 48, 72, 4), at, len, 80, 48);
                playChord(t.arp, kArpCh, Voicing(cs->chord, arpLow, 3), at, len, 80, arpLow);
            }
            continue;
        }

        // A crash opens each section but a breath.
        if ((itemStart && energy != kQuiet) || (bar.intro && bi == 0)) {
            w.Note(t.drums, static_cast<uint32_t>(bar.tick), kDrumCh, kCrash, vel(108), 480);
            if (energy != kLight) w.Note(t.perc, static_cast<uint32_t>(bar.tick), kDrumCh, kCrash, vel(86), 480);
        }

        const ChordSpan* lastChord = nullptr;
        for (int s = 0; s < steps; ++s) {
            const int64_t tick = bar.tick + s * step;
            const uint32_t at = static_cast<uint32_t>(tick);
            const ChordSpan* cs = ChordAt(lay.chords, tick);
            if (!cs) continue;
            const bool changed = cs != lastChord;
            lastChord = cs;
            const Chord& chord = cs->chord;

            if (s >= fillFrom) {
                static const int kToms[] = {kHighTom, kHighTom, kMidTom,   kMidTom,
                                            kLowTom,  kLowTom,  kFloorTom, kFloorTom};
                const int pos = s - fillFrom;
                const int n = steps - fillFrom;
                const int key = pos % 2 == 0 && pos < n - 2 ? kSnare : kToms[std::min(7, pos * 8 / n)];
                const int soft = nextEnergy == kQuiet ? 60 : 70;
                w.Note(t.drums, at, kDrumCh, key, vel(soft + 40 * pos / std::max(1, n - 1)), 100);
                if (pos == 0) w.Note(t.drums, at, kDrumCh, kKick, vel(100), 100);
            } else {
                if (int v = Accent(patternChar(g.kick, barIndex, s))) w.Note(t.drums, at, kDrumCh, kKick, vel(v), 100);
                if (int v = Accent(patternChar(g.snare, barIndex, s)))
                    w.Note(t.drums, at, kDrumCh, g.snareKey, vel(v), 100);
                if (int v = Accent(patternChar(g.hat, barIndex, s))) {
                    const int key = (s == steps - 2 && bar.intro) ? kOpenHat : g.hatKey;
                    w.Note(t.drums, at, kDrumCh, key, vel(v * 4 / 5), key == kRide ? 200 : 60);
                }
            }

            // Intensity percussion rests in the intro, so the full band arrives with the tune.
            if (!bar.intro) {
                if (int v = Accent(patternChar(g.tamb, barIndex, s)))
                    w.Note(t.perc, at, kDrumCh, kTambourine, vel(v * 4 / 5), 60);
                if (int v = Accent(patternChar(g.shaker, barIndex, s)))
                    w.Note(t.perc, at, kDrumCh, kMaracas, vel(v * 3 / 4), 60);
                if (g.ride && s % beat == 0) w.Note(t.perc, at, kDrumCh, kRide, vel(70), 120);
            }

            // Bass.
            if (!writtenBass(tick) && strikes(g.bass, barIndex, s, changed)) {
                const char b = patternChar(g.bass, barIndex, s);
                const int root = 36 + chord.bass;
                int pitch = root;
                if (b == '5')
                    pitch = 36 + (chord.root + 7) % 12;
                else if (b == '8')
                    pitch = root + 12;
                else if (b == '3')
                    pitch = 36 + (chord.root + (chord.intervals.size() > 1 ? chord.intervals[1] : 4)) % 12;
                if (b == '5' && pitch < root) pitch += 12;
                const int held = heldSteps(g.bass, barIndex, bar.tick, s);
                const int v = s == 0 ? 108 : (energy == kPeak && s % beat != 0 ? 84 : 92);
                playOff(t.bass, kBassCh, pitch, tick, held * step * 9 / 10, vel(v), 28);
            }

            // Chords.
            if (strikes(g.comp, barIndex, s, changed)) {
                std::vector<int> v = LedVoicing(chord, compPrev, compLow, compHigh, 4);
                compPrev = v;
                const int held = heldSteps(g.comp, barIndex, bar.tick, s);
                const bool accent = patternChar(pat.comp, barIndex, s) == 'x';
                const int velocity = bar.intro ? 70 : (s == 0 ? 84 : (energy == kPeak && !accent ? 64 : 72));
                playChord(t.chords, kChordsCh, v, tick, held * step * 9 / 10, vel(velocity), compLow);
            }

            // Arpeggio over the chord, up and down an octave and a half.
            if (!bar.intro && patternChar(g.arp, barIndex, s) == 'a') {
                std::vector<int> tones = Voicing(chord, arpLow + g.padOctave, static_cast<int>(chord.intervals.size()));
                std::vector<int> run = tones;
                for (int p : tones) run.push_back(p + 12);
                const int n = static_cast<int>(run.size());
                if (arpIndex >= n) arpIndex = n - 1;
                const int held = energy == kQuiet
                                     ? heldSteps(g.arp, barIndex, bar.tick, s) * static_cast<int>(step) - 20
                                     : static_cast<int>(step) * 2 - 20;
                playOff(t.arp, kArpCh, run[static_cast<size_t>(arpIndex)], tick, held, vel(s == 0 ? 76 : 62), arpLow);
                arpIndex += arpDir;
                if (arpIndex >= n) {
                    arpIndex = n - 2;
                    arpDir = -1;
                }
                if (arpIndex < 0) {
                    arpIndex = 1;
                    arpDir = 1;
                }
            }
        }
    }

    // Strings hold each chord for as long as it lasts (struck again every two bars so a
    // long chord keeps breathing), from the intro's last bar on, resting where the light
    // band plays; at the peak they pulse on every beat (every eighth in a one-beat bar).
    const int64_t padFrom = lay.formStart - barTicks;
    const int64_t peakPulse = m.BeatsPerBar() >= 2 ? m.BeatTicks() : 2 * step;
    struct Held {
        int64_t from, to;
        const ChordSpan* chord;
        int energy;
    };
    std::vector<Held> held;
    for (const BarInfo& bar : lay.bars) {
        if (bar.ending || bar.tick < padFrom || (!bar.intro && !grooves[bar.energy].strings)) continue;
        const int64_t barEnd = bar.tick + barTicks;
        const int64_t pulse = bar.energy == kPeak && !bar.intro ? peakPulse : 2 * barTicks;
        for (int64_t at = bar.tick; at < barEnd;) {
            const ChordSpan* cs = ChordAt(lay.chords, at);
            if (!cs) break;
            const int64_t to =
                std::min({barEnd, cs->tick + cs->duration, bar.tick + ((at - bar.tick) / pulse + 1) * pulse});
            // Neighbouring spans of the same chord are one chord to the strings.
            if (!held.empty() && held.back().to == at && held.back().energy == bar.energy &&
                held.back().chord->chord.text == cs->chord.text && held.back().chord->chord.root == cs->chord.root &&
                to - held.back().from <= pulse)
                held.back().to = to;
            else
                held.push_back({at, to, cs, bar.energy});
            at = to;
        }
    }
    for (size_t i = 0; i < held.size(); ++i) {
        const Held& h = held[i];
        const Groove& g = grooves[h.energy];
        // Voice-led as one line, whatever octave the energy lifts it to.
        const bool sameAsBefore = i > 0 && held[i - 1].chord->chord.text == h.chord->chord.text &&
                                  held[i - 1].chord->chord.root == h.chord->chord.root && !padPrev.empty();
        std::vector<int> v = sameAsBefore ? padPrev : LedVoicing(h.chord->chord, padPrev, 48, 72, 4);
        padPrev = v;
        for (int& p : v) p += g.padOctave;
        const int vel = h.from < lay.formStart ? 50 : g.padVelocity;
        const int64_t gap = h.energy == kPeak ? (h.to - h.from) / 6 : 10;  // the pulse breathes between strokes
        playChord(t.pad, kPadCh, v, h.from, h.to - h.from - gap, vel, 48 + g.padOctave);
    }

    // Written bass lines.
    for (const MelodyNote& n : lay.bass) {
        const int energy = energyAt(n.tick);
        playOff(t.bass, kBassCh, n.pitch, n.tick, n.duration * 9 / 10, AtEnergy(104, energy), 28);
    }
}

// ---------------------------------------------------------------- charts

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

uint64_t HashText(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

struct Rng {
    uint64_t state;
    uint64_t Next() { return state = Mix(state); }
    double Unit() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }
};

// Picks which onsets a difficulty keeps: strongest first, spread evenly, never closer
// than `minGap`, until `target` notes. A tune whose notes stand too close for that to
// reach the target (running eighths just under `minGap` apart) is filled up, strongest
// first again, with notes no closer than `fillGap`.
std::vector<size_t> SelectOnsets(const Composition& c, const std::vector<double>& times, double minGap, double fillGap,
                                 size_t target, uint64_t seed) {
    std::vector<size_t> order(c.onsets.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<uint64_t> jitter(order.size());
    for (size_t i = 0; i < order.size(); ++i) jitter[i] = Mix(seed ^ static_cast<uint64_t>(c.onsets[i].tick));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (c.onsets[a].weight != c.onsets[b].weight) return c.onsets[a].weight > c.onsets[b].weight;
        return jitter[a] < jitter[b];
    });
    std::set<double> chosen;
    std::vector<size_t> out;
    for (double gap : {minGap, fillGap}) {
        for (size_t i : order) {
            if (out.size() >= target) break;
            const double t = times[i];
            auto it = chosen.lower_bound(t);
            if (it != chosen.end() && *it - t < gap) continue;
            if (it != chosen.begin() && t - *std::prev(it) < gap) continue;
            chosen.insert(t);
            out.push_back(i);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Hard charts: the longest a dense passage stays one run before it gives up a note,
// and the longest time the ball may stay on one lane.
constexpr double kLongestRun = 1.0;
constexpr double kLongestStretch = 3.8;

// Leaves out a note now and then from runs too dense to change lane in, as a charter
// thins a run of sixteenths: a weak note, not a phrase's last, whose neighbours stand far
// enough apart for a lane change and on different pitches, so the lane can move the way
// the tune does. A run twice as long as kLongestRun gives up whatever note opens a gap.
std::vector<size_t> ThinDenseRuns(const std::vector<Onset>& on, const std::vector<double>& times,
                                  const std::vector<size_t>& pick, double gap) {
    std::vector<size_t> out;
    double runStart = 0;
    for (size_t k = 0; k < pick.size(); ++k) {
        const size_t i = pick[k];
        if (out.empty() || times[i] - times[out.back()] >= gap) {
            runStart = times[i];
            out.push_back(i);
            continue;
        }
        const double lasted = times[i] - runStart;
        const bool opens = k + 1 < pick.size() && times[pick[k + 1]] - times[out.back()] >= gap && !on[i].phraseEnd;
        const bool weak = on[i].weight < 8 && on[pick[k + 1 < pick.size() ? k + 1 : k]].pitch != on[out.back()].pitch;
        if (opens && lasted >= kLongestRun && (weak || lasted >= 2 * kLongestRun)) {
            runStart = times[pick[k + 1]];
            continue;
        }
        out.push_back(i);
    }
    return out;
}

struct LaneRun {
    double start, end;  // seconds of its first and last note
    double pitch;       // mean pitch
    double notes;
    double target;  // the lane its pitch asks for, 1..3
};

// Chooses every run's lane at once (a shortest path over runs x lanes x how long the
// current lane has been held): as near its target as the ball's reach and the tune's
// direction allow, a lane held no longer than `longest` seconds, and `follow` paid each
// time the tune moves and the ball could follow but stays. False when no choice keeps
// to `longest`.
bool PickLanes(const std::vector<LaneRun>& runs, double longest, double follow, int difficulty,
               std::vector<int>& lanes) {
    const size_t R = runs.size();
    // Runs one lane may hold: tracked only when the hold is limited.
    const size_t D = longest < 1e17 ? 64 : 1;
    constexpr double kNone = 1e18;
    std::vector<double> cost(R * 4 * D, kNone);
    std::vector<int> from(R * 4 * D, -1);
    auto at = [&](size_t ri, int l, size_t d) { return (ri * 4 + static_cast<size_t>(l)) * D + d; };
    for (size_t ri = 0; ri < R; ++ri) {
        const double gap = ri > 0 ? runs[ri].start - runs[ri - 1].end : 0;
        const double rise = ri > 0 ? runs[ri].pitch - runs[ri - 1].pitch : 0;
        const bool tuneMoves = std::fabs(rise) >= 0.5;
        for (int l = 1; l <= 3; ++l) {
            // A run's distance from its target counts once per note: a long run off its
            // lane matters more than a short one.
            const double here = std::fabs(l - runs[ri].target) * runs[ri].notes;
            if (ri == 0) {
                cost[at(0, l, 0)] = here;
                continue;
            }
            for (int p = 1; p <= 3; ++p) {
                const int move = l - p;
                if (move != 0) {
                    if (!tuneMoves || (move > 0) != (rise > 0)) continue;  // lanes move as the tune moves
                    if (gap < Playfield::MinGapForMove(std::abs(move), difficulty))
                        continue;  // and as far as the ball reaches
                }
                const bool couldFollow =
                    tuneMoves && gap >= Playfield::MinGapForMove(1, difficulty) && (rise > 0 ? p < 3 : p > 1);
                for (size_t d = 0; d < D; ++d) {
                    const double before = cost[at(ri - 1, p, d)];
                    if (before >= kNone) continue;
                    size_t nd = 0;
                    double extra = 0;
                    if (move == 0) {
                        if (D > 1) {
                            nd = d + 1;
                            if (nd >= D || runs[ri].end - runs[ri - nd].start > longest) continue;
                        }
                        if (couldFollow) extra = follow;
                    }
                    const double c = before + here + extra;
                    if (c < cost[at(ri, l, nd)] - 1e-12) {
                        cost[at(ri, l, nd)] = c;
                        from[at(ri, l, nd)] = p * static_cast<int>(D) + static_cast<int>(d);
                    }
                }
            }
        }
    }
    if (R == 0) return true;
    int bestL = 0;
    size_t bestD = 0;
    for (int l = 1; l <= 3; ++l)
        for (size_t d = 0; d < D; ++d)
            if (cost[at(R - 1, l, d)] < kNone &&
                (bestL == 0 || cost[at(R - 1, l, d)] < cost[at(R - 1, bestL, bestD)] - 1e-12)) {
                bestL = l;
                bestD = d;
            }
    if (bestL == 0) return false;
    lanes.assign(R, 2);
    for (size_t ri = R; ri-- > 0;) {
        lanes[ri] = bestL;
        if (ri == 0) break;
        const int f = from[at(ri, bestL, bestD)];
        bestL = f / static_cast<int>(D);
        bestD = static_cast<size_t>(f % static_cast<int>(D));
    }
    return true;
}

Chart BuildChart(const Composition& c, int difficulty) {
    const std::vector<Onset>& on = c.onsets;
    std::vector<double> times(on.size());
    for (size_t i = 0; i < on.size(); ++i) times[i] = c.ClockSeconds(on[i].tick);

    std::vector<size_t> pick;
    const uint64_t seed = HashText(c.source.id) * 31 + static_cast<uint64_t>(difficulty);
    if (difficulty == 2) {
        for (size_t i = 0; i < on.size(); ++i) pick.push_back(i);
    } else {
        const double rate = difficulty == 0 ? 1.0 : 2.0;
        const double minGap = difficulty == 0 ? 0.5 : 0.24;
        const double fillGap = difficulty == 0 ? 0.5 : 0.18;
        pick = SelectOnsets(c, times, minGap, fillGap, static_cast<size_t>(std::lround(rate * c.chartLength)), seed);
    }

    // Phrases: each phrase-end onset closes one.
    std::vector<int> phraseOf(on.size());
    int phrase = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        phraseOf[i] = phrase;
        if (on[i].phraseEnd) ++phrase;
    }
    // Lanes. Notes too close together for the ball to change lane form a run, which
    // shares one lane; each run's lane follows its mean pitch within its phrase (low on
    // layer 1, high on layer 3), moves only the way the tune moves from run to run, and
    // only as far as the ball can slide in the gap before it.
    const double oneLane = Playfield::MinGapForMove(1, difficulty);
    if (difficulty == 2) pick = ThinDenseRuns(on, times, pick, oneLane);
    struct Run {
        size_t first, last;  // indexes into pick
        double pitch;
    };
    std::vector<Run> runs;
    for (size_t k = 0; k < pick.size(); ++k) {
        const bool joins =
            k > 0 && times[pick[k]] - times[pick[k - 1]] < oneLane && phraseOf[pick[k]] == phraseOf[pick[k - 1]];
        if (joins) {
            runs.back().last = k;
        } else {
            runs.push_back({k, k, 0});
        }
    }
    for (Run& r : runs) {
        double sum = 0;
        for (size_t k = r.first; k <= r.last; ++k) sum += on[pick[k]].pitch;
        r.pitch = sum / static_cast<double>(r.last - r.first + 1);
    }
    // The distinct run pitches of each phrase, low to high: a run's rank among them
    // picks its lane, so every phrase spreads over the three lanes whatever its range.
    std::map<int, std::vector<double>> ladder;
    for (const Run& r : runs) ladder[phraseOf[pick[r.first]]].push_back(std::round(r.pitch * 2) / 2);
    // And of the whole chart, so a passage played higher sits higher.
    std::vector<double> whole;
    for (const Run& r : runs) whole.push_back(std::round(r.pitch * 2) / 2);
    for (auto* v : {&whole}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    for (auto& [p, v] : ladder) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    auto laneOf = [](const std::vector<double>& steps, double pitch) {
        const size_t rank = static_cast<size_t>(
            std::lower_bound(steps.begin(), steps.end(), std::round(pitch * 2) / 2) - steps.begin());
        return steps.size() < 2 ? 2.0 : 1.0 + 2.0 * static_cast<double>(rank) / static_cast<double>(steps.size() - 1);
    };
    const size_t R = runs.size();
    std::vector<double> target(R);
    for (size_t ri = 0; ri < R; ++ri) {
        const std::vector<double>& steps = ladder[phraseOf[pick[runs[ri].first]]];
        const double inPhrase = laneOf(steps, runs[ri].pitch);
        // Long runs average out towards the middle; stretch so they still reach the edges.
        target[ri] = std::clamp(2.0 + 1.6 * ((2.0 * inPhrase + laneOf(whole, runs[ri].pitch)) / 3.0 - 2.0), 1.0, 3.0);
    }
    std::vector<int> laneOfRun(R, 2);
    if (R > 0) {
        const double first = times[pick[runs[0].first]];
        // Hard charts keep the ball moving: no lane holds it for longer than
        // kLongestStretch, and holding a lane while the tune steps away and the ball could
        // follow costs as much as being 0.4 of a lane off target for one note.
        const bool keepMoving = difficulty == 2;
        const double follow = keepMoving ? 0.4 : 0.0;
        std::vector<LaneRun> spans(R);
        for (size_t ri = 0; ri < R; ++ri)
            spans[ri] = {times[pick[runs[ri].first]] - first, times[pick[runs[ri].last]] - first, runs[ri].pitch,
                         static_cast<double>(runs[ri].last - runs[ri].first + 1), target[ri]};
        // A tune that holds one pitch for longer than a stretch may last leaves the lanes
        // free of that limit rather than unplayable.
        if (!PickLanes(spans, keepMoving ? kLongestStretch : 1e18, follow, difficulty, laneOfRun))
            PickLanes(spans, 1e18, follow, difficulty, laneOfRun);
    }
    Chart chart;
    for (size_t ri = 0; ri < R; ++ri)
        for (size_t k = runs[ri].first; k <= runs[ri].last; ++k)
            chart.notes.push_back({on[pick[k]].tick, laneOfRun[ri], on[pick[k]].pitch});

    // Group markers after the last kept note of each phrase.
    int counted = 0;
    for (size_t k = 0; k < pick.size(); ++k) {
        const bool lastOfPhrase = k + 1 == pick.size() || phraseOf[pick[k + 1]] != phraseOf[pick[k]];
        if (!lastOfPhrase) continue;
        const int count = static_cast<int>(k) + 1;
        if (count > counted) {
            chart.groups.push_back(count);
            chart.groupTicks.push_back(chart.notes[k].tick + 10);
            counted = count;
        }
    }

    // Obstacles stand only off the ball's planned path: it waits on a note's lane and
    // moves mid-way between two notes, or steps aside round a spike in its own lane.
    Rng rng{seed ^ 0xA5A5A5A5ull};
    const double h = Playfield::kObstacleHalfWindow;
    const double clear = 0.12;  // keeps spikes visibly apart from where the ball is
    const double settle = Playfield::kNoteSettle;
    const double move = Playfield::MinGapForMove(1) - 2 * settle;  // one lane, with slack
    std::vector<std::pair<double, double>> lanes[4];               // when the path is in each lane
    auto occupy = [&](int lo, int hi, double a, double b) {
        for (int l = std::min(lo, hi); l <= std::max(lo, hi); ++l) lanes[l].push_back({a, b});
    };
    auto occupied = [&](int lane, double a, double b) {
        for (const auto& [x, y] : lanes[lane])
            if (x < b && a < y) return true;
        return false;
    };
    auto place = [&](double t, int lane) { chart.obstacles.push_back({c.tempo.TickAt(t), lane, 0}); };

    const double far = 1e9;
    const size_t count = chart.notes.size();
    std::vector<double> nt(count);
    for (size_t k = 0; k < count; ++k) nt[k] = c.ClockSeconds(chart.notes[k].tick);
    if (count > 0) occupy(chart.notes[0].layer, chart.notes[0].layer, -far, nt[0]);
    if (count > 0) occupy(chart.notes[count - 1].layer, chart.notes[count - 1].layer, nt[count - 1], far);
    const double dodgeChance[3] = {0.15, 0.35, 0.6};
    const double dodgeSpacing[3] = {12.0, 5.0, 2.5};
    double lastDodge = -far;
    for (size_t k = 0; k + 1 < count; ++k) {
        const int a = chart.notes[k].layer, b = chart.notes[k + 1].layer;
        const double ta = nt[k], tb = nt[k + 1];
        if (a != b) {
            // A player may leave as soon as one note has sounded or only once the next
            // one has (a press late by a frame or three), so every lane between the two
            // counts as the ball's for the whole gap: no spike stands in the lane the ball
            // leaves just after the note that draws it away.
            occupy(a, b, ta, tb);
            continue;
        }
        // A spike in the ball's own lane: it must step aside and come back.
        const double e = 0.05;
        const double need = 2 * (settle + e) + 2 * move + 2 * h + 2 * e;
        const double to = (ta + tb) / 2;
        if (tb - ta >= need + 0.1 && to - lastDodge >= dodgeSpacing[difficulty] &&
            rng.Unit() < dodgeChance[difficulty]) {
            const int aside = a == 2 ? (rng.Next() % 2 ? 1 : 3) : 2;
            const double out0 = to - h - e - move, back1 = to + h + e + move;
            occupy(a, a, ta, out0);
            occupy(a, aside, out0, to - h - e);
            occupy(aside, aside, to - h - e, to + h + e);
            occupy(a, aside, to + h + e, back1);
            occupy(a, a, back1, tb);
            place(to, a);
            lastDodge = to;
            continue;
        }
        occupy(a, a, ta, tb);
    }

    // Spikes in free lanes, about as often as the difficulty asks; hard sometimes closes
    // both free lanes at once.
    const double spacing[3] = {6.0, 2.4, 0.9};
    if (count > 1) {
        for (double t = nt[0] + 0.5; t < nt[count - 1]; t += spacing[difficulty] * (0.75 + 0.5 * rng.Unit())) {
            std::vector<int> free;
            for (int l = 1; l <= 3; ++l) {
                if (occupied(l, t - h - clear, t + h + clear)) continue;
                bool crowded = false;  // spikes of one lane stay apart
                for (const ChartNote& o : chart.obstacles)
                    if (o.layer == l && std::fabs(c.ClockSeconds(o.tick) - t) < 2 * h + clear) crowded = true;
                if (!crowded) free.push_back(l);
            }
            if (free.empty()) continue;
            if (difficulty == 2 && free.size() == 2 && rng.Unit() < 0.3) {
                place(t, free[0]);
                place(t, free[1]);
            } else {
                place(t, free[rng.Next() % free.size()]);
            }
        }
    }
    std::stable_sort(chart.obstacles.begin(), chart.obstacles.end(),
                     [](const ChartNote& x, const ChartNote& y) { return x.tick < y.tick; });
    return chart;
}

}  // namespace

Composition Compose(const SongSource& song) {
    Composition c;
    c.source = song;
    const Meter& m = song.meter;
    const int64_t barTicks = m.BarTicks();

    // The lead stands apart from the band's pitched parts: never two sounds of one family.
    const std::pair<const char*, int> band[] = {
        {"chords", song.programs.chords}, {"pad", song.programs.pad}, {"arp", song.programs.arp}};
    for (const auto& [part, program] : band)
        if (ProgramFamily(program) == ProgramFamily(song.programs.lead))
            throw SourceError(song.file, song.instrumentsLine,
                              std::string("the ") + part + " (" + std::to_string(program) + ") and the lead (" +
                                  std::to_string(song.programs.lead) + ") are of one instrument family (programs " +
                                  std::to_string(ProgramFamily(program) * 8) + " to " +
                                  std::to_string(ProgramFamily(program) * 8 + 7) + "): pick the " + part +
                                  " from another");

    const Pattern* pat = FindPattern(song.style, m);
    if (!pat)
        throw SourceError(song.file, 0,
                          "style '" + song.style + "' has no pattern for the meter " + std::to_string(m.numerator) +
                              "/" + std::to_string(m.denominator));

    // Six seconds at the opening tempo must be a whole number of ticks, so chart time
    // zero falls exactly on 6.0 s.
    const uint32_t t0 = MicrosFor(song.tempoStart);
    if (std::fabs(60'000'000.0 / song.tempoStart - t0) > 1e-6 || (int64_t{6'000'000} * kTicksPerQuarter) % t0 != 0)
        throw SourceError(song.file, song.tempoLine,
                          "tempo " + std::to_string(song.tempoStart) + " does not put chart time zero exactly at 6 s");
    c.chartZeroTick = int64_t{6'000'000} * kTicksPerQuarter / t0;
    c.tempo.Add(0, t0);

    Layout lay;
    // Intro section, ending at chart zero.
    auto introIt = song.sections.find("intro");
    int64_t introStart = c.chartZeroTick;
    if (introIt != song.sections.end()) {
        introStart = c.chartZeroTick - introIt->second.bars * barTicks;
        if (introStart < 0) throw SourceError(song.file, introIt->second.line, "the intro lasts longer than 6 s");
        for (int b = 0; b < introIt->second.bars; ++b) {
            BarInfo bar;
            bar.tick = introStart + b * barTicks;
            bar.intro = true;
            lay.bars.push_back(bar);
        }
        for (ChordSpan cs : introIt->second.chords) {
            cs.tick += introStart;
            lay.chords.push_back(cs);
        }
        if (!introIt->second.melody.empty())
            throw SourceError(song.file, introIt->second.melody.front().line,
                              "the intro has no melody: the tune starts at chart time zero");
    }
    lay.countInEnd = introStart;
    lay.formStart = c.chartZeroTick;

    // How fully the band plays each item; the intro sets out as the first item does,
    // the ending rings out at the peak.
    const std::vector<int> energies = FormEnergies(song);
    for (BarInfo& bar : lay.bars) bar.energy = std::min<int>(kFull, energies.front());

    // Every other section, in the order they first play, takes the full band's second texture.
    std::set<std::string> otherTexture, heard;
    for (const FormItem& item : song.form)
        if (heard.insert(item.section).second && heard.size() % 2 == 0) otherTexture.insert(item.section);

    // The form, bar by bar, with the tempo ramp.
    int totalBars = 0;
    for (const FormItem& item : song.form) totalBars += song.sections.at(item.section).bars;
    int64_t tick = c.chartZeroTick;
    int formBar = 0;
    for (size_t i = 0; i < song.form.size(); ++i) {
        const FormItem& item = song.form[i];
        const Section& sec = song.sections.at(item.section);
        lay.itemStarts.push_back(tick);
        c.sectionMarks.push_back({0.0, item.section});
        for (int b = 0; b < sec.bars; ++b) {
            if (song.tempoStart != song.tempoEnd) {
                const double f = totalBars > 1 ? static_cast<double>(formBar) / (totalBars - 1) : 0.0;
                const double bpm = song.tempoStart + (song.tempoEnd - song.tempoStart) * f;
                // Whole milliseconds per quarter keep every bar line on an exact millisecond.
                const uint32_t micros = static_cast<uint32_t>(std::llround(60'000'000.0 / bpm / 4000.0) * 4000);
                c.tempo.Add(tick + b * barTicks, micros);
            }
            BarInfo bar;
            bar.tick = tick + b * barTicks;
            bar.item = static_cast<int>(i);
            bar.barInItem = b;
            bar.barsInItem = sec.bars;
            bar.energy = energies[i];
            bar.otherTexture = otherTexture.count(item.section) > 0;
            lay.bars.push_back(bar);
            ++formBar;
        }
        for (ChordSpan cs : sec.chords) {
            cs.tick += tick;
            cs.chord = Transposed(cs.chord, item.transpose);
            lay.chords.push_back(cs);
        }
        std::vector<MelodyNote> notes = sec.melody;
        for (size_t n = 0; n < notes.size(); ++n) {
            MelodyNote mn = notes[n];
            mn.tick += tick;
            mn.pitch += item.transpose;
            // The section's last note always closes a group.
            if (n + 1 == notes.size()) mn.phraseEnd = true;
            lay.melody.push_back(mn);
        }
        if (!sec.bass.empty()) {
            for (MelodyNote bn : sec.bass) {
                bn.tick += tick;
                bn.pitch += item.transpose;
                lay.bass.push_back(bn);
            }
            lay.writtenBassSpans.push_back({tick, tick + sec.bars * barTicks});
        }
        tick += sec.bars * barTicks;
    }
    // Ending: one bar per ending chord.
    for (size_t e = 0; e < song.ending.size(); ++e) {
        BarInfo bar;
        bar.tick = tick + static_cast<int64_t>(e) * barTicks;
        bar.ending = true;
        bar.energy = kPeak;
        lay.bars.push_back(bar);
        ChordSpan cs;
        cs.tick = bar.tick;
        cs.duration = barTicks;
        cs.chord = song.ending[e];
        lay.chords.push_back(cs);
    }
    const int64_t musicEnd = tick + static_cast<int64_t>(song.ending.size()) * barTicks;

    // The chart ends on an exact eighth of a second, so the loader's end time is exact
    // in single precision and the correction factor is exactly 1.
    c.chartEndTick = -1;
    for (int64_t k = musicEnd; k <= musicEnd + barTicks; ++k) {
        const int64_t scaled = c.tempo.ScaledMicros(k);
        if (scaled % kTicksPerQuarter == 0 && (scaled / kTicksPerQuarter) % 125000 == 0) {
            c.chartEndTick = k;
            break;
        }
    }
    if (c.chartEndTick < 0) throw SourceError(song.file, song.tempoLine, "no exact end time near the end of the music");
    c.songDuration = c.tempo.Micros(c.chartEndTick) / 1e6;
    c.chartLength = c.songDuration - kChartOffset;
    if (c.chartLength < 90 || c.chartLength > 180)
        throw SourceError(song.file, song.formLine,
                          "the chart lasts " + std::to_string(c.chartLength) + " s; songs last 90 to 180 s");
    for (size_t i = 0; i < c.sectionMarks.size(); ++i) c.sectionMarks[i].first = c.tempo.Seconds(lay.itemStarts[i]);

    // Onsets of the tune, with their metric weight.
    for (const MelodyNote& n : lay.melody) {
        Onset o;
        o.tick = n.tick;
        o.duration = n.duration;
        o.pitch = n.pitch;
        o.phraseEnd = n.phraseEnd;
        o.line = n.line;
        const int64_t pos = (n.tick - c.chartZeroTick) % barTicks;
        const int64_t beat = m.BeatTicks();
        if (pos == 0)
            o.weight = 8;
        else if (m.BeatsPerBar() % 2 == 0 && pos % (barTicks / 2) == 0)
            o.weight = 6;
        else if (pos % beat == 0)
            o.weight = 4;
        else if (pos % (beat / (m.Compound() ? 3 : 2)) == 0)
            o.weight = 2;
        else
            o.weight = 1;
        if (n.duration >= beat) o.weight += 2;
        if (n.phraseEnd) o.weight += 3;
        c.onsets.push_back(o);
    }
    if (c.onsets.size() < 4) throw SourceError(song.file, song.formLine, "the tune has fewer than 4 notes");

    // The arrangement: tempo map, signature, markers, then the band.
    engine::MidiWriter& w = c.arrangement;
    w.SetTrackName(0, song.name);
    for (const TempoMap::Point& p : c.tempo.Points()) w.TempoMicros(static_cast<uint32_t>(p.tick), p.microsPerQuarter);
    const int64_t partial = c.chartZeroTick % barTicks;
    const int64_t unit = int64_t{kTicksPerQuarter} * 4 / m.denominator;
    if (partial != 0 && partial % unit == 0) {
        w.TimeSignature(0, static_cast<int>(partial / unit), m.denominator);
        w.TimeSignature(static_cast<uint32_t>(partial), m.numerator, m.denominator);
    } else {
        w.TimeSignature(0, m.numerator, m.denominator);
    }
    w.Marker(static_cast<uint32_t>(c.chartZeroTick), "Chart zero");
    for (size_t i = 0; i < song.form.size(); ++i)
        w.Marker(static_cast<uint32_t>(lay.itemStarts[i]), song.form[i].section);
    w.Marker(static_cast<uint32_t>(c.chartEndTick), "End");
    Arrange(song, lay, c.tempo, c.chartEndTick, *pat, w);

    // Charts, each checked against the ball's reach before it is kept.
    for (int d = 0; d < 3; ++d) {
        c.charts[d] = BuildChart(c, d);
        const Chart& ch = c.charts[d];
        std::vector<float> nt, ot;
        std::vector<int> nl, ol;
        for (const ChartNote& n : ch.notes) {
            nt.push_back(static_cast<float>(c.ClockSeconds(n.tick)));
            nl.push_back(n.layer);
        }
        for (const ChartNote& n : ch.obstacles) {
            ot.push_back(static_cast<float>(c.ClockSeconds(n.tick)));
            ol.push_back(n.layer);
        }
        const std::string name = kDifficultyFileNames[d];
        const PlayCheck play = CheckPlayable(nt, nl, ot, ol, Playfield::ChangeTimeFor(d));
        if (!play.ok)
            throw SourceError(song.file, song.formLine, "the " + name + " chart cannot be played: " + play.reason);
        const std::string dens = CheckDensity(MeasureDensity(nt, c.chartLength), d);
        if (!dens.empty()) throw SourceError(song.file, song.formLine, "the " + name + " chart has " + dens);
        const std::string groups = CheckGroups(ch.groups, static_cast<int>(ch.notes.size()));
        if (!groups.empty()) throw SourceError(song.file, song.formLine, "the " + name + " chart: " + groups);
        if (ch.notes.size() < 4)
            throw SourceError(song.file, song.formLine, "the " + name + " chart has fewer than 4 notes");
    }
    return c;
}

engine::MidiWriter ChartMidi(const Composition& c, int difficulty, bool obstacles) {
    // A chart's time 0 is chart time zero (the loader adds the 6 s of intro itself), so
    // the chart carries the arrangement's tempo map from chart zero on.
    const int64_t zero = c.chartZeroTick;
    auto at = [zero](int64_t tick) { return static_cast<uint32_t>(tick - zero); };
    engine::MidiWriter w;
    w.SetTrackName(0, c.source.name);
    const std::vector<TempoMap::Point>& points = c.tempo.Points();
    for (size_t i = 0; i < points.size(); ++i) {
        const bool last = i + 1 == points.size();
        if (!last && points[i + 1].tick <= zero) continue;  // wholly inside the intro
        w.TempoMicros(points[i].tick <= zero ? 0 : at(points[i].tick), points[i].microsPerQuarter);
    }
    w.TimeSignature(0, c.source.meter.numerator, c.source.meter.denominator);
    const int track = w.AddTrack(obstacles ? "obstacles" : "notes");
    // C# lays an item on layer 1, C on layer 2, B on layer 3; E closes a group; the D at
    // the end fixes the chart's end time.
    static const int kLayerPitch[4] = {0, 73, 72, 71};
    const Chart& ch = c.charts[difficulty];
    const std::vector<ChartNote>& items = obstacles ? ch.obstacles : ch.notes;
    for (const ChartNote& n : items) w.Note(track, at(n.tick), 0, kLayerPitch[n.layer], 100, 60);
    if (!obstacles)
        for (int64_t t : ch.groupTicks) w.Note(track, at(t), 0, 76, 100, 30);
    w.Note(track, at(c.chartEndTick), 0, 74, 100, 60);
    return w;
}

}  // namespace composer
