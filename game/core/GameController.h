// game/core GameController: the run controller of the game scene. It takes the song
// and difficulty chosen in the menu, resets the run on the scene's first frame, keeps
// the run's state, lives, streak and music score, and is where every catch, miss,
// obstacle hit and spawner progress report lands. It also ends the run (finish, or
// the last life lost) and carries lives, streak and points into the endless repeats.
// The track reports to it through RunReports; it calls nothing above itself: the ball,
// the finish and fail screens and every panel are bound by the scene data to its
// events (`onStart`, `onRunFinished`, `onRunFailed`, `onDead`, `onCannotStart`...), so a
// scene without any interface object still plays a run to its end.
// Depends on engine/core, engine/ui, engine/render, engine/input, and the game's
// values, song data, audio, track, scoring, cosmetics and scene flow.
//
// Scene data sets every reference below (the object also carries GameVariables and
// ChangeSkybox), `defaultSong`, `borderImageCurve`, and the hook bindings: what
// `onDead` stops and what `onShowGameOver` shows are scene data.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"
#include "engine/core/Routine.h"
#include "engine/ui/AnimationCurve.h"
#include "game/values/RunReports.h"
#include "game/values/RunResult.h"
#include "game/values/RunTypes.h"

namespace engine {
class Text;
class Image;
class Button;
class TrailRenderer;
class ParticleSystem;
class Camera;
}  // namespace engine
class SongInfo;
class CharacetMoviment;
class MyMusicController;
class AudioSettings;
class PointsController;
class GameOverScreen;
class GameOverScreenFail;
class CheckPoint;

class GameController : public RunReports {
public:
    using GAME_STATE = ::GAME_STATE;
    using GAME_DIFFICULT = ::GAME_DIFFICULT;

    std::shared_ptr<SongInfo> song;
    std::shared_ptr<SongInfo> defaultSong;
    GAME_STATE state = GAME_STATE::PLAYING;
    GAME_DIFFICULT difficult = GAME_DIFFICULT::EASY;
    engine::Ref<CharacetMoviment> player;
    engine::Ref<engine::TrailRenderer> playerTrail;
    int musicPoints = 0;
    int notesCatch = 0;
    int startLifes = 3;
    int curretnLifes = 3;
    std::vector<engine::Ref<engine::Image>> hearts;
    int streak = 0;
    int highestStreak = 0;
    int multiplier = 0;
    engine::Ref<engine::Text> streakText;
    engine::Ref<engine::Text> pauseMusicNameText;
    engine::Ref<engine::Image> soundBar;
    engine::Ref<engine::Image> borderImage;
    engine::Ref<engine::ParticleSystem> camParticles;
    engine::Ref<engine::ParticleSystem> playerParticles;
    // Maps the music score fraction (0 to 1) to a glow level (0 to 1). A curve with no
    // keys lets the glow follow the fraction itself.
    engine::AnimationCurve borderImageCurve;
    engine::Ref<engine::Button> pauseBtn;
    engine::Ref<engine::Button> continueBtn;
    engine::Ref<engine::Object> tutorialPanel;
    engine::Ref<engine::Text> tutorialSongName;
    bool wasTutorialOpen = false;
    engine::Ref<engine::Image> progressBar;
    float percentage = 0;
    engine::Ref<MyMusicController> myMusic;
    float correction = 1;
    engine::Ref<AudioSettings> audio;
    engine::Ref<PointsController> pointsController;
    engine::Ref<GameOverScreen> gameOver;
    engine::Ref<GameOverScreenFail> gameOverFail;
    engine::Ref<engine::Text> endlessTxtStart;
    engine::Ref<engine::Text> endlessTxtLabelStart;
    engine::Ref<engine::Text> endlessTxtLabelMenu;
    engine::Ref<engine::Text> endlessTxtMenu;
    engine::Ref<engine::Text> endlessSpeedMenuGO;
    engine::Ref<CheckPoint> startPoint;
    engine::Ref<engine::Text> endlessTxtLabelGO;
    engine::Ref<engine::Object> endlessPanelGO;
    engine::Ref<engine::Button> restartButton;
    engine::Event<> onStart;
    engine::Event<> onEarnPoints;
    engine::Event<> onEarnMultiplier;
    engine::Event<> onEarnStreak;
    engine::Event<> onLostStreak;
    engine::Event<> onShowGameOver;
    engine::Event<> onLostLife;
    engine::Event<> onDead;
    // The run's end with its result, for the screens that show it: the finish screen
    // is bound to `onRunFinished` (before `onShowGameOver`), the fail screen to
    // `onRunFailed` (after `onDead`).
    engine::Event<const RunResult&> onRunFinished;
    engine::Event<const RunResult&> onRunFailed;
    // The run cannot start: what moves stops (the scene binds the ball to it).
    engine::Event<> onCannotStart;
    engine::Ref<engine::Camera> mainCam;
    bool _CanLostLife = true;
    uint8_t _LifeframeCount = 0;
    bool runEndReported = false;  // runEnded has been fired for this run

    // Carried from a finished run into the next endless repeat (they survive the reload).
    static inline int acumuletedStreak = 0;
    static inline engine::Resettable acumuletedStreakReset{acumuletedStreak};
    static inline int acumuletedLifes = 0;
    static inline engine::Resettable acumuletedLifesReset{acumuletedLifes};
    static inline bool JaCarregouEndless = false;
    static inline engine::Resettable JaCarregouEndlessReset{JaCarregouEndless};
    // Drops what an endless repeat would carry: streak, lives and points start afresh.
    static void ForgetCarriedRun();
    // The run controller created last; reads as none once its scene has ended.
    static inline engine::Ref<GameController> instance;

    // How a run ended: heard by the headless host and by tests, so nothing has to read
    // the screens to learn it. Fired once per run, after the finish screen has stored
    // the records (finished) or after the death steps (failed).
    struct RunEnd {
        GameController* controller = nullptr;
        bool finished = false;
        bool failed = false;
        const RunResult* result = nullptr;  // the run's result, valid while the event runs
    };
    static inline engine::Event<const RunEnd&> runEnded;
    static inline engine::Resettable runEndedReset{[] { runEnded.RemoveAllListeners(); }};

    // ---- call-in moments ----------------------------------------------------------
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnAppPause(bool paused) override;

    // ---- reports from the run ------------------------------------------------------
    void EarnPoints() override;
    void EarnStreak() override;
    void LostStreak() override;
    void EVENT_LostOneLife() override;
    void SetPercentageBar(float value) override;
    GAME_STATE RunState() const override { return state; }
    const std::shared_ptr<SongInfo>& RunSong() const override { return song; }
    GAME_DIFFICULT RunDifficulty() const override { return difficult; }
    float PickupCorrection() const override { return correction; }
    engine::Camera* RunCamera() const override { return mainCam.get(); }

    // ---- bound to buttons and hooks --------------------------------------------------
    void EVENT_Pause();
    void EVENT_Unpause();
    void EVENT_Restart();
    void EVENT_Exit();
    void EVENT_SetStatePaused();
    void ActivateButton();

    // ---- a run that cannot start --------------------------------------------------------
    // Why the run cannot be played (its chart, its music or its definition), "" while it
    // can: the one signal the hosts read. The headless host prints it and exits with
    // status 1; in the window the player reads it on `cannotStartPanel` and goes back.
    static inline std::string cannotStart;
    static inline engine::Resettable cannotStartReset{cannotStart};
    engine::Ref<engine::Object> cannotStartPanel;
    engine::Ref<engine::Text> cannotStartText;
    // Stops the run where it stands (nothing is placed, the music stays silent), logs
    // the reason as an error, sets `cannotStart` and shows the panel.
    void CannotStart(const std::string& why) override;
    // The panel's way out: the main menu once it exists; until then the game ends.
    void LeaveRunThatCannotStart();

    // ---- end of run and endless mode -----------------------------------------------
    void ShowGameOver() override;
    engine::Routine GameOverSong();
    void SpeedUpButtonClick();
    void EnterEndLessMode();
    bool continueButtonInterectable() const { return true; }

    // ---- helpers ------------------------------------------------------------------
    static std::string GetDifficultString(GAME_DIFFICULT d);
    static GAME_DIFFICULT GetDifficultEnum(const std::string& text);
    static float GetTrailTime(GAME_DIFFICULT d);
    // The music score step of one catch: 100 div (total div 4), at least 1.
    static int MusicPointsStep(int noteTotal);
    // Shortest text that reads back as `value`, with the language's decimal separator.
    static std::string GeneralNumber(float value);
    // `value` with one decimal place and the language's separator.
    static std::string OneDecimal(float value);

    // The run's result as it stands now; at the run's end it is built once into
    // `result` and handed to every consumer.
    RunResult CurrentResult(bool finished, bool failed) const;
    RunResult result;

    // Applies the music score to the music, the sound bar, the glow and the particles.
    void SetMusicValue();
    int NoteTotal() const;

private:
    void RunStart();
    void DeathSteps();
    void ReportRunEnd(bool finished);
    float CurveAt(float v) const { return borderImageCurve.length() > 0 ? borderImageCurve.Evaluate(v) : v; }
};
