// engine/services LocalGamesService: the games service kept in the data folder, in its
// own SQLite file, for one player profile named after the system's user. It needs no
// network and no set-up, and is the game's default service.
#pragma once
#include <filesystem>
#include <memory>

#include "engine/services/GamesService.h"
#include "engine/services/ServiceBackend.h"

namespace engine::services {

class CompletionQueue;

// The profile's first name: the system user's, or "Player" when there is none to read.
std::string SystemUserName();

// The backend alone (blocking; for the worker and for tests).
std::unique_ptr<ServiceBackend> MakeLocalBackend(std::filesystem::path file);
// The service over file (e.g. the data folder's "services.sqlite").
std::unique_ptr<GamesService> MakeLocalGamesService(std::filesystem::path file, CompletionQueue& queue);

}  // namespace engine::services
