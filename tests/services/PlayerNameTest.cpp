// The one rule for players' names, which the game's rename box, the local service, the
// network client and the server all call: what it refuses, the form it keeps, and the
// key two names are compared by.
#include <gtest/gtest.h>

#include "engine/services/Rules.h"

namespace es = engine::services;
using es::NameProblem;

TEST(PlayerNameTest, RefusesWhatMakesOneNameLookLikeAnother) {
    struct Case {
        const char* what;
        std::string name;
        NameProblem problem;
        std::string normal;  // the NFC form kept, for names taken
    };
    const std::vector<Case> cases = {
        {"plain", "alice", NameProblem::None, "alice"},
        {"letters of other scripts", "日本語の名前", NameProblem::None, "日本語の名前"},
        {"inner spaces and punctuation", "x'); DROP TABLE", NameProblem::None, "x'); DROP TABLE"},
        {"decomposed accents are composed", "Jose\xcc\x81", NameProblem::None, "Jos\xc3\xa9"},
        // Eleven e + U+0301 is 33 bytes as typed, 22 once composed: the composed form counts.
        {"the composed length counts",
         [] {
             std::string s;
             for (int i = 0; i < 11; ++i) s += "e\xcc\x81";
             return s;
         }(),
         NameProblem::None,
         [] {
             std::string s;
             for (int i = 0; i < 11; ++i) s += "\xc3\xa9";
             return s;
         }()},
        {"32 bytes", std::string(32, 'a'), NameProblem::None, std::string(32, 'a')},
        {"33 bytes", std::string(33, 'a'), NameProblem::Length, ""},
        {"empty", "", NameProblem::Length, ""},
        {"C0 control", "tab\tname", NameProblem::Invisible, ""},
        {"DEL", "del\x7f", NameProblem::Invisible, ""},
        {"C1 next line U+0085",
         "a\xc2\x85"
         "b",
         NameProblem::Invisible, ""},
        {"C1 control sequence introducer U+009B",
         "a\xc2\x9b"
         "b",
         NameProblem::Invisible, ""},
        {"right-to-left override U+202E",
         "\xe2\x80\xae"
         "evil",
         NameProblem::Invisible, ""},
        {"left-to-right isolate U+2066", "x\xe2\x81\xa6y", NameProblem::Invisible, ""},
        {"right-to-left mark U+200F", "x\xe2\x80\x8fy", NameProblem::Invisible, ""},
        {"zero-width space U+200B",
         "ali\xe2\x80\x8b"
         "ce",
         NameProblem::Invisible, ""},
        {"zero-width joiner U+200D",
         "a\xe2\x80\x8d"
         "b",
         NameProblem::Invisible, ""},
        {"byte-order mark U+FEFF",
         "\xef\xbb\xbf"
         "bom",
         NameProblem::Invisible, ""},
        {"line separator U+2028", "line\xe2\x80\xa8two", NameProblem::Invisible, ""},
        {"paragraph separator U+2029", "par\xe2\x80\xa9", NameProblem::Invisible, ""},
        {"soft hyphen U+00AD",
         "ali\xc2\xad"
         "ce",
         NameProblem::Invisible, ""},
        {"Hangul filler U+3164, a letter that draws nothing", "\xe3\x85\xa4", NameProblem::Invisible, ""},
        {"private use U+E000", "\xee\x80\x80", NameProblem::Invisible, ""},
        {"unassigned U+0378", "a\xcd\xb8", NameProblem::Unassigned, ""},
        {"leading space", " alice", NameProblem::Edge, ""},
        {"trailing no-break space", "alice\xc2\xa0", NameProblem::Edge, ""},
        {"ideographic space first", "\xe3\x80\x80x", NameProblem::Edge, ""},
        {"not UTF-8",
         "\xff"
         "abc",
         NameProblem::Encoding, ""},
        {"a cut sequence", "abc\xc3", NameProblem::Encoding, ""},
        {"an overlong slash", "\xc0\xaf", NameProblem::Encoding, ""},
        {"an encoded surrogate", "\xed\xa0\x80", NameProblem::Encoding, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string normal = "untouched";
        EXPECT_EQ(es::CheckPlayerName(k.name, &normal), k.problem);
        if (k.problem == NameProblem::None) {
            EXPECT_EQ(normal, k.normal);
            EXPECT_TRUE(es::ValidPlayerName(k.name));
        } else {
            EXPECT_EQ(normal, "untouched");
            EXPECT_STRNE(es::NameRefusal(k.problem), "");
        }
    }
}

TEST(PlayerNameTest, NamesThatLookAlikeShareOneKey) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Case& k : std::vector<Case>{
             {"Alice", "ALICE", true},
             {"alice", "\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x89\xef\xbd\x83\xef\xbd\x85", true},  // fullwidth
             {"alice",
              "ali\xe2\x80\x8b"
              "ce",
              true},                        // a zero-width space, in a name stored before the rule
             {"bob", "bob\xc2\x85", true},  // a C1 control, the same
             {"evil",
              "\xe2\x80\xae"
              "evil",
              true},                                 // a right-to-left override, the same
             {"Jos\xc3\xa9", "JOSE\xcc\x81", true},  // composed and decomposed, two cases
             {"Stra\xc3\x9f"
              "e",
              "STRASSE", true},  // full case folding, not only ASCII
             {"\xef\xac\x81"
              "sh",
              "fish", true},  // the fi ligature
             {"alice", "alicia", false},
             {"alice", "al ice", false},
             {"\xce\x91"
              "lice",
              "Alice", false},  // a Greek capital alpha: another letter, kept apart
         }) {
        SCOPED_TRACE(std::string(k.a) + " / " + k.b);
        EXPECT_EQ(es::PlayerNameKey(k.a) == es::PlayerNameKey(k.b), k.same);
    }
}

TEST(PlayerNameTest, ASignInTakesNamesStoredBeforeTheRule) {
    // Names the old rule let through still sign in; only what no name could hold is refused.
    EXPECT_TRUE(
        es::PlausibleSignInName("ali\xe2\x80\x8b"
                                "ce"));
    EXPECT_TRUE(
        es::PlausibleSignInName("a\xc2\x85"
                                "b"));
    EXPECT_TRUE(es::PlausibleSignInName(" padded "));
    EXPECT_FALSE(es::PlausibleSignInName(""));
    EXPECT_FALSE(es::PlausibleSignInName(std::string(33, 'a')));
    EXPECT_FALSE(es::PlausibleSignInName("a\nb"));
    EXPECT_FALSE(es::PlausibleSignInName("\xff"));
}
