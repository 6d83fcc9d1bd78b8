/*
 * Turns the text of bank files into a BankSet of checked events and global parameters, and derives
 * stem file paths and beat times from such data. LoadBanks walks one or more folders, sorts the
 * files it finds and hands each text to ParseBank, where a Parser goes line by line and appends
 * good events to the shared set. An event with an error is logged and left out while parsing goes
 * on. FinishBanks has to run once after the last bank, because gains may name globals declared in
 * a later file; until then their indexes are unresolved.
 */
#include "engine/audio/Bank.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/TextLines.h"

namespace engine {
namespace {

using engine::text::Trim;

// Locale-independent: banks are shared between machines.
bool ParseDouble(std::string_view s, double& out) {
    // Succeeds only if the whole trimmed text is one finite number, so "1.5x" and "inf" are
    // refused. Look at the result before using out: a failed call may already have written to it.
    s = Trim(s);
    if (s.empty()) return false;
    // from_chars-style parsing takes a leading '-' but not a leading '+', so the plus is dropped
    // here.
    if (s.front() == '+') s.remove_prefix(1);
    auto [ptr, ec] = engine::FromChars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(out);
}

// Same whole-text rule as ParseDouble, but without the step for '+': "+5" is refused, and so is
// "5.0", because parsing stops at the dot.
bool ParseInt(std::string_view s, int& out) {
    s = Trim(s);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Splits at runs of spaces and tabs and yields no empty words. The results are views into s, so
// they are valid only while the text behind s lives.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        // Trailing blanks leave j equal to i, and this test keeps them from adding an empty last
        // word.
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The empty check matters because all_of is true for an empty range.
bool IsName(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsNameChar); }

// Event paths become folders of the stem cache, so only plain segments are allowed:
// nothing that could climb out of the cache or name an absolute path.
bool IsEventPath(std::string_view path) {
    // Walks the path one segment at a time. "event:/music/boss" passes; "event:/", "event:/a//b"
    // and "event:/a/" fail on an empty segment, and "event:/a/../b" fails on "..". Dots inside a
    // longer segment, as in "v1.2", are fine.
    constexpr std::string_view prefix = "event:/";
    if (path.substr(0, prefix.size()) != prefix) return false;
    std::string_view rest = path.substr(prefix.size());
    if (rest.empty()) return false;
    while (true) {
        size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (char c : seg)
            if (!IsNameChar(c) && c != '.') return false;
        // With no further slash the segment just checked was the last one. For "a/" the loop goes
        // round once more with an empty rest and rejects it.
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

// Parses one bank text into a set that may already hold events and globals of other banks. It
// works as a small state machine: a header line closes the open event and opens the next, and the
// statements in between fill ev. It keeps a view of the file name and a reference to the set, so
// both must outlive it.
struct Parser {
    Parser(std::string_view file, BankSet& into) : fileName(file), set(into) {}

    std::string_view fileName;
    BankSet& set;
    int errors = 0;
    // Counts from 1, as Run raises it before looking at a line. EndEvent points it at the header
    // for a while.
    int lineNo = 0;

    bool inEvent = false;
    // Set by Error while an event is open. One bad statement is enough to drop the whole event,
    // yet the later lines are still parsed so that their errors get reported too.
    bool eventBad = false;
    // Needed beside ev.length because a missing length must be told apart from whatever default
    // the field has.
    bool sawLength = false;
    // The event being built. It reaches the set only through EndEvent, so a half-read event is not
    // visible there.
    EventDescription ev;

    // Logs, counts, and marks the open event as bad. It reads inEvent, ev.path and lineNo, so
    // these must be right before the call. Errors outside an event raise the count but drop no
    // event.
    void Error(std::string_view field, std::string_view what) {
        std::ostringstream msg;
        msg << "audio bank " << fileName << ":" << lineNo << ": ";
        if (inEvent) msg << "event " << ev.path << ": ";
        if (!field.empty()) msg << "field '" << field << "': ";
        msg << what;
        Log::Error(msg.str());
        ++errors;
        if (inEvent) eventBad = true;
    }

    // Resets the state of the previous event and fills in path, file and line before the checks,
    // since Error prints them. A bad or repeated path still opens an event: its statements need
    // somewhere to go, and EndEvent then discards it.
    void BeginEvent(std::string_view path) {
        inEvent = true;
        eventBad = false;
        sawLength = false;
        ev = EventDescription{};
        ev.path = std::string(path);
        ev.bankFile = std::string(fileName);
        ev.line = lineNo;
        if (!IsEventPath(path))
            Error("", "not a valid event path (event:/ then segments of letters, digits, '_', '-', '.')");
        else if (set.Find(path) != nullptr) {
            // Find sees only events already kept, so the first good definition wins, also across
            // files. One that was left out does not block a later one with the same path. The
            // pointer is used at once, before set.events can grow and move its elements.
            const EventDescription* other = set.Find(path);
            Error("", "defined again (first defined in " + other->bankFile + ":" + std::to_string(other->line) + ")");
        }
    }

    // Does the checks that need the complete event, then moves it into the set or drops it. Does
    // nothing when no event is open, so Run can call it before the first header and at the end of
    // the text.
    void EndEvent() {
        if (!inEvent) return;
        int savedLine = lineNo;
        // What is missing has no line of its own, so these errors point at the event's header. The
        // current line number is put back at the end.
        lineNo = ev.line;
        if (!eventBad) {
            if (!sawLength) Error("length", "missing (required)");
            if (ev.stems.empty()) Error("stem", "the event has no stem");
            // Default by path: "event:/music/boss" goes to bus/Master/Music, "event:/ui/click" to
            // bus/Master/Effects. The slash after music counts, so "event:/musicbox/a" is an
            // effect.
            if (ev.bus.empty())
                ev.bus = ev.path.rfind("event:/music/", 0) == 0 ? "bus/Master/Music" : "bus/Master/Effects";
            for (const StemDescription& stem : ev.stems) {
                if (stem.source == StemDescription::Source::Notes && stem.notes.empty())
                    Error("note", "stem '" + stem.name + "' has the source notes but no note lines");
            }
            // A tempo is optional, but once there is one it must cover the event from its start,
            // or the time before the first point would have no beats. The order of the points was
            // checked as they were read.
            if (!ev.tempo.empty() && ev.tempo.front().at != 0) Error("tempo", "the first tempo must be at 0");
        }
        // Tested again because the checks above may have set eventBad through Error.
        if (!eventBad) {
            // Markers may be written in any order. The stable sort keeps markers with the same
            // time in file order.
            std::stable_sort(ev.markers.begin(), ev.markers.end(),
                             [](const MarkerDescription& a, const MarkerDescription& b) { return a.at < b.at; });
            // Leaves ev moved-from; BeginEvent assigns a fresh one before it is filled again.
            set.events.push_back(std::move(ev));
        } else {
            // Logged directly and not through Error, so that the summary line does not add to the
            // error count.
            Log::Error("audio bank " + std::string(fileName) + ": event " + ev.path +
                       " left out because of the errors above");
        }
        lineNo = savedLine;
        inEvent = false;
    }

    // "intensity", "global:melody", "0.8", "intensity(0.3, 1)"
    bool ParseFactor(std::string_view text, GainFactor& f, std::string_view field) {
        // Tries the forms in a fixed order: optional mapping, plain number, global, event
        // parameter. Returns false after reporting an error, and f may then be partly filled.
        text = Trim(text);
        std::string_view head = text;
        bool mapped = false;
        size_t open = text.find('(');
        if (open != std::string_view::npos) {
            if (text.back() != ')') {
                Error(field, "expected ')' at the end of '" + std::string(text) + "'");
                return false;
            }
            // For "intensity(0.3, 1)" open is 9 and the size 17, so this takes 6 characters from
            // position 10: "0.3, 1". The ')' check above guarantees that the length cannot go
            // below zero.
            std::string_view inside = text.substr(open + 1, text.size() - open - 2);
            size_t comma = inside.find(',');
            double a = 0, b = 0;
            if (comma == std::string_view::npos || !ParseDouble(inside.substr(0, comma), a) ||
                !ParseDouble(inside.substr(comma + 1), b)) {
                Error(field, "expected '(a, b)' with two numbers in '" + std::string(text) + "'");
                return false;
            }
            f.a = static_cast<float>(a);
            f.b = static_cast<float>(b);
            head = Trim(text.substr(0, open));
            mapped = true;
        }
        double number = 0;
        // Plain numbers come before names. Since names may consist of digits, a parameter called
        // "5" is read as the constant 5 here, and only "5(0, 1)" reaches the parameter. A mapping
        // on a number is not treated as a constant.
        if (!mapped && ParseDouble(head, number)) {
            if (number < 0) {
                Error(field, "a gain must not be negative");
                return false;
            }
            f.kind = GainFactor::Kind::Constant;
            f.constant = static_cast<float>(number);
            return true;
        }
        constexpr std::string_view globalPrefix = "global:";
        if (head.substr(0, globalPrefix.size()) == globalPrefix) {
            std::string_view name = head.substr(globalPrefix.size());
            if (!IsName(name)) {
                Error(field, "bad global parameter name '" + std::string(name) + "'");
                return false;
            }
            f.kind = GainFactor::Kind::GlobalParam;
            f.name = std::string(name);
            return true;  // resolved by FinishBanks: it may be declared in another bank
        }
        // Looked up at once, so a param line must come before the gain that uses it. The stored
        // index stays right because params are only appended. An empty factor, as in "a * ", also
        // ends here as unknown.
        int index = ev.FindParam(head);
        if (index < 0) {
            Error(field, "unknown parameter '" + std::string(head) + "' (declare it with 'param " + std::string(head) +
                             " = ...')");
            return false;
        }
        f.kind = GainFactor::Kind::EventParam;
        f.index = index;
        f.name = std::string(head);
        return true;
    }

    // Handles one statement inside an event. The key is a field and, for some fields, a name:
    // "gain melody" gives field "gain" and arg "melody". Problems are reported through Error and
    // the statement has no further effect.
    void EventField(std::string_view key, std::string_view value) {
        std::vector<std::string_view> keyWords = Words(key);
        std::string_view field = keyWords.empty() ? key : keyWords[0];
        std::string_view arg = keyWords.size() > 1 ? keyWords[1] : std::string_view{};
        if (keyWords.size() > 2) {
            Error(field, "too many words before '='");
            return;
        }
        // Checks that a name is there exactly when the field wants one. Callers return on false,
        // the error being already reported.
        auto needsArg = [&](bool wanted) {
            if (wanted && arg.empty()) {
                Error(field, "expected a name after '" + std::string(field) + "'");
                return false;
            }
            if (!wanted && !arg.empty()) {
                Error(field, "takes no name");
                return false;
            }
            return true;
        };
        double number = 0;
        if (field == "bus") {
            if (!needsArg(false)) return;
            // Only a known bus path is stored, so an empty ev.bus in EndEvent means that no valid
            // bus was given.
            if (BusIndex(value) < 0)
                Error(field, "unknown bus '" + std::string(value) + "'");
            else
                ev.bus = std::string(value);
        } else if (field == "length" || field == "tail" || field == "fadeout") {
            if (!needsArg(false)) return;
            if (!ParseDouble(value, number)) {
                Error(field, "not a number: '" + std::string(value) + "'");
                return;
            }
            if (field == "length") {
                if (number <= 0 || number > 3600) {
                    Error(field, "must be above 0 and at most 3600 seconds");
                    return;
                }
                ev.length = number;
                sawLength = true;
            } else if (number < 0 || number > 60) {
                Error(field, "must be between 0 and 60 seconds");
            } else if (field == "tail") {
                ev.tail = number;
            } else {
                ev.fadeout = number;
            }
        } else if (field == "param") {
            if (!needsArg(true)) return;
            if (!IsName(arg)) {
                Error(field, "bad parameter name '" + std::string(arg) + "'");
            } else if (ev.FindParam(arg) >= 0) {
                Error(field, "parameter '" + std::string(arg) + "' declared twice");
            } else if (static_cast<int>(ev.params.size()) >= kMaxParamsPerEvent) {
                Error(field, "more than " + std::to_string(kMaxParamsPerEvent) + " parameters");
            } else if (!ParseDouble(value, number)) {
                Error(field, "not a number: '" + std::string(value) + "'");
            } else {
                // Start values are limited to 0 to 1 without an error: 1.7 is stored as 1.
                ev.params.push_back({std::string(arg), std::clamp(static_cast<float>(number), 0.0f, 1.0f)});
            }
        } else if (field == "stem") {
            if (!needsArg(true)) return;
            if (!IsName(arg)) {
                Error(field, "bad stem name '" + std::string(arg) + "'");
                return;
            }
            if (ev.FindStem(arg) >= 0) {
                Error(field, "stem '" + std::string(arg) + "' declared twice");
                return;
            }
            if (static_cast<int>(ev.stems.size()) >= kMaxStemsPerEvent) {
                Error(field, "more than " + std::to_string(kMaxStemsPerEvent) + " stems");
                return;
            }
            // Built aside and added only when its source is understood. A stem with a bad source
            // is therefore unknown to later gain and note lines, which then report errors as well.
            StemDescription stem;
            stem.name = std::string(arg);
            std::vector<std::string_view> w = Words(value);
            if (w.size() == 3 && w[0] == "arrangement") {
                if (!IsName(w[1]) || !IsName(w[2])) {
                    Error(field, "arrangement id and word must be letters, digits, '_' or '-'");
                    return;
                }
                stem.source = StemDescription::Source::Arrangement;
                stem.arrangementId = std::string(w[1]);
                stem.word = std::string(w[2]);
            } else if (w.size() == 1 && w[0] == "notes") {
                stem.source = StemDescription::Source::Notes;
            } else if (w.size() == 1 && w[0] == "decoded") {
                stem.source = StemDescription::Source::Decoded;
            } else {
                Error(field,
                      "expected 'arrangement <id> <word>', 'notes' or 'decoded', got '" + std::string(value) + "'");
                return;
            }
            ev.stems.push_back(std::move(stem));
        } else if (field == "gain") {
            if (!needsArg(true)) return;
            int s = ev.FindStem(arg);
            if (s < 0) {
                Error(field, "unknown stem '" + std::string(arg) + "' (declare the stem first)");
                return;
            }
            // Collects the product term by term: "0.8 * intensity" gives a constant and a
            // parameter factor. The list is assigned only after all terms parsed, and a second
            // gain line for the same stem replaces the first.
            std::vector<GainFactor> factors;
            std::string_view rest = value;
            while (true) {
                size_t star = rest.find('*');
                GainFactor f;
                if (!ParseFactor(rest.substr(0, star), f, field)) return;
                factors.push_back(std::move(f));
                // star is npos on the last term, where substr has already taken all of the rest.
                if (star == std::string_view::npos) break;
                rest.remove_prefix(star + 1);
            }
            ev.stems[s].gain = std::move(factors);
        } else if (field == "note") {
            if (!needsArg(true)) return;
            int s = ev.FindStem(arg);
            // The stem must have been declared above with the source notes; for other sources a
            // note line is an error.
            if (s < 0 || ev.stems[s].source != StemDescription::Source::Notes) {
                Error(field, "'" + std::string(arg) + "' is not a stem with the source notes");
                return;
            }
            std::vector<std::string_view> w = Words(value);
            SynthNote n;
            // The fifth word is checked apart because it may be "drums" in place of a number, as
            // in "0 0.5 36 100 drums".
            if (w.size() != 5 || !ParseDouble(w[0], n.start) || !ParseDouble(w[1], n.duration) ||
                !ParseInt(w[2], n.key) || !ParseInt(w[3], n.velocity)) {
                Error(field,
                      "expected '<start> <duration> <key> <velocity> <program>', got '" + std::string(value) + "'");
                return;
            }
            if (w[4] == "drums")
                n.drums = true;
            else if (!ParseInt(w[4], n.program) || n.program < 0 || n.program > 127) {
                Error(field, "program must be 0 to 127 or 'drums'");
                return;
            }
            if (n.start < 0 || n.duration <= 0 || n.key < 0 || n.key > 127 || n.velocity < 1 || n.velocity > 127) {
                Error(field, "start >= 0, duration > 0, key 0-127 and velocity 1-127 are required");
                return;
            }
            ev.stems[s].notes.push_back(n);
        } else if (field == "tempo") {
            if (!needsArg(false)) return;
            std::vector<std::string_view> w = Words(value);
            TempoPoint t;
            // A point without a signature keeps the one before it: after "0 120 3/4", the line "8
            // 90" is still in 3/4.
            if (!ev.tempo.empty()) {
                t.numerator = ev.tempo.back().numerator;
                t.denominator = ev.tempo.back().denominator;
            }
            if ((w.size() != 2 && w.size() != 3) || !ParseDouble(w[0], t.at) || !ParseDouble(w[1], t.bpm)) {
                Error(field, "expected '<at> <bpm> [<n>/<d>]', got '" + std::string(value) + "'");
                return;
            }
            if (w.size() == 3) {
                // The signature must be one word; "3 / 4" would make five words and fail the count
                // above.
                size_t slash = w[2].find('/');
                if (slash == std::string_view::npos || !ParseInt(w[2].substr(0, slash), t.numerator) ||
                    !ParseInt(w[2].substr(slash + 1), t.denominator) || t.numerator < 1 ||
                    t.numerator > kMaxBankNumerator || t.denominator < 1 || t.denominator > kMaxBankDenominator) {
                    Error(field, "bad time signature '" + std::string(w[2]) + "'");
                    return;
                }
            }
            if (t.at < 0 || t.bpm < kMinBankBpm || t.bpm > kMaxBankBpm) {
                Error(field, "time must be >= 0 and bpm between " + std::to_string(static_cast<int>(kMinBankBpm)) +
                                 " and " + std::to_string(static_cast<int>(kMaxBankBpm)));
                return;
            }
            // Strictly increasing, so two points at the same time are refused. ComputeBeats relies
            // on this order, as each point ends where the next begins.
            if (!ev.tempo.empty() && t.at <= ev.tempo.back().at) {
                Error(field, "tempo points must be in increasing time order");
                return;
            }
            ev.tempo.push_back(t);
        } else if (field == "marker") {
            if (!needsArg(false)) return;
            std::string_view v = Trim(value);
            // Split at the first blank only, not with Words, because a marker name may contain
            // spaces: "12.5 second chorus" is the marker "second chorus" at 12.5.
            size_t space = v.find_first_of(" \t");
            MarkerDescription m;
            if (space == std::string_view::npos || !ParseDouble(v.substr(0, space), m.at) || m.at < 0) {
                Error(field, "expected '<at> <name>', got '" + std::string(value) + "'");
                return;
            }
            m.name = std::string(Trim(v.substr(space)));
            ev.markers.push_back(std::move(m));
        } else {
            Error(field, "unknown field");
        }
    }

    // Handles statements before the first header of a bank. Globals belong to the whole set, so
    // each bank may declare the ones it uses.
    void BankField(std::string_view key, std::string_view value) {
        std::vector<std::string_view> w = Words(key);
        if (w.size() != 2 || w[0] != "global") {
            Error(w.empty() ? key : w[0],
                  "unknown bank-wide statement (only 'global <name> = <value>' may come before the first event)");
            return;
        }
        double number = 0;
        if (!IsName(w[1])) {
            Error("global", "bad parameter name '" + std::string(w[1]) + "'");
            return;
        }
        if (!ParseDouble(value, number)) {
            Error("global", "not a number: '" + std::string(value) + "'");
            return;
        }
        // Clamped before the comparison below, so banks that declare 1 and 1.5 agree, both being
        // stored as 1.
        float start = std::clamp(static_cast<float>(number), 0.0f, 1.0f);
        int existing = set.FindGlobal(w[1]);
        if (existing >= 0) {
            // Repeating a global with the same start value is allowed and adds nothing; a
            // different value is an error and the first one stays.
            if (set.globals[existing].start != start)
                Error("global", "'" + std::string(w[1]) + "' already declared with another start value");
            return;
        }
        if (static_cast<int>(set.globals.size()) >= kMaxGlobalParams) {
            Error("global", "more than " + std::to_string(kMaxGlobalParams) + " global parameters");
            return;
        }
        set.globals.push_back({std::string(w[1]), start});
    }

    // Cuts the text into lines, strips comments and blanks, and sends each statement to the open
    // event or to the bank.
    void Run(std::string_view text) {
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            // After the last line pos goes one past the size, which ends the loop even if the text
            // has no final newline.
            pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
            ++lineNo;
            // A '#' starts a comment anywhere in a line, so no value or marker name can contain
            // one.
            size_t hash = line.find('#');
            if (hash != std::string_view::npos) line = line.substr(0, hash);
            line = Trim(line);
            if (line.empty()) continue;
            if (line.front() == '[') {
                EndEvent();
                if (line.back() != ']') {
                    inEvent = false;
                    Error("", "an event header must end with ']'");
                    // Statements until the next header would otherwise land in the previous event.
                    BeginEvent("event:/<bad header>");
                    eventBad = true;
                    continue;
                }
                BeginEvent(Trim(line.substr(1, line.size() - 2)));
                continue;
            }
            // The first '=' splits the line; later ones stay in the value.
            size_t eq = line.find('=');
            if (eq == std::string_view::npos) {
                Error("", "expected 'field = value'");
                continue;
            }
            std::string_view key = Trim(line.substr(0, eq));
            std::string_view value = Trim(line.substr(eq + 1));
            if (inEvent) {
                // Keeps the statements without comments, blank lines and outer spaces, so edits to
                // those leave the text unchanged.
                ev.text.append(line);
                ev.text.push_back('\n');
                EventField(key, value);
            } else {
                BankField(key, value);
            }
        }
        // The last event has no header after it to close it.
        EndEvent();
    }
};

}  // namespace

std::int64_t EventDescription::TotalFrames() const {
    // Rounds to the nearest frame; a plain cast would lose one whenever the product lands just
    // below a whole number.
    return static_cast<std::int64_t>(std::llround(TotalSeconds() * kStemSampleRate));
}

int EventDescription::FindParam(std::string_view name) const {
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].name == name) return static_cast<int>(i);
    return -1;
}

int EventDescription::FindStem(std::string_view name) const {
    for (size_t i = 0; i < stems.size(); ++i)
        if (stems[i].name == name) return static_cast<int>(i);
    return -1;
}

// The pointer goes into events and is invalid once that vector grows or is replaced, as
// FinishBanks does.
const EventDescription* BankSet::Find(std::string_view path) const {
    for (const EventDescription& e : events)
        if (e.path == path) return &e;
    return nullptr;
}

int BankSet::FindGlobal(std::string_view name) const {
    for (size_t i = 0; i < globals.size(); ++i)
        if (globals[i].name == name) return static_cast<int>(i);
    return -1;
}

// Returns the errors of this text alone, while set.errors adds up over all banks. Gains that use
// globals are not ready until FinishBanks.
int ParseBank(std::string_view text, std::string_view fileName, BankSet& set) {
    Parser p(fileName, set);
    p.Run(text);
    set.errors += p.errors;
    return p.errors;
}

// Resolves the names of globals to indexes and drops events that use an unknown one, keeping the
// others in order. It goes on after a failure so that each unknown name is logged, but counts one
// error per event: three bad names in one event add 1.
int FinishBanks(BankSet& set) {
    int errors = 0;
    std::vector<EventDescription> kept;
    kept.reserve(set.events.size());
    for (EventDescription& ev : set.events) {
        bool ok = true;
        for (StemDescription& stem : ev.stems) {
            for (GainFactor& f : stem.gain) {
                if (f.kind != GainFactor::Kind::GlobalParam) continue;
                f.index = set.FindGlobal(f.name);
                if (f.index < 0) {
                    Log::Error("audio bank " + ev.bankFile + ": event " + ev.path +
                               ": field 'gain': unknown global parameter '" + f.name + "' (declare it with 'global " +
                               f.name + " = ...' in any bank)");
                    ok = false;
                }
            }
        }
        if (ok)
            kept.push_back(std::move(ev));
        else
            ++errors;
    }
    set.events = std::move(kept);
    set.errors += errors;
    return errors;
}

namespace {

// Reads the banks of one folder into `set`, their events' stems in `stemDir` ("" for
// the stem cache). False when the folder cannot be read.
bool ReadBankFolder(const std::string& dir, const std::string& stemDir, BankSet& set) {
    namespace fs = std::filesystem;
    // The error_code overloads report through ec instead of throwing, so an unreadable folder does
    // not end the load.
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".bank" && it->is_regular_file(ec)) files.push_back(it->path());
    }
    // If the walk breaks off midway, the files found so far are still loaded. A readable folder
    // without banks is no failure.
    if (ec && files.empty()) {
        Log::Warning("audio: cannot read the bank folder " + dir + ": " + ec.message());
        return false;
    }
    // The order of directory iteration is unspecified. Sorting makes the order of globals and the
    // winner among repeated events the same from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Tests the input stream, not text: copying an empty file sets the fail bit on text alone,
        // so an empty bank is accepted.
        if (!in) {
            Log::Error("audio bank " + file.string() + ": cannot be read");
            ++set.errors;
            continue;
        }
        set.files.push_back(file.string());
        const size_t before = set.events.size();
        ParseBank(text.str(), file.string(), set);
        // ParseBank only appends, so the events from before onwards are the ones of this file.
        for (size_t i = before; i < set.events.size(); ++i) set.events[i].stemDir = stemDir;
    }
    return true;
}

}  // namespace

BankSet LoadBanks(const std::string& dir) {
    BankSet set;
    if (!ReadBankFolder(dir, "", set)) return set;
    FinishBanks(set);
    return set;
}

BankSet LoadBanks(const std::string& dir, const std::vector<BankFolder>& more) {
    BankSet set;
    // The result is ignored on purpose of the loop below: the further folders are read even if
    // this one cannot be. Being read first, its events win over repeated ones in the others.
    ReadBankFolder(dir, "", set);
    for (const BankFolder& f : more) ReadBankFolder(f.bankDir, f.stemDir, set);
    // Once, after all folders, so an event may use a global declared in another folder.
    FinishBanks(set);
    return set;
}

// The event's own stemDir takes precedence over the argument. With "cache", "event:/music/boss"
// and stem "drums" the result is "cache/music/boss/drums.wav". The path must start with "event:/",
// as the parser ensures; a shorter string would make substr throw.
std::string StemFilePath(const std::string& stemDir, const EventDescription& event, const StemDescription& stem) {
    std::string rel = event.path.substr(std::string_view("event:/").size());
    std::string out = event.stemDir.empty() ? stemDir : event.stemDir;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    return out + rel + "/" + stem.name + ".wav";
}

int BusIndex(std::string_view path) {
    for (int i = 0; i < 3; ++i)
        if (path == kBusPaths[i]) return i;
    return -1;
}

// Lists the beats before endSeconds with their bar and beat, both counted from 1. The points must
// be in increasing order and their bpm above 0, since a negative step would never reach the end.
// An empty tempo gives no beats.
std::vector<BeatInfo> ComputeBeats(const std::vector<TempoPoint>& tempo, double endSeconds) {
    std::vector<BeatInfo> beats;
    int bar = 0;
    int beatInBar = 0;
    int numerator = 4;
    for (size_t i = 0; i < tempo.size(); ++i) {
        const TempoPoint& t = tempo[i];
        double until = i + 1 < tempo.size() ? tempo[i + 1].at : endSeconds;
        // Points at or after endSeconds yield nothing, because the first beat is already past the
        // limit.
        until = std::min(until, endSeconds);
        // A new signature starts a new bar; a tempo change alone keeps counting the bar.
        if (i == 0 || t.numerator != numerator || t.denominator != tempo[i - 1].denominator) {
            numerator = t.numerator;
            beatInBar = 0;
        }
        double step = 60.0 / t.bpm;
        for (int k = 0;; ++k) {
            // Multiplied from the start of the point rather than summed up, so rounding errors do
            // not grow with k.
            double at = t.at + k * step;
            // The small margin stops a beat that rounding puts just before the next point from
            // being listed twice, once here and once as that point's first beat.
            if (at >= until - 1e-9) break;
            if (beatInBar == 0) ++bar;
            beats.push_back({at, bar, beatInBar + 1, static_cast<float>(t.bpm), t.numerator, t.denominator});
            beatInBar = (beatInBar + 1) % numerator;
        }
    }
    return beats;
}

}  // namespace engine
