// velmora-services: the games-service server of Velmora. See --help.
#include <csignal>
#include <cstdio>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/services/Wire.h"
#include "services/PostgresStore.h"
#include "services/ServicesServer.h"

namespace {

// Runs the games service as one process: command-line words become a ServerOptions, a catalog and
// an open store, and a ServicesServer built on these serves until a signal ends it. Each stage
// depends on the one before, so a failure returns from main before the next begins: status 2 for a
// catalog that does not load, 1 for a store that does not open or an address that cannot be bound.
// A signal handler takes no argument of the caller's, so this pointer is how OnSignal reaches the
// server; it is null except while main has a bound server to stop.
velmora::services::ServicesServer* gServer = nullptr;

// Serves SIGINT and SIGTERM alike, so the signal number goes unnamed. Stop makes the blocking
// Serve in main return, and main then leaves by its normal path, running its destructors.
void OnSignal(int) {
    if (gServer) gServer->Stop();
}

}  // namespace

int main(int argc, char** argv) {
    // A relative name: without --db the file is looked for in the directory the process was
    // started from.
    std::string db = "velmora-services.sqlite";
    std::string catalogPath;
    velmora::services::ServerOptions options;
    auto sync = engine::services::StoreSync::Full;
    int sessionDays = 30;
    // Starts from the limit in ServerOptions, so that without --max-save-kb the conversion back to
    // bytes after parsing gives the same limit, to the whole thousand.
    int maxSaveKb = static_cast<int>(options.saveLimits.maxBytes / 1000);
    std::string syncWord = "full";
    std::string storeWord;
    velmora::services::PostgresOptions pg;
    // The rows write into the variables named in them, whose values beforehand are the defaults.
    // The help texts repeat those defaults in words, so a changed default has to be changed there
    // too.
    engine::OptionTable table(
        "velmora-services [options]   the games service of Velmora (sign-in, achievements,\n"
        "                                   leaderboards, saved games) over HTTP and JSON");
    table.Section("options")
        .Text("--db", "FILE|URL",
              "where accounts, achievements, scores and saved games are kept: a SQLite\n"
              "file (default velmora-services.sqlite; made when missing), or a PostgreSQL\n"
              "database, postgresql://USER@HOST/DATABASE (any number of servers may share\n"
              "one). The schema is made, or brought up to date, at start",
              db)
        .Choice("--store",
                "sqlite or postgresql: what --db names (default: postgresql for an\n"
                "address that starts postgresql://, sqlite otherwise)",
                storeWord, {"sqlite", "postgresql"})
        .Int("--db-connections", "N",
             "PostgreSQL: connections this server keeps to the database at the most (default 16)", pg.connections, 1,
             1000)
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
        .Int("--threads", "N", "request threads kept ready (default 64)", options.threads, 1, 1024)
        .Int("--max-threads", "N",
             "request threads at the most, one for each open connection, idle or not\n"
             "(default 4096; connections beyond wait for one)",
             options.maxThreads, 1, 100000)
        .Int("--session-days", "N", "how long a sign-in lasts, in days (default 30)", sessionDays, 1, 365)
        .Choice("--sync",
                "full (default): a write is on the disk before it is answered; normal: it survives\n"
                "a crash of the server but maybe not a power cut, for about twice the writes a second",
                syncWord, {"full", "normal"})
        .Int("--max-saves", "N", "saved games one account may keep (default 20)", options.saveLimits.maxSaves, 1,
             100000)
        .Int("--max-save-kb", "N",
             "kilobytes of saved games and covers one account may keep (default 8000:\n"
             "8 MB)",
             maxSaveKb, 64, 1000000)
        .Flag("--log-requests", "log the method, path and status of every request", options.logRequests)
        .Text("--web", "DIR",
              "also serve the browser edition's page from DIR (build/web/dist), so a browser\n"
              "opens the game at this address and plays against this service",
              options.webDir)
        .Note("")
        .Note("Passwords are kept as Argon2id hashes and sessions as hashes of their tokens; nothing")
        .Note("secret is logged. Stop it with Ctrl-C (SIGINT) or SIGTERM.")
        .Manual({"6",
                 "the games service of Velmora: sign-in, achievements, leaderboards, saved games",
                 "velmora-services keeps players' accounts, achievements, leaderboard scores and saved "
                 "games in one SQLite file and serves them to the game over HTTP and JSON. Start the "
                 "game with --services http://HOST:PORT to play against it.\n\n"
                 "The package carries a systemd unit, velmora-services.service, disabled until "
                 "enabled: it runs the server as its own user, with its store in "
                 "/var/lib/velmora-services.",
                 {{"/var/lib/velmora-services/velmora-services.sqlite", "the store of the systemd unit"},
                  {"/usr/share/velmora/services/catalog.json", "the game's achievements and leaderboards"}}});
    if (auto status = table.ParseOrExit(argc, argv, "velmora-services")) return *status;
    options.sessionSeconds = int64_t{sessionDays} * 24 * 3600;
    // Kilobytes here are thousands of bytes, not 1024: 8000 becomes 8,000,000.
    options.saveLimits.maxBytes = int64_t{maxSaveKb} * 1000;
    sync = syncWord == "normal" ? engine::services::StoreSync::Normal : engine::services::StoreSync::Full;

    // Stays empty without --catalog, and the server still starts.
    engine::services::Catalog catalog;
    std::string error;
    if (!catalogPath.empty() && !engine::services::LoadCatalog(catalogPath, &catalog, &error)) {
        std::fprintf(stderr, "velmora-services: --catalog: %s\n", error.c_str());
        return 2;
    }
    const bool postgres = storeWord.empty() ? velmora::services::IsPostgresUrl(db) : storeWord == "postgresql";
    // The --sync choice reaches only the SQLite store; --db-connections, in pg, only the
    // PostgreSQL one.
    auto store = postgres ? velmora::services::OpenPostgresStore(db, pg, &error)
                          : engine::services::OpenSqliteStore(db, &error, sync);
    if (!store) {
        std::fprintf(stderr, "velmora-services: cannot open %s: %s\n", postgres ? "the database" : db.c_str(),
                     error.c_str());
        return 1;
    }
    // The store goes in by reference and must outlive the server; declared earlier, it is
    // destroyed later. Catalog and options are taken by value, so changing them after this line
    // does not reach the server.
    velmora::services::ServicesServer server(*store, catalog, options);
    if (!server.Bind()) {
        std::fprintf(stderr, "velmora-services: cannot listen on %s:%d (in use, or not an address of this machine)\n",
                     options.host.c_str(), options.port);
        return 1;
    }
    // Set before the handlers are installed, so that the first signal they catch already finds the
    // server.
    gServer = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Prints the port actually bound, since with --port 0 options.port is still 0. For PostgreSQL
    // a fixed word stands in for the address, which can carry a user name.
    std::printf("velmora-services: listening on http://%s:%d (%s; %zu achievements, %zu leaderboards)\n",
                options.host.c_str(), server.port(), postgres ? "PostgreSQL" : db.c_str(), catalog.achievements.size(),
                catalog.leaderboards.size());
    // Serve blocks next, and a piped stdout is buffered: unflushed, the line with the chosen port
    // could stay unseen until the server stops.
    std::fflush(stdout);
    server.Serve();
    // The handlers stay installed, so the pointer is cleared before the server is destroyed on
    // return; a late second signal then does nothing.
    gServer = nullptr;
    std::printf("velmora-services: stopped\n");
    return 0;
}
