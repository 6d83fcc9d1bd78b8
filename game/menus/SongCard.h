// game/menus SongCard: one card of the main menu's song list: the song's name, artist
// and picture, a trophy for the highest difficulty with a caught note, and a preview of
// the song that plays while the picture rocks. Tapping the card shows its song in the
// details panel.
// Depends on engine/core, engine/ui, engine/audio, SongInfo, CompleteSongInfo and the
// song list it belongs to (SongPreviews).
#pragma once
#include <memory>

#include "engine/audio/Audio.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Image;
class Text;
}  // namespace engine
class CompleteSongInfo;
class SongInfo;
class SongPreviews;

class SongCard : public engine::Component {
public:
    std::shared_ptr<SongInfo> song;
    engine::Ref<engine::Text> songNameTxt;
    engine::Ref<engine::Text> artistNameTxt;
    engine::Ref<engine::Image> artistImage;  // rocked during the preview
    engine::Ref<CompleteSongInfo> complete;
    engine::Ref<SongPreviews> controller;   // the song list (SongsCardController)
    engine::Ref<engine::Image> background;  // made white when the card is filled
    engine::Ref<engine::Object> trofeuOuro;
    engine::Ref<engine::Object> trofeuPrata;
    engine::Ref<engine::Object> trofeuBronze;
    engine::EventInstance previewEvent;
    engine::RoutineHandle mexerImagem;  // the rocking routine while a preview plays

    // The picture swings between these angles (degrees) during the preview.
    static constexpr float kRockAngle = 20;

    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

    void LoadAllCardInfo();
    void SetTrofeus();
    void SetSceneToLoad();
    void StartPreview();
    void StopPreview();
    bool previewing() const { return static_cast<bool>(mexerImagem); }

private:
    engine::Routine MexerImagem();
};
