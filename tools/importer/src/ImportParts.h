// What the MIDI import and the recording import share beyond the charter: numbers as
// the song files write them, and the card picture's painter. Private to the importer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace importer {

// A plain decimal with "." whatever the locale, without trailing zeros.
std::string Decimal(double v);

// One sound on the card: from `start` to `end` seconds, at a pitch (MIDI note number);
// a spark marks some notes of the tune.
struct CardNote {
    double start, end, pitch;
    bool spark = false;
};

// The card picture, 256 pixels square: a gradient of a hue picked by `hash`, the band's
// notes faintly as a roll, the tune's rise and fall as a glowing curve, over the time
// from `first` to `last` seconds.
std::vector<std::uint8_t> PaintCard(std::uint64_t hash, double first, double last, const std::vector<CardNote>& band,
                                    const std::vector<CardNote>& tune);

}  // namespace importer
