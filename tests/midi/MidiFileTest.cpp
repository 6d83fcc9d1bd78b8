/*
 * Checks the MIDI reader against files built byte by byte, so each expected tick, time and error
 * offset can be worked out by hand. Tracks are assembled from delta times and events, wrapped into
 * a file, and parsed through a helper that reports the reader's own message on failure. The cases
 * cover note pairing, tempo and frame-based timing, other events, malformed input, loading from
 * disk and memory use. One case reads the output of the project's own writer instead, which ties
 * the two halves together.
 */
#include "engine/midi/MidiFile.h"
#include "engine/midi/MidiWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "MidiBytes.h"

using engine::MidiFile;
using engine::MidiNote;
using engine::PitchClass;
using midibytes::Bytes;
using midibytes::File;
using midibytes::Track;

namespace {

// A failed parse marks the test as failed but still returns the reader. Callers therefore assert
// the list sizes before indexing into them.
MidiFile MustParse(const Bytes& bytes) {
    MidiFile file;
    EXPECT_TRUE(file.Parse(bytes, "test.mid")) << file.Error().Message();
    return file;
}

}  // namespace

TEST(MidiFile, ReadsNotesWithPitchVelocityChannelAndTimes) {
    // 480 ticks per quarter at the default 120 bpm: one tick is 1/960 s.
    Track t;
    // The times are deltas, so the events fall on ticks 0, 480, 960 and 1200. The first note lasts
    // half a second, and the second runs from 1.0 to 1.25 s.
    t.Name("lead").NoteOn(0, 3, 61, 90).NoteOff(480, 3, 61, 40).NoteOn(480, 3, 71, 127).NoteOff(240, 3, 71).End();
    MidiFile f = MustParse(File(0, 480, {t}));

    ASSERT_EQ(f.Format(), 0);
    ASSERT_EQ(f.TicksPerQuarter(), 480);
    ASSERT_EQ(f.Tracks().size(), 1u);
    EXPECT_EQ(f.Tracks()[0].name, "lead");
    ASSERT_EQ(f.Notes().size(), 2u);

    const MidiNote& a = f.Notes()[0];
    // Pitch 61 is 5 * 12 + 1: the remainder 1 is C sharp, and the octave is 5 - 1 = 4, which puts
    // middle C (60) in octave 4.
    EXPECT_EQ(a.Class(), PitchClass::CSharp);
    EXPECT_EQ(a.Octave(), 4);
    EXPECT_EQ(a.channel, 3);
    EXPECT_EQ(a.velocity, 90);
    EXPECT_EQ(a.offVelocity, 40);
    EXPECT_DOUBLE_EQ(a.StartSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(a.EndSeconds(), 0.5);

    const MidiNote& b = f.Notes()[1];
    EXPECT_EQ(b.Class(), PitchClass::B);
    EXPECT_EQ(b.Octave(), 4);
    EXPECT_EQ(b.startTick, 960u);
    EXPECT_EQ(b.startMicros, 1'000'000u);
    EXPECT_DOUBLE_EQ(b.DurationSeconds(), 0.25);
    // The fields are hours, minutes, seconds and milliseconds, without padding.
    EXPECT_EQ(b.StartMetric().ToString(), "0:0:1:0");
    EXPECT_DOUBLE_EQ(f.DurationSeconds(), 1.25);
}

TEST(MidiFile, RunningStatusAndVelocityZeroNoteOff) {
    // One status byte, then five events that lean on it; velocity 0 ends a note.
    Track t;
    t.Event(0, {0x91, 60, 100}).Event(100, {60, 0}).Event(0, {62, 80}).Event(100, {62, 0}).Event(0, {64, 70});
    // A real note-off with its own status byte replaces the running one and ends the last note at
    // tick 250.
    t.Event(50, {0x81, 64, 10}).End();
    MidiFile f = MustParse(File(0, 100, {t}));

    ASSERT_EQ(f.Notes().size(), 3u);
    const int pitches[] = {60, 62, 64};
    const std::uint64_t starts[] = {0, 100, 200};
    const std::uint64_t ends[] = {100, 200, 250};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.Notes()[i].pitch, pitches[i]);
        EXPECT_EQ(f.Notes()[i].channel, 1);
        EXPECT_EQ(f.Notes()[i].startTick, starts[i]);
        EXPECT_EQ(f.Notes()[i].endTick, ends[i]);
    }
    // A note ended by a note-on of velocity 0 has release velocity 0; only the explicit note-off
    // brings a value of its own.
    EXPECT_EQ(f.Notes()[0].offVelocity, 0);
    EXPECT_EQ(f.Notes()[2].offVelocity, 10);
}

TEST(MidiFile, TempoChangeInTheMiddleOfANoteFromAnotherTrack) {
    // Format 1: the tempo map lives in track 0 and times the notes of track 1.
    Track tempo;
    // The changes fall on ticks 0, 480 and 1440. The first 480 ticks take 0.5 s, and the next 960
    // are two quarters of 1 s each, so the third tempo starts at 2.5 s. A quarter of 250000
    // microseconds is 240 bpm.
    tempo.Tempo(0, 500000).Tempo(480, 1'000'000).Tempo(960, 250000).End();
    Track notes;
    notes.Note(240, 60, 480).Note(720, 62, 480).End();  // ticks 240..720, 1440..1920
    MidiFile f = MustParse(File(1, 480, {tempo, notes}));

    ASSERT_EQ(f.TempoMap().size(), 3u);
    EXPECT_DOUBLE_EQ(f.TempoMap()[1].seconds, 0.5);
    EXPECT_DOUBLE_EQ(f.TempoMap()[2].seconds, 2.5);
    EXPECT_DOUBLE_EQ(f.TempoMap()[2].Bpm(), 240.0);
    ASSERT_EQ(f.Notes().size(), 2u);
    EXPECT_EQ(f.Notes()[0].track, 1);
    EXPECT_DOUBLE_EQ(f.Notes()[0].StartSeconds(), 0.25);  // 240 ticks at 120 bpm
    EXPECT_DOUBLE_EQ(f.Notes()[0].EndSeconds(), 1.0);     // 240 at 120 bpm, then 240 at 60 bpm
    // This note starts on the very tick of the last tempo change. Its 480 ticks already run at the
    // new speed and take 0.25 s.
    EXPECT_DOUBLE_EQ(f.Notes()[1].StartSeconds(), 2.5);
    EXPECT_DOUBLE_EQ(f.Notes()[1].EndSeconds(), 2.75);
}

TEST(MidiFile, NotesOfAllTracksInStartOrderWithTiesInFileOrder) {
    Track t1, t2, t3;
    t1.Note(0, 61, 10).Note(90, 64, 10).End();             // 0, 100
    t2.Note(50, 60, 10).Note(40, 59, 10).End();            // 50, 100
    t3.NoteOn(100, 0, 70, 1).NoteOn(0, 0, 71, 1).End(10);  // 100, 100, both left open
    MidiFile f = MustParse(File(1, 96, {t1, t2, t3}));

    ASSERT_EQ(f.Notes().size(), 6u);
    // Four notes start at tick 100: 64 from the first track, 59 from the second, then 70 and 71
    // from the third. They must keep that order, so sorting by start tick may not shuffle equal
    // entries.
    const int pitches[] = {61, 60, 64, 59, 70, 71};
    const int tracks[] = {0, 1, 0, 1, 2, 2};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.Notes()[i].pitch, pitches[i]);
        EXPECT_EQ(f.Notes()[i].track, tracks[i]);
    }
    // Notes never closed end with their track.
    EXPECT_EQ(f.Notes()[5].endTick, 110u);
}

TEST(MidiFile, RepeatedPitchPairsFirstInFirstOutAndStrayOffsIgnored) {
    Track t;
    // The first off has no open note and must change nothing. The two notes then start at ticks 0
    // and 10, and the offs come at 20 and 30. The earlier note takes the earlier off; pairing with
    // the latest note instead would swap the two ends.
    t.NoteOff(0, 0, 60).NoteOn(0, 0, 60, 10).NoteOn(10, 0, 60, 20).NoteOff(10, 0, 60).NoteOff(10, 0, 60).End();
    MidiFile f = MustParse(File(0, 96, {t}));
    ASSERT_EQ(f.Notes().size(), 2u);
    EXPECT_EQ(f.Notes()[0].velocity, 10);
    EXPECT_EQ(f.Notes()[0].endTick, 20u);
    EXPECT_EQ(f.Notes()[1].velocity, 20);
    EXPECT_EQ(f.Notes()[1].endTick, 30u);
}

TEST(MidiFile, MetaSysexAndUnknownChunks) {
    Track tempo;
    // The second byte of a time signature is a power of two: 3 stands for 2 to the 3rd, so this is
    // 6/8.
    tempo.Name("conductor").Meta(0, 0x58, {6, 3, 24, 8}).Marker(0, "intro").Marker(960, "verse").End();
    Track music;
    music.Name("base bass")
        .Event(0, {0xF0, 3, 0x7E, 0x7F, 0xF7})  // a sysex, skipped by its length
        .Event(0, {0xC2, 33})                   // program change
        .Event(0, {0xB2, 7, 100})               // control change
        .Event(480, {0xE2, 0x00, 0x40})         // pitch bend centre
        .Event(0, {0xE2, 0x00, 0x00})           // lowest
        .Event(0, {0xE2, 0x7F, 0x7F})           // highest
        .Event(0, {0xD2, 55})
        .Meta(0, 0x7F, {1, 2, 3})  // sequencer-specific: ignored
        .Marker(0, "bass fill")
        .End();
    Bytes bytes = midibytes::Header(1, 2, 480);
    // Byte 7 is the low byte of the header's length field. The two padding bytes must follow
    // directly, before the first chunk, since the reader finds that chunk by the stated length.
    bytes[7] = 8;  // a header two bytes longer than 6, padded: the rest is skipped
    bytes.push_back(0xAB);
    bytes.push_back(0xCD);
    midibytes::PutChunk(bytes, "MTrk", tempo.bytes);
    // The body is filled with a note-on status byte, so reading it as a track would not go
    // unnoticed.
    midibytes::PutChunk(bytes, "XYZW", Bytes(5, 0x90));  // an unknown chunk between tracks
    midibytes::PutChunk(bytes, "MTrk", music.bytes);
    MidiFile f = MustParse(bytes);

    ASSERT_EQ(f.Tracks().size(), 2u);
    EXPECT_EQ(f.Tracks()[0].name, "conductor");
    EXPECT_EQ(f.Tracks()[1].name, "base bass");
    ASSERT_EQ(f.TimeSignatures().size(), 1u);
    EXPECT_EQ(f.TimeSignatures()[0].numerator, 6);
    EXPECT_EQ(f.TimeSignatures()[0].denominator, 8);

    ASSERT_EQ(f.Markers().size(), 3u);
    // Without an argument Markers covers the whole file; with one it gives only the markers of
    // that track.
    ASSERT_EQ(f.Markers(0).size(), 2u);
    EXPECT_EQ(f.Text(f.Markers(0)[1]), "verse");
    EXPECT_DOUBLE_EQ(f.Markers(0)[1].seconds, 1.0);
    ASSERT_EQ(f.Markers(1).size(), 1u);
    EXPECT_EQ(f.Text(f.Markers(1)[0]), "bass fill");
    EXPECT_DOUBLE_EQ(f.Markers(1)[0].seconds, 0.5);

    EXPECT_TRUE(f.ChannelEvents(0).empty());
    auto events = f.ChannelEvents(1);
    // One program change, one control change, three pitch bends and one channel pressure. The
    // sysex and the meta events are not counted here.
    ASSERT_EQ(events.size(), 6u);
    using Kind = engine::MidiChannelEvent::Kind;
    EXPECT_EQ(events[0].kind, Kind::ProgramChange);
    EXPECT_EQ(events[0].data1, 33);
    EXPECT_EQ(events[0].channel, 2);
    EXPECT_EQ(events[1].kind, Kind::ControlChange);
    EXPECT_EQ(events[1].data1, 7);
    EXPECT_EQ(events[1].data2, 100);
    EXPECT_EQ(events[2].kind, Kind::PitchBend);
    EXPECT_DOUBLE_EQ(events[2].seconds, 0.5);
    // The low seven bits come first and the centre is subtracted: bytes 0x00 0x40 give 64 * 128 -
    // 8192 = 0, and 0x7F 0x7F give 16383 - 8192 = 8191.
    EXPECT_EQ(events[2].bend, 0);
    EXPECT_EQ(events[3].bend, -8192);
    EXPECT_EQ(events[4].bend, 8191);
    EXPECT_EQ(events[5].kind, Kind::ChannelPressure);
    // A track number past the end gives an empty range, not an error.
    EXPECT_TRUE(f.ChannelEvents(7).empty());
}

TEST(MidiFile, SmpteDivisionRunsAtAFixedRate) {
    struct Case {
        int fps;
        int ticksPerFrame;
        std::uint32_t tick;
        std::uint64_t micros;
    };
    // With 25 frames of 40 ticks a second has 1000 ticks, so tick 500 is at 500000 microseconds. A
    // rate byte of 29 means 30000/1001 frames per second, so 30 frames take 1.001 s.
    const Case cases[] = {
        {25, 40, 500, 500'000},  // 1000 ticks per second
        {24, 1, 48, 2'000'000},
        {30, 100, 1, 333},       // 333.33 us, cut
        {29, 1, 30, 1'001'000},  // 29.97 frames per second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        Track t;
        t.Tempo(0, 1'000'000).Note(c.tick, 60, 1).End();  // tempo means nothing here
        // The high byte holds the frame rate as a negative number in two's complement, so 25 is
        // stored as 231; its set top bit marks the division as frame-based. The low byte is the
        // ticks per frame.
        int division = (256 - c.fps) << 8 | c.ticksPerFrame;
        MidiFile f = MustParse(File(0, division, {t}));
        EXPECT_TRUE(f.IsSmpte());
        ASSERT_EQ(f.Notes().size(), 1u);
        EXPECT_EQ(f.Notes()[0].startMicros, c.micros);
    }
}

TEST(MidiFile, MetricTimeIsCutToWholeMilliseconds) {
    // 3 ticks per quarter at 60 bpm: a tick is a third of a second, never exact in binary.
    Track t;
    // The second delta counts from the end of the first note at tick 2, so the second note starts
    // at tick 4, which is 4/3 s.
    t.Tempo(0, 1'000'000).Note(1, 60, 1).Note(2, 60, 1).End();
    MidiFile f = MustParse(File(0, 3, {t}));
    ASSERT_EQ(f.Notes().size(), 2u);
    EXPECT_EQ(f.Notes()[0].StartMetric().ToString(), "0:0:0:333");
    EXPECT_EQ(f.Notes()[1].StartMetric().ToString(), "0:0:1:333");  // tick 4

    // 3723 s is 1 h 2 min 3 s, and the remaining 4.999 ms is cut to 4, not rounded up to 5.
    EXPECT_EQ(engine::MetricTime::FromMicroseconds(3'723'004'999).ToString(), "1:2:3:4");
    EXPECT_EQ(engine::MetricTime::FromMicroseconds(999).ToString(), "0:0:0:0");
}

TEST(MidiFile, MalformedFilesGiveTheFileAndTheByteOffset) {
    // The header takes 14 bytes and the chunk's id and length 8 more, so a body given here starts
    // at byte 22. With a one-byte delta in front, the first event is at 23.
    auto withTrack = [](std::initializer_list<std::uint8_t> body) {
        Bytes b = midibytes::Header(0, 1, 96);
        Bytes chunk(body);
        midibytes::PutChunk(b, "MTrk", chunk);
        return b;
    };
    // The track body is 12 bytes: four each for note-on, note-off and end of track. The whole file
    // is 34 bytes, and the cases below derive their offsets from this layout.
    Bytes good = File(0, 96, {Track().Note(0, 60, 10).End()});

    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t offset;
        const char* what;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 0, "missing MThd"});
    cases.push_back({"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, 0, "missing MThd"});
    // Eleven bytes hold the id and length but not the six bytes of data promised, so the error
    // points at the length field, byte 4.
    cases.push_back({"header cut", Bytes(good.begin(), good.begin() + 11), 4, "runs past the end"});
    {
        Bytes b = good;
        b[7] = 4;
        cases.push_back({"short header", b, 4, "shorter than 6"});
    }
    // The format is stored at byte 8, the track count at 10 and the division at 12. A bad value is
    // reported where its field starts.
    cases.push_back({"format 2", File(2, 96, {Track().End()}), 8, "format 2"});
    cases.push_back({"format 7", File(7, 96, {Track().End()}), 8, "unknown format 7"});
    cases.push_back({"division 0", File(0, 0, {Track().End()}), 12, "0 ticks per quarter"});
    cases.push_back({"smpte fps", File(0, (256 - 23) << 8 | 4, {Track().End()}), 12, "23 frames"});
    cases.push_back({"track cut", Bytes(good.begin(), good.end() - 3), 18, "chunk length 12 runs past"});
    {
        Bytes b = good;
        b[18] = 0xFF;  // a length of about four gigabytes
        cases.push_back({"huge length", b, 18, "runs past the end of the file"});
    }
    {
        Bytes b = good;
        b[11] = 2;  // claims two tracks, has one
        // Byte 11 is the low byte of the track count. The error points to the end of the file,
        // where the second track should have begun.
        cases.push_back({"missing track", b, good.size(), "after 1 of 2 tracks"});
    }
    {
        Bytes b = good;
        b.insert(b.end(), {'M', 'T', 'r'});
        b[11] = 2;
        cases.push_back({"chunk header cut", b, good.size(), "truncated chunk header"});
    }
    // Four bytes in a row have the top bit set, so the number would need a fifth. The offset is
    // where the number starts.
    cases.push_back({"endless number", withTrack({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1}), 22, "longer than 4"});
    // The last byte, 0x81 at 26, promises another one that is not there.
    cases.push_back({"number cut", withTrack({0x00, 0x90, 60, 1, 0x81}), 26, "variable-length number runs past"});
    cases.push_back({"no running status", withTrack({0x00, 60, 100}), 23, "no running status"});
    cases.push_back({"event cut", withTrack({0x00, 0x90, 60}), 23, "channel event runs past"});
    // 0xC0 stands where a data byte is due. Its top bit is set, so it cannot be one, and the error
    // points back to the event's status byte.
    cases.push_back({"data above 127", withTrack({0x00, 0x90, 0xC0, 1}), 23, "above 127"});
    cases.push_back({"meta cut", withTrack({0x00, 0xFF, 0x06, 0x10, 'a'}), 23, "meta event length 16"});
    cases.push_back({"sysex cut", withTrack({0x00, 0xF0, 0x7F}), 23, "system-exclusive length 127"});
    cases.push_back({"status byte", withTrack({0x00, 0xF4}), 23, "unexpected status byte 0xF4"});
    cases.push_back({"bad tempo", withTrack({0x00, 0xFF, 0x51, 0x02, 1, 2}), 23, "tempo event of length 2"});
    cases.push_back({"tempo 0", withTrack({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), 23, "tempo of 0"});
    // The final delta at byte 26 is complete, so the error is placed right after it at 27, where
    // its event should start.
    cases.push_back({"delta at end", withTrack({0x00, 0x90, 60, 1, 0x10}), 27, "event missing"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile f;
        // A good parse first: a failure must leave nothing of it behind.
        ASSERT_TRUE(f.Parse(good, "good.mid"));
        EXPECT_FALSE(f.Parse(c.bytes, "broken.mid"));
        EXPECT_EQ(f.Error().file, "broken.mid");
        EXPECT_EQ(f.Error().offset, c.offset);
        EXPECT_NE(f.Error().what.find(c.what), std::string::npos) << f.Error().what;
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the message begins with the file name and offset.
        EXPECT_EQ(f.Error().Message().rfind("broken.mid: byte " + std::to_string(c.offset) + ": ", 0), 0u);
        EXPECT_TRUE(f.Notes().empty());
        EXPECT_TRUE(f.Tracks().empty());
        EXPECT_TRUE(f.TempoMap().empty());
        // And the same object reads a good file again.
        EXPECT_TRUE(f.Parse(good, "good.mid"));
        EXPECT_EQ(f.Notes().size(), 1u);
    }
}

TEST(MidiFile, LoadReadsFromDiskAndNamesAMissingFile) {
    // The process id in the name keeps test processes running side by side from using each other's
    // file.
    auto path =
        std::filesystem::temp_directory_path() / ("velmora_midi_load_test_" + std::to_string(getpid()) + ".mid");
    Bytes bytes = File(0, 96, {Track().Note(96, 64, 96).End()});
    {
        // The inner block closes the stream, so all bytes are written out before Load opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    MidiFile f;
    ASSERT_TRUE(f.Load(path.string())) << f.Error().Message();
    ASSERT_EQ(f.Notes().size(), 1u);
    EXPECT_EQ(f.Notes()[0].Class(), PitchClass::E);
    std::filesystem::remove(path);

    // The same path again, now deleted, gives the missing-file case.
    EXPECT_FALSE(f.Load(path.string()));
    EXPECT_EQ(f.Error().file, path.string());
    EXPECT_NE(f.Error().Message().find("cannot open"), std::string::npos);
}

TEST(MidiFile, ReadsWhatTheProjectsWriterWrites) {
    engine::MidiWriter w;  // 480 ticks per quarter, track 0 the tempo map
    w.Tempo(0, 120.0);
    // Tempo takes beats per minute and TempoMicros microseconds per quarter. Unlike the byte
    // helper's deltas, the writer's positions are absolute ticks.
    w.TempoMicros(1920, 1'000'000);
    w.TimeSignature(0, 3, 4);
    w.Marker(960, "chorus");
    int lead = w.AddTrack("melody lead");
    w.ProgramChange(lead, 0, 2, 73);
    w.PitchBend(lead, 480, 2, -4096);
    w.Note(lead, 0, 2, 61, 90, 480);
    w.Note(lead, 1920, 2, 71, 80, 480);
    MidiFile f = MustParse(w.Bytes());

    EXPECT_EQ(f.Format(), 1);
    ASSERT_EQ(f.Tracks().size(), 2u);
    EXPECT_EQ(f.Tracks()[1].name, "melody lead");
    ASSERT_EQ(f.Notes().size(), 2u);
    EXPECT_EQ(f.Notes()[0].Class(), PitchClass::CSharp);
    EXPECT_EQ(f.Notes()[0].channel, 2);
    EXPECT_EQ(f.Notes()[0].velocity, 90);
    EXPECT_DOUBLE_EQ(f.Notes()[0].EndSeconds(), 0.5);
    // 1920 ticks are four quarters at 120 bpm, so the second note starts at 2.0 s, exactly on the
    // tempo change; its one quarter then lasts a full second.
    EXPECT_DOUBLE_EQ(f.Notes()[1].StartSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(f.Notes()[1].EndSeconds(), 3.0);  // after the change to 60 bpm
    ASSERT_EQ(f.Markers(0).size(), 1u);
    EXPECT_EQ(f.Text(f.Markers(0)[0]), "chorus");
    EXPECT_DOUBLE_EQ(f.Markers(0)[0].seconds, 1.0);
    ASSERT_EQ(f.TimeSignatures().size(), 1u);
    EXPECT_EQ(f.TimeSignatures()[0].numerator, 3);
    auto events = f.ChannelEvents(1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, engine::MidiChannelEvent::Kind::ProgramChange);
    EXPECT_EQ(events[0].data1, 73);
    EXPECT_EQ(events[1].bend, -4096);
    EXPECT_DOUBLE_EQ(events[1].seconds, 0.5);
}

TEST(MidiFile, RefusesAFolderOrAnOversizedFileBeforeReadingIt) {
    // A folder used to open as a stream with an absurd size and throw bad_alloc.
    auto dir = std::filesystem::temp_directory_path() / ("velmora_midi_folder_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    MidiFile f;
    EXPECT_FALSE(f.Load(dir.string()));
    EXPECT_EQ(f.Error().Message(), dir.string() + ": byte 0: is a folder, not a MIDI file");
    // A trailing slash must not get the path past the folder check.
    EXPECT_FALSE(f.Load(dir.string() + "/"));
    EXPECT_NE(f.Error().Message().find("is a folder"), std::string::npos);

    // One byte over the limit: refused by its size alone (the sparse file is never read).
    auto big = dir / "big.mid";
    // The temporary stream closes at the end of the statement, so the file exists with one byte
    // before it is resized.
    std::ofstream(big, std::ios::binary).put('M');
    std::filesystem::resize_file(big, MidiFile::kMaxFileBytes + 1);
    EXPECT_FALSE(f.Load(big.string()));
    EXPECT_EQ(f.Error().Message(),
              big.string() + ": byte 0: 16777217 bytes, more than the 16 MB a MIDI file may hold here");
    // Bytes handed over in memory meet the same limit. They hold no MThd either, so getting the
    // size message shows that the size is checked before the header.
    Bytes huge(MidiFile::kMaxFileBytes + 1, 0);
    EXPECT_FALSE(f.Parse(huge, "huge.mid"));
    EXPECT_NE(f.Error().what.find("more than the 16 MB"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(MidiFile, KeepsMemoryForTheNotesItKeepsNotForTheFilesBytes) {
    // Ten notes among a megabyte of system-exclusive data: the note list was sized by
    // the bytes (a sixth of them, 40 bytes a note, about 7 MB for ten notes).
    Track t;
    for (int i = 0; i < 10; ++i) {
        t.Note(10, 60 + i, 10);
        // The length bytes 0xC0 0x00 mean 64 * 128 = 8192. The 8191 filler bytes and the closing
        // 0xF7 add up to exactly that; a different count would put the next delta in the wrong
        // place.
        t.Event(0, {0xF0, 0x80 | 0x40, 0x00});  // 8192 bytes of sysex follow
        t.bytes.insert(t.bytes.end(), 8191, 0x01);
        t.bytes.push_back(0xF7);
    }
    // The comma makes both calls the loop's body. With the ten blocks above this gives 130 blocks
    // of 8192 bytes, a little over a million.
    for (int i = 0; i < 120; ++i) t.Event(0, {0xF0, 0x80 | 0x40, 0x00}), t.bytes.insert(t.bytes.end(), 8192, 0x02);
    t.End();
    MidiFile f = MustParse(File(0, 96, {t}));
    ASSERT_EQ(f.Notes().size(), 10u);
    // Capacity is checked, not just size: the list may hold room for its ten notes and no more,
    // and the empty event list may hold none at all.
    EXPECT_EQ(f.Notes().capacity(), 10u);
    EXPECT_EQ(f.ChannelEvents().capacity(), 0u);
    EXPECT_EQ(f.Notes()[3].pitch, 63);
    EXPECT_EQ(f.Notes()[3].endTick - f.Notes()[3].startTick, 10u);  // pairing still right
}
