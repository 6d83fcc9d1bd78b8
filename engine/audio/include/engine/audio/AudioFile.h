// engine/audio AudioFile: decodes a song's recording (WAV, FLAC, Ogg Vorbis, MP3 and the
// other formats libsndfile reads) into what the mixer plays: interleaved stereo floats
// at kStemSampleRate. Any channel count is mixed down to stereo (mono to both sides,
// surround by the usual weights, the low-frequency channel left out); any sample rate
// is converted with libsamplerate. Decoding streams in blocks, so memory holds the
// result only. A file that cannot be a song's audio is refused with a reason in words:
// too large, not audio, truncated or corrupt, too long.
// Depends on libsndfile (LGPL-2.1, linked dynamically) and libsamplerate (BSD-2-Clause).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct DecodeLimits {
    std::uint64_t maxBytes = 500ull * 1000 * 1000;  // the file's size
    double longestSeconds = 600;                    // the audio's length
};

struct DecodedAudio {
    std::vector<float> frames;  // left, right, at kStemSampleRate
    int sourceRate = 0;
    int sourceChannels = 0;
    std::string format;  // "WAV", "FLAC", "Ogg Vorbis", "MP3", ...
    std::int64_t FrameCount() const { return static_cast<std::int64_t>(frames.size() / 2); }
    double Seconds() const;
};

// False with `error` set (one line, without the file's name) when the file cannot be
// decoded or passes a limit.
bool DecodeAudioFile(const std::string& path, const DecodeLimits& limits, DecodedAudio* out, std::string* error);
// The same from bytes in memory (the fuzz target's way in).
bool DecodeAudioBytes(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedAudio* out,
                      std::string* error);

}  // namespace engine
