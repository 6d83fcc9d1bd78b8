/*
 * Reads command lines against a table of declared options, and prints that table as help text or a
 * manual page. Options and positionals become entries whose setter takes a word and returns an
 * empty string, or the reason for refusing it. Run matches argv to the entries and calls the
 * setters; Help and ManualPage go through the same entries in the order they were declared, so
 * declaration order is also display order. Setters may hold references to the caller's variables,
 * which must live until parsing is done.
 */
#include "engine/core/Options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/core/CharConv.h"
#include "engine/core/Platform.h"

namespace engine {

namespace {

std::string Quoted(std::string_view v) { return "\"" + std::string(v) + "\""; }

// The help column: options and their argument in the first 24 characters.
constexpr size_t kHelpColumn = 24;

}  // namespace

OptionTable::OptionTable(std::string usage) : usage_(std::move(usage)) {}

// Returns the table so that declarations can be chained.
OptionTable& OptionTable::Add(Entry e) {
    entries_.push_back(std::move(e));
    return *this;
}

// The empty argument marks an option that takes no value, which Run tests for. The setter ignores
// its word and cannot refuse.
OptionTable& OptionTable::Flag(std::string name, std::string help, std::function<void()> set) {
    return Add({std::move(name), "", std::move(help), [set = std::move(set)](std::string_view) {
                    set();
                    return std::string();
                }});
}

// value is what the option stores when given, so a flag can also switch something off by passing
// false.
OptionTable& OptionTable::Flag(std::string name, std::string help, bool& target, bool value) {
    return Flag(std::move(name), std::move(help), [&target, value] { target = value; });
}

OptionTable& OptionTable::Value(std::string name, std::string argument, std::string help, Setter set) {
    return Add({std::move(name), std::move(argument), std::move(help), std::move(set)});
}

OptionTable& OptionTable::Text(std::string name, std::string argument, std::string help, std::string& target,
                               bool allowEmpty) {
    // argument is copied rather than moved: the lambda captures it in the same call, and C++ does
    // not fix which function argument is evaluated first.
    return Value(std::move(name), argument, std::move(help), [&target, allowEmpty, argument](std::string_view v) {
        if (v.empty() && !allowEmpty) return "takes a " + argument + ", not an empty word";
        target = v;
        return std::string();
    });
}

// The whole text has to be a number within the limits, both included. "12x" fails because reading
// stops before the end, "+5" because from_chars takes no plus sign, and an overflow through ec.
std::optional<long long> OptionTable::ReadInt(std::string_view text, long long lowest, long long highest) {
    long long n = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc() || p != end || n < lowest || n > highest) return std::nullopt;
    return n;
}

OptionTable& OptionTable::Int(std::string name, std::string argument, std::string help, int& target, long long lowest,
                              long long highest) {
    // Narrowing the limits to int keeps the cast below exact, and the error text then names the
    // limits really applied.
    if (highest > INT_MAX) highest = INT_MAX;
    if (lowest < INT_MIN) lowest = INT_MIN;
    return Value(std::move(name), std::move(argument), std::move(help), [&target, lowest, highest](std::string_view v) {
        if (auto n = ReadInt(v, lowest, highest)) {
            target = static_cast<int>(*n);
            return std::string();
        }
        return "takes a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) + ", not " +
               Quoted(v);
    });
}

OptionTable& OptionTable::Number(std::string name, std::string argument, std::string help, float& target, float above) {
    return Value(std::move(name), std::move(argument), std::move(help), [&target, above](std::string_view v) {
        float f = 0;
        const char* end = v.data() + v.size();
        auto [p, ec] = engine::FromChars(v.data(), end, f);
        // The limit itself is refused: with above at 0, "0" fails. An infinity would pass that
        // comparison, so isfinite rules it out. target changes on success alone.
        if (ec == std::errc() && p == end && std::isfinite(f) && f > above) {
            target = f;
            return std::string();
        }
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", above);
        return std::string("takes a number above ") + limit + ", not " + Quoted(v);
    });
}

OptionTable& OptionTable::Choice(std::string name, std::string help, std::string& target,
                                 std::vector<std::string> choices) {
    std::string argument;
    // The choices a, b and c show as a|b|c in the help.
    for (const auto& c : choices) argument += (argument.empty() ? "" : "|") + c;
    return Value(std::move(name), argument, std::move(help), [&target, choices, argument](std::string_view v) {
        for (const auto& c : choices)
            if (v == c) {
                target = c;
                return std::string();
            }
        // Joined for reading: three choices become "a, b or c", two become "a or b".
        std::string list;
        for (size_t i = 0; i < choices.size(); ++i)
            list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
        return "takes " + list + ", not " + Quoted(v);
    });
}

// Positionals have no name; Run fills them in the order they were declared. One that is not given
// leaves target as it was, without an error.
OptionTable& OptionTable::Positional(std::string argument, std::string help, std::string& target) {
    Entry e{"", std::move(argument), std::move(help), [&target](std::string_view v) {
                target = v;
                return std::string();
            }};
    e.positional = true;
    return Add(std::move(e));
}

OptionTable& OptionTable::Section(std::string title) {
    Entry e;
    // The leading line break does two jobs: it leaves a blank line in the help, and it is how Help
    // and ManualPage tell a section title from a note.
    e.help = "\n" + title + ":";
    e.heading = true;
    return Add(std::move(e));
}

// A text that starts with a line break would be taken for a section title.
OptionTable& OptionTable::Note(std::string text) {
    Entry e;
    e.help = std::move(text);
    e.heading = true;
    return Add(std::move(e));
}

// With two entries of the same name the first wins, and the second is not reached.
const OptionTable::Entry* OptionTable::Find(std::string_view name) const {
    for (const Entry& e : entries_)
        if (!e.heading && !e.positional && e.name == name) return &e;
    return nullptr;
}

// argc is a copy here, so the caller's count stays as it was.
OptionTable::Result OptionTable::Parse(int argc, char** argv) const { return Run(argc, argv, false); }

OptionTable::Result OptionTable::ParseKnown(int& argc, char** argv) const { return Run(argc, argv, true); }

// Stops at the first error, with the setters of earlier words already run. With keepUnknown, words
// it does not know move to the front of argv in their order: for app --mine --other x with the
// flag --mine declared, app --other x remains and argc becomes 3. argc is written only when the
// whole line was read.
OptionTable::Result OptionTable::Run(int& argc, char** argv, bool keepUnknown) const {
    std::vector<const Entry*> positionals;  // taken in the order they were declared
    for (const Entry& e : entries_)
        if (e.positional) positionals.push_back(&e);
    size_t positionalsTaken = 0;
    // Starts after the program name. kept does not pass i, so no unread word is overwritten.
    int kept = 1;
    auto fail = [](std::string why, bool unknown = false) {
        Result r;
        r.kind = Result::Kind::Error;
        r.error = std::move(why);
        r.unknownOption = unknown;
        return r;
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        // Sharing the command line, --help belongs to the other reader.
        if ((word == "--help" || word == "-h") && !keepUnknown) return {Result::Kind::Help, "", false};
        if (word == "--manual-page" && !keepUnknown) return {Result::Kind::Manual, "", false};
        // A lone "-" counts as a plain word, while "-5" standing by itself is looked up as an
        // option.
        const bool looksLikeOption = word.size() > 1 && word[0] == '-';
        if (!looksLikeOption) {
            if (keepUnknown) {
                // Plain words are kept too, as they may be values of options that the other reader
                // knows.
                argv[kept++] = argv[i];
                continue;
            }
            if (positionalsTaken == positionals.size()) return fail("unexpected argument " + Quoted(word));
            const Entry* positional = positionals[positionalsTaken++];
            if (std::string why = positional->set(word); !why.empty()) return fail(positional->argument + ": " + why);
            continue;
        }
        std::string_view name = word;
        std::optional<std::string_view> inlineValue;
        // Splits at the first '=', so --a=b=c gives the value b=c. Words with a single dash are
        // looked up whole.
        if (auto eq = word.find('='); eq != std::string_view::npos && word.starts_with("--")) {
            name = word.substr(0, eq);
            inlineValue = word.substr(eq + 1);
        }
        const Entry* e = Find(name);
        if (!e) {
            if (keepUnknown) {
                argv[kept++] = argv[i];
                continue;
            }
            return fail("unknown option " + Quoted(word), true);
        }
        std::string_view value;
        if (e->argument.empty()) {
            // Tests whether '=' was present, so "--flag=" with nothing after it is refused as
            // well.
            if (inlineValue) return fail(e->name + ": takes no value");
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < argc) {
            // The next word is taken whatever it looks like, so a value such as -5 works; ++i
            // keeps the loop from reading it again.
            value = argv[++i];
        } else {
            return fail(e->name + ": needs a value (" + e->argument + ")");
        }
        if (std::string why = e->set(value); !why.empty()) return fail(e->name + ": " + why);
    }
    if (keepUnknown) {
        argc = kept;
        // argv keeps the null pointer after its last word, as programs expect of it.
        argv[argc] = nullptr;
    }
    return {};
}

std::string OptionTable::Help() const {
    std::string out = "usage: " + usage_ + "\n";
    bool anyHeading = false;
    for (const Entry& e : entries_) anyHeading = anyHeading || (e.heading && e.help.starts_with("\n"));
    // A table without section titles gets one general heading; notes do not count as titles.
    if (!anyHeading) out += "\noptions:\n";
    // --help is listed after the last option, before any closing notes.
    size_t lastOption = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].heading) lastOption = i;
    // lastOption still holds the size when the table has headings alone; --help is then listed
    // first.
    if (lastOption == entries_.size()) out += "  --help                show this text\n";
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.heading) {
            out += e.help + "\n";
            continue;
        }
        std::string left = "  " + (e.positional ? e.argument : e.name + (e.argument.empty() ? "" : " " + e.argument));
        // "  --seed N" has 10 characters and gets 14 spaces to reach column 24. Beyond 22
        // characters two spaces follow instead, and the help starts further right.
        left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ') : std::string("  ");
        // A help text of several lines keeps its later lines under the first.
        std::string_view help = e.help;
        for (bool first = true;; first = false) {
            auto nl = help.find('\n');
            out += (first ? left : std::string(kHelpColumn, ' ')) + std::string(help.substr(0, nl)) + "\n";
            if (nl == std::string_view::npos) break;
            help.remove_prefix(nl + 1);
        }
        if (i == lastOption) out += "  --help                show this text\n";
    }
    return out;
}

namespace {

// Text as troff reads it: backslashes escaped, hyphens as minus signs (options are
// typed with them), and a line's leading dot or quote kept from being a request.
std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        // "\&" prints nothing but stops the dot or quote from being the line's first character.
        // The start of the text counts as a line start, wherever the caller puts it.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Changes ASCII letters alone, so the bytes of other UTF-8 characters stay whole.
std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

OptionTable& OptionTable::Manual(ManualText text) {
    manual_ = std::move(text);
    return *this;
}

// Builds troff source from the usage, the manual text and the entries. Text from the table goes
// through Roff, while the requests written here must not, or their dots and backslashes would be
// escaped.
std::string OptionTable::ManualPage(std::string_view program) const {
    // The page's name is the program's (its first word: "velmora bake" is velmora's).
    const std::string name(program.substr(0, program.find(' ')));
    std::string out = ".TH " + Upper(name) + " " + manual_.section + " \"\" \"" + name + " " + Platform::VersionText() +
                      "\" \"Velmora\"\n";
    out += ".SH NAME\n" + Roff(name) + " \\- " + Roff(manual_.summary) + "\n";
    out += ".SH SYNOPSIS\n.nf\n";
    for (std::string_view rest = usage_;;) {  // each line of the usage, without its indent
        const size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // On a blank line the search returns npos, and min limits the cut to the line's length.
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        out += Roff(line) + "\n";
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    out += ".fi\n";
    if (!manual_.description.empty()) {
        out += ".SH DESCRIPTION\n";
        std::string_view rest = manual_.description;
        while (!rest.empty()) {
            // An empty line in the description separates paragraphs; single line breaks inside one
            // are left for troff to fill.
            const size_t gap = rest.find("\n\n");
            out += Roff(rest.substr(0, gap)) + "\n";
            if (gap == std::string_view::npos) break;
            out += ".PP\n";
            rest.remove_prefix(gap + 2);
        }
    }
    bool anyHeading = false;
    for (const Entry& e : entries_) anyHeading = anyHeading || (e.heading && e.help.starts_with("\n"));
    if (!anyHeading) out += ".SH OPTIONS\n";
    bool inNotes = false;  // notes keep their lines, as --help shows them
    // Ends the unfilled block that notes open. It has to run before a section, before an option
    // and after the last entry, or the text that follows would stay unfilled.
    auto endNotes = [&] {
        if (inNotes) out += ".fi\n";
        inNotes = false;
    };
    // --help follows the last option, as in --help's own text.
    size_t lastOption = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].heading) lastOption = i;
    const std::string helpItem = ".TP\n.B \\-\\-help\nshow the options and exit\n";
    if (lastOption == entries_.size()) out += helpItem;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.heading && e.help.starts_with("\n")) {
            endNotes();
            // Drops the leading line break and the colon that Section added, so "Audio" comes out
            // as AUDIO.
            std::string title = e.help.substr(1);
            if (title.ends_with(":")) title.pop_back();
            out += ".SH " + Roff(Upper(title)) + "\n";
            continue;
        }
        if (e.heading) {
            // Notes that follow one another share a single block, so it is opened just for the
            // first.
            if (!inNotes) out += ".PP\n.nf\n";
            inNotes = true;
            out += (e.help.empty() ? std::string() : Roff(e.help)) + "\n";
            continue;
        }
        endNotes();
        // .TP takes the next line as the tag and sets the help indented under it. Option names are
        // bold, and arguments and positionals italic.
        out += ".TP\n";
        if (e.positional)
            out += ".I " + Roff(e.argument) + "\n";
        else if (e.argument.empty())
            out += ".B " + Roff(e.name) + "\n";
        else
            out += ".BI \"" + Roff(e.name) + " \" \"" + Roff(e.argument) + "\"\n";
        // A help text of several lines keeps them: a break before each later one.
        std::string help = Roff(e.help);
        // Runs after Roff, so the dot of .br is not escaped. The inserted text is 5 characters
        // long; stepping over it keeps the search from finding its own line breaks without end.
        for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 5))
            help.replace(at, 1, "\n.br\n");
        out += help + "\n";
        if (i == lastOption) out += helpItem;
    }
    endNotes();
    if (!manual_.files.empty()) {
        out += ".SH FILES\n";
        for (const auto& [path, what] : manual_.files) out += ".TP\n.I " + Roff(path) + "\n" + Roff(what) + "\n";
    }
    return out;
}

// Does not end the program itself: it returns the exit code for the caller to use, 0 after help or
// the manual page and 2 after an error, or nothing when the program should go on.
std::optional<int> OptionTable::ParseOrExit(int argc, char** argv, std::string_view program) const {
    Result r = Parse(argc, argv);
    switch (r.kind) {
        case Result::Kind::Go: return std::nullopt;
        case Result::Kind::Help: std::fputs(Help().c_str(), stdout); return 0;
        case Result::Kind::Manual: std::fputs(ManualPage(program).c_str(), stdout); return 0;
        case Result::Kind::Error: break;
    }
    // A string_view need not end in a null character, so its length is passed along.
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), r.error.c_str());
    // An unknown option brings the whole help; other errors get a one-line hint, so that the
    // reason stays in view.
    if (r.unknownOption)
        std::fprintf(stderr, "\n%s", Help().c_str());
    else
        std::fprintf(stderr, "(%.*s --help lists the options)\n", static_cast<int>(program.size()), program.data());
    return 2;
}

}  // namespace engine
