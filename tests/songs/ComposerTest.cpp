/*
 * Composes small songs from text held in memory and checks the charts, arrangement, written files
 * and error messages that come out. Source gives a valid song whose tempo, form and intro can be
 * swapped, and tests splice further lines into it by searching for known text. Compose turns that
 * text into a composition, and Read parses written MIDI back, so most checks look at the bytes
 * rather than at the writer's own data. ItemNotes cuts an arrangement into form items for the
 * tests of the band; the last test builds its MIDI by hand.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "composer/Composer.h"
#include "composer/Playfield.h"
#include "composer/Texture.h"
#include "engine/midi/MidiFile.h"

namespace {

// A small song: 16 rounds of one four-bar section at 160 a minute, 96 s of chart.
std::string Source(const std::string& tempo = "160", const std::string& form = "A A A A A A A A A A A A A A A A",
                   const std::string& intro = "| C | G |") {
    return "id = fixture\n"
           "name = Fixture\n"
           "artist = Traditional\n"
           "sky = LIGHT\n"
           "save = 1\n"
           "meter = 4/4\n"
           "tempo = " +
           tempo +
           "\n"  // line 7
           "style = rock\n"
           "form = " +
           form +
           "\n"         // line 9
           "[intro]\n"  // line 10
           "chords = " +
           intro +
           "\n"
           "[A]\n"
           "melody = | C5e D5e E5e F5e G5e F5e E5e D5e | E5e G5e C6e G5e E5e C5e D5e E5e |\n"
           "melody = | F5q E5q D5q C5q | G4h C5h , |\n"
           "chords = | C | C | F . G . | G . C . |\n";
}

composer::Composition Compose(const std::string& text) {
    return composer::Compose(composer::ParseSongSource(text, "fixture.tune"));
}

// A failed parse is recorded with EXPECT, since gtest's ASSERT can't be used in a function that
// returns a value; the caller goes on with the file as it is.
engine::MidiFile Read(const engine::MidiWriter& w) {
    engine::MidiFile f;
    EXPECT_TRUE(f.Parse(w.Bytes(), "written")) << f.Error().Message();
    return f;
}

TEST(Composer, ChartsStartAtSixSecondsAndEndOnAnExactMarker) {
    const composer::Composition c = Compose(Source());
    // At 160 a minute a 4/4 bar lasts 4 x 60 / 160 = 1.5 s, so the 6 s before chart time zero are
    // exactly four bars. The comparison is in whole microseconds, with no tolerance.
    EXPECT_EQ(c.tempo.Micros(c.chartZeroTick), 6'000'000);
    EXPECT_DOUBLE_EQ(c.chartLength, 97.5);  // 16 x 4 bars and the ending bar, at 1.5 s a bar
    EXPECT_DOUBLE_EQ(c.songDuration, c.chartLength + 6.0);

    for (int d = 0; d < 3; ++d) {
        for (bool obstacles : {false, true}) {
            const engine::MidiFile f = Read(composer::ChartMidi(c, d, obstacles));
            const composer::Chart& chart = c.charts[d];
            size_t items = 0, markers = 0;
            uint64_t lastItem = 0;
            const engine::MidiNote* end = nullptr;
            for (const engine::MidiNote& n : f.Notes()) {
                switch (n.Class()) {
                    case engine::PitchClass::CSharp:
                    case engine::PitchClass::C:
                    case engine::PitchClass::B: {
                        const auto& list = obstacles ? chart.obstacles : chart.notes;
                        // Lane notes are matched to the composed list by position, so the file
                        // must keep the list's order. The assertion ends the test before
                        // list[items] could run past the end.
                        ASSERT_LT(items, list.size());
                        const int layer = n.Class() == engine::PitchClass::CSharp ? 1
                                          : n.Class() == engine::PitchClass::C    ? 2
                                                                                  : 3;
                        EXPECT_EQ(layer, list[items].layer);
                        lastItem = std::max(lastItem, n.startMicros);
                        ++items;
                        break;
                    }
                    case engine::PitchClass::E: ++markers; break;
                    // A note of any other class lands here and the last one is kept. It has to
                    // exist, be a D and start at the chart's length, 97.5 s, later than the last
                    // lane note.
                    default: end = &n;
                }
            }
            EXPECT_EQ(items, obstacles ? chart.obstacles.size() : chart.notes.size());
            EXPECT_EQ(markers, obstacles ? 0u : chart.groups.size());
            ASSERT_NE(end, nullptr);
            EXPECT_EQ(end->Class(), engine::PitchClass::D);
            // Chart files count from chart time zero.
            EXPECT_EQ(end->startMicros, static_cast<uint64_t>(c.chartLength * 1e6));
            // The composition's ticks run from the start of the music, the chart file's times from
            // chart time zero, so 6 s are added before comparing. An empty chart has no first note
            // to ask for.
            if (!obstacles && !chart.notes.empty()) {
                EXPECT_EQ(f.Notes().front().startMicros + 6'000'000,
                          static_cast<uint64_t>(c.tempo.Micros(chart.notes.front().tick)));
            }
            EXPECT_LT(lastItem, end->startMicros);
        }
    }
}

TEST(Composer, HardChartIsTheTuneAndEasierChartsKeepItsStrongestNotes) {
    const composer::Composition c = Compose(Source());
    const engine::MidiFile arrangement = Read(c.arrangement);
    std::set<std::string> stems;
    std::set<uint64_t> tune;
    for (size_t t = 1; t < arrangement.Tracks().size(); ++t) {
        const std::string& name = arrangement.Tracks()[t].name;
        // The stem is the first word of the track's name: "base drums" gives base. A name without
        // a space is taken whole, as find then returns npos.
        stems.insert(name.substr(0, name.find(' ')));
        const auto events = arrangement.ChannelEvents(t);
        ASSERT_FALSE(events.empty()) << name;
        // The instrument has to be chosen at tick 0, ahead of the track's notes, or the first ones
        // could sound with whatever the channel was set to before.
        EXPECT_EQ(events[0].kind, engine::MidiChannelEvent::Kind::ProgramChange) << name;
        EXPECT_EQ(events[0].tick, 0u);
    }
    EXPECT_EQ(stems, (std::set<std::string>{"base", "intensity", "melody"}));
    for (const engine::MidiNote& n : arrangement.Notes()) {
        const std::string& track = arrangement.Tracks()[static_cast<size_t>(n.track)].name;
        if (track.rfind("melody", 0) == 0) tune.insert(n.startTick);
        // Channels count from 0, so 9 is General MIDI's percussion channel 10, where note numbers
        // pick drums instead of pitches.
        if (track == "base drums" || track == "intensity percussion") {
            EXPECT_EQ(n.channel, 9);
        }
    }
    // Start ticks are kept in a set, so melody notes struck together count once: 16 rounds of 22
    // notes make 352.
    ASSERT_EQ(tune.size(), 16u * 22u);

    // The tune is struck ahead of the chart by its lead's attack, every note alike.
    const double attack = composer::LeadAttack(c.source.programs.lead);
    EXPECT_GT(attack, 0);
    // The attack is a time, not a number of ticks, so the way leads through seconds and back. The
    // result must equal the arrangement's tick exactly, so a change in how the composer rounds
    // shows up here.
    auto struck = [&](int64_t tick) { return static_cast<uint64_t>(c.tempo.TickAt(c.tempo.Seconds(tick) - attack)); };
    std::set<uint64_t> hard;
    for (const auto& n : c.charts[2].notes) hard.insert(struck(n.tick));
    // Equal sets check both directions: the hard chart misses no tune note and adds none of its
    // own. The easier charts are held only to the second half, below.
    EXPECT_EQ(hard, tune);

    for (int d = 0; d < 3; ++d) {
        const auto& notes = c.charts[d].notes;
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_TRUE(tune.count(struck(notes[i].tick))) << "difficulty " << d;
            if (i == 0) continue;
            const int dl = notes[i].layer - notes[i - 1].layer;
            const double gap = c.ClockSeconds(notes[i].tick) - c.ClockSeconds(notes[i - 1].tick);
            // The least gap depends on how many lanes the move crosses, 1 or 2, and on the
            // difficulty. Notes that stay in their lane have no limit here.
            if (dl != 0) {
                EXPECT_GE(gap, composer::Playfield::MinGapForMove(std::abs(dl), d))
                    << "difficulty " << d << " note " << i;
            }
            // On easy every note stands alone, so its lane moves the way the tune moves.
            if (d == 0) {
                const int dp = notes[i].pitch - notes[i - 1].pitch;
                // Staying in the lane passes whichever way the pitch goes; a move to a higher lane
                // number needs a higher pitch than the note before.
                EXPECT_TRUE(dl == 0 || (dl > 0) == (dp > 0)) << "note " << i;
            }
        }
        // Strictly fewer: an easier chart that kept all the notes of the next one would fail. Hard
        // has none above it.
        if (d < 2) {
            EXPECT_LT(notes.size(), c.charts[d + 1].notes.size());
        }
    }
    // Every chart uses all three lanes.
    for (int d = 0; d < 3; ++d) {
        std::set<int> lanes;
        for (const auto& n : c.charts[d].notes) lanes.insert(n.layer);
        EXPECT_EQ(lanes.size(), 3u) << "difficulty " << d;
    }
}

// Two compositions of one text must agree byte for byte, so a time stamp, an unseeded random
// choice or a loop in hash order could break this.
TEST(Composer, TheSameSourceGivesTheSameFiles) {
    const composer::Composition a = Compose(Source());
    const composer::Composition b = Compose(Source());
    EXPECT_EQ(a.arrangement.Bytes(), b.arrangement.Bytes());
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(composer::ChartMidi(a, d, false).Bytes(), composer::ChartMidi(b, d, false).Bytes());
        EXPECT_EQ(composer::ChartMidi(a, d, true).Bytes(), composer::ChartMidi(b, d, true).Bytes());
    }
    EXPECT_EQ(composer::SongDefinitionText(a), composer::SongDefinitionText(b));
    EXPECT_EQ(composer::CardPng(a.source), composer::CardPng(b.source));
}

TEST(Composer, WritesEveryOutputWithMatchingTotals) {
    const composer::Composition c = Compose(Source());
    // The process id keeps runs at the same time out of one another's folder, and clearing it
    // first drops what an earlier run left. A failed ASSERT below returns before the final
    // removal, so the folder then stays.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-compose-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::string error;
    ASSERT_TRUE(composer::WriteOutputs(c, dir.string(), &error)) << error;
    for (const char* f : {"arrangements/fixture.mid", "midi/fixture_easy.mid", "midi/fixture_hard_obstacles.mid",
                          "songs/fixture.song", "songs/images/fixture.png", "audio/music/fixture.bank"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / f)) << f;
    std::ifstream in(dir / "songs/fixture.song");
    std::stringstream text;
    text << in.rdbuf();
    // The closing newline is part of the match: without it a total of 35 would also be found in
    // 352.
    EXPECT_NE(text.str().find("totalNotesHard = " + std::to_string(c.charts[2].notes.size()) + "\n"),
              std::string::npos);
    // 6 s before chart time zero and 97.5 s of chart make 103.5 s; the bank has to state the same
    // length.
    EXPECT_NE(text.str().find("songDuration = 103.5\n"), std::string::npos);
    EXPECT_NE(text.str().find("musicRefEvent = event:/music/fixture\n"), std::string::npos);
    const std::string bank = composer::BankText(c);
    EXPECT_NE(bank.find("[event:/music/fixture]\nbus = bus/Master/Music\nlength = 103.5\n"), std::string::npos);
    EXPECT_NE(bank.find("stem melody = arrangement fixture melody\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(Composer, SongsThatCannotWorkNameTheirLine) {
    struct Case {
        std::string text;
        int line;
        const char* fragment;
    };
    const Case cases[] = {
        {Source("90"), 7, "does not put chart time zero exactly at 6 s"},
        {Source("160", "A A A A"), 9, "songs last 90 to 180 s"},
        {Source("160", "A A A A A A A A A A A A A A A A", "| C | G | C | G | C |"), 10, "intro lasts longer than 6 s"},
        {"instruments = lead 24 chords 0 arp 27\n" + Source(), 1,
         "the arp (27) and the lead (24) are of one instrument family"},
    };
    for (const Case& c : cases) {
        // Composing without a complaint is a failure too. Only SourceError is caught, so an
        // exception of another type ends the whole test instead of just this case.
        try {
            Compose(c.text);
            ADD_FAILURE() << c.fragment;
        } catch (const composer::SourceError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_NE(e.Message().find(c.fragment), std::string::npos) << e.what();
        }
    }
    std::string waltz = Source();
    // 12 is the length of "style = rock". Only the throw is checked here, not its line or message.
    waltz.replace(waltz.find("style = rock"), 12, "style = jig");
    EXPECT_THROW(Compose(waltz), composer::SourceError);
}

TEST(Composer, FormEnergiesFollowTheFormUnlessTheSourceSays) {
    struct Case {
        const char* form;
        const char* energy;  // "" for none
        std::vector<int> want;
    };
    // In the first case the last two of six items peak at 3 and the one before them drops to 0; of
    // the other three, A and V are first statements at 1 and the second A is a repeat at 2. Three
    // items or fewer get no breath: A A A gives 1, 2, 3.
    const Case cases[] = {
        // First statements light, repeats full, the last quarter at the peak after a breath.
        {"A V A V A^2 V^2", "", {1, 1, 2, 0, 3, 3}},
        // A long form breathes once more half-way to the peak.
        {"A A B A A B A A B A", "", {1, 2, 1, 0, 2, 2, 0, 3, 3, 3}},
        {"A A A", "", {1, 2, 3}},
        {"A", "", {3}},
        // The source's levels win; '.' keeps the default.
        {"A V A V A^2 V^2", "energy = 0 . 3 . 1 .\n", {0, 1, 3, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        std::string text = Source("160", c.form);
        // The energy line goes in first, so that it stays in the header. Inserted after the
        // sections below, it would land inside [B].
        text.insert(text.find("[intro]"), c.energy);
        text.insert(text.find("[intro]"), "[V]\nchords = | C |\n[B]\nchords = | C |\n");
        // The text is parsed but not composed, so forms far shorter than a song may be, such as a
        // single A, can be tested.
        EXPECT_EQ(composer::FormEnergies(composer::ParseSongSource(text, "fixture.tune")), c.want)
            << c.form << " " << c.energy;
    }
}

// Notes the arrangement's tracks play in the bars of one form item, by track name.
std::map<std::string, std::vector<engine::MidiNote>> ItemNotes(const composer::Composition& c,
                                                               const engine::MidiFile& f, int item) {
    // Holds only for forms whose items are four bars long. The window is half-open, so a note on
    // the boundary belongs to the later item alone. The lead is struck ahead by its attack, so a
    // tune note on an item's first beat falls in the window before; callers leave the melody
    // tracks out.
    const int64_t bar = c.source.meter.BarTicks();
    const uint64_t from = static_cast<uint64_t>(c.chartZeroTick + item * 4 * bar),
                   to = from + static_cast<uint64_t>(4 * bar);
    std::map<std::string, std::vector<engine::MidiNote>> out;
    for (const engine::MidiNote& n : f.Notes())
        if (n.startTick >= from && n.startTick < to) out[f.Tracks()[static_cast<size_t>(n.track)].name].push_back(n);
    // A track silent in the item has no entry at all, which the count checks below rely on.
    return out;
}

TEST(Composer, TheBandMovesWithTheEnergyAndKeepsOffTheTunesPitches) {
    // Items 0-3 quiet, light, full and peak; the rest full to fill the song's length.
    std::string text = Source();
    text.insert(text.find("[intro]"), "energy = 0 1 2 3 2 2 2 2 2 2 2 2 2 2 2 2\n");
    const composer::Composition c = Compose(text);
    const engine::MidiFile f = Read(c.arrangement);

    // The first four items have energies 0 to 3, so the index serves as both item and energy.
    // Loudness is a sum of velocities: it grows with more notes as well as with harder ones.
    double loudness[4] = {};
    size_t notes[4] = {};
    for (int e = 0; e < 4; ++e) {
        for (const auto& [track, list] : ItemNotes(c, f, e)) {
            if (track.rfind("melody", 0) == 0) continue;
            notes[e] += list.size();
            for (const engine::MidiNote& n : list) loudness[e] += n.velocity;
        }
        if (e > 0) {
            EXPECT_GT(notes[e], notes[e - 1]) << "energy " << e;
            EXPECT_GT(loudness[e], loudness[e - 1]) << "energy " << e;
        }
    }
    // The light band waits for the strings and the arpeggio; the peak lifts them an octave.
    EXPECT_EQ(ItemNotes(c, f, 1).count("intensity strings"), 0u);
    EXPECT_EQ(ItemNotes(c, f, 1).count("intensity arpeggio"), 0u);
    auto meanPitch = [&](int item, const char* track) {
        double sum = 0;
        // Copied out because the map is a temporary. A silent track gives an empty list, whose
        // mean is taken as 0.
        const std::vector<engine::MidiNote> list = ItemNotes(c, f, item)[track];
        for (const engine::MidiNote& n : list) sum += n.pitch;
        return list.empty() ? 0.0 : sum / static_cast<double>(list.size());
    };
    // An octave is 12 semitones; asking for 6 leaves room for the two items' averages to differ
    // for other reasons.
    EXPECT_GE(meanPitch(3, "intensity strings"), meanPitch(2, "intensity strings") + 6);
    EXPECT_GE(meanPitch(3, "intensity arpeggio"), meanPitch(2, "intensity arpeggio") + 6);

    // A quiet bar holds its chords, struck again where the chord changes: the third bar's
    // F . G . strikes twice.
    const int64_t bar = c.source.meter.BarTicks();
    // A set of start ticks, so the notes of a chord that begin together count as one strike.
    std::set<uint64_t> strikes;
    auto quiet = ItemNotes(c, f, 0);
    for (const engine::MidiNote& n : quiet["base chords"])
        if (n.startTick >= static_cast<uint64_t>(c.chartZeroTick + 2 * bar) &&
            n.startTick < static_cast<uint64_t>(c.chartZeroTick + 3 * bar))
            strikes.insert(n.startTick);
    EXPECT_EQ(strikes.size(), 2u);

    // The tune runs through the chords' own range here, yet the band never sounds its pitch,
    // and every part plays more than one pattern.
    const composer::Texture tx = composer::MeasureTexture(f);
    EXPECT_EQ(tx.doubled, 0);
    // The measure has to have seen all 352 tune notes, or finding none doubled would prove little.
    EXPECT_EQ(tx.tuneNotes, 16 * 22);
    EXPECT_EQ(composer::TextureProblems(tx), std::vector<std::string>{});
    EXPECT_EQ(tx.parts.size(), 6u);
}

TEST(Composer, EverySecondSectionTakesTheFullBandsOtherTexture) {
    // A and B alternate, all at the full band's energy: their chords and arpeggio differ.
    std::string text = Source("160", "A B A B A B A B A B A B A B A B");
    text.insert(text.find("[intro]"), "energy = 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2\n");
    // B repeats A's melody and chords exactly and the energies are all 2, so neither can explain a
    // difference in rhythm.
    text +=
        "[B]\n"
        "melody = | C5e D5e E5e F5e G5e F5e E5e D5e | E5e G5e C6e G5e E5e C5e D5e E5e |\n"
        "melody = | F5q E5q D5q C5q | G4h C5h , |\n"
        "chords = | C | C | F . G . | G . C . |\n";
    const composer::Composition c = Compose(text);
    const engine::MidiFile f = Read(c.arrangement);
    for (const char* track : {"base chords", "intensity arpeggio", "base bass"}) {
        // Gives start ticks counted from the item's own first bar, so items can be compared
        // wherever they stand in the song. Items 2 and 4 are both A, item 3 is B.
        auto rhythm = [&](int item) {
            std::set<uint64_t> at;
            const uint64_t from = static_cast<uint64_t>(c.chartZeroTick + item * 4 * c.source.meter.BarTicks());
            auto notes = ItemNotes(c, f, item);
            for (const engine::MidiNote& n : notes[track]) at.insert(n.startTick - from);
            return at;
        };
        EXPECT_NE(rhythm(2), rhythm(3)) << track;
        EXPECT_EQ(rhythm(2), rhythm(4)) << track;
    }
}

TEST(Composer, TextureNamesAPartStuckOnOneRhythmAndADoubledTune) {
    // A hand-made band: a bass on one rhythm, chords sounding the tune's pitch, chords of
    // the lead's family.
    engine::MidiWriter w;
    w.TimeSignature(0, 4, 4);
    w.Marker(0, "Chart zero");
    const int bass = w.AddTrack("base bass"), chords = w.AddTrack("base chords"), lead = w.AddTrack("melody lead");
    // Programs 0 and 1 lie in the same General MIDI family (0 to 7), so the chords clash with the
    // lead; the bass, at 33, is of another.
    w.ProgramChange(bass, 0, 2, 33);
    w.ProgramChange(chords, 0, 1, 1);
    w.ProgramChange(lead, 0, 0, 0);
    for (uint32_t b = 0; b < 8; ++b) {
        w.Note(bass, b * 1920, 2, 36, 100, 900);
        w.Note(chords, b * 1920 + (b < 4 ? 0 : 480), 1, 64, 80, 900);
        // The lengths decide the count. A lead of 400 ticks is over before chords at 480, so bars
        // five to seven are not doubled; in the last bar 1800 ticks still sound at 480. That makes
        // 4 + 1 = 5.
        w.Note(lead, b * 1920, 0, 64, 100, b < 7 ? 400 : 1800);
    }
    const composer::Texture tx = composer::MeasureTexture(Read(w));
    EXPECT_EQ(tx.bars, 8);
    // The chords sound the tune's pitch with it in the first four bars; after the beat in
    // the next three, once the tune's note has ended; with the long last note again.
    EXPECT_EQ(tx.doubled, 5);
    const std::vector<std::string> problems = composer::TextureProblems(tx);
    auto says = [&](const std::string& fragment) {
        return std::any_of(problems.begin(), problems.end(),
                           [&](const std::string& p) { return p.find(fragment) != std::string::npos; });
    };
    EXPECT_TRUE(says("'base bass' plays one rhythm"));
    EXPECT_FALSE(says("'base chords' plays"));  // two rhythms of four bars each
    EXPECT_TRUE(says("'base chords' (program 1) is of the lead's instrument family"));
    EXPECT_TRUE(says("on 5 of its 8 notes"));
}

}  // namespace
