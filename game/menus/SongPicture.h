// game/menus SongPicture: a song's picture for the menu's cards and its details panel,
// read once per file and shared. A picture that is missing or cannot be read shows a
// plain placeholder tile, named in one warning per file.
// Depends on engine/core (Log), engine/render (Texture) and SongInfo.
#pragma once
#include <memory>

namespace engine {
class Texture;
}
class SongInfo;

std::shared_ptr<engine::Texture> SongPicture(const SongInfo& song);
// Forgets the pictures read so far (tests change the files between runs).
void ForgetSongPictures();
