/*
 * Composes short songs by rule and returns them as MIDI bytes. TestSongs lists one Plan per song,
 * giving its metre, tempo curve, instruments and seed, and Make turns each into four tracks or,
 * without drums, three. The tempo curve is written first, a tempo for every beat; then the bars
 * are filled one after another from a fixed chord progression and a seeded random melody. No clock
 * or outside state enters, so the same plan gives the same notes on each run.
 */
#include "measure/TestSongs.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/midi/MidiWriter.h"

namespace measure {

namespace {

constexpr int kTpq = 480;
constexpr int kDrums = 9;

// A linear congruential generator whose state wraps at 32 bits. The low bits of such a generator
// repeat after short periods, so both Below and Unit drop the lowest eight.
struct Rng {
    std::uint32_t state;
    std::uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    int Below(int n) { return static_cast<int>((Next() >> 8) % static_cast<std::uint32_t>(n)); }
    double Unit() { return (Next() >> 8) / 16777216.0; }
};

// TestSongs fills this by position, so a field moved or inserted in the middle shifts the values
// of every plan below.
struct Plan {
    std::string name, what;
    int num = 4, den = 4;  // the metre
    int bars = 32;
    std::function<double(int beat)> bpm;  // beats of the metre a minute, at each beat
    int lead = 73, chords = 0, bass = 33;
    bool drums = true;
    bool padChords = false;  // chords held through the bar rather than struck on the beats
    int busy = 1;            // 0: quarters and halves, 1: eighths, 2: sixteenth runs
    std::uint32_t seed = 1;
};

TestSong Make(const Plan& p) {
    // Each draw moves the generator on, so adding, dropping or reordering a call to rng changes
    // all the melody that follows.
    Rng rng{p.seed * 2654435761u + 7};
    engine::MidiWriter w(kTpq);
    const bool compound = p.den == 8 && p.num % 3 == 0 && p.num >= 6;
    const int eighth = kTpq / 2;
    // Ticks in one beat as TrueBeats counts it: 480 in 4/4, and 3 * 240 = 720 in 6/8, which then
    // has two beats to the bar.
    const int beat = compound ? 3 * eighth : kTpq * 4 / p.den;
    const int beatsPerBar = compound ? p.num / 3 : p.num;
    const int bar = beat * beatsPerBar;
    w.TimeSignature(0, p.num, p.den);
    const int beats = p.bars * beatsPerBar;
    for (int b = 0; b <= beats; ++b) {
        // The MIDI tempo counts quarters; a beat holds beat / kTpq of them.
        const double quarters = p.bpm(b) * beat / kTpq;
        // The jig's 104 dotted quarters a minute become 104 * 720 / 480 = 156 quarters a minute.
        w.Tempo(static_cast<std::uint32_t>(b * beat), quarters);
    }
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11};
    static const int kProgression[] = {0, 5, 3, 4, 0, 3, 4, 0};  // I vi IV V I IV V I, as scale degrees
    const int key = 60 + static_cast<int>(p.seed % 5);
    auto degreeNote = [&](int degree, int base) {
        // Rounds down for negative degrees too, so d stays within 0 to 6 and indexes the scale
        // safely. Degree 9 is octave 1, step 2, or 16 semitones above base; degree -1 is octave
        // -1, step 6, one semitone below it.
        const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
        const int d = degree - octave * 7;
        return base + 12 * octave + kScale[d];
    };

    const int lead = w.AddTrack("melody lead");
    w.ProgramChange(lead, 0, 0, p.lead);
    const int chords = w.AddTrack("intensity chords");
    w.ProgramChange(chords, 0, 1, p.chords);
    const int bass = w.AddTrack("base bass");
    w.ProgramChange(bass, 0, 2, p.bass);
    const int drums = p.drums ? w.AddTrack("base drums") : -1;

    int degree = 7;  // the melody wanders on the scale around the octave above the key
    for (int b = 0; b < p.bars; ++b) {
        const std::uint32_t at = static_cast<std::uint32_t>(b * bar);
        const int root = kProgression[b % 8];
        // Melody: a phrase of four bars, the last ending on a long note.
        if (b % 4 == 3) {
            degree = root + 7 + (rng.Below(2) ? 2 : 0);
            w.Note(lead, at, 0, degreeNote(degree, key), 92, static_cast<std::uint32_t>(bar - eighth));
        } else {
            for (int t = 0; t < bar;) {
                int len;
                if (p.busy == 0)
                    len = rng.Below(3) == 0 ? 2 * beat : beat;
                else if (p.busy == 1)
                    len = rng.Below(3) == 0 ? beat : eighth;
                else
                    len = rng.Below(4) == 0 ? eighth : eighth / 2;
                // Cut at the bar line, so a note does not run into the next bar and the loop ends
                // exactly at bar.
                len = std::min(len, bar - t);
                // Requiring t > 0 keeps a melody note on the first beat of every bar.
                if (rng.Below(9) == 0 && t > 0) {  // a rest now and then
                    t += len;
                    continue;
                }
                // Moves at most two scale steps either way, from wherever the last note or phrase
                // end left it, and stays between degrees 3 and 13.
                degree = std::clamp(degree + rng.Below(5) - 2, 3, 13);
                const int velocity = 80 + rng.Below(30) + (t % beat == 0 ? 10 : 0);
                w.Note(lead, at + static_cast<std::uint32_t>(t), 0, degreeNote(degree, key), std::min(127, velocity),
                       static_cast<std::uint32_t>(len * 9 / 10));
                t += len;
            }
        }
        // Chords: the triad of the bar's degree below the melody.
        const int chordNotes[3] = {degreeNote(root, key - 12), degreeNote(root + 2, key - 12),
                                   degreeNote(root + 4, key - 12)};
        if (p.padChords) {
            for (int n : chordNotes) w.Note(chords, at, 1, n, 70, static_cast<std::uint32_t>(bar - 20));
        } else {
            for (int k = 0; k < beatsPerBar; ++k)
                for (int n : chordNotes)
                    w.Note(chords, at + static_cast<std::uint32_t>(k * beat), 1, n, k == 0 ? 78 : 64,
                           static_cast<std::uint32_t>(beat * 3 / 4));
        }
        // Bass: the root on the bar's first beat and its fifth half way.
        const int low = degreeNote(root, key - 24);
        w.Note(bass, at, 2, low, 100, static_cast<std::uint32_t>(bar / 2 - 30));
        // A bar with an odd number of beats has no beat half way, so the fifth goes on the third
        // beat instead. That needs at least three beats in the bar, as the waltz has.
        if (beatsPerBar % 2 == 0)
            w.Note(bass, at + static_cast<std::uint32_t>(bar / 2), 2, low + 7, 92,
                   static_cast<std::uint32_t>(bar / 2 - 30));
        else
            w.Note(bass, at + static_cast<std::uint32_t>(2 * beat), 2, low + 7, 88,
                   static_cast<std::uint32_t>(beat - 30));
        if (drums >= 0) {
            for (int k = 0; k < beatsPerBar; ++k) {
                const std::uint32_t on = at + static_cast<std::uint32_t>(k * beat);
                // The third beat is strong only in a bar of four; in three or two, only the first
                // is.
                const bool strong = k == 0 || (beatsPerBar == 4 && k == 2);
                w.Note(drums, on, kDrums, strong ? 36 : 38, strong ? 110 : 96, 60);
                const int hats = compound ? 3 : 2;
                for (int h = 0; h < hats; ++h)
                    w.Note(drums, on + static_cast<std::uint32_t>(h * beat / hats), kDrums, 42, h == 0 ? 80 : 62, 40);
            }
        }
    }
    return {p.name, p.what, w.Bytes()};
}

}  // namespace

std::vector<TestSong> TestSongs() {
    std::vector<Plan> plans;
    plans.push_back({"steady", "4/4 at 112, drums, bass, piano, a square lead", 4, 4, 30, [](int) { return 112.0; }, 80,
                     0, 33, true, false, 1, 11});
    plans.push_back({"steps", "4/4, tempo steps 100, 132, 88, 120", 4, 4, 40,
                     [](int b) {
                         // Each tempo lasts 40 beats, or ten bars, which divides the 160 beats
                         // evenly among the four.
                         return b < 40 ? 100.0 : b < 80 ? 132.0 : b < 120 ? 88.0 : 120.0;
                     },
                     65, 4, 34, true, false, 1, 12});
    // The 64 bars of two beats make 128, so the rise from 88 reaches 150 exactly at the closing
    // bar line.
    plans.push_back({"accelerando", "2/4, 88 rising to 150 through the song, brass and tuba", 2, 4, 64,
                     [](int b) { return 88.0 + 62.0 * std::min(1.0, b / 128.0); }, 61, 56, 58, true, false, 0, 13});
    plans.push_back({"drift", "4/4 about 96, every beat drifting as a player's would; guitar and flute, no drums", 4, 4,
                     28,
                     [](int b) {
                         // Slow waves of a few percent, the way a band without a click breathes.
                         return 96.0 * (1 + 0.04 * std::sin(b * 0.11) + 0.02 * std::sin(b * 0.37 + 1.0));
                     },
                     73, 25, 32, false, false, 1, 14});
    plans.push_back({"waltz", "3/4 at 144, legato strings over pizzicato bass, no drums", 3, 4, 40,
                     [](int) { return 144.0; }, 48, 49, 45, false, true, 0, 15});
    plans.push_back({"rubato", "4/4 at 72, piano alone, held back at every phrase's end", 4, 4, 20,
                     [](int b) {
                         const int inPhrase = b % 16;  // four bars of four beats
                         // Only the last three beats of sixteen slow down: 72 * 0.94 = 67.7, then
                         // 63.4, then 59.0, before the next phrase returns to 72.
                         return inPhrase >= 13 ? 72.0 * (1 - 0.06 * (inPhrase - 12)) : 72.0;
                     },
                     0, 0, 0, false, false, 1, 16});
    plans.push_back({"jig", "6/8 at 104 a dotted quarter, organ chords held, saxophone, drums", 6, 8, 32,
                     [](int) { return 104.0; }, 65, 16, 33, true, true, 1, 17});
    plans.push_back({"reel", "4/4 at 168, fiddle in sixteenths, guitar and drums", 4, 4, 40, [](int) { return 168.0; },
                     40, 24, 32, true, false, 2, 18});
    std::vector<TestSong> out;
    // Make starts a fresh generator from each plan's seed, so adding or reordering plans leaves
    // the other songs' notes as they were.
    for (const Plan& p : plans) out.push_back(Make(p));
    return out;
}

}  // namespace measure
