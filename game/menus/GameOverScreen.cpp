/*
 * Ends a run on screen: the finish screen saves the records and counts its numbers up, the fail
 * screen counts up a percentage. SetInfo starts the counting routine and does the record work in
 * the same call, in the order merge, compare, save, show labels. The labels depend on earned_ and
 * on the outcome of the last preference write. OnUpdate looks at that outcome again after a write
 * that did not succeed, so a record stored late still gets its labels.
 */
#include "game/menus/GameOverScreen.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"
#include "game/chart/SongInfo.h"
#include "game/menus/FinishSongSmallPanel.h"
#include "game/menus/LanguageSettings.h"
#include "game/services/GameServicesController.h"
#include "game/values/GameVariables.h"

namespace {

void SetText(const engine::Ref<engine::Text>& t, const std::string& value) {
    if (t) t->text = value;
}

void ShowLabel(const engine::Ref<engine::Text>& label, bool shown) {
    if (label) label->SetEnabled(shown);
}

// The log's account of a record the store did not take.
void LogNotStored(engine::PrefsWrite write, const SongInfo& song, GameOverScreen::GAME_DIFFICULT d) {
    // WordsOf can give null, in which case the log shows "?" for the difficulty.
    const DifficultyWords* words = WordsOf(d);
    const std::string which = " (" + song.songName + ", " + std::string(words ? words->id : "?") + ")";
    switch (write) {
        case engine::PrefsWrite::Stored:
        case engine::PrefsWrite::Waiting: return;  // a lock is let go within frames
        case engine::PrefsWrite::DiskFull:
            engine::Log::Error("the disk is full: this record was not stored" + which +
                               "; it is kept and stored once there is room");
            return;
        case engine::PrefsWrite::Failed:
            engine::Log::Error("this record was not stored" + which + " (" + engine::Prefs::LastFailure() +
                               "); it is kept and tried again");
            return;
        case engine::PrefsWrite::SessionOnly:
            engine::Log::Error("the data folder cannot be written: this record was not stored" + which +
                               "; it lasts until the game closes");
            return;
    }
}

// The share caught in percent; a chart without notes has nothing to miss.
float ShareOf(int notesCatch, int totalNotes) {
    // Gives a fraction that callers multiply by 100: 45 of 60 is 0.75. Without the casts, integer
    // division would make any partial catch 0. A total of 0 gives 0 and avoids the division.
    return totalNotes > 0 ? static_cast<float>(notesCatch) / static_cast<float>(totalNotes) : 0.0f;
}

}  // namespace

// ---- finish screen ------------------------------------------------------------------------

void GameOverScreen::OnCreate() { HideLabels(); }

// Runs at creation, so no record label shows until ShowRecordLabels has an outcome to go by.
void GameOverScreen::HideLabels() {
    ShowLabel(newRecordStreak, false);
    ShowLabel(newRecordPercentage, false);
    ShowLabel(newRecordPoints, false);
    if (recordNotStored) recordNotStored->gameObject().SetActive(false);
}

// An empty result doubles as the sign that the record counts as kept: ShowRecordLabels tests for
// it. Giving Waiting a text would therefore switch the record labels off.
std::string GameOverScreen::NotStoredText(engine::PrefsWrite write) {
    const bool portuguese = GameVariables::lang == GameVariables::Language::PORTUGUESE;
    switch (write) {
        case engine::PrefsWrite::Stored:
        case engine::PrefsWrite::Waiting: return "";
        case engine::PrefsWrite::DiskFull:
            return portuguese ? "o disco está cheio: este recorde não foi guardado"
                              : "the disk is full: this record was not stored";
        case engine::PrefsWrite::Failed:
        case engine::PrefsWrite::SessionOnly: break;
    }
    return portuguese ? "a pasta de dados não pode ser escrita: este recorde não foi guardado"
                      : "the data folder cannot be written: this record was not stored";
}

// Either the earned record labels show or the reason does, never both. It reads the store's last
// outcome, so it has to run after the save.
void GameOverScreen::ShowRecordLabels() {
    const std::string why = NotStoredText(engine::Prefs::LastWrite());
    const bool kept = why.empty();
    ShowLabel(newRecordPoints, kept && earned_.points);
    ShowLabel(newRecordStreak, kept && earned_.streak);
    ShowLabel(newRecordPercentage, kept && earned_.percentage);
    if (recordNotStored) {
        recordNotStored->text = why;
        recordNotStored->gameObject().SetActive(!kept);
    }
    // True after DiskFull and Failed, where a later write may still succeed. SessionOnly is left
    // out, as that record lasts only until the game closes, and Waiting already counts as kept.
    waitingForStore_ = !kept && engine::Prefs::LastWrite() != engine::PrefsWrite::SessionOnly;
}

// Once the store reports Stored, the second ShowRecordLabels call hides the reason, lights the
// earned labels and clears waitingForStore_, which ends this check.
void GameOverScreen::OnUpdate() {
    if (waitingForStore_ && engine::Prefs::LastWrite() == engine::PrefsWrite::Stored) ShowRecordLabels();
}

// Rounds to one decimal before the separator is adapted: 2 of 3 notes arrives as 66.667 and
// becomes "66.7".
std::string GameOverScreen::PercentageText(float percent) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(percent));
    return GameVariables::WithDecimalSeparator(buf) + " %";
}

// Without a song the counters still run, but nothing is compared, saved or reported.
void GameOverScreen::SetInfo(const RunResult& result) {
    const std::shared_ptr<SongInfo>& song = result.song;
    const GAME_DIFFICULT difficult = result.difficulty;
    const int notesCatch = result.notesCaught, bestStreak = result.bestStreak, points = result.points;
    gameObject().SetActive(true);
    StartRoutine(SetInfoRoutine(song, notesCatch, result.notesTotal, points, bestStreak, difficult));
    if (!song) return;
    // The records this run is measured against are the stored ones, however the run
    // was started (the menu reads them; a run from the command line does not).
    song->MergeStored();
    // Both tests read the records as they stood before this run.
    if (song->IsNewRecord(difficult, notesCatch) || !song->HadPlayed(difficult))
        FinishSongSmallPanel::SetKey(song->HadPlayed(difficult), *song, difficult);
    // The three results decide which record labels may light. They change the song's records, so
    // they follow the comparison above, and Save comes after them so that it covers all three.
    earned_.points = song->SavePoints(difficult, points);
    earned_.streak = song->SaveStreak(difficult, bestStreak);
    earned_.percentage = song->SaveCatchNotes(difficult, notesCatch);
    LogNotStored(song->Save(), *song, difficult);
    ShowRecordLabels();
    if (GameServicesController* front = GameServicesController::instance.get()) front->ReportRun(result);
}

// Here bestStreak comes before points, while SetInfoRoutine and ShowCounters take points first.
// All are ints, so a swap compiles without complaint.
void GameOverScreen::SetInfo(std::shared_ptr<SongInfo> song, int notesCatch, int totalNotes, int bestStreak, int points,
                             GAME_DIFFICULT difficult) {
    RunResult result;
    result.song = std::move(song);
    // The name is read through result.song because the parameter was moved from on the line
    // before.
    result.songName = result.song ? result.song->songName : std::string();
    result.difficulty = difficult;
    result.notesCaught = notesCatch;
    result.notesTotal = totalNotes;
    result.bestStreak = bestStreak;
    result.points = points;
    result.finished = true;
    SetInfo(result);
}

// The factor a runs from 0 up to 1. Counts are cut, not rounded: at a = 0.5, 7 caught notes show
// as 3, while 7 of 10 shows as 35.0 percent.
void GameOverScreen::ShowCounters(float a, int notesCatch, int totalNotes, int points, int bestStreak) {
    SetText(notesCatch_GO, std::to_string(static_cast<int>(a * static_cast<float>(notesCatch))));
    SetText(bestStreak_GO, std::to_string(static_cast<int>(a * static_cast<float>(bestStreak))));
    SetText(pointsText_GO, std::to_string(static_cast<int>(a * static_cast<float>(points))));
    SetText(percentageCatch_GO, PercentageText(a * ShareOf(notesCatch, totalNotes) * 100.0f));
}

// The song and the numbers are taken by value because the routine goes on over many frames after
// SetInfo has returned; the shared pointer keeps the song alive meanwhile.
engine::Routine GameOverScreen::SetInfoRoutine(std::shared_ptr<SongInfo> song, int notesCatch, int totalNotes,
                                               int points, int bestStreak, GAME_DIFFICULT difficult) {
    SetText(notesTotal_GO, std::to_string(totalNotes));
    if (song) {
        SetText(LevelName, song->songName);
        SetText(songArtist, song->artistName);
    }
    switch (difficult) {
        case GAME_DIFFICULT::EASY: SetText(LevelDifficult, LanguageSettings::GetEasyString()); break;
        case GAME_DIFFICULT::MEDIUM: SetText(LevelDifficult, LanguageSettings::GetMediunString()); break;
        case GAME_DIFFICULT::HARD: SetText(LevelDifficult, LanguageSettings::GetHardString()); break;
    }
    float a = 0;
    // Puts zeros up at once, so the texts do not show older content until the next frame.
    ShowCounters(a, notesCatch, totalNotes, points, bestStreak);
    for (;;) {
        co_await engine::NextFrame{};
        // Each frame adds its share of timeToShow: with 2 seconds and frames of 0.5, a grows by
        // 0.25 and the count ends on the fourth frame.
        a += engine::Time::deltaTime / timeToShow;
        if (a >= 1) break;
        ShowCounters(a, notesCatch, totalNotes, points, bestStreak);
    }
    // The loop leaves without drawing once a reaches 1, so the exact totals are written here.
    // Drawing with an overshoot such as a = 1.02 would show 102 for 100 notes.
    SetText(notesCatch_GO, std::to_string(notesCatch));
    SetText(bestStreak_GO, std::to_string(bestStreak));
    SetText(pointsText_GO, std::to_string(points));
    SetText(percentageCatch_GO, PercentageText(ShareOf(notesCatch, totalNotes) * 100.0f));
}

// ---- fail screen ------------------------------------------------------------------------------

void GameOverScreenFail::SetInfo(float percentage) { StartRoutine(SetInfoRoutine(percentage, timeLerp)); }

// The run's progress is passed on as a fraction; the routine turns it into percent.
void GameOverScreenFail::Show(const RunResult& result) {
    gameObject().SetActive(true);
    SetInfo(result.progress);
}

engine::Routine GameOverScreenFail::SetInfoRoutine(float percentage, float timeToShow) {
    // Cuts to a whole percent: a progress of 0.456 ends at "45%", and halfway through the count it
    // shows "22%".
    auto show = [&](float value) {
        if (percentageNumber) percentageNumber->text = std::to_string(static_cast<int>(value * 100.0f)) + "%";
    };
    if (percentageNumber) percentageNumber->text = "0%";
    float a = 0;
    show(percentage * a);
    for (;;) {
        co_await engine::NextFrame{};
        a += engine::Time::deltaTime / timeToShow;
        if (a >= 1) break;
        show(percentage * a);
    }
    // Writes the exact end value, which the loop skips when a reaches or passes 1.
    show(percentage);
}
