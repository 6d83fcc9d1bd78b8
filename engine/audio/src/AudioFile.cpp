#include "engine/audio/AudioFile.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/audio/Bank.h"

namespace engine {

namespace {

constexpr int kBlock = 4096;
// Decoded samples are held within this (12 dB over full scale): a real recording never
// reaches it, a damaged one's garbage goes no further.
constexpr float kMostLevel = 4.0f;

std::string Clock(double seconds) {
    const long s = static_cast<long>(std::lround(seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

std::string Megabytes(std::uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

std::string FormatName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64: return "WAV";
        case SF_FORMAT_AIFF: return "AIFF";
        case SF_FORMAT_FLAC: return "FLAC";
        case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Ogg Opus" : "Ogg Vorbis";
        case SF_FORMAT_MPEG: return "MP3";
        default: return "audio";
    }
}

// Formats whose header gives the exact length: reading less than it means the file
// was cut short. An MP3's or an Ogg file's length is only what the stream holds.
bool ExactLength(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_FLAC: return true;
        default: return false;
    }
}

// Bytes in memory as libsndfile's virtual file.
struct Memory {
    std::span<const std::uint8_t> bytes;
    sf_count_t at = 0;
};

sf_count_t MemLength(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    Memory* m = static_cast<Memory*>(user);
    const sf_count_t size = static_cast<sf_count_t>(m->bytes.size());
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
    m->at = std::clamp<sf_count_t>(to, 0, size);
    return m->at;
}
sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    Memory* m = static_cast<Memory*>(user);
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, static_cast<sf_count_t>(m->bytes.size()) - m->at);
    if (n > 0) std::memcpy(ptr, m->bytes.data() + m->at, static_cast<size_t>(n));
    m->at += n;
    return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<Memory*>(user)->at; }

// Weights of each channel in the left and right of the stereo mix, in the usual WAV
// order (front left, front right, centre, low frequency, back left, back right, side
// left, side right); channels past eight alternate sides.
void DownmixWeights(int channels, std::vector<float>& left, std::vector<float>& right) {
    left.assign(static_cast<size_t>(channels), 0.0f);
    right.assign(static_cast<size_t>(channels), 0.0f);
    if (channels == 1) {
        left[0] = right[0] = 1.0f;
        return;
    }
    constexpr float kSide = 0.7071f;  // -3 dB, the centre and surrounds' share of each side
    for (int c = 0; c < channels; ++c) {
        switch (c) {
            case 0: left[0] = 1; break;
            case 1: right[1] = 1; break;
            case 2: left[2] = right[2] = kSide; break;
            case 3: break;  // the low-frequency effects channel
            default: (c % 2 == 0 ? left : right)[static_cast<size_t>(c)] = kSide; break;
        }
    }
    // Keep a full-scale signal on every channel from clipping the mix.
    float sum = 0;
    for (float w : left) sum += w;
    if (sum > 1)
        for (int c = 0; c < channels; ++c) {
            left[static_cast<size_t>(c)] /= sum;
            right[static_cast<size_t>(c)] /= sum;
        }
}

struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SrcCloser {
    void operator()(SRC_STATE* s) const { src_delete(s); }
};

// libsndfile reads a WAV or AIFF file whose data chunk runs past the file's end as far
// as it goes, and says so only in its log: "data : 7056000 (should be 3527978)".
bool HeaderPromisesMore(SNDFILE* file) {
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log - 1);
    for (const char* line = log; *line;) {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
        if ((text.rfind("data :", 0) == 0 || text.rfind("SSND :", 0) == 0) &&
            text.find("(should be") != std::string::npos)
            return true;
        if (!end) break;
        line = end + 1;
    }
    return false;
}

// libmpg123 writes its notes on a damaged stream ("Illegal Audio-MPEG-Header...",
// "Trying to resync...") to the standard error itself, and libsndfile gives no way to
// quiet it; an import must say one line of its own. The stream is sent to /dev/null
// while an MP3 is decoded. Only `velmora import` and the tools decode, never the game
// while it plays, so nothing else is writing there meanwhile.
class QuietStderr {
public:
    explicit QuietStderr(bool on) {
        if (!on) return;
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

bool Decode(SNDFILE* raw, const SF_INFO& info, const DecodeLimits& limits, DecodedAudio* out, std::string* error) {
    std::unique_ptr<SNDFILE, Closer> file(raw);
    const bool mp3 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    QuietStderr quiet(mp3);
    const bool cut = ExactLength(info.format) && HeaderPromisesMore(file.get());
    out->frames.clear();
    out->sourceRate = info.samplerate;
    out->sourceChannels = info.channels;
    out->format = FormatName(info.format);
    if (info.channels < 1 || info.channels > 64) {
        *error = "its " + std::to_string(info.channels) + " channels are more than a song's audio may have";
        return false;
    }
    if (info.samplerate < 8000 || info.samplerate > 768000) {
        *error = "its sample rate of " + std::to_string(info.samplerate) + " Hz is not one music is recorded at";
        return false;
    }
    const double declared = static_cast<double>(info.frames) / info.samplerate;
    // An Ogg file's length comes from its last page: one cut short gives nonsense, so
    // only the exact formats and MP3 are refused before decoding; the rest as they play.
    const bool trusted = ExactLength(info.format) || mp3;
    if (trusted && info.frames > 0 && declared > limits.longestSeconds + 0.5) {
        *error = "it lasts " + Clock(declared) + "; a song lasts at most " + Clock(limits.longestSeconds);
        return false;
    }
    std::vector<float> left, right;
    DownmixWeights(info.channels, left, right);
    const double ratio = static_cast<double>(kStemSampleRate) / info.samplerate;
    std::unique_ptr<SRC_STATE, SrcCloser> src;
    if (info.samplerate != kStemSampleRate) {
        int srcError = 0;
        // Medium quality: flat to 90% of the band (19.8 kHz from 44.1 kHz) at a third of
        // the best setting's cost; an import of four minutes resamples in well under a second.
        src.reset(src_new(SRC_SINC_MEDIUM_QUALITY, 2, &srcError));
        if (!src) {
            *error = std::string("the resampler cannot start: ") + src_strerror(srcError);
            return false;
        }
    }
    const std::int64_t most = static_cast<std::int64_t>((limits.longestSeconds + 1) * info.samplerate);
    std::vector<float> in(static_cast<size_t>(kBlock) * static_cast<size_t>(info.channels));
    std::vector<float> stereo(static_cast<size_t>(kBlock) * 2);
    std::vector<float> resampled(static_cast<size_t>(std::ceil(kBlock * ratio) + 64) * 2);
    if (trusted && info.frames > 0 && info.frames < most)
        out->frames.reserve(static_cast<size_t>(std::ceil(info.frames * ratio) + 64) * 2);
    std::int64_t read = 0;
    bool ended = false;
    while (!ended) {
        const sf_count_t n = sf_readf_float(file.get(), in.data(), kBlock);
        if (n < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR) {
            *error = "it is corrupt: the audio cannot be read past " +
                     Clock(static_cast<double>(read) / info.samplerate) + " (" + sf_strerror(file.get()) + ")";
            return false;
        }
        ended = n < kBlock;
        read += n;
        if (read > most) {
            *error = "it lasts more than " + Clock(limits.longestSeconds) + ", the longest a song may last";
            return false;
        }
        for (sf_count_t f = 0; f < n; ++f) {
            float l = 0, r = 0;
            const float* x = &in[static_cast<size_t>(f) * static_cast<size_t>(info.channels)];
            for (int c = 0; c < info.channels; ++c) {
                // A decoder may hand out a NaN or an infinity from a damaged frame: silence it.
                const float v = std::isfinite(x[c]) ? std::clamp(x[c], -kMostLevel, kMostLevel) : 0.0f;
                l += left[static_cast<size_t>(c)] * v;
                r += right[static_cast<size_t>(c)] * v;
            }
            stereo[static_cast<size_t>(2 * f)] = l;
            stereo[static_cast<size_t>(2 * f + 1)] = r;
        }
        if (!src) {
            out->frames.insert(out->frames.end(), stereo.begin(), stereo.begin() + 2 * n);
            continue;
        }
        SRC_DATA data{};
        data.data_in = stereo.data();
        data.input_frames = static_cast<long>(n);
        data.src_ratio = ratio;
        data.end_of_input = ended ? 1 : 0;
        while (true) {
            data.data_out = resampled.data();
            data.output_frames = static_cast<long>(resampled.size() / 2);
            if (const int e = src_process(src.get(), &data)) {
                *error = std::string("the resampler failed: ") + src_strerror(e);
                return false;
            }
            // The sinc's ringing can carry a damaged stream's full-scale edges past the
            // input's bounds: held to them again.
            for (long k = 0; k < 2 * data.output_frames_gen; ++k)
                out->frames.push_back(std::clamp(resampled[static_cast<size_t>(k)], -kMostLevel, kMostLevel));
            data.data_in += 2 * data.input_frames_used;
            data.input_frames -= data.input_frames_used;
            // At the end the resampler gives what it still holds over several calls.
            if (data.input_frames == 0 && (!ended || data.output_frames_gen == 0)) break;
        }
    }
    const double held = static_cast<double>(read) / info.samplerate;
    if (cut || (ExactLength(info.format) && info.frames > 0 && read < info.frames)) {
        *error = "it is truncated: its header promises more audio than the file holds (" + Clock(held) + " of it)";
        return false;
    }
    // An MP3's length comes from its Xing or Info header where the encoder wrote one (every
    // common encoder does), else from its size: far less audio than that means a cut file.
    // A tenth to spare, as a length from the size alone is an estimate.
    if (mp3 && info.frames > 0 && read < 0.9 * static_cast<double>(info.frames)) {
        *error = "it is truncated: its header promises " + Clock(declared) + " of audio, the file holds " + Clock(held);
        return false;
    }
    // (A handful of frames at another rate can leave the resampler with nothing to give.)
    if (read == 0 || out->frames.empty()) {
        *error = "it holds no audio";
        return false;
    }
    return true;
}

// libsndfile's own reason says more of its workings than of the file ("File does not
// exist or is not a regular file (possibly a pipe?)" for a damaged MP3): left out.
std::string OpenError() { return "it is not an audio file that can be read (WAV, FLAC, Ogg Vorbis or MP3)"; }

}  // namespace

double DecodedAudio::Seconds() const { return static_cast<double>(FrameCount()) / kStemSampleRate; }

bool DecodeAudioFile(const std::string& path, const DecodeLimits& limits, DecodedAudio* out, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *error = std::string("it cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limits.maxBytes) {
        *error = "it is " + Megabytes(static_cast<std::uint64_t>(st.st_size)) +
                 "; a song's audio file may be at most " + Megabytes(limits.maxBytes);
        return false;
    }
    SF_INFO info{};
    SNDFILE* file = nullptr;
    {
        QuietStderr quiet(true);  // libmpg123 speaks as it opens a damaged stream too
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file) {
        *error = OpenError();
        return false;
    }
    return Decode(file, info, limits, out, error);
}

bool DecodeAudioBytes(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, DecodedAudio* out,
                      std::string* error) {
    if (bytes.size() > limits.maxBytes) {
        *error =
            "it is " + Megabytes(bytes.size()) + "; a song's audio file may be at most " + Megabytes(limits.maxBytes);
        return false;
    }
    Memory memory{bytes};
    SF_VIRTUAL_IO io{&MemLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
    SF_INFO info{};
    SNDFILE* file = nullptr;
    {
        QuietStderr quiet(true);
        file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    }
    if (!file) {
        *error = OpenError();
        return false;
    }
    return Decode(file, info, limits, out, error);
}

}  // namespace engine
