// The baker (Baker.h): FluidSynth opened when first needed, the events a stem plays,
// then the bake in three stages.
//
// Sections:
//   FluidSynth       the library's functions, opened at the first bake
//   synth events     what a stem plays, from an arrangement's tracks or a note line
//   the stages       plan (fingerprints, what is up to date), render (a stem on a synth of
//                    its own), finish (the event levelled, its stamp written); the workers
//   Bake             the stages in order, and the report
#include "engine/audio/Baker.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/audio/Bank.h"
#include "engine/audio/Loudness.h"
#include "engine/audio/Wav.h"
#include "engine/core/Log.h"
#include "engine/core/SafeFile.h"
#include "engine/midi/MidiFile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Raise when rendering changes in a way the inputs do not show (gain, reverb, format).
constexpr int kBakeVersion = 3;  // 2: music stems levelled to one loudness; 3: and limited
// Upper limit of one write by the synth; it also sizes the buffer in Synth::Render, so a long
// silence or a held note never needs more memory than this.
constexpr int kBlockFrames = 4096;
// Does not enter the fingerprint by itself: after changing it, raise the version above, or events
// already baked keep the old level.
constexpr double kSynthGain = 0.5;

// FNV-1a, 64 bits: enough to tell whether inputs changed, not a security measure.
struct Fingerprint {
    std::uint64_t h = 1469598103934665603ULL;
    void Add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ULL;
        }
    }
    // The zero byte after each string marks where it ends, so that "ab" then "c" does not hash
    // like "a" then "bc".
    void Add(const std::string& s) {
        Add(s.data(), s.size());
        Add("\0", 1);
    }
    // Zero-padded to 16 digits, so stamps have a fixed length and can be compared as text; the
    // buffer's 17th byte is for the terminator.
    std::string Hex() const {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }
};

// Reads in binary, since the bytes are hashed and compared exactly. If the file cannot be opened,
// out keeps its old value; an empty file succeeds with an empty string.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

std::string FirstWordLower(const std::string& name) {
    std::string word;
    for (char c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (word.empty()) continue;
            break;
        }
        word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return word;
}

// ---- FluidSynth -----------------------------------------------------------------------

// FluidSynth is opened when a bake first needs it rather than linked: with the sixty
// libraries it brings (GLib, PulseAudio, JACK, the codecs of libsndfile), every start of
// the game, headless runs included, spent ~12 ms in the dynamic loader for a library
// only `bake` and `import` use. Its header gives the functions' types.
#define VELMORA_FLUID_FUNCTIONS(X)  \
    X(new_fluid_settings)           \
    X(delete_fluid_settings)        \
    X(fluid_settings_setnum)        \
    X(fluid_settings_setint)        \
    X(new_fluid_synth)              \
    X(delete_fluid_synth)           \
    X(fluid_synth_sfload)           \
    X(fluid_synth_system_reset)     \
    X(fluid_synth_write_float)      \
    X(fluid_synth_noteon)           \
    X(fluid_synth_noteoff)          \
    X(fluid_synth_program_change)   \
    X(fluid_synth_all_notes_off)    \
    X(fluid_synth_cc)               \
    X(fluid_synth_pitch_bend)       \
    X(fluid_synth_channel_pressure) \
    X(fluid_synth_key_pressure)     \
    X(fluid_synth_bank_select)      \
    X(fluid_set_log_function)

struct FluidSynthApi {
#define VELMORA_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_FLUID_FUNCTIONS(VELMORA_FLUID_POINTER)
#undef VELMORA_FLUID_POINTER
    std::string error;  // why it could not be opened; empty once it is

    FluidSynthApi() {
        void* lib = nullptr;
        for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so"})
            if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        if (!lib) {
            const char* why = dlerror();
            error = std::string("FluidSynth (libfluidsynth.so.3, of the package libfluidsynth3) cannot be opened: ") +
                    (why ? why : "not found");
            return;
        }
#define VELMORA_FLUID_RESOLVE(fn)                                                    \
    if (error.empty() && !(fn = reinterpret_cast<decltype(&::fn)>(dlsym(lib, #fn)))) \
        error = std::string("FluidSynth has no ") + #fn + " (a version older than 2.0?)";
        VELMORA_FLUID_FUNCTIONS(VELMORA_FLUID_RESOLVE)
#undef VELMORA_FLUID_RESOLVE
    }
};

// Opened once, by the first caller; never closed (its threads and caches outlive bakes).
const FluidSynthApi& Fluid() {
    static const FluidSynthApi api;
    return api;
}

// ---- synth events ----------------------------------------------------------------------

// One thing the synth does at one moment of a stem.
struct SynthEvent {
    double at = 0;
    int order = 0;  // at one moment: note-offs, then controls, then note-ons
    enum Kind : std::uint8_t {
        NoteOff,
        Program,
        Control,
        Bend,
        Pressure,
        KeyPressure,
        BankSelect,
        NoteOn
    } kind = NoteOn;
    int channel = 0;
    // What a and b hold depends on kind: key and velocity for notes, controller and value for
    // Control, program in a for Program, the 14-bit bend in a for Bend, bank and program for
    // BankSelect.
    int a = 0;
    int b = 0;
};

// The event pointer refers into the BankSet that Bake holds, so a job must not outlive it; stem is
// an index into that event's stems.
struct StemJob {
    const EventDescription* event = nullptr;
    int stem = 0;
    std::string output;
};

class Synth {
public:
    explicit Synth(const std::string& soundfont) {
        settings_ = Fluid().new_fluid_settings();
        Fluid().fluid_settings_setnum(settings_, "synth.sample-rate", kStemSampleRate);
        Fluid().fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
        Fluid().fluid_settings_setint(settings_, "synth.polyphony", 256);
        Fluid().fluid_settings_setint(settings_, "synth.reverb.active", 1);
        Fluid().fluid_settings_setint(settings_, "synth.chorus.active", 1);
        Fluid().fluid_settings_setint(settings_, "synth.threadsafe-api", 0);
        synth_ = Fluid().new_fluid_synth(settings_);
        if (synth_ != nullptr) font_ = Fluid().fluid_synth_sfload(synth_, soundfont.c_str(), 1);
    }
    ~Synth() {
        if (synth_ != nullptr) Fluid().delete_fluid_synth(synth_);
        if (settings_ != nullptr) Fluid().delete_fluid_settings(settings_);
    }
    bool Ok() const { return synth_ != nullptr && font_ != FLUID_FAILED; }

    // Renders `frames` frames of the events (sorted) into `writer`.
    bool Render(const std::vector<SynthEvent>& events, std::int64_t frames, WavWriter& writer, std::string* error) {
        return Render(events, frames, [&](const float* block, int n) { return writer.Write(block, n, error); });
    }
    // The same into `sink(block, frames)`, which returns false to stop.
    template <typename Sink>
    bool Render(const std::vector<SynthEvent>& events, std::int64_t frames, Sink&& sink) {
        Fluid().fluid_synth_system_reset(synth_);
        std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * 2);
        std::int64_t at = 0;
        std::size_t next = 0;
        while (at < frames) {
            while (next < events.size() && std::llround(events[next].at * kStemSampleRate) <= at) Apply(events[next++]);
            std::int64_t until = frames;
            if (next < events.size())
                until = std::min<std::int64_t>(until, std::llround(events[next].at * kStemSampleRate));
            until = std::min<std::int64_t>(until, at + kBlockFrames);
            int n = static_cast<int>(until - at);
            if (n <= 0) continue;
            Fluid().fluid_synth_write_float(synth_, n, block.data(), 0, 2, block.data(), 1, 2);
            if (!sink(block.data(), n)) return false;
            at = until;
        }
        return true;
    }

private:
    void Apply(const SynthEvent& e) {
        switch (e.kind) {
            case SynthEvent::NoteOn: Fluid().fluid_synth_noteon(synth_, e.channel, e.a, e.b); break;
            case SynthEvent::NoteOff: Fluid().fluid_synth_noteoff(synth_, e.channel, e.a); break;
            case SynthEvent::Program: Fluid().fluid_synth_program_change(synth_, e.channel, e.a); break;
            case SynthEvent::Control:
                if (e.a == 123 || e.a == 120)
                    Fluid().fluid_synth_all_notes_off(synth_, e.channel);
                else
                    Fluid().fluid_synth_cc(synth_, e.channel, e.a, e.b);
                break;
            case SynthEvent::Bend: Fluid().fluid_synth_pitch_bend(synth_, e.channel, e.a); break;
            case SynthEvent::Pressure: Fluid().fluid_synth_channel_pressure(synth_, e.channel, e.a); break;
            case SynthEvent::KeyPressure: Fluid().fluid_synth_key_pressure(synth_, e.channel, e.a, e.b); break;
            case SynthEvent::BankSelect:
                Fluid().fluid_synth_bank_select(synth_, e.channel, e.a);
                Fluid().fluid_synth_program_change(synth_, e.channel, e.b);
                break;
        }
    }

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int font_ = FLUID_FAILED;
};

// The sort is stable because events of equal time and order must keep the order they were added
// in: a bank controller followed by a program change at the same moment means something else when
// swapped.
void SortEvents(std::vector<SynthEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const SynthEvent& x, const SynthEvent& y) {
        if (x.at != y.at) return x.at < y.at;
        return x.order < y.order;
    });
}

// Everything still sounding at the event's length is released there; the tail rings on.
void ReleaseAt(std::vector<SynthEvent>& events, double length) {
    // A note or control that starts at the length or later is dropped, while note-offs stay so
    // that notes already sounding still end. With a length of 10, a note from 9.5 to 11 keeps its
    // start and ends at 10; a note-on at exactly 10 goes.
    std::erase_if(events, [length](const SynthEvent& e) { return e.at >= length && e.kind != SynthEvent::NoteOff; });
    for (SynthEvent& e : events)
        if (e.kind == SynthEvent::NoteOff && e.at > length) e.at = length;
    // Ends whatever is still held on any of the 16 channels, even without a note-off of its own.
    // These are appended out of place, hence the sort afterwards.
    for (int ch = 0; ch < 16; ++ch) events.push_back({length, 0, SynthEvent::Control, ch, 123, 0});
    SortEvents(events);
}

// The events of the tracks whose name begins with `word` ("": every track).
std::vector<SynthEvent> ArrangementEvents(const MidiFile& midi, const std::string& word, bool* found) {
    std::vector<SynthEvent> events;
    std::vector<bool> take(midi.Tracks().size(), false);
    *found = false;
    for (std::size_t t = 0; t < midi.Tracks().size(); ++t) {
        take[t] = word.empty() || FirstWordLower(midi.Tracks()[t].name) == word;
        *found = *found || take[t];
    }
    for (const MidiNote& n : midi.Notes()) {
        if (n.track < 0 || !take[static_cast<std::size_t>(n.track)]) continue;
        events.push_back({n.StartSeconds(), 2, SynthEvent::NoteOn, n.channel, n.pitch, n.velocity});
        events.push_back({n.EndSeconds(), 0, SynthEvent::NoteOff, n.channel, n.pitch, 0});
    }
    for (std::size_t t = 0; t < midi.Tracks().size(); ++t) {
        if (!take[t]) continue;
        for (const MidiChannelEvent& c : midi.ChannelEvents(t)) {
            SynthEvent e{c.seconds, 1, SynthEvent::Control, c.channel, c.data1, c.data2};
            switch (c.kind) {
                case MidiChannelEvent::Kind::ProgramChange: e.kind = SynthEvent::Program; break;
                case MidiChannelEvent::Kind::ControlChange: e.kind = SynthEvent::Control; break;
                case MidiChannelEvent::Kind::PitchBend:
                    e.kind = SynthEvent::Bend;
                    e.a = c.bend + 8192;
                    break;
                case MidiChannelEvent::Kind::ChannelPressure: e.kind = SynthEvent::Pressure; break;
                case MidiChannelEvent::Kind::KeyPressure: e.kind = SynthEvent::KeyPressure; break;
            }
            events.push_back(e);
        }
    }
    SortEvents(events);
    return events;
}

// Builds the events of a stem written as a note list. Programs get channels in the order they
// first appear, and their program changes are added at the end, once all are known.
std::vector<SynthEvent> NoteEvents(const StemDescription& stem) {
    std::vector<SynthEvent> events;
    // One channel per program; the kit on the General MIDI drum channel.
    std::vector<int> programs;
    for (const SynthNote& n : stem.notes) {
        // Drum notes go to channel 9, counted from 0, and take no part in the program list.
        int channel = 9;
        if (!n.drums) {
            auto it = std::find(programs.begin(), programs.end(), n.program);
            if (it == programs.end()) {
                if (programs.size() >= 15) continue;  // more programs than channels: the rest is dropped
                programs.push_back(n.program);
                it = programs.end() - 1;
            }
            int index = static_cast<int>(it - programs.begin());
            // Skips the drum channel: the ninth program (index 8) gets channel 8, the tenth (index
            // 9) gets channel 10, and the fifteenth gets 15, the last there is. The loop that
            // sends the program changes below must use the same mapping.
            channel = index < 9 ? index : index + 1;
        }
        events.push_back({n.start, 2, SynthEvent::NoteOn, channel, n.key, n.velocity});
        events.push_back({n.start + n.duration, 0, SynthEvent::NoteOff, channel, n.key, 0});
    }
    for (std::size_t i = 0; i < programs.size(); ++i) {
        int channel = i < 9 ? static_cast<int>(i) : static_cast<int>(i) + 1;
        // At time 0 with order 1, so the program is set before any note-on of the same moment,
        // which has order 2.
        events.push_back({0, 1, SynthEvent::Program, channel, programs[i], 0});
    }
    SortEvents(events);
    return events;
}

class Progress {
public:
    Progress(std::FILE* out, int total) : out_(out), total_(total), tty_(out != nullptr && isatty(fileno(out))) {}
    void Done(const std::string& what) {
        std::lock_guard lock(mutex_);
        ++done_;
        if (out_ == nullptr) return;
        constexpr int kWidth = 30;
        int filled = total_ > 0 ? done_ * kWidth / total_ : kWidth;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.append(static_cast<std::size_t>(kWidth - filled), '.');
        int percent = total_ > 0 ? done_ * 100 / total_ : 100;
        if (tty_) std::fprintf(out_, "\r\033[K");
        std::fprintf(out_, "bake [%s] %3d%% %d/%d %s%s", bar.c_str(), percent, done_, total_, what.c_str(),
                     tty_ ? "" : "\n");
        if (tty_ && done_ == total_) std::fprintf(out_, "\n");
        std::fflush(out_);
    }

private:
    std::mutex mutex_;
    std::FILE* out_;
    int total_;
    int done_ = 0;
    bool tty_;
};

// Music is levelled to one loudness when baked; sound effects keep the levels they are written with.
bool IsMusic(const EventDescription& ev) { return ev.path.rfind("event:/music/", 0) == 0; }
// Appended straight to an event's directory, hence the leading slash.
constexpr const char* kLoudnessFile = "/.loudness";

void FluidLog(int level, const char* message, void*) {
    Log::Error(std::string(level == FLUID_PANIC ? "bake: FluidSynth panic: " : "bake: FluidSynth: ") + message);
}

// Its chatter (missing presets, voice stealing) would bury the progress bar.
void QuietFluid() {
    Fluid().fluid_set_log_function(FLUID_PANIC, &FluidLog, nullptr);
    Fluid().fluid_set_log_function(FLUID_ERR, &FluidLog, nullptr);
    Fluid().fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    Fluid().fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    Fluid().fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

// ---- the stages of a bake ------------------------------------------------------------

// One event to bake: its stems' jobs, and what is left of them.
struct EventPlan {
    const EventDescription* event;
    std::string dir;
    std::string stamp;
    std::atomic<int> failed{0};
    std::atomic<int> left{0};
};

// What the workers share: the jobs, longest first, and what the bake tallies.
struct BakeWork {
    std::vector<std::unique_ptr<EventPlan>> plans;
    std::vector<std::pair<EventPlan*, StemJob>> jobs;
    std::atomic<std::size_t> next{0};
    std::atomic<int> errors{0};
    std::atomic<int> stemsWritten{0};
    std::atomic<bool> synthFailed{false};
    std::mutex synthMaking;
    std::mutex report;  // guards the three below
    double audioSeconds = 0;
    int eventsBaked = 0;
    std::vector<LoudnessFix> loudness;
};

// The soundfont is part of every event's inputs: by size and time, not by its 140 MB.
Fingerprint FontFingerprint(const std::string& soundfont) {
    std::error_code ec;
    Fingerprint font;
    font.Add(soundfont);
    auto fontSize = fs::file_size(soundfont, ec);
    auto fontTime = fs::last_write_time(soundfont, ec).time_since_epoch().count();
    font.Add(&fontSize, sizeof fontSize);
    font.Add(&fontTime, sizeof fontTime);
    return font;
}

// Stage 1: every event's inputs are fingerprinted; an event whose stamp, loudness record
// and stems are in place is up to date (its loudness is reported as recorded), the others
// get a job per stem. False (the error logged) when an arrangement cannot be read.
bool PlanEvent(const BakeOptions& options, const EventDescription& ev, const Fingerprint& font, BakeWork& work,
               BakeReport& report) {
    std::error_code ec;
    // Stems decoded from a song's audio file were written whole when it was imported:
    // nothing here can render them again.
    if (std::any_of(ev.stems.begin(), ev.stems.end(),
                    [](const StemDescription& s) { return s.source == StemDescription::Source::Decoded; })) {
        ++report.eventsSkipped;
        for (const StemDescription& stem : ev.stems) {
            auto size = fs::file_size(StemFilePath(options.stemDir, ev, stem), ec);
            if (ec || size < 44 + static_cast<std::uintmax_t>(ev.TotalFrames()) * 4) {
                Log::Error("bake: " + ev.path + ": the stem '" + stem.name +
                           "' comes from an audio file and is missing; import the song again");
                return false;
            }
        }
        return true;
    }
    auto plan = std::make_unique<EventPlan>();
    plan->event = &ev;
    plan->dir = fs::path(StemFilePath(options.stemDir, ev, ev.stems[0])).parent_path().string();
    Fingerprint fp = font;
    int version = kBakeVersion;
    fp.Add(&version, sizeof version);
    fp.Add(ev.text);
    std::vector<std::string> arrangements;
    for (const StemDescription& stem : ev.stems) {
        if (stem.source != StemDescription::Source::Arrangement) continue;
        if (std::find(arrangements.begin(), arrangements.end(), stem.arrangementId) != arrangements.end()) continue;
        arrangements.push_back(stem.arrangementId);
        std::string path = (fs::path(options.arrangementDir) / (stem.arrangementId + ".mid")).string();
        std::string bytes;
        if (!ReadFile(path, bytes)) {
            Log::Error("bake: " + ev.path + ": cannot read the arrangement " + path);
            return false;
        }
        // Read it whole once here, so a broken file is one error, not one per stem.
        MidiFile check;
        if (!check.Parse(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), path)) {
            Log::Error("bake: " + ev.path + ": cannot read the arrangement: " + check.Error().Message());
            return false;
        }
        fp.Add(bytes);
    }
    plan->stamp = fp.Hex();
    bool upToDate = !options.force;
    if (upToDate) {
        std::string stamp;
        upToDate = ReadFile(plan->dir + "/.stamp", stamp) && stamp == plan->stamp;
        if (upToDate && IsMusic(ev)) {
            std::string record;
            LoudnessFix fix;
            upToDate = ReadFile(plan->dir + kLoudnessFile, record) && ParseLoudnessRecord(record, &fix);
            if (upToDate) report.loudness.push_back(fix);
        }
        for (const StemDescription& stem : ev.stems) {
            auto size = fs::file_size(StemFilePath(options.stemDir, ev, stem), ec);
            upToDate = upToDate && !ec && size == 44 + static_cast<std::uintmax_t>(ev.TotalFrames()) * 4;
        }
    }
    if (upToDate) {
        ++report.eventsSkipped;
        return true;
    }
    for (int s = 0; s < static_cast<int>(ev.stems.size()); ++s) {
        StemJob job{&ev, s, StemFilePath(options.stemDir, ev, ev.stems[s])};
        work.jobs.push_back({plan.get(), job});
    }
    plan->left = static_cast<int>(ev.stems.size());
    work.plans.push_back(std::move(plan));
    return true;
}

// Stage 2, one stem: its events from the arrangement (read into `midi` unless it holds
// it already) or its note lines, rendered on `synth` to a temporary file that replaces the
// stem once whole. False when anything failed (logged).
bool RenderStem(const BakeOptions& options, const StemJob& job, Synth& synth, MidiFile& midi, std::string& midiLoaded) {
    const EventDescription& ev = *job.event;
    const StemDescription& stem = ev.stems[static_cast<std::size_t>(job.stem)];
    if (!synth.Ok()) return false;
    std::vector<SynthEvent> events;
    if (stem.source == StemDescription::Source::Arrangement) {
        std::string path = (fs::path(options.arrangementDir) / (stem.arrangementId + ".mid")).string();
        if (midiLoaded != path) {
            midiLoaded.clear();
            if (!midi.Load(path)) {
                Log::Error("bake: " + ev.path + ": cannot read the arrangement: " + midi.Error().Message());
                return false;
            }
            midiLoaded = path;
        }
        bool found = false;
        events = ArrangementEvents(midi, stem.word, &found);
        if (!found)
            Log::Warning("bake: " + ev.path + ": no track of " + path + " begins with '" + stem.word + "'; the stem '" +
                         stem.name + "' is silent");
    } else {
        events = NoteEvents(stem);
    }
    ReleaseAt(events, ev.length);
    std::error_code dirError;
    fs::create_directories(fs::path(job.output).parent_path(), dirError);
    const std::string tmp = TempPathFor(job.output).string();
    WavWriter writer;
    std::string error;
    bool ok = writer.Open(tmp, kStemSampleRate, &error) && synth.Render(events, ev.TotalFrames(), writer, &error);
    ok = writer.Close(&error) && ok;
    if (ok) ok = CommitTempFile(tmp, job.output, &error);
    if (!ok) {
        Log::Error("bake: cannot write " + job.output + ": " + error);
        fs::remove(tmp, dirError);
    }
    return ok;
}

// Stage 3, once every stem of an event is written: a music event's mix is levelled (and
// limited where it must be), then the stamp is written last, so that a bake cut short
// leaves the event to be done again.
void FinishEvent(const BakeOptions& options, const EventPlan& plan, BakeWork& work) {
    const EventDescription& ev = *plan.event;
    std::string error;
    bool levelled = true;
    if (IsMusic(ev)) {
        LoudnessFix fix;
        levelled = LevelEventStems(options.stemDir, ev, &fix, &error) &&
                   WriteFileSafely(plan.dir + kLoudnessFile, LoudnessRecord(fix), &error);
        if (levelled) {
            const std::string shortfall = LoudnessShortfall(fix);
            if (!shortfall.empty()) Log::Warning("bake: " + ev.path + ": " + shortfall);
            std::lock_guard lock(work.report);
            work.loudness.push_back(fix);
        } else {
            error = "cannot level the loudness of " + ev.path + ": " + error;
        }
    }
    if (!levelled || !WriteFileSafely(plan.dir + "/.stamp", plan.stamp, &error)) {
        Log::Error("bake: " + error);
        ++work.errors;
    } else {
        std::lock_guard lock(work.report);
        ++work.eventsBaked;
    }
}

// A worker: takes the next job until none is left, each stem on a synth of its own.
void BakeWorker(const BakeOptions& options, BakeWork& work, Progress& progress) {
    if (work.next.load() >= work.jobs.size()) return;
    // FluidSynth shares loaded samples between synths in a cache of its own: the first
    // synth reads the soundfont, the others find it there. They are made one at a time so
    // that none reads the cache while another fills it.
    auto makeSynth = [&] {
        std::lock_guard making(work.synthMaking);
        return std::make_unique<Synth>(options.soundfont);
    };
    std::unique_ptr<Synth> synth = makeSynth();
    bool fresh = true;
    if (!synth->Ok() && !work.synthFailed.exchange(true))
        Log::Error("bake: FluidSynth cannot load the soundfont " + options.soundfont);
    MidiFile midi;
    std::string midiLoaded;
    while (true) {
        const std::size_t i = work.next.fetch_add(1);
        if (i >= work.jobs.size()) break;
        EventPlan& plan = *work.jobs[i].first;
        const StemJob& job = work.jobs[i].second;
        // A synth that rendered before still carries some of it (its effects, its clocks)
        // into the next stem, and which worker renders what changes from bake to bake:
        // every stem starts on a new one, so the same inputs give the same bytes. The old
        // one goes only after, so the sample cache stays filled.
        if (!fresh) synth = makeSynth();
        fresh = false;
        if (RenderStem(options, job, *synth, midi, midiLoaded)) {
            ++work.stemsWritten;
            std::lock_guard lock(work.report);
            work.audioSeconds += job.event->TotalSeconds();
        } else {
            ++plan.failed;
            ++work.errors;
        }
        if (--plan.left == 0 && plan.failed == 0) FinishEvent(options, plan, work);
        progress.Done(job.event->path.substr(7) + " " + job.event->stems[static_cast<std::size_t>(job.stem)].name);
    }
}

}  // namespace

// ---- Bake -----------------------------------------------------------------------------

bool Bake(const BakeOptions& options, BakeReport* reportOut) {
    auto started = std::chrono::steady_clock::now();
    BakeReport report;
    auto finish = [&](bool ok) {
        report.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (reportOut) *reportOut = report;
        return ok;
    };
    if (!Fluid().error.empty()) {
        Log::Error("bake: " + Fluid().error);
        ++report.errors;
        return finish(false);
    }
    QuietFluid();

    std::error_code ec;
    if (!fs::is_regular_file(options.soundfont, ec)) {
        Log::Error("bake: the soundfont " + options.soundfont +
                   " is missing (it comes with the package fluid-soundfont-gm)");
        ++report.errors;
        return finish(false);
    }
    BankSet banks = LoadBanks(options.bankDir);
    report.errors += banks.errors;
    report.events = static_cast<int>(banks.events.size());

    // Stage 1: what is to be done.
    BakeWork work;
    const Fingerprint font = FontFingerprint(options.soundfont);
    for (const EventDescription& ev : banks.events)
        if (!PlanEvent(options, ev, font, work, report)) ++report.errors;
    // Longest stems first, so that no long one is left to run alone at the end.
    std::stable_sort(work.jobs.begin(), work.jobs.end(), [](const auto& a, const auto& b) {
        return a.second.event->TotalSeconds() > b.second.event->TotalSeconds();
    });

    // Stages 2 and 3 on the workers: the stems rendered, each event levelled once its
    // last stem is written.
    Progress progress(options.progress, static_cast<int>(work.jobs.size()));
    int jobs =
        options.jobs > 0 ? options.jobs : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    jobs = std::max(1, std::min<int>(jobs, static_cast<int>(work.jobs.size())));
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t) threads.emplace_back([&] { BakeWorker(options, work, progress); });
    BakeWorker(options, work, progress);
    for (std::thread& t : threads) t.join();

    report.errors += work.errors.load();
    report.stemsWritten = work.stemsWritten.load();
    report.audioSeconds = work.audioSeconds;
    report.eventsBaked = work.eventsBaked;
    report.loudness.insert(report.loudness.end(), work.loudness.begin(), work.loudness.end());
    std::sort(report.loudness.begin(), report.loudness.end(),
              [](const LoudnessFix& a, const LoudnessFix& b) { return a.event < b.event; });
    return finish(report.errors == 0);
}

bool RenderMidiFile(const std::string& midiPath, const std::string& soundfont, std::vector<float>* out,
                    std::string* error) {
    if (!Fluid().error.empty()) {
        *error = Fluid().error;
        return false;
    }
    QuietFluid();
    MidiFile midi;
    if (!midi.Load(midiPath)) {
        *error = midi.Error().Message();
        return false;
    }
    // FluidSynth fills its sample cache as the first synth loads the soundfont: synths
    // made on several threads at once wait for each other (as the bake's workers do).
    static std::mutex making;
    std::unique_ptr<Synth> made;
    {
        std::lock_guard lock(making);
        made = std::make_unique<Synth>(soundfont);
    }
    Synth& synth = *made;
    if (!synth.Ok()) {
        *error = "FluidSynth cannot load the soundfont " + soundfont;
        return false;
    }
    bool found = false;
    std::vector<SynthEvent> events = ArrangementEvents(midi, "", &found);
    double end = 0;
    for (const MidiNote& n : midi.Notes()) end = std::max(end, n.EndSeconds());
    ReleaseAt(events, end);
    out->clear();
    const std::int64_t frames = std::llround((end + 1.0) * kStemSampleRate);
    out->reserve(static_cast<std::size_t>(frames) * 2);
    return synth.Render(events, frames, [&](const float* block, int n) {
        out->insert(out->end(), block, block + 2 * n);
        return true;
    });
}

}  // namespace engine
