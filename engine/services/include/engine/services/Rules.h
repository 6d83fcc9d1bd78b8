// engine/services Rules: what the services accept, shared by the local service, the
// game's network client and the velmora-services server, so all three refuse the same.
#pragma once
#include <cstddef>
#include <string_view>

namespace engine::services {

// A player's name: 1 to 32 bytes of UTF-8 without control characters, not starting or
// ending with a space.
bool ValidPlayerName(std::string_view name);
// Achievement, leaderboard and saved-game names: 1 to 64 of A-Z a-z 0-9 _ - .
bool ValidIdentifier(std::string_view id);
// Passwords: 8 to 128 bytes.
bool ValidPassword(std::string_view password);

// The save text of all songs is well under a kilobyte; 64 KiB leaves room and still
// keeps one player from filling the disk.
constexpr size_t kMaxSaveData = 64 * 1024;
// A cover picture is a small PNG.
constexpr size_t kMaxCover = 256 * 1024;
constexpr size_t kMaxDescription = 256;
// Any request body: a commit with the largest data and cover in base64, plus room.
constexpr size_t kMaxRequestBody = 512 * 1024;
// A played time beyond 100 years is not a played time.
constexpr double kMaxPlayedSeconds = 100.0 * 365 * 24 * 3600;

}  // namespace engine::services
