#include "importer/SongImport.h"

#include "ImportParts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "composer/Composer.h"
#include "engine/audio/Baker.h"
#include "engine/audio/Bank.h"
#include "engine/core/PlainText.h"
#include "engine/core/SafeFile.h"
#include "engine/core/TextLines.h"
#include "engine/midi/MidiWriter.h"

namespace fs = std::filesystem;

namespace importer {

// A plain decimal with "." whatever the locale, without trailing zeros.
std::string Decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    // Six decimals are printed, so the stripping stops at the point at the latest: 22.500000
    // becomes 22.5, and 120.000000 becomes 120 once the bare point goes as well.
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

namespace {

constexpr int kPercussionChannel = 9;
// Both lists are indexed by difficulty in the order of ChartSet's charts: the lower-case words go
// into file names, the others into the definition's keys.
const char* const kDifficultyWords[3] = {"easy", "medium", "hard"};
const char* const kFieldWords[3] = {"Easy", "Medium", "Hard"};
// Hidden, so the song list never reads a half-written song.
constexpr const char* kTempPrefix = ".import-";

// Works in the manner of FNV-1a, a whole number at a time instead of a byte. It covers start tick,
// pitch and channel, so velocities and tempo do not change the colours or the sky chosen from it.
uint64_t FileHash(const engine::MidiFile& midi) {
    uint64_t h = 1469598103934665603ull;
    for (const engine::MidiNote& n : midi.Notes()) {
        for (uint64_t v : {n.startTick, uint64_t{n.pitch}, uint64_t{n.channel}}) h = (h ^ v) * 1099511628211ull;
    }
    return h;
}

// Six seconds of count-in as a whole number of beats at a tempo near the file's own.
struct CountIn {
    uint32_t beats;
    uint32_t microsPerBeat;
};

CountIn CountInFor(const engine::MidiFile& midi) {
    // The first tempo in the map counts as the opening one. A file without tempo gets the MIDI
    // default of 500000, 120 beats a minute.
    const double opening = midi.TempoMap().empty() ? 500000.0 : midi.TempoMap().front().microsPerQuarter;
    CountIn best{12, 500000};
    double bestDiff = 1e18;
    for (uint32_t beats : {4u, 5u, 6u, 8u, 10u, 12u, 15u, 16u, 20u, 24u}) {  // each divides 6 000 000
        // A file at 100 beats a minute has 600000 microseconds a beat and gets exactly 10 beats.
        // At 125 the closest is 12 beats of 500000. A tie keeps the smaller number of beats.
        const double diff = std::fabs(6e6 / beats - opening);
        if (diff < bestDiff) {
            bestDiff = diff;
            best = {beats, 6'000'000u / beats};
        }
    }
    return best;
}

// Where a file tick lands in the arrangement: after the count-in, on the file's own
// ticks; an SMPTE file is laid on a millisecond grid instead.
struct Timeline {
    // Held by reference, so the file must outlive the timeline.
    const engine::MidiFile& midi;
    int tpq;
    // The length of the count-in, in ticks of the arrangement.
    uint64_t shift;
    uint32_t At(uint64_t tick) const {
        const uint64_t t = midi.IsSmpte() ? shift + midi.TickToMicros(tick) / 1000 : shift + tick;
        // Tested while still 64 bits wide, because the narrowing below would silently wrap a
        // larger tick.
        if (t > engine::MidiWriter::kMaxTick) throw ImportError("its timing runs beyond what a song can hold");
        return static_cast<uint32_t>(t);
    }
};

Timeline TimelineFor(const engine::MidiFile& midi) {
    if (midi.IsSmpte()) return {midi, 480, 6000};
    return {midi, midi.TicksPerQuarter(),
            uint64_t{CountInFor(midi).beats} * static_cast<uint64_t>(midi.TicksPerQuarter())};
}

class Bar {
public:
    explicit Bar(std::FILE* out) : out_(out), tty_(out != nullptr && isatty(fileno(out))) {}
    void Step(int percent, const char* what) {
        if (!out_) return;
        constexpr int kWidth = 30;
        const int filled = percent * kWidth / 100;
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(kWidth - filled), '.');
        if (tty_) std::fprintf(out_, "\r\033[K");
        std::fprintf(out_, "import [%s] %3d%% %s%s", bar.c_str(), percent, what, tty_ && percent < 100 ? "" : "\n");
        std::fflush(out_);
        open_ = tty_ && percent < 100;
    }
    // A step before the file is known to make a song: shown on a terminal only, where
    // the bar is redrawn in place and wiped if the file is refused, so a refusal is the
    // one line of its reason wherever the output goes.
    void Tentative(int percent, const char* what) {
        if (tty_) Step(percent, what);
    }
    // An error follows on a line of its own; a bar still open is wiped.
    void Abandon() {
        if (open_) std::fprintf(out_, "\r\033[K");
        open_ = false;
    }

private:
    std::FILE* out_;
    bool tty_;
    bool open_ = false;
};

// Whether the import that named a folder after its process id may still be writing it:
// a live process (not one killed and waiting to be reaped) of this same program.
bool ImportRunning(long pid) {
    // A folder name without a number reads as 0. For kill, 0 and negative values mean groups of
    // processes rather than one.
    if (pid <= 0) return false;
    // Signal 0 only asks whether the process exists. A refusal for lack of rights still proves
    // that it does, so only ESRCH counts as gone.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc / "stat");
    std::string line;
    if (!std::getline(stat, line)) return true;  // no /proc to ask: keep it to be safe
    // The line reads like "4321 (name) Z ...", and the name may itself hold spaces or brackets.
    // The state letter therefore stands two places after the last bracket.
    const size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return false;
    std::error_code a, b;
    // Process ids are used again, so a live one may belong to another program. If either link
    // cannot be read, the folder is kept.
    const fs::path exe = fs::read_symlink(proc / "exe", a), self = fs::read_symlink("/proc/self/exe", b);
    return a || b || exe == self;
}

// Folders a killed import left behind: their process is gone.
void ClearStale(const fs::path& songsDir) {
    std::error_code ec;
    // A missing or unreadable songs folder sets ec and ends the loop without an error, as clearing
    // up is optional.
    for (fs::directory_iterator it(songsDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kTempPrefix, 0) != 0) continue;
        // Song ids hold dashes too, so the process id follows the last one: ".import-my-song-4321"
        // gives 4321.
        if (ImportRunning(std::strtol(name.substr(name.rfind('-') + 1).c_str(), nullptr, 10))) continue;
        std::error_code rm;
        // A failed delete has its own error code, so it neither ends the walk nor stops the
        // import.
        fs::remove_all(it->path(), rm);
    }
}

void Write(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    // An error here is not looked at: without the folder the write below fails, and that is what
    // gets reported.
    fs::create_directories(path.parent_path(), ec);
    std::string error;
    if (!engine::WriteFileSafely(path, bytes, &error)) throw ImportError(error);
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    Write(path, std::string(bytes.begin(), bytes.end()));
}

struct Rgb {
    double r, g, b;
};

// Takes the hue in degrees, not negative, with saturation and value from 0 to 1. Hues past 360
// wrap, which CardPng relies on when it adds to one. Hue 120 at full strength falls in sector 2
// with c = 1, x = 0 and m = 0: pure green.
Rgb Hsv(double h, double s, double v) {
    h = std::fmod(h, 360.0) / 60.0;
    const double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
    const int i = static_cast<int>(h);
    const Rgb k[6] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    return {k[i % 6].r + m, k[i % 6].g + m, k[i % 6].b + m};
}

std::string AlreadyImported(const ImportResult& r) {
    return "a song \"" + r.id + "\" is already imported (" + r.folder.string() +
           "); give this one another --name, or --force to replace it";
}

// The import's lock: a lock (flock) on the songs folder itself, so it leaves no file
// behind, held until the import is in place or has failed.
class ImportLock {
public:
    explicit ImportLock(const fs::path& songsDir) {
        fd_ = ::open(songsDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            throw ImportError("cannot open the songs folder " + songsDir.string() + ": " + std::strerror(errno));
        while (::flock(fd_, LOCK_EX) != 0)
            if (errno != EINTR) {
                const int err = errno;
                ::close(fd_);
                throw ImportError("cannot lock the songs folder " + songsDir.string() + ": " + std::strerror(err));
            }
    }
    ~ImportLock() { ::close(fd_); }  // closing lets go
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;

private:
    int fd_ = -1;
};

// What the imported songs of the folder hold, but the one of id `except` (which a
// forced import replaces): their names by id, and their save numbers. Read from the
// definitions this importer wrote ("songName = ...", "idSaveGame = ...").
struct InUse {
    std::map<std::string, std::string> names;
    std::set<int> saves;
};

InUse ReadImported(const fs::path& songsDir, const std::string& except) {
    InUse in;
    std::error_code ec;
    for (fs::directory_iterator it(songsDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = it->path().filename().string();
        if (id.empty() || id.front() == '.' || id == except) continue;
        std::ifstream file(it->path() / (id + ".song"));
        for (std::string line; std::getline(file, line);) {
            const size_t eq = line.find('=');
            if (eq == std::string::npos || line.front() == '#') continue;
            const std::string_view field = engine::text::Trim(std::string_view(line).substr(0, eq));
            const std::string_view value = engine::text::Trim(std::string_view(line).substr(eq + 1));
            if (field == "songName") in.names[id] = std::string(value);
            int save = 0;
            if (field == "idSaveGame" &&
                std::from_chars(value.data(), value.data() + value.size(), save).ec == std::errc())
                in.saves.insert(save);
        }
    }
    return in;
}

// The file's tempo and signature changes merged by tick, as the bank counts them: beats
// of the signature's own note value a minute (a 7/64 bar at 120 quarter notes a minute
// is seven beats at 1920).
struct MetrePoint {
    uint64_t tick;
    double bpm;
    int numerator, denominator;
    bool signed_;  // a signature starts here
};

std::vector<MetrePoint> MetreOf(const engine::MidiFile& midi) {
    std::vector<MetrePoint> points;
    double quarters = 120;
    int num = 4, den = 4;
    size_t ti = 0, si = 0;
    const auto& tempos = midi.TempoMap();
    const auto& sigs = midi.TimeSignatures();
    while (ti < tempos.size() || si < sigs.size()) {
        const uint64_t tick =
            std::min(ti < tempos.size() ? tempos[ti].tick : UINT64_MAX, si < sigs.size() ? sigs[si].tick : UINT64_MAX);
        bool signature = tick == 0;
        while (ti < tempos.size() && tempos[ti].tick == tick) quarters = tempos[ti++].Bpm();
        while (si < sigs.size() && sigs[si].tick == tick) {
            num = sigs[si].numerator;
            den = std::max<int>(1, sigs[si].denominator);
            signature = true;
            ++si;
        }
        points.push_back({tick, quarters * den / 4.0, num, den, signature});
    }
    return points;
}

// Why the file's metre cannot be a song's (empty when it can): a bar of no beats, or a
// tempo outside what a bank counts, in the signature's beats.
std::string MetreProblem(const ChartSet& set, const engine::MidiFile& midi) {
    if (midi.IsSmpte()) return "";
    for (const MetrePoint& p : MetreOf(midi)) {
        const double at = midi.TickToSeconds(p.tick);
        if (kCountIn + at >= set.SongDuration()) break;
        char where[32];
        std::snprintf(where, sizeof where, "%.1f", at);
        const std::string metre = std::to_string(p.numerator) + "/" + std::to_string(p.denominator);
        if (p.numerator < 1)
            return "its time signature of 0 beats to the bar at " + std::string(where) + " s cannot be counted";
        if (p.bpm < engine::kMinBankBpm || p.bpm > engine::kMaxBankBpm)
            return "its tempo at " + std::string(where) + " s is " + Decimal(p.bpm) + " beats of " + metre +
                   " a minute; a song counts " + Decimal(engine::kMinBankBpm) + " to " + Decimal(engine::kMaxBankBpm);
    }
    return "";
}

}  // namespace

std::string SongIdFor(const std::string& name) {
    // Accented Latin letters (UTF-8 C3 80 to C3 BF) keep their base letter: "Canção" is "cancao".
    static const char kLatin[] = "aaaaaaaceeeeiiii-nooooo-ouuuuy-saaaaaaaceeeeiiii-nooooo-ouuuuy-y";
    std::string id;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        char letter = 0;
        if (c < 128 && std::isalnum(c))
            letter = static_cast<char>(std::tolower(c));
        else if (c == 0xC3 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80)
            letter = kLatin[static_cast<unsigned char>(name[++i]) - 0x80];
        if (letter == 's' && c == 0xC3 && static_cast<unsigned char>(name[i]) == 0x9F) id.push_back('s');  // ß
        if (letter && letter != '-')
            id.push_back(letter);
        else if (!id.empty() && id.back() != '-')
            id.push_back('-');
    }
    while (!id.empty() && id.back() == '-') id.pop_back();
    if (id.size() > 48) id.resize(48);
    while (!id.empty() && id.back() == '-') id.pop_back();
    return id.empty() ? "song" : id;
}

// "my_song.mid" becomes "my song". The folder and the extension are dropped.
std::string SongNameFor(const fs::path& file) {
    std::string name = file.stem().string();
    std::replace(name.begin(), name.end(), '_', ' ');
    return name.empty() ? "Song" : name;
}

std::string DefinitionText(const ChartSet& set, const std::string& id, const std::string& name,
                           const std::string& artist, int save, bool dark, const char* from) {
    std::ostringstream o;
    o << "# " << name << ": written by velmora import from " << from << ". Import it again rather than edit this.\n";
    o << "songName = " << name << "\n";
    o << "artistName = " << artist << "\n";
    o << "totalNotesEasy = " << set.charts[0].noteMs.size() << "\n";
    o << "totalNotesMediun = " << set.charts[1].noteMs.size() << "\n";
    o << "totalNotesHard = " << set.charts[2].noteMs.size() << "\n";
    o << "easyVelocity = 20\nmediumVelocity = 22.5\nhardVelocity = 25\n";
    o << "songDuration = " << Decimal(set.SongDuration()) << "\n";
    o << "skyType = " << (dark ? "DARK" : "LIGHT") << "\n";
    o << "image = images/" << id << ".png\n";
    o << "musicRefEvent = event:/music/" << id << "\n";
    for (int d = 0; d < 3; ++d) {
        o << "midiFile" << kFieldWords[d] << " = " << id << "_" << kDifficultyWords[d] << ".mid\n";
        o << "midiFile" << kFieldWords[d] << "Obstacules = " << id << "_" << kDifficultyWords[d] << "_obstacles.mid\n";
    }
    for (int d = 0; d < 3; ++d)
        o << "idAchievement" << kFieldWords[d] << " = achievement_" << id << "_" << kDifficultyWords[d] << "\n";
    o << "idSaveGame = " << save << "\n";
    o << "isNotesOk = false\n";
    return o.str();
}

std::string BankText(const ChartSet& set, const engine::MidiFile& midi, const std::string& id,
                     const std::string& name) {
    std::ostringstream o;
    o << "# Music of " << name << ": written by velmora import.\n";
    o << "global melody = 1\n\n";
    o << "[event:/music/" << id << "]\n";
    o << "bus = bus/Master/Music\n";
    o << "length = " << Decimal(set.SongDuration()) << "\n";
    o << "tail = 2\nfadeout = 1.5\nparam intensity = 1\nparam melody = 1\n";
    for (const char* stem : {"base", "intensity", "melody"})
        o << "stem " << stem << " = arrangement " << id << " " << stem << "\n";
    o << "gain base = 1\ngain intensity = intensity\ngain melody = melody * global:melody\n";
    if (midi.IsSmpte()) {
        o << "tempo = 0 125 4/4\n";
    } else {
        const CountIn in = CountInFor(midi);
        o << "tempo = 0 " << Decimal(60e6 / in.microsPerBeat) << " 4/4\n";
        for (const MetrePoint& p : MetreOf(midi)) {
            const double at = kCountIn + midi.TickToSeconds(p.tick);
            if (at >= set.SongDuration()) break;
            o << "tempo = " << Decimal(at) << " " << Decimal(p.bpm)
              << (p.signed_ ? " " + std::to_string(p.numerator) + "/" + std::to_string(p.denominator) : "") << "\n";
        }
    }
    o << "marker = 6 Chart zero\n";
    return o.str();
}

std::vector<uint8_t> ArrangementBytes(const ChartSet& set, const engine::MidiFile& midi) {
    const Timeline line = TimelineFor(midi);
    engine::MidiWriter w(line.tpq);
    if (midi.IsSmpte()) {
        w.TempoMicros(0, 480000);  // a tick a millisecond
        w.TimeSignature(0, 4, 4);
    } else {
        w.TempoMicros(0, CountInFor(midi).microsPerBeat);
        w.TimeSignature(0, 4, 4);
        for (const engine::MidiTempo& t : midi.TempoMap()) w.TempoMicros(line.At(t.tick), t.microsPerQuarter);
        bool signed0 = false;
        for (const engine::MidiTimeSignature& s : midi.TimeSignatures()) {
            w.TimeSignature(line.At(s.tick), s.numerator, s.denominator);
            signed0 = signed0 || s.tick == 0;
        }
        if (!signed0) w.TimeSignature(line.At(0), 4, 4);
    }
    w.Marker(line.At(0), "Chart zero");

    // The count-in: a side stick on each beat, the first one louder.
    const int click = w.AddTrack("base count-in");
    const uint32_t beat = midi.IsSmpte() ? 500 : static_cast<uint32_t>(line.tpq);
    for (uint32_t b = 0; b * beat < line.shift; ++b)
        w.Note(click, b * beat, kPercussionChannel, 37, b == 0 ? 100 : 80, beat / 4);

    bool has[3] = {false, false, false};
    std::map<std::pair<int, int>, int> trackOf;
    for (const Part& p : set.parts) {
        const std::string label =
            p.name.empty() ? "track " + std::to_string(p.track + 1) + " channel " + std::to_string(p.channel + 1)
                           : p.name;
        const int t = w.AddTrack(std::string(StemWord(p.stem)) + " " + label);
        trackOf[{p.track, p.channel}] = t;
        has[static_cast<int>(p.stem)] = true;
    }
    // Every stem the bank names has a track, silent when the file gives it nothing.
    for (Stem s : {Stem::Melody, Stem::Base, Stem::Intensity})
        if (!has[static_cast<int>(s)]) w.AddTrack(std::string(StemWord(s)) + " (silent)");

    // Channel settings: a part's own track's, and those of tracks that hold no notes.
    std::set<int> noteTracks;
    for (const Part& p : set.parts) noteTracks.insert(p.track);
    for (const engine::MidiChannelEvent& e : midi.ChannelEvents()) {
        for (const Part& p : set.parts) {
            if (p.channel != e.channel || (e.track != p.track && noteTracks.count(e.track))) continue;
            const int t = trackOf[{p.track, p.channel}];
            const uint32_t at = line.At(e.tick);
            switch (e.kind) {
                case engine::MidiChannelEvent::Kind::ProgramChange: w.ProgramChange(t, at, e.channel, e.data1); break;
                case engine::MidiChannelEvent::Kind::ControlChange:
                    w.ControlChange(t, at, e.channel, e.data1, e.data2);
                    break;
                case engine::MidiChannelEvent::Kind::PitchBend: w.PitchBend(t, at, e.channel, e.bend); break;
                default: break;
            }
        }
    }
    for (const engine::MidiNote& n : midi.Notes()) {
        const uint32_t at = line.At(n.startTick);
        w.Note(trackOf[{n.track, n.channel}], at, n.channel, n.pitch, n.velocity, line.At(n.endTick) - at);
    }
    return w.Bytes();
}

std::vector<uint8_t> PaintCard(uint64_t hash, double first, double last, const std::vector<CardNote>& band,
                               const std::vector<CardNote>& tune) {
    constexpr int kSize = 256;
    const double hue = static_cast<double>(hash % 360);
    const Rgb top = Hsv(hue, 0.55, 0.5), bottom = Hsv(hue + 50, 0.65, 0.12), light = Hsv(hue + 180, 0.15, 1.0);
    const double span = std::max(1e-6, last - first);
    auto xOf = [&](double t) { return 12.0 + (kSize - 24.0) * (t - first) / span; };
    auto yOf = [](double pitch) { return kSize * 0.78 - (pitch - 36.0) * (kSize * 0.62) / 60.0; };

    std::vector<double> r(kSize * kSize), g(kSize * kSize), b(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double t = (y + 0.5) / kSize;
            const size_t i = static_cast<size_t>(y) * kSize + x;
            r[i] = top.r + (bottom.r - top.r) * t;
            g[i] = top.g + (bottom.g - top.g) * t;
            b[i] = top.b + (bottom.b - top.b) * t;
        }
    auto blend = [&](int x, int y, Rgb c, double a) {
        if (x < 0 || y < 0 || x >= kSize || y >= kSize || a <= 0) return;
        const size_t i = static_cast<size_t>(y) * kSize + x;
        a = std::min(1.0, a);
        r[i] += (c.r - r[i]) * a;
        g[i] += (c.g - g[i]) * a;
        b[i] += (c.b - b[i]) * a;
    };
    // The band, faintly, as a roll of its notes.
    for (const CardNote& n : band) {
        const int y = static_cast<int>(yOf(n.pitch));
        for (int x = static_cast<int>(xOf(n.start)); x <= static_cast<int>(xOf(n.end)); ++x) blend(x, y, light, 0.04);
    }
    // The tune's rise and fall as a glowing curve: its mean pitch in each of a few
    // stretches of the song, joined smoothly.
    constexpr int kStretches = 24;
    double sum[kStretches] = {}, count[kStretches] = {};
    for (const CardNote& n : tune) {
        const int k =
            std::clamp(static_cast<int>((xOf(n.start) - 12.0) / (kSize - 24.0) * kStretches), 0, kStretches - 1);
        sum[k] += yOf(n.pitch);
        count[k] += 1;
    }
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < kStretches; ++k)
        if (count[k] > 0) points.push_back({12.0 + (kSize - 24.0) * (k + 0.5) / kStretches, sum[k] / count[k]});
    for (size_t k = 0; k + 1 < points.size(); ++k) {
        const auto [x0, y0] = points[k];
        const auto [x1, y1] = points[k + 1];
        for (int x = static_cast<int>(x0); x <= static_cast<int>(x1); ++x) {
            const double t = (x - x0) / std::max(1.0, x1 - x0), ease = t * t * (3 - 2 * t);
            const double y = y0 + (y1 - y0) * ease;
            for (int dy = -14; dy <= 14; ++dy) {
                const double d = std::fabs(dy + (y - std::floor(y)));
                blend(x, static_cast<int>(std::floor(y)) + dy, light, d < 1.6 ? 0.9 : 0.22 * std::exp(-d * d / 30.0));
            }
        }
    }
    // Some notes of the tune a small spark on the curve's way.
    for (const CardNote& n : tune)
        if (n.spark) {
            const int x = static_cast<int>(xOf(n.start)), y = static_cast<int>(yOf(n.pitch));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) blend(x + dx, y + dy, light, dx == 0 && dy == 0 ? 0.7 : 0.25);
        }
    // A darker band along the bottom for the card's text.
    std::vector<uint8_t> pixels(kSize * kSize * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const size_t i = static_cast<size_t>(y) * kSize + x;
            const double p = (y + 0.5) / kSize, shade = p > 0.8 ? 1.0 - 0.5 * (p - 0.8) / 0.2 : 1.0;
            pixels[i * 3] = static_cast<uint8_t>(std::lround(std::clamp(r[i] * shade, 0.0, 1.0) * 255));
            pixels[i * 3 + 1] = static_cast<uint8_t>(std::lround(std::clamp(g[i] * shade, 0.0, 1.0) * 255));
            pixels[i * 3 + 2] = static_cast<uint8_t>(std::lround(std::clamp(b[i] * shade, 0.0, 1.0) * 255));
        }
    return composer::EncodePng(kSize, kSize, pixels);
}

std::vector<uint8_t> CardPng(const ChartSet& set, const engine::MidiFile& midi) {
    const Part& tunePart = set.parts[static_cast<size_t>(set.melody)];
    std::vector<CardNote> band, tune;
    for (const engine::MidiNote& n : midi.Notes()) {
        const CardNote c{n.StartSeconds(), n.EndSeconds(), static_cast<double>(n.pitch),
                         (n.startTick * 2654435761u >> 7) % 5 == 0};
        if (n.track == tunePart.track && n.channel == tunePart.channel)
            tune.push_back(c);
        else if (n.channel != kPercussionChannel)
            band.push_back(c);
    }
    // The picture spans the whole file, the percussion's notes included.
    double first = 1e300, last = 0;
    for (const engine::MidiNote& n : midi.Notes()) {
        first = std::min(first, n.StartSeconds());
        last = std::max(last, n.EndSeconds());
    }
    return PaintCard(FileHash(midi), first, last, band, tune);
}

ImportResult ImportSong(const ImportOptions& options) {
    const std::string file = options.file;
    auto fail = [&](const std::string& why) { return ImportError(file + ": " + why); };
    Bar bar(options.progress);
    ImportResult result;
    result.name = options.name.empty() ? SongNameFor(file) : options.name;
    if (result.name.find(':') != std::string::npos)
        throw fail("the name \"" + result.name + "\" holds a ':', which a song's name may not");
    // The name and the artist are shown in the game and written one a line: no line
    // break, control or byte that is not UTF-8 belongs in them.
    if (engine::text::Printable(result.name) != result.name)
        throw fail("the name \"" + engine::text::Printable(result.name) +
                   "\" holds a line break, a control character or a byte that is not UTF-8; give another --name");
    const std::string artist = options.artist.empty() ? "Unknown artist" : options.artist;
    if (engine::text::Printable(artist) != artist)
        throw fail("the artist \"" + engine::text::Printable(artist) +
                   "\" holds a line break, a control character or a byte that is not UTF-8");
    result.id = SongIdFor(result.name);
    const std::string key = engine::text::NameKey(result.name);
    if (key.empty()) throw fail("the name \"" + result.name + "\" has no letter or digit to tell it by");
    for (const std::string& shipped : options.reservedNames)
        if (engine::text::NameKey(shipped) == key)
            throw fail("a shipped song is called \"" + shipped + "\", which \"" + result.name +
                       "\" reads as whatever its spelling, spacing or case; give this one another --name");
    if (options.reservedIds.count(result.id))
        throw fail("a shipped song has the id \"" + result.id + "\"; give this one another --name");

    engine::MidiFile midi;
    Recording recording;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw fail(fs::exists(file, ec) ? "not a regular file" : "no such file");
    result.recording = !IsMidiFile(file);
    if (!result.recording && !midi.Load(file)) {
        std::string why = midi.Error().Message();
        if (why.rfind(file + ": ", 0) == 0) why = why.substr(file.size() + 2);
        throw fail(why);
    }
    try {
        if (result.recording) {
            recording = ReadRecording(file, [&](int percent, const char* what) { bar.Tentative(percent, what); });
            result.charts = recording.charts;
        } else {
            result.charts = ChartSong(midi, {options.melodyTrack});
        }
    } catch (const ImportError& e) {
        bar.Abandon();
        throw fail(e.what());
    }
    // Before anything is written: the bank must be able to count the file's beats.
    if (const std::string problem = MetreProblem(result.charts, midi); !problem.empty()) throw fail(problem);

    fs::create_directories(options.songsDir, ec);
    if (ec) throw fail("cannot make the songs folder " + options.songsDir.string() + ": " + ec.message());
    ClearStale(options.songsDir);
    result.folder = options.songsDir / result.id;
    // Said before the long work; asked again under the lock at the end.
    if (fs::exists(result.folder, ec) && !options.force) throw fail(AlreadyImported(result));

    // Everything goes into a hidden folder first, which becomes the song in one rename.
    const fs::path temp = options.songsDir / (std::string(kTempPrefix) + result.id + "-" + std::to_string(::getpid()));
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code e;
            if (!path.empty()) fs::remove_all(path, e);
        }
    } cleanup{temp};
    fs::remove_all(temp, ec);
    try {
        bar.Step(result.recording ? 40 : 10, "writing the charts");
        const std::string& id = result.id;
        const bool dark = ((result.recording ? recording.hash : FileHash(midi)) >> 9) & 1;
        for (int d = 0; d < 3; ++d) {
            const std::string base = id + "_" + kDifficultyWords[d];
            Write(temp / "midi" / (base + ".mid"), ChartMidiBytes(result.charts, d, false));
            Write(temp / "midi" / (base + "_obstacles.mid"), ChartMidiBytes(result.charts, d, true));
        }
        if (result.recording) {
            Write(temp / "audio" / (id + ".bank"), RecordingBankText(recording, id, result.name));
            bar.Step(45, "drawing the card");
            Write(temp / "images" / (id + ".png"), RecordingCardPng(recording));
            bar.Step(50, "levelling the audio and writing its stems");
            WriteRecordingStems(recording, temp / "stems" / "music" / id);
            result.facts = recording.facts;
        } else {
            bar.Step(30, "writing the arrangement");
            Write(temp / "arrangements" / (id + ".mid"), ArrangementBytes(result.charts, midi));
            Write(temp / "audio" / (id + ".bank"), BankText(result.charts, midi, id, result.name));
            bar.Step(35, "drawing the card");
            Write(temp / "images" / (id + ".png"), CardPng(result.charts, midi));
            if (options.bake) {
                bar.Step(40, "baking the stems");
                engine::BakeOptions bake;
                bake.bankDir = (temp / "audio").string();
                bake.arrangementDir = (temp / "arrangements").string();
                bake.stemDir = (temp / "stems").string();
                if (!options.soundfont.empty()) bake.soundfont = options.soundfont;
                bake.jobs = 3;
                bake.progress = nullptr;
                if (!options.baker) throw ImportError("there is no baker to render the stems with");
                if (!options.baker(bake)) throw ImportError("the stems could not be baked (the log says why)");
            }
        }
        bar.Step(95, "putting the song in place");
        // The songs folder is read, the save number chosen and the song moved into place
        // under one lock: imports at the same moment take turns here, so two never
        // take one save number, one name or one folder.
        ImportLock lock(options.songsDir);
        if (fs::exists(result.folder, ec) && !options.force) throw ImportError(AlreadyImported(result));
        const InUse inUse = ReadImported(options.songsDir, id);
        for (const auto& [other, otherName] : inUse.names)
            if (engine::text::NameKey(otherName) == key)
                throw ImportError("the imported song \"" + other + "\" is called \"" + otherName + "\", which \"" +
                                  result.name + "\" reads as; give this one another --name");
        for (result.save = 1; options.usedSaves.count(result.save) || inUse.saves.count(result.save); ++result.save) {}
        // The definition last: a folder without one is never read as a song.
        Write(temp / (id + ".song"), DefinitionText(result.charts, id, result.name, artist, result.save, dark,
                                                    result.recording ? "an audio file" : "a MIDI file"));
        std::string error;
        if (!engine::CommitTempFolder(temp, result.folder, options.force, &error)) throw ImportError(error);
    } catch (const ImportError& e) {
        bar.Abandon();
        throw fail(e.what());
    }
    cleanup.path.clear();
    bar.Step(100, "done");
    return result;
}

// Returns false, with the reason in error if the caller gave one, when there is no such song or it
// cannot be moved. Once the rename succeeds the result is true.
bool RemoveSong(const fs::path& songsDir, const std::string& id, std::string* error) {
    const fs::path folder = songsDir / id;
    std::error_code ec;
    // An id that SongIdFor would change, such as one with a slash or dots, is refused, so the path
    // stays a direct child of the songs folder. The definition file must be there too, so a folder
    // that is no song is left alone.
    if (id.empty() || id != SongIdFor(id) || !fs::is_regular_file(folder / (id + ".song"), ec)) {
        if (error) *error = "no imported song \"" + id + "\" in " + songsDir.string();
        return false;
    }
    // Out of the list in one rename, then gone.
    const fs::path aside = songsDir / (std::string(kTempPrefix) + id + "-" + std::to_string(::getpid()));
    // Makes room for the rename, which fails on a target folder that is not empty.
    fs::remove_all(aside, ec);
    fs::rename(folder, aside, ec);
    if (ec) {
        if (error) *error = "cannot remove " + folder.string() + ": " + ec.message();
        return false;
    }
    // An error here is ignored, as the song is already off the list. What remains has the hidden
    // prefix and this process's id, so a later ClearStale can take it once this process has ended.
    fs::remove_all(aside, ec);
    ClearStale(songsDir);
    return true;
}

}  // namespace importer
