// engine/midi MidiFile: our reader of Standard MIDI Files.
//
// Reads formats 0 and 1 with a ticks-per-quarter or SMPTE division from a memory
// buffer in one pass, then times everything through the merged tempo map. It gives
// the notes of all tracks in start-time order (equal starts keep file order: track,
// then event), each with its channel, pitch, velocity, start and end in ticks, exact
// microseconds and seconds; per track its name, its channel events (program change,
// control change, pitch bend, pressure) and its markers; and the file's tempo map
// and time signatures. Format 2 is refused. A malformed file gives an error that
// names the file and the byte offset; the reader never reads outside the buffer and
// never allocates by a length the file claims. Files above kMaxFileBytes (16 MB) are
// refused before they are read, and so is a path that is not a regular file. Memory
// goes with what is kept: each list is counted first and allocated once, about 40
// bytes a note, plus the file's own bytes while it is read.
//
// Depends on the standard library only (the fuzz target compiles this file alone).
//
// Usage:
//     engine::MidiFile chart;
//     if (!chart.Load("assets/midi/greensleeves_easy.mid")) {
//         engine::Log::Error(chart.Error().Message());   // "file: byte 14: ..."
//         return;
//     }
//     for (const engine::MidiNote& note : chart.Notes()) {
//         char text[engine::MetricTime::kMaxText];
//         std::string_view at = engine::MetricTime::FromMicroseconds(note.startMicros).Format(text);
//         Place(note.Class(), note.Octave(), at);    // at == "0:1:50:0" for 110 s
//     }
//     for (const engine::MidiChannelEvent& e : chart.ChannelEvents(1)) Synth(e.seconds, e);
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Pitch classes, numbered as MIDI numbers them (pitch % 12).
enum class PitchClass : std::uint8_t { C, CSharp, D, DSharp, E, F, FSharp, G, GSharp, A, ASharp, B };

// Names "C", "C#", ... "B".
const char* PitchClassName(PitchClass pitchClass);

// A span of time as whole hours, minutes, seconds and milliseconds (cut, not rounded).
struct MetricTime {
    // Enough for "18446744073709:59:59:999" and its terminator.
    static constexpr std::size_t kMaxText = 32;

    std::uint64_t hours = 0;
    int minutes = 0;
    int seconds = 0;
    int milliseconds = 0;

    static MetricTime FromMicroseconds(std::uint64_t micros);
    // Writes "hours:minutes:seconds:milliseconds" (plain integers, e.g. "1:2:3:4") into
    // `out` without allocating and returns a view of it.
    std::string_view Format(std::span<char, kMaxText> out) const;
    std::string ToString() const;
};

struct MidiNote {
    std::uint64_t startTick = 0;
    std::uint64_t endTick = 0;
    // Exact times through the tempo map, cut to whole microseconds.
    std::uint64_t startMicros = 0;
    std::uint64_t endMicros = 0;
    std::int32_t track = 0;        // index among the file's track chunks
    std::uint8_t channel = 0;      // 0 to 15
    std::uint8_t pitch = 0;        // MIDI note number, 60 = C4
    std::uint8_t velocity = 0;     // of the note-on, 1 to 127
    std::uint8_t offVelocity = 0;  // of the note-off (0 when closed by a note-on of velocity 0)

    PitchClass Class() const { return static_cast<PitchClass>(pitch % 12); }
    // Scientific octave: C4 is note 60, so note 0 is in octave -1.
    int Octave() const { return pitch / 12 - 1; }
    double StartSeconds() const { return static_cast<double>(startMicros) / 1e6; }
    double EndSeconds() const { return static_cast<double>(endMicros) / 1e6; }
    double DurationSeconds() const { return static_cast<double>(endMicros - startMicros) / 1e6; }
    MetricTime StartMetric() const { return MetricTime::FromMicroseconds(startMicros); }
};

struct MidiChannelEvent {
    enum class Kind : std::uint8_t { ProgramChange, ControlChange, PitchBend, ChannelPressure, KeyPressure };
    std::uint64_t tick = 0;
    double seconds = 0;
    std::int32_t track = 0;
    Kind kind = Kind::ControlChange;
    std::uint8_t channel = 0;
    // ProgramChange: data1 = program. ControlChange: data1 = controller, data2 = value.
    // ChannelPressure: data1 = pressure. KeyPressure: data1 = pitch, data2 = pressure.
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    // PitchBend only: -8192 to 8191, 0 is the centre.
    std::int16_t bend = 0;
};

struct MidiMarker {
    std::uint64_t tick = 0;
    double seconds = 0;
    std::int32_t track = 0;
    // Where the marker's text lies in the file's text store (see MidiFile::Text).
    std::uint32_t textOffset = 0;
    std::uint32_t textLength = 0;
};

struct MidiTempo {
    std::uint64_t tick = 0;
    std::uint32_t microsPerQuarter = 500000;  // 120 beats per minute, the SMF default
    double seconds = 0;
    double Bpm() const { return 60'000'000.0 / microsPerQuarter; }
};

struct MidiTimeSignature {
    std::uint64_t tick = 0;
    double seconds = 0;
    std::int32_t track = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;  // the real denominator (the file stores its power of two)
    std::uint8_t clocksPerClick = 24;
    std::uint8_t thirtySecondsPerQuarter = 8;
};

struct MidiTrackInfo {
    std::string name;           // from the track's name meta event; empty when it has none
    std::uint64_t endTick = 0;  // tick of its end-of-track event (or of its last event)
    double endSeconds = 0;
    // This track's slices of the file's channel event and marker lists.
    std::uint32_t firstChannelEvent = 0;
    std::uint32_t channelEventCount = 0;
    std::uint32_t firstMarker = 0;
    std::uint32_t markerCount = 0;
};

struct MidiError {
    std::string file;
    std::size_t offset = 0;
    std::string what;
    // "file: byte 14: what"
    std::string Message() const;
};

class MidiFile {
public:
    // The largest file Load or Parse accepts. A real chart is a few kilobytes and the
    // longest arrangement well under a megabyte; 16 MB of notes would keep over 100 MB.
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

    // Reads the whole file at `path` and parses it. False on failure, with Error() set.
    bool Load(const std::string& path);
    // Parses a file already in memory; `name` is what errors call it. The lists are
    // refilled in place, so parsing many files with one MidiFile reuses their storage.
    bool Parse(std::span<const std::uint8_t> bytes, std::string_view name = "<memory>");

    // Set after a failed Load or Parse; everything else is then empty.
    const MidiError& Error() const { return error_; }

    int Format() const { return format_; }
    // Ticks per quarter note, or 0 for an SMPTE division.
    int TicksPerQuarter() const { return ticksPerQuarter_; }
    bool IsSmpte() const { return smpteFps_ != 0; }
    int SmpteFramesPerSecond() const { return smpteFps_; }  // 24, 25, 29 (29.97 drop-frame) or 30
    int SmpteTicksPerFrame() const { return smpteTicksPerFrame_; }

    const std::vector<MidiNote>& Notes() const { return notes_; }
    // Always starts at tick 0 (with 120 beats per minute when the file sets nothing
    // there); tempo events of every track, in tick order.
    const std::vector<MidiTempo>& TempoMap() const { return tempos_; }
    const std::vector<MidiTimeSignature>& TimeSignatures() const { return timeSignatures_; }
    const std::vector<MidiTrackInfo>& Tracks() const { return tracks_; }
    // All tracks' channel events, track by track in file order.
    const std::vector<MidiChannelEvent>& ChannelEvents() const { return channelEvents_; }
    std::span<const MidiChannelEvent> ChannelEvents(std::size_t track) const;
    const std::vector<MidiMarker>& Markers() const { return markers_; }
    std::span<const MidiMarker> Markers(std::size_t track) const;
    std::string_view Text(const MidiMarker& marker) const;

    // Times any tick through this file's tempo map (seconds are the microseconds / 10^6).
    std::uint64_t TickToMicros(std::uint64_t tick) const;
    double TickToSeconds(std::uint64_t tick) const;
    // End of the longest track.
    double DurationSeconds() const;

private:
    friend class MidiParser;
    void Clear();
    bool Fail(std::string_view name, std::size_t offset, std::string what);
    void TimeEverything();
    std::uint64_t TimeAt(std::uint64_t tick, std::size_t& hint) const;
    std::size_t FindSegment(std::uint64_t tick) const;

    MidiError error_;
    int format_ = 0;
    int ticksPerQuarter_ = 0;
    int smpteFps_ = 0;
    int smpteTicksPerFrame_ = 0;
    std::vector<MidiNote> notes_;
    std::vector<MidiTempo> tempos_;
    std::vector<MidiTimeSignature> timeSignatures_;
    std::vector<MidiTrackInfo> tracks_;
    std::vector<MidiChannelEvent> channelEvents_;
    std::vector<MidiMarker> markers_;
    std::string text_;
    // Exact timing: micros(tick) = (segmentNumerator + (tick - segmentTick) * rate) / denominator_.
    struct Segment {
        std::uint64_t tick;
        unsigned __int128 numerator;
        std::uint64_t rate;
    };
    std::vector<Segment> segments_;
    std::uint64_t denominator_ = 1;
    double inverseDenominator_ = 1;
};

}  // namespace engine
