#include "game/chart/SongRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "game/core/GameController.h"

namespace fs = std::filesystem;
using D = GameController::GAME_DIFFICULT;

namespace {

const fs::path kFixtures = VELMORA_CHART_FIXTURES;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the line that starts with `field` (or adds `line` when field is empty).
std::string WithLine(std::string text, const std::string& field, const std::string& line) {
    std::istringstream in(text);
    std::string out, current;
    bool replaced = false;
    while (std::getline(in, current)) {
        if (!field.empty() && current.rfind(field + "=", 0) == 0) {
            replaced = true;
            if (!line.empty()) out += line + "\n";
            continue;
        }
        out += current + "\n";
    }
    if (!replaced) out += line + "\n";
    return out;
}

}  // namespace

TEST(SongRegistry, ReadsEveryFieldOfADefinition) {
    std::string error;
    auto song = SongRegistry::LoadFile(kFixtures / "songs" / "alpha.song", error);
    ASSERT_NE(song, nullptr) << error;
    EXPECT_EQ(song->id, "alpha");
    EXPECT_EQ(song->songName, "Alpha Song");
    EXPECT_EQ(song->artistName, "Traditional");
    EXPECT_EQ(song->GetNoteTotal(D::EASY), 3);
    EXPECT_EQ(song->GetNoteTotal(D::MEDIUM), 2);
    EXPECT_EQ(song->GetSpeed(D::MEDIUM), 22.5f);
    EXPECT_EQ(song->songDuration, 96.5f);
    EXPECT_EQ(song->skyType, SongSkyList::DARK);
    EXPECT_EQ(song->ImagePath(), kFixtures / "songs" / "images/alpha.png");
    EXPECT_EQ(song->musicRefEvent, "event:/music/alpha");
    EXPECT_EQ(song->GeMidiObstacules(D::HARD), "alpha_hard_obstacles.mid");
    EXPECT_EQ(song->idAchievementMedium, "ach_alpha_medium");
    EXPECT_EQ(song->idSaveGame, 1);
    EXPECT_TRUE(song->isNotesOk);
    EXPECT_EQ(song->noteTimesEasy, (std::vector<float>{6.5f, 7.25f, 8.0f}));
    EXPECT_EQ(song->notesLayersEasy, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(song->groupEasy, (std::vector<int>{2}));
    EXPECT_TRUE(song->noteTimesMedium.empty());
    EXPECT_EQ(song->bestPointsHard, 1200);  // tabs around '=' are trimmed like spaces
    EXPECT_EQ(song->catchNotesEasy, 0);
}

TEST(SongRegistry, ErrorsNameTheFileTheLineAndTheField) {
    const fs::path file = kFixtures / "songs" / "beta.song";
    const std::string good = ReadText(file);
    struct Case {
        std::string field;  // line replaced ("" adds one at the end)
        std::string line;
        std::string expected;  // start of the error after "<file>:"
    };
    const Case cases[] = {
        {"", "songColour = blue", "24: songColour: unknown field"},
        {"", "just some words", "24: just some words: expected `field = value`"},
        {"totalNotesEasy", "totalNotesEasy=four", "3: totalNotesEasy: expected an integer"},
        {"easyVelocity", "easyVelocity=18,5", "6: easyVelocity: expected a decimal number"},
        {"easyVelocity", "easyVelocity=nan", "6: easyVelocity: expected a decimal number"},
        {"isNotesOk", "isNotesOk=yes", "23: isNotesOk: expected true or false"},
        {"skyType", "skyType=dark", "10: skyType: expected LIGHT or DARK"},
        {"", "groupHard = 1 two 3", "24: groupHard: expected integers"},
        {"", "noteTimesHard = 6.5 7,5", "24: noteTimesHard: expected decimal numbers"},
        {"", "songName = Again", "24: songName: given twice (first on line 1)"},
        {"midiFileHard", "midiFileHard=../../secret.mid", "17: midiFileHard: a chart is a file name"},
        {"image", "image=../../outside.png", "11: image: a picture path is relative"},
        {"idSaveGame", "", "22: idSaveGame: required field is missing"},
        {"songName", "songName=Act I: Dawn", "1: songName: must not contain ':'"},
        {"songDuration", "songDuration=0", "9: songDuration: must be above 0"},
        {"", "noteTimesEasy = 6 7", "24: notesLayersEasy: has 0 entries but noteTimesEasy has 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = WithLine(good, c.field, c.line);
        std::string error;
        EXPECT_EQ(SongRegistry::Parse(text, file, error), nullptr);
        EXPECT_EQ(error.rfind(file.string() + ":" + c.expected, 0), 0u) << error;
    }
}

TEST(SongRegistry, AFolderLoadsInFileNameOrderLeavingBrokenSongsOut) {
    engine::LogCapture log;
    std::vector<std::string> errors;
    auto songs = SongRegistry::LoadFolder(kFixtures / "songs", &errors);
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0]->id, "alpha");
    EXPECT_EQ(songs[1]->id, "beta");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("broken.song:23: songColour: unknown field"), std::string::npos) << errors[0];
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "broken.song:23: songColour"));

    errors.clear();
    EXPECT_TRUE(SongRegistry::LoadFolder(kFixtures / "no such folder", &errors).empty());
    EXPECT_EQ(errors.size(), 1u);
}

TEST(SongRegistry, SharedSongsAreLoadedOnceAndAreTheSameObjectEverywhere) {
    fs::path oldRoot = engine::Assets::Root();
    engine::Assets::SetRoot(kFixtures);
    SongRegistry::ResetForTests();

    const auto& songs = SongRegistry::Songs();
    ASSERT_EQ(songs.size(), 2u);
    auto alpha = songs[0];
    alpha->catchNotesEasy = 17;                  // a record raised in one scene ...
    EXPECT_EQ(SongRegistry::Songs()[0], alpha);  // ... is seen by the next
    EXPECT_EQ(SongRegistry::Find("alpha"), alpha);
    EXPECT_EQ(SongRegistry::Find("Beta Song"), songs[1]);
    EXPECT_EQ(SongRegistry::Find("gamma"), nullptr);
    EXPECT_EQ(engine::Assets::Find<SongInfo>("alpha"), alpha);
    EXPECT_EQ(engine::Assets::Find<SongInfo>("alpha")->catchNotesEasy, 17);

    SongRegistry::ResetForTests();
    engine::Assets::SetRoot(oldRoot);
}
