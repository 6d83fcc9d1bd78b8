/*
 * Collects MIDI events per track in the order they are added and turns them into the bytes of a
 * format 1 file on request. The event methods build the message bytes and store them with a tick,
 * a rank and a sequence number from one shared counter. Nothing is ordered until TrackBytes, which
 * sorts, resolves overlapping notes and writes delta times. Bytes joins the header and the track
 * chunks, and Save passes the result to WriteFileSafely. Tracks must be added before events can go
 * to them; track 0 exists from the start.
 */
#include "engine/midi/MidiWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

#include "engine/core/SafeFile.h"

namespace engine {

namespace {

// Ranks for events on one tick. Note-offs go first so that a key released and struck on the same
// tick sounds again, and controls precede note-ons so that a program change already applies to the
// notes beside it.
enum Order { kOrderNoteOff = 0, kOrderMeta = 1, kOrderControl = 2, kOrderNoteOn = 3 };

uint8_t Data7(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }
uint8_t Channel(int c) { return static_cast<uint8_t>(std::clamp(c, 0, 15)); }

// Takes seven bits at a time from the low end, then writes them in reverse so the highest come
// first. All but the last byte carry the top bit: 480 is 3 * 128 + 96 and becomes 0x83 0x60. Five
// slots cover any 32-bit value.
void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = value & 0x7F;
    while ((value >>= 7) != 0) buf[n++] = static_cast<uint8_t>((value & 0x7F) | 0x80);
    while (n > 0) out.push_back(buf[--n]);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

// The limit of 0x7FFF keeps the top bit of the division clear, because a set bit would mean SMPTE
// timing.
MidiWriter::MidiWriter(int ticksPerQuarter) : ticksPerQuarter_(std::clamp(ticksPerQuarter, 1, 0x7FFF)) {
    tracks_.push_back(Track{});
}

// The reference points into tracks_, so it must not be kept across AddTrack, which can move the
// tracks.
MidiWriter::Track& MidiWriter::At(int track) {
    if (track < 0 || track >= static_cast<int>(tracks_.size()))
        throw std::out_of_range("MidiWriter: no track " + std::to_string(track));
    return tracks_[static_cast<size_t>(track)];
}

int MidiWriter::AddTrack(std::string_view name) {
    tracks_.push_back(Track{std::string(name), {}});
    return static_cast<int>(tracks_.size()) - 1;
}

void MidiWriter::SetTrackName(int track, std::string_view name) { At(track).name = std::string(name); }

void MidiWriter::CheckTick(uint32_t tick) {
    if (tick > kMaxTick)
        throw std::out_of_range("MidiWriter: tick " + std::to_string(tick) + " is beyond a MIDI file's range");
}

void MidiWriter::Push(int track, uint32_t tick, int order, std::vector<uint8_t> data) {
    CheckTick(tick);
    // The pitch stays at -1 here, which is how TrackBytes tells these events from notes and copies
    // them unchanged.
    Event e{tick, order, seq_++, std::move(data)};
    At(track).events.push_back(std::move(e));
}

void MidiWriter::PushMeta(int track, uint32_t tick, uint8_t type, std::string_view payload) {
    std::vector<uint8_t> data{0xFF, type};
    PutVarLen(data, static_cast<uint32_t>(payload.size()));
    data.insert(data.end(), payload.begin(), payload.end());
    Push(track, tick, kOrderMeta, std::move(data));
}

void MidiWriter::TempoMicros(uint32_t tick, uint32_t microsPerQuarter) {
    // The event has room for three bytes, hence the upper limit, and MidiParser rejects a tempo of
    // 0.
    microsPerQuarter = std::clamp<uint32_t>(microsPerQuarter, 1, 0xFFFFFF);
    const char payload[3] = {static_cast<char>(microsPerQuarter >> 16), static_cast<char>(microsPerQuarter >> 8),
                             static_cast<char>(microsPerQuarter)};
    // The length is given explicitly because the payload may contain zero bytes: 65,536 is 01 00
    // 00.
    PushMeta(0, tick, 0x51, std::string_view(payload, 3));
}

void MidiWriter::Tempo(uint32_t tick, double quarterNotesPerMinute) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(quarterNotesPerMinute > 0)) throw std::invalid_argument("MidiWriter: tempo must be above 0");
    TempoMicros(tick, static_cast<uint32_t>(std::lround(60'000'000.0 / quarterNotesPerMinute)));
}

// Finds the smallest power of two not below the denominator, up to 128, and accepts exact matches
// only. 8 gives power 3; 6 also stops at 3, but 8 is not 6, so it throws, as do 0 and negative
// values.
void MidiWriter::TimeSignature(uint32_t tick, int numerator, int denominator) {
    int power = 0;
    while ((1 << power) < denominator && power < 7) ++power;
    if ((1 << power) != denominator)
        throw std::invalid_argument("MidiWriter: time signature denominator must be a power of two");
    // 24 MIDI clocks per metronome click, 8 thirty-seconds per quarter: the usual values.
    const char payload[4] = {static_cast<char>(std::clamp(numerator, 1, 255)), static_cast<char>(power), 24, 8};
    PushMeta(0, tick, 0x58, std::string_view(payload, 4));
}

void MidiWriter::Marker(uint32_t tick, std::string_view text, int track) { PushMeta(track, tick, 0x06, text); }

void MidiWriter::Text(int track, uint32_t tick, std::string_view text) { PushMeta(track, tick, 0x01, text); }

void MidiWriter::ProgramChange(int track, uint32_t tick, int channel, int program) {
    Push(track, tick, kOrderControl, {static_cast<uint8_t>(0xC0 | Channel(channel)), Data7(program)});
}

void MidiWriter::ControlChange(int track, uint32_t tick, int channel, int controller, int value) {
    Push(track, tick, kOrderControl, {static_cast<uint8_t>(0xB0 | Channel(channel)), Data7(controller), Data7(value)});
}

void MidiWriter::PitchBend(int track, uint32_t tick, int channel, int value) {
    // Shifted to 0 to 16383 and sent as two groups of seven bits, low group first. Centre is 8192,
    // which becomes 0 and 64.
    const int v = std::clamp(value, -8192, 8191) + 8192;
    Push(track, tick, kOrderControl,
         {static_cast<uint8_t>(0xE0 | Channel(channel)), static_cast<uint8_t>(v & 0x7F), static_cast<uint8_t>(v >> 7)});
}

void MidiWriter::Note(int track, uint32_t tick, int channel, int pitch, int velocity, uint32_t durationTicks) {
    const uint8_t ch = Channel(channel);
    const uint8_t key = Data7(pitch);
    // Velocity 0 would read as a note-off; the quietest audible strike is 1.
    const uint8_t vel = static_cast<uint8_t>(std::clamp(velocity, 1, 127));
    Track& t = At(track);
    // The on and the off must take consecutive sequence numbers, on first, because TrackBytes
    // finds the strike of an off as its number minus one.
    Event on{tick, kOrderNoteOn, seq_++, {static_cast<uint8_t>(0x90 | ch), key, vel}, key, ch, true};
    // A length running past the last tick a file can hold ends there.
    const uint32_t length = std::max<uint32_t>(durationTicks, 1);
    const uint32_t end = tick > kMaxTick - length ? kMaxTick : tick + length;
    // Checked before either event is stored, so a throw leaves no half note in the track.
    CheckTick(tick);
    Event off{end, kOrderNoteOff, seq_++, {static_cast<uint8_t>(0x80 | ch), key, 64}, key, ch, false};
    t.events.push_back(std::move(on));
    t.events.push_back(std::move(off));
}

// Builds one complete MTrk chunk. It sorts pointers, not the events, so the track is unchanged and
// Bytes can be called again after more events are added.
std::vector<uint8_t> MidiWriter::TrackBytes(const Track& track) {
    std::vector<const Event*> sorted;
    sorted.reserve(track.events.size());
    for (const Event& e : track.events) sorted.push_back(&e);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) {
        if (a->tick != b->tick) return a->tick < b->tick;
        if (a->order != b->order) return a->order < b->order;
        return a->seq < b->seq;
    });

    std::vector<uint8_t> body;
    uint32_t last = 0;
    // Writes the distance from the event before, so ticks must arrive in rising order or the
    // unsigned subtraction would wrap.
    auto emit = [&](uint32_t tick, const std::vector<uint8_t>& data) {
        PutVarLen(body, tick - last);
        last = tick;
        body.insert(body.end(), data.begin(), data.end());
    };

    if (!track.name.empty()) {
        std::vector<uint8_t> name{0xFF, 0x03};
        PutVarLen(name, static_cast<uint32_t>(track.name.size()));
        name.insert(name.end(), track.name.begin(), track.name.end());
        emit(0, name);
    }

    // Each note-on's sequence number is one below its note-off's (see Note), which pairs
    // them. sounding[key] is the strike that holds the key now; a strike cut short by a
    // new one on the same key has its own off dropped.
    std::map<int, uint32_t> sounding;
    std::set<uint32_t> cut;
    for (const Event* e : sorted) {
        if (e->notePitch < 0) {
            emit(e->tick, e->data);
            continue;
        }
        const int key = e->noteChannel * 128 + e->notePitch;
        if (e->noteOn) {
            // A strike at 0 and one at 240 on the same key, each 480 long, come out as on at 0,
            // off and on at 240, off at 720. The first strike's own off at 480 is in cut and gets
            // dropped; written out, it would end the second note early.
            auto it = sounding.find(key);
            if (it != sounding.end()) {
                emit(e->tick, {static_cast<uint8_t>(0x80 | e->noteChannel), static_cast<uint8_t>(e->notePitch), 64});
                cut.insert(it->second);
            }
            sounding[key] = e->seq;
            emit(e->tick, e->data);
        } else {
            const uint32_t onSeq = e->seq - 1;
            if (cut.erase(onSeq) > 0) continue;
            auto it = sounding.find(key);
            if (it != sounding.end() && it->second == onSeq) sounding.erase(it);
            emit(e->tick, e->data);
        }
    }
    // End of track shares the tick of the last event written, so its delta is 0; in a track
    // without events it stands at tick 0.
    emit(last, {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> out{'M', 'T', 'r', 'k'};
    // The chunk length precedes the data, which is why the body is finished in its own buffer
    // first.
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> MidiWriter::Bytes() const {
    std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
    // Header fields are 6 bytes: the format (1), the number of tracks with the tempo map included,
    // and the ticks per quarter.
    Put32(out, 6);
    Put16(out, 1);
    Put16(out, static_cast<uint16_t>(tracks_.size()));
    Put16(out, static_cast<uint16_t>(ticksPerQuarter_));
    for (const Track& t : tracks_) {
        std::vector<uint8_t> chunk = TrackBytes(t);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

bool MidiWriter::Save(const std::string& path, std::string* error) const {
    const std::vector<uint8_t> bytes = Bytes();
    return WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

}  // namespace engine
