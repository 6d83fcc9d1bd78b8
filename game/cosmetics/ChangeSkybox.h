// game/cosmetics ChangeSkybox: changes the scene's sky to another theme, a given one or
// a random one of the current theme list, by blending both gradient colours from what
// the sky shows now to the theme's colours over the theme's change time. A change that
// replaces a running one starts from the half-blended colours, so the sky never jumps.
// Lives on the object "Game Controller" beside the run controller, which picks the
// current list (light or dark) from the song at the start of each run.
// Depends on engine/core, engine/ui and the sky types of game/cosmetics.
//
// Scene data sets: `sky`, `randomListLight`, `randomListDark` and `blackBox` (from
// SkyThemes::Shared()), and optionally `borderImage` and `OnCollision` listeners.
#pragma once
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/ui/Graphic.h"
#include "game/cosmetics/RandomSkybox.h"
#include "game/cosmetics/ScriptableSkybox.h"
#include "game/cosmetics/SkyGradient.h"

class ChangeSkybox : public engine::Component {
public:
    enum class LISTS : int32_t { LIGHT = 0, DARK = 1 };

    engine::Ref<SkyGradient> sky;
    engine::Ref<engine::Image> borderImage;  // carried in the scene data; the change does not use it
    engine::Event<> OnCollision;
    std::shared_ptr<RandomSkybox> randomListLight;
    std::shared_ptr<RandomSkybox> randomListDark;
    std::shared_ptr<ScriptableSkybox> blackBox;
    bool isChanging = false;

    void SetList(LISTS e);
    // Random theme of the current list. Before any SetList the light list serves.
    void EVENT_ChangeRandom();
    // Random theme of `box`; the current list stays as it is.
    void EVENT_ChangeRandom2(const std::shared_ptr<RandomSkybox>& box);
    void EVENT_Change(const std::shared_ptr<ScriptableSkybox>& box);

    const std::shared_ptr<RandomSkybox>& currentList() const { return _randomList; }

    void OnContactBegin(const engine::Contact&) override;
    void OnAppQuit() override;

private:
    void Begin(std::shared_ptr<ScriptableSkybox> box);
    engine::Routine ChangeRoutine(std::shared_ptr<ScriptableSkybox> box);

    std::shared_ptr<RandomSkybox> _randomList;
    engine::RoutineHandle r;
};
