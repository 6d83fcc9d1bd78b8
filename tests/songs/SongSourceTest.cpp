#include <gtest/gtest.h>

#include <string>

#include "composer/SongSource.h"

namespace {

using composer::ParseSongSource;
using composer::SourceError;

// Nine lines, and the tests count on it: one more or one fewer shifts every expected error line.
// The form plays section A twice, so a body that leaves out [A] is an error in itself.
const std::string kHead =
    "id = demo\n"             // 1
    "name = Demo Tune\n"      // 2
    "artist = Traditional\n"  // 3
    "sky = DARK\n"            // 4
    "save = 2\n"              // 5
    "meter = 4/4\n"           // 6
    "tempo = 120\n"           // 7
    "style = rock\n"          // 8
    "form = A A^2\n";         // 9

TEST(SongSource, ReadsFieldsNotesChordsAndPhrases) {
    const std::string text = kHead +
                             "# the tune\n"
                             "[A]\n"
                             "melody = | C#5q. D5e ~q E5e3 F5e3 G5e3 , | rh Bb4h |\n"
                             "chords = | Am . G/B . | C |\n";
    const composer::SongSource s = ParseSongSource(text, "demo.tune");
    EXPECT_EQ(s.id, "demo");
    EXPECT_EQ(s.name, "Demo Tune");
    EXPECT_TRUE(s.dark);
    EXPECT_EQ(s.save, 2);
    ASSERT_EQ(s.form.size(), 2u);
    // The ^2 in the form raises that repeat by two semitones.
    EXPECT_EQ(s.form[1].transpose, 2);

    const composer::Section& a = s.sections.at("A");
    EXPECT_EQ(a.bars, 2);
    // Six notes: the tie lengthens D5 instead of adding a note, and the rest takes time without
    // being listed.
    ASSERT_EQ(a.melody.size(), 6u);
    // C4 is 60, so C#5 is 60 + 12 + 1.
    EXPECT_EQ(a.melody[0].pitch, 73);
    // A quarter is 480 ticks; the dot adds half of it.
    EXPECT_EQ(a.melody[0].duration, 720);
    EXPECT_EQ(a.melody[1].duration, 240 + 480);  // the tie holds D5 on
    // 720 for C#5 plus 720 for the tied D5.
    EXPECT_EQ(a.melody[2].tick, 1440);
    EXPECT_EQ(a.melody[2].duration, 160);  // triplet eighth
    // The comma ends the phrase on the note before it, here G5, the fifth.
    EXPECT_TRUE(a.melody[4].phraseEnd);
    EXPECT_FALSE(a.melody[3].phraseEnd);
    EXPECT_EQ(a.melody[5].pitch, 70);  // Bb4
    // The second bar starts at 1920 and its half rest takes 960.
    EXPECT_EQ(a.melody[5].tick, 1920 + 960);

    ASSERT_EQ(a.chords.size(), 3u);
    // Four slots share the bar's 1920 ticks, 480 each; a dot holds the chord before it for one
    // more slot.
    EXPECT_EQ(a.chords[0].duration, 960);
    EXPECT_EQ(a.chords[1].chord.root, 7);
    EXPECT_EQ(a.chords[1].chord.bass, 11);
    EXPECT_EQ(a.chords[2].tick, 1920);
    // With no ending given, the song closes on the form's last chord.
    ASSERT_EQ(s.ending.size(), 1u);
    EXPECT_EQ(s.ending[0].text, "C");
}

TEST(SongSource, ErrorsNameTheLineAndTheFault) {
    struct Case {
        const char* body;  // appended to the head (9 lines)
        // Counted from 1 over the whole text: the second line of a body is 9 + 2 = 11.
        int line;
        const char* fragment;
    };
    const Case cases[] = {
        {"[A]\nmelody = | C5q D5q E5q F5q G5q |\nchords = | C |\n", 11, "bar 1 of [A] lasts 2400"},
        {"[A]\nmelody = | C5q H5q E5q F5q |\nchords = | C |\n", 11, "'H5q' is not a note"},
        {"[A]\nmelody = | C5 D5q E5q F5q |\nchords = | C |\n", 11, "'C5' has no duration"},
        {"[A]\nmelody = | C99999999999q |\nchords = | C |\n", 11, "is not a note"},
        {"[A]\nmelody = | rq ~q E5h |\nchords = | C |\n", 11, "follows no sounding note"},
        {"[A]\nmelody = | , C5w |\nchords = | C |\n", 11, "phrase mark"},
        {"[A]\nmelody = | C5w |\nchords = | Cx |\n", 12, "'Cx' is not a chord"},
        {"[A]\nmelody = | C5w | C5w |\nchords = | C |\n", 11, "lasts 2.000000 bars, its chords 1"},
        {"[A]\nchords = | C . . . . . . |\n", 11, "does not divide the meter"},
        {"[A]\nchords = | C |\nrhythm = x\n", 12, "not 'rhythm'"},
        {"tempo = 5\n[A]\nchords = | C |\n", 10, "given twice"},
        {"colour = red\n[A]\nchords = | C |\n", 10, "unknown field 'colour'"},
        {"[B]\nchords = | C |\n", 9, "names [A], which is not defined"},
        {"[A]\nchords = | C |\n[A]\nchords = | C |\n", 12, "defined twice"},
        {"[A]\nchords = | C | C |\nbass = | rw |\n", 10, "the bass of [A] does not last"},  // rests only
        {"energy = 1\n[A]\nchords = | C |\n", 10, "energy gives 1 levels; the form has 2 items"},
        {"energy = 1 4\n[A]\nchords = | C |\n", 10, "energy '4' is not 0 (quiet)"},
    };
    for (const Case& c : cases) {
        try {
            ParseSongSource(kHead + c.body, "demo.tune");
            ADD_FAILURE() << "no error for:\n" << c.body;
        } catch (const SourceError& e) {
            EXPECT_EQ(e.Line(), c.line) << e.what();
            EXPECT_NE(e.Message().find(c.fragment), std::string::npos) << e.what();
            // The full text starts with file and line; Message() is searched above for the fault
            // itself.
            EXPECT_NE(std::string(e.what()).find("demo.tune:" + std::to_string(c.line) + ":"), std::string::npos)
                << e.what();
        }
    }
}

TEST(SongSource, BadSongFieldsAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"name = Demo Tune\n", "name = Demo: Tune\n"},
        {"sky = DARK\n", "sky = DUSK\n"},
        {"meter = 4/4\n", "meter = 4/5\n"},
        {"tempo = 120\n", "tempo = 120..fast\n"},
        {"style = rock\n", "style = polka\n"},
        {"id = demo\n", "id = Demo Song\n"},
    };
    for (const auto& [from, to] : cases) {
        std::string text = kHead + "[A]\nchords = | C |\n";
        // The first string of a pair must quote a line of kHead exactly, otherwise find returns
        // npos and replace throws before the parser is reached.
        text.replace(text.find(from), std::string(from).size(), to);
        EXPECT_THROW(ParseSongSource(text, "demo.tune"), SourceError) << to;
    }
    // A missing required field names the file, not a line.
    std::string text = kHead + "[A]\nchords = | C |\n";
    // 13 is the length of the removed line with its newline.
    text.replace(text.find("style = rock\n"), 13, "");
    try {
        ParseSongSource(text, "demo.tune");
        ADD_FAILURE();
    } catch (const SourceError& e) {
        EXPECT_EQ(e.Line(), 0);
        EXPECT_NE(e.Message().find("missing field 'style'"), std::string::npos);
    }
}

TEST(SongSource, PitchesAndChords) {
    EXPECT_EQ(composer::ParsePitch("C4"), 60);
    EXPECT_EQ(composer::ParsePitch("C#5"), 73);
    // 60 - 1, although it sounds as the B below; B#3 goes the other way, 59 + 1.
    EXPECT_EQ(composer::ParsePitch("Cb4"), 59);  // the letter carries the octave
    EXPECT_EQ(composer::ParsePitch("B#3"), 60);
    EXPECT_EQ(composer::ParsePitch("X4"), -1);
    // It would be 12 * 11 + 7 = 139, and MIDI ends at 127.
    EXPECT_EQ(composer::ParsePitch("G10"), -1);  // above MIDI's range

    composer::Chord c;
    ASSERT_TRUE(composer::ParseChord("F#m7", c));
    EXPECT_EQ(c.root, 6);
    // Semitones above the root, while the root itself counts from C.
    EXPECT_EQ(c.intervals, (std::vector<int>{0, 3, 7, 10}));
    ASSERT_TRUE(composer::ParseChord("Bb/D", c));
    EXPECT_EQ(c.root, 10);
    // The bass counts from C as well: D is 2, not its distance from Bb.
    EXPECT_EQ(c.bass, 2);
    EXPECT_FALSE(composer::ParseChord("Hm", c));
    EXPECT_FALSE(composer::ParseChord("Cmaj9", c));
}

}  // namespace
