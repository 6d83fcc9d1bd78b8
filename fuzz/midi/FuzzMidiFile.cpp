// Feeds arbitrary bytes to the MIDI reader. Besides the sanitizers' checks it holds
// the reader to what its users rely on: on success, notes in start order with sane
// times and every slice and text inside its list; on failure, an offset inside the
// input and nothing left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/midi/MidiFile.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::MidiFile file;  // reused, as a loader reusing its lists would
    if (!file.Parse({data, size}, "fuzz.mid")) {
        Check(file.Error().offset <= size);
        Check(!file.Error().what.empty());
        Check(file.Notes().empty() && file.Tracks().empty() && file.ChannelEvents().empty());
        return 0;
    }
    Check(!file.TempoMap().empty() && file.TempoMap().front().tick == 0);
    const auto& notes = file.Notes();
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const engine::MidiNote& n = notes[i];
        Check(n.endTick >= n.startTick && n.endMicros >= n.startMicros);
        Check(n.pitch < 128 && n.channel < 16 && n.velocity > 0 && n.velocity < 128);
        Check(n.track >= 0 && static_cast<std::size_t>(n.track) < file.Tracks().size());
        if (i > 0) Check(notes[i - 1].startTick <= n.startTick && notes[i - 1].startMicros <= n.startMicros);
        Check(file.TickToMicros(n.startTick) == n.startMicros);
        char text[engine::MetricTime::kMaxText];
        Check(!n.StartMetric().Format(text).empty());
    }
    std::size_t events = 0;
    std::size_t markers = 0;
    for (std::size_t t = 0; t < file.Tracks().size(); ++t) {
        for (const auto& e : file.ChannelEvents(t)) Check(e.track == static_cast<std::int32_t>(t));
        for (const auto& m : file.Markers(t)) Check(file.Text(m).size() == m.textLength);
        events += file.ChannelEvents(t).size();
        markers += file.Markers(t).size();
    }
    Check(events == file.ChannelEvents().size() && markers == file.Markers().size());
    return 0;
}
