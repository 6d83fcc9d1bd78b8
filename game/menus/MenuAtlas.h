// game/menus MenuAtlas: one picture that holds the menu's pictures (the songs' pictures,
// the trophy, the icons), each in a cell of its own, so the song list draws in a few draw
// calls rather than a few per card: a software renderer pays for every change of picture.
// A picture larger than a cell is scaled down into it; when the cells run out a picture
// is shown from its own texture.
// Depends on engine/render (Texture) and engine/ui (Sprite).
#pragma once
#include <string>

#include "engine/ui/Graphic.h"

class MenuAtlas {
public:
    // Cells of 256 pixels with 2 of clear gutter all round, so smoothing at a cell's
    // edge never reads its neighbour: 7 across and up to 4 up in 1820 x 1040, the rows
    // made as the cells are taken.
    static constexpr int kCell = 256;
    static constexpr int kGutter = 2;
    static constexpr int kColumns = 7;
    static constexpr int kRows = 4;

    // The sprite of `picture` kept under `key`: copied in on the first call, shared after.
    static engine::Sprite Add(const std::string& key, const std::shared_ptr<engine::Texture>& picture);
    // Empties the atlas (tests).
    static void Clear();
};
