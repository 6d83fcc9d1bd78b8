/*
 * Polls the player's x while the run is playing, and latches startedMusic so that the start
 * happens once.
 */
#include "game/track/CheckPoint.h"

#include "engine/core/Scene.h"
#include "game/audio/MyMusicController.h"
#include "game/values/RunReports.h"

void CheckPoint::OnStart() {
    startedMusic = false;
    if (!player) player = scene().FindWithTag("Player");
}

void CheckPoint::OnUpdate() {
    if (!controller || controller->RunState() != GAME_STATE::PLAYING || startedMusic) return;
    if (!player) return;
    if (player->transform().position().x >= transform().position().x) {
        if (music) {
            music->StartMusic();
            music->SetMusicTime(0);
        }
        // Set even when no music is wired, so the check ends either way.
        startedMusic = true;
    }
}
