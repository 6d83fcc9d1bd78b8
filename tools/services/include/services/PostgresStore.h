// velmora-services PostgresStore: the games service's store on a PostgreSQL server, so
// that any number of velmora-services processes, on any number of machines, serve one
// set of players. The rules are the engine's SqlStore; this is its driver over libpq: a
// bounded pool of connections, each statement prepared once per connection, every
// value a bound parameter. A database that cannot be reached fails a call at once with
// StoreUnavailable (the server answers 503), and the pool reconnects by itself when it
// is back. Depends on engine/services and libpq (the PostgreSQL licence).
#pragma once
#include <memory>
#include <string>

#include "engine/services/ServiceStore.h"

namespace velmora::services {

struct PostgresOptions {
    // Connections to the database this process keeps at most. Requests beyond them
    // wait for one (a request holds one only for its transaction, a millisecond or so).
    int connections = 16;
    // How long a request waits for a connection before it is told to come back (503).
    int acquireTimeoutMs = 2000;
    // A statement that runs longer is cancelled: a lock held by a stuck client or a
    // database that stopped answering never holds a request for longer.
    int statementTimeoutMs = 5000;
    // Seconds a connection attempt may take (an address that does not answer).
    int connectTimeoutSeconds = 2;
};

// True for the connection strings this store takes: postgresql://... or postgres://...
bool IsPostgresUrl(const std::string& db);

// Connects to conninfo (a postgresql:// address or libpq's key=value words), brings the
// schema up to date and returns the store; nullptr with the reason in *error when the
// database cannot be reached or holds a newer schema.
std::unique_ptr<engine::services::ServiceStore> OpenPostgresStore(const std::string& conninfo,
                                                                  const PostgresOptions& options, std::string* error);

}  // namespace velmora::services
