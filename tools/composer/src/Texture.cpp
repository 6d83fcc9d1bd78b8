/*
 * Measures how much a song's accompaniment varies and how far it stays out of the tune's way, then
 * words the findings as problems. MeasureTexture first takes the song's length from the melody
 * tracks, then sorts the other tracks' strikes into bars and compares those bars as rhythms. A
 * last pass looks for band notes that sound the tune's pitch. TextureProblems only judges the
 * finished numbers. Tracks whose name starts with "melody" are the tune, and channel index 9 is
 * percussion throughout.
 */
#include "composer/Texture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "composer/Composer.h"

namespace composer {

Texture MeasureTexture(const engine::MidiFile& f) {
    Texture out;
    // The form's bars count from chart time zero in the song's meter (the file's last
    // time signature: a first one may only set up the count-in's part bar).
    uint64_t zero = 0;
    for (const engine::MidiMarker& mk : f.Markers())
        if (f.Text(mk) == "Chart zero") zero = mk.tick;
    uint64_t barTicks = uint64_t{kTicksPerQuarter} * 4;
    if (!f.TimeSignatures().empty()) {
        const engine::MidiTimeSignature& ts = f.TimeSignatures().back();
        // A 6/8 bar comes to 6 * 4 / 8 = 3 quarters. The max keeps a denominator of 0 from
        // dividing by zero.
        barTicks = uint64_t{ts.numerator} * kTicksPerQuarter * 4 / std::max<uint64_t>(1, ts.denominator);
    }
    const std::vector<engine::MidiTrackInfo>& tracks = f.Tracks();
    std::vector<bool> tune(tracks.size(), false);
    uint64_t end = zero;
    for (size_t t = 0; t < tracks.size(); ++t) tune[t] = tracks[t].name.rfind("melody", 0) == 0;
    for (const engine::MidiNote& n : f.Notes())
        if (tune[static_cast<size_t>(n.track)]) {
            end = std::max(end, n.endTick);
            ++out.tuneNotes;
        }
    // Rounded up, so a tune that ends inside a bar still counts that bar. No tune notes after
    // chart zero gives 0 bars.
    out.bars = end > zero ? static_cast<int>((end - zero + barTicks - 1) / barTicks) : 0;

    // The first program change outside the percussion channel counts, and -1 means there was none.
    std::vector<int> program(tracks.size(), -1);
    for (size_t t = 0; t < tracks.size(); ++t)
        for (const engine::MidiChannelEvent& e : f.ChannelEvents(t))
            if (e.kind == engine::MidiChannelEvent::Kind::ProgramChange && program[t] < 0 && e.channel != 9)
                program[t] = e.data1;
    for (size_t t = 0; t < tracks.size(); ++t)
        if (tune[t]) out.leadProgram = program[t];

    // Each part's strikes, bar by bar: where in the bar, and which drum.
    using Rhythm = std::vector<std::pair<uint64_t, int>>;
    std::vector<std::vector<Rhythm>> bars(tracks.size(), std::vector<Rhythm>(static_cast<size_t>(out.bars)));
    std::vector<bool> drums(tracks.size(), false), played(tracks.size(), false);
    for (const engine::MidiNote& n : f.Notes()) {
        const size_t t = static_cast<size_t>(n.track);
        played[t] = true;
        if (n.channel == 9) drums[t] = true;
        // Also keeps the index below in range: every start before `end` falls in one of the
        // counted bars, and with 0 bars nothing passes. `played` is set earlier, so a part heard
        // only outside this span is still listed, with no patterns.
        if (tune[t] || n.startTick < zero || n.startTick >= end) continue;
        const uint64_t b = (n.startTick - zero) / barTicks;
        // Pitched notes all get -1, so a new chord on the same beats is the same rhythm. Drums
        // keep their pitch, so a different drum makes a different one.
        bars[t][b].push_back({(n.startTick - zero) % barTicks, n.channel == 9 ? n.pitch : -1});
    }
    size_t bassTrack = tracks.size(), chordsTrack = tracks.size();
    for (size_t t = 1; t < tracks.size(); ++t) {
        if (tune[t] || !played[t]) continue;
        PartTexture part;
        part.track = tracks[t].name;
        part.program = drums[t] ? -1 : program[t];
        std::map<Rhythm, int> count;
        for (Rhythm& r : bars[t]) {
            // Two bars match only if their lists are equal, so order and repeats must go first: a
            // three-note chord becomes one strike. Silent bars are not counted as a rhythm.
            std::sort(r.begin(), r.end());
            r.erase(std::unique(r.begin(), r.end()), r.end());
            if (!r.empty()) ++count[r];
        }
        int common = 0;
        for (const auto& [r, c] : count) {
            if (c >= kPatternBars) ++part.patterns;
            common = std::max(common, c);
        }
        // Measured against all the tune's bars, silent ones of this part included: a rhythm found
        // in 8 of 20 bars gives 0.4.
        part.commonShare = out.bars > 0 ? static_cast<double>(common) / out.bars : 0;
        out.parts.push_back(part);
        if (part.track.find("bass") != std::string::npos) bassTrack = t;
        if (part.track.find("chords") != std::string::npos) chordsTrack = t;
    }
    if (bassTrack < tracks.size() && chordsTrack < tracks.size()) {
        int both = 0, together = 0;
        for (size_t b = 0; b < static_cast<size_t>(out.bars); ++b) {
            std::vector<uint64_t> x, y;
            for (const auto& [at, key] : bars[bassTrack][b]) x.push_back(at);
            for (const auto& [at, key] : bars[chordsTrack][b]) y.push_back(at);
            if (x.empty() || y.empty()) continue;
            ++both;
            // unique removes only neighbours that are equal, which is enough because the loop
            // above has already sorted each bar. This step must stay after it.
            x.erase(std::unique(x.begin(), x.end()), x.end());
            y.erase(std::unique(y.begin(), y.end()), y.end());
            if (x == y) ++together;
        }
        out.bassChordsTogether = both > 0 ? static_cast<double>(together) / both : 0;
    }

    // The tune's notes against every pitched part's, by pitch.
    std::map<int, std::vector<const engine::MidiNote*>> band;
    for (const engine::MidiNote& n : f.Notes())
        if (!tune[static_cast<size_t>(n.track)] && n.channel != 9) band[n.pitch].push_back(&n);
    for (const engine::MidiNote& n : f.Notes()) {
        if (!tune[static_cast<size_t>(n.track)]) continue;
        auto it = band.find(n.pitch);
        if (it == band.end()) continue;
        // Notes overlap only if each starts before the other ends, so one that begins just as the
        // other stops does not count. The break counts each tune note once, however many parts
        // double it.
        for (const engine::MidiNote* o : it->second)
            if (o->startTick < n.endTick && n.startTick < o->endTick) {
                ++out.doubled;
                break;
            }
    }
    return out;
}

std::vector<std::string> TextureProblems(const Texture& t) {
    std::vector<std::string> out;
    for (const PartTexture& p : t.parts) {
        if (p.patterns < 2)
            out.push_back("'" + p.track + "' plays " + (p.patterns == 1 ? "one rhythm" : "no rhythm of its own") +
                          " through the song; every part needs two patterns at least (a rhythm that fills " +
                          std::to_string(kPatternBars) + " bars or more)");
        // Drums and parts without a program have -1 and are skipped, and so is any track with
        // "bass" in its name, which may share the lead's family.
        if (p.program >= 0 && t.leadProgram >= 0 && p.track.find("bass") == std::string::npos &&
            ProgramFamily(p.program) == ProgramFamily(t.leadProgram))
            out.push_back("'" + p.track + "' (program " + std::to_string(p.program) +
                          ") is of the lead's instrument family (program " + std::to_string(t.leadProgram) + ")");
    }
    if (t.doubled > 0)
        out.push_back("the band sounds the tune's own pitch on " + std::to_string(t.doubled) + " of its " +
                      std::to_string(t.tuneNotes) + " notes");
    return out;
}

}  // namespace composer
