// StemFile in a browser: a stem is the frames the page fetched and decoded for its path
// (WebStems.h), kept in memory for the session, instead of a file mapped from the disk.
// The desktop's Wav.cpp (the mapping, and the writer the baker uses) stays there.
#include "WebStems.h"
#include "engine/audio/Wav.h"

namespace engine {

StemFile::~StemFile() { Close(); }

StemFile::StemFile(StemFile&& other) noexcept { *this = std::move(other); }

StemFile& StemFile::operator=(StemFile&& other) noexcept {
    if (this != &other) {
        frames_ = other.frames_;
        frameCount_ = other.frameCount_;
        sampleRate_ = other.sampleRate_;
        other.Close();
    }
    return *this;
}

void StemFile::Close() {
    frames_ = nullptr;
    frameCount_ = 0;
    sampleRate_ = 0;
}

bool StemFile::Open(const std::string& path, std::string* error) {
    Close();
    if (!web_stems::Find(path, &frames_, &frameCount_)) {
        if (error) *error = "not fetched";
        return false;
    }
    sampleRate_ = kStemSampleRate;  // the page decodes at the stems' own rate
    return true;
}

void StemFile::Prefetch(std::int64_t, std::int64_t) const {}  // in memory already

}  // namespace engine
