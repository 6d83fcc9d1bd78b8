// velmora-services: the games-service server of Velmora. See --help.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "services/ServicesServer.h"

namespace {

const char* kHelp =
    "velmora-services: the games service of Velmora (sign-in, achievements, leaderboards,\n"
    "saved games) over HTTP and JSON.\n"
    "\n"
    "usage: velmora-services [--db FILE] [--port N] [--host ADDRESS] [--catalog FILE]\n"
    "\n"
    "  --db FILE         the SQLite file of accounts, achievements, scores and saved games\n"
    "                    (default velmora-services.sqlite; made when missing)\n"
    "  --port N          the port to listen on, 1 to 65535 (default 8470; 0: any free port,\n"
    "                    printed at start)\n"
    "  --host ADDRESS    the address to bind (default 127.0.0.1: this machine only; give\n"
    "                    another address only behind a TLS proxy, the server speaks plain HTTP)\n"
    "  --catalog FILE    the game's achievements and leaderboards, a JSON file\n"
    "                    {\"achievements\": [{\"id\": ..., \"name\": ...}], \"leaderboards\": [...]};\n"
    "                    without it every report names an unknown identifier and is refused\n"
    "  --threads N       request threads, 1 to 1024 (default 32)\n"
    "  --session-days N  how long a sign-in lasts, 1 to 365 days (default 30)\n"
    "  --log-requests    log the method, path and status of every request\n"
    "  --help            this text\n"
    "\n"
    "Passwords are kept as Argon2id hashes, sessions as hashes of their tokens; nothing\n"
    "secret is logged. Stop it with Ctrl-C (SIGINT) or SIGTERM.\n";

velmora::services::ServicesServer* gServer = nullptr;

void OnSignal(int) {
    if (gServer) gServer->Stop();
}

bool ParseInt(const std::string& text, long lo, long hi, long* out) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "velmora-services: %s (see --help)\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db = "velmora-services.sqlite";
    std::string catalogPath;
    velmora::services::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--db") {
            if (!value(&db) || db.empty()) return Refuse("--db needs a file");
        } else if (a == "--port") {
            if (!value(&v) || !ParseInt(v, 0, 65535, &n)) return Refuse("--port needs a number from 0 to 65535");
            options.port = static_cast<int>(n);
        } else if (a == "--host") {
            if (!value(&options.host) || options.host.empty()) return Refuse("--host needs an address");
        } else if (a == "--catalog") {
            if (!value(&catalogPath)) return Refuse("--catalog needs a file");
        } else if (a == "--threads") {
            if (!value(&v) || !ParseInt(v, 1, 1024, &n)) return Refuse("--threads needs a number from 1 to 1024");
            options.threads = static_cast<int>(n);
        } else if (a == "--session-days") {
            if (!value(&v) || !ParseInt(v, 1, 365, &n)) return Refuse("--session-days needs a number from 1 to 365");
            options.sessionSeconds = n * 24 * 3600;
        } else if (a == "--log-requests") {
            options.logRequests = true;
        } else {
            return Refuse("unknown option " + a);
        }
    }

    engine::services::Catalog catalog;
    std::string error;
    if (!catalogPath.empty() && !velmora::services::LoadCatalog(catalogPath, &catalog, &error)) return Refuse(error);
    auto store = engine::services::OpenSqliteStore(db, &error);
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
