// composer Texture: how an arrangement moves, read back from its MIDI file (the one
// the composer writes, or a shipped one): the bar rhythms each part of the band plays
// over the form, how often bass and chords strike together, where the band sounds the
// tune's own pitch while the tune does, and whether the lead shares an instrument
// family with the band's pitched parts. `velmora-compose` prints it, `velmora
// validate` holds the shipped songs to it.
// Depends on engine/midi (MidiFile) and the standard library.
#pragma once
#include <string>
#include <vector>

#include "engine/midi/MidiFile.h"

namespace composer {

struct PartTexture {
    std::string track;       // "base bass", "intensity strings", ...
    int program = -1;        // General MIDI program (-1 for the drum channel)
    int patterns = 0;        // bar rhythms the part plays in at least kPatternBars bars
    double commonShare = 0;  // share of the form's bars on its most common rhythm
};

struct Texture {
    int bars = 0;                    // bars of the form, chart time zero to the tune's end
    std::vector<PartTexture> parts;  // every track but the tune's
    double bassChordsTogether = 0;   // share of bars where bass and chords strike on the same ticks
    int leadProgram = -1;
    int tuneNotes = 0;
    int doubled = 0;  // tune notes a pitched part sounds at their own pitch meanwhile
};

// A rhythm counts as one of a part's patterns once it fills this many bars (a phrase):
// a single fill or the closing bar is no texture of its own.
inline constexpr int kPatternBars = 4;

Texture MeasureTexture(const engine::MidiFile& arrangement);

// What a shipped arrangement must hold to: every part at least two patterns, no
// doubling of the tune, no pitched part of the lead's family. One sentence each.
std::vector<std::string> TextureProblems(const Texture& texture);

}  // namespace composer
