/*
 * Computes the spectrum of a real signal with tables the constructor builds once, so Forward does
 * no trigonometry or allocation. Forward overwrites the shared work_ buffer, so one object must
 * not run two transforms at once.
 */
#include "Fft.h"

#include <cmath>

namespace engine::analysis {

RealFft::RealFft(int size) : n_(size), m_(size / 2), reverse_(static_cast<size_t>(size / 2)) {
    int bits = 0;
    while ((1 << bits) < m_) ++bits;
    for (int i = 0; i < m_; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        // Bit-reversed index: with m_ = 8, i = 3 (011) maps to 6 (110). Loading in this order lets
        // the butterflies run in place and finish in natural order.
        reverse_[static_cast<size_t>(i)] = r;
    }
    twiddle_.resize(static_cast<size_t>(m_ / 2));
    for (int k = 0; k < m_ / 2; ++k) twiddle_[static_cast<size_t>(k)] = std::polar(1.0, -2 * M_PI * k / m_);
    split_.resize(static_cast<size_t>(m_ + 1));
    for (int k = 0; k <= m_; ++k) split_[static_cast<size_t>(k)] = std::polar(1.0, -2 * M_PI * k / n_);
    work_.resize(static_cast<size_t>(m_));
}

void RealFft::Forward(const float* in, std::complex<float>* out) {
    std::complex<float>* z = work_.data();
    for (int i = 0; i < m_; ++i) z[reverse_[static_cast<size_t>(i)]] = {in[2 * i], in[2 * i + 1]};
    for (int len = 2; len <= m_; len <<= 1) {
        // The table holds the longest stage's factors, so shorter stages skip through it: m_ = 8,
        // len = 4 takes every second one.
        const int half = len / 2, stride = m_ / len;
        for (int start = 0; start < m_; start += len)
            for (int k = 0; k < half; ++k) {
                const std::complex<float> w = twiddle_[static_cast<size_t>(k * stride)];
                const std::complex<float> a = z[start + k], b = z[start + k + half] * w;
                z[start + k] = a + b;
                z[start + k + half] = a - b;
            }
    }
    // X[k] = (Z[k] + conj Z[m-k]) / 2 - i e^{-2 pi i k / n} (Z[k] - conj Z[m-k]) / 2
    for (int k = 0; k <= m_; ++k) {
        // The modulo wraps both end bins to z[0], giving re + im at k = 0 and re - im at k = m_.
        const std::complex<float> a = z[k % m_], b = std::conj(z[(m_ - k) % m_]);
        const std::complex<float> even = 0.5f * (a + b), odd = std::complex<float>(0, -0.5f) * (a - b);
        out[k] = even + split_[static_cast<size_t>(k)] * odd;
    }
}

}  // namespace engine::analysis
