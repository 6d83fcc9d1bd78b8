#include "engine/audio/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/audio/Limiter.h"
#include "engine/audio/Wav.h"
#include "engine/core/SafeFile.h"

namespace engine {
namespace {

constexpr std::int64_t kBlock = 4096;

double Db(double linear) { return linear > 0 ? 20 * std::log10(linear) : -200.0; }

// The full meter reads the integrated loudness, the loudness range and the true peak;
// the true peak (the signal four times oversampled) is most of its cost, so the limiter's
// trials, which need the loudness alone, use the light one.
enum class MeterKind { Full, LoudnessOnly };

struct Meter {
    ebur128_state* state;
    explicit Meter(int rate, MeterKind kind = MeterKind::Full)
        : state(ebur128_init(
              2, static_cast<unsigned long>(rate),
              kind == MeterKind::Full ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_I)) {}
    ~Meter() {
        if (state) ebur128_destroy(&state);
    }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
};

// The stems of one event, read together as their full mix.
class MixReader {
public:
    bool Open(const std::vector<std::string>& stems, const std::vector<float>& gains, std::string* error) {
        files_.clear();
        files_.resize(stems.size());
        gains_ = gains;
        for (std::size_t i = 0; i < stems.size(); ++i) {
            if (!files_[i].Open(stems[i], error)) {
                *error = stems[i] + ": " + *error;
                return false;
            }
            if (files_[i].FrameCount() != files_[0].FrameCount() || files_[i].SampleRate() != files_[0].SampleRate()) {
                *error = stems[i] + " is not as long as " + stems[0];
                return false;
            }
        }
        if (files_.empty() || files_[0].FrameCount() == 0) {
            *error = "no audio to measure";
            return false;
        }
        return true;
    }
    std::int64_t Frames() const { return files_[0].FrameCount(); }
    int Rate() const { return files_[0].SampleRate(); }
    const std::vector<StemFile>& Files() const { return files_; }
    void Close() { files_.clear(); }

    // The mix of frames [at, at + n), every stem at its gain times `scale`.
    void Mix(std::int64_t at, std::int64_t n, float scale, float* out) const {
        std::fill(out, out + n * 2, 0.0f);
        for (std::size_t s = 0; s < files_.size(); ++s) {
            const std::int16_t* src = files_[s].Frames() + at * 2;
            const float g = (s < gains_.size() ? gains_[s] : 1.0f) * scale / 32768.0f;
            for (std::int64_t k = 0; k < n * 2; ++k) out[k] += g * src[k];
        }
    }

private:
    std::vector<StemFile> files_;
    std::vector<float> gains_;
};

// Runs the limiter over the mix scaled by `scale` and hands `use` each run of frames
// that has its gains: (first frame, frame count, gains).
template <typename Use>
LimiterStats RunLimiter(const MixReader& mix, float scale, double ceilingDb, Use&& use) {
    LimiterSettings settings;
    settings.sampleRate = mix.Rate();
    settings.ceilingDb = ceilingDb;
    TruePeakLimiter limiter(settings);
    std::vector<float> block(static_cast<std::size_t>(kBlock) * 2);
    std::vector<float> gains(static_cast<std::size_t>(kBlock + limiter.Latency()));
    std::int64_t given = 0;
    auto drain = [&] {
        while (limiter.Ready() > 0) {
            const std::int64_t n = limiter.Pull(gains.data(), static_cast<std::int64_t>(gains.size()));
            use(given, n, gains.data());
            given += n;
        }
    };
    for (std::int64_t at = 0; at < mix.Frames(); at += kBlock) {
        const std::int64_t n = std::min(kBlock, mix.Frames() - at);
        mix.Mix(at, n, scale, block.data());
        limiter.Push(block.data(), n);
        drain();
    }
    limiter.Finish();
    drain();
    return limiter.Stats();
}

double Linear(double db) { return std::pow(10.0, db / 20); }

bool ReadMeter(Meter& meter, MixLoudness* out, std::string* error, MeterKind kind = MeterKind::Full) {
    double integrated = 0, range = 0, peakL = 0, peakR = 0;
    if (ebur128_loudness_global(meter.state, &integrated) != EBUR128_SUCCESS ||
        (kind == MeterKind::Full && (ebur128_loudness_range(meter.state, &range) != EBUR128_SUCCESS ||
                                     ebur128_true_peak(meter.state, 0, &peakL) != EBUR128_SUCCESS ||
                                     ebur128_true_peak(meter.state, 1, &peakR) != EBUR128_SUCCESS))) {
        *error = "the loudness meter failed";
        return false;
    }
    out->integrated = std::isfinite(integrated) ? integrated : -200.0;
    out->range = range;
    out->truePeak = Db(std::max(peakL, peakR));
    return true;
}

// The loudness of a mix already open, as it stands.
bool MeasureOpenMix(const MixReader& mix, MixLoudness* out, std::string* error) {
    Meter meter(mix.Rate());
    if (!meter.state) {
        *error = "the loudness meter cannot start";
        return false;
    }
    std::vector<float> block(static_cast<std::size_t>(kBlock) * 2);
    for (std::int64_t at = 0; at < mix.Frames(); at += kBlock) {
        const std::int64_t n = std::min(kBlock, mix.Frames() - at);
        mix.Mix(at, n, 1.0f, block.data());
        ebur128_add_frames_float(meter.state, block.data(), static_cast<std::size_t>(n));
    }
    return ReadMeter(meter, out, error);
}

// The integrated loudness of the mix raised by `gainDb` and limited to `ceilingDb`, as the
// stems would sound once written (before rounding to 16 bits); its range and peak are
// left as they are.
bool MeasureLimited(const MixReader& mix, double gainDb, double ceilingDb, MixLoudness* out, LimiterStats* stats,
                    std::string* error) {
    Meter meter(mix.Rate(), MeterKind::LoudnessOnly);
    if (!meter.state) {
        *error = "the loudness meter cannot start";
        return false;
    }
    const float scale = static_cast<float>(Linear(gainDb));
    std::vector<float> block(static_cast<std::size_t>(kBlock + 1024) * 2);
    *stats = RunLimiter(mix, scale, ceilingDb, [&](std::int64_t at, std::int64_t n, const float* gains) {
        if (block.size() < static_cast<std::size_t>(n) * 2) block.resize(static_cast<std::size_t>(n) * 2);
        mix.Mix(at, n, scale, block.data());
        for (std::int64_t i = 0; i < n; ++i) {
            block[static_cast<std::size_t>(2 * i)] *= gains[i];
            block[static_cast<std::size_t>(2 * i + 1)] *= gains[i];
        }
        ebur128_add_frames_float(meter.state, block.data(), static_cast<std::size_t>(n));
    });
    return ReadMeter(meter, out, error, MeterKind::LoudnessOnly);
}

// Writes each stem scaled by `scale` and, when `limitDb` is set, by the limiter's gains
// for that ceiling, into the files `outputs`. With `written`, the mix of the stems as
// written (rounded to 16 bits, each at its `mixGains`, as a later read of the files gives
// it) is measured on the
// way, so the files need not be read again to know what they hold.
bool WriteStems(const MixReader& mix, const std::vector<std::string>& outputs, const std::vector<float>& mixGains,
                float scale, const double* limitDb, LimiterStats* stats, MixLoudness* written, std::string* error) {
    std::vector<WavWriter> writers(outputs.size());
    bool ok = true;
    for (std::size_t s = 0; ok && s < outputs.size(); ++s) ok = writers[s].Open(outputs[s], mix.Rate(), error);
    Meter meter(mix.Rate());
    if (written && !meter.state) {
        *error = "the loudness meter cannot start";
        ok = false;
    }
    std::vector<float> block, mixed;
    auto write = [&](std::int64_t at, std::int64_t n, const float* gains) {
        block.resize(static_cast<std::size_t>(n) * 2);
        if (written) mixed.assign(static_cast<std::size_t>(n) * 2, 0.0f);
        for (std::size_t s = 0; ok && s < outputs.size(); ++s) {
            const std::int16_t* src = mix.Files()[s].Frames() + at * 2;
            if (gains == nullptr) {
                for (std::int64_t k = 0; k < n * 2; ++k)
                    block[static_cast<std::size_t>(k)] = src[k] * (scale / 32768.0f);
            } else {
                for (std::int64_t i = 0; i < n; ++i) {
                    // Where the gain is 1 this is the very product of the unlimited path.
                    const float g = (scale * gains[i]) / 32768.0f;
                    block[static_cast<std::size_t>(2 * i)] = src[2 * i] * g;
                    block[static_cast<std::size_t>(2 * i + 1)] = src[2 * i + 1] * g;
                }
            }
            ok = writers[s].Write(block.data(), n, error);
            if (written) {
                // The sample the writer stores, read back the way MixReader reads it.
                const float g = (s < mixGains.size() ? mixGains[s] : 1.0f) * 1.0f / 32768.0f;
                for (std::int64_t k = 0; k < n * 2; ++k) {
                    const float v = std::clamp(block[static_cast<std::size_t>(k)], -1.0f, 1.0f);
                    mixed[static_cast<std::size_t>(k)] += g * static_cast<std::int16_t>(std::lrint(v * 32767.0f));
                }
            }
        }
        if (ok && written) ebur128_add_frames_float(meter.state, mixed.data(), static_cast<std::size_t>(n));
    };
    if (ok && limitDb != nullptr) {
        *stats = RunLimiter(mix, scale, *limitDb, write);
    } else if (ok) {
        *stats = {};
        for (std::int64_t at = 0; ok && at < mix.Frames(); at += kBlock)
            write(at, std::min(kBlock, mix.Frames() - at), nullptr);
    }
    for (WavWriter& w : writers) ok = w.Close(error) && ok;
    return ok && (!written || ReadMeter(meter, written, error));
}

}  // namespace

bool MeasureFrames(const float* interleaved, std::int64_t frames, int sampleRate, MixLoudness* out,
                   std::string* error) {
    Meter meter(sampleRate);
    if (!meter.state) {
        *error = "the loudness meter cannot start";
        return false;
    }
    for (std::int64_t at = 0; at < frames; at += kBlock)
        ebur128_add_frames_float(meter.state, interleaved + 2 * at,
                                 static_cast<std::size_t>(std::min(kBlock, frames - at)));
    return ReadMeter(meter, out, error);
}

namespace {

// The gain past which the limiter would take more than kMaxLimiting off the true peak.
double MostGain(const MixLoudness& mix) { return kTruePeakCeiling - kPeakRoom + kMaxLimiting - mix.truePeak; }

void RemoveAll(const std::vector<std::string>& paths) {
    std::error_code ec;
    for (const std::string& p : paths) std::filesystem::remove(p, ec);
}

}  // namespace

bool MeasureMix(const std::vector<std::string>& stems, const std::vector<float>& gains, MixLoudness* out,
                std::string* error) {
    MixReader mix;
    return mix.Open(stems, gains, error) && MeasureOpenMix(mix, out, error);
}

double GainToTarget(const MixLoudness& mix) {
    if (mix.integrated <= -70) return 0;  // silence (below the meter's gate): leave it
    return std::min(kTargetLoudness - mix.integrated, MostGain(mix));
}

bool NeedsLimiting(const MixLoudness& mix, double gainDb) {
    return mix.integrated > -70 && mix.truePeak + gainDb > kTruePeakCeiling - kPeakRoom;
}

float GainAtFull(const StemDescription& stem) {
    float g = 1;
    for (const GainFactor& f : stem.gain) g *= f.kind == GainFactor::Kind::Constant ? f.constant : f.b;
    return g;
}

bool LevelEventStems(const std::string& stemDir, const EventDescription& event, LoudnessFix* out, std::string* error) {
    std::vector<std::string> paths, temps;
    std::vector<float> gains;
    for (const StemDescription& stem : event.stems) {
        paths.push_back(StemFilePath(stemDir, event, stem));
        temps.push_back(TempPathFor(paths.back()).string());
        gains.push_back(GainAtFull(stem));
    }
    out->event = event.path;
    MixReader mix;
    // Read once: the measure before, the limiter's trials and the writing share the open stems.
    if (!mix.Open(paths, gains, error) || !MeasureOpenMix(mix, &out->before, error)) return false;
    out->gainDb = GainToTarget(out->before);
    const bool limit = NeedsLimiting(out->before, out->gainDb);
    double ceilingDb = kTruePeakCeiling - kPeakRoom;
    if (limit) {
        // What the limiter takes off the peaks costs a little loudness; the gain makes it
        // up. Each step adds the shortfall, which the limiter again trims a little, so
        // the loudness climbs to the target from below.
        const double most = MostGain(out->before);
        for (int step = 0; step < 6; ++step) {
            MixLoudness limited;
            LimiterStats stats;
            if (!MeasureLimited(mix, out->gainDb, ceilingDb, &limited, &stats, error)) return false;
            const double shortfall = kTargetLoudness - limited.integrated;
            if (shortfall < 0.02 || out->gainDb >= most) break;
            out->gainDb = std::min(most, out->gainDb + shortfall);
        }
    }
    const float scale = static_cast<float>(Linear(out->gainDb));
    // The limiter's own reading of the peaks and the meter's differ by a hair; should the
    // written stems still pass the ceiling, they are written again with it set lower.
    // Unlimited, the stems are the measured mix under one gain: its loudness and peak move
    // by the gain, its range not at all, and rounding to 16 bits moves them by less than
    // a thousandth of a decibel, so they are not measured again. Limited, the mix is
    // measured as it is written.
    for (int attempt = 0;; ++attempt) {
        LimiterStats stats;
        if (!WriteStems(mix, temps, gains, scale, limit ? &ceilingDb : nullptr, &stats, limit ? &out->after : nullptr,
                        error)) {
            RemoveAll(temps);
            return false;
        }
        if (!limit) {
            out->after = out->before;
            if (out->before.integrated > -70) out->after.integrated += out->gainDb;
            out->after.truePeak += out->gainDb;
        }
        out->limiterDb = stats.maxReductionDb;
        out->limiterShare = stats.ActiveShare();
        if (!limit || out->after.truePeak <= kTruePeakCeiling || attempt == 2) break;
        ceilingDb -= out->after.truePeak - kTruePeakCeiling + 0.05;
        RemoveAll(temps);
    }
    mix.Close();
    for (std::size_t s = 0; s < paths.size(); ++s) {
        if (!CommitTempFile(temps[s], paths[s], error)) {
            RemoveAll(temps);
            return false;
        }
    }
    return true;
}

std::string LoudnessShortfall(const LoudnessFix& fix) {
    char buf[256];
    std::string out;
    if (fix.before.integrated > -70 && std::fabs(fix.after.integrated - kTargetLoudness) > 1) {
        std::snprintf(buf, sizeof buf, "it plays at %.1f LUFS, not %.0f: ", fix.after.integrated, kTargetLoudness);
        out = buf;
        out += fix.after.integrated < kTargetLoudness
                   ? "its peaks stand out so far that the limiter would have to take more than " +
                         std::to_string(static_cast<int>(kMaxLimiting)) + " dB off them"
                   : "the meter reads it louder than it was set";
    }
    if (fix.after.truePeak > kTruePeakCeiling) {
        std::snprintf(buf, sizeof buf, "its true peak is %.1f dBTP, over the %.0f dBTP ceiling", fix.after.truePeak,
                      kTruePeakCeiling);
        out += (out.empty() ? "" : "; ") + std::string(buf);
    }
    return out;
}

std::string LoudnessRecord(const LoudnessFix& fix) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.4f\n", fix.event.c_str(),
                  fix.before.integrated, fix.before.truePeak, fix.before.range, fix.gainDb, fix.after.integrated,
                  fix.after.truePeak, fix.after.range, fix.limiterDb, fix.limiterShare);
    return buf;
}

bool ParseLoudnessRecord(const std::string& text, LoudnessFix* out) {
    char path[200];
    LoudnessFix f;
    if (std::sscanf(text.c_str(), "%199s %lf %lf %lf %lf %lf %lf %lf %lf %lf", path, &f.before.integrated,
                    &f.before.truePeak, &f.before.range, &f.gainDb, &f.after.integrated, &f.after.truePeak,
                    &f.after.range, &f.limiterDb, &f.limiterShare) != 10)
        return false;
    f.event = path;
    *out = f;
    return true;
}

}  // namespace engine
