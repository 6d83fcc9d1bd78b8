// The real-input FFT the analysis runs on every frame: a radix-2 transform of half the
// length on the even and odd samples packed as one complex signal, then split. Private
// to engine/analysis.
#pragma once
#include <complex>
#include <vector>

namespace engine::analysis {

class RealFft {
public:
    explicit RealFft(int size);  // a power of two, 16 or more
    int Size() const { return n_; }
    // `in`: Size() samples; `out`: Size() / 2 + 1 bins, 0 Hz to half the sample rate.
    void Forward(const float* in, std::complex<float>* out);

private:
    int n_, m_;  // the length, and that of the complex transform
    std::vector<int> reverse_;
    std::vector<std::complex<float>> twiddle_;  // of the complex transform
    std::vector<std::complex<float>> split_;    // of the real split
    std::vector<std::complex<float>> work_;
};

}  // namespace engine::analysis
