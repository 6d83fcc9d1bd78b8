// engine/core Options: one table of command-line options. Each option is declared
// once (its name, its argument, its help text and a setter), and both the parser and
// the --help text come from that declaration, so they cannot drift apart.
// Depends on the standard library and Platform (the version on manual pages).
//
// Declaring a table (the setter returns "" when it takes the value, or what is wrong
// with it; the table puts the option's name in front, so every refusal reads
// "--OPTION: what is wrong"):
//
//     engine::OptionTable table("velmora bake [options]");
//     table.Int("--jobs", "N", "render N events at once", jobs, 1, 256)
//          .Flag("--force", "bake every event, up to date or not", force)
//          .Value("--tint", "RGB", "the colour", [&](std::string_view v) { return ParseTint(v, tint); });
//     if (auto status = table.ParseOrExit(argc, argv, "velmora bake")) return *status;
//
// Values come as "--name VALUE" or "--name=VALUE"; the word after an option that takes
// a value is always its value ("--frames -1" gives --frames the value "-1"). "--help"
// and "-h" are understood by every table. A later repeat of an option wins.
//
// "--manual-page" prints the same table as a manual page (troff, for man): the
// package's pages are made from it at build time, so they say what --help says.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class OptionTable {
public:
    // "" when the value is taken, else what is wrong with it, such as
    // `takes 1 to 1000, not "0"` (without the option's name).
    using Setter = std::function<std::string(std::string_view value)>;

    // `usage` is the first line of --help, e.g. "velmora chart FILE.mid [options]".
    explicit OptionTable(std::string usage);

    // An option without a value.
    OptionTable& Flag(std::string name, std::string help, std::function<void()> set);
    OptionTable& Flag(std::string name, std::string help, bool& target, bool value = true);
    // An option with a value; `argument` names it in --help ("N", "DIR", "WxH").
    OptionTable& Value(std::string name, std::string argument, std::string help, Setter set);
    // The common kinds of value.
    OptionTable& Text(std::string name, std::string argument, std::string help, std::string& target,
                      bool allowEmpty = false);
    OptionTable& Int(std::string name, std::string argument, std::string help, int& target, long long lowest,
                     long long highest);
    // A number above `above` (a finite one).
    OptionTable& Number(std::string name, std::string argument, std::string help, float& target, float above);
    // One of `choices`, stored as given.
    OptionTable& Choice(std::string name, std::string help, std::string& target, std::vector<std::string> choices);
    // A word that is not an option (a file name). Several are taken in the order they
    // are declared; a word beyond the last is refused.
    OptionTable& Positional(std::string argument, std::string help, std::string& target);

    // A heading or a line of its own in --help, between the options declared around it.
    OptionTable& Section(std::string title);
    OptionTable& Note(std::string text);

    struct Result {
        enum class Kind { Go, Help, Manual, Error };
        Kind kind = Kind::Go;
        std::string error;           // for Error: "--fps: takes 1 to 1000, not \"0\"", "unknown option \"--x\""
        bool unknownOption = false;  // the error is a word no option of the table names
    };
    // argv[0] is the program or command name and is skipped.
    Result Parse(int argc, char** argv) const;
    // For hosts that share a command line with another reader: options this table does
    // not know stay in argv, in their order (argc shrinks; argv[0] stays).
    Result ParseKnown(int& argc, char** argv) const;

    std::string Help() const;
    // The manual page of `program` in `section`; `summary` is its one-line description
    // (NAME), `description` the paragraphs of DESCRIPTION (blank lines part them), and
    // `files`, when given, the FILES section as pairs of a path and what it holds.
    struct ManualText {
        std::string section = "6";
        std::string summary;
        std::string description;
        std::vector<std::pair<std::string, std::string>> files;
    };
    OptionTable& Manual(ManualText text);
    std::string ManualPage(std::string_view program) const;

    // Parse, then print --help (or --manual-page) to standard output, or "PROGRAM: ERROR"
    // to standard error (followed by the help for an unknown option, else by a pointer to
    // --help). Returns nothing when the program should go on, else its exit status: 0
    // after --help, 2 after an error.
    std::optional<int> ParseOrExit(int argc, char** argv, std::string_view program) const;

    // Shared by the setters: reads all of `text` as a whole number in [lowest, highest].
    static std::optional<long long> ReadInt(std::string_view text, long long lowest, long long highest);

private:
    struct Entry {
        std::string name;      // "--fps"; empty for a line of help text
        std::string argument;  // empty for a flag
        std::string help;
        Setter set;
        bool positional = false;
        bool heading = false;
    };
    const Entry* Find(std::string_view name) const;
    Result Run(int& argc, char** argv, bool keepUnknown) const;
    OptionTable& Add(Entry e);

    std::string usage_;
    std::vector<Entry> entries_;
    ManualText manual_;
};

}  // namespace engine
