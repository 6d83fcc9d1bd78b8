/*
 * Fills a card from its song and runs the song's preview. LoadAllCardInfo may run again on the
 * same card; it also sets song->card, the link through which the song list finds the card later.
 * StartPreview has the list silence its cards, then starts the sound and the rocking routine. The
 * routine's handle, mexerImagem, doubles as the flag that a preview is on, and StopPreview ends
 * both, also when the card is disabled.
 */
#include "game/menus/SongCard.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/audio/MyMusicController.h"
#include "game/chart/SongInfo.h"
#include "game/menus/CompleteSongInfo.h"
#include "game/menus/SongPicture.h"
#include "game/menus/SongPreviews.h"

void SongCard::OnStart() { LoadAllCardInfo(); }

void SongCard::OnDisable() { StopPreview(); }

void SongCard::OnDestroy() { previewEvent.Release(); }

void SongCard::LoadAllCardInfo() {
    if (!song) return;
    engine::Log::Info("Loading card info " + song->songName);
    gameObject().name = "Song card " + song->id;
    song->LoadPrefs();
    song->card = this;
    if (engine::Text* t = songNameTxt.get()) t->text = song->songName;
    if (engine::Text* t = artistNameTxt.get()) t->text = song->artistName;
    // A card filled again keeps the preview it made the first time.
    if (!previewEvent.IsValid()) previewEvent = engine::Audio::CreateInstance(song->musicRefEvent);
    if (engine::Image* img = artistImage.get()) img->sprite = SongPicture(*song);
    if (engine::Image* bg = background.get()) bg->color = engine::Color::White();
    SetTrofeus();
    // The first card among its siblings fills the details panel, so a song shows there before any
    // tap.
    if (transform().GetSiblingIndex() == 0)
        if (CompleteSongInfo* c = complete.get()) c->SetInfo(song);
}

void SongCard::SetTrofeus() {
    using D = SongInfo::GAME_DIFFICULT;
    // Runs parallel to `order` below: with notes caught on MEDIUM and EASY but none on HARD, only
    // trofeuPrata is switched on.
    engine::Object* trophies[3] = {trofeuOuro.get(), trofeuPrata.get(), trofeuBronze.get()};
    for (engine::Object* t : trophies)
        if (t) t->SetActive(false);
    if (!song) return;
    const D order[3] = {D::HARD, D::MEDIUM, D::EASY};
    for (int i = 0; i < 3; ++i)
        if (song->GetNoteCatch(order[i]) > 0) {
            if (trophies[i]) trophies[i]->SetActive(true);
            return;
        }
}

void SongCard::SetSceneToLoad() {
    if (CompleteSongInfo* c = complete.get()) c->SetInfo(song);
}

void SongCard::StartPreview() {
    // In the song list this stops this card's own preview too, so a second start does not leave an
    // older rocking routine running without its handle.
    if (SongPreviews* c = controller.get()) c->StopAllPreviews();
    previewEvent.Start();
    // The offset is truncated to whole seconds before it is scaled: 6.0 s gives 6000 ms,
    // where the chart's time zero lies.
    previewEvent.SetTimelinePosition(static_cast<int>(MyMusicController::timeOffset) * 1000);
    previewEvent.SetParameterByName("intensity", 1);
    previewEvent.SetParameterByName("melody", 1);
    mexerImagem = StartRoutine(MexerImagem());
}

void SongCard::StopPreview() {
    // The routine can be cut off at any angle, so the picture is set straight here.
    if (mexerImagem) {
        StopRoutine(mexerImagem);
        mexerImagem = {};
        if (engine::Image* img = artistImage.get()) img->transform().SetLocalRotation({});
    }
    previewEvent.Stop(engine::StopMode::Immediate);
}

engine::Routine SongCard::MexerImagem() {
    for (;;) {
        // |sin 2t| swings the picture from -20 to 20 degrees and back every pi/2 seconds.
        const float t = static_cast<float>(engine::Time::time);
        const float k = std::fabs(std::sin(2 * t));
        // For example, k = 0.75 gives -20 + 40 * 0.75 = 10 degrees.
        const float angle = -kRockAngle + (2 * kRockAngle) * k;
        if (engine::Image* img = artistImage.get())
            img->transform().SetLocalRotation(engine::Quat::Euler({0, 0, angle}));
        co_await engine::NextFrame();
    }
}
