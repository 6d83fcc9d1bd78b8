// game/menus SongPreviews: the song list as a card sees it. A card that starts its
// preview stops every other one first; the list (SongsCardController) knows them all.
// Depends on engine/core.
#pragma once
#include "engine/core/Object.h"

class SongPreviews : public engine::Component {
public:
    virtual void StopAllPreviews() = 0;
};
