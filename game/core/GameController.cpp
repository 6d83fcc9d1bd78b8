/*
 * Keeps the state of one run (score, streak, lives, progress) and passes each change on to the
 * music, the on-screen elements and the result. OnCreate settles song and difficulty, then
 * RunStart resets the counters or, on an endless repeat, takes over the carried streak and lives.
 * Catches and losses change musicPoints, which SetMusicValue turns into music intensity, bar, glow
 * and particles. A run ends through ShowGameOver or DeathSteps; both fill result before
 * ReportRunEnd passes it on, once. EnterEndLessMode stores what the next, faster round needs and
 * restarts the scene.
 */
#include "game/core/GameController.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/core/App.h"
#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Haptics.h"
#include "engine/input/Input.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/TrailRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/audio/AudioSettings.h"
#include "game/audio/MyMusicController.h"
#include "game/chart/SongInfo.h"
#include "game/cosmetics/ChangeSkybox.h"
#include "game/flow/LoadingController.h"
#include "game/player/CharacetMoviment.h"
#include "game/scoring/PointsController.h"
#include "game/track/CheckPoint.h"
#include "game/values/GameVariables.h"
#include "game/values/SceneNames.h"

namespace {

// Labels are optional: an unset one is passed over, so callers need not test for it.
void SetText(const engine::Ref<engine::Text>& t, std::string value) {
    if (t) t->text = std::move(value);
}

// Labels and panels are hidden by switching their object off, as the scene data
// authors them.
void ShowObject(const engine::Ref<engine::Text>& t, bool show) {
    if (t) t->gameObject().SetActive(show);
}

}  // namespace

// ---- helpers ------------------------------------------------------------------------

std::string GameController::GetDifficultString(GAME_DIFFICULT d) { return GameVariables::GetDifficultString(d); }

// Matches exact spelling and case, so "medium" and "Hard" are recognised but "Medium" and "hard"
// are not. Every other text, the empty one included, gives EASY.
GameController::GAME_DIFFICULT GameController::GetDifficultEnum(const std::string& text) {
    if (text == "medium") return GAME_DIFFICULT::MEDIUM;
    if (text == "Hard") return GAME_DIFFICULT::HARD;
    return GAME_DIFFICULT::EASY;
}

// The trail gets shorter as the difficulty rises. The return after the switch covers a value
// outside the three.
float GameController::GetTrailTime(GAME_DIFFICULT d) {
    switch (d) {
        case GAME_DIFFICULT::EASY: return 1.0f;
        case GAME_DIFFICULT::MEDIUM: return 0.875f;
        case GAME_DIFFICULT::HARD: return 0.75f;
    }
    return 1.0f;
}

// Sized so that about a quarter of the notes fills the 0 to 100 score: 200 notes give 100 / 50 = 2
// per catch, full after 50. Whole-number division can overshoot: 30 notes give 100 / 7 = 14, so
// the eighth catch would make 112, which EarnPoints caps.
int GameController::MusicPointsStep(int noteTotal) {
    // A definition with fewer than 4 notes would divide by zero here; one catch then
    // fills the score instead of stopping the game. Past 400 notes the division gives
    // 0 and the score, the music's intensity and the glow would never rise: every
    // catch still counts one.
    int quarter = noteTotal / 4;
    return quarter > 0 ? std::max(1, 100 / quarter) : 100;
}

std::string GameController::GeneralNumber(float value) {
    char buf[32];
    auto [end, ec] = engine::ToChars(buf, buf + sizeof buf, value);
    // The characters in buf carry no terminator, so the string is built up to the returned end. A
    // failed conversion shows "0".
    return GameVariables::WithDecimalSeparator(ec == std::errc() ? std::string(buf, end) : std::string("0"));
}

// Keeps the decimal even for whole values, so 1 reads as "1.0" with the player's separator in
// place of the point.
std::string GameController::OneDecimal(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(value));
    return GameVariables::WithDecimalSeparator(buf);
}

// A snapshot of the live counters, so it must be taken after the last change that should count.
// Without a song the name is empty and the total 0; without a points controller the points are 0.
// Progress is the value SetPercentageBar received last.
RunResult GameController::CurrentResult(bool finished, bool failed) const {
    RunResult r;
    r.song = song;
    r.songName = song ? song->songName : std::string();
    r.difficulty = difficult;
    r.notesCaught = notesCatch;
    r.notesTotal = NoteTotal();
    r.bestStreak = highestStreak;
    r.streak = streak;
    r.points = pointsController ? pointsController->points : 0;
    r.carriedPoints = PointsController::acumulatedPoints;
    r.livesLeft = curretnLifes;
    r.startLives = startLifes;
    r.finished = finished;
    r.failed = failed;
    r.endlessRepeat = static_cast<int>(GameVariables::songRepeat);
    r.songSpeed = GameVariables::songSpeed;
    r.progress = percentage;
    return r;
}

int GameController::NoteTotal() const { return song ? song->GetNoteTotal(difficult) : 0; }

// ---- creation and run start ---------------------------------------------------------

void GameController::OnCreate() {
    instance = this;
    cannotStart.clear();
    difficult = GameVariables::dIFFICULT;
    // The chosen song wins; defaultSong is used only when none was chosen. The spawner reads this
    // field when it starts, so it is settled here and not in OnStart.
    song = GameVariables::songToLoad ? GameVariables::songToLoad : defaultSong;
    // Before the music controller's first frame, so its event is made for this song.
    if (myMusic && song) myMusic->musicRef = song->musicRefEvent;
}

void GameController::OnStart() { RunStart(); }

void GameController::RunStart() {
    if (!player) player = scene().FindObjectOfType<CharacetMoviment>();
    if (!song || song->songName.empty()) engine::Log::Error("ESSE NÍVEL TA SEM NOME");

    musicPoints = 0;
    if (myMusic) {
        myMusic->SetValue(0);
        myMusic->StopMusic();
        myMusic->SetMusicTime(0);
    }
    // Each repeat adds a tenth: songRepeat 3 gives 1.3. It is set before onStart is invoked, so
    // the handlers already see this round's speed.
    GameVariables::songSpeed = GameVariables::songRepeat / 10.0f + 1.0f;
    if (playerTrail) playerTrail->time = GetTrailTime(difficult);
    if (audio) audio->CheckarPrefs();

    notesCatch = 0;
    streak = 0;
    highestStreak = 0;
    curretnLifes = startLifes;
    // The scene binds the ball's run speed (its stored speed x 1.2) and the video
    // settings here.
    onStart.Invoke();

    if (borderImage) borderImage->color.a = 0;
    if (progressBar) progressBar->fillAmount = 0;
    // musicPoints is 0 by now, so this brings the sound bar, glow and particle rates to their
    // values for an empty score.
    SetMusicValue();

    if (song)
        if (auto* sky = GetComponent<ChangeSkybox>())
            sky->SetList(song->skyType == SongSkyList::DARK ? ChangeSkybox::LISTS::DARK : ChangeSkybox::LISTS::LIGHT);

    // EVENT_Pause sets the scale to 0 and EVENT_Restart does not put it back, so a run entered
    // from a paused one relies on this line to move.
    engine::Time::timeScale = 1;
    state = GAME_STATE::PLAYING;
    if (playerTrail) playerTrail->Clear();
    if (pointsController) pointsController->Set(NoteTotal());
    if (startPoint) startPoint->startedMusic = false;

    SetText(endlessSpeedMenuGO, GeneralNumber(GameVariables::songRepeat / 10.0f + 1.0f) + "x");
    // A normal run clears everything carried over; a repeat takes the other branch and restores
    // it.
    if (GameVariables::songRepeat <= 0) {
        SetText(endlessTxtStart, "");
        SetText(endlessTxtLabelGO, "");
        SetText(endlessTxtLabelMenu, "");
        SetText(endlessTxtMenu, "");
        ShowObject(endlessTxtLabelStart, false);
        ShowObject(endlessTxtLabelGO, false);
        ShowObject(endlessTxtLabelMenu, false);
        // Holds the speed at exactly 1 even for a negative songRepeat, for which the formula above
        // would give less.
        GameVariables::songSpeed = 1;
        ForgetCarriedRun();
        for (auto& h : hearts)
            if (h) h->SetEnabled(true);
    } else {
        if (restartButton) restartButton->gameObject().SetActive(false);
        if (endlessPanelGO) endlessPanelGO->SetActive(true);
        SetText(endlessTxtStart, OneDecimal(GameVariables::songSpeed) + "x");
        SetText(endlessTxtMenu, OneDecimal(GameVariables::songSpeed) + "x");
        ShowObject(endlessTxtLabelStart, true);
        ShowObject(endlessTxtLabelMenu, true);
        // Replaces the start values set earlier, so it has to come after them. highestStreak still
        // begins at 0 and overtakes the carried streak on the first catch: with 20 carried, it
        // becomes 21.
        streak = acumuletedStreak;
        curretnLifes = acumuletedLifes;
        // All hearts go off first, then one comes on per remaining life, up to three: with 2
        // lives, hearts 0 and 1 are lit.
        for (auto& h : hearts)
            if (h) h->SetEnabled(false);
        for (int i = 0; i < 3 && i < static_cast<int>(hearts.size()); ++i)
            if (curretnLifes > i && hearts[i]) hearts[i]->SetEnabled(true);
    }
    // Allows EnterEndLessMode to count one more repeat from this round.
    JaCarregouEndless = false;

    const std::string title = (song ? song->songName : std::string()) + " - " + GetDifficultString(difficult);
    SetText(pauseMusicNameText, title);
    SetText(tutorialSongName, title);
    SetText(streakText, std::to_string(streak));
}

// ---- every frame ----------------------------------------------------------------------

void GameController::OnUpdate() {
    // While a reason is set, only the leaving keys work: no pause, no music speed and no life
    // timer.
    if (!cannotStart.empty()) {
        // The keys that leave any screen of the run leave this one too.
        using engine::Input;
        using engine::Key;
        if (Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::Back) || Input::GetKeyDown(Key::Enter))
            LeaveRunThatCannotStart();
        return;
    }
    if (state == GAME_STATE::PLAYING) {
        // Sent on every playing frame of the scene's first 10 seconds, so a music event that
        // begins within that time still gets the round's speed.
        if (engine::Time::timeSinceLevelLoad < 10.0 && myMusic) myMusic->SetMusicSpeed(GameVariables::songSpeed);
        if (engine::Input::GetButtonDown("Back") && pauseBtn) pauseBtn->Invoke();
    }
    // Ends the short protection after a lost life. The counter goes from 0 to 1 to 2, so the
    // second update after the loss allows the next one; further hits reported in between cost
    // nothing.
    if (!_CanLostLife && _LifeframeCount <= 1) {
        ++_LifeframeCount;
        if (_LifeframeCount == 2) {
            _CanLostLife = true;
            _LifeframeCount = 0;
        }
    }
}

// Undoes what EnterEndLessMode stored. Left in place, old points would show up as carriedPoints in
// a normal run's result, and DeathSteps would save them for the song.
void GameController::ForgetCarriedRun() {
    acumuletedStreak = 0;
    acumuletedLifes = 0;
    PointsController::acumulatedPoints = 0;
}

void GameController::OnAppPause(bool paused) {
    // Presses the game's own pause button, so everything bound to it happens. With no lives left
    // the run is over and there is nothing to pause.
    if (paused && curretnLifes > 0 && pauseBtn) pauseBtn->Invoke();
}

// ---- scoring reports ------------------------------------------------------------------

void GameController::SetMusicValue() {
    // EarnPoints caps musicPoints at 100 and LostStreak stops it at 0, so v stays between 0 and 1.
    const float v = static_cast<float>(musicPoints) / 100.0f;
    if (myMusic) myMusic->SetValue(v);
    if (soundBar) soundBar->fillAmount = v;
    // The curve shapes the glow and particles but not the bar or the music, which take v directly.
    // A curve value of 0.5 gives a border alpha of 0.2 and a rate of 100.
    const float glow = CurveAt(v);
    if (borderImage) borderImage->color.a = engine::mathf::Lerp(0.0f, 0.4f, glow);
    const float rate = engine::mathf::Lerp(0.0f, 200.0f, glow);
    if (camParticles) camParticles->rateOverTime = rate;
    if (playerParticles) playerParticles->rateOverTime = rate;
}

void GameController::EarnPoints() {
    musicPoints = std::min(100, musicPoints + MusicPointsStep(NoteTotal()));
    SetMusicValue();
    onEarnPoints.Invoke();
}

void GameController::EarnStreak() {
    if (myMusic) myMusic->SetValueMelody(1);
    // Raised before the checks below, so the multiplier test and the points controller both see
    // the streak with this catch in it.
    ++streak;
    ++notesCatch;
    if (streak > highestStreak) highestStreak = streak;
    // Goes up at 10, 20, 30 and so on. A carried streak counts towards it: starting from 18, the
    // second catch reaches 20.
    if (streak % 10 == 0) {
        ++multiplier;
        onEarnMultiplier.Invoke();
    }
    if (pointsController) pointsController->EarnPoints(streak);
    onEarnStreak.Invoke();
    SetText(streakText, std::to_string(streak));
}

void GameController::LostStreak() {
    // Misses reported after the run has ended must not change the score or cut the streak.
    if (state != GAME_STATE::PLAYING) return;
    // The loss applies even when the streak is already 0, with a floor of 0: from 10 points it
    // goes to 0, not -5. Only the event, the label and the sound need a streak to lose.
    musicPoints = std::max(0, musicPoints - 15);
    SetMusicValue();
    if (myMusic) myMusic->SetValueMelody(0);
    if (streak > 0) {
        streak = 0;
        onLostStreak.Invoke();
        SetText(streakText, "0");
        if (myMusic) myMusic->PlayEventLostStreak();
    }
}

void GameController::EVENT_LostOneLife() {
    // Several hits in the same moment count as one. OnUpdate lifts the block.
    if (!_CanLostLife) return;
    _CanLostLife = false;
    _LifeframeCount = 0;
    --curretnLifes;
    onLostLife.Invoke();
    if (GameVariables::vibrate) engine::Haptics::Vibrate();
    // After the decrement the number of lives is also the index of the heart just lost: going from
    // 3 to 2 switches off hearts[2]. The range test covers lives beyond the number of hearts.
    if (curretnLifes >= 0 && curretnLifes < static_cast<int>(hearts.size()) && hearts[curretnLifes])
        hearts[curretnLifes]->SetEnabled(false);
    if (myMusic) myMusic->PlayEventSpikesCol();
    if (curretnLifes > 0) return;
    DeathSteps();
}

void GameController::SetPercentageBar(float value) {
    // Kept apart from the bar because CurrentResult reports it as progress, even in a scene
    // without a bar.
    percentage = value;
    if (progressBar) progressBar->fillAmount = value;
}

// ---- buttons and hooks -----------------------------------------------------------------

void GameController::EVENT_Pause() {
    // An open tutorial is hidden and remembered, so EVENT_Unpause brings back only one that was
    // open at the pause.
    if (tutorialPanel && tutorialPanel->activeInHierarchy()) {
        wasTutorialOpen = true;
        tutorialPanel->SetActive(false);
    }
    if (myMusic) myMusic->PauseMusic_EVENT();
    // Stops game time but leaves state alone; EVENT_SetStatePaused changes that separately.
    engine::Time::timeScale = 0;
}

void GameController::EVENT_Unpause() {
    if (wasTutorialOpen) {
        wasTutorialOpen = false;
        if (tutorialPanel) tutorialPanel->SetActive(true);
    }
    if (myMusic) myMusic->UnpauseMusic_EVENT();
    engine::Time::timeScale = 1;
}

void GameController::EVENT_Restart() {
    if (myMusic) myMusic->StopAllEvents();
}

void GameController::EVENT_Exit() {
    if (!myMusic) return;
    myMusic->ResetValuesParam();  // "intensity" and the melody parameter to 1
    myMusic->StopAllEvents();
}

void GameController::EVENT_SetStatePaused() { state = GAME_STATE::PAUSED; }

// Makes the continue button unclickable; ShowGameOver makes it clickable again.
void GameController::ActivateButton() {
    if (continueBtn) continueBtn->interactable = false;
}

// ---- a run that cannot start ----------------------------------------------------------------

void GameController::CannotStart(const std::string& why) {
    // The first reason is kept, and a second call neither replaces it nor fires onCannotStart
    // again.
    if (!cannotStart.empty()) return;
    // An empty text would mean "can start" to OnUpdate, so a call without a reason gets a general
    // one.
    cannotStart = why.empty() ? std::string("the run cannot start") : why;
    engine::Log::Error("the run cannot start: " + cannotStart);
    // Leaving PLAYING is what keeps the spawner from placing items and LostStreak from counting.
    state = GAME_STATE::GAME_OVER;
    if (myMusic) myMusic->StopAllEvents();
    onCannotStart.Invoke();
    if (pauseBtn) pauseBtn->gameObject().SetActive(false);
    if (cannotStartText) cannotStartText->text = cannotStart;
    if (cannotStartPanel) cannotStartPanel->SetActive(true);
}

void GameController::LeaveRunThatCannotStart() {
    engine::Time::timeScale = 1;
    // The reason is cleared only when there is a menu to go to. Without one it stays set while the
    // application quits.
    if (engine::SceneManager::Has(SceneNames::kMainMenu)) {
        // The player has read it and picks another song: nothing is left to report.
        cannotStart.clear();
        LoadingController::LoadSceneStatic(SceneNames::kMainMenu);
    } else {
        engine::App::Quit();  // the host reports the reason and ends with status 1
    }
}

// ---- end of run --------------------------------------------------------------------------

void GameController::ShowGameOver() {
    state = GAME_STATE::GAME_OVER;
    if (continueBtn) continueBtn->interactable = true;
    // Comes before the snapshot, so whatever it does to the points of a sped-up round is included
    // in the result.
    if (GameVariables::songSpeed > 1 && pointsController) pointsController->SetGameOver();
    result = CurrentResult(true, false);
    onRunFinished.Invoke(result);  // the finish screen shows it and stores the records
    onShowGameOver.Invoke();
    StartRoutine(GameOverSong());
    ReportRunEnd(true);
}

// Passes the result on once per controller, however the run ended. Listeners get a pointer to this
// object's own field, so they must copy what they want to keep beyond its life.
void GameController::ReportRunEnd(bool finished) {
    if (runEndReported) return;
    runEndReported = true;
    runEnded.Invoke(RunEnd{this, finished, !finished, &result});
}

engine::Routine GameController::GameOverSong() {
    // The fade starts from the current values, so the music does not jump when the run ends at a
    // low intensity.
    const float m0 = myMusic ? myMusic->GetValueMelody() : 0.0f;
    const float i0 = myMusic ? myMusic->GetValueIntensity() : 0.0f;
    state = GAME_STATE::GAME_OVER;
    float a = 0;
    do {
        if (myMusic) {
            myMusic->SetValue(engine::mathf::Lerp(i0, 0.0f, a));
            myMusic->SetValueMelody(engine::mathf::Lerp(m0, 0.0f, a));
        }
        co_await engine::NextFrame{};
        // Adds a third of the frame time, so the fade lasts about 3 seconds of game time.
        a += engine::Time::deltaTime / 3.0f;
    } while (a < 1);
    if (myMusic) {
        // The loop's last step used a value of a below 1, so the parameters are set to exactly 0
        // before the game-over music starts.
        myMusic->SetValue(0);
        myMusic->SetValueMelody(0);
        myMusic->StartMusicGameOver();
    }
}

void GameController::DeathSteps() {
    // Runs before the snapshot, so anything its handlers change in streak or points is part of the
    // result.
    onDead.Invoke();
    result = CurrentResult(false, true);
    onRunFailed.Invoke(result);  // the fail screen counts up to its progress
    if (song) {
        // Saved from the snapshot and not the live counters, so the stored values match what
        // onRunFailed was given. The points saved are those carried from earlier rounds.
        song->SaveStreak(difficult, result.streak);
        song->SavePoints(difficult, result.carriedPoints);
    }
    ReportRunEnd(false);
}

void GameController::SpeedUpButtonClick() { EnterEndLessMode(); }

void GameController::EnterEndLessMode() {
    if (myMusic) myMusic->StopMusic();
    // Guards against a second press before the scene has reloaded, which would raise songRepeat
    // twice. RunStart clears the flag for the next round.
    if (!JaCarregouEndless) {
        acumuletedLifes = curretnLifes;
        acumuletedStreak = streak;
        PointsController::acumulatedPoints = pointsController ? pointsController->points : 0;
        // Going from 0 to 1 makes the next RunStart set a speed of 1.1 and take its endless
        // branch.
        GameVariables::songRepeat += 1;
        char repeat[32];
        auto [end, ec] = engine::ToChars(repeat, repeat + sizeof repeat, GameVariables::songRepeat);
        // If the conversion fails the range is empty and the line ends without a number.
        engine::Log::Info("game va " + std::string(repeat, ec == std::errc() ? end : repeat));
    }
    JaCarregouEndless = true;
    LoadingController::RestartSceneStatic();
}
