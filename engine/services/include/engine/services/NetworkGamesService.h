// engine/services NetworkGamesService: the game's client of a velmora-services server.
// The session token is kept in the data folder in a file only its owner can read, and
// never logged. A server that is down, slow or answers garbage fails the request with
// a clear message; nothing is retried behind the game's back, and the next request
// simply tries again.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "engine/services/GamesService.h"
#include "engine/services/ServiceBackend.h"

namespace engine::services {

class CompletionQueue;

struct NetworkOptions {
    std::string url;                    // http://127.0.0.1:8470 (https:// too)
    std::filesystem::path sessionFile;  // e.g. the data folder's "services-session.json"
    int connectTimeoutMs = 2000;        // a server that is not there
    // A server that is there but does not answer. A sign-in costs the server a tenth of
    // a second of hashing and waits its turn behind at most twenty others; ten seconds
    // also leaves room for a slow mobile network before the player is told it failed.
    int readTimeoutMs = 10000;
    // The whole of one request, however its answer trickles in: a read's time-out starts
    // again with every byte, so a server that sends one byte every few seconds would
    // otherwise hold a request (and quitting) for as long as it likes. A little more
    // than a slow answer's connect and read together.
    int requestDeadlineMs = 15000;
    size_t maxResponseBytes = 1 << 20;  // a larger answer is garbage, not data
};

// false (with the reason) for a URL that is not http:// or https:// with a host.
bool ValidServiceUrl(const std::string& url, std::string* reason);

std::unique_ptr<ServiceBackend> MakeNetworkBackend(NetworkOptions options);
std::unique_ptr<GamesService> MakeNetworkGamesService(NetworkOptions options, CompletionQueue& queue);

}  // namespace engine::services
