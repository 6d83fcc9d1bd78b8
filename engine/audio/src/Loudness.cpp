#include "engine/audio/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/audio/Wav.h"
#include "engine/core/SafeFile.h"

namespace engine {
namespace {

constexpr std::int64_t kBlock = 4096;
// Rounding the scaled stems to 16 bits and summing them again moves the peak by a
// hair; this keeps the result under the ceiling.
constexpr double kPeakRoom = 0.1;

double Db(double linear) { return linear > 0 ? 20 * std::log10(linear) : -200.0; }

struct Meter {
    ebur128_state* state;
    explicit Meter(int rate) : state(ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK)) {}
    ~Meter() {
        if (state) ebur128_destroy(&state);
    }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
};

}  // namespace

bool MeasureMix(const std::vector<std::string>& stems, const std::vector<float>& gains, MixLoudness* out,
                std::string* error) {
    std::vector<StemFile> files(stems.size());
    for (std::size_t i = 0; i < stems.size(); ++i) {
        if (!files[i].Open(stems[i], error)) {
            *error = stems[i] + ": " + *error;
            return false;
        }
        if (files[i].FrameCount() != files[0].FrameCount() || files[i].SampleRate() != files[0].SampleRate()) {
            *error = stems[i] + " is not as long as " + stems[0];
            return false;
        }
    }
    if (files.empty() || files[0].FrameCount() == 0) {
        *error = "no audio to measure";
        return false;
    }
    Meter meter(files[0].SampleRate());
    if (!meter.state) {
        *error = "the loudness meter cannot start";
        return false;
    }
    std::vector<float> mix(static_cast<std::size_t>(kBlock) * 2);
    const std::int64_t frames = files[0].FrameCount();
    for (std::int64_t at = 0; at < frames; at += kBlock) {
        const std::int64_t n = std::min(kBlock, frames - at);
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (std::size_t s = 0; s < files.size(); ++s) {
            const std::int16_t* src = files[s].Frames() + at * 2;
            const float g = (s < gains.size() ? gains[s] : 1.0f) / 32768.0f;
            for (std::int64_t k = 0; k < n * 2; ++k) mix[static_cast<std::size_t>(k)] += g * src[k];
        }
        ebur128_add_frames_float(meter.state, mix.data(), static_cast<std::size_t>(n));
    }
    double integrated = 0, range = 0, peakL = 0, peakR = 0;
    if (ebur128_loudness_global(meter.state, &integrated) != EBUR128_SUCCESS ||
        ebur128_loudness_range(meter.state, &range) != EBUR128_SUCCESS ||
        ebur128_true_peak(meter.state, 0, &peakL) != EBUR128_SUCCESS ||
        ebur128_true_peak(meter.state, 1, &peakR) != EBUR128_SUCCESS) {
        *error = "the loudness meter failed";
        return false;
    }
    out->integrated = std::isfinite(integrated) ? integrated : -200.0;
    out->range = range;
    out->truePeak = Db(std::max(peakL, peakR));
    return true;
}

double GainToTarget(const MixLoudness& mix) {
    if (mix.integrated <= -70) return 0;  // silence (below the meter's gate): leave it
    return std::min(kTargetLoudness - mix.integrated, kTruePeakCeiling - kPeakRoom - mix.truePeak);
}

float GainAtFull(const StemDescription& stem) {
    float g = 1;
    for (const GainFactor& f : stem.gain) g *= f.kind == GainFactor::Kind::Constant ? f.constant : f.b;
    return g;
}

bool LevelEventStems(const std::string& stemDir, const EventDescription& event, LoudnessFix* out, std::string* error) {
    std::vector<std::string> paths;
    std::vector<float> gains;
    for (const StemDescription& stem : event.stems) {
        paths.push_back(StemFilePath(stemDir, event, stem));
        gains.push_back(GainAtFull(stem));
    }
    out->event = event.path;
    if (!MeasureMix(paths, gains, &out->before, error)) return false;
    out->gainDb = GainToTarget(out->before);
    const float scale = static_cast<float>(std::pow(10.0, out->gainDb / 20));
    std::vector<float> block(static_cast<std::size_t>(kBlock) * 2);
    for (const std::string& path : paths) {
        StemFile in;
        if (!in.Open(path, error)) {
            *error = path + ": " + *error;
            return false;
        }
        const std::string tmp = TempPathFor(path).string();
        WavWriter writer;
        bool ok = writer.Open(tmp, in.SampleRate(), error);
        for (std::int64_t at = 0; ok && at < in.FrameCount(); at += kBlock) {
            const std::int64_t n = std::min(kBlock, in.FrameCount() - at);
            const std::int16_t* src = in.Frames() + at * 2;
            for (std::int64_t k = 0; k < n * 2; ++k) block[static_cast<std::size_t>(k)] = src[k] * (scale / 32768.0f);
            ok = writer.Write(block.data(), n, error);
        }
        ok = writer.Close(error) && ok;
        in.Close();
        if (ok) ok = CommitTempFile(tmp, path, error);
        if (!ok) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    return MeasureMix(paths, gains, &out->after, error);
}

std::string LoudnessRecord(const LoudnessFix& fix) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n", fix.event.c_str(), fix.before.integrated,
                  fix.before.truePeak, fix.before.range, fix.gainDb, fix.after.integrated, fix.after.truePeak,
                  fix.after.range);
    return buf;
}

bool ParseLoudnessRecord(const std::string& text, LoudnessFix* out) {
    char path[200];
    LoudnessFix f;
    if (std::sscanf(text.c_str(), "%199s %lf %lf %lf %lf %lf %lf %lf", path, &f.before.integrated, &f.before.truePeak,
                    &f.before.range, &f.gainDb, &f.after.integrated, &f.after.truePeak, &f.after.range) != 8)
        return false;
    f.event = path;
    *out = f;
    return true;
}

}  // namespace engine
