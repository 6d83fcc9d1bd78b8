/*
 * Reads a Standard MIDI File of format 0 or 1 into flat lists of notes, tempos, time signatures,
 * markers and other channel events, then gives them times in microseconds or seconds. Load checks
 * the path and reads the bytes, Parse hands them to MidiParser, and TimeEverything runs once both
 * parser passes have succeeded. Parsing records ticks alone, because a tempo found in a later
 * track can still change the time of notes already read. TimeEverything turns the tempos into
 * segments, which TimeAt then uses for the conversions from tick to time. Failures go through
 * MidiFile::Fail, which empties the object and leaves just the error.
 */
#include "engine/midi/MidiFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

namespace engine {

const char* PitchClassName(PitchClass pitchClass) {
    static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Going through unsigned lets one comparison guard both ends: a negative value becomes a huge
    // index and yields "?", as 12 and above do.
    auto index = static_cast<unsigned>(pitchClass);
    return index < 12 ? kNames[index] : "?";
}

// Each division drops its remainder, so the time is cut to the millisecond, not rounded, and hours
// are not wrapped into days. 3,725,004,900 micros become 3,725,004 ms, then 3,725 s with 4 ms
// over, and end as 1 h, 2 min, 5 s, 4 ms.
MetricTime MetricTime::FromMicroseconds(std::uint64_t micros) {
    MetricTime t;
    std::uint64_t ms = micros / 1000;
    t.milliseconds = static_cast<int>(ms % 1000);
    std::uint64_t s = ms / 1000;
    t.seconds = static_cast<int>(s % 60);
    std::uint64_t m = s / 60;
    t.minutes = static_cast<int>(m % 60);
    t.hours = m / 60;
    return t;
}

// Writes into the caller's buffer and returns a view of it with no terminating zero, so the view
// is good only while the buffer lives. Fields are not padded: 1 h, 2 min, 5 s, 4 ms comes out as
// 1:2:5:4.
std::string_view MetricTime::Format(std::span<char, kMaxText> out) const {
    char* p = out.data();
    char* end = out.data() + out.size();
    p = std::to_chars(p, end, hours).ptr;
    *p++ = ':';
    p = std::to_chars(p, end, minutes).ptr;
    *p++ = ':';
    p = std::to_chars(p, end, seconds).ptr;
    *p++ = ':';
    p = std::to_chars(p, end, milliseconds).ptr;
    return {out.data(), static_cast<std::size_t>(p - out.data())};
}

std::string MetricTime::ToString() const {
    char buffer[kMaxText];
    return std::string(Format(buffer));
}

std::string MidiError::Message() const { return file + ": byte " + std::to_string(offset) + ": " + what; }

namespace {

constexpr std::uint32_t kDefaultTempo = 500000;

std::string TooBig(std::uintmax_t size) {
    return std::to_string(size) + " bytes, more than the " + std::to_string(MidiFile::kMaxFileBytes >> 20) +
           " MB a MIDI file may hold here";
}

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

}  // namespace

// Two passes over the bytes: the first only counts what the second keeps, so every
// list is allocated once at its final size, whatever the file's other bytes hold.
// Every read checks its bound against the end of the current chunk first, so a lying
// length can only produce an error.
class MidiParser {
public:
    // Keeps views of the bytes and the name, so both must outlive the parser. Parse makes it a
    // local and what the file keeps is copied, so nothing refers to the input afterwards.
    MidiParser(MidiFile& file, std::span<const std::uint8_t> bytes, std::string_view name)
        : f_(file), data_(bytes.data()), size_(bytes.size()), name_(name) {}

    // Both passes run the same Walk over the same bytes, so they take the same branches and the
    // counts match what the second pass appends. Malformed input already stops the first pass,
    // before these reservations are made.
    bool Run() {
        counting_ = true;
        if (!Walk()) return false;
        f_.notes_.reserve(f_.notes_.size() + counts_.notes);
        f_.channelEvents_.reserve(f_.channelEvents_.size() + counts_.channelEvents);
        f_.markers_.reserve(f_.markers_.size() + counts_.markers);
        f_.text_.reserve(f_.text_.size() + counts_.textBytes);
        counting_ = false;
        return Walk();
    }

private:
    struct Counts {
        std::size_t notes = 0, channelEvents = 0, markers = 0, textBytes = 0;
    };

    // Checks the header, then goes from chunk to chunk. The order of the checks matters: size_
    // must be at least 8 before size_ - 8 is formed, and a header length of at least 6 that fits
    // in the file is what makes bytes 8 to 13 readable.
    bool Walk() {
        if (size_ < 8 || !Is(0, "MThd")) return Fail(0, "missing MThd header: not a Standard MIDI File");
        std::uint32_t headerLength = Be32(4);
        if (headerLength < 6) return Fail(4, "header length " + std::to_string(headerLength) + " is shorter than 6");
        if (headerLength > size_ - 8)
            return Fail(4, "header length " + std::to_string(headerLength) + " runs past the end of the file (" +
                               std::to_string(size_ - 8) + " bytes left)");
        std::uint16_t format = Be16(8);
        std::uint16_t trackCount = Be16(10);
        std::uint16_t division = Be16(12);
        if (format == 2) return Fail(8, "format 2 (independent sequences) is not supported");
        if (format > 2) return Fail(8, "unknown format " + std::to_string(format));
        f_.format_ = format;
        // With the top bit set, the high byte is the frame rate as a negative signed number and
        // the low byte the ticks per frame. 0xE728 gives -25, so 25 frames of 40 ticks, or 1000
        // ticks per second.
        if (division & 0x8000) {
            int fps = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
            int ticksPerFrame = division & 0xFF;
            if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
                return Fail(12, "SMPTE division with " + std::to_string(fps) + " frames per second");
            if (ticksPerFrame == 0) return Fail(12, "SMPTE division with 0 ticks per frame");
            f_.smpteFps_ = fps;
            f_.smpteTicksPerFrame_ = ticksPerFrame;
        } else {
            if (division == 0) return Fail(12, "division of 0 ticks per quarter note");
            f_.ticksPerQuarter_ = division;
        }

        // A header longer than 6 bytes is allowed; stepping by its stated length passes over the
        // extra fields.
        std::size_t pos = 8 + std::size_t{headerLength};
        int tracksRead = 0;
        // Just MTrk chunks count towards the header's number, so a skipped chunk does not use up a
        // track. Bytes after the last expected track are not looked at, and a count of 0 succeeds
        // with no tracks.
        while (tracksRead < trackCount) {
            if (pos == size_)
                return Fail(pos, "file ends after " + std::to_string(tracksRead) + " of " + std::to_string(trackCount) +
                                     " tracks");
            if (size_ - pos < 8) return Fail(pos, "truncated chunk header");
            std::uint32_t length = Be32(pos + 4);
            // pos never exceeds size_, and the check above leaves at least 8 bytes, so this
            // subtraction cannot wrap. Comparing against the bytes left also avoids adding an
            // untrusted length to pos.
            if (length > size_ - pos - 8)
                return Fail(pos + 4, "chunk length " + std::to_string(length) + " runs past the end of the file (" +
                                         std::to_string(size_ - pos - 8) + " bytes left)");
            // Chunks of other kinds are skipped by their length, as the format asks.
            if (Is(pos, "MTrk")) {
                if (!Track(pos + 8, pos + 8 + length, tracksRead)) return false;
                ++tracksRead;
            }
            pos += 8 + std::size_t{length};
        }
        return true;
    }

    bool Fail(std::size_t offset, std::string what) { return f_.Fail(name_, offset, std::move(what)); }

    bool Is(std::size_t pos, const char (&id)[5]) const {
        return data_[pos] == id[0] && data_[pos + 1] == id[1] && data_[pos + 2] == id[2] && data_[pos + 3] == id[3];
    }
    std::uint16_t Be16(std::size_t pos) const { return static_cast<std::uint16_t>(data_[pos] << 8 | data_[pos + 1]); }
    std::uint32_t Be32(std::size_t pos) const {
        return std::uint32_t{data_[pos]} << 24 | std::uint32_t{data_[pos + 1]} << 16 |
               std::uint32_t{data_[pos + 2]} << 8 | data_[pos + 3];
    }

    // A variable-length number: at most four bytes of seven bits.
    bool Vlq(std::size_t& p, std::size_t end, std::uint32_t& value) {
        if (p < end && data_[p] < 0x80) {  // most delta times fit in one byte
            value = data_[p++];
            return true;
        }
        std::size_t start = p;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= end) return Fail(start, "variable-length number runs past the end of its track chunk");
            std::uint8_t b = data_[p++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return Fail(start, "variable-length number longer than 4 bytes");
    }

    // Reads the events of one chunk, p to end. In the counting pass the info goes to a scratch
    // object and nothing is stored. In the second pass the reference into tracks_ stays good
    // because no other track is added until this one returns.
    bool Track(std::size_t p, std::size_t end, int track) {
        MidiTrackInfo scratch;
        MidiTrackInfo& info = counting_ ? scratch : f_.tracks_.emplace_back();
        // Channel events and markers of all tracks share one list each. A track's share is the run
        // from the size now to the size at its end, so these lists must keep their order after
        // parsing.
        info.firstChannelEvent = static_cast<std::uint32_t>(f_.channelEvents_.size());
        info.firstMarker = static_cast<std::uint32_t>(f_.markers_.size());
        // Notes pair within their own track only.
        head_.fill(-1);
        tail_.fill(-1);
        // Deltas are summed in 64 bits, since a long row of 28-bit deltas can pass what 32 bits
        // hold.
        std::uint64_t tick = 0;
        // 0 stands for no status seen yet; a real channel status is at least 0x80, so the two
        // cannot be confused.
        std::uint8_t running = 0;
        while (p < end) {
            std::uint32_t delta;
            if (!Vlq(p, end, delta)) return false;
            tick += delta;
            if (p >= end) return Fail(p, "event missing after its delta time at the end of the track chunk");
            std::size_t eventStart = p;
            std::uint8_t status = data_[p];
            if (status & 0x80) {
                ++p;
            } else {
                // The byte is already the first data byte of an event that reuses the last channel
                // status, so p stays where it is and the code below reads the byte again as d1.
                if (running == 0) return Fail(p, "data byte " + Hex(status) + " with no running status");
                status = running;
            }

            // Running status is set by channel events only and kept across meta and
            // system-exclusive events: files that lean on it there exist, and no valid
            // file reads differently for it.
            if (status < 0xF0) {
                running = status;
                std::uint8_t kind = status & 0xF0;
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
                // channel events two. For the short ones d2 stays 0, which lets the range check
                // below treat both alike.
                std::size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                if (end - p < dataBytes) return Fail(eventStart, "channel event runs past the end of its track chunk");
                std::uint8_t d1 = data_[p];
                std::uint8_t d2 = dataBytes == 2 ? data_[p + 1] : 0;
                // Data bytes keep their top bit clear, so one test on the two combined finds a
                // status byte that has come too early.
                if ((d1 | d2) & 0x80) return Fail(eventStart, "channel event with a data byte above 127");
                p += dataBytes;
                Channel(kind, status & 0x0F, d1, d2, tick, track);
                continue;
            }

            if (status == 0xFF) {
                if (p >= end) return Fail(eventStart, "meta event runs past the end of its track chunk");
                std::uint8_t type = data_[p++];
                std::uint32_t length;
                if (!Vlq(p, end, length)) return false;
                if (length > end - p)
                    return Fail(eventStart, "meta event length " + std::to_string(length) +
                                                " runs past the end of its track chunk");
                // Meta gets p by value after the length has been checked against the chunk, so it
                // may read length bytes freely. The step past the payload is made here, also for
                // types it ignores.
                if (!Meta(type, p, length, eventStart, tick, track, info)) return false;
                p += length;
                // End of track stops the reading even when bytes remain in the chunk; Walk still
                // moves on by the chunk length. A chunk without this event simply ends at its last
                // byte, with the tick reached so far.
                if (type == 0x2F) break;
                continue;
            }

            if (status == 0xF0 || status == 0xF7) {
                // System-exclusive data means nothing to a chart or a synth bake.
                std::uint32_t length;
                if (!Vlq(p, end, length)) return false;
                if (length > end - p)
                    return Fail(eventStart, "system-exclusive length " + std::to_string(length) +
                                                " runs past the end of its track chunk");
                p += length;
                continue;
            }

            return Fail(eventStart, "unexpected status byte " + Hex(status));
        }
        if (counting_) return true;
        info.endTick = tick;
        // Notes still sounding at the end of their track end with it.
        for (std::int32_t i : head_) {
            // Only endTick is written here, so the link kept in endMicros is still intact when the
            // loop steps to the next open note.
            for (; i >= 0; i = NextOpen(i)) f_.notes_[i].endTick = tick;
        }
        info.channelEventCount = static_cast<std::uint32_t>(f_.channelEvents_.size()) - info.firstChannelEvent;
        info.markerCount = static_cast<std::uint32_t>(f_.markers_.size()) - info.firstMarker;
        return true;
    }

    // Open notes of one (channel, pitch) form a first-in first-out chain. The link of
    // each lives in its note's endMicros, which is only timed once every track is read,
    // so pairing costs no memory beyond the notes themselves.
    std::int32_t NextOpen(std::int32_t index) const {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(f_.notes_[index].endMicros));
    }
    void SetNextOpen(std::int32_t index, std::int32_t next) {
        f_.notes_[index].endMicros = static_cast<std::uint64_t>(static_cast<std::int64_t>(next));
    }

    // Sorts one channel event into the notes or the channel events. A note-on of velocity 0 counts
    // as a note-off, the usual MIDI convention, so it must not be counted as a note; the test is
    // shared by both passes to keep their numbers equal.
    void Channel(std::uint8_t kind, std::uint8_t channel, std::uint8_t d1, std::uint8_t d2, std::uint64_t tick,
                 int track) {
        const bool noteOn = kind == 0x90 && d2 > 0;
        if (counting_) {
            if (noteOn)
                ++counts_.notes;
            else if (kind != 0x80 && kind != 0x90)
                ++counts_.channelEvents;
            return;
        }
        // One slot per channel and pitch: channel 9, pitch 38 is 9 * 128 + 38 = 1190. Both parts
        // have been limited by now, so the key stays below 16 * 128.
        int key = channel * 128 + d1;
        if (noteOn) {
            // Links are positions in notes_, so the list must not be sorted until the last track
            // is read.
            auto index = static_cast<std::int32_t>(f_.notes_.size());
            MidiNote& note = f_.notes_.emplace_back();
            note.startTick = tick;
            // Start and end are equal until a note-off, or the end of the track, gives the note
            // its length.
            note.endTick = tick;
            note.track = track;
            note.channel = channel;
            note.pitch = d1;
            note.velocity = d2;
            SetNextOpen(index, -1);
            if (tail_[key] >= 0)
                SetNextOpen(tail_[key], index);
            else
                head_[key] = index;
            tail_[key] = index;
            return;
        }
        if (kind == 0x80 || kind == 0x90) {
            // The earliest open note of this pitch ends; an unmatched note-off is ignored.
            std::int32_t index = head_[key];
            if (index < 0) return;
            MidiNote& note = f_.notes_[index];
            note.endTick = tick;
            note.offVelocity = kind == 0x80 ? d2 : 0;
            head_[key] = NextOpen(index);
            // The tail must be cleared with the last open note. Otherwise the next strike would be
            // linked behind a finished note while head_ stayed at -1, and its note-off would find
            // nothing.
            if (head_[key] < 0) tail_[key] = -1;
            return;
        }
        MidiChannelEvent& e = f_.channelEvents_.emplace_back();
        e.tick = tick;
        e.track = track;
        e.channel = channel;
        switch (kind) {
            case 0xA0:
                e.kind = MidiChannelEvent::Kind::KeyPressure;
                e.data1 = d1;
                e.data2 = d2;
                break;
            case 0xB0:
                e.kind = MidiChannelEvent::Kind::ControlChange;
                e.data1 = d1;
                e.data2 = d2;
                break;
            case 0xC0:
                e.kind = MidiChannelEvent::Kind::ProgramChange;
                e.data1 = d1;
                break;
            case 0xD0:
                e.kind = MidiChannelEvent::Kind::ChannelPressure;
                e.data1 = d1;
                break;
            default:
                e.kind = MidiChannelEvent::Kind::PitchBend;
                e.data1 = d1;
                e.data2 = d2;
                // The first byte holds the low seven bits and the second the high seven. 0 and 64
                // make 8192, so a bend of 0; the ends of the range are -8192 and 8191.
                e.bend = static_cast<std::int16_t>((d2 << 7 | d1) - 8192);
                break;
        }
    }

    // Handles the payload of one meta event. The checks on tempo and time signature stand before
    // the counting return, so a bad value is reported in the first pass.
    bool Meta(std::uint8_t type, std::size_t p, std::uint32_t length, std::size_t eventStart, std::uint64_t tick,
              int track, MidiTrackInfo& info) {
        switch (type) {
            case 0x03:  // sequence or track name
                if (counting_) return true;
                // A later name event in the same track replaces an earlier one.
                info.name.assign(reinterpret_cast<const char*>(data_ + p), length);
                return true;
            case 0x06: {  // marker
                if (counting_) {
                    ++counts_.markers;
                    // Marker texts are joined in one string and each marker keeps an offset and a
                    // length, so the counting pass needs their total size as well as their number.
                    counts_.textBytes += length;
                    return true;
                }
                MidiMarker& m = f_.markers_.emplace_back();
                m.tick = tick;
                m.track = track;
                m.textOffset = static_cast<std::uint32_t>(f_.text_.size());
                m.textLength = length;
                f_.text_.append(reinterpret_cast<const char*>(data_ + p), length);
                return true;
            }
            case 0x51: {  // tempo
                if (length != 3) return Fail(eventStart, "tempo event of length " + std::to_string(length));
                // Three bytes, highest first: 07 A1 20 is 458,752 + 41,216 + 32 = 500,000
                // microseconds per quarter.
                std::uint32_t micros = std::uint32_t{data_[p]} << 16 | std::uint32_t{data_[p + 1]} << 8 | data_[p + 2];
                if (micros == 0) return Fail(eventStart, "tempo of 0 microseconds per quarter note");
                if (counting_) return true;
                MidiTempo& t = f_.tempos_.emplace_back();
                t.tick = tick;
                t.microsPerQuarter = micros;
                return true;
            }
            case 0x58: {  // time signature
                if (length < 4) return Fail(eventStart, "time signature of length " + std::to_string(length));
                // The denominator is stored as a power of two, so 3 means 8. Seven gives 128, the
                // largest power that fits the 8-bit field.
                if (data_[p + 1] > 7)
                    return Fail(eventStart, "time signature denominator 2^" + std::to_string(data_[p + 1]));
                if (counting_) return true;
                MidiTimeSignature& s = f_.timeSignatures_.emplace_back();
                s.tick = tick;
                s.track = track;
                s.numerator = data_[p];
                s.denominator = static_cast<std::uint8_t>(1u << data_[p + 1]);
                s.clocksPerClick = data_[p + 2];
                s.thirtySecondsPerQuarter = data_[p + 3];
                return true;
            }
            default:  // end of track and the rest carry nothing we time or show
                return true;
        }
    }

    MidiFile& f_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::string_view name_;
    // First and last open note for each channel and pitch, as positions in notes_, with -1 for
    // none. Track refills both before it reads, so the zeros set here are not used as links.
    std::array<std::int32_t, 16 * 128> head_{};
    std::array<std::int32_t, 16 * 128> tail_{};
    bool counting_ = false;
    Counts counts_;
};

// Returns to the state of an empty file. The denominators go back to 1, not 0, so they stay valid
// divisors, and with no segments TimeAt answers 0.
void MidiFile::Clear() {
    error_ = {};
    format_ = 0;
    ticksPerQuarter_ = 0;
    smpteFps_ = 0;
    smpteTicksPerFrame_ = 0;
    notes_.clear();
    tempos_.clear();
    timeSignatures_.clear();
    tracks_.clear();
    channelEvents_.clear();
    markers_.clear();
    text_.clear();
    segments_.clear();
    denominator_ = 1;
    inverseDenominator_ = 1;
}

// Clears first and sets the error after, because Clear wipes the error too. Returning false lets
// callers write the failure as one return statement, and a failed load leaves nothing of the
// earlier contents.
bool MidiFile::Fail(std::string_view name, std::size_t offset, std::string what) {
    Clear();
    error_.file = std::string(name);
    error_.offset = offset;
    error_.what = std::move(what);
    return false;
}

bool MidiFile::Load(const std::string& path) {
    // A folder opens as a stream on Linux and reports an absurd size, so the kind and
    // the size are asked of the file system before anything is read or allocated.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return Fail(path, 0, "cannot open the file: it does not exist");
    if (std::filesystem::is_directory(status)) return Fail(path, 0, "is a folder, not a MIDI file");
    if (!std::filesystem::is_regular_file(status)) return Fail(path, 0, "is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return Fail(path, 0, "cannot read the file");
    if (size > kMaxFileBytes) return Fail(path, 0, TooBig(size));
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(path, 0, "cannot open the file");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty file skips the read and goes on to Parse, which reports the missing header. A file
    // that has become shorter since its size was taken fails here.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return Fail(path, 0, "cannot read the file");
    return Parse(bytes, path);
}

// Clearing first matters beyond tidiness: the parser appends to the lists, and TimeEverything adds
// segments without emptying them.
bool MidiFile::Parse(std::span<const std::uint8_t> bytes, std::string_view name) {
    Clear();
    if (bytes.size() > kMaxFileBytes) return Fail(name, 0, TooBig(bytes.size()));
    MidiParser parser(*this, bytes, name);
    if (!parser.Run()) return false;
    TimeEverything();
    return true;
}

void MidiFile::TimeEverything() {
    // Tempo events may sit in any track and apply to all; the stable sort keeps the
    // file order of events on the same tick, so the last of them wins.
    auto byTick = [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; };
    if (!std::is_sorted(tempos_.begin(), tempos_.end(), byTick))
        std::stable_sort(tempos_.begin(), tempos_.end(), byTick);
    // Time before the first tempo event runs at the default of 500,000 microseconds per quarter,
    // which is 120 quarters per minute. It also gives the first segment tick 0, so TimeAt finds a
    // segment for every tick.
    if (tempos_.empty() || tempos_.front().tick != 0) tempos_.insert(tempos_.begin(), MidiTempo{0, kDefaultTempo, 0});

    if (IsSmpte()) {
        // Ticks run at a fixed rate; 29 stands for 30000/1001 frames per second.
        bool drop = smpteFps_ == 29;
        // A segment's rate divided by this denominator is the microseconds per tick. At 25 frames
        // of 40 ticks that is 1,000,000 / 1000 = 1000. Tempo events do not affect these files'
        // timing.
        denominator_ = std::uint64_t(drop ? 30000 : smpteFps_) * smpteTicksPerFrame_;
        segments_.push_back({0, 0, drop ? 1'001'000'000u : 1'000'000u});
    } else {
        denominator_ = static_cast<std::uint64_t>(ticksPerQuarter_);
        unsigned __int128 numerator = 0;
        // The numerator is elapsed microseconds times the denominator, kept undivided so that
        // rounding does not build up over tempo changes. At 480 ticks per quarter, 500,000 until
        // tick 960 gives 480,000,000, or 1 s. At 250,000 from there, tick 1440 gives 600,000,000,
        // or 1.25 s.
        for (const MidiTempo& t : tempos_) {
            if (!segments_.empty()) {
                numerator += static_cast<unsigned __int128>(t.tick - segments_.back().tick) * segments_.back().rate;
                // A tempo on the same tick replaces the segment before it, which has added 0 to
                // the numerator. Segment ticks therefore strictly increase.
                if (segments_.back().tick == t.tick) segments_.pop_back();
            }
            segments_.push_back({t.tick, numerator, t.microsPerQuarter});
        }
    }

    inverseDenominator_ = 1.0 / static_cast<double>(denominator_);

    // Everything below is timed with a moving segment cursor: the lists are in tick
    // order or nearly so, which makes each conversion a step instead of a search.
    auto seconds = [this](std::uint64_t tick, std::size_t& hint) {
        return static_cast<double>(TimeAt(tick, hint)) / 1e6;
    };
    std::size_t hint = 0;
    for (MidiTempo& t : tempos_) t.seconds = seconds(t.tick, hint);

    // One note track (the usual chart) is in start order already; only notes merged
    // from several tracks need the sort.
    auto byStart = [](const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; };
    // Positions in notes_ change here, which is fine now that no chain is in use. Notes with the
    // same start keep their track order.
    if (!std::is_sorted(notes_.begin(), notes_.end(), byStart)) std::stable_sort(notes_.begin(), notes_.end(), byStart);
    // Ends have a cursor of their own because they run ahead of the starts; one shared cursor
    // would keep jumping back and forth at tempo changes.
    std::size_t endHint = 0;
    for (MidiNote& n : notes_) {
        n.startMicros = TimeAt(n.startTick, hint);
        // This overwrites the chain link that parsing kept in endMicros, so the time is taken from
        // endTick.
        n.endMicros = TimeAt(n.endTick, endHint);
    }
    // Channel events and markers are timed but not sorted, since each track finds its own by first
    // position and count.
    for (MidiChannelEvent& e : channelEvents_) e.seconds = seconds(e.tick, hint);
    for (MidiMarker& m : markers_) m.seconds = seconds(m.tick, hint);
    for (MidiTimeSignature& s : timeSignatures_) s.seconds = seconds(s.tick, hint);
    for (MidiTrackInfo& t : tracks_) t.endSeconds = seconds(t.endTick, hint);
}

// Converts a tick to whole microseconds, rounded down. hint is any starting guess; it is corrected
// here and left at the segment used, ready for the next call. Tick 1 at 480 per quarter and
// 500,000 per quarter is 1041.67, so 1041.
std::uint64_t MidiFile::TimeAt(std::uint64_t tick, std::size_t& hint) const {
    if (segments_.empty()) return 0;
    if (hint >= segments_.size()) hint = segments_.size() - 1;
    // A few steps forward cover ordered lists; anything else is searched, so no order
    // of ticks can make timing quadratic.
    for (int step = 0; step < 4 && hint + 1 < segments_.size() && segments_[hint + 1].tick <= tick; ++step) ++hint;
    if (segments_[hint].tick > tick || (hint + 1 < segments_.size() && segments_[hint + 1].tick <= tick))
        hint = FindSegment(tick);
    // The segment starts at or before the tick, so the subtraction below cannot wrap. Ticks after
    // the last tempo keep its rate.
    const Segment& s = segments_[hint];
    unsigned __int128 numerator = s.numerator + static_cast<unsigned __int128>(tick - s.tick) * s.rate;
    if (numerator < (std::uint64_t{1} << 53)) {
        // The usual case. Integer division costs more than everything else of a note
        // together, so estimate through the double reciprocal (exact to within one for
        // numbers a double holds exactly) and correct the estimate.
        // Signed conversions are single instructions; the value fits either way.
        auto n = static_cast<std::int64_t>(numerator);
        auto q = static_cast<std::int64_t>(static_cast<double>(n) * inverseDenominator_);
        auto d = static_cast<std::int64_t>(denominator_);
        while (q * d > n) --q;
        while ((q + 1) * d <= n) ++q;
        return static_cast<std::uint64_t>(q);
    }
    // Large values take the exact 128-bit division, and a result beyond 64 bits stops at the
    // largest value instead of wrapping.
    unsigned __int128 micros = numerator / denominator_;
    return micros > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                              : static_cast<std::uint64_t>(micros);
}

std::size_t MidiFile::FindSegment(std::uint64_t tick) const {
    // Finds the first segment that starts after the tick and steps back one. With segments at 0
    // and 960, tick 959 gives 0 and tick 960 gives 1. With no segments it gives 0, which TimeAt
    // handles itself.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](std::uint64_t t, const Segment& s) { return t < s.tick; });
    return it == segments_.begin() ? 0 : static_cast<std::size_t>(it - segments_.begin() - 1);
}

std::uint64_t MidiFile::TickToMicros(std::uint64_t tick) const {
    std::size_t hint = FindSegment(tick);
    return TimeAt(tick, hint);
}

double MidiFile::TickToSeconds(std::uint64_t tick) const { return static_cast<double>(TickToMicros(tick)) / 1e6; }

// The longest track decides, measured to its end and not to its last note, so closing silence
// counts. Without tracks it is 0.
double MidiFile::DurationSeconds() const {
    double end = 0;
    for (const MidiTrackInfo& t : tracks_) end = std::max(end, t.endSeconds);
    return end;
}

// An unknown track gives an empty span. The span looks into this object's own list, so it must not
// be used after the next Load or Parse.
std::span<const MidiChannelEvent> MidiFile::ChannelEvents(std::size_t track) const {
    if (track >= tracks_.size()) return {};
    const MidiTrackInfo& t = tracks_[track];
    return std::span(channelEvents_).subspan(t.firstChannelEvent, t.channelEventCount);
}

std::span<const MidiMarker> MidiFile::Markers(std::size_t track) const {
    if (track >= tracks_.size()) return {};
    const MidiTrackInfo& t = tracks_[track];
    return std::span(markers_).subspan(t.firstMarker, t.markerCount);
}

std::string_view MidiFile::Text(const MidiMarker& marker) const {
    // The sum is formed in size_t, wider than the 32-bit fields on 64-bit systems. A marker whose
    // range does not fit the text gives an empty view, where substr could throw for its offset.
    if (std::size_t{marker.textOffset} + marker.textLength > text_.size()) return {};
    return std::string_view(text_).substr(marker.textOffset, marker.textLength);
}

}  // namespace engine
