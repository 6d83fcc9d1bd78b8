/*
 * Gives out a song's values for one difficulty and keeps its nine records: catches, streaks and
 * points for three difficulties. Speeds and counts fall back to HARD for an unknown difficulty,
 * while file names, lists and record fields select nothing. The Save methods that take a
 * difficulty raise records in memory only; Save then merges them with the stored text through
 * BetterRecords and reads the result back. LoadPrefs replaces the records with the stored ones,
 * whereas MergeStored keeps the better of each.
 */
#include "game/chart/SongInfo.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"

namespace {

using D = ::GAME_DIFFICULT;

// Rule A: MEDIUM and EASY select their own; anything else, HARD included, is HARD.
template <class T>
T& PickA(D d, T& easy, T& medium, T& hard) {
    if (d == D::MEDIUM) return medium;
    if (d == D::EASY) return easy;
    return hard;
}

// Rule B: only the three difficulties select; anything else selects nothing.
template <class T>
T* PickB(D d, T& easy, T& medium, T& hard) {
    switch (d) {
        case D::EASY: return &easy;
        case D::MEDIUM: return &medium;
        case D::HARD: return &hard;
    }
    // Reached by a value cast from an index outside the three; callers must handle the null.
    return nullptr;
}

// The range is not checked: an index that matches no difficulty ends up as HARD through PickA.
D FromIndex(int d) { return static_cast<D>(d); }

// Equalling a record is not raising it: the result is then false, as it is for a null record.
bool Raise(int* record, int value) {
    if (!record || value <= *record) return false;
    *record = value;
    return true;
}

// The nine values of a stored record text, or nothing when it is not in that form.
std::optional<std::array<int, 9>> ParseRecords(std::string_view text) {
    std::array<int, 9> values{};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int& v : values) {
        if (p == end || *p == '+') return std::nullopt;  // from_chars takes no '+', but be plain about it
        auto [next, ec] = std::from_chars(p, end, v);
        // Each number needs its colon, the ninth included, and one too large for an int is
        // refused. The test against `end` must come before *next is read.
        if (ec != std::errc() || next == end || *next != ':') return std::nullopt;
        p = next + 1;
    }
    // Anything after the ninth colon, such as a tenth value, makes the whole text invalid.
    if (p != end) return std::nullopt;
    return values;
}

// Writes the colon after the last value too, as ParseRecords demands.
std::string TextOf(const std::array<int, 9>& values) {
    std::string text;
    for (int v : values) text += std::to_string(v) + ':';
    return text;
}

}  // namespace

float SongInfo::GetSpeed(GAME_DIFFICULT d) const { return PickA(d, easyVelocity, mediumVelocity, hardVelocity); }

int SongInfo::GetNoteTotal(GAME_DIFFICULT d) const {
    return PickA(d, totalNotesEasy, totalNotesMediun, totalNotesHard);
}
int SongInfo::GetNoteTotal(int d) const { return GetNoteTotal(FromIndex(d)); }

// An unknown difficulty gives HARD's count here, while HadPlayed answers false for it.
int SongInfo::GetNoteCatch(GAME_DIFFICULT d) const {
    return PickA(d, catchNotesEasy, catchNotesMedium, catchNotesHard);
}
int SongInfo::GetNoteCatch(int d) const { return GetNoteCatch(FromIndex(d)); }

// A run that caught no note leaves the count at 0 and so does not count as played.
bool SongInfo::HadPlayed(GAME_DIFFICULT d) const {
    const int* c = CatchField(d);
    return c && *c > 0;
}

std::string SongInfo::GetAchievimentID(GAME_DIFFICULT d) const {
    const std::string* id = PickB(d, idAchievementEasy, idAchievementMedium, idAchievementHard);
    // The null test comes first in the condition, so `id` is read only when a difficulty matched.
    return id && HadPlayed(d) ? *id : "Erro";
}

std::string SongInfo::GeMidiNotes(GAME_DIFFICULT d) const {
    const std::string* f = PickB(d, midiFileEasy, midiFileMedium, midiFileHard);
    return f ? *f : "Erro";
}

std::string SongInfo::GeMidiObstacules(GAME_DIFFICULT d) const {
    const std::string* f = PickB(d, midiFileEasyObstacules, midiFileMediumObstacules, midiFileHardObstacules);
    return f ? *f : "Erro";
}

// This and the list getters below point into this object, so the result is valid only while the
// song lives. Null means an unknown difficulty; a difficulty without cached data gives an empty
// list instead.
const std::vector<float>* SongInfo::GetNotesTime(GAME_DIFFICULT d) const {
    return PickB(d, noteTimesEasy, noteTimesMedium, noteTimesHard);
}
const std::vector<int>* SongInfo::GetNotesLayers(GAME_DIFFICULT d) const {
    return PickB(d, notesLayersEasy, notesLayersMedium, notesLayersHard);
}
const std::vector<float>* SongInfo::GetObstaculesTime(GAME_DIFFICULT d) const {
    return PickB(d, obstaculeTimesEasy, obstaculeTimesMedium, obstaculeTimesHard);
}
const std::vector<int>* SongInfo::GetObstaculesLayers(GAME_DIFFICULT d) const {
    return PickB(d, obstaculesLayersEasy, obstaculesLayersMedium, obstaculesLayersHard);
}
const std::vector<int>* SongInfo::GetGroup(GAME_DIFFICULT d) const {
    return PickB(d, groupEasy, groupMedium, groupHard);
}

std::string SongInfo::GetTimeString() const {
    // A span of time to the nearest millisecond, shown as its minutes within the hour
    // and its whole seconds.
    long long ms = std::llround(static_cast<double>(songDuration) * 1000.0);
    // The sign is taken off before the divisions, so -5 s reads "-00:05". A span of 3725.4 s loses
    // its hour and reads "02:05"; 59.9996 s rounds up first and reads "01:00".
    bool negative = ms < 0;
    if (negative) ms = -ms;
    long long totalSeconds = ms / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%s%02lld:%02lld", negative ? "-" : "", (totalSeconds / 60) % 60,
                  totalSeconds % 60);
    return text;
}

bool SongInfo::CanPlayWithNoObstacules() const {
    return catchNotesEasy >= 2 && catchNotesMedium >= 2 && catchNotesHard >= 2;
}

int* SongInfo::CatchField(GAME_DIFFICULT d) { return PickB(d, catchNotesEasy, catchNotesMedium, catchNotesHard); }
int* SongInfo::StreakField(GAME_DIFFICULT d) { return PickB(d, bestStreakEasy, bestStreakMeidum, bestStreakHard); }
int* SongInfo::PointsField(GAME_DIFFICULT d) { return PickB(d, bestPointsEasy, bestPointsMeidum, bestPointsHard); }

int SongInfo::GetBestStreak(GAME_DIFFICULT d) const {
    // The cast only reaches the shared selector; the field is read, not written.
    const int* f = const_cast<SongInfo*>(this)->StreakField(d);
    return f ? *f : 0;
}

int SongInfo::GetBestPoints(GAME_DIFFICULT d) const {
    const int* f = PointsField(d);
    return f ? *f : 0;
}

bool SongInfo::SaveCatchNotes(GAME_DIFFICULT d, int notes) { return Raise(CatchField(d), notes); }
bool SongInfo::SaveStreak(GAME_DIFFICULT d, int streak) { return Raise(StreakField(d), streak); }
bool SongInfo::SavePoints(GAME_DIFFICULT d, int points) { return Raise(PointsField(d), points); }

// A first catch is no new record, since a stored 0 is excluded. Ask before SaveCatchNotes: once
// the record is raised, the answer is false.
bool SongInfo::IsNewRecord(GAME_DIFFICULT d, int notes) const {
    const int* c = CatchField(d);
    return c && *c != 0 && *c < notes;
}

// Unlike catches, points have no exception for 0, so a first score above 0 is a record.
bool SongInfo::IsANewRecordPoints(GAME_DIFFICULT d, int points) const {
    const int* p = PointsField(d);
    return p && *p < points;
}

void SongInfo::SetTotalNotesCount(GAME_DIFFICULT d, int notes) {
    if (int* total = PickB(d, totalNotesEasy, totalNotesMediun, totalNotesHard)) *total = notes;
}

// Clears the records in memory only; a later MergeStored brings higher stored values back.
void SongInfo::Reset() {
    catchNotesEasy = catchNotesMedium = catchNotesHard = 0;
    bestStreakEasy = bestStreakMeidum = bestStreakHard = 0;
    bestPointsEasy = bestPointsMeidum = bestPointsHard = 0;
}

// Clears the lists in place, so a ChartList still sharing one reads as empty from then on.
// isNotesOk is not changed here, and while it is true ChartLoader::Load goes on sharing these
// lists.
void SongInfo::CleanLists() {
    for (auto* list : {&noteTimesEasy, &obstaculeTimesEasy, &noteTimesMedium, &obstaculeTimesMedium, &noteTimesHard,
                       &obstaculeTimesHard})
        list->clear();
    for (auto* list : {&notesLayersEasy, &obstaculesLayersEasy, &groupEasy, &notesLayersMedium, &obstaculesLayersMedium,
                       &groupMedium, &notesLayersHard, &obstaculesLayersHard, &groupHard})
        list->clear();
}

std::string SongInfo::RecordsText() const {
    std::array<int, 9> values{};
    std::array<int*, 9> fields = const_cast<SongInfo*>(this)->RecordFields();
    for (size_t i = 0; i < fields.size(); ++i) values[i] = *fields[i];
    return TextOf(values);
}

// This order is the order of the stored text: changing it would load existing records into the
// wrong fields.
std::array<int*, 9> SongInfo::RecordFields() {
    return {&catchNotesEasy, &catchNotesMedium, &catchNotesHard,   &bestStreakEasy, &bestStreakMeidum,
            &bestStreakHard, &bestPointsEasy,   &bestPointsMeidum, &bestPointsHard};
}

bool SongInfo::ApplyRecordsText(std::string_view text) {
    // All nine values are read before any is applied, so a bad text changes nothing.
    std::optional<std::array<int, 9>> values = ParseRecords(text);
    if (!values) return false;
    std::array<int*, 9> fields = RecordFields();
    for (size_t i = 0; i < fields.size(); ++i) *fields[i] = (*values)[i];
    return true;
}

std::string SongInfo::BetterRecords(const std::string* stored, const std::string& mine) {
    std::optional<std::array<int, 9>> a = stored ? ParseRecords(*stored) : std::nullopt;
    std::optional<std::array<int, 9>> b = ParseRecords(mine);
    // With only one readable text that one wins; with none, `mine` is returned as it is. A null
    // `stored` counts as unreadable.
    if (!a || !b) return b ? mine : a ? *stored : mine;
    // Each value is compared on its own: stored catches 10, 4, 0 and own catches 7, 6, 0 give 10,
    // 6, 0.
    for (size_t i = 0; i < a->size(); ++i) (*a)[i] = std::max((*a)[i], (*b)[i]);
    return TextOf(*a);
}

engine::PrefsWrite SongInfo::Save() {
    const engine::PrefsWrite outcome = engine::Prefs::MergeString(PrefsKey(), RecordsText(), &BetterRecords);
    // Reading back lets this object take up stored records that were higher than its own.
    ApplyRecordsText(engine::Prefs::GetString(PrefsKey()));
    return outcome;
}

// Only this object changes; nothing is written to the preferences.
void SongInfo::MergeStored() {
    const std::string key = PrefsKey();
    if (!engine::Prefs::HasKey(key)) return;
    const std::string stored = engine::Prefs::GetString(key);
    ApplyRecordsText(BetterRecords(&stored, RecordsText()));
}

// Stored values overwrite the ones in memory even when lower, so unsaved records are lost here.
void SongInfo::LoadPrefs() {
    std::string key = PrefsKey();
    if (!engine::Prefs::HasKey(key)) return;
    std::string text = engine::Prefs::GetString(key);
    if (!ApplyRecordsText(text)) {
        engine::Log::Warning("stored records under \"" + key + "\" are not nine integers each followed by ':' (\"" +
                             text + "\"); the records stay as they were");
        return;
    }
    if (!unlockAchievement) return;
    // Runs on every successful load, so the callback gets the same ids again each time. The loop
    // holds only the three known difficulties, so PickB cannot give null here.
    for (D d : {D::EASY, D::MEDIUM, D::HARD})
        if (HadPlayed(d)) unlockAchievement(*PickB(d, idAchievementEasy, idAchievementMedium, idAchievementHard));
}
