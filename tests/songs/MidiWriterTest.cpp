/*
 * Builds small songs with engine::MidiWriter and parses the resulting bytes with engine::MidiFile,
 * so the writer is judged by what a reader gets back, not by raw bytes. Read joins the two halves
 * and records a parse failure in the calling test. The last test goes through Save and the disk
 * instead. No state is shared: every test fills its own writer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/midi/MidiFile.h"
#include "engine/midi/MidiWriter.h"

namespace {

engine::MidiFile Read(const engine::MidiWriter& w) {
    const std::vector<uint8_t> bytes = w.Bytes();
    engine::MidiFile f;
    // EXPECT only records the failure and f is still returned, so callers assert the list sizes
    // before they index into them.
    EXPECT_TRUE(f.Parse(bytes, "written")) << f.Error().Message();
    return f;
}

TEST(MidiWriter, WhatIsWrittenReadsBackThroughTheTempoMap) {
    engine::MidiWriter w;
    w.SetTrackName(0, "tempo");
    w.Tempo(0, 120.0);           // 500 ms a quarter
    w.TempoMicros(960, 250000);  // from the third beat on, 250 ms
    w.TimeSignature(0, 6, 8);
    w.Marker(480, "Chart zero");
    const int lead = w.AddTrack("melody lead");
    w.ProgramChange(lead, 0, 3, 73);
    w.ControlChange(lead, 0, 3, 7, 110);
    w.PitchBend(lead, 0, 3, -8192);
    w.Note(lead, 480, 3, 61, 90, 960);  // spans the tempo change
    const int drums = w.AddTrack("base drums");
    w.Note(drums, 1440, 9, 36, 127, 0);  // a zero length still closes

    const engine::MidiFile f = Read(w);
    EXPECT_EQ(f.Format(), 1);
    EXPECT_EQ(f.TicksPerQuarter(), 480);
    // Two AddTrack calls give three tracks because track 0, the tempo track, exists from the
    // start; lead is therefore 1 and drums 2.
    ASSERT_EQ(f.Tracks().size(), 3u);
    EXPECT_EQ(f.Tracks()[1].name, "melody lead");
    EXPECT_EQ(f.Tracks()[2].name, "base drums");
    ASSERT_EQ(f.TimeSignatures().size(), 1u);
    EXPECT_EQ(f.TimeSignatures()[0].numerator, 6);
    EXPECT_EQ(f.TimeSignatures()[0].denominator, 8);
    ASSERT_EQ(f.Markers().size(), 1u);
    EXPECT_EQ(f.Text(f.Markers()[0]), "Chart zero");
    EXPECT_EQ(f.Markers()[0].seconds, 0.5);

    ASSERT_EQ(f.Notes().size(), 2u);
    const engine::MidiNote& n = f.Notes()[0];
    EXPECT_EQ(n.channel, 3);
    EXPECT_EQ(n.pitch, 61);
    EXPECT_EQ(n.velocity, 90);
    // Tick 480 is one quarter at 500 ms. The note ends at tick 1440: 480 ticks up to the change at
    // 960 add 500,000, and 480 after it add 250,000.
    EXPECT_EQ(n.startMicros, 500000u);
    EXPECT_EQ(n.endMicros, 1000000u + 250000u);  // one beat at each tempo
    // Written at tick 1440 with length 0, the note is stretched to one tick.
    EXPECT_EQ(f.Notes()[1].endTick, 1441u);

    const auto events = f.ChannelEvents(1);
    // The note on this track is not counted here, only the three other events, in the order
    // written though all share tick 0.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, engine::MidiChannelEvent::Kind::ProgramChange);
    EXPECT_EQ(events[0].data1, 73);
    EXPECT_EQ(events[1].data1, 7);
    EXPECT_EQ(events[1].data2, 110);
    EXPECT_EQ(events[2].bend, -8192);
}

// A key struck again while it sounds must not be cut short by the first strike's end,
// nor left held.
TEST(MidiWriter, ReStruckKeyEndsTheEarlierNoteOnly) {
    engine::MidiWriter w;
    const int t = w.AddTrack("melody lead");
    w.Note(t, 0, 0, 60, 100, 960);
    w.Note(t, 480, 0, 60, 100, 120);
    w.Note(t, 2000, 0, 60, 100, 100);
    const engine::MidiFile f = Read(w);
    ASSERT_EQ(f.Notes().size(), 3u);
    // The first note asked for ticks 0 to 960, but the second strike at 480 closes it. The second
    // keeps its own end, 480 + 120 = 600, and is not held until 960.
    EXPECT_EQ(f.Notes()[0].endTick, 480u);
    EXPECT_EQ(f.Notes()[1].startTick, 480u);
    EXPECT_EQ(f.Notes()[1].endTick, 600u);
    EXPECT_EQ(f.Notes()[2].endTick, 2100u);
}

TEST(MidiWriter, RefusesWhatAFileCannotHold) {
    engine::MidiWriter w;
    const int t = w.AddTrack("melody lead");
    EXPECT_THROW(w.Note(t, engine::MidiWriter::kMaxTick + 1, 0, 60, 100, 10), std::out_of_range);
    EXPECT_THROW(w.Note(7, 0, 0, 60, 100, 10), std::out_of_range);
    // MIDI stores the denominator as a power of two, so 6 has no encoding.
    EXPECT_THROW(w.TimeSignature(0, 3, 6), std::invalid_argument);
    // A note running past the last tick ends on it.
    w.Note(t, engine::MidiWriter::kMaxTick - 5, 0, 60, 100, 100);
    const engine::MidiFile f = Read(w);
    // One note also shows that the refused calls above left nothing in the track.
    ASSERT_EQ(f.Notes().size(), 1u);
    EXPECT_EQ(f.Notes()[0].endTick, engine::MidiWriter::kMaxTick);
}

TEST(MidiWriter, SaveReportsAnUnwritablePathAndLeavesNoFile) {
    engine::MidiWriter w;
    const std::string path = (std::filesystem::temp_directory_path() / "no-such-folder-velmora" / "x.mid").string();
    std::string error;
    EXPECT_FALSE(w.Save(path, &error));
    EXPECT_NE(error.find("no-such-folder-velmora"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
