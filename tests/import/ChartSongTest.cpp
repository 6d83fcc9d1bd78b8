// The importer's charter on generated files: the melody it picks, the densities and
// playability of every chart (judged as `velmora validate` judges them, on the times the
// game's loader gives), group markers, repeats, and the files it refuses.
#include <gtest/gtest.h>

#include "GeneratedSongs.h"
#include "composer/Playfield.h"
#include "engine/midi/MidiFile.h"
#include "game/scenes/GameScene.h"
#include "importer/Charter.h"

namespace {

// Songs from MakeSong are parsed in memory and handed to ChartSong, and the ChartSet that comes
// back is checked. Parse and Chart are the shared way in. Parse records a failure with EXPECT
// because ASSERT cannot leave a function that returns a value, so the test goes on after a bad
// parse. An ImportError from ChartSong passes through Chart to its caller, which the refusal test
// relies on. Two parameterised tests run over seven shapes, while the plain tests cover reading
// back, the choice of melody and refusals.
engine::MidiFile Parse(const std::vector<uint8_t>& bytes) {
    engine::MidiFile midi;
    EXPECT_TRUE(midi.Parse(bytes, "generated.mid")) << midi.Error().Message();
    return midi;
}

importer::ChartSet Chart(const SongShape& shape, importer::ChartOptions options = {}) {
    return importer::ChartSong(Parse(MakeSong(shape)), options);
}

struct Case {
    const char* what;
    SongShape shape;
    // Compared with the zero-based channel of the part chosen as melody. Only the piano case
    // differs: without the tune the piano, on channel 1, must win.
    int melodyChannel = 0;  // the flute's
};

class ChartSongTest : public ::testing::TestWithParam<Case> {};

TEST_P(ChartSongTest, EveryChartFitsItsDensityIsPlayableAndEndsExactly) {
    const importer::ChartSet set = Chart(GetParam().shape);
    // An ASSERT, since the next line indexes the parts with this value and a negative one must not
    // get there.
    ASSERT_GE(set.melody, 0);
    EXPECT_EQ(set.parts[set.melody].channel, GetParam().melodyChannel);
    EXPECT_EQ(set.endMs % 125, 0);
    for (int d = 0; d < 3; ++d) {
        SCOPED_TRACE("difficulty " + std::to_string(d));
        const importer::ImportedChart& c = set.charts[d];
        // Density and playability are judged on these converted times, while the end and the note
        // counts are checked on the chart's own whole milliseconds.
        const std::vector<float> notes = importer::ClockTimes(c.noteMs), obstacles = importer::ClockTimes(c.obstacleMs);
        EXPECT_EQ(composer::CheckDensity(composer::MeasureDensity(notes, set.ChartLength()), d), "");
        EXPECT_EQ(composer::CheckGroups(c.groups, static_cast<int>(c.noteMs.size())), "");
        EXPECT_GE(c.groups.size(), 4u);
        EXPECT_FALSE(c.obstacleMs.empty());
        // The game's own lane change, and the slower one easy and medium are written for.
        for (double change :
             {double(GameSceneData::kLayerChangeTime), d < 2 ? composer::Playfield::kLayerChangeTime : 0.15}) {
            // The same notes and obstacles must be playable at both lane-change times. For the
            // hardest chart (d = 2) the second time is 0.15 s instead of the composer's constant.
            const composer::PlayCheck play =
                composer::CheckPlayable(notes, c.noteLayers, obstacles, c.obstacleLayers, change);
            EXPECT_TRUE(play.ok) << play.reason;
        }
        // Strictly before the end: a note at endMs itself fails.
        for (int ms : c.noteMs) EXPECT_LT(ms, set.endMs);
        // The tune's rise and fall reach every lane.
        for (int lane = 1; lane <= 3; ++lane)
            EXPECT_NE(std::count(c.noteLayers.begin(), c.noteLayers.end(), lane), 0) << "lane " << lane;
    }
    // Harder charts hold more notes.
    EXPECT_LT(set.charts[0].noteMs.size(), set.charts[1].noteMs.size());
    EXPECT_LT(set.charts[1].noteMs.size(), set.charts[2].noteMs.size());
}

TEST_P(ChartSongTest, TheSameFileGivesTheSameBytes) {
    // Each side generates, parses and charts its own copy, so a result that depended on anything
    // but the input, such as state left from the first run, would show as differing bytes.
    const importer::ChartSet a = Chart(GetParam().shape), b = Chart(GetParam().shape);
    for (int d = 0; d < 3; ++d)
        for (bool obstacles : {false, true})
            EXPECT_EQ(importer::ChartMidiBytes(a, d, obstacles), importer::ChartMidiBytes(b, d, obstacles));
}

// The last argument turns `what` into the test's name, so it must be unique and made of characters
// a GoogleTest name allows. The smpte case also sets format 0, because MakeSong reads smpte only
// there.
INSTANTIATE_TEST_SUITE_P(Files, ChartSongTest,
                         ::testing::Values(Case{"format1", {.seconds = 90}},
                                           Case{"format0", {.seconds = 90, .format = 0}},
                                           Case{"tempo", {.seconds = 120, .tempoChanges = true}},
                                           Case{"plain", {.seconds = 60, .percussion = false, .piano = false}},
                                           Case{"piano", {.seconds = 60, .percussion = false, .tune = false}, 1},
                                           Case{"smpte", {.seconds = 90, .format = 0, .smpte = true}},
                                           Case{"long", {.seconds = 240, .tempoChanges = true, .extraTracks = 12}}),
                         [](const auto& info) { return std::string(info.param.what); });

// The loader reads the written chart back to the same items, its end on the marker.
TEST(ChartMidi, ReadsBackAsWrittenWithTheEndOnItsMarker) {
    // Tempo changes make the reader follow the tempo map instead of scaling ticks by one constant.
    const importer::ChartSet set = Chart({.seconds = 60, .tempoChanges = true});
    const importer::ImportedChart& c = set.charts[1];
    engine::MidiFile midi = Parse(importer::ChartMidiBytes(set, 1, false));
    std::vector<int> layers, ms, groups;
    int count = 0;
    for (const engine::MidiNote& n : midi.Notes()) {
        const int at = static_cast<int>(n.startMicros / 1000);
        // Note times must be whole milliseconds; otherwise the division above would drop a
        // remainder and the comparison with noteMs would hide it.
        EXPECT_EQ(n.startMicros % 1000, 0u);
        // The pitch class alone carries the meaning, in whatever octave: C sharp, C and B are
        // lanes 1, 2 and 3, E marks a group and D the end.
        switch (n.Class()) {
            case engine::PitchClass::CSharp: layers.push_back(1), ms.push_back(at), ++count; break;
            case engine::PitchClass::C: layers.push_back(2), ms.push_back(at), ++count; break;
            case engine::PitchClass::B: layers.push_back(3), ms.push_back(at), ++count; break;
            // A group is stored as the number of notes read before its marker: a marker after
            // eight notes gives 8. The result therefore depends on the order of Notes(), also
            // between a marker and a note at the same time.
            case engine::PitchClass::E: groups.push_back(count); break;
            case engine::PitchClass::D: EXPECT_EQ(at, set.endMs); break;
            default: ADD_FAILURE() << "pitch " << int(n.pitch);
        }
    }
    EXPECT_EQ(ms, c.noteMs);
    EXPECT_EQ(layers, c.noteLayers);
    EXPECT_EQ(groups, c.groups);
}

TEST(Melody, ThePercussionNeverAndTheChosenTrackWhenAsked) {
    // Without its tune the band's most tune-like part is chosen, never the drums.
    const importer::ChartSet band = Chart({.seconds = 60, .tune = false});
    EXPECT_FALSE(band.parts[band.melody].percussion);
    EXPECT_EQ(band.parts[band.melody].name, "Piano");  // the bass lies far below a singable range
    // --melody-track counts tracks from 1: the tempo track, Flute, Bass, Piano, Drums.
    const importer::ChartSet bass = Chart({.seconds = 60}, {.melodyTrack = 3});
    EXPECT_EQ(bass.parts[bass.melody].name, "Bass");
    EXPECT_EQ(bass.parts[bass.melody].stem, importer::Stem::Melody);
    // Choosing the bass as melody moves the flute to the Intensity stem; the drums belong to Base.
    for (const importer::Part& p : bass.parts) {
        if (p.name == "Flute") {
            EXPECT_EQ(p.stem, importer::Stem::Intensity);
        }
        if (p.name == "Drums") {
            EXPECT_EQ(p.stem, importer::Stem::Base);
        }
    }
    // A format 0 file is chosen from by channel.
    const importer::ChartSet zero = Chart({.seconds = 60, .format = 0}, {.melodyTrack = 2});
    // Counted from 1, channel 2 is the piano's, stored as 1.
    EXPECT_EQ(zero.parts[zero.melody].channel, 1);
}

TEST(Refused, FilesWithNoTuneToChart) {
    // `reason` is a piece of the expected message, so the wording around it may change.
    struct Bad {
        SongShape shape;
        importer::ChartOptions options;
        const char* reason;
    };
    const Bad cases[] = {
        {{.seconds = 60, .onlyPercussion = true}, {}, "only percussion"},
        {{.seconds = 20}, {}, "at least 30 s"},
        {{.seconds = 700}, {}, "at most 10 minutes"},
        {{.seconds = 60}, {.melodyTrack = 5}, "names no track with notes to chart (tracks with a tune: 2, 3, 4)"},
        {{.seconds = 60}, {.melodyTrack = 1}, "--melody-track 1"},
    };
    for (const Bad& b : cases) {
        try {
            Chart(b.shape, b.options);
            // Reached only when Chart returns. An exception of another type is not caught here and
            // fails the test through GoogleTest.
            ADD_FAILURE() << "accepted: " << b.reason;
        } catch (const importer::ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos) << e.what();
        }
    }
    // A well-formed file whose one track holds nothing but its end. It parses, so the refusal has
    // to come from ChartSong.
    engine::MidiFile empty =
        Parse({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    EXPECT_THROW(importer::ChartSong(empty), importer::ImportError);
}

}  // namespace
