#include "engine/services/ActiveService.h"

#include <cstdlib>
#include <memory>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include "engine/core/Log.h"
#include "engine/services/AsyncGamesService.h"
#include "engine/services/CompletionQueue.h"
#include "engine/services/LocalGamesService.h"
#include "engine/services/NetworkGamesService.h"

namespace engine::services {
namespace {

struct Running {
    // The queue outlives the service: the service's last posts land in it.
    std::unique_ptr<FrameCompletionQueue> queue;
    std::unique_ptr<GamesService> service;
    std::string description;
};

Running& R() {
    static Running r;
    return r;
}

#if defined(__EMSCRIPTEN__)
// In a browser the service is the server the page came from (`velmora-services --web`
// serves both): the local service keeps its store in SQLite, which stays on the desktop.
// clang-format off
EM_JS(char*, velmora_page_origin, (), {
    var origin = typeof location === "object" && location.origin && location.origin !== "null" ? location.origin : "";
    var n = lengthBytesUTF8(origin) + 1;
    var p = _malloc(n);
    stringToUTF8(origin, p, n);
    return p;
});
// clang-format on

std::string PageOrigin() {
    char* text = velmora_page_origin();
    std::string origin = text;
    free(text);
    return origin;
}
#endif

}  // namespace

bool StartActive(const std::string& asked, const std::filesystem::path& dataDir, std::string* error) {
    StopActive();
    Running& r = R();
#if defined(__EMSCRIPTEN__)
    const std::string url = asked.empty() ? PageOrigin() : asked;
    if (url.empty()) {
        if (error) *error = "a page opened from no server has no games service";
        return false;
    }
#else
    const std::string& url = asked;
#endif
    r.queue = std::make_unique<FrameCompletionQueue>();
    std::string reason;
    bool ok = url.empty() || ValidServiceUrl(url, &reason);
    if (!url.empty() && ok) {
        NetworkOptions o;
        o.url = url;
        o.sessionFile = dataDir / "services-session.json";
        r.service = MakeNetworkGamesService(o, *r.queue);
        r.description = url;
    } else {
#if defined(__EMSCRIPTEN__)
        return false;
#else
        r.service = MakeLocalGamesService(dataDir / "services.sqlite", *r.queue);
        r.description = "local";
#endif
    }
    // Reports that do not get through wait in the data folder for the next start.
    if (auto* async = dynamic_cast<AsyncGamesService*>(r.service.get()))
        async->KeepUnsentReportsIn(dataDir / "services-outbox.json", r.description);
    Log::Info("Games service: " + r.description);
    if (!ok && error) *error = reason;
    return ok;
}

GamesService* Active() { return R().service.get(); }

const std::string& ActiveDescription() { return R().description; }

void StopActive() {
    Running& r = R();
    r.service.reset();
    r.queue.reset();
    r.description.clear();
}

}  // namespace engine::services
