// game/values GameVariables: the values shared by the whole game for as long as the
// process runs (language, the song and difficulty chosen in the menu, the endless
// mode's speed factor and repeat count, the three layer positions, fixed tuning
// values) and, as a component on the run controller's object, the note lane
// materials and meshes of the game scene.
// Depends on engine/core and the run types (RunTypes.h); the layer below every
// subsystem of the game.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Resettable.h"
#include "game/values/RunTypes.h"

namespace engine {
class Material;
}
class MeshList;
class SongInfo;

class GameVariables : public engine::Component {
public:
    enum class Language : int32_t { ENGLISH = 0, PORTUGUESE = 1 };

    // Process-wide: they survive every scene change; only the main menu's start and
    // the run start reset the endless values. Each registers itself for the tests'
    // reset (engine::ResetStatics) on the line below it.
    static inline Language lang = Language::ENGLISH;
    static inline engine::Resettable langReset{lang};
    static inline float playerY = -6.15f;
    static inline engine::Resettable playerYReset{playerY};
    static inline float firstLayer = 2.5f;
    static inline engine::Resettable firstLayerReset{firstLayer};
    static inline float secondLayer = 0.0f;
    static inline engine::Resettable secondLayerReset{secondLayer};
    static inline float thirdLayer = -2.5f;
    static inline engine::Resettable thirdLayerReset{thirdLayer};
    static inline float volumeStart = 0.7f;
    static inline engine::Resettable volumeStartReset{volumeStart};
    static inline bool vibrate = true;
    static inline engine::Resettable vibrateReset{vibrate};
    static inline bool useObstacules = true;
    static inline engine::Resettable useObstaculesReset{useObstacules};
    static inline GAME_DIFFICULT dIFFICULT = GAME_DIFFICULT::EASY;
    static inline engine::Resettable dIFFICULTReset{dIFFICULT};
    static inline std::shared_ptr<SongInfo> songToLoad;
    static inline engine::Resettable songToLoadReset{songToLoad};
    static inline float songSpeed = 1.0f;
    static inline engine::Resettable songSpeedReset{songSpeed};
    static inline float songRepeat = 0.0f;
    static inline engine::Resettable songRepeatReset{songRepeat};
    static inline float sincronization = 0.0f;
    static inline engine::Resettable sincronizationReset{sincronization};
    static inline float fixedSincronization = 0.0f;
    static inline engine::Resettable fixedSincronizationReset{fixedSincronization};
    // The tutorial overlay leaves two seconds before the chart's time zero.
    static const float tempoTutorial;
    static inline float timeBeforeStart = 1.0f;
    static inline engine::Resettable timeBeforeStartReset{timeBeforeStart};

    // Scene data of the game scene: how notes look on each layer.
    std::shared_ptr<MeshList> NotesMeshs;
    std::shared_ptr<engine::Material> leftLaneMat;
    std::shared_ptr<engine::Material> middleLaneMat;
    std::shared_ptr<engine::Material> rightLaneMat;

    static float GetLayerPos(int layer);
    // Exact float comparisons, in layer order: positions come from GetLayerPos.
    static int GetLayerNumber(float pos);
    static int GetDificultMultiplier();
    // Of two texts, the one in the current language.
    static const char* InLanguage(const char* english, const char* portuguese) {
        return lang == Language::PORTUGUESE ? portuguese : english;
    }
    // A number written with "." given the language's decimal separator ("," in Portuguese).
    static std::string WithDecimalSeparator(std::string number);
    // The difficulty's word in the current language ("Easy", "Fácil"...), or the error
    // text for a language or difficulty outside the enums.
    static std::string GetDifficultString(GAME_DIFFICULT d);
    static float GetSpeedAux();
    std::shared_ptr<engine::Material> GetMaterialNote(int lane) const;
};
