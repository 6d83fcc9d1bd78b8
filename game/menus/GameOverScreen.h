// game/menus GameOverScreen and GameOverScreenFail: the two screens that end a run.
// The finish screen shows the song, the difficulty, the notes caught of the chart's
// total, the best streak, the share caught and the points, counting each number up
// from zero, with a "new record" label beside each record the run beat; showing it
// stores the run's records, writes the finish notice for the menu when the run
// earns one, and reports the song's achievement. A record the store could not keep (a
// full disk) is never called new: the screen says why it was not stored instead, and
// shows the labels once the store takes it after all. The fail screen counts up how
// far into the song the run got.
// Depends on engine/core, engine/ui, SongInfo, the run types, the finish
// notice, the difficulty words and the games-service front.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/Prefs.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "game/values/RunResult.h"
#include "game/values/RunTypes.h"

namespace engine {
class Text;
}
class SongInfo;

class GameOverScreen : public engine::Component {
public:
    using GAME_DIFFICULT = ::GAME_DIFFICULT;

    float timeToShow = 1;  // seconds of frame time the counting-up takes
    engine::Ref<engine::Text> LevelName;
    engine::Ref<engine::Text> songArtist;
    engine::Ref<engine::Text> LevelDifficult;
    engine::Ref<engine::Text> notesCatch_GO;
    engine::Ref<engine::Text> notesTotal_GO;
    engine::Ref<engine::Text> bestStreak_GO;
    engine::Ref<engine::Text> percentageCatch_GO;
    engine::Ref<engine::Text> pointsText_GO;
    // Labels: their enabled flag shows or hides them.
    engine::Ref<engine::Text> newRecordStreak;
    engine::Ref<engine::Text> newRecordPercentage;
    engine::Ref<engine::Text> newRecordPoints;
    // Why the run's records were not stored, in place of the labels; hidden otherwise.
    engine::Ref<engine::Text> recordNotStored;

    // Hides the labels the first time the screen is live, before SetInfo can show one.
    void OnCreate() override;
    // While the records wait for room on the disk: once they are stored, the labels
    // the run earned show after all.
    void OnUpdate() override;

    // Shows the screen for a finished run's result, stores its records and hands the
    // result on to the games service: the scene binds it to the run controller's
    // onRunFinished.
    void SetInfo(const RunResult& result);
    // The same for a result made of these numbers alone (the tests' screens).
    void SetInfo(std::shared_ptr<SongInfo> song, int notesCatch, int totalNotes, int bestStreak, int points,
                 GAME_DIFFICULT difficult);
    // Points come before the streak here.
    engine::Routine SetInfoRoutine(std::shared_ptr<SongInfo> song, int notesCatch, int totalNotes, int points,
                                   int bestStreak, GAME_DIFFICULT difficult);

    // `percent` with one decimal, the language's separator, then " %".
    static std::string PercentageText(float percent);
    // What the screen says, in the current language, when a write ended as `write`;
    // empty when the records were kept (or are about to be, once a lock is let go).
    static std::string NotStoredText(engine::PrefsWrite write);

private:
    void ShowCounters(float a, int notesCatch, int totalNotes, int points, int bestStreak);
    void HideLabels();
    // Shows the labels the run earned, or the reason the records were not stored.
    void ShowRecordLabels();

    struct Earned {
        bool points = false, streak = false, percentage = false;
    } earned_;
    bool waitingForStore_ = false;
};

class GameOverScreenFail : public engine::Component {
public:
    float timeLerp = 1;  // seconds of frame time the counting-up takes
    engine::Ref<engine::Text> percentageNumber;

    // Unlike the finish screen's SetInfo, the caller activates the object first.
    void SetInfo(float percentage);
    // Activates the screen and counts up to the result's progress: the scene binds it to
    // the run controller's onRunFailed.
    void Show(const RunResult& result);
    // `percentage` is the share of the song played, 0 to 1.
    engine::Routine SetInfoRoutine(float percentage, float timeToShow);
};
