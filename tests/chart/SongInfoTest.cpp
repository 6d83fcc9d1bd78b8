#include "game/chart/SongInfo.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "game/core/GameController.h"

using D = GameController::GAME_DIFFICULT;
constexpr D kOther = static_cast<D>(7);

namespace {

class SongInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Prefs::OpenInMemory();
        engine::Prefs::DeleteAll();
        song.songName = "Test Song";
        song.easyVelocity = 20;
        song.mediumVelocity = 22.5f;
        song.hardVelocity = 25;
        song.totalNotesEasy = 10;
        song.totalNotesMediun = 20;
        song.totalNotesHard = 30;
        song.midiFileEasy = "e.mid";
        song.midiFileMedium = "m.mid";
        song.midiFileHard = "h.mid";
        song.midiFileEasyObstacules = "eo.mid";
        song.midiFileMediumObstacules = "mo.mid";
        song.midiFileHardObstacules = "ho.mid";
        song.idAchievementEasy = "ach_e";
        song.idAchievementMedium = "ach_m";
        song.idAchievementHard = "ach_h";
    }
    void TearDown() override { SongInfo::unlockAchievement = nullptr; }

    SongInfo song;
};

}  // namespace

TEST_F(SongInfoTest, SelectionRules) {
    // Rule A: anything but EASY and MEDIUM is HARD.
    EXPECT_EQ(song.GetSpeed(D::EASY), 20.0f);
    EXPECT_EQ(song.GetSpeed(D::MEDIUM), 22.5f);
    EXPECT_EQ(song.GetSpeed(D::HARD), 25.0f);
    EXPECT_EQ(song.GetSpeed(kOther), 25.0f);
    EXPECT_EQ(song.GetNoteTotal(1), 20);
    EXPECT_EQ(song.GetNoteTotal(-3), 30);
    EXPECT_EQ(song.GetNoteTotal(kOther), 30);
    song.catchNotesHard = 4;
    EXPECT_EQ(song.GetNoteCatch(9), 4);

    // Rule B: anything else gives the fallback.
    EXPECT_EQ(song.GeMidiNotes(D::MEDIUM), "m.mid");
    EXPECT_EQ(song.GeMidiObstacules(D::HARD), "ho.mid");
    EXPECT_EQ(song.GeMidiNotes(kOther), "Erro");
    EXPECT_EQ(song.GeMidiObstacules(kOther), "Erro");
    EXPECT_FALSE(song.HadPlayed(kOther));
    EXPECT_EQ(song.GetNotesTime(kOther), nullptr);
    EXPECT_EQ(song.GetGroup(kOther), nullptr);
    EXPECT_EQ(song.GetNotesTime(D::MEDIUM), &song.noteTimesMedium);
    EXPECT_EQ(song.GetObstaculesLayers(D::EASY), &song.obstaculesLayersEasy);

    // The achievement only once the difficulty has been played.
    EXPECT_EQ(song.GetAchievimentID(D::HARD), "ach_h");
    song.catchNotesHard = 0;
    EXPECT_EQ(song.GetAchievimentID(D::HARD), "Erro");
    EXPECT_EQ(song.GetAchievimentID(kOther), "Erro");
}

TEST_F(SongInfoTest, RecordsOnlyGrow) {
    song.catchNotesEasy = 60;
    EXPECT_TRUE(song.SaveCatchNotes(D::EASY, 80));
    EXPECT_EQ(song.catchNotesEasy, 80);
    EXPECT_FALSE(song.SaveCatchNotes(D::EASY, 80));  // equal is not a record
    EXPECT_FALSE(song.SaveCatchNotes(D::EASY, 10));
    EXPECT_EQ(song.catchNotesEasy, 80);

    song.bestPointsEasy = 300;
    EXPECT_TRUE(song.SavePoints(D::EASY, 500));
    EXPECT_EQ(song.bestPointsEasy, 500);
    EXPECT_FALSE(song.SavePoints(D::EASY, 200));
    EXPECT_TRUE(song.SaveStreak(D::MEDIUM, 12));
    EXPECT_EQ(song.bestStreakMeidum, 12);

    EXPECT_FALSE(song.SaveCatchNotes(kOther, 1000));
    EXPECT_FALSE(song.SaveStreak(kOther, 1000));
    EXPECT_FALSE(song.SavePoints(kOther, 1000));
    song.SetTotalNotesCount(kOther, 99);
    EXPECT_EQ(song.RecordsText(), "80:0:0:0:12:0:500:0:0:");
    EXPECT_EQ(song.totalNotesHard, 30);
    song.SetTotalNotesCount(D::HARD, 99);
    EXPECT_EQ(song.totalNotesHard, 99);
}

TEST_F(SongInfoTest, NewRecordTests) {
    struct Case {
        int record;
        bool expected;
    };
    for (Case c : {Case{0, false}, Case{9, true}, Case{10, false}}) {
        song.catchNotesMedium = c.record;
        EXPECT_EQ(song.IsNewRecord(D::MEDIUM, 10), c.expected) << "record " << c.record;
    }
    EXPECT_FALSE(song.IsNewRecord(kOther, 10));
    song.bestPointsHard = 0;
    EXPECT_TRUE(song.IsANewRecordPoints(D::HARD, 1));  // unlike notes, a first score counts
    EXPECT_FALSE(song.IsANewRecordPoints(D::HARD, 0));
    EXPECT_FALSE(song.IsANewRecordPoints(kOther, 5));
}

TEST_F(SongInfoTest, NoObstaculesNeedsTwoCatchesOnEveryDifficulty) {
    song.catchNotesEasy = 2;
    song.catchNotesMedium = 2;
    song.catchNotesHard = 1;
    EXPECT_FALSE(song.CanPlayWithNoObstacules());
    song.catchNotesHard = 2;
    EXPECT_TRUE(song.CanPlayWithNoObstacules());
}

TEST_F(SongInfoTest, TimeStringShowsMinutesAndSecondsOfTheHour) {
    const std::pair<float, const char*> cases[] = {
        {185.7f, "03:05"}, {0.0f, "00:00"}, {59.9996f, "01:00"}, {3665.0f, "01:05"}, {600.4f, "10:00"}};
    for (auto [duration, text] : cases) {
        song.songDuration = duration;
        EXPECT_EQ(song.GetTimeString(), text) << duration;
    }
}

TEST_F(SongInfoTest, SaveWritesTheStoredFormAndLoadReadsItBack) {
    song.catchNotesEasy = 120;
    song.bestStreakEasy = 40;
    song.bestPointsEasy = 3100;
    song.Save();
    EXPECT_EQ(engine::Prefs::GetString("songTest Song"), "120:0:0:40:0:0:3100:0:0:");

    SongInfo other;
    other.songName = "Test Song";
    other.catchNotesHard = 7;  // the stored value replaces what memory holds
    other.LoadPrefs();
    EXPECT_EQ(other.RecordsText(), "120:0:0:40:0:0:3100:0:0:");

    engine::Prefs::SetString("songTest Song", "5:0:0:3:0:0:900:0:0:");
    song.LoadPrefs();
    EXPECT_EQ(song.catchNotesEasy, 5);
    EXPECT_EQ(song.bestStreakEasy, 3);
    EXPECT_EQ(song.bestPointsEasy, 900);
    EXPECT_EQ(song.RecordsText(), "5:0:0:3:0:0:900:0:0:");
}

TEST_F(SongInfoTest, AbsentKeyKeepsTheDefinitionRecords) {
    song.catchNotesMedium = 3;
    song.LoadPrefs();
    EXPECT_EQ(song.catchNotesMedium, 3);
}

TEST_F(SongInfoTest, TextNotInTheWrittenFormChangesNothing) {
    const char* bad[] = {
        "",
        "1:2:3:4:5:6:7:8:",       // eight values
        "1:2:3:4:5:6:7:8:9:10:",  // ten
        "1:2:3:4:5:6:7:8:9",      // no final colon
        "1:2:3:4:5:6:7:8:x:",
        "1:2:3:4: 5:6:7:8:9:",
        "1:2:3:4:+5:6:7:8:9:",
        "1:2:3:4:5.5:6:7:8:9:",
        "1:2:3:4:99999999999:6:7:8:9:",  // beyond an int
        "1::3:4:5:6:7:8:9:",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        song.Reset();
        song.catchNotesEasy = 42;
        engine::Prefs::SetString("songTest Song", text);
        engine::LogCapture log;
        song.LoadPrefs();
        EXPECT_EQ(song.RecordsText(), "42:0:0:0:0:0:0:0:0:");
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "\"songTest Song\""));
    }
    // A key stored as another type reads as no text at all.
    engine::Prefs::DeleteKey("songTest Song");
    engine::Prefs::SetInt("songTest Song", 5);
    engine::LogCapture log;
    song.LoadPrefs();
    EXPECT_EQ(song.catchNotesEasy, 42);
}

TEST_F(SongInfoTest, LoadReportsAchievementsOfPlayedDifficultiesInOrder) {
    std::vector<std::string> reported;
    SongInfo::unlockAchievement = [&](const std::string& id) { reported.push_back(id); };
    engine::Prefs::SetString("songTest Song", "4:0:1:0:0:0:0:0:0:");
    song.LoadPrefs();
    EXPECT_EQ(reported, (std::vector<std::string>{"ach_e", "ach_h"}));

    // No front: nothing to report to, the records still load.
    SongInfo::unlockAchievement = nullptr;
    engine::Prefs::SetString("songTest Song", "0:6:0:0:0:0:0:0:0:");
    song.LoadPrefs();
    EXPECT_EQ(song.catchNotesMedium, 6);
}

TEST_F(SongInfoTest, ResetAndCleanLists) {
    song.catchNotesEasy = song.bestStreakHard = song.bestPointsMeidum = 9;
    song.Reset();
    EXPECT_EQ(song.RecordsText(), "0:0:0:0:0:0:0:0:0:");

    song.noteTimesEasy = {6.0f};
    song.notesLayersHard = {1};
    song.groupMedium = {1};
    song.obstaculeTimesHard = {7.0f};
    song.CleanLists();
    for (D d : {D::EASY, D::MEDIUM, D::HARD}) {
        EXPECT_TRUE(song.GetNotesTime(d)->empty());
        EXPECT_TRUE(song.GetNotesLayers(d)->empty());
        EXPECT_TRUE(song.GetObstaculesTime(d)->empty());
        EXPECT_TRUE(song.GetObstaculesLayers(d)->empty());
        EXPECT_TRUE(song.GetGroup(d)->empty());
    }
}
