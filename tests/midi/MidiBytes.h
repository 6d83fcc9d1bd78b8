// Builds Standard MIDI File bytes by hand for tests and benchmarks, so a case can
// say exactly which bytes it feeds the reader, malformed ones included.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace midibytes {

using Bytes = std::vector<std::uint8_t>;

inline void PutVlq(Bytes& out, std::uint32_t value) {
    // Seven bits a byte, most significant first; every byte but the last has its top bit set.
    int shift = 28;
    while (shift > 0 && (value >> shift) == 0) shift -= 7;
    for (; shift > 0; shift -= 7) out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> shift) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(value & 0x7F));
}

inline void PutBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The events of one track chunk; every call takes the delta time before the event.
class Track {
public:
    Track& NoteOn(std::uint32_t delta, int channel, int pitch, int velocity) {
        return Event(delta, {std::uint8_t(0x90 | channel), std::uint8_t(pitch), std::uint8_t(velocity)});
    }
    Track& NoteOff(std::uint32_t delta, int channel, int pitch, int velocity = 64) {
        return Event(delta, {std::uint8_t(0x80 | channel), std::uint8_t(pitch), std::uint8_t(velocity)});
    }
    // A whole note on channel 0: on, then off `length` ticks later.
    Track& Note(std::uint32_t delta, int pitch, std::uint32_t length, int velocity = 100) {
        return NoteOn(delta, 0, pitch, velocity).NoteOff(length, 0, pitch);
    }
    Track& Tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
        return Meta(delta, 0x51,
                    {std::uint8_t(microsPerQuarter >> 16), std::uint8_t(microsPerQuarter >> 8),
                     std::uint8_t(microsPerQuarter)});
    }
    Track& Text(std::uint32_t delta, int type, std::string_view text) {
        PutVlq(bytes, delta);
        bytes.push_back(0xFF);
        bytes.push_back(std::uint8_t(type));
        PutVlq(bytes, static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Track& Name(std::string_view name) { return Text(0, 0x03, name); }
    Track& Marker(std::uint32_t delta, std::string_view text) { return Text(delta, 0x06, text); }
    Track& Meta(std::uint32_t delta, int type, std::initializer_list<std::uint8_t> data) {
        PutVlq(bytes, delta);
        bytes.push_back(0xFF);
        bytes.push_back(std::uint8_t(type));
        PutVlq(bytes, static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), data);
        return *this;
    }
    Track& End(std::uint32_t delta = 0) { return Meta(delta, 0x2F, {}); }
    // A delta time followed by raw event bytes (running status, sysex, broken events).
    Track& Event(std::uint32_t delta, std::initializer_list<std::uint8_t> data) {
        PutVlq(bytes, delta);
        bytes.insert(bytes.end(), data);
        return *this;
    }
    Track& Raw(std::initializer_list<std::uint8_t> data) {
        bytes.insert(bytes.end(), data);
        return *this;
    }

    Bytes bytes;
};

inline void PutChunk(Bytes& out, const char (&id)[5], const Bytes& body) {
    out.insert(out.end(), id, id + 4);
    PutBe32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

inline Bytes Header(int format, int trackCount, int division) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (int v : {format, trackCount, division}) {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    }
    return out;
}

// A whole file: header, then one MTrk chunk per track with its true length.
inline Bytes File(int format, int division, std::initializer_list<Track> tracks) {
    Bytes out = Header(format, static_cast<int>(tracks.size()), division);
    for (const Track& t : tracks) PutChunk(out, "MTrk", t.bytes);
    return out;
}

}  // namespace midibytes
