// The analysis, in the order it runs:
//   1. frames      the short-time spectrum every 10 ms, shared by the stages below
//   2. flux        the onset strength: log-frequency, log-magnitude flux
//   3. onsets      adaptive peak picking on the flux
//   4. tempo       periodicity in windows, and a path of tempos through them
//   5. beats       dynamic programming along the flux at the path's period
//   6. pitch       harmonic salience of the spectral peaks, and a path of pitches
//   7. Analyze     the whole, and the signs of music against noise
#include "engine/analysis/Analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

#include "Fft.h"

namespace engine::analysis {

namespace {

// ---- 1. frames ---------------------------------------------------------------------------

// The power of two nearest under `seconds` of samples.
int WindowFor(int rate, double seconds) {
    int n = 64;
    while (n * 2 <= rate * seconds) n *= 2;
    return n;
}
// The onsets' frames: about 21 ms (1024 samples at 48 kHz) every 5 ms, short enough to
// tell apart the notes of a run at ten a second. The pitch's: about 85 ms (4096) every
// 20 ms, long enough to tell the harmonics of a note at 150 Hz apart.
constexpr double kOnsetWindow = 0.025;
constexpr double kPitchWindow = 0.1;
constexpr double kPitchHop = 0.02;

// What the stages need of each frame: the magnitudes on a log-frequency band scale
// (onsets), the spectrum's peaks (pitch) and its flatness (noise).
struct Peak {
    float freq;  // Hz
    float mag;   // linear
};

struct Frames {
    int rate = 0;
    int bands = 0;
    std::vector<float> band;  // frames x bands, linear magnitude
    std::vector<float> energy;
    std::vector<float> flatness;
    std::vector<std::vector<Peak>> peaks;  // every second frame (the pitch hop)
    size_t count = 0;
};

// Triangular filters 1/24 of an octave apart from 30 Hz to 16 kHz (or the Nyquist
// frequency); where bins are coarser than the filters (the low end), one filter a bin.
struct FilterBank {
    std::vector<int> first, last;       // bin range of each band
    std::vector<std::vector<float>> w;  // weights over that range
};

FilterBank MakeFilterBank(int n, int rate) {
    FilterBank fb;
    const double binHz = static_cast<double>(rate) / n, top = std::min(16000.0, rate / 2.0 - binHz);
    std::vector<double> centres;
    for (double f = 30; f <= top; f *= std::pow(2.0, 1.0 / 24)) {
        const double bin = f / binHz;
        if (!centres.empty() && bin - centres.back() < 1.0) continue;
        centres.push_back(bin);
    }
    for (size_t b = 1; b + 1 < centres.size(); ++b) {
        const double lo = centres[b - 1], mid = centres[b], hi = centres[b + 1];
        const int a = static_cast<int>(std::ceil(lo)), z = static_cast<int>(std::floor(hi));
        std::vector<float> w;
        double sum = 0;
        for (int k = a; k <= z; ++k) {
            const double v = k <= mid ? (k - lo) / (mid - lo) : (hi - k) / (hi - mid);
            w.push_back(static_cast<float>(std::max(0.0, v)));
            sum += std::max(0.0, v);
        }
        if (sum <= 0) continue;
        for (float& x : w) x = static_cast<float>(x / sum);
        fb.first.push_back(a);
        fb.last.push_back(z);
        fb.w.push_back(std::move(w));
    }
    return fb;
}

Frames ComputeFrames(const float* x, std::int64_t count, int rate, double seconds, double hop, bool wantBands,
                     bool wantPeaks) {
    Frames f;
    f.rate = rate;
    const int n = WindowFor(rate, seconds);
    RealFft fft(n);
    std::vector<float> window(static_cast<size_t>(n)), buf(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    std::vector<std::complex<float>> spec(static_cast<size_t>(n / 2 + 1));
    std::vector<float> mag(static_cast<size_t>(n / 2 + 1));
    const FilterBank fb = MakeFilterBank(n, rate);
    f.bands = static_cast<int>(fb.first.size());
    f.count = static_cast<size_t>(std::floor(static_cast<double>(count) / rate / hop)) + 1;
    if (!wantBands) f.bands = 0;
    f.band.assign(f.count * static_cast<size_t>(f.bands), 0.0f);
    f.energy.assign(f.count, 0.0f);
    f.flatness.assign(f.count, 1.0f);
    if (wantPeaks) f.peaks.resize(f.count);
    const double binHz = static_cast<double>(rate) / n;
    const int flatLo = static_cast<int>(200 / binHz), flatHi = std::min(n / 2, static_cast<int>(5000 / binHz));
    const int peakLo = std::max(2, static_cast<int>(55 / binHz)),
              peakHi = std::min(n / 2 - 1, static_cast<int>(5000 / binHz));
    for (size_t i = 0; i < f.count; ++i) {
        // Frame i is centred on sample round(i * rate * hop): the grid stays exact at any rate.
        const std::int64_t centre = std::llround(static_cast<double>(i) * rate * hop);
        for (int k = 0; k < n; ++k) {
            const std::int64_t at = centre - n / 2 + k;
            buf[static_cast<size_t>(k)] = at >= 0 && at < count ? x[at] * window[static_cast<size_t>(k)] : 0.0f;
        }
        fft.Forward(buf.data(), spec.data());
        double e = 0;
        for (size_t k = 0; k < mag.size(); ++k) {
            mag[k] = std::abs(spec[k]);
            e += static_cast<double>(mag[k]) * mag[k];
        }
        f.energy[i] = static_cast<float>(e);
        float* out = f.band.data() + i * static_cast<size_t>(f.bands);  // unused without bands
        for (int b = 0; b < f.bands; ++b) {
            const std::vector<float>& w = fb.w[static_cast<size_t>(b)];
            float s = 0;
            for (size_t k = 0; k < w.size(); ++k)
                s += w[k] * mag[static_cast<size_t>(fb.first[static_cast<size_t>(b)]) + k];
            out[b] = s;
        }
        // Flatness of the power between 200 Hz and 5 kHz: about 0.56 for white noise,
        // a tenth of that where harmonics stand out.
        double logSum = 0, sum = 0;
        int used = 0;
        for (int k = flatLo; k < flatHi; ++k) {
            const double p = static_cast<double>(mag[static_cast<size_t>(k)]) * mag[static_cast<size_t>(k)] + 1e-20;
            logSum += std::log(p);
            sum += p;
            ++used;
        }
        if (used > 0 && sum > 1e-12) f.flatness[i] = static_cast<float>(std::exp(logSum / used) / (sum / used));
        if (wantPeaks) {
            std::vector<Peak>& peaks = f.peaks[i];
            float top = 0;
            for (int k = peakLo; k <= peakHi; ++k) top = std::max(top, mag[static_cast<size_t>(k)]);
            const float floor = top * 0.01f;  // 40 dB under the frame's strongest
            for (int k = peakLo; k <= peakHi; ++k) {
                const float m = mag[static_cast<size_t>(k)];
                if (m < floor || m <= mag[static_cast<size_t>(k - 1)] || m < mag[static_cast<size_t>(k + 1)]) continue;
                // Parabolic interpolation on the log magnitude.
                const double a = std::log(mag[static_cast<size_t>(k - 1)] + 1e-12), b = std::log(m + 1e-12),
                             c = std::log(mag[static_cast<size_t>(k + 1)] + 1e-12);
                const double d = std::clamp(0.5 * (a - c) / (a - 2 * b + c), -0.5, 0.5);
                peaks.push_back(
                    {static_cast<float>((k + d) * binHz), static_cast<float>(std::exp(b - 0.25 * (a - c) * d))});
            }
            if (peaks.size() > 30) {
                std::partial_sort(peaks.begin(), peaks.begin() + 30, peaks.end(), [](const Peak& p, const Peak& q) {
                    return p.mag > q.mag || (p.mag == q.mag && p.freq < q.freq);
                });
                peaks.resize(30);
            }
        }
    }
    return f;
}

// ---- 2. flux -----------------------------------------------------------------------------

// Frames back the flux compares with: 20 ms, so an attack spread over a few frames
// (a bowed or blown note swells in over tens of milliseconds) counts once and in full.
constexpr int kFluxLag = 4;

std::vector<float> Flux(const Frames& f) {
    std::vector<float> odf(f.count, 0.0f);
    if (f.count == 0 || f.bands == 0) return odf;
    // Log magnitude relative to the recording's own level, so a quiet file and a loud
    // one give the same flux.
    double mean = 0;
    for (float v : f.band) mean += v;
    mean /= static_cast<double>(f.band.size());
    const float scale = static_cast<float>(1.0 / std::max(1e-9, mean * 0.05));
    std::vector<float> logBand(f.band.size());
    for (size_t i = 0; i < f.band.size(); ++i) logBand[i] = std::log1p(f.band[i] * scale);
    const int B = f.bands;
    for (size_t i = static_cast<size_t>(kFluxLag); i < f.count; ++i) {
        const float* now = &logBand[i * static_cast<size_t>(B)];
        const float* then = &logBand[(i - static_cast<size_t>(kFluxLag)) * static_cast<size_t>(B)];
        float s = 0;
        for (int b = 0; b < B; ++b) {
            // The neighbours' maximum a lag back: a partial sliding by less than a band is not new.
            float ref = then[b];
            if (b > 0) ref = std::max(ref, then[b - 1]);
            if (b + 1 < B) ref = std::max(ref, then[b + 1]);
            s += std::max(0.0f, now[b] - ref);
        }
        odf[i] = s;
    }
    return odf;
}

// Running mean of `v` over [i - before, i + after], both ends clamped.
std::vector<double> RunningMean(const std::vector<float>& v, int before, int after) {
    std::vector<double> prefix(v.size() + 1, 0.0);
    for (size_t i = 0; i < v.size(); ++i) prefix[i + 1] = prefix[i] + v[i];
    std::vector<double> out(v.size());
    const long n = static_cast<long>(v.size());
    for (long i = 0; i < n; ++i) {
        const long a = std::max(0L, i - before), b = std::min(n - 1, i + after);
        out[static_cast<size_t>(i)] =
            (prefix[static_cast<size_t>(b + 1)] - prefix[static_cast<size_t>(a)]) / (b - a + 1);
    }
    return out;
}

}  // namespace

std::vector<float> OnsetStrength(const float* mono, std::int64_t frames, int sampleRate) {
    return Flux(ComputeFrames(mono, frames, sampleRate, kOnsetWindow, kFluxHop, true, false));
}

// ---- 3. onsets ---------------------------------------------------------------------------

std::vector<Onset> PickOnsets(const std::vector<float>& odf, const AnalysisSettings& settings) {
    std::vector<Onset> out;
    const int n = static_cast<int>(odf.size());
    // A peak is the maximum within 50 ms either way (a note's attack and the partials
    // that follow it are one onset), above the mean from 50 ms before to 30 ms after by
    // a share of the music's level, and 30 ms after the last onset or more.
    constexpr int kPeakSpan = 10, kNearBefore = 10, kNearAfter = 6, kCombine = 6;
    const std::vector<double> near = RunningMean(odf, kNearBefore, kNearAfter);
    // The level an onset is measured against: the flux's median over a second either
    // way, taken every 100 ms. Busy music keeps it low between its notes, so its many
    // lesser onsets count; a held sound's flutter raises it.
    std::vector<double> level(odf.size(), 0.0);
    {
        constexpr int kStep = 20, kSpan = 200;
        std::vector<float> w;
        std::vector<double> at;
        for (int c = 0; c < n; c += kStep) {
            w.assign(odf.begin() + std::max(0, c - kSpan), odf.begin() + std::min(n, c + kSpan + 1));
            std::nth_element(w.begin(), w.begin() + static_cast<long>(w.size() / 2), w.end());
            at.push_back(w[w.size() / 2]);
        }
        for (int i = 0; i < n && !at.empty(); ++i) {
            const double x = static_cast<double>(i) / kStep;
            const size_t a = std::min(at.size() - 1, static_cast<size_t>(x)), b = std::min(at.size() - 1, a + 1);
            level[static_cast<size_t>(i)] = at[a] + (at[b] - at[a]) * (x - static_cast<double>(a));
        }
    }
    double global = 0;
    for (float v : odf) global += v;
    global /= std::max(1, n);
    int last = -1000;
    for (int i = 0; i < n; ++i) {
        const float v = odf[static_cast<size_t>(i)];
        bool top = v > 0;
        for (int k = std::max(0, i - kPeakSpan); top && k <= std::min(n - 1, i + kPeakSpan); ++k)
            if (odf[static_cast<size_t>(k)] > v || (k < i && odf[static_cast<size_t>(k)] == v)) top = false;
        if (!top) continue;
        // The local level, but never under a tenth of the song's mean: the noise floor of
        // a near-silent passage is no music to chart.
        // Nor under a twentieth of the strongest flux from 1.5 s before to 0.5 s after:
        // the ring of the last notes into a quiet bar beats and flutters, and is not music
        // to chart beside them.
        double strongest = 0;
        for (int k = std::max(0, i - 300); k <= std::min(n - 1, i + 100); k += 2)
            strongest = std::max(strongest, static_cast<double>(odf[static_cast<size_t>(k)]));
        const double lv = std::max({level[static_cast<size_t>(i)], 0.1 * global, 0.05 * strongest}) + 1e-9;
        const double over = (v - near[static_cast<size_t>(i)]) / lv;
        if (over < settings.onsetThreshold || i - last < kCombine) continue;
        out.push_back({i * kFluxHop - settings.onsetLatency, over});
        last = i;
    }
    return out;
}

// ---- 4. tempo ----------------------------------------------------------------------------

namespace {

constexpr double kBeatHop = 0.01;  // seconds a frame of the beat tracker
constexpr int kMinLag = 25;        // 0.25 s: 240 beats a minute
constexpr int kMaxLag = 150;       // 1.5 s: 40 a minute
constexpr int kTempoWindow = 800;  // 8 s of flux a window
constexpr int kTempoHop = 50;      // a window every half second

// The flux as the beat tracker reads it: what stands above its local mean, in units of
// its spread over the song.
std::vector<float> BeatStrength(const std::vector<float>& odf) {
    const std::vector<double> mean = RunningMean(odf, 50, 50);
    std::vector<float> o(odf.size());
    double sq = 0;
    for (size_t i = 0; i < odf.size(); ++i) {
        o[i] = static_cast<float>(std::max(0.0, odf[i] - mean[i]));
        sq += static_cast<double>(o[i]) * o[i];
    }
    const double sd = std::sqrt(sq / std::max<size_t>(1, o.size())) + 1e-9;
    for (float& v : o) v = static_cast<float>(v / sd);
    return o;
}

struct TempoPath {
    std::vector<double> period;  // frames, one a window
    double periodicity = 0;
};

TempoPath FindTempo(const std::vector<float>& o, const AnalysisSettings& settings) {
    TempoPath path;
    const int n = static_cast<int>(o.size());
    const int windows = std::max(1, (n + kTempoHop - 1) / kTempoHop);
    const int lags = kMaxLag * 4 + 2;
    std::vector<float> hann(kTempoWindow);
    for (int k = 0; k < kTempoWindow; ++k)
        hann[static_cast<size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * (k + 0.5) / kTempoWindow));
    std::vector<std::vector<float>> score(static_cast<size_t>(windows), std::vector<float>(kMaxLag + 1, 0.0f));
    std::vector<std::vector<float>> acfs(static_cast<size_t>(windows));
    std::vector<float> seg(kTempoWindow + lags);
    double periodicSum = 0;
    int periodicCount = 0;
    for (int w = 0; w < windows; ++w) {
        const int start = w * kTempoHop + kTempoHop / 2 - kTempoWindow / 2;
        // The window's flux less its mean: what repeats, not the level it stands on (a
        // rectified noise's own mean would otherwise read as periodic at every lag).
        double mean = 0;
        int inside = 0;
        for (int k = 0; k < kTempoWindow; ++k) {
            const int at = start + k;
            if (at >= 0 && at < n) {
                mean += o[static_cast<size_t>(at)];
                ++inside;
            }
        }
        mean /= std::max(1, inside);
        for (int k = 0; k < kTempoWindow + lags; ++k) {
            const int at = start + k;
            const float v = at >= 0 && at < n ? static_cast<float>(o[static_cast<size_t>(at)] - mean) : 0.0f;
            seg[static_cast<size_t>(k)] = k < kTempoWindow ? v * hann[static_cast<size_t>(k)] : 0.0f;
        }
        // Each lag compares the windowed flux with itself later (unwindowed beyond).
        std::vector<float>& acf = acfs[static_cast<size_t>(w)];
        acf.assign(static_cast<size_t>(lags), 0.0f);
        for (int l = 0; l < lags; ++l) {
            double s = 0;
            for (int k = 0; k + l < kTempoWindow; ++k)
                s += static_cast<double>(seg[static_cast<size_t>(k)]) * seg[static_cast<size_t>(k + l)];
            acf[static_cast<size_t>(l)] = static_cast<float>(s);
        }
        const float zero = acf[0];
        float best = 0;
        for (int l = kMinLag; l <= kMaxLag; ++l) {
            // A beat period also repeats at its multiples: summing them favours the
            // level every part of the music agrees with over a subdivision.
            double s = 0;
            for (int m = 1; m <= settings.tempoHarmonics && m * l < lags; ++m) s += acf[static_cast<size_t>(m * l)] / m;
            const double oct = std::log2(100.0 * 60.0 / l / settings.preferredBpm) / settings.tempoSpread;
            s *= std::exp(-0.5 * oct * oct);
            score[static_cast<size_t>(w)][static_cast<size_t>(l)] = static_cast<float>(s);
            best = std::max(best, acf[static_cast<size_t>(l)]);
        }
        if (zero > 1e-6) {
            periodicSum += best / zero;
            ++periodicCount;
        }
    }
    path.periodicity = periodicCount > 0 ? periodicSum / periodicCount : 0;
    // Viterbi: each window's scores against its maximum, a change of tempo costing the
    // square of its size in octaves (a tenth of an octave, 7%, costs 0.2).
    constexpr double kChange = 20, kJump = 2.0;
    std::vector<std::vector<int>> from(static_cast<size_t>(windows), std::vector<int>(kMaxLag + 1, 0));
    std::vector<double> prev(kMaxLag + 1, 0.0), cur(kMaxLag + 1, 0.0);
    for (int w = 0; w < windows; ++w) {
        const std::vector<float>& s = score[static_cast<size_t>(w)];
        const float top = *std::max_element(s.begin(), s.end());
        for (int l = kMinLag; l <= kMaxLag; ++l) {
            const double here = top > 0 ? s[static_cast<size_t>(l)] / top : 0.0;
            if (w == 0) {
                cur[static_cast<size_t>(l)] = here;
                continue;
            }
            double best = -1e18;
            int arg = l;
            // Changes beyond a fifth of an octave a window are not followed smoothly.
            const int lo = std::max(kMinLag, static_cast<int>(l / 1.15)),
                      hi = std::min(kMaxLag, static_cast<int>(l * 1.15) + 1);
            for (int p = lo; p <= hi; ++p) {
                const double d = std::log2(static_cast<double>(l) / p);
                const double v = prev[static_cast<size_t>(p)] - kChange * d * d;
                if (v > best) {
                    best = v;
                    arg = p;
                }
            }
            // Or a jump anywhere, at the price of two windows' scores: a song that truly
            // changes tempo keeps the new one for many windows.
            double jump = -1e18;
            int jarg = l;
            for (int p = kMinLag; p <= kMaxLag; ++p)
                if (prev[static_cast<size_t>(p)] > jump) {
                    jump = prev[static_cast<size_t>(p)];
                    jarg = p;
                }
            if (jump - kJump > best) {
                best = jump - kJump;
                arg = jarg;
            }
            cur[static_cast<size_t>(l)] = best + here;
            from[static_cast<size_t>(w)][static_cast<size_t>(l)] = arg;
        }
        std::swap(prev, cur);
    }
    int l = kMinLag;
    for (int k = kMinLag; k <= kMaxLag; ++k)
        if (prev[static_cast<size_t>(k)] > prev[static_cast<size_t>(l)]) l = k;
    path.period.assign(static_cast<size_t>(windows), 0);
    for (int w = windows - 1; w >= 0; --w) {
        // The period between lags, from the autocorrelation's peak around the lag.
        const std::vector<float>& a = acfs[static_cast<size_t>(w)];
        double p = l;
        if (l > kMinLag && l < kMaxLag) {
            const double y0 = a[static_cast<size_t>(l - 1)], y1 = a[static_cast<size_t>(l)],
                         y2 = a[static_cast<size_t>(l + 1)];
            const double den = y0 - 2 * y1 + y2;
            if (den < 0) p = l + std::clamp(0.5 * (y0 - y2) / den, -0.5, 0.5);
        }
        path.period[static_cast<size_t>(w)] = p;
        l = from[static_cast<size_t>(w)][static_cast<size_t>(l)];
        if (l < kMinLag) l = kMinLag;
    }
    return path;
}

}  // namespace

// ---- 5. beats ----------------------------------------------------------------------------

std::vector<Beat> TrackBeats(const std::vector<float>& flux, const AnalysisSettings& settings, double* periodicity) {
    std::vector<Beat> beats;
    // Beats are laid on a 10 ms grid: the flux's largest of each pair of frames.
    std::vector<float> odf((flux.size() + 1) / 2);
    for (size_t i = 0; i < odf.size(); ++i)
        odf[i] = std::max(flux[2 * i], 2 * i + 1 < flux.size() ? flux[2 * i + 1] : 0.0f);
    const std::vector<float> o = BeatStrength(odf);
    const int n = static_cast<int>(o.size());
    if (n < 2 * kMaxLag) return beats;
    const TempoPath tempo = FindTempo(o, settings);
    if (periodicity) *periodicity = tempo.periodicity;
    auto periodAt = [&](int i) {
        const double w = (static_cast<double>(i) - kTempoHop / 2.0) / kTempoHop;
        const int a = std::clamp(static_cast<int>(std::floor(w)), 0, static_cast<int>(tempo.period.size()) - 1);
        const int b = std::min(a + 1, static_cast<int>(tempo.period.size()) - 1);
        const double t = std::clamp(w - a, 0.0, 1.0);
        return tempo.period[static_cast<size_t>(a)] * (1 - t) + tempo.period[static_cast<size_t>(b)] * t;
    };
    // C(i): the best path of beats ending on frame i; each step from p to i costs how
    // far i - p strays from the period, on a log scale.
    std::vector<double> c(static_cast<size_t>(n), 0.0);
    std::vector<int> back(static_cast<size_t>(n), -1);
    const double alpha = settings.beatTightness / 100.0;
    for (int i = 0; i < n; ++i) {
        const double period = periodAt(i);
        const int lo = std::max(0, i - static_cast<int>(std::lround(2 * period)));
        const int hi = i - static_cast<int>(std::lround(period / 2));
        double best = 0;
        int arg = -1;
        for (int p = lo; p <= hi; ++p) {
            const double d = std::log((i - p) / period);
            const double v = c[static_cast<size_t>(p)] - alpha * d * d * 100.0;
            if (v > best) {
                best = v;
                arg = p;
            }
        }
        c[static_cast<size_t>(i)] = o[static_cast<size_t>(i)] + best;
        back[static_cast<size_t>(i)] = arg;
    }
    // The path ends on the best beat of the last period.
    const int tail = static_cast<int>(std::lround(periodAt(n - 1)));
    int end = n - 1;
    for (int i = std::max(0, n - tail); i < n; ++i)
        if (c[static_cast<size_t>(i)] > c[static_cast<size_t>(end)]) end = i;
    std::vector<int> frames;
    for (int i = end; i >= 0; i = back[static_cast<size_t>(i)]) frames.push_back(i);
    std::reverse(frames.begin(), frames.end());
    // Beats stand where the music sounds: from its first onset to its last, within a
    // period either side (the path runs on through silence at whatever tempo it had).
    double mean = 0;
    for (float v : odf) mean += v;
    mean /= std::max<size_t>(1, odf.size());
    int firstSound = 0, lastSound = n - 1;
    while (firstSound < n - 1 && odf[static_cast<size_t>(firstSound)] < 0.5 * mean) ++firstSound;
    while (lastSound > 0 && odf[static_cast<size_t>(lastSound)] < 0.5 * mean) --lastSound;
    std::erase_if(frames, [&](int f) {
        const double p = periodAt(f);
        return f < firstSound - p * 0.5 || f > lastSound + p * 0.5;
    });
    for (size_t k = 0; k < frames.size(); ++k) {
        const double period =
            k + 1 < frames.size() ? (frames[k + 1] - frames[k]) * kBeatHop : periodAt(frames[k]) * kBeatHop;
        beats.push_back({frames[k] * kBeatHop - settings.onsetLatency, period});
    }
    return beats;
}

// ---- 6. pitch ----------------------------------------------------------------------------

namespace {

constexpr int kLowNote = 40;   // E2
constexpr int kHighNote = 96;  // C7
constexpr int kBinsPerNote = 5;
constexpr int kPitchBins = (kHighNote - kLowNote) * kBinsPerNote + 1;
constexpr int kHarmonics = 8;

PitchTrack TrackPitch(const Frames& f) {
    PitchTrack track;
    track.hop = kPitchHop;
    const size_t frames = f.peaks.size();
    std::vector<float> sal(frames * kPitchBins, 0.0f);
    std::vector<float> top(frames, 0.0f);
    // The range a tune is sung or played in weighs a little more than the bass below it.
    std::vector<float> prior(kPitchBins);
    for (int j = 0; j < kPitchBins; ++j) {
        const double note = kLowNote + static_cast<double>(j) / kBinsPerNote;
        prior[static_cast<size_t>(j)] = static_cast<float>(note < 55   ? 0.6 + 0.4 * (note - kLowNote) / 15.0
                                                           : note > 86 ? 1.0 - 0.04 * (note - 86)
                                                                       : 1.0);
    }
    for (size_t t = 0; t < frames; ++t) {
        float* s = &sal[t * kPitchBins];
        for (const Peak& p : f.peaks[t]) {
            const double a = std::sqrt(p.mag);  // compressed, so one loud partial does not decide
            for (int h = 1; h <= kHarmonics; ++h) {
                const double note = 69 + 12 * std::log2(p.freq / h / 440.0);
                const double pos = (note - kLowNote) * kBinsPerNote;
                if (pos < -kBinsPerNote || pos > kPitchBins + kBinsPerNote) continue;
                const double weight = a * std::pow(0.8, h - 1);
                for (int j = static_cast<int>(std::ceil(pos - kBinsPerNote));
                     j <= static_cast<int>(std::floor(pos + kBinsPerNote)); ++j) {
                    if (j < 0 || j >= kPitchBins) continue;
                    const double d = (j - pos) / kBinsPerNote;  // semitones
                    const double c = std::cos(M_PI / 2 * d);
                    s[j] += static_cast<float>(weight * c * c);
                }
            }
        }
        for (int j = 0; j < kPitchBins; ++j) {
            s[j] *= prior[static_cast<size_t>(j)];
            top[t] = std::max(top[t], s[j]);
        }
    }
    // Scale-free: against the song's loud frames.
    std::vector<float> sorted(top);
    std::sort(sorted.begin(), sorted.end());
    const float ref = sorted.empty() ? 1.0f : std::max(1e-9f, sorted[sorted.size() * 95 / 100]);
    const float median = sorted.empty() ? 0.0f : sorted[sorted.size() / 2];
    for (float& v : sal) v /= ref;
    // Viterbi with a cost for each fifth of a semitone the line moves between frames:
    // a step of an octave costs about what a clear frame is worth.
    constexpr float kStep = 0.015f;
    std::vector<float> score(kPitchBins, 0.0f), next(kPitchBins);
    std::vector<int> arg(kPitchBins);
    std::vector<int> back(frames * kPitchBins);
    for (size_t t = 0; t < frames; ++t) {
        // Max-plus with a linear cost, in two sweeps.
        for (int j = 0; j < kPitchBins; ++j) {
            next[static_cast<size_t>(j)] = score[static_cast<size_t>(j)];
            arg[static_cast<size_t>(j)] = j;
        }
        for (int j = 1; j < kPitchBins; ++j)
            if (next[static_cast<size_t>(j - 1)] - kStep > next[static_cast<size_t>(j)]) {
                next[static_cast<size_t>(j)] = next[static_cast<size_t>(j - 1)] - kStep;
                arg[static_cast<size_t>(j)] = arg[static_cast<size_t>(j - 1)];
            }
        for (int j = kPitchBins - 2; j >= 0; --j)
            if (next[static_cast<size_t>(j + 1)] - kStep > next[static_cast<size_t>(j)]) {
                next[static_cast<size_t>(j)] = next[static_cast<size_t>(j + 1)] - kStep;
                arg[static_cast<size_t>(j)] = arg[static_cast<size_t>(j + 1)];
            }
        const float* s = &sal[t * kPitchBins];
        float best = -1e30f;
        for (int j = 0; j < kPitchBins; ++j) {
            score[static_cast<size_t>(j)] = next[static_cast<size_t>(j)] + s[j];
            back[t * kPitchBins + static_cast<size_t>(j)] = arg[static_cast<size_t>(j)];
            best = std::max(best, score[static_cast<size_t>(j)]);
        }
        for (float& v : score) v -= best;  // keeps the numbers small; the path is the same
    }
    track.midi.assign(frames, 0.0f);
    track.salience.assign(frames, 0.0f);
    if (frames == 0) return track;
    int j = static_cast<int>(std::max_element(score.begin(), score.end()) - score.begin());
    for (size_t t = frames; t-- > 0;) {
        const float here = sal[t * kPitchBins + static_cast<size_t>(j)];
        // Voiced where the line is at least half as clear as the song's typical frame,
        // and the frame is not near-silent.
        const bool voiced = top[t] > 0.5f * median && top[t] > 0.02f * ref;
        track.midi[t] = voiced ? static_cast<float>(kLowNote + static_cast<double>(j) / kBinsPerNote) : 0.0f;
        track.salience[t] = std::min(1.0f, here);
        j = back[t * kPitchBins + static_cast<size_t>(j)];
    }
    return track;
}

}  // namespace

float PitchTrack::At(double time, double span) const {
    std::vector<float> v;
    const long a = std::max(0L, static_cast<long>(std::floor(time / hop))),
               b = static_cast<long>(std::ceil((time + span) / hop));
    for (long k = a; k <= b && k < static_cast<long>(midi.size()); ++k)
        if (midi[static_cast<size_t>(k)] > 0) v.push_back(midi[static_cast<size_t>(k)]);
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double PitchTrack::VoicedShare() const {
    if (midi.empty()) return 0;
    return static_cast<double>(std::count_if(midi.begin(), midi.end(), [](float m) { return m > 0; })) / midi.size();
}

double MusicAnalysis::Bpm(double time) const {
    if (beats.empty()) return 0;
    auto it = std::upper_bound(beats.begin(), beats.end(), time, [](double t, const Beat& b) { return t < b.time; });
    const Beat& b = it == beats.begin() ? *it : *std::prev(it);
    return b.period > 0 ? 60.0 / b.period : 0;
}

// ---- 7. Analyze --------------------------------------------------------------------------

MusicAnalysis Analyze(const float* mono, std::int64_t frames, int sampleRate, const AnalysisSettings& settings) {
    MusicAnalysis out;
    out.seconds = static_cast<double>(frames) / sampleRate;
    const Frames f = ComputeFrames(mono, frames, sampleRate, kOnsetWindow, kFluxHop, true, false);
    const std::vector<float> odf = Flux(f);
    out.onsets = PickOnsets(odf, settings);
    out.beats = TrackBeats(odf, settings, &out.periodicity);
    out.pitch = TrackPitch(ComputeFrames(mono, frames, sampleRate, kPitchWindow, kPitchHop, false, true));
    // Tonality: the share of the sounding frames whose spectrum stands in peaks.
    float loud = 0;
    for (float e : f.energy) loud = std::max(loud, e);
    int sounding = 0, tonal = 0;
    for (size_t i = 0; i < f.count; ++i) {
        if (f.energy[i] < loud * 1e-4f) continue;  // 40 dB under the loudest frame
        ++sounding;
        tonal += f.flatness[i] < 0.2f;
    }
    out.tonality = sounding > 0 ? static_cast<double>(tonal) / sounding : 0;
    return out;
}

}  // namespace engine::analysis
