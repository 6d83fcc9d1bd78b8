// game/scoring PointsController: the run's points and how they are shown. Every caught
// note scores pointsPerNote times a multiplier that is the SUM of a difficulty part,
// a streak part (the streak measured against a quarter of the song's notes) and an
// endless-speed part. As the streak grows the multiplier label grows and the corridor
// lines shade from a start colour to a finish colour. Points carried from one endless
// repeat into the next live in the static acumulatedPoints, the only state that
// survives the reload of the game scene.
// Depends on engine/core, engine/ui (texts, image), engine/render (material) and
// GameVariables.
//
// Scene data sets: `pointsTxt`, `multiplierTxt` (its font size at the first frame is
// the label's smallest size), `maxSize`, `multiplierTxtBG`, `gameOverPointsText`,
// `speedUpText`, `corridorLineMaterial`, and colours that differ from the defaults.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"
#include "engine/render/Material.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

class PointsController : public engine::Component {
public:
    int points = 0;
    int pointsPerNote = 10;
    int diffcultMultiplier = 0;
    int streaktMultiplier = 0;
    int speedtMultiplier = 0;
    int totalMultiplier = 0;
    int totalNotes = 0;
    float percentage = 0;  // streak / totalNotes x 4: 1 at a quarter of the notes
    engine::Ref<engine::Text> pointsTxt;
    int maxSize = 64;  // label font size at a streak ratio of 1 or more
    engine::Ref<engine::Text> multiplierTxt;
    engine::Ref<engine::Image> multiplierTxtBG;
    engine::Ref<engine::Text> gameOverPointsText;
    engine::Ref<engine::Text> speedUpText;
    int totalPoints = 0;
    std::string totalPointsPrefs = "totalPoints";
    std::shared_ptr<engine::Material> corridorLineMaterial;
    engine::Color corridorLineMaterialStartColor = engine::Color::Black();
    engine::Color corridorLineMaterialSFinishColor = engine::Color::White();

    static inline int acumulatedPoints = 0;
    static inline engine::Resettable acumulatedPointsReset{acumulatedPoints};

    void OnStart() override;
    // The run's first frame, with the song's note count for the difficulty.
    void Set(int totalNotes);
    // One caught note, with the streak after counting it (1 or more).
    void EarnPoints(int streak);
    // Points on the results screen of an endless repeat.
    void SetGameOver();
    int GetTotalPoints() const { return points; }
    void LoadTotalPoints();
    void SaveTotalPoints();

    // The streak part for a streak ratio (strict thresholds, first match wins).
    static int StreakMultiplierFor(float ratio);
    // "Speed up! (1.1x)" / "Acelere! (1,1x)" for the repeat after `songRepeat`;
    // empty for a language the game does not know.
    static std::string SpeedUpLabel(float songRepeat, int language);

private:
    int _startSizeTxtPoints = 0;
};
