#include "importer/Recording.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "ImportParts.h"
#include "engine/audio/AudioFile.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Limiter.h"
#include "engine/audio/Wav.h"
#include "engine/core/SafeFile.h"

namespace fs = std::filesystem;

namespace importer {

namespace {

constexpr int kRate = engine::kStemSampleRate;
// Sound under this (a thousandth of full scale over 10 ms, -60 dBFS) is silence: the
// hiss of a quiet recording, not music to chart.
constexpr double kAudible = 1e-3;
// Kept around the music when its silence is trimmed: a breath before the first note,
// the last note's ring after it.
constexpr double kLeadIn = 0.05, kRingOut = 0.5;
// The event plays this long after the song: the silence after the ring.
constexpr double kTail = 1.0;
// Crossovers of the three stems (Hz): under the first, bass and kick; over the second,
// a tune's presence and the cymbals.
constexpr double kLowSplit = 200, kHighSplit = 2000;
// A recording whose onsets repeat no more than this at any tempo, and whose frames
// hold pitched sound less often than this, is noise (white noise measures 0.05 and 0;
// the songs of our test set 0.3 or more and 0.5 or more).
constexpr double kLeastPeriodicity = 0.15, kLeastTonality = 0.1;

std::string Seconds1(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
}

uint64_t HashMusic(const std::vector<float>& music) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < music.size(); i += 97) {
        const auto v = static_cast<int64_t>(std::lround(music[i] * 32767.0));
        h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
    }
    return h;
}

// A second-order Butterworth low-pass run forward and then backward over each channel:
// no phase shift, so the band below and the rest above sum back to the signal exactly.
std::vector<float> ZeroPhaseLowPass(const std::vector<float>& x, double hz) {
    const double w = 2 * M_PI * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * M_SQRT1_2);
    const double a0 = 1 + alpha;
    const double b0 = (1 - c) / 2 / a0, b1 = (1 - c) / a0, b2 = b0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    std::vector<float> y(x.size());
    const size_t frames = x.size() / 2;
    for (int ch = 0; ch < 2; ++ch) {
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double in = x[2 * i + ch], out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            y[2 * i + ch] = static_cast<float>(out);
        }
        s1 = s2 = 0;
        for (size_t i = frames; i-- > 0;) {
            const double in = y[2 * i + ch], out = b0 * in + s1;
            s1 = b1 * in - a1 * out + s2;
            s2 = b2 * in - a2 * out;
            y[2 * i + ch] = static_cast<float>(out);
        }
    }
    return y;
}

void WriteStem(const fs::path& path, const std::vector<float>& frames) {
    const std::string tmp = engine::TempPathFor(path).string();
    engine::WavWriter w;
    std::string error;
    bool ok =
        w.Open(tmp, kRate, &error) && w.Write(frames.data(), static_cast<std::int64_t>(frames.size() / 2), &error);
    ok = w.Close(&error) && ok;
    if (ok) ok = engine::CommitTempFile(tmp, path, &error);
    if (!ok) {
        std::error_code ec;
        fs::remove(tmp, ec);
        throw ImportError("cannot write " + path.string() + ": " + error);
    }
}

// The beats of the whole event: the count-in's, on the song's first beat's period
// counted back from it, then the song's, on the event's timeline.
std::vector<double> EventBeats(const Recording& r, double length) {
    const auto& beats = r.analysis.beats;
    std::vector<double> out;
    if (beats.empty()) {
        for (double t = 0.5; t < kCountIn; t += 0.5) out.push_back(t);
        return out;
    }
    const double first = kCountIn + beats.front().time, period = std::max(0.2, beats.front().period);
    for (double t = first - period; t >= 0.25; t -= period) out.push_back(t);
    std::reverse(out.begin(), out.end());
    for (const engine::analysis::Beat& b : beats)
        if (kCountIn + b.time >= (out.empty() ? 0.0 : out.back() + 0.06) && kCountIn + b.time < length)
            out.push_back(kCountIn + b.time);
    return out;
}

}  // namespace

bool IsMidiFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    if (got >= 4 && std::string(head, 4) == "MThd") return true;
    if (got >= 12 && std::string(head, 4) == "RIFF" && std::string(head + 8, 4) == "RMID") return true;
    std::string ext = file.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A file named as MIDI is read as MIDI, so its reader says what is wrong with it.
    return ext == ".mid" || ext == ".midi" || ext == ".kar" || ext == ".smf";
}

Recording ReadRecording(const std::string& file, const std::function<void(int, const char*)>& step) {
    auto say = [&](int percent, const char* what) {
        if (step) step(percent, what);
    };
    Recording r;
    say(2, "decoding the audio");
    engine::DecodedAudio audio;
    std::string why;
    if (!engine::DecodeAudioFile(file, {}, &audio, &why)) throw ImportError(why);
    r.facts.format = audio.format;
    r.facts.sourceRate = audio.sourceRate;
    r.facts.sourceChannels = audio.sourceChannels;

    // The music: from a little before the first sound to a little after the last.
    const std::int64_t frames = audio.FrameCount(), block = kRate / 100;
    std::int64_t first = -1, last = -1;
    for (std::int64_t at = 0; at < frames; at += block) {
        double sum = 0;
        const std::int64_t n = std::min(block, frames - at);
        for (std::int64_t i = 0; i < 2 * n; ++i)
            sum += static_cast<double>(audio.frames[2 * at + i]) * audio.frames[2 * at + i];
        if (std::sqrt(sum / (2.0 * n)) < kAudible) continue;
        if (first < 0) first = at;
        last = at + n;
    }
    if (first < 0) throw ImportError("it holds only silence");
    first = std::max<std::int64_t>(0, first - static_cast<std::int64_t>(kLeadIn * kRate));
    last = std::min<std::int64_t>(frames, last + static_cast<std::int64_t>(kRingOut * kRate));
    r.facts.seconds = static_cast<double>(last - first) / kRate;
    if (r.facts.seconds < kShortestMusic)
        throw ImportError("it holds " + Seconds1(r.facts.seconds) + " s of sound; a song needs at least 30 s");
    if (r.facts.seconds > kLongestMusic)
        throw ImportError("it holds " + Seconds1(r.facts.seconds) + " s of sound; a song lasts at most 10 minutes");
    r.music.assign(audio.frames.begin() + 2 * first, audio.frames.begin() + 2 * last);
    audio.frames = {};

    say(10, "listening to it: onsets, beats, melody");
    std::vector<float> mono(r.music.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (r.music[2 * i] + r.music[2 * i + 1]);
    r.analysis = engine::analysis::Analyze(mono.data(), static_cast<std::int64_t>(mono.size()), kRate);
    if (r.analysis.periodicity < kLeastPeriodicity && r.analysis.tonality < kLeastTonality)
        throw ImportError("it sounds like noise: it has no beat and no pitched notes to chart");
    r.hash = HashMusic(r.music);
    r.facts.onsets = static_cast<int>(r.analysis.onsets.size());
    r.facts.voiced = r.analysis.pitch.VoicedShare();
    r.facts.bpmLow = 1e9;
    for (const engine::analysis::Beat& b : r.analysis.beats)
        if (b.period > 0) {
            r.facts.bpmLow = std::min(r.facts.bpmLow, 60 / b.period);
            r.facts.bpmHigh = std::max(r.facts.bpmHigh, 60 / b.period);
        }
    if (r.facts.bpmHigh == 0) r.facts.bpmLow = 0;

    say(25, "cutting the charts");
    r.charts = ChartRecording(r.analysis, r.facts.seconds);
    return r;
}

std::string RecordingBankText(const Recording& r, const std::string& id, const std::string& name) {
    const double length = r.charts.SongDuration();
    std::ostringstream o;
    o << "# Music of " << name << ": written by velmora import from an audio file.\n";
    o << "global melody = 1\n\n";
    o << "[event:/music/" << id << "]\n";
    o << "bus = bus/Master/Music\n";
    o << "length = " << Decimal(length) << "\n";
    o << "tail = " << Decimal(kTail) << "\nfadeout = 1.5\nparam intensity = 1\nparam melody = 1\n";
    // The recording split by frequency (see Recording.h for why these gains).
    o << "stem base = decoded\nstem middle = decoded\nstem upper = decoded\n";
    o << "gain base = 1\ngain middle = intensity(0.6, 1)\n";
    o << "gain upper = intensity(0.15, 1) * melody(0.35, 1) * global:melody(0.35, 1)\n";
    // The beats as tempo points: a new one only where the beats stray more than 4 ms
    // from those the last one gives, so a steady song takes a line or two.
    const std::vector<double> beats = EventBeats(r, length);
    std::vector<std::pair<double, double>> points;  // at, seconds a beat
    size_t from = 0;
    for (size_t k = 1; k < beats.size(); ++k) {
        const bool fresh =
            points.empty() || std::fabs(points.back().first + (k - from) * points.back().second - beats[k]) > 0.004;
        if (!fresh) continue;
        const double period = beats[k] - beats[k - 1];
        if (period < 0.06 || period > 6) continue;  // the bank takes 10 to 1000 beats a minute
        if (points.empty() && beats[k - 1] > 0) points.push_back({0.0, beats[k - 1]});
        points.push_back({beats[k - 1], period});
        from = k - 1;
    }
    if (points.empty()) points.push_back({0.0, 0.5});
    for (size_t i = 0; i < points.size(); ++i) {
        const double bpm = std::clamp(60.0 / points[i].second, 10.0, 1000.0);
        o << "tempo = " << Decimal(points[i].first) << " " << Decimal(bpm) << (i == 0 ? " 4/4" : "") << "\n";
    }
    o << "marker = 6 Chart zero\n";
    return o.str();
}

void WriteRecordingStems(Recording& r, const fs::path& eventDir) {
    const double length = r.charts.SongDuration();
    const std::int64_t total = std::llround((length + kTail) * kRate), start = std::llround(kCountIn * kRate);
    std::vector<float> mix(static_cast<size_t>(total) * 2, 0.0f);
    const std::int64_t music = std::min<std::int64_t>(static_cast<std::int64_t>(r.music.size() / 2), total - start);
    std::copy(r.music.begin(), r.music.begin() + 2 * music, mix.begin() + 2 * start);

    // Levelled as the bake levels a song: to the target loudness, limited where the
    // gain would lift the peaks past the ceiling.
    engine::LoudnessFix& fix = r.facts.loudness;
    std::string error;
    if (!engine::MeasureFrames(mix.data(), total, kRate, &fix.before, &error)) throw ImportError(error);
    fix.gainDb = engine::GainToTarget(fix.before);
    const float gain = static_cast<float>(std::pow(10.0, fix.gainDb / 20));
    for (float& v : mix) v *= gain;
    if (engine::NeedsLimiting(fix.before, fix.gainDb)) {
        engine::LimiterSettings settings;
        settings.sampleRate = kRate;
        settings.ceilingDb = engine::kTruePeakCeiling - engine::kPeakRoom;
        const engine::LimiterStats stats = engine::LimitInPlace(mix.data(), total, settings);
        fix.limiterDb = stats.maxReductionDb;
        fix.limiterShare = stats.ActiveShare();
    }
    // The count-in: a short click on each beat before the music, the first louder, well
    // under the ceiling (a quarter of full scale).
    const std::vector<double> beats = EventBeats(r, length);
    for (double at : beats) {
        if (at >= kCountIn) break;
        const double level = at == beats.front() ? 0.3 : 0.22;
        const std::int64_t s = std::llround(at * kRate);
        for (std::int64_t i = 0; i < kRate * 3 / 100 && s + i < start; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double v = level * std::exp(-t / 0.006) *
                             (std::sin(2 * M_PI * 1600 * t) + 0.5 * std::sin(2 * M_PI * 3300 * t)) / 1.5;
            mix[2 * (s + i)] += static_cast<float>(v);
            mix[2 * (s + i) + 1] += static_cast<float>(v);
        }
    }

    std::error_code ec;
    fs::create_directories(eventDir, ec);
    const fs::path base = eventDir / "base.wav", middle = eventDir / "middle.wav", upper = eventDir / "upper.wav";
    std::vector<float> low = ZeroPhaseLowPass(mix, kLowSplit);
    WriteStem(base, low);
    std::vector<float> band = ZeroPhaseLowPass(mix, kHighSplit);
    for (size_t i = 0; i < band.size(); ++i) {
        mix[i] -= band[i];  // what lies above the high split
        band[i] -= low[i];  // what lies between the splits
    }
    low = {};
    WriteStem(middle, band);
    band = {};
    WriteStem(upper, mix);
    mix = {};
    if (!engine::MeasureMix({base.string(), middle.string(), upper.string()}, {1, 1, 1}, &fix.after, &error))
        throw ImportError(error);
    if (!engine::WriteFileSafely(eventDir / ".loudness", engine::LoudnessRecord(fix), &error)) throw ImportError(error);
}

std::vector<uint8_t> RecordingCardPng(const Recording& r) {
    std::vector<CardNote> band, tune;
    for (const engine::analysis::Onset& o : r.analysis.onsets) {
        const float p = r.analysis.pitch.At(o.time);
        band.push_back({o.time, o.time + 0.12, p > 0 ? p - 12.0 : 48.0});
    }
    const engine::analysis::PitchTrack& pitch = r.analysis.pitch;
    for (size_t k = 0; k < pitch.midi.size(); k += 5)
        if (pitch.midi[k] > 0)
            tune.push_back({k * pitch.hop, k * pitch.hop, pitch.midi[k], (k * 2654435761u >> 9) % 7 == 0});
    return PaintCard(r.hash, 0, r.facts.seconds, band, tune);
}

}  // namespace importer
