// Feeds arbitrary text to the tune source reader. A refusal must be a SourceError that
// names the file and a line of the text (any other exception escapes and counts as a
// crash); an accepted source must hold what the arranger walks without checking: a
// form of defined sections, whole bars, notes inside the MIDI range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "composer/SongSource.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    composer::SongSource song;
    try {
        song = composer::ParseSongSource(text, "fuzz.tune");
    } catch (const composer::SourceError& e) {
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        Check(e.File() == "fuzz.tune" && !e.Message().empty());
        Check(e.Line() >= 0 && static_cast<std::size_t>(e.Line()) <= lines);
        return 0;
    }
    Check(song.meter.BarTicks() > 0 && song.meter.BeatTicks() > 0);
    Check(song.tempoStart > 0 && song.tempoEnd > 0);
    Check(!song.form.empty() && !song.ending.empty());
    for (const composer::FormItem& item : song.form) Check(song.sections.count(item.section) == 1);
    for (const auto& [name, section] : song.sections) {
        Check(section.bars > 0 && !section.chords.empty());
        for (const auto* notes : {&section.melody, &section.bass})
            for (const composer::MelodyNote& n : *notes)
                Check(n.pitch >= 0 && n.pitch < 128 && n.duration > 0 && n.tick >= 0 &&
                      n.tick + n.duration <= section.bars * song.meter.BarTicks());
        for (const composer::ChordSpan& c : section.chords)
            Check(c.duration > 0 && c.chord.root >= 0 && c.chord.root < 12 && !c.chord.intervals.empty());
    }
    return 0;
}
