// velmora-services ServicesServer: the games-service server. HTTP and JSON on one
// address; accounts with Argon2id password hashes, session tokens from libsodium's
// random source (kept only as hashes), achievements checked against the catalog, best
// scores, and saved games whose conflicting copies settle on the longest played time.
// Every request is validated before it reaches the store; a malformed or hostile one
// gets a 4xx answer, never a server error, and its body is capped. Nothing secret is
// logged. Depends on engine/services (store, rules, wire format), cpp-httplib, libsodium.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/services/GamesService.h"
#include "engine/services/ServiceStore.h"

namespace velmora::services {

// What one Argon2id password hash costs: passes over memory, and the memory.
struct PasswordCost {
    unsigned long long ops;
    size_t memoryBytes;
};
// libsodium's recommendation for interactive sign-ins: 2 passes over 64 MiB, about a
// tenth of a second of one core.
constexpr PasswordCost kInteractivePasswords{2, 64ull << 20};
// libsodium's lowest limits, for tests that sign in many times on a busy machine;
// never for a server that holds real passwords.
constexpr PasswordCost kLightestPasswordsForTests{1, 8192};

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8470;
    // Request threads: every connection has one while it is open (idle, kept alive or
    // slow), so that no number of idle or slow connections can hold up a new one.
    // threads are kept ready; more are made as connections come, up to maxThreads.
    int threads = 64;
    int maxThreads = 4096;
    int64_t sessionSeconds = 30 * 24 * 3600;  // a sign-in lasts thirty days
    PasswordCost passwordCost = kInteractivePasswords;
    // Argon2id hashes run at once (64 MiB each), on threads of a lower priority than the
    // request threads', so that a burst of sign-ins never holds up other requests.
    int passwordHashSlots = 4;
    // Sign-ins waiting for a slot; more are told to try again (429), so that a burst
    // of them never holds every request thread.
    int passwordHashQueue = 16;
    engine::services::SaveLimits saveLimits;  // what one account may keep of saved games
    bool logRequests = false;                 // method, path and status of each request
    std::string webDir;                       // the browser edition's page served beside the service; empty: none
    std::function<int64_t()> clock;           // Unix seconds; the system clock when unset
};

class ServicesServer {
public:
    ServicesServer(engine::services::ServiceStore& store, engine::services::Catalog catalog, ServerOptions options);
    ~ServicesServer();
    ServicesServer(const ServicesServer&) = delete;
    ServicesServer& operator=(const ServicesServer&) = delete;

    // Binds options.host:options.port (port 0: any free port); false when it cannot.
    bool Bind();
    int port() const;
    // Serves until Stop (blocking); Start serves on a thread of its own.
    void Serve();
    void Start();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velmora::services
