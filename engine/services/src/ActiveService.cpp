#include "engine/services/ActiveService.h"

#include <memory>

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

}  // namespace

bool StartActive(const std::string& url, const std::filesystem::path& dataDir, std::string* error) {
    StopActive();
    Running& r = R();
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
        r.service = MakeLocalGamesService(dataDir / "services.sqlite", *r.queue);
        r.description = "local";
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
