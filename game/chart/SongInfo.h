// game/chart SongInfo: the definition of one song (what it is, its charts, speeds,
// note totals, sky list, achievements, save number, optional cached chart lists) and
// the player's records for each difficulty, with their stored form in the preference
// store. One shared object per song (see SongRegistry): a record raised in the game
// scene is what the menu shows afterwards.
// Depends on engine/core (Prefs, Log, Ref) and the run types (game/values/RunTypes.h).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Prefs.h"
#include "engine/core/Ref.h"
#include "engine/core/Resettable.h"
#include "game/values/RunTypes.h"

class SongCard;

// The sky theme list of a song's run. Same values as ChangeSkybox::LISTS, which the
// run controller hands the song's value to; kept apart so that song data does not
// depend on the sky's drawing.
enum class SongSkyList : int32_t { LIGHT = 0, DARK = 1 };

class SongInfo {
public:
    using GAME_DIFFICULT = ::GAME_DIFFICULT;

    std::string songName;
    std::string artistName;
    int totalNotesEasy = 0;
    int totalNotesMediun = 0;
    int totalNotesHard = 0;
    int catchNotesEasy = 0;
    int catchNotesMedium = 0;
    int catchNotesHard = 0;
    int bestStreakEasy = 0;
    int bestStreakMeidum = 0;
    int bestStreakHard = 0;
    int bestPointsEasy = 0;
    int bestPointsMeidum = 0;
    int bestPointsHard = 0;
    float easyVelocity = 20.0f;
    float mediumVelocity = 22.5f;
    float hardVelocity = 25.0f;
    float songDuration = 0.0f;
    SongSkyList skyType = SongSkyList::LIGHT;
    // Picture path relative to the songs folder ("images/<id>.png"); see ImagePath.
    std::string image;
    std::string musicRefEvent;
    std::string midiFileEasy;
    std::string midiFileEasyObstacules;
    std::string midiFileMedium;
    std::string midiFileMediumObstacules;
    std::string midiFileHard;
    std::string midiFileHardObstacules;
    std::string idAchievementEasy;
    std::string idAchievementMedium;
    std::string idAchievementHard;
    int idSaveGame = 0;
    engine::Ref<SongCard> card;
    bool isNotesOk = false;
    std::vector<float> noteTimesEasy;
    std::vector<int> notesLayersEasy;
    std::vector<float> obstaculeTimesEasy;
    std::vector<int> obstaculesLayersEasy;
    std::vector<int> groupEasy;
    std::vector<float> noteTimesMedium;
    std::vector<int> notesLayersMedium;
    std::vector<float> obstaculeTimesMedium;
    std::vector<int> obstaculesLayersMedium;
    std::vector<int> groupMedium;
    std::vector<float> noteTimesHard;
    std::vector<int> notesLayersHard;
    std::vector<float> obstaculeTimesHard;
    std::vector<int> obstaculesLayersHard;
    std::vector<int> groupHard;

    // Where the definition came from: its file's name without ".song" and its folder.
    std::string id;
    std::filesystem::path folder;
    // A song the player imported (velmora import): its folder also holds its charts
    // ("midi/"), its audio bank ("audio/") and its baked stems ("stems/").
    bool imported = false;
    std::filesystem::path ImagePath() const { return folder / image; }

    // The games-service front's achievement report while a front exists (its
    // `instance` is set); empty otherwise. LoadPrefs reports through it.
    static inline std::function<void(const std::string& id)> unlockAchievement;
    static inline engine::Resettable unlockAchievementReset{unlockAchievement};

    // Reading. "A": MEDIUM and EASY select their own field, every other value HARD.
    // "B": 0 to 2 select their own, any other value gives the fallback.
    float GetSpeed(GAME_DIFFICULT d) const;                // A
    int GetNoteTotal(GAME_DIFFICULT d) const;              // A
    int GetNoteTotal(int d) const;                         // A; a difficulty dropdown's index
    int GetNoteCatch(GAME_DIFFICULT d) const;              // A
    int GetNoteCatch(int d) const;                         // A
    bool HadPlayed(GAME_DIFFICULT d) const;                // B, false
    int GetBestStreak(GAME_DIFFICULT d) const;             // B, 0
    int GetBestPoints(GAME_DIFFICULT d) const;             // B, 0
    std::string GetAchievimentID(GAME_DIFFICULT d) const;  // B, "Erro"; also "Erro" when not played
    std::string GeMidiNotes(GAME_DIFFICULT d) const;       // B, "Erro"
    std::string GeMidiObstacules(GAME_DIFFICULT d) const;  // B, "Erro"
    // B; none (nullptr) for any other value.
    const std::vector<float>* GetNotesTime(GAME_DIFFICULT d) const;
    const std::vector<int>* GetNotesLayers(GAME_DIFFICULT d) const;
    const std::vector<float>* GetObstaculesTime(GAME_DIFFICULT d) const;
    const std::vector<int>* GetObstaculesLayers(GAME_DIFFICULT d) const;
    const std::vector<int>* GetGroup(GAME_DIFFICULT d) const;
    // "mm:ss" of songDuration, the hours not shown.
    std::string GetTimeString() const;
    bool CanPlayWithNoObstacules() const;

    // Recording (all B; any other difficulty changes nothing and returns false). A
    // record only ever grows: an equal value is not a new record.
    bool SaveCatchNotes(GAME_DIFFICULT d, int notes);
    bool SaveStreak(GAME_DIFFICULT d, int streak);
    bool SavePoints(GAME_DIFFICULT d, int points);
    // A first finish (record 0) is not a new record.
    bool IsNewRecord(GAME_DIFFICULT d, int notes) const;
    bool IsANewRecordPoints(GAME_DIFFICULT d, int points) const;
    void SetTotalNotesCount(GAME_DIFFICULT d, int notes);
    void Reset();
    void CleanLists();

    // Persistence under the key "song" + songName: nine decimal integers, each
    // followed by ':' (catch notes E/M/H, best streak E/M/H, best points E/M/H).
    std::string PrefsKey() const { return "song" + songName; }
    std::string RecordsText() const;
    // Applies a stored text; false (records untouched) when it is not in the form
    // RecordsText writes.
    bool ApplyRecordsText(std::string_view text);
    // Stores the records. Each stored value is the better of this copy's and the one
    // already stored, whoever stored it: a run started without the menu (which reads
    // the records first) or a second game finishing the same song at the same moment
    // never lowers a record. Afterwards this copy holds what is stored. Says what
    // became of the write (a full disk keeps it in memory until there is room).
    engine::PrefsWrite Save();
    void LoadPrefs();
    // Raises each record of this copy to the stored one, lowering none: what a run
    // compares with, however it was started.
    void MergeStored();
    // The join of two record texts: each record the larger of the two. A text that is
    // not in the stored form counts as no records.
    static std::string BetterRecords(const std::string* stored, const std::string& mine);

private:
    // The nine records in their stored order.
    std::array<int*, 9> RecordFields();
    int* CatchField(GAME_DIFFICULT d);
    int* StreakField(GAME_DIFFICULT d);
    int* PointsField(GAME_DIFFICULT d);
    const int* CatchField(GAME_DIFFICULT d) const { return const_cast<SongInfo*>(this)->CatchField(d); }
    const int* PointsField(GAME_DIFFICULT d) const { return const_cast<SongInfo*>(this)->PointsField(d); }
};
