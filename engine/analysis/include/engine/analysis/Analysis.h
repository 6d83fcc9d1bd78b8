// engine/analysis: what a recording does in time, for cutting charts from a song that
// comes as audio. From a mono signal it finds
//   - the onsets: a spectral flux on a log-frequency, log-magnitude spectrogram, each
//     frame compared with the maximum of its neighbours a few frames back (so a
//     vibrato or a sliding note does not read as new notes), its peaks picked against
//     a threshold that follows the music's local level;
//   - the tempo and the beats: the flux's periodicity in windows of a few seconds, a
//     path through those tempos that changes only where the music does, and beats laid
//     by dynamic programming along the onsets at the period the path gives at each
//     moment, so tempo changes and a drifting performance are followed;
//   - the prominent melodic line: per frame the salience of every pitch from the
//     harmonic sum of the spectrum's peaks, and a path through those pitches that
//     prefers small steps, voiced where the line stands out of the mix.
// Every step is plain arithmetic in a fixed order on one thread: the same samples give
// the same result, bit for bit. Nothing here knows of the game.
// Depends on the standard library only.
#pragma once
#include <cstdint>
#include <vector>

namespace engine::analysis {

struct Onset {
    double time = 0;      // seconds from the signal's start
    double strength = 0;  // the flux's peak over its local threshold; 1 is a clear onset
};

struct Beat {
    double time = 0;    // seconds
    double period = 0;  // seconds to the next beat as the tempo stands here
};

// The melody's pitch, one value a pitch frame (see PitchTrack::hop).
struct PitchTrack {
    double hop = 0.02;            // seconds between frames; frame k is at k * hop
    std::vector<float> midi;      // pitch as a MIDI note number (69 is A4), 0 when unvoiced
    std::vector<float> salience;  // how clearly the line stands out, 0 to 1
    // The pitch at `time`: the median of the voiced frames of [time, time + span];
    // 0 when none is voiced.
    float At(double time, double span = 0.12) const;
    double VoicedShare() const;
};

struct AnalysisSettings {
    // Peak picking of onsets: a peak must exceed the mean just around it by this much of
    // the music's level (the flux's median over two seconds). 1 is where our test set's
    // onsets were best told from the flutter of held notes.
    double onsetThreshold = 1.0;
    // The tempo a song is heard in when its periodicity leaves the choice open
    // (between a beat and its double, say): beats per minute, and how many octaves of
    // tempo the preference spreads over.
    // 150 sits between the quick songs' quarters (160) and a moderato's (112): our test
    // set's beats, the metre's own, lie from 72 to 176.
    double preferredBpm = 150;
    double tempoSpread = 1.0;
    // Multiples of a period whose periodicity counts for it (1: the period's own only).
    int tempoHarmonics = 1;
    // Onsets are reported this much before the flux's peak (seconds): compared with the
    // spectrum 20 ms before, the flux peaks about 25 ms after a note begins (measured on
    // our test set, where the mean error then lies within 20 ms either way on every song).
    double onsetLatency = 0.025;
    // How tightly the beats keep the period the tempo path gives (higher: more regular).
    double beatTightness = 300;
};

struct MusicAnalysis {
    double seconds = 0;  // length of the signal analysed
    std::vector<Onset> onsets;
    std::vector<Beat> beats;
    PitchTrack pitch;
    // Sign that the signal is music rather than noise: how sharply its onsets repeat
    // at the beat (0: no periodicity, as in noise; music lies well above 0.2), and the
    // share of frames whose spectrum stands in peaks rather than a flat spread.
    double periodicity = 0;
    double tonality = 0;

    double Bpm(double time) const;  // the tempo at `time`, from the beats
};

// Analyses `frames` samples of mono audio at `sampleRate` (8000 Hz or more).
MusicAnalysis Analyze(const float* mono, std::int64_t frames, int sampleRate, const AnalysisSettings& settings = {});

// The stages on their own, for the measuring tool and the tests. The flux is sampled
// every kFluxHop seconds.
inline constexpr double kFluxHop = 0.005;
std::vector<float> OnsetStrength(const float* mono, std::int64_t frames, int sampleRate);
std::vector<Onset> PickOnsets(const std::vector<float>& odf, const AnalysisSettings& settings = {});
std::vector<Beat> TrackBeats(const std::vector<float>& odf, const AnalysisSettings& settings = {},
                             double* periodicity = nullptr);

}  // namespace engine::analysis
