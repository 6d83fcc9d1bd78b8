// engine/services Wire: the JSON that the game's client and the velmora-services server
// speak, in one place so both read and write it alike. Binary data travels as base64.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/services/GamesService.h"

namespace engine::services::wire {

std::string Base64(const std::vector<uint8_t>& bytes);
// nullopt when text is not base64 or decodes to more than maxBytes.
std::optional<std::vector<uint8_t>> FromBase64(const std::string& text, size_t maxBytes);

nlohmann::json ToJson(const SavedGameMetadata& m);
nlohmann::json ToJson(const AchievementInfo& a);
nlohmann::json ToJson(const LeaderboardEntry& e);

// The readers return false on a missing field or a field of the wrong type.
bool Read(const nlohmann::json& j, SavedGameMetadata* m);
bool Read(const nlohmann::json& j, AchievementInfo* a);
bool Read(const nlohmann::json& j, LeaderboardEntry* e);
bool Read(const nlohmann::json& j, CatalogEntry* e);

// Field readers: false when key is absent or holds another type.
bool Get(const nlohmann::json& j, const char* key, std::string* out);
bool Get(const nlohmann::json& j, const char* key, int64_t* out);
bool Get(const nlohmann::json& j, const char* key, double* out);
bool Get(const nlohmann::json& j, const char* key, bool* out);

}  // namespace engine::services::wire

namespace engine::services {

// The catalog file: {"achievements": [{"id", "name"}...], "leaderboards": [...]}.
bool LoadCatalog(const std::string& path, Catalog* catalog, std::string* error);

}  // namespace engine::services
