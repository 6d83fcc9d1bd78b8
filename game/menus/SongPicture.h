// game/menus SongPicture: a song's picture for the menu's cards and its details panel,
// read once per file and kept in the menu's atlas. A picture that is missing or cannot
// be read shows a plain placeholder tile, named in one warning per file.
// Depends on engine/core (Log), engine/render (Texture), MenuAtlas and SongInfo.
#pragma once
#include "engine/ui/Graphic.h"

class SongInfo;

engine::Sprite SongPicture(const SongInfo& song);
// Whether `sprite` shows the placeholder of a missing picture.
bool IsSongPicturePlaceholder(const engine::Sprite& sprite);
// Forgets the pictures read so far (tests change the files between runs).
void ForgetSongPictures();
