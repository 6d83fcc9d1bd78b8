/*
 * Reads and writes 16-bit stereo PCM WAV files. On the reading side a file is mapped into memory,
 * its chunks are walked until the samples are found, and the frames are then used in place, so the
 * frame pointer lives only as long as the mapping. On the writing side a header with a zero length
 * goes out first, float blocks are converted and appended, and closing goes back to fill in the
 * sizes. A writer destroyed without Close therefore leaves a header that claims no data.
 */
#include "engine/audio/Wav.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace engine {
namespace {

std::uint32_t ReadU32(const unsigned char* p) {
    // The bytes promote to int, so the top one is widened to unsigned first: 0x80 or more shifted
    // by 24 would not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t ReadU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Header(unsigned char (&h)[44], int rate, std::uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36, plus the samples.
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);  // PCM
    PutU16(h + 22, 2);
    PutU32(h + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second: a frame is 2 channels of 2 bytes, so 48000 Hz gives 192000.
    PutU32(h + 28, static_cast<std::uint32_t>(rate) * 4);
    PutU16(h + 32, 4);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
}

}  // namespace

StemFile::~StemFile() { Close(); }

// The assignment runs Close first, which reads map_, so the members need their default values
// before this body starts.
StemFile::StemFile(StemFile&& other) noexcept { *this = std::move(other); }

StemFile& StemFile::operator=(StemFile&& other) noexcept {
    if (this != &other) {
        Close();
        map_ = other.map_;
        mapSize_ = other.mapSize_;
        frames_ = other.frames_;
        frameCount_ = other.frameCount_;
        sampleRate_ = other.sampleRate_;
        // The source gives up the mapping, or both destructors would unmap it.
        other.map_ = nullptr;
        other.frames_ = nullptr;
        other.mapSize_ = 0;
        other.frameCount_ = 0;
    }
    return *this;
}

void StemFile::Close() {
    if (map_ != nullptr) munmap(map_, mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
    frames_ = nullptr;
    frameCount_ = 0;
    sampleRate_ = 0;
}

bool StemFile::Open(const std::string& path, std::string* error) {
    Close();
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno == ENOENT ? "missing" : std::string("cannot be opened: ") + std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    std::size_t size = static_cast<std::size_t>(st.st_size);
    // From here on the RIFF and WAVE tags can be read without another bounds check.
    if (size < 44) {
        ::close(fd);
        return fail("truncated (" + std::to_string(size) + " bytes, no complete header)");
    }
    // The mapping outlives the descriptor, which can be closed at once.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return fail(std::string("cannot be mapped: ") + std::strerror(errno));
    const unsigned char* p = static_cast<const unsigned char*>(map);
    // Until the members are set, the mapping belongs to this function, so each later failure has
    // to unmap it.
    auto failMapped = [&](const std::string& what) {
        munmap(map, size);
        return fail(what);
    };
    if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return failMapped("not a WAV file");
    std::size_t at = 12;
    bool haveFormat = false;
    int rate = 0;
    while (at + 8 <= size) {
        std::uint32_t chunkSize = ReadU32(p + at + 4);
        const unsigned char* body = p + at + 8;
        std::size_t left = size - at - 8;
        if (std::memcmp(p + at, "fmt ", 4) == 0) {
            if (chunkSize < 16 || left < 16) return failMapped("truncated format chunk");
            int format = ReadU16(body), channels = ReadU16(body + 2), bits = ReadU16(body + 14);
            rate = static_cast<int>(ReadU32(body + 4));
            if (format != 1 || channels != 2 || bits != 16)
                return failMapped("unsupported format (" + std::to_string(channels) + " channels, " +
                                  std::to_string(bits) + " bits, format " + std::to_string(format) +
                                  "; stems are 16-bit PCM stereo)");
            // A stored rate of 2^31 or more turns negative in the int and is refused here too.
            if (rate < 8000 || rate > 192000) return failMapped("unsupported sample rate " + std::to_string(rate));
            haveFormat = true;
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            if (!haveFormat) return failMapped("data before the format chunk");
            if (chunkSize > left)
                return failMapped("truncated (the data chunk claims " + std::to_string(chunkSize) +
                                  " bytes, the file holds " + std::to_string(left) + ")");
            // Ownership passes to the object, and Close unmaps from now on.
            map_ = map;
            mapSize_ = size;
            frames_ = reinterpret_cast<const std::int16_t*>(body);
            // Whole frames only: a chunk of 10 bytes gives 2 frames, and the last 2 bytes are
            // ignored.
            frameCount_ = chunkSize / 4;
            sampleRate_ = rate;
            return true;
        }
        if (chunkSize > left) break;
        // Chunks are padded to an even length: one of 5 bytes at offset 12 puts the next at 12 + 8
        // + 5 + 1 = 26. This also keeps the samples on a 2-byte boundary.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return failMapped("truncated (no data chunk)");
}

void StemFile::Prefetch(std::int64_t frame, std::int64_t count) const {
    if (map_ == nullptr || frameCount_ <= 0) return;
    frame = std::clamp<std::int64_t>(frame, 0, frameCount_);
    // Limited after the frame, so the range ends at the last frame at most; a start at the end
    // leaves a count of 0.
    count = std::clamp<std::int64_t>(count, 0, frameCount_ - frame);
    const char* base = static_cast<const char*>(map_);
    const char* start = reinterpret_cast<const char*>(frames_ + frame * 2);
    long page = sysconf(_SC_PAGESIZE);
    std::size_t offset = static_cast<std::size_t>(start - base);
    // madvise needs a page-aligned start, so the range grows backwards. With 4096-byte pages and
    // samples at byte 44, frame 2000 lies at 8044: the advice starts at 4096 and is 3948 bytes
    // longer.
    std::size_t aligned = offset - offset % static_cast<std::size_t>(page);
    madvise(const_cast<char*>(base) + aligned, static_cast<std::size_t>(count) * 4 + (offset - aligned), MADV_WILLNEED);
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, int sampleRate, std::string* error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    path_ = path;
    sampleRate_ = sampleRate;
    frames_ = 0;
    unsigned char h[44];
    Header(h, sampleRate, 0);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::Write(const float* interleaved, std::int64_t frames, std::string* error) {
    if (file_ == nullptr) return false;
    // Computed in 64 bits. The limit leaves room for the 36 that Header adds, so both sizes fit
    // their 32-bit fields.
    if ((frames_ + frames) * 4 > 0xFFFFFF00LL) {
        if (error) *error = "stem too long for a WAV file";
        return false;
    }
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(frames) * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        float v = std::clamp(interleaved[i], -1.0f, 1.0f);
        // Scaling by 32767 keeps both ends in range: 1.0 gives 32767 and -1.0 gives -32767.
        pcm[i] = static_cast<std::int16_t>(std::lrint(v * 32767.0f));
    }
    if (std::fwrite(pcm.data(), sizeof(std::int16_t), pcm.size(), file_) != pcm.size()) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // Counted only after a full write, since Close derives the header's data size from it.
    frames_ += frames;
    return true;
}

bool WavWriter::Close(std::string* error) {
    if (file_ == nullptr) return false;
    unsigned char h[44];
    Header(h, sampleRate_, static_cast<std::uint32_t>(frames_ * 4));
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    // The call stands before `&& ok` so that it runs even after a failure; likewise fclose below,
    // which must release the file either way.
    ok = std::fflush(file_) == 0 && ok;
    // Kept before fclose can overwrite it.
    int savedErrno = errno;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok && error) *error = std::strerror(savedErrno != 0 ? savedErrno : errno);
    return ok;
}

}  // namespace engine
