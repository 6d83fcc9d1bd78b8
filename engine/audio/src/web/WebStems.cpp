#include "WebStems.h"

#include <emscripten.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "engine/core/Log.h"

// The page's side: WebAudio.js. Fetches and decodes the stems of one request: `urls`
// and `paths` hold `count` texts each, one after another, each ended by a zero.
extern "C" {
void velmora_stems_fetch(int request, int count, const char* urls, const char* paths, int sampleRate);
double velmora_stems_progress(int request);
}

namespace engine::web_stems {
namespace {

struct Stem {
    std::int16_t* frames = nullptr;  // from the page, on the program's heap; kept for the session
    std::int64_t frameCount = 0;
};

struct Request {
    int id = 0;
    bool failed = false;
};

std::map<std::string, Stem>& Stems() {
    static std::map<std::string, Stem> stems;
    return stems;
}

// One request per event, by its path.
std::map<std::string, Request>& Requests() {
    static std::map<std::string, Request> requests;
    return requests;
}

// The stem's address beside the page: its path under the stem folder, as .ogg.
std::string UrlOf(const EventDescription& event, const StemDescription& stem) {
    return "stems/" + event.path.substr(std::string_view("event:/").size()) + "/" + stem.name + ".ogg";
}

}  // namespace

bool Arrived(const EventDescription& event, const std::string& stemDir) {
    for (const StemDescription& stem : event.stems)
        if (!Stems().count(StemFilePath(stemDir, event, stem))) return false;
    return true;
}

float Prepare(const EventDescription& event, const std::string& stemDir) {
    if (Arrived(event, stemDir)) return 1;
    auto [it, first] = Requests().try_emplace(event.path);
    if (it->second.failed) return 1;
    if (first) {
        static int next = 0;
        it->second.id = ++next;
        std::string urls, paths;
        int count = 0;
        for (const StemDescription& stem : event.stems) {
            const std::string path = StemFilePath(stemDir, event, stem);
            if (Stems().count(path)) continue;
            urls += UrlOf(event, stem) + '\0';
            paths += path + '\0';
            ++count;
        }
        Log::Info("audio: fetching the " + std::to_string(count) + " stems of " + event.path);
        velmora_stems_fetch(it->second.id, count, urls.c_str(), paths.c_str(), kStemSampleRate);
    }
    const double progress = velmora_stems_progress(it->second.id);
    if (progress < 0) {
        it->second.failed = true;
        return 1;
    }
    return static_cast<float>(progress < 1 ? progress : 0.999);  // 1 only once every stem is here
}

bool Find(const std::string& path, const std::int16_t** frames, std::int64_t* frameCount) {
    auto it = Stems().find(path);
    if (it == Stems().end()) return false;
    *frames = it->second.frames;
    *frameCount = it->second.frameCount;
    return true;
}

}  // namespace engine::web_stems

// Called by the page for each stem decoded (`frames` allocated with malloc, interleaved
// stereo at the stems' rate), or that failed (`frames` null, `why` says what happened).
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_stem_arrived(const char* path, std::int16_t* frames, double frameCount,
                                                          const char* why) {
    if (!frames) {
        engine::Log::Warning(std::string("audio: the stem ") + path + " could not be fetched (" + why +
                             "); its event plays silent");
        return;
    }
    auto& stem = engine::web_stems::Stems()[path];
    std::free(stem.frames);
    stem.frames = frames;
    stem.frameCount = static_cast<std::int64_t>(frameCount);
}
