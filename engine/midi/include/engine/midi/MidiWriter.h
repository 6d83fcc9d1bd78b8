// engine/midi MidiWriter: builds a Standard MIDI File (format 1) in memory and saves it.
// Track 0 is always the tempo map (tempo, time signature, markers); every track added
// after it carries channel events. Times are in ticks (480 per quarter by default).
// Depends on the standard library only.
//
//   engine::MidiWriter w;                       // track 0: tempo map
//   w.Tempo(0, 120.0);
//   w.TimeSignature(0, 4, 4);
//   int lead = w.AddTrack("melody lead");
//   w.ProgramChange(lead, 0, 0, 73);            // flute on channel 1
//   w.Note(lead, 0, 0, 72, 100, 480);           // C5 for one quarter
//   std::string error;
//   if (!w.Save("song.mid", &error)) ...
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class MidiWriter {
public:
    static constexpr int kDefaultTicksPerQuarter = 480;
    // Delta times are at most four bytes of seven bits; a later tick throws out_of_range.
    static constexpr uint32_t kMaxTick = 0x0FFFFFFF;

    explicit MidiWriter(int ticksPerQuarter = kDefaultTicksPerQuarter);

    int TicksPerQuarter() const { return ticksPerQuarter_; }
    int TrackCount() const { return static_cast<int>(tracks_.size()); }

    // Adds a track named `name` and returns its index (1, 2, ...).
    int AddTrack(std::string_view name);
    // Names a track; track 0 takes a name too.
    void SetTrackName(int track, std::string_view name);

    // Tempo map events go to track 0.
    void TempoMicros(uint32_t tick, uint32_t microsPerQuarter);
    void Tempo(uint32_t tick, double quarterNotesPerMinute);
    // denominator is the note value (4 for x/4, 8 for x/8); it must be a power of two.
    void TimeSignature(uint32_t tick, int numerator, int denominator);
    void Marker(uint32_t tick, std::string_view text, int track = 0);
    void Text(int track, uint32_t tick, std::string_view text);

    // Channels are 0 to 15 (9 is the General MIDI drum channel); data bytes 0 to 127.
    void ProgramChange(int track, uint32_t tick, int channel, int program);
    void ControlChange(int track, uint32_t tick, int channel, int controller, int value);
    // value -8192 to 8191, 0 is centre.
    void PitchBend(int track, uint32_t tick, int channel, int value);
    // A note of zero length still gets its note-off, one tick later.
    void Note(int track, uint32_t tick, int channel, int pitch, int velocity, uint32_t durationTicks);

    // The whole file. A note struck again on the same channel and pitch while it still
    // sounds is ended just before the new strike, so overlapping notes never cut each
    // other short or leave a key held.
    std::vector<uint8_t> Bytes() const;
    bool Save(const std::string& path, std::string* error) const;

private:
    struct Event {
        uint32_t tick;
        int order;                  // at one tick: note-offs, then meta, then controls, then note-ons
        uint32_t seq;               // insertion order breaks the remaining ties
        std::vector<uint8_t> data;  // status byte and data, or 0xFF type len... for meta
        int notePitch = -1;         // for note on/off: pitch, to pair them up
        int noteChannel = -1;
        bool noteOn = false;
    };
    struct Track {
        std::string name;
        std::vector<Event> events;
    };

    Track& At(int track);
    static void CheckTick(uint32_t tick);
    void Push(int track, uint32_t tick, int order, std::vector<uint8_t> data);
    void PushMeta(int track, uint32_t tick, uint8_t type, std::string_view payload);
    static std::vector<uint8_t> TrackBytes(const Track& track);

    int ticksPerQuarter_;
    uint32_t seq_ = 0;
    std::vector<Track> tracks_;
};

}  // namespace engine
