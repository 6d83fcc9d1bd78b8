// The mixer: commands, voices, stems, buses and the snapshots the clock reads. Runs on
// the audio thread (or inside Update with the null device); never allocates or locks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "AudioDetail.h"
#include "AudioSystem.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

using namespace audio_detail;

// ---- mixer ----------------------------------------------------------------------------

void AudioSystem::ProcessCommands(int frame) {
    // Drains the queue in order. A change to a sounding voice goes through BeginAction, which
    // fades it out first, while a voice already at zero envelope is changed on the spot; switching
    // at full level would cut the waveform and click.
    Command c;
    while (commands_.Pop(c)) {
        Voice& v = voices_[c.slot];
        switch (c.type) {
            case Command::Add:
                v = Voice{};
                v.slot = c.slot;
                v.generation = c.generation;
                v.event = c.event;
                active_.push_back(c.slot);  // capacity is reserved for every slot
                break;
            case Command::Start:
                // A voice that can still be heard fades to zero before it jumps back to the start.
                // A stopped or silent one has nothing to fade, so it restarts at `frame`.
                if (v.state != PlaybackState::Stopped && v.env > 0) {
                    BeginAction(v, Voice::Action::Restart, 0, frame);
                } else {
                    v.action = Voice::Action::Restart;
                    ApplyAction(v, frame);
                }
                break;
            case Command::Stop:
                if (v.state != PlaybackState::Stopped) BeginAction(v, Voice::Action::Stop, c.pos, frame);
                break;
            case Command::StopFade:
                // The authored fade is for a voice that plays with nothing pending. In other live
                // cases the request becomes a short cut, and a repeated request during the
                // fade-out changes nothing.
                if (v.state == PlaybackState::Playing && v.action == Voice::Action::None) {
                    v.state = PlaybackState::Stopping;
                    BeginAction(v, Voice::Action::FadeStop, 0, frame);
                    // Must follow BeginAction, which sets the short declick step. With a fadeout
                    // of 2 s at 48000 Hz the step is 1/96000, so a full envelope takes 96000
                    // frames to reach zero; the max keeps a zero fadeout from dividing by zero.
                    v.envStep = static_cast<float>(1.0 / std::max(1.0, events_[v.event].desc->fadeout * rate_));
                } else if (v.state != PlaybackState::Stopped && v.action != Voice::Action::FadeStop) {
                    BeginAction(v, Voice::Action::Stop, c.pos, frame);
                }
                break;
            case Command::Pause:
                if (!v.paused) {
                    v.paused = true;
                    // Pausing during a long fade-out ends it: the voice is cut to a stop at the
                    // given position and will not continue the fade later.
                    if (v.action == Voice::Action::FadeStop)
                        BeginAction(v, Voice::Action::Stop, c.pos, frame);
                    else if (v.state != PlaybackState::Stopped)
                        BeginAction(v, Voice::Action::Pause, c.pos, frame);
                }
                break;
            case Command::Resume:
                if (v.paused) {
                    v.paused = false;
                    if (v.action == Voice::Action::Pause) {
                        // Resumed before the fade to silence ended: carry on from here.
                        v.action = Voice::Action::None;
                    } else if (v.state != PlaybackState::Stopped) {
                        // The held position becomes the start of a new segment tied to this frame,
                        // so the time spent paused is not counted as timeline progress.
                        v.segStartMs = PosMs(v.pos);
                        v.baseFrame = frame;
                        v.baseMs = v.segStartMs;
                    }
                    v.envTarget = 1;
                    v.envStep = declickStep_;
                }
                break;
            case Command::Seek:
                if (v.action == Voice::Action::FadeStop) {
                    v.pos = c.pos;
                    v.markerCursor = v.beatCursor = 0;
                } else if (v.state != PlaybackState::Stopped && v.env > 0) {
                    // The old place keeps sounding while it fades. RenderVoice counts those
                    // frames, and ApplyAction makes the jump when the envelope reaches zero.
                    BeginAction(v, Voice::Action::Seek, c.pos, frame);
                } else {
                    v.action = Voice::Action::Seek;
                    v.actionPos = c.pos;
                    // ApplyAction raises the envelope target to 1 for a seek. A stopped or paused
                    // voice gets its earlier target back, so moving its position does not also ask
                    // it to fade in.
                    float target = v.envTarget;
                    ApplyAction(v, frame);
                    if (v.state == PlaybackState::Stopped || v.paused) v.envTarget = target;
                }
                break;
            // Only a mark. The voice plays on until it is stopped or reaches its end, and Render
            // then removes it from the active list.
            case Command::Release: v.released = true; break;
        }
        // Publish copies this out together with the state and position, so a snapshot carries the
        // number of the last command it reflects.
        v.ack = c.seq;
    }
}

void AudioSystem::ApplyAction(Voice& v, int frame) {
    const EventData& ev = events_[v.event];
    // Points both cursors at the first report not yet passed; the frame lists must be sorted. From
    // position 100.5 the search is for frame 101, so a marker at 100 is skipped, while from
    // exactly 100 that marker still fires.
    auto cursorsAt = [&](std::int64_t pos) {
        std::int64_t f = pos >> 32;
        if ((pos & 0xFFFFFFFFLL) != 0) ++f;  // a report exactly here is still to come
        v.markerCursor = static_cast<std::size_t>(std::lower_bound(ev.markerFrames.begin(), ev.markerFrames.end(), f) -
                                                  ev.markerFrames.begin());
        v.beatCursor = static_cast<std::size_t>(std::lower_bound(ev.beatFrames.begin(), ev.beatFrames.end(), f) -
                                                ev.beatFrames.begin());
    };
    // Starts a new clock segment: the timeline position and the output frame where it becomes
    // audible are stored as a pair, which Publish turns into a time base.
    auto segment = [&] {
        v.segStartMs = PosMs(v.pos);
        v.baseFrame = frame;
        v.baseMs = v.segStartMs;
    };
    switch (v.action) {
        case Voice::Action::None: break;
        case Voice::Action::Seek:
            v.pos = v.actionPos;
            // Cursors and segment start are taken at the requested position, before the fade's
            // frames are added. Reports lying in the skipped stretch therefore still fire with the
            // next rendered piece.
            cursorsAt(v.pos);
            segment();
            // The timeline counts from the moment of the request, not from the end of the fade.
            // After a 240-frame fade at one stored frame per output frame, a seek to frame 48000
            // carries on from 48240.
            v.pos += v.actionFrames * v.step;
            v.baseMs = PosMs(v.pos);
            v.envTarget = 1;
            v.envStep = declickStep_;
            break;
        case Voice::Action::Restart:
            v.pos = 0;
            cursorsAt(0);
            segment();
            v.pos += v.actionFrames * v.step;
            v.baseMs = PosMs(v.pos);
            v.state = PlaybackState::Playing;
            // Makes MixFrames take the stems' current target gains at once. Otherwise the new run
            // would open with a ramp from the gains the last one ended on.
            v.gainsSet = false;
            v.envTarget = 1;
            v.envStep = declickStep_;
            break;
        case Voice::Action::Stop:
            v.state = PlaybackState::Stopped;
            // The position comes from the command, so the frames rendered during the cut do not
            // show in the final position.
            v.pos = v.actionPos;
            v.env = v.envTarget = 0;
            break;
        case Voice::Action::Pause:
            v.pos = v.actionPos;  // back to where the player heard it stop
            v.env = v.envTarget = 0;
            break;
        case Voice::Action::FadeStop:
            // Unlike a cut, the position stays where the fade-out ended, since the timeline really
            // ran on until then.
            v.state = PlaybackState::Stopped;
            v.env = v.envTarget = 0;
            break;
    }
    v.action = Voice::Action::None;
    v.actionFrames = 0;
}

void AudioSystem::BeginAction(Voice& v, Voice::Action action, std::int64_t pos, int frame) {
    // A cut still fading out is settled first; a long fade-out simply gives way.
    if (v.action != Voice::Action::None && v.action != Voice::Action::FadeStop) ApplyAction(v, frame);
    v.action = action;
    v.actionPos = pos;
    v.actionFrames = 0;
    v.envTarget = 0;
    v.envStep = declickStep_;
    // Silent already, so there is nothing to fade. This also covers a pending stop or pause
    // settled above, which leaves the envelope at zero; a settled seek or restart leaves it
    // partway, and the new action goes on fading from there.
    if (v.env <= 0) ApplyAction(v, frame);
}

void AudioSystem::FireCallbacks(Voice& v, const EventData& ev, std::int64_t to) {
    Slot& s = slots_[v.slot];
    // Callback and mask are read once per call, so a change made while the loop runs takes effect
    // with the next rendered piece.
    EventCallback cb = s.callback.load(std::memory_order_acquire);
    std::uint32_t mask = s.callbackMask.load(std::memory_order_relaxed);
    // Reports due before `to`, in time order; markers first where they tie with beats.
    while (true) {
        // The bound is exclusive: for a piece covering frames 0 to 479, a marker at frame 480
        // waits for the next call. Pieces join end to end, so a report on the seam fires once.
        bool markerDue = v.markerCursor < ev.markerFrames.size() && (ev.markerFrames[v.markerCursor] << 32) < to;
        bool beatDue = v.beatCursor < ev.beatFrames.size() && (ev.beatFrames[v.beatCursor] << 32) < to;
        if (!markerDue && !beatDue) break;
        if (markerDue && (!beatDue || ev.markerFrames[v.markerCursor] <= ev.beatFrames[v.beatCursor])) {
            // The cursor moves on whether or not anyone listens, so a callback set later does not
            // receive a backlog of old reports.
            const MarkerDescription& m = ev.desc->markers[v.markerCursor++];
            if (cb && (mask & kCallbackTimelineMarker)) {
                // The properties live on this stack frame and hold a pointer into the
                // description's name. A callback that needs them later must copy them.
                TimelineMarkerProperties props{m.name.c_str(), static_cast<int>(std::llround(m.at * 1000.0))};
                cb(kCallbackTimelineMarker, EventInstance(v.slot, v.generation, epoch_), &props);
            }
        } else {
            const BeatInfo& b = ev.beats[v.beatCursor++];
            if (cb && (mask & kCallbackTimelineBeat)) {
                TimelineBeatProperties props{b.bar,   b.beat,      static_cast<int>(std::llround(b.at * 1000.0)),
                                             b.tempo, b.numerator, b.denominator};
                cb(kCallbackTimelineBeat, EventInstance(v.slot, v.generation, epoch_), &props);
            }
        }
    }
}

namespace {

// Gain of a stem from its factors and the parameters' current values.
float StemGain(const StemDescription& sd, const Slot& slot,
               const std::array<std::atomic<float>, kMaxGlobalParams>& globals) {
    // Factors multiply, so one zero silences the stem and an empty list gives 1.
    float g = 1.0f;
    for (const GainFactor& f : sd.gain) {
        if (f.kind == GainFactor::Kind::Constant) {
            g *= f.constant;
        } else {
            float x = f.kind == GainFactor::Kind::EventParam ? slot.params[f.index].load(std::memory_order_relaxed)
                                                             : globals[f.index].load(std::memory_order_relaxed);
            // Linear from a at x = 0 to b at x = 1, with no clamping here. With a = 0, b = 1 and x
            // = 0.25 the factor is 0.25; a further constant of 0.5 makes the gain 0.125.
            g *= f.a + (f.b - f.a) * x;
        }
    }
    return g;
}

// Per-frame coefficient of one stem: its (ramping) gain times the voice envelope times
// `scale` (the 16-bit sample scale).
void Coefficients(float* c, const float* env, int m, float g, float target, float gainStep, float scale,
                  float& gainOut) {
    // Frames needed to reach the target at gainStep per frame, which must be above zero. From 0 to
    // 0.25 at 1/128 per frame, k is 32.
    int k = static_cast<int>(std::ceil(std::fabs(target - g) / gainStep));
    if (k == 0) {
        for (int i = 0; i < m; ++i) c[i] = target * env[i] * scale;
        gainOut = target;
        return;
    }
    // If the ramp outlasts the block, it moves by the full step; otherwise the distance is split
    // evenly so it lands on the target. With k = 32, a block of 64 ramps for 32 frames and then
    // holds, while a block of 16 ends at 0.125 and the next call continues from there.
    float dg = k > m ? std::copysign(gainStep, target - g) : (target - g) / static_cast<float>(k);
    int ramp = std::min(k, m);
    for (int i = 0; i < ramp; ++i) c[i] = (g + dg * static_cast<float>(i + 1)) * env[i] * scale;
    for (int i = ramp; i < m; ++i) c[i] = target * env[i] * scale;
    gainOut = k > m ? g + dg * static_cast<float>(m) : target;
}

}  // namespace

#if defined(__SSE2__)
// All stems of a frame at once: the weights and the output are touched once a frame.
// N > 0 fixes the stem count at compile time; N == 0 takes it from `count`.
template <int N>
void AudioSystem::MixInterpolated(float* dst, int m, const std::int16_t* const* data, const float* const* coef,
                                  int count) {
    const int stems = N > 0 ? N : count;
    for (int i = 0; i < m; ++i) {
        // Aligned loads, so weights_ must sit on a 16-byte boundary.
        const __m128 wa = _mm_load_ps(&weights_[8 * i]);
        const __m128 wb = _mm_load_ps(&weights_[8 * i + 4]);
        // Index into interleaved stereo, starting one frame before the position. Four frames are
        // read without a bounds check, so the caller must ensure that idx - 1 to idx + 2 exist in
        // every stem.
        const std::int64_t at = 2 * (idx_[i] - 1);
        __m128 acc = _mm_setzero_ps();
        for (int s = 0; s < stems; ++s) {
            // Four stereo frames are 16 bytes: one load, widen, weigh.
            __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data[s] + at));
            // Pairing each sample with itself puts it in the top half of a 32-bit lane, and the
            // arithmetic shift brings it down with its sign: -2 is 0xFFFE, becomes 0xFFFEFFFE,
            // then -2 again.
            __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
            __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16));
            __m128 sum = _mm_add_ps(_mm_mul_ps(a, wa), _mm_mul_ps(b, wb));
            acc = _mm_add_ps(acc, _mm_mul_ps(sum, _mm_set1_ps(coef[s][i])));
        }
        // The lanes hold left, right, left, right partial sums; adding the upper pair to the lower
        // gives the finished frame.
        acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        // Loads and stores just two floats, so the neighbouring output frame is left alone.
        __m128 out = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + 2 * i)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_castps_si128(_mm_add_ps(out, acc)));
    }
}
#endif

void AudioSystem::ComputeWeights(std::int64_t pos, std::int64_t step, int m) {
    std::int64_t p = pos;
    // The whole frame numbers come from the full 64-bit position, so the fractions below may wrap
    // without losing count.
    for (int i = 0; i < m; ++i, p += step) idx_[i] = p >> 32;
    // Catmull-Rom: smooth, exact at the samples, hardly any overshoot. The weights are
    // laid out as the stereo frames they multiply: (w0 w0 w1 w1) (w2 w2 w3 w3).
    const auto frac0 = static_cast<std::uint32_t>(pos & 0xFFFFFFFFLL);
    // Unsigned wraparound is intended: only the fraction matters here. For a step of 1.5 frames
    // from a whole position, the fractions run 0, 0.5, 0, 0.5.
    const auto fstep = static_cast<std::uint32_t>(step & 0xFFFFFFFFLL);
#if defined(__SSE2__)
    // The arguments go from the highest lane to the lowest, so frame 0 lands in lane 0.
    __m128i f = _mm_set_epi32(static_cast<int>(frac0 + 3 * fstep), static_cast<int>(frac0 + 2 * fstep),
                              static_cast<int>(frac0 + fstep), static_cast<int>(frac0));
    const __m128i inc = _mm_set1_epi32(static_cast<int>(4 * fstep));
    const __m128 toUnit = _mm_set1_ps(1.0f / 16777216.0f);
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), oneHalf = _mm_set1_ps(1.5f);
    const __m128 two = _mm_set1_ps(2.0f), twoHalf = _mm_set1_ps(2.5f);
    // Works in groups of four and may write past m: m = 5 fills the weights of 8 frames. The
    // buffer needs room for m rounded up to a multiple of four.
    for (int i = 0; i < m; i += 4) {
        // Dropping 8 bits leaves 24, which a float holds exactly and which stay positive in the
        // signed conversion, giving t in [0, 1). At t = 0 the weights are 0, 1, 0, 0; at t = 0.5
        // they are -0.0625, 0.5625, 0.5625, -0.0625.
        __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(f, 8)), toUnit);
        f = _mm_add_epi32(f, inc);
        __m128 t2 = _mm_mul_ps(t, t);
        __m128 t3 = _mm_mul_ps(t2, t);
        __m128 w0 = _mm_sub_ps(_mm_sub_ps(t2, _mm_mul_ps(half, t3)), _mm_mul_ps(half, t));
        __m128 w1 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(oneHalf, t3), _mm_mul_ps(twoHalf, t2)), one);
        __m128 w2 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(two, t2), _mm_mul_ps(oneHalf, t3)), _mm_mul_ps(half, t));
        __m128 w3 = _mm_mul_ps(half, _mm_sub_ps(t3, t2));
        // Doubles each weight for left and right, then the stores below regroup them from one
        // vector per weight to eight floats per frame. movehl puts the upper half of its second
        // argument first, hence the swapped order there.
        __m128 a0 = _mm_unpacklo_ps(w0, w0), a1 = _mm_unpacklo_ps(w1, w1);
        __m128 b0 = _mm_unpackhi_ps(w0, w0), b1 = _mm_unpackhi_ps(w1, w1);
        __m128 a2 = _mm_unpacklo_ps(w2, w2), a3 = _mm_unpacklo_ps(w3, w3);
        __m128 b2 = _mm_unpackhi_ps(w2, w2), b3 = _mm_unpackhi_ps(w3, w3);
        float* w = &weights_[8 * i];
        _mm_store_ps(w + 0, _mm_movelh_ps(a0, a1));
        _mm_store_ps(w + 4, _mm_movelh_ps(a2, a3));
        _mm_store_ps(w + 8, _mm_movehl_ps(a1, a0));
        _mm_store_ps(w + 12, _mm_movehl_ps(a3, a2));
        _mm_store_ps(w + 16, _mm_movelh_ps(b0, b1));
        _mm_store_ps(w + 20, _mm_movelh_ps(b2, b3));
        _mm_store_ps(w + 24, _mm_movehl_ps(b1, b0));
        _mm_store_ps(w + 28, _mm_movehl_ps(b3, b2));
    }
#else
    for (int i = 0; i < m; ++i) {
        // Same 24-bit fraction and layout as the vector path, so the mixing loops can read the
        // weights alike.
        float t = static_cast<float>((frac0 + static_cast<std::uint32_t>(i) * fstep) >> 8) * (1.0f / 16777216.0f);
        float t2 = t * t, t3 = t2 * t;
        float* w = &weights_[8 * i];
        w[0] = w[1] = -0.5f * t3 + t2 - 0.5f * t;
        w[2] = w[3] = 1.5f * t3 - 2.5f * t2 + 1.0f;
        w[4] = w[5] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
        w[6] = w[7] = 0.5f * t3 - 0.5f * t2;
    }
#endif
}

void AudioSystem::MixFrames(Voice& v, const EventData& ev, float* dst, int m, std::int64_t step) {
    const float envStart = v.env;
    const bool envFlat = envStart == v.envTarget;
    float e = envStart;
    if (!envFlat) {
        for (int i = 0; i < m; ++i) {
            e = Approach(e, v.envTarget, v.envStep);
            envBuf_[i] = e;
        }
    }
    // Stored before any early return, so fades also advance for silent events and when no samples
    // are mixed. RenderVoice relies on this to see when a pending action is due.
    v.env = e;
    if (ev.silent || (envStart == 0 && e == 0)) return;

    constexpr float kScale = 1.0f / 32768.0f;
    const Slot& slot = slots_[v.slot];

    // Each sounding stem: a constant coefficient when its gain and the envelope hold
    // still over the block (the usual case), per-frame coefficients while they move.
    const std::int16_t* stemData[kMaxStemsPerEvent];
    const float* stemCoef[kMaxStemsPerEvent];
    float stemConst[kMaxStemsPerEvent];
    int sounding = 0;
    bool allConst = true;
    bool envFilled = !envFlat;
    std::int64_t count = INT64_MAX;
    for (std::size_t s = 0; s < ev.stems.size(); ++s) {
        float target = StemGain(ev.desc->stems[s], slot, globals_);
        // On the first block after a start there is no earlier gain to ramp from, so the target
        // applies at once and the envelope alone does the fade-in.
        float g = v.gainsSet ? v.gains[s] : target;
        if (g == 0 && target == 0) {
            v.gains[s] = 0;
            continue;
        }
        float* c = coef_[static_cast<std::size_t>(sounding)].data();
        // A negative entry means the stem's coefficients are in its per-frame array. Later loops
        // test for >= 0 to find the stems with one constant.
        stemConst[sounding] = -1;
        if (envFlat && g == target) {
            stemConst[sounding] = target * e * kScale;  // the per-frame array is filled only if needed
        } else {
            // With a flat envelope the buffer was not written above; it is filled once, when the
            // first stem with a moving gain needs it.
            if (!envFilled) {
                std::fill(envBuf_.begin(), envBuf_.begin() + m, e);
                envFilled = true;
            }
            Coefficients(c, envBuf_.data(), m, g, target, gainStep_, kScale, v.gains[s]);
            allConst = false;
        }
        if (envFlat && g == target) v.gains[s] = target;
        stemData[sounding] = ev.stems[s].Frames();
        stemCoef[sounding] = c;
        // The shortest sounding stem sets the limit, so a single bounds test holds for all of
        // them.
        count = std::min(count, ev.stems[s].FrameCount());
        ++sounding;
    }
    // Set before the check on mixing, so gains keep following the parameters even when only time
    // is kept.
    v.gainsSet = true;
    if (sounding == 0 || !mixSamples_) return;

    const std::int64_t first = v.pos >> 32;
    const std::int64_t last = (v.pos + step * (m - 1)) >> 32;
    // Same rate, pitch 1, on a sample: every output frame is a stored frame.
    if (step == (1LL << 32) && (v.pos & 0xFFFFFFFFLL) == 0) {
        // When the whole block lies within the stems, a plain loop over both channels will do; at
        // the edges each frame is checked and those out of range add nothing.
        const bool inside = first >= 0 && last < count;
        for (int s = 0; s < sounding; ++s) {
            const std::int16_t* data = stemData[s];
            const float* c = stemCoef[s];
            if (inside && stemConst[s] >= 0) {
                const std::int16_t* src = data + 2 * first;
                const float k = stemConst[s];
                for (int i = 0; i < 2 * m; ++i) dst[i] += static_cast<float>(src[i]) * k;
            } else {
                if (stemConst[s] >= 0)
                    std::fill(coef_[static_cast<std::size_t>(s)].begin(),
                              coef_[static_cast<std::size_t>(s)].begin() + m, stemConst[s]);
                for (int i = 0; i < m; ++i) {
                    std::int64_t f = first + i;
                    if (f < 0 || f >= count) continue;
                    dst[2 * i] += static_cast<float>(data[2 * f]) * c[i];
                    dst[2 * i + 1] += static_cast<float>(data[2 * f + 1]) * c[i];
                }
            }
        }
        return;
    }

    ComputeWeights(v.pos, step, m);
    // Interpolation reads from one frame before the first position to two after the last, so both
    // margins are needed before checks can be dropped.
    const bool inside = first >= 1 && last + 2 < count;
    auto fillConstants = [&] {
        for (int s = 0; s < sounding; ++s)
            if (stemConst[s] >= 0)
                std::fill(coef_[static_cast<std::size_t>(s)].begin(), coef_[static_cast<std::size_t>(s)].begin() + m,
                          stemConst[s]);
    };
#if defined(__SSE2__)
    // The stored frames needed must fit in premix_, counted as stereo floats. For 256 output
    // frames from position 10 at step 2, last is 520, so frames 9 to 522 are needed: 514 frames or
    // 1028 floats. A higher pitch needs more and may fall through to the per-stem path.
    if (inside && allConst && (last + 2 - (first - 1) + 1) * 2 <= static_cast<std::int64_t>(premix_.size())) {
        // Interpolation is linear, so with steady gains the stems are summed at their own
        // rate first and the sum is interpolated once.
        const std::int64_t from = first - 1;
        const int n = static_cast<int>(last + 2 - from + 1);
        float* mix = premix_.data();
        {
            // The first stem overwrites the buffer and the others add to it, which spares a
            // clearing pass.
            const std::int16_t* src = stemData[0] + 2 * from;
            const float k = stemConst[0];
            for (int i = 0; i < 2 * n; ++i) mix[i] = static_cast<float>(src[i]) * k;
        }
        for (int s = 1; s < sounding; ++s) {
            const std::int16_t* src = stemData[s] + 2 * from;
            const float k = stemConst[s];
            for (int i = 0; i < 2 * n; ++i) mix[i] += static_cast<float>(src[i]) * k;
        }
        for (int i = 0; i < m; ++i) {
            // Shifts the index to the start of the premix. It can fall on any stereo frame, hence
            // the unaligned loads for samples next to aligned ones for weights.
            const float* at = mix + 2 * (idx_[i] - 1 - from);
            __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(at), _mm_load_ps(&weights_[8 * i])),
                                    _mm_mul_ps(_mm_loadu_ps(at + 4), _mm_load_ps(&weights_[8 * i + 4])));
            sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
            __m128 out = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + 2 * i)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_castps_si128(_mm_add_ps(out, sum)));
        }
        return;
    }
    // The paths from here read one coefficient per frame, so constant stems must have their arrays
    // filled first.
    fillConstants();
    if (inside) {
        // The usual counts get their own loops, the stem loop unrolled away.
        switch (sounding) {
            case 1: MixInterpolated<1>(dst, m, stemData, stemCoef, sounding); return;
            case 2: MixInterpolated<2>(dst, m, stemData, stemCoef, sounding); return;
            case 3: MixInterpolated<3>(dst, m, stemData, stemCoef, sounding); return;
            default: MixInterpolated<0>(dst, m, stemData, stemCoef, sounding); return;
        }
    }
#else
    fillConstants();
#endif
    // The checked loop for blocks that touch a stem's edge, and the general path where SSE2 is not
    // available. Taps outside the stem count as silence.
    for (int s = 0; s < sounding; ++s) {
        const std::int16_t* data = stemData[s];
        const float* c = stemCoef[s];
        for (int i = 0; i < m; ++i) {
            const float* w = &weights_[8 * i];
            float l = 0, r = 0;
            for (int tap = 0; tap < 4; ++tap) {
                std::int64_t f = idx_[i] - 1 + tap;
                if (!inside && (f < 0 || f >= count)) continue;
                l += w[2 * tap] * data[2 * f];
                r += w[2 * tap] * data[2 * f + 1];
            }
            dst[2 * i] += l * c[i];
            dst[2 * i + 1] += r * c[i];
        }
    }
}

void AudioSystem::RenderVoice(Voice& v, float* dst, int frames, int frameOffset) {
    const EventData& ev = events_[v.event];
    float pitch = slots_[v.slot].pitchShared.load(std::memory_order_relaxed);
    auto step =
        static_cast<std::int64_t>(std::llround(static_cast<double>(pitch) * kStemSampleRate / rate_ * kFixedOne));
    // At least one unit of progress per frame: a pitch of zero or below would otherwise stall or
    // reverse the timeline, and step is a divisor below.
    step = std::max<std::int64_t>(step, 1);
    v.step = step;
    const std::int64_t endPos = ev.lengthFrames << 32;
    int done = 0;
    while (done < frames) {
        if (v.state == PlaybackState::Stopped) return;
        if (v.paused && v.action == Voice::Action::None && v.env <= 0) return;  // silent, the position holds
        int m = frames - done;
        // Ends the piece where the envelope reaches its target, so the action takes effect on that
        // frame and not at the end of the block. With env 1 and a step of 1/128, a request for 480
        // frames is split into 128 and 352.
        if (v.action != Voice::Action::None && v.env != v.envTarget) {
            int toTarget = static_cast<int>(std::ceil(std::fabs(v.envTarget - v.env) / v.envStep));
            m = std::min(m, std::max(1, toTarget));
        }
        std::int64_t left = endPos - v.pos;
        if (left <= 0) {
            v.state = PlaybackState::Stopped;
            v.action = Voice::Action::None;
            v.env = v.envTarget = 0;
            return;
        }
        // Rounded up to count every output frame that starts before the end: with 10 stored frames
        // left and a step of 4, frames at offsets 0, 4 and 8 make 3.
        std::int64_t untilEnd = (left + step - 1) / step;
        if (untilEnd < m) m = static_cast<int>(untilEnd);
        std::int64_t to = v.pos + step * m;
        // During a short cut the old place is only heard fading, so its reports are held back and
        // its frames counted for ApplyAction. A long fade-out is still real playback and keeps
        // reporting.
        bool ghost = v.action != Voice::Action::None && v.action != Voice::Action::FadeStop;
        if (!ghost) FireCallbacks(v, ev, to);
        MixFrames(v, ev, dst + 2 * done, m, step);
        v.pos = to;
        done += m;
        if (ghost) v.actionFrames += m;
        if (v.pos >= endPos) {
            // The event reached its end.
            v.pos = endPos;
            v.state = PlaybackState::Stopped;
            v.action = Voice::Action::None;
            v.env = v.envTarget = 0;
            return;
        }
        // The offset makes the frame relative to the whole Render call, as Publish needs for its
        // time base. After a seek or restart the loop goes on to fill the rest of the block from
        // the new place.
        if (v.action != Voice::Action::None && v.env <= 0 && v.envTarget <= 0) ApplyAction(v, frameOffset + done);
    }
}

void AudioSystem::Publish(std::int64_t audibleNs, double nsPerFrame) {
    const bool interpolate = nsPerFrame > 0;
    for (std::uint32_t index : active_) {
        Voice& v = voices_[index];
        Slot& s = slots_[index];
        PlaybackState st = v.state;
        double pos = PosMs(v.pos);
        bool moving = st != PlaybackState::Stopped && !v.paused;
        // A pending cut is published as if already done: readers get the destination position and
        // state, held still until the action is applied.
        switch (v.action) {
            case Voice::Action::Seek:
                pos = PosMs(v.actionPos);
                moving = false;
                break;
            case Voice::Action::Restart:
                pos = 0;
                st = PlaybackState::Playing;
                moving = false;
                break;
            case Voice::Action::Stop:
            case Voice::Action::Pause:
                if (v.action == Voice::Action::Stop) st = PlaybackState::Stopped;
                pos = PosMs(v.actionPos);
                moving = false;
                break;
            default: break;
        }
        double rate = 0;
        double base = pos;
        std::int64_t baseTime = 0;
        if (!interpolate) {
            moving = false;
        } else if (moving) {
            // Timeline ms per ns of real time: the ms one output frame moves, over its ns.
            rate = static_cast<double>(v.step) / kFixedOne * 1000.0 / kStemSampleRate / nsPerFrame;
            base = v.baseMs;
            // The base position belongs to baseFrame, not to the start of the block: a seek
            // applied at frame 128 becomes audible 128 frame times after audibleNs.
            baseTime = audibleNs + static_cast<std::int64_t>(nsPerFrame * v.baseFrame);
        }
        // A sequence lock: the number is odd while the fields change and even once they agree. A
        // reader that sees an odd number, or a different one afterwards, has to try again. This
        // scheme relies on a single writer.
        std::uint32_t seq = s.snapSeq.load(std::memory_order_relaxed);
        s.snapSeq.store(seq + 1, std::memory_order_relaxed);
        // Keeps the field stores below from being seen ahead of the odd number.
        std::atomic_thread_fence(std::memory_order_release);
        s.ack.store(v.ack, std::memory_order_relaxed);
        s.state.store(static_cast<int>(st), std::memory_order_relaxed);
        s.moving.store(moving, std::memory_order_relaxed);
        s.basePos.store(base, std::memory_order_relaxed);
        s.floorPos.store(v.segStartMs, std::memory_order_relaxed);
        s.maxPos.store(pos, std::memory_order_relaxed);
        s.rate.store(rate, std::memory_order_relaxed);
        s.baseTime.store(baseTime, std::memory_order_relaxed);
        s.snapSeq.store(seq + 2, std::memory_order_release);
    }
}

void AudioSystem::Render(float* out, int frames, std::int64_t audibleNs, double nsPerFrame) {
    // Commands take effect at the block's first frame, before any voice is rendered.
    ProcessCommands(0);
    for (std::uint32_t index : active_) {
        Voice& v = voices_[index];
        // Ties frame 0 of this block to the current position. A seek or restart applied later in
        // the block moves the base to its own frame.
        if (v.action == Voice::Action::None) {
            v.baseFrame = 0;
            v.baseMs = PosMs(v.pos);
        }
    }
    float targets[3];
    for (int b = 0; b < 3; ++b) targets[b] = busTarget_[b].load(std::memory_order_relaxed);
    int done = 0;
    while (done < frames) {
        // The bus buffers hold kChunkFrames stereo frames, so longer requests are mixed in several
        // rounds.
        int n = std::min(kChunkFrames, frames - done);
        // Only buffers written last time need clearing; the others are still silent.
        for (int b = 0; b < 3; ++b)
            if (busSounding_[b]) std::memset(busBuf_[b].data(), 0, sizeof(float) * kChunkFrames * 2);
        bool sounding[3] = {false, false, false};
        for (std::uint32_t index : active_) {
            Voice& v = voices_[index];
            if (v.state == PlaybackState::Stopped) continue;
            int bus = events_[v.event].bus;
            // `done` is passed as the offset so that frames counted inside the chunk become frames
            // of the whole call.
            RenderVoice(v, busBuf_[bus].data(), n, done);
            sounding[bus] = mixSamples_;
        }
        if (!mixSamples_) {
            // Keeping time only: the buses stay silent and take their volumes at once.
            busGain_ = {targets[0], targets[1], targets[2]};
            done += n;
            continue;
        }
        // Smoothing only matters for what was sounding: a bus quiet until now takes its
        // volume at once.
        for (int b = 1; b < 3; ++b)
            if (!busSounding_[b]) busGain_[b] = targets[b];
        // The master gain scales all three buses, so it may jump only if none of them sounded in
        // the previous chunk.
        if (!busSounding_[0] && !busSounding_[1] && !busSounding_[2]) busGain_[0] = targets[0];
        // Updated after the checks above, which need the previous chunk's flags. The next round
        // clears its buffers by these new ones.
        for (int b = 0; b < 3; ++b) busSounding_[b] = sounding[b];
        float* o = out + 2 * done;
        const float* master = busBuf_[0].data();
        const float* music = busBuf_[1].data();
        const float* effects = busBuf_[2].data();
        float gM = busGain_[0], gMu = busGain_[1], gE = busGain_[2];
        if (gM == targets[0] && gMu == targets[1] && gE == targets[2]) {
            // Steady volumes: one straight loop the compiler can vectorise.
            float a = gMu * gM, b = gE * gM;
            for (int i = 0; i < 2 * n; ++i) {
                float x = master[i] * gM + music[i] * a + effects[i] * b;
                o[i] = std::min(1.0f, std::max(-1.0f, x));
            }
        } else {
            for (int i = 0; i < n; ++i) {
                // Gains move once per frame, not per sample, so left and right stay matched.
                gM = Approach(gM, targets[0], gainStep_);
                gMu = Approach(gMu, targets[1], gainStep_);
                gE = Approach(gE, targets[2], gainStep_);
                float l = (master[2 * i] + music[2 * i] * gMu + effects[2 * i] * gE) * gM;
                float r = (master[2 * i + 1] + music[2 * i + 1] * gMu + effects[2 * i + 1] * gE) * gM;
                o[2 * i] = std::clamp(l, -1.0f, 1.0f);
                o[2 * i + 1] = std::clamp(r, -1.0f, 1.0f);
            }
            // Kept so an unfinished ramp continues in the next chunk.
            busGain_ = {gM, gMu, gE};
        }
        done += n;
    }
    Publish(audibleNs, nsPerFrame);
    // Released instances leave once they are silent; the main thread recycles their slots.
    for (std::size_t i = 0; i < active_.size();) {
        Voice& v = voices_[active_[i]];
        if (v.released && v.state == PlaybackState::Stopped && v.action == Voice::Action::None) {
            finished_.Push(active_[i]);
            // The last entry fills the gap, so the index stays put to examine it next. Removal
            // needs no shifting but does not keep the list's order.
            active_[i] = active_.back();
            active_.pop_back();
        } else {
            ++i;
        }
    }
}

}  // namespace engine
