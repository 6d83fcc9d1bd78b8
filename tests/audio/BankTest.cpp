// The bank format: what a good bank holds, and what each kind of mistake reports.
#include <gtest/gtest.h>

#include <string>

#include "AudioTestKit.h"
#include "engine/audio/Bank.h"
#include "engine/core/Log.h"

using engine::BankSet;
using engine::GainFactor;

namespace {

// Feeds bank text to engine::ParseBank and then engine::FinishBanks, and checks the events left in
// the BankSet. Mistakes are read back through a LogCapture, which has to exist before the parsing
// starts, and are matched by a piece of the message. The later tests load a whole folder with
// engine::LoadBanks, and work out beats from tempo points with no bank at all.
TEST(BankTest, ReadsEveryFieldOfAnEvent) {
    BankSet set;
    // The order is mixed on purpose of the checks below: the later marker comes first, and the
    // second event gives its length after its notes.
    const char* text = R"(
# the song
global melody = 1
[event:/music/song]
length = 184.5      # seconds
tail = 2
fadeout = 1.5
param intensity = 0.25
param melody = 1
stem base = arrangement song base
stem lead = arrangement song melody
gain lead = melody * global:melody * intensity(0.3, 1) * 0.8
tempo = 0 96 3/4
tempo = 64 100
marker = 70.5 Chorus two
marker = 6 Chart zero

[event:/sfx/whoosh]
stem main = notes
note main = 0 0.25 48 90 drums
note main = 0.1 0.2 60 100 121
length = 0.5
)";
    ASSERT_EQ(engine::ParseBank(text, "song.bank", set), 0);
    ASSERT_EQ(engine::FinishBanks(set), 0);
    ASSERT_EQ(set.events.size(), 2u);
    const engine::EventDescription& song = *set.Find("event:/music/song");
    // The text sets no bus for either event. The one under /music/ ends up on the Music bus and
    // the one under /sfx/ on Effects.
    EXPECT_EQ(song.bus, "bus/Master/Music");
    // The tail counts towards the total: 184.5 + 2 = 186.5 seconds, which at 48000 frames a second
    // is 8952000 frames.
    EXPECT_DOUBLE_EQ(song.TotalSeconds(), 186.5);
    EXPECT_EQ(song.TotalFrames(), 186.5 * 48000);
    EXPECT_DOUBLE_EQ(song.fadeout, 1.5);
    EXPECT_EQ(song.params[0].start, 0.25f);
    ASSERT_EQ(song.stems.size(), 2u);
    EXPECT_EQ(song.stems[1].word, "melody");
    EXPECT_TRUE(song.stems[0].gain.empty());
    const auto& gain = song.stems[1].gain;
    // The product is split at each * and keeps its order. A plain melody is the event's own
    // parameter and global:melody the shared one, though both have the same name; the 0.3 of
    // intensity(0.3, 1) lands in a, and 0.8 is a constant factor.
    ASSERT_EQ(gain.size(), 4u);
    EXPECT_EQ(gain[0].kind, GainFactor::Kind::EventParam);
    EXPECT_EQ(gain[1].kind, GainFactor::Kind::GlobalParam);
    EXPECT_EQ(gain[1].index, 0);
    EXPECT_EQ(gain[2].a, 0.3f);
    EXPECT_EQ(gain[3].constant, 0.8f);
    ASSERT_EQ(song.tempo.size(), 2u);
    EXPECT_EQ(song.tempo[1].numerator, 3);  // the signature carries on
    ASSERT_EQ(song.markers.size(), 2u);
    EXPECT_EQ(song.markers[0].name, "Chart zero");  // sorted by time
    EXPECT_EQ(song.markers[1].name, "Chorus two");

    const engine::EventDescription& whoosh = *set.Find("event:/sfx/whoosh");
    EXPECT_EQ(whoosh.bus, "bus/Master/Effects");
    // The event has no tail line, so this is the default.
    EXPECT_DOUBLE_EQ(whoosh.tail, 1.0);
    ASSERT_EQ(whoosh.stems[0].notes.size(), 2u);
    // The last word of a note line is either drums, which sets the flag, or a program number such
    // as 121.
    EXPECT_TRUE(whoosh.stems[0].notes[0].drums);
    EXPECT_EQ(whoosh.stems[0].notes[1].program, 121);
}

// Each mistake names the file, the line, the event and the field, and leaves that
// event out while the next one still loads.
TEST(BankTest, ErrorsNameFileEventAndFieldAndSkipOnlyThatEvent) {
    struct Case {
        const char* body;
        const char* message;
    };
    // Each body holds one mistake. In the note case the start of 0 is fine and the 200 is what is
    // refused, yet the message opens with the rule for the start, because it lists what a note
    // line takes.
    const Case cases[] = {
        {"length = long\nstem a = notes\nnote a = 0 1 60 100 0",
         "bad.bank:3: event event:/sfx/bad: field 'length': not a number"},
        {"stem a = notes\nnote a = 0 1 60 100 0", "event event:/sfx/bad: field 'length': missing"},
        {"length = 1", "field 'stem': the event has no stem"},
        {"length = 1\nstem a = arrangement x", "field 'stem': expected 'arrangement <id> <word>'"},
        {"length = 1\nstem a = arrangement x base\ngain a = loud", "field 'gain': unknown parameter 'loud'"},
        {"length = 1\nstem a = arrangement x base\ngain a = global:nothing",
         "field 'gain': unknown global parameter 'nothing'"},
        {"length = 1\nstem a = arrangement x base\ngain b = 1", "field 'gain': unknown stem 'b'"},
        {"length = 1\nstem a = notes", "field 'note': stem 'a' has the source notes but no note lines"},
        {"length = 1\nstem a = notes\nnote a = 0 1 200 100 0", "field 'note': start >= 0"},
        {"length = 1\nstem a = arrangement x base\ntempo = 1 120", "field 'tempo': the first tempo must be at 0"},
        {"length = 1\nstem a = arrangement x base\ntempo = 0 120 4-4", "field 'tempo': bad time signature"},
        {"length = 1\nstem a = arrangement x base\nbus = bus/Master/Voice", "field 'bus': unknown bus"},
        {"length = 1\nstem a = arrangement x base\nvolume = 1", "field 'volume': unknown field"},
        {"length = 1\nstem a = arrangement x base\nstem a = arrangement x base", "stem 'a' declared twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A fresh capture for each case keeps a message logged by an earlier one from satisfying
        // this check.
        engine::LogCapture log;
        BankSet set;
        std::string text = "global melody = 1\n[event:/sfx/bad]\n" + std::string(c.body) +
                           "\n[event:/sfx/good]\nlength = 1\nstem a = arrangement x base\n";
        engine::ParseBank(text, "bad.bank", set);
        // This runs even when parsing has already reported an error, so a mistake may be caught in
        // either step; set.errors is checked after both.
        engine::FinishBanks(set);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.message))
            << (log.Lines().empty() ? "" : log.Lines()[0].text);
        EXPECT_EQ(set.Find("event:/sfx/bad"), nullptr);
        EXPECT_NE(set.Find("event:/sfx/good"), nullptr);
        EXPECT_GT(set.errors, 0);
    }
}

// Event paths become folders of the stem cache: nothing may climb out of it.
TEST(BankTest, RefusesPathsThatCouldLeaveTheStemCache) {
    // In turn: climbing at the start, climbing in the middle, an empty part, no path at all, no
    // event: prefix, a space and a backslash.
    for (const char* path : {"event:/../../etc/x", "event:/music/../x", "event:/music//x", "event:/", "music/x",
                             "event:/music/a b", "event:/music/x\\y"}) {
        SCOPED_TRACE(path);
        engine::LogCapture log;
        BankSet set;
        engine::ParseBank(std::string("[") + path + "]\nlength = 1\nstem a = arrangement x base\n", "p.bank", set);
        // FinishBanks is not called here: the parser itself has to refuse the header, and the
        // length and stem lines under it must not create an event.
        EXPECT_TRUE(set.events.empty());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not a valid event path"));
    }
}

TEST(BankTest, LaterBanksMayUseGlobalsOfEarlierOnesButNotRedefineEvents) {
    audiotest::TempDir dir;
    audiotest::WriteText(dir.path() / "a.bank",
                         "global melody = 1\n[event:/sfx/one]\nlength = 1\nstem a = arrangement x base\n");
    audiotest::WriteText(dir.path() / "b.bank",
                         "[event:/music/two]\nlength = 1\nstem a = arrangement x base\ngain a = global:melody\n"
                         "[event:/sfx/one]\nlength = 2\nstem a = arrangement x base\n");
    // Only the .bank files count, so set.files holds two.
    audiotest::WriteText(dir.path() / "notes.txt", "not a bank");
    engine::LogCapture log;
    BankSet set = engine::LoadBanks(dir.path().string());
    EXPECT_EQ(set.files.size(), 2u);
    ASSERT_EQ(set.events.size(), 2u);
    // The first definition wins: the length stays 1 from a.bank and does not become the 2 of
    // b.bank.
    EXPECT_DOUBLE_EQ(set.Find("event:/sfx/one")->length, 1.0);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "b.bank:5: event event:/sfx/one: defined again (first defined in"));
}

TEST(BankTest, BeatsFollowTempoAndSignature) {
    // 4/4 at 120 for 2 s, then 3/4 at 60: a new signature starts a new bar.
    std::vector<engine::TempoPoint> tempo = {{0, 120, 4, 4}, {2.0, 60, 3, 4}};
    // At 120 a beat lasts 0.5 s, giving 0, 0.5, 1 and 1.5; at 60 it lasts 1 s, giving 2, 3 and 4.
    // That makes 7, as a beat falling right on the end at 5.0 is left out.
    std::vector<engine::BeatInfo> beats = engine::ComputeBeats(tempo, 5.0);
    ASSERT_EQ(beats.size(), 7u);
    EXPECT_DOUBLE_EQ(beats[3].at, 1.5);
    EXPECT_EQ(beats[3].bar, 1);
    EXPECT_EQ(beats[3].beat, 4);
    EXPECT_DOUBLE_EQ(beats[4].at, 2.0);
    EXPECT_EQ(beats[4].bar, 2);
    EXPECT_EQ(beats[4].beat, 1);
    EXPECT_EQ(beats[4].numerator, 3);
    EXPECT_EQ(beats[6].beat, 3);
    EXPECT_DOUBLE_EQ(beats[6].at, 4.0);
}

}  // namespace
