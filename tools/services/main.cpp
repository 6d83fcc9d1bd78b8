// velmora-services: the games-service server of Velmora. See --help.
#include <csignal>
#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/services/Wire.h"
#include "services/ServicesServer.h"

namespace {

velmora::services::ServicesServer* gServer = nullptr;

void OnSignal(int) {
    if (gServer) gServer->Stop();
}

}  // namespace

int main(int argc, char** argv) {
    std::string db = "velmora-services.sqlite";
    std::string catalogPath;
    velmora::services::ServerOptions options;
    auto sync = engine::services::StoreSync::Full;
    int sessionDays = 30;
    std::string syncWord = "full";
    engine::OptionTable table(
        "velmora-services [options]   the games service of Velmora (sign-in, achievements,\n"
        "                                   leaderboards, saved games) over HTTP and JSON");
    table.Section("options")
        .Text("--db", "FILE",
              "the SQLite file of accounts, achievements, scores and saved games\n"
              "(default velmora-services.sqlite; made when missing)",
              db)
        .Int("--port", "N", "the port to listen on (default 8470; 0: any free port, printed at start)", options.port, 0,
             65535)
        .Text("--host", "ADDRESS",
              "the address to bind (default 127.0.0.1: this machine only; give another\n"
              "address only behind a TLS proxy, the server speaks plain HTTP)",
              options.host)
        .Text("--catalog", "FILE",
              "the game's achievements and leaderboards, a JSON file\n"
              "{\"achievements\": [{\"id\": ..., \"name\": ...}], \"leaderboards\": [...]};\n"
              "without it every report names an unknown identifier and is refused",
              catalogPath)
        .Int("--threads", "N", "request threads (default 64)", options.threads, 1, 1024)
        .Int("--session-days", "N", "how long a sign-in lasts, in days (default 30)", sessionDays, 1, 365)
        .Choice("--sync",
                "full (default): a write is on the disk before it is answered; normal: it survives\n"
                "a crash of the server but maybe not a power cut, for about twice the writes a second",
                syncWord, {"full", "normal"})
        .Flag("--log-requests", "log the method, path and status of every request", options.logRequests)
        .Text("--web", "DIR",
              "also serve the browser edition's page from DIR (build/web/dist), so a browser\n"
              "opens the game at this address and plays against this service",
              options.webDir)
        .Note("")
        .Note("Passwords are kept as Argon2id hashes and sessions as hashes of their tokens; nothing")
        .Note("secret is logged. Stop it with Ctrl-C (SIGINT) or SIGTERM.");
    if (auto status = table.ParseOrExit(argc, argv, "velmora-services")) return *status;
    options.sessionSeconds = int64_t{sessionDays} * 24 * 3600;
    sync = syncWord == "normal" ? engine::services::StoreSync::Normal : engine::services::StoreSync::Full;

    engine::services::Catalog catalog;
    std::string error;
    if (!catalogPath.empty() && !engine::services::LoadCatalog(catalogPath, &catalog, &error)) {
        std::fprintf(stderr, "velmora-services: --catalog: %s\n", error.c_str());
        return 2;
    }
    auto store = engine::services::OpenSqliteStore(db, &error, sync);
    if (!store) {
        std::fprintf(stderr, "velmora-services: cannot open %s: %s\n", db.c_str(), error.c_str());
        return 1;
    }
    velmora::services::ServicesServer server(*store, catalog, options);
    if (!server.Bind()) {
        std::fprintf(stderr, "velmora-services: cannot listen on %s:%d (in use, or not an address of this machine)\n",
                     options.host.c_str(), options.port);
        return 1;
    }
    gServer = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("velmora-services: listening on http://%s:%d (%s; %zu achievements, %zu leaderboards)\n",
                options.host.c_str(), server.port(), db.c_str(), catalog.achievements.size(),
                catalog.leaderboards.size());
    std::fflush(stdout);
    server.Serve();
    gServer = nullptr;
    std::printf("velmora-services: stopped\n");
    return 0;
}
