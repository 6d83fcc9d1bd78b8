// Feeds arbitrary bytes to the decoder of imported recordings, as `velmora import` runs
// it on a file. Besides the sanitizers' checks it holds what the import relies on of a
// decoded recording: whole stereo frames, every sample a finite number within the
// downmix's range, no longer than the limit allows, and a reason whenever it refuses.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/audio/AudioFile.h"

// libsndfile leaves a damaged Ogg stream's Vorbis header set up when it gives up on the
// file (a few kilobytes, once per file opened): theirs, not the decoder's, and reported
// nowhere else. Leaks of ours are still found.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::DecodeLimits limits;
    // A fuzzer's input is small, but a header may promise hours: the limits hold it.
    limits.longestSeconds = 60;
    engine::DecodedAudio audio;
    std::string error;
    if (!engine::DecodeAudioBytes(std::span(data, size), limits, &audio, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (audio.frames.size() % 2 != 0 || audio.frames.empty()) std::abort();
    if (audio.Seconds() > limits.longestSeconds + 2) std::abort();
    for (float v : audio.frames)
        if (!std::isfinite(v) || std::fabs(v) > 4.0f) std::abort();
    return 0;
}
