// Helpers for the audio tests: a throw-away bank folder and stem cache, stems made of
// simple signals, and a null-device manager that keeps what it renders.
#pragma once
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Wav.h"

namespace audiotest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velmora-audio-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A stereo stem of `seconds` whose sample at frame i is signal(i) on both channels.
inline void WriteStem(const fs::path& file, double seconds, const std::function<float(long)>& signal) {
    fs::create_directories(file.parent_path());
    long frames = std::lround(seconds * 48000);
    std::vector<float> data(static_cast<size_t>(frames) * 2);
    for (long i = 0; i < frames; ++i) data[2 * i] = data[2 * i + 1] = signal(i);
    engine::WavWriter w;
    std::string error;
    w.Open(file.string(), 48000, &error);
    w.Write(data.data(), frames, &error);
    w.Close(&error);
}

inline std::function<float(long)> Constant(float v) {
    return [v](long) { return v; };
}

inline std::function<float(long)> Sine(double hz, float amp) {
    return [hz, amp](long i) { return amp * static_cast<float>(std::sin(2 * M_PI * hz * i / 48000.0)); };
}

// A bank folder and a stem cache in one temp dir, and a null-device manager over them.
class AudioRig {
public:
    explicit AudioRig(const std::string& bank) { WriteText(dir_.path() / "banks" / "test.bank", bank); }
    ~AudioRig() { engine::Audio::Shutdown(); }

    fs::path stems() const { return dir_.path() / "stems"; }
    fs::path banks() const { return dir_.path() / "banks"; }
    void Stem(const std::string& rel, double seconds, const std::function<float(long)>& signal) {
        WriteStem(stems() / rel, seconds, signal);
    }
    void Start(bool capture = true, int rate = 48000) {
        engine::AudioConfig config;
        config.output = engine::AudioOutput::Null;
        config.bankDir = banks().string();
        config.stemDir = stems().string();
        config.captureNullOutput = capture;
        config.sampleRate = rate;
        engine::Audio::Init(config);
    }
    // Frames rendered since the last call (interleaved stereo).
    std::vector<float> Take() {
        auto all = engine::Audio::CapturedOutput();
        std::vector<float> out(all.begin(), all.end());
        engine::Audio::ClearCapturedOutput();
        return out;
    }

private:
    TempDir dir_;
};

inline int PositionMs(const engine::EventInstance& e) {
    int ms = -1;
    e.GetTimelinePosition(&ms);
    return ms;
}

inline float Peak(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

}  // namespace audiotest
