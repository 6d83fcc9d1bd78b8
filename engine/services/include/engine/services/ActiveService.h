// engine/services ActiveService: the one games service of the running game. The host
// starts it once (the network service when an address is given, else the local one),
// the game's front reaches it through Active(), and the host stops it at exit. Its
// completions are delivered by the frame loop.
#pragma once
#include <filesystem>
#include <string>

#include "engine/services/GamesService.h"

namespace engine::services {

// url empty: the local service in dataDir's "services.sqlite". Otherwise the client of
// the server at url, its session kept in dataDir's "services-session.json". Returns
// false (with the reason) for a url that is not an address; the local service is
// started instead.
bool StartActive(const std::string& url, const std::filesystem::path& dataDir, std::string* error);
// The running service, or none before StartActive and after StopActive.
GamesService* Active();
// "local" or the server's address, for the log and the settings.
const std::string& ActiveDescription();
void StopActive();

}  // namespace engine::services
