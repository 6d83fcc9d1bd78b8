// game/menus FinishSongSmallPanel: the finish notice. A run that finishes a song on a
// difficulty for the first time, or beats an earlier caught-notes record, writes the
// notice under the preference key "GameOverMiniPanel" (the key survives closing the
// app); the panel in the main menu shows it on its first frame and deletes the key,
// so it shows once. The panel's visible part is its object's first child.
// Depends on engine/core (prefs, log), engine/ui, SongInfo and the run types'
// difficulty words.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"
#include "game/values/RunTypes.h"

namespace engine {
class Text;
class Image;
}  // namespace engine
class SongInfo;

class FinishSongSmallPanel : public engine::Component {
public:
    using GAME_DIFFICULT = ::GAME_DIFFICULT;
    static constexpr const char* kKey = "GameOverMiniPanel";

    engine::Ref<engine::Text> txtYouFinished;
    engine::Ref<engine::Image> imgArtist;
    // Finds a song of the menu's list by its exact name; none when no song has it.
    // Until the menu sets it, the songs of the asset folder are searched.
    std::function<std::shared_ptr<SongInfo>(const std::string& songName)> allSongs;
    // The text built last: the stored value after SetKey, the sentence after SetInfo.
    static inline std::string s;
    static inline engine::Resettable sReset{s};

    // "True"/"False" (the song had a caught-notes record above 0 before the run),
    // the song's name and the difficulty word, joined by ':'.
    static void SetKey(bool firstTime, const SongInfo& song, GAME_DIFFICULT d);
    static bool ShowPanel();
    static std::string GetKey();
    static void DeleteKey();

    // Fills the notice for `song`; the flag and the difficulty do not change it.
    void SetInfo(bool firstTime, const SongInfo& song, GAME_DIFFICULT d);
    static std::string StrFirstTime();
    static std::string StrBy();
    static std::string StrFirstRecord();

    void OnStart() override;

private:
    engine::Object* Panel() const;
};
