// engine/audio Wav: the stem files of the cache: 16-bit PCM WAV, stereo.
// StemFile maps a stem read-only (only the pages that play are read from disk, so six
// songs' stems do not all sit in memory at once); WavWriter streams a stem out and
// reports every write error, so a full disk never leaves a stem that looks complete.
// Depends on the standard library and POSIX only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace engine {

class StemFile {
public:
    StemFile() = default;
    ~StemFile();
    StemFile(const StemFile&) = delete;
    StemFile& operator=(const StemFile&) = delete;
    StemFile(StemFile&& other) noexcept;
    StemFile& operator=(StemFile&& other) noexcept;

    // Opens and checks the file: RIFF/WAVE, PCM, 16 bits, 2 channels, a data chunk
    // that the file really holds. False with `error` set otherwise.
    bool Open(const std::string& path, std::string* error);
    void Close();

    bool IsOpen() const { return frames_ != nullptr; }
    // Interleaved left, right.
    const std::int16_t* Frames() const { return frames_; }
    std::int64_t FrameCount() const { return frameCount_; }
    int SampleRate() const { return sampleRate_; }
    // Asks the system to read the pages from `frame` on ahead of the audio thread.
    void Prefetch(std::int64_t frame, std::int64_t count) const;

private:
    void* map_ = nullptr;
    std::size_t mapSize_ = 0;
    const std::int16_t* frames_ = nullptr;
    std::int64_t frameCount_ = 0;
    int sampleRate_ = 0;
};

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, int sampleRate, std::string* error);
    // Interleaved stereo floats, clamped to -1..1 and rounded to 16 bits.
    bool Write(const float* interleaved, std::int64_t frames, std::string* error);
    // Patches the header and flushes; false when anything failed (e.g. the disk is full).
    bool Close(std::string* error);
    std::int64_t FramesWritten() const { return frames_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::int64_t frames_ = 0;
    int sampleRate_ = 0;
};

}  // namespace engine
