// Standard MIDI Files made up for the importer's tests and benchmark: a tune over a
// band, in format 0 or 1, with tempo changes, a drum kit, a polyphonic piano, and as
// many extra accompanying tracks as asked. Deterministic for the same shape.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Turns a SongShape into the bytes of a MIDI file. MakeSong lays out bars of four beats and gives
// each instrument a generated::Track, whose methods append events at absolute ticks in any order.
// Chunk then sorts the events, stores the distances between them as Var's variable-length numbers,
// and adds the name, end and length. Format 1 writes the tempo track and then one chunk for each
// part, while format 0 merges them all into one. Callers use designated initialisers, so the
// fields must keep their order.
struct SongShape {
    double seconds = 90;  // about this much music
    int format = 1;
    bool tempoChanges = false;
    bool percussion = true;
    bool piano = true;
    int extraTracks = 0;  // more accompanying tracks (pads, arpeggios, doubled lines)
    bool tune = true;     // false: the band without its tune
    bool onlyPercussion = false;
    // Read only for format 0. At 1000 ticks a second a bar of 1920 ticks lasts 1.92 s, so 90
    // seconds asked for give 45 bars, or 86.4 s.
    bool smpte = false;  // 25 frames of 40 ticks a second instead of 480 ticks a beat
    unsigned seed = 1;
    std::string tuneName = "Flute";  // the tune's track name
    // A time signature at the start, numerator over 2 to the power (-1: none, as 4/4).
    int signatureNumerator = -1;
    // Read only when the numerator is not negative: 6 and 3 mean 6/8. The signature is just an
    // event; the generated bars stay four beats long.
    int signaturePower = 2;
};

namespace generated {

struct Event {
    uint32_t tick;
    // Program, signature and tempo events also use 0, so they take effect before a note at their
    // tick. With offs first, a note ending where the same pitch starts again does not cut the new
    // one.
    int order;  // note-offs before note-ons at one tick
    std::vector<uint8_t> bytes;
};

struct Track {
    std::string name;
    std::vector<Event> events = {};
    // Channels count from 0 and are merged into the status byte, so they must stay within 0 to 15;
    // pitch and velocity must stay below 128.
    void Note(uint32_t tick, int channel, int pitch, int velocity, uint32_t length) {
        events.push_back(
            {tick,
             1,
             {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(pitch), static_cast<uint8_t>(velocity)}});
        events.push_back({tick + length, 0, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(pitch), 0}});
    }
    void Program(int channel, int program) {
        events.push_back({0, 0, {static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program)}});
    }
    void Signature(uint32_t tick, int numerator, int power) {
        events.push_back(
            {tick, 0, {0xFF, 0x58, 4, static_cast<uint8_t>(numerator), static_cast<uint8_t>(power), 24, 8}});
    }
    void Tempo(uint32_t tick, uint32_t micros) {
        // The tempo is three bytes, high byte first: 500000 becomes 07 A1 20.
        events.push_back({tick,
                          0,
                          {0xFF, 0x51, 3, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                           static_cast<uint8_t>(micros)}});
    }
};

// Seven bits a byte, highest group first, with the top bit set on each byte but the last. The
// groups are collected from the low end and written backwards: 480 gives 83 60, and 0 gives a
// single 00. Five bytes are enough for 32 bits.
inline void Var(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n--) out.push_back(buf[n]);
}

inline std::vector<uint8_t> Chunk(const Track& t) {
    std::vector<Event> ev = t.events;
    // Stable, so events equal in tick and order keep the order they were added in and the same
    // shape gives the same bytes.
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    if (!t.name.empty()) {
        Var(body, 0);
        body.insert(body.end(), {0xFF, 0x03});
        Var(body, static_cast<uint32_t>(t.name.size()));
        body.insert(body.end(), t.name.begin(), t.name.end());
    }
    uint32_t at = 0;
    for (const Event& e : ev) {
        // The sort above keeps this difference from going below zero, which would wrap.
        Var(body, e.tick - at);
        at = e.tick;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    Var(body, 0);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out = {'M', 'T', 'r', 'k'};
    // The length counts the body alone, without the eight bytes of tag and length, so it can be
    // written only once the body is complete.
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace generated

inline std::vector<uint8_t> MakeSong(const SongShape& s) {
    using generated::Track;
    constexpr uint32_t tpq = 480;
    // The seed changes only the tune's rhythm and steps. Unsigned arithmetic wraps by definition,
    // which keeps the sequence the same everywhere.
    unsigned rng = s.seed * 2654435761u + 1;
    auto next = [&rng] { return rng = rng * 1103515245u + 12345u, (rng >> 16) & 0x7FFF; };
    Track tempo{"tempo"};
    tempo.Tempo(0, 500000);  // 120 a minute
    if (s.signatureNumerator >= 0) tempo.Signature(0, s.signatureNumerator, s.signaturePower);
    const uint32_t bars = static_cast<uint32_t>(s.seconds / 2.0);  // two seconds a bar at 120
    if (s.tempoChanges) {
        // The division comes first, so a change falls on a bar line. For 60 s, 30 bars split into
        // 10 of 2 s, 10 of 1.6 s and 10 of 2.4 s, which is still 60 s.
        tempo.Tempo(bars / 3 * 4 * tpq, 400000);      // 150 a minute
        tempo.Tempo(bars * 2 / 3 * 4 * tpq, 600000);  // 100 a minute
    }
    std::vector<Track> parts;
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    static const int kRoots[] = {0, 5, 7, 9};
    if (s.tune && !s.onlyPercussion) {
        Track t{s.tuneName};
        t.Program(0, 73);
        int degree = 3;
        for (uint32_t bar = 0; bar < bars; ++bar) {
            const uint32_t base = bar * 4 * tpq;
            if (bar % 4 == 3) {  // a phrase closes on a long note
                t.Note(base, 0, 72 + kScale[degree % 8], 100, 3 * tpq);
                continue;
            }
            for (uint32_t at = 0; at < 4 * tpq;) {
                const uint32_t len = next() % 3 == 0 ? tpq : tpq / 2;
                // A step of -2 to 2 along the scale, hence the cast to a signed type before
                // subtracting. The clamp keeps the degree a valid index into kScale and the tune
                // within pitches 72 to 84.
                degree = std::clamp(degree + static_cast<int>(next() % 5) - 2, 0, 7);
                t.Note(base + at, 0, 72 + kScale[degree], 96, len - 20);
                at += len;
            }
        }
        parts.push_back(t);
    }
    if (!s.onlyPercussion) {
        Track bass{"Bass"};
        bass.Program(2, 33);
        for (uint32_t bar = 0; bar < bars; ++bar)
            for (uint32_t beat = 0; beat < 4; ++beat)
                bass.Note((bar * 4 + beat) * tpq, 2, 36 + kRoots[bar % 4], 90, tpq - 40);
        parts.push_back(bass);
    }
    if (s.piano && !s.onlyPercussion) {
        Track piano{"Piano"};
        piano.Program(1, 0);
        for (uint32_t bar = 0; bar < bars; ++bar)
            for (uint32_t beat = 0; beat < 4; ++beat) {
                const int root = 60 + kRoots[bar % 4];
                for (int iv : {0, 4, 7, 12}) piano.Note((bar * 4 + beat) * tpq, 1, root + iv, 70, tpq - 30);
                // One note between the beats, above the chord; chords and these notes end before
                // the next begins.
                piano.Note((bar * 4 + beat) * tpq + tpq / 2, 1, root + 16, 60, tpq / 2 - 20);
            }
        parts.push_back(piano);
    }
    if (s.percussion || s.onlyPercussion) {
        Track drums{"Drums"};
        for (uint32_t bar = 0; bar < bars; ++bar)
            for (uint32_t e = 0; e < 8; ++e) {
                // Eighth notes of 240 ticks, with the bass drum on beats 1 and 3 and the snare on
                // 2 and 4. Channel 9, counted from 0, is General MIDI's percussion channel.
                const uint32_t at = (bar * 8 + e) * tpq / 2;
                drums.Note(at, 9, 42, 70, 60);
                if (e % 4 == 0) drums.Note(at, 9, 36, 110, 60);
                if (e % 4 == 2) drums.Note(at, 9, 38, 100, 60);
            }
        parts.push_back(drums);
    }
    for (int x = 0; x < s.extraTracks; ++x) {
        // From the seventh extra track on, channels are shared: x = 6 is on channel 3 again, like
        // x = 0.
        const int channel = 3 + x % 6;  // channels 4 to 9, never the drums' 10
        Track t{"Extra " + std::to_string(x + 1)};
        t.Program(channel, 48 + x);
        for (uint32_t bar = 0; bar < bars; ++bar) {
            const int root = 48 + kRoots[bar % 4] + 12 * (x % 2);
            if (x % 3 == 0) {
                for (int iv : {0, 7, 16}) t.Note(bar * 4 * tpq, channel, root + iv, 60, 4 * tpq - 40);
            } else {
                for (uint32_t st = 0; st < 16; ++st)
                    t.Note(bar * 4 * tpq + st * tpq / 4, channel, root + kScale[(st + x) % 8], 64, tpq / 4 - 10);
            }
        }
        parts.push_back(t);
    }

    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(s.format)};
    if (s.format == 0) {
        // The empty name keeps Chunk from writing one, and the parts' names are dropped, so only
        // channels tell the parts apart.
        Track all{""};
        all.events = tempo.events;
        for (const Track& p : parts) all.events.insert(all.events.end(), p.events.begin(), p.events.end());
        out.insert(out.end(), {0, 1});
        if (s.smpte)
            out.insert(out.end(), {0xE7, 40});  // -25 frames a second, 40 ticks a frame
        else
            out.insert(out.end(), {static_cast<uint8_t>(tpq >> 8), static_cast<uint8_t>(tpq & 0xFF)});
        const auto chunk = generated::Chunk(all);
        out.insert(out.end(), chunk.begin(), chunk.end());
        return out;
    }
    // One more than the parts, for the tempo track. It goes first, so the parts are tracks 2 and
    // up when counted from 1.
    const uint16_t tracks = static_cast<uint16_t>(parts.size() + 1);
    out.insert(out.end(), {static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks),
                           static_cast<uint8_t>(tpq >> 8), static_cast<uint8_t>(tpq & 0xFF)});
    for (const Track* t : {&tempo}) {
        const auto chunk = generated::Chunk(*t);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    for (const Track& p : parts) {
        const auto chunk = generated::Chunk(p);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}
