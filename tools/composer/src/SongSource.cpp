/*
 * Turns the text of a song file into a checked SongSource, or throws a SourceError that says where
 * the text is wrong. Run takes the text line by line: fields before the first section header go to
 * Top, and later lines go to Notes or Chords for the section last opened. Each section keeps a
 * running tick per voice, so a voice may spread over several lines. Checks that need the whole
 * song, such as equal lengths and defined form sections, wait until the last line is read. Chord
 * symbols go through ParseChord everywhere, while ParsePitch reads a lone pitch name for other
 * callers.
 */
#include "composer/SongSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace composer {

// A line of 0 means the error belongs to no single line, so the text is "file: message" instead of
// "file:7: message". The base class is built before the members, so `file` is still whole there
// and is moved from only afterwards. The bare reason is kept separately in message_.
SourceError::SourceError(std::string file, int line, const std::string& message)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message),
      file_(std::move(file)),
      line_(line),
      message_(message) {}

namespace {

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Splits on any run of white space, so no word is empty and callers may read w[0] without a check.
// It also means that bar lines and phrase marks must stand apart from the notes.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Semitones above C. Only capitals count as letters, which leaves the small 'b' free to mean a
// flat.
int NoteLetter(char c) {
    switch (c) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return -1;
    }
}

// Reads "C#", "Bb", "E" at `pos`; returns the pitch class or -1.
int ReadPitchClass(const std::string& s, size_t& pos) {
    if (pos >= s.size()) return -1;
    int pc = NoteLetter(s[pos]);
    if (pc < 0) return -1;
    ++pos;
    // Accidentals add up, so a double sharp or double flat works. `pos` ends on the first
    // character that is neither, where the caller goes on with the octave or the chord quality.
    while (pos < s.size() && (s[pos] == '#' || s[pos] == 'b')) {
        pc += s[pos] == '#' ? 1 : -1;
        ++pos;
    }
    // The second modulo brings negative values back into 0..11: Cb is 0 - 1 = -1 and becomes 11,
    // while B# is 11 + 1 = 12 and becomes 0.
    return (pc % 12 + 12) % 12;
}

// Duration code at `pos`: w h q e s t, then an optional '.' and an optional '3'.
int64_t ReadDuration(const std::string& s, size_t& pos) {
    // Ticks at 480 to the quarter note. On success `pos` stands after the code, and it is up to
    // the caller to refuse anything left over.
    if (pos >= s.size()) return -1;
    int64_t d;
    switch (s[pos]) {
        case 'w': d = 1920; break;
        case 'h': d = 960; break;
        case 'q': d = 480; break;
        case 'e': d = 240; break;
        case 's': d = 120; break;
        case 't': d = 60; break;
        default: return -1;
    }
    ++pos;
    // The dot is read before the 3, so the order in the text matters. "q." is 720 and "q3" is 320,
    // the triplet quarter; "q.3" is 720 * 2 / 3 = 480. Even the shortest code divides evenly: "t."
    // is 90 and "t3" is 40.
    if (pos < s.size() && s[pos] == '.') {
        d = d * 3 / 2;
        ++pos;
    }
    if (pos < s.size() && s[pos] == '3') {
        d = d * 2 / 3;
        ++pos;
    }
    return d;
}

// The whole string must be the number: "12x", an empty string and a value too large for an int are
// all refused. from_chars skips no white space and takes no leading '+', so callers trim first.
bool ParseInt(const std::string& s, int& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool ParseDouble(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

// Holds the state of one parse. It serves a single text, since nothing here is reset between runs.
struct Parser {
    std::string file;
    SongSource song;
    // The section that note and chord lines now belong to; null until the first header. It points
    // into song.sections, a std::map, whose elements stay in place when later sections are added.
    Section* section = nullptr;
    // Each top field's line number, used both to refuse a second one and to find the required ones
    // that are missing.
    std::map<std::string, int> seenTop;
    bool sawMelody = false;
    std::vector<int> energy;  // the `energy` field, matched to the form once both are read
    // Also tells whether the field was given at all: lines count from 1, so 0 means it was not.
    int energyLine = 0;

    [[noreturn]] void Fail(int line, const std::string& message) const { throw SourceError(file, line, message); }

    // Melody or bass notes; appends to `out`, continuing the section's running tick.
    void Notes(const std::string& value, int line, std::vector<MelodyNote>& out, int64_t& tick, int& bars,
               int64_t& barStart) {
        // `tick`, `bars` and `barStart` are references into the section's Running entry, so the
        // next line of the same voice goes on where this one stops. A bar may therefore begin on
        // one line and end on the next.
        const int64_t barTicks = song.meter.BarTicks();
        for (const std::string& w : Words(value)) {
            if (w == "|") {
                if (tick == barStart) continue;  // a line opening with the bar line just closed
                // A bar is measured only when its bar line comes. A last bar left open is not
                // checked here; Run catches a wrong total by comparing it with the chords' length.
                if (tick - barStart != barTicks) {
                    Fail(line, "bar " + std::to_string(bars + 1) + " of [" + section->name + "] lasts " +
                                   std::to_string(tick - barStart) + " ticks; the meter wants " +
                                   std::to_string(barTicks));
                }
                ++bars;
                barStart = tick;
                continue;
            }
            if (w == ",") {
                // The mark goes on the last note written, even if rests or a line break came in
                // between, and takes no time itself.
                if (out.empty()) Fail(line, "a phrase mark ',' before any note");
                out.back().phraseEnd = true;
                continue;
            }
            size_t pos = 0;
            if (w[0] == 'r' || w[0] == '~') {
                pos = 1;
                const int64_t d = ReadDuration(w, pos);
                if (d <= 0 || pos != w.size()) Fail(line, "'" + w + "' is not a rest or tie (e.g. rq, ~e.)");
                if (w[0] == '~') {
                    // A tie lengthens the last note rather than adding one, so that note must end
                    // exactly at the current tick; a rest in between breaks the link. A bar line
                    // does not move the tick, so "C4h | ~h" holds over the bar.
                    if (out.empty() || out.back().tick + out.back().duration != tick)
                        Fail(line, "tie '" + w + "' follows no sounding note");
                    out.back().duration += d;
                }
                tick += d;
                continue;
            }
            // Gives -1 for a word that is no note. Otherwise it leaves `pos` at the first
            // character after the octave, where ReadDuration must begin, so this has to run before
            // the duration is read.
            const int pitch = [&] {
                size_t p = 0;
                const int pc = ReadPitchClass(w, p);
                if (pc < 0) return -1;
                size_t digits = p;
                while (digits < w.size() && std::isdigit(static_cast<unsigned char>(w[digits]))) ++digits;
                // At least one octave digit is required and at most two are taken, which keeps
                // std::stoi from throwing on a missing or huge number.
                if (digits == p || digits - p > 2) return -1;
                const int octave = std::stoi(w.substr(p, digits - p));
                // The letter carries the octave: Cb4 is B3 and B#3 is C4.
                const int letter = NoteLetter(w[0]);
                int accidental = 0;
                // The accidentals are counted again because ReadPitchClass wraps into 0..11 and
                // would lose the octave crossing. B#3 gives (3 + 1) * 12 + 11 + 1 = 60, and Cb4
                // gives 60 + 0 - 1 = 59.
                for (size_t i = 1; i < p; ++i) accidental += w[i] == '#' ? 1 : -1;
                pos = digits;
                return (octave + 1) * 12 + letter + accidental;
            }();
            if (pitch < 0 || pitch > 127) Fail(line, "'" + w + "' is not a note (e.g. C#5q, Bb3e.)");
            const int64_t d = ReadDuration(w, pos);
            if (d <= 0 || pos != w.size()) Fail(line, "'" + w + "' has no duration (w h q e s t, then . or 3)");
            out.push_back(MelodyNote{tick, d, pitch, false, line});
            tick += d;
        }
    }

    // How far one voice has come in one section, in ticks from the section's start. The maps below
    // are keyed by section name, and a missing entry starts at zero, so a voice that was never
    // written reads as length 0.
    struct Running {
        int64_t tick = 0;
        int bars = 0;
        int64_t barStart = 0;
    };
    std::map<std::string, Running> melodyRun, chordRun, bassRun;

    void Chords(const std::string& value, int line) {
        Running& r = chordRun[section->name];
        const int64_t barTicks = song.meter.BarTicks();
        std::vector<std::string> bar;
        // Closes one bar, sharing it equally among its words. In a bar of 1920 ticks, "Am . G7 ."
        // makes parts of 480, so Am and G7 last 960 each. Seven words would be refused, as 1920
        // does not divide by 7. An empty bar is skipped, which lets a line open or close with '|'.
        auto flush = [&]() {
            if (bar.empty()) return;
            const int64_t k = static_cast<int64_t>(bar.size());
            if (barTicks % k != 0) Fail(line, "a bar of " + std::to_string(k) + " chords does not divide the meter");
            const int64_t part = barTicks / k;
            for (size_t i = 0; i < bar.size(); ++i) {
                const std::string& c = bar[i];
                if (c == "." || c == "-") {
                    // The chord being held may come from an earlier bar or line. Since the first
                    // word of a section cannot be a hold, a section whose chord tick has moved has
                    // at least one chord; Run relies on that for the default ending.
                    if (section->chords.empty()) Fail(line, "'" + c + "' continues no chord");
                    section->chords.back().duration += part;
                } else {
                    Chord chord;
                    if (!ParseChord(c, chord)) Fail(line, "'" + c + "' is not a chord (e.g. Am, G7, D/F#)");
                    section->chords.push_back(ChordSpan{r.tick, part, chord, line});
                }
                r.tick += part;
            }
            ++r.bars;
            bar.clear();
        };
        for (const std::string& w : Words(value)) {
            if (w == "|") {
                flush();
                continue;
            }
            bar.push_back(w);
        }
        // The end of the line closes the bar too, so a bar of chords cannot run on to the next
        // line, unlike a bar of melody or bass.
        flush();
    }

    void Top(const std::string& key, const std::string& value, int line) {
        // The check comes before the value is looked at, so a repeated field fails even when both
        // values agree.
        if (seenTop.count(key))
            Fail(line, "'" + key + "' is given twice (first on line " + std::to_string(seenTop[key]) + ")");
        seenTop[key] = line;
        const std::vector<std::string> words = Words(value);
        if (key == "id") {
            if (value.empty() || !std::all_of(value.begin(), value.end(),
                                              [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
                Fail(line, "id must be lower-case letters and digits");
            song.id = value;
        } else if (key == "name") {
            if (value.empty() || value.find(':') != std::string::npos)
                Fail(line, "name must be non-empty and hold no ':'");
            song.name = value;
        } else if (key == "artist") {
            if (value.empty()) Fail(line, "artist is empty");
            song.artist = value;
        } else if (key == "sky") {
            if (value != "LIGHT" && value != "DARK") Fail(line, "sky is LIGHT or DARK");
            song.dark = value == "DARK";
        } else if (key == "save") {
            // ParseInt may write straight into the song because every failure throws and the
            // half-filled song is never returned.
            if (!ParseInt(value, song.save) || song.save < 1) Fail(line, "save is a whole number from 1");
        } else if (key == "velocities") {
            double v[3];
            if (words.size() != 3 || !ParseDouble(words[0], v[0]) || !ParseDouble(words[1], v[1]) ||
                !ParseDouble(words[2], v[2]))
                Fail(line, "velocities are three numbers (easy medium hard)");
            for (int i = 0; i < 3; ++i) song.velocities[i] = static_cast<float>(v[i]);
        } else if (key == "colors") {
            auto hex = [](const std::string& c) {
                return c.size() == 7 && c[0] == '#' && std::all_of(c.begin() + 1, c.end(), [](char x) {
                           return std::isxdigit(static_cast<unsigned char>(x));
                       });
            };
            if (words.size() != 2 || !hex(words[0]) || !hex(words[1]))
                Fail(line, "colors are two #rrggbb values (top bottom)");
            song.colorTop = words[0];
            song.colorBottom = words[1];
        } else if (key == "motif") {
            static const char* kMotifs[] = {"star", "moon", "sun", "wave", "leaf", "crown", "mountain", "anchor"};
            if (std::find_if(std::begin(kMotifs), std::end(kMotifs), [&](const char* m) { return value == m; }) ==
                std::end(kMotifs))
                Fail(line, "motif is one of star moon sun wave leaf crown mountain anchor");
            song.motif = value;
        } else if (key == "meter") {
            const size_t slash = value.find('/');
            int n = 0, d = 0;
            if (slash == std::string::npos || !ParseInt(value.substr(0, slash), n) ||
                !ParseInt(value.substr(slash + 1), d) || n < 1 || n > 12 || (d != 2 && d != 4 && d != 8))
                Fail(line, "meter is like 4/4, 3/4, 2/4, 6/8 or 3/8");
            // Set before any Notes or Chords call, as top fields are read only ahead of the first
            // section. The bar length is thus the same for the whole song.
            song.meter = Meter{n, d};
        } else if (key == "tempo") {
            song.tempoLine = line;
            // Without ".." the tempo is steady and both ends get the same value. With it each side
            // is trimmed, so "120 .. 180" reads like "120..180", and both ends must lie within 30
            // to 300.
            const size_t dots = value.find("..");
            double a = 0, b = 0;
            bool ok = dots == std::string::npos
                          ? ParseDouble(value, a) && (b = a, true)
                          : ParseDouble(Trim(value.substr(0, dots)), a) && ParseDouble(Trim(value.substr(dots + 2)), b);
            if (!ok || a < 30 || a > 300 || b < 30 || b > 300)
                Fail(line, "tempo is quarter notes per minute, 30 to 300, or a ramp like 120..180");
            song.tempoStart = a;
            song.tempoEnd = b;
        } else if (key == "style") {
            static const char* kStyles[] = {"rock", "march", "galop", "jig", "shanty", "waltz"};
            if (std::find_if(std::begin(kStyles), std::end(kStyles), [&](const char* m) { return value == m; }) ==
                std::end(kStyles))
                Fail(line, "style is one of rock march galop jig shanty waltz");
            song.style = value;
        } else if (key == "instruments") {
            song.instrumentsLine = line;
            // "lead 73 chords 0 bass 33 pad 48 arp 46", any subset.
            if (words.size() % 2 != 0) Fail(line, "instruments are pairs of a role and a General MIDI program");
            // An even number of words is already certain, so words[i + 1] exists. Roles left out
            // keep the values the song started with, and a role named twice takes the last
            // program.
            for (size_t i = 0; i < words.size(); i += 2) {
                int program = 0;
                if (!ParseInt(words[i + 1], program) || program < 0 || program > 127)
                    Fail(line, "program '" + words[i + 1] + "' is not 0..127");
                if (words[i] == "lead")
                    song.programs.lead = program;
                else if (words[i] == "chords")
                    song.programs.chords = program;
                else if (words[i] == "bass")
                    song.programs.bass = program;
                else if (words[i] == "pad")
                    song.programs.pad = program;
                else if (words[i] == "arp")
                    song.programs.arp = program;
                else
                    Fail(line, "role '" + words[i] + "' is not lead, chords, bass, pad or arp");
            }
        } else if (key == "levels") {
            // "lead 110 pad 100", any subset of the parts.
            if (words.size() % 2 != 0) Fail(line, "levels are pairs of a part and a volume 0..127");
            for (size_t i = 0; i < words.size(); i += 2) {
                int v = 0;
                if (!ParseInt(words[i + 1], v) || v < 0 || v > 127)
                    Fail(line, "volume '" + words[i + 1] + "' is not 0..127");
                Levels& l = song.levels;
                // Finds the field that the part's name stands for; null means an unknown name and
                // must fail before the write through `slot`.
                int* slot = words[i] == "lead"     ? &l.lead
                            : words[i] == "chords" ? &l.chords
                            : words[i] == "bass"   ? &l.bass
                            : words[i] == "pad"    ? &l.pad
                            : words[i] == "arp"    ? &l.arp
                            : words[i] == "drums"  ? &l.drums
                            : words[i] == "perc"   ? &l.perc
                                                   : nullptr;
                if (!slot) Fail(line, "part '" + words[i] + "' is not lead, chords, bass, pad, arp, drums or perc");
                *slot = v;
            }
        } else if (key == "ending") {
            for (const std::string& w : words) {
                Chord c;
                if (!ParseChord(w, c)) Fail(line, "'" + w + "' is not a chord");
                song.ending.push_back(c);
            }
        } else if (key == "form") {
            song.formLine = line;
            for (const std::string& w : words) {
                FormItem item;
                item.line = line;
                // "A^-3" is section A moved down by 3. Without a caret, substr(0, npos) takes the
                // whole word and the transpose is left alone. Whether the section exists is
                // checked at the end of Run, since sections come later in the text.
                const size_t caret = w.find('^');
                item.section = w.substr(0, caret);
                if (caret != std::string::npos &&
                    (!ParseInt(w.substr(caret + 1), item.transpose) || std::abs(item.transpose) > 12))
                    Fail(line, "'" + w + "': transpose with ^N, N from -12 to 12");
                song.form.push_back(item);
            }
        } else if (key == "energy") {
            // One level per form item, '.' where the form's shape should decide.
            energyLine = line;
            for (const std::string& w : words) {
                // -1 stands for '.', and is handed on to the form item as it is. The levels wait
                // in `energy` because this field may come before `form`.
                int level = -1;
                if (w != "." && (!ParseInt(w, level) || level < kQuiet || level > kPeak))
                    Fail(line, "energy '" + w + "' is not 0 (quiet), 1 (light), 2 (full), 3 (peak) or '.'");
                energy.push_back(level);
            }
        } else {
            Fail(line, "unknown field '" + key + "'");
        }
    }

    void Run(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        int line = 0;
        while (std::getline(in, raw)) {
            // Counted before blank lines and comments are dropped, so the numbers in messages
            // match the file.
            ++line;
            // A comment is a line opening with '#', or " # " to the line's end: C#5 and
            // #rrggbb are not comments.
            std::string s = Trim(raw);
            if (!s.empty() && s[0] == '#') continue;
            // The '#' needs white space before it and white space or the line's end after it.
            // "D/F#" and "#ff8800" therefore stay whole, while "Am | G # verse" is cut to "Am |
            // G".
            for (size_t i = 1; i < s.size(); ++i) {
                const bool spaceBefore = std::isspace(static_cast<unsigned char>(s[i - 1]));
                const bool spaceAfter = i + 1 == s.size() || std::isspace(static_cast<unsigned char>(s[i + 1]));
                if (s[i] == '#' && spaceBefore && spaceAfter) {
                    s = s.substr(0, i);
                    break;
                }
            }
            s = Trim(s);
            if (s.empty()) continue;
            if (s.front() == '[') {
                if (s.back() != ']' || s.size() < 3) Fail(line, "a section header is [name]");
                const std::string name = Trim(s.substr(1, s.size() - 2));
                if (song.sections.count(name)) Fail(line, "section [" + name + "] is defined twice");
                Section& sec = song.sections[name];
                sec.name = name;
                sec.line = line;
                section = &sec;
                continue;
            }
            // Splits at the first '=', so a value may contain more of them.
            const size_t eq = s.find('=');
            if (eq == std::string::npos) Fail(line, "expected 'field = value'");
            const std::string key = Trim(s.substr(0, eq));
            const std::string value = Trim(s.substr(eq + 1));
            // Once a header has been seen there is no way back to the top fields: a `tempo` line
            // below a section is refused as an unknown section line.
            if (!section) {
                Top(key, value, line);
                continue;
            }
            if (key == "melody") {
                Running& r = melodyRun[section->name];
                Notes(value, line, section->melody, r.tick, r.bars, r.barStart);
            } else if (key == "bass") {
                Running& r = bassRun[section->name];
                Notes(value, line, section->bass, r.tick, r.bars, r.barStart);
            } else if (key == "chords") {
                Chords(value, line);
            } else {
                Fail(line, "a section holds melody, chords and bass lines, not '" + key + "'");
            }
        }

        for (const char* required : {"id", "name", "artist", "sky", "save", "meter", "tempo", "style", "form"})
            if (!seenTop.count(required)) Fail(0, std::string("missing field '") + required + "'");

        const int64_t barTicks = song.meter.BarTicks();
        // The chords set a section's length. Melody and bass may be absent, but if written they
        // must last exactly as long, rests included. A mismatch is reported at the voice's last
        // note, or at the header when it has none.
        for (auto& [name, sec] : song.sections) {
            const Running& m = melodyRun[name];
            const Running& c = chordRun[name];
            const Running& b = bassRun[name];
            if (c.tick == 0) Fail(sec.line, "section [" + name + "] has no chords");
            if (c.tick % barTicks != 0) Fail(sec.line, "the chords of [" + name + "] do not fill whole bars");
            sec.bars = static_cast<int>(c.tick / barTicks);
            if (m.tick != 0 && m.tick != c.tick)
                Fail(sec.melody.empty() ? sec.line : sec.melody.back().line,
                     "the melody of [" + name + "] lasts " + std::to_string(m.tick / double(barTicks)) +
                         " bars, its chords " + std::to_string(sec.bars));
            if (b.tick != 0 && b.tick != c.tick)
                Fail(sec.bass.empty() ? sec.line : sec.bass.back().line,  // a bass of rests only has no note
                     "the bass of [" + name + "] does not last as long as its chords");
        }
        if (song.form.empty()) Fail(song.formLine, "the form is empty");
        for (const FormItem& item : song.form)
            if (!song.sections.count(item.section))
                Fail(item.line, "the form names [" + item.section + "], which is not defined");
        // Needs the complete form, so it runs after every line is read. An `energy` field with no
        // levels fails here as well, since the form is known not to be empty.
        if (energyLine != 0) {
            if (energy.size() != song.form.size())
                Fail(energyLine, "energy gives " + std::to_string(energy.size()) + " levels; the form has " +
                                     std::to_string(song.form.size()) + " items");
            for (size_t i = 0; i < energy.size(); ++i) song.form[i].energy = energy[i];
        }
        // With no `ending` given, the song closes on the last chord of the form's last section.
        // The checks above make this lookup sure to succeed: the section exists and has at least
        // one chord.
        if (song.ending.empty()) song.ending.push_back(song.sections.at(song.form.back().section).chords.back().chord);
    }
};

}  // namespace

// Gives a MIDI pitch from 0 to 127, or -1 for anything else. The octave goes through ParseInt, so
// unlike the notes of a melody it may be negative: "C-1" is 0, "C4" is 60 and "G9" is 127.
int ParsePitch(const std::string& text) {
    size_t p = 0;
    if (text.empty() || NoteLetter(text[0]) < 0) return -1;
    const int letter = NoteLetter(text[0]);
    p = 1;
    int accidental = 0;
    while (p < text.size() && (text[p] == '#' || text[p] == 'b')) accidental += text[p++] == '#' ? 1 : -1;
    int octave = 0;
    if (p >= text.size() || !ParseInt(text.substr(p), octave)) return -1;
    const int pitch = (octave + 1) * 12 + letter + accidental;
    return pitch >= 0 && pitch <= 127 ? pitch : -1;
}

// `out` is written only on success, so a refused symbol leaves the caller's chord as it was.
bool ParseChord(const std::string& text, Chord& out) {
    size_t pos = 0;
    const int root = ReadPitchClass(text, pos);
    if (root < 0) return false;
    std::string quality = text.substr(pos);
    int bass = root;
    // The bass is cut off before the quality is looked up. "D/F#" has root 2 and rest "/F#"; the
    // bass becomes 6 and the empty quality means a major chord. Without a slash the bass is the
    // root, and anything after the bass note, as in "C/Gm", is refused.
    const size_t slash = quality.find('/');
    if (slash != std::string::npos) {
        size_t bp = 0;
        const std::string b = quality.substr(slash + 1);
        bass = ReadPitchClass(b, bp);
        if (bass < 0 || bp != b.size()) return false;
        quality = quality.substr(0, slash);
    }
    // Semitones above the root, keyed by the exact spelling; a quality not listed here makes the
    // chord invalid.
    static const std::map<std::string, std::vector<int>> kQualities = {
        {"", {0, 4, 7}},         {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},   {"m7", {0, 3, 7, 10}},
        {"maj7", {0, 4, 7, 11}}, {"dim", {0, 3, 6}},      {"dim7", {0, 3, 6, 9}}, {"aug", {0, 4, 8}},
        {"sus4", {0, 5, 7}},     {"sus2", {0, 2, 7}},     {"6", {0, 4, 7, 9}},    {"m6", {0, 3, 7, 9}},
        {"5", {0, 7}},           {"m7b5", {0, 3, 6, 10}},
    };
    auto it = kQualities.find(quality);
    if (it == kQualities.end()) return false;
    out.root = root;
    out.bass = bass;
    out.intervals = it->second;
    out.text = text;
    return true;
}

SongSource ParseSongSource(const std::string& text, const std::string& file) {
    Parser p;
    p.file = file;
    p.song.file = file;
    p.Run(text);
    // The song is a member of the parser, so it would be copied without the move.
    return std::move(p.song);
}

SongSource LoadSongSource(const std::string& path) {
    // Read as raw bytes; a carriage return at a line's end is removed by the trimming in Run.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SourceError(path, 0, "cannot open the file");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ParseSongSource(ss.str(), path);
}

}  // namespace composer
