// The option table and the JSON writer: what every command's parsing and output
// stand on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Options.h"

using namespace engine;

namespace {

// Runs option tables over made-up command lines and compares JSON output with exact text. Args
// turns a word list into the argc and argv a real main would get, and TableFor ties one option of
// each kind to the fields of a Parsed. Parsing then writes through to those fields and returns a
// Result whose kind says whether to go on, show help or the manual page, or report an error. Help
// and manual text are rendered from the same table. The JSON test builds one object, checks its
// text, then parses that text back.
struct Args {
    std::vector<std::string> words;
    std::vector<char*> argv;
    explicit Args(std::vector<std::string> w) : words(std::move(w)) {
        // The program name goes in before any pointer is taken: inserting moves the strings, and
        // pointers taken earlier would dangle.
        words.insert(words.begin(), "prog");
        for (auto& s : words) argv.push_back(s.data());
        // The closing null is not counted by argc(): two words give an argc of 3 and four argv
        // entries.
        argv.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(words.size()); }
};

// The starting values differ from what the successful parses below expect, so a default left in
// place cannot pass for a parsed value.
struct Parsed {
    int count = 5;
    float seconds = 1;
    std::string name, file, mode = "a";
    bool flag = false;
};

// The table keeps hold of p's fields rather than copies, so p must outlive it. A temporary table
// is enough for a parse, since the values stay in p.
OptionTable TableFor(Parsed& p) {
    OptionTable t("prog [options] FILE");
    // Both ends of the count range are allowed, while the 0 given for seconds is itself refused.
    t.Int("--count", "N", "how many", p.count, 1, 10)
        .Number("--seconds", "S", "how long", p.seconds, 0)
        .Text("--name", "NAME", "first line\nsecond line", p.name)
        .Choice("--mode", "the mode", p.mode, {"a", "b", "c"})
        .Flag("--flag", "a flag", p.flag)
        .Positional("FILE", "the file", p.file);
    return t;
}

TEST(OptionTable, BadCommandLinesNameTheOptionAndWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        // The message quotes the word as typed, so a number too big for 64 bits is reported whole,
        // not clamped. "-1" fails on its range rather than as an unknown option, because it stands
        // where a value is due.
        std::string error;
    } cases[] = {
        {{"--count", "0"}, "--count: takes a whole number from 1 to 10, not \"0\""},
        {{"--count", "-1"}, "--count: takes a whole number from 1 to 10, not \"-1\""},
        {{"--count", "99999999999999999999"},
         "--count: takes a whole number from 1 to 10, not \"99999999999999999999\""},
        {{"--count", "3x"}, "--count: takes a whole number from 1 to 10, not \"3x\""},
        {{"--count"}, "--count: needs a value (N)"},
        {{"--seconds", "0"}, "--seconds: takes a number above 0, not \"0\""},
        {{"--seconds", "nan"}, "--seconds: takes a number above 0, not \"nan\""},
        {{"--seconds", "inf"}, "--seconds: takes a number above 0, not \"inf\""},
        {{"--name", ""}, "--name: takes a NAME, not an empty word"},
        {{"--mode", "d"}, "--mode: takes a, b or c, not \"d\""},
        {{"--flag=1"}, "--flag: takes no value"},
        {{"--nope"}, "unknown option \"--nope\""},
        {{"one", "two"}, "unexpected argument \"two\""},
    };
    for (const auto& c : cases) {
        Parsed p;
        Args a(c.args);
        OptionTable::Result r = TableFor(p).Parse(a.argc(), a.argv.data());
        EXPECT_EQ(r.kind, OptionTable::Result::Kind::Error) << c.args[0];
        EXPECT_EQ(r.error, c.error);
        // Just the "--nope" case sets this; "unexpected argument" does not start with "unknown".
        EXPECT_EQ(r.unknownOption, c.error.starts_with("unknown")) << c.error;
    }
}

TEST(OptionTable, GoodValuesInBothFormsAndTheLastRepeatWins) {
    Parsed p;
    // The file name sits between options, so a positional need not come last.
    Args a({"--count", "2", "--count=7", "--seconds=0.5", "in.mid", "--mode", "c", "--flag", "--name", "-x"});
    ASSERT_EQ(TableFor(p).Parse(a.argc(), a.argv.data()).kind, OptionTable::Result::Kind::Go);
    EXPECT_EQ(p.count, 7);
    EXPECT_FLOAT_EQ(p.seconds, 0.5f);
    EXPECT_EQ(p.file, "in.mid");
    EXPECT_EQ(p.mode, "c");
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.name, "-x");  // the word after an option with a value is its value

    // The count of 0 would be an error by itself, but after --help the result is still Help.
    Args help({"--count", "3", "--help", "--count", "0"});
    EXPECT_EQ(TableFor(p).Parse(help.argc(), help.argv.data()).kind, OptionTable::Result::Kind::Help);
}

TEST(OptionTable, ParseKnownLeavesOtherWordsInTheirOrder) {
    Parsed p;
    Args a({"--other", "--count", "4", "word", "--help", "--flag", "--more=1"});
    // ParseKnown changes argc, so it needs a variable. Eight entries go in; "--count", "4" and
    // "--flag" are taken out, leaving five.
    int argc = a.argc();
    ASSERT_EQ(TableFor(p).ParseKnown(argc, a.argv.data()).kind, OptionTable::Result::Kind::Go);
    EXPECT_EQ(p.count, 4);
    EXPECT_TRUE(p.flag);
    ASSERT_EQ(argc, 5);
    EXPECT_STREQ(a.argv[1], "--other");
    EXPECT_STREQ(a.argv[2], "word");
    EXPECT_STREQ(a.argv[3], "--help");
    EXPECT_STREQ(a.argv[4], "--more=1");
    // The null end marker moves down with the words that are left.
    EXPECT_EQ(a.argv[5], nullptr);
}

TEST(OptionTable, SeveralPositionalsAreTakenInTheOrderDeclared) {
    std::string song, difficulty;
    OptionTable t("prog SONG DIFFICULTY");
    t.Positional("SONG", "a song", song).Positional("DIFFICULTY", "a difficulty", difficulty);
    Args a({"odetojoy", "hard", "extra"});
    OptionTable::Result r = t.Parse(a.argc(), a.argv.data());
    EXPECT_EQ(r.kind, OptionTable::Result::Kind::Error);
    EXPECT_EQ(r.error, "unexpected argument \"extra\"");
    // Positionals met before the error keep their values, so a failed parse can still have changed
    // its targets.
    EXPECT_EQ(song, "odetojoy");
    EXPECT_EQ(difficulty, "hard");
}

TEST(OptionTable, HelpListsEveryOptionFromTheSameTable) {
    Parsed p;
    const std::string help = TableFor(p).Help();
    EXPECT_TRUE(help.starts_with("usage: prog [options] FILE\n")) << help;
    // Descriptions start at column 24, and a second line is indented to match. TableFor never
    // declares --help; the table adds it.
    for (const char* line : {"  --count N             how many\n", "  --mode a|b|c          the mode\n",
                             "  --name NAME           first line\n                        second line\n",
                             "  FILE                  the file\n", "  --help                show this text\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\nin\n" << help;
}

// The manual page comes from the same table: every option, its lines kept, in troff
// that man reads as text (hyphens as minus signs, a leading dot never a request).
TEST(OptionTable, ManualPageListsTheSameOptionsInTroff) {
    Parsed p;
    OptionTable t = TableFor(p);
    // In the page, a blank line in the description becomes .PP, while a line break inside an
    // option's text becomes .br.
    t.Note(".dotted note").Manual({"6", "a program", "What it does.\n\nMore.", {{"/var/lib/prog", "its store"}}});
    Args a({"--manual-page"});
    EXPECT_EQ(t.Parse(a.argc(), a.argv.data()).kind, OptionTable::Result::Kind::Manual);
    const std::string page = t.ManualPage("prog sub");
    EXPECT_TRUE(page.starts_with(".TH PROG 6 ")) << page;
    for (const char* piece : {".SH NAME\nprog \\- a program\n", ".SH SYNOPSIS\n.nf\nprog [options] FILE\n.fi\n",
                              ".SH DESCRIPTION\nWhat it does.\n.PP\nMore.\n", ".BI \"\\-\\-count \" \"N\"\nhow many\n",
                              ".BI \"\\-\\-name \" \"NAME\"\nfirst line\n.br\nsecond line\n", ".B \\-\\-flag\na flag\n",
                              ".I FILE\nthe file\n", ".B \\-\\-help\n", "\\&.dotted note\n",
                              ".SH FILES\n.TP\n.I /var/lib/prog\nits store\n"})
        EXPECT_NE(page.find(piece), std::string::npos) << piece << "\nin\n" << page;
}

TEST(Json, WritesTextEscapedAndNumbersShortest) {
    Json j;
    j["text"] = std::string("q\"b\\n\n\t\x01 é");
    // The literal is split because b is a hex digit and would be read as part of \xff. Each of the
    // two bad bytes comes out as U+FFFD.
    j["bad utf8"] = std::string(
        "a\xff"
        "b\xc3");
    // Widened to double, 1.1f is about 1.10000002; JsonFloat keeps the short form that still reads
    // back as the same float.
    j["float"] = JsonFloat(1.1f);
    j["chart time"] = JsonFloat(66.12256f);  // the library's own writer gives 66.12255999999999
    j["whole"] = JsonFloat(3.0f);
    j["nan"] = JsonFloat(std::numeric_limits<float>::quiet_NaN());
    // Assigned without JsonFloat, yet still written as null, since JSON has no infinity.
    j["inf"] = std::numeric_limits<double>::infinity();
    j["rounded"] = JsonRounded(0.11749, 3);
    j["list"] = {1, -2, 3000000000LL};
    // Keys come out in the order they were added, not sorted.
    EXPECT_EQ(JsonText(j),
              "{\"text\":\"q\\\"b\\\\n\\n\\t\\u0001 é\",\"bad utf8\":\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\",\"float\":1.1,"
              "\"chart time\":66.12256,\"whole\":3,\"nan\":null,\"inf\":null,\"rounded\":0.117,"
              "\"list\":[1,-2,3000000000]}");
    // What is written reads back as the same values.
    Json back = Json::parse(JsonText(j));
    EXPECT_EQ(static_cast<float>(back["chart time"].get<double>()), 66.12256f);
    EXPECT_EQ(back["text"], j["text"]);
    // Empty arrays and objects stay closed up, here and in the indented form.
    EXPECT_EQ(JsonSpacedLine(Json::parse("{\"a\":[1,{}],\"b\":[]}")), "{\"a\": [1, {}], \"b\": []}");
    EXPECT_EQ(JsonText(Json::parse("{\"a\":[1,{}],\"b\":[]}"), 2),
              "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}");
}

}  // namespace
