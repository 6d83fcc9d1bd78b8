// measure TestSongs: the songs we wrote to measure the audio analysis against, beside
// the shipped arrangements. Each is a Standard MIDI File made here, deterministic, about
// a minute long, chosen to hold what the shipped six do not: tempo steps, a slow
// accelerando, a performance that drifts beat by beat, ritardandos at phrase ends,
// soft-attack strings and organ, a fast reel, triple and compound metres, a band with
// drums and one without. Rendered with FluidSynth they give audio whose every note and
// beat is known.
// Depends on engine/midi (MidiWriter).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace measure {

struct TestSong {
    std::string name;
    std::string what;  // in a few words, for the report
    std::vector<std::uint8_t> midi;
};

std::vector<TestSong> TestSongs();

}  // namespace measure
