// The main menu as a player meets it: one card per song with its trophy, the preview,
// the song details and their rules, the resets on opening, and the whole road from the
// menu to a run with the keys alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunTestKit.h"
#include "engine/core/Log.h"
#include "engine/ui/Ui.h"
#include "game/menus/CompleteSongInfo.h"
#include "game/menus/MainMenu.h"
#include "game/menus/SongCard.h"
#include "game/menus/SongPicture.h"
#include "game/menus/SongsCardController.h"
#include "game/scenes/SceneKit.h"

namespace {

using D = GameController::GAME_DIFFICULT;

// These tests drive the real menu scene the way a player would and read the outcome from the
// cards, the details panel, the static game variables and the stored preferences. The usual order
// is songs added to the rig, the rig started, records or language set, the scene loaded, then
// frames stepped. The helpers look things up in the active scene at each call, so a reference they
// return must not be used after the next scene load. The last test needs no menu and checks the
// listeners that scene builders attach to controls.
class MainMenuTest : public ::testing::Test {
protected:
    runtest::RunRig rig{"menu"};

    // Songs a, b and c (the registry reads them in file-name order) and the menu loaded;
    // its first frame has run.
    void OpenMenu(int songs = 3) {
        // Each id is one letter, so song 0 has the card object "Song card a" and the title "Test
        // a". The tests look songs up by both forms.
        for (int i = 0; i < songs; ++i) rig.AddSong(std::string(1, char('a' + i)), runtest::MakeChart(12));
        rig.Start();
        // The exact warning count in MissingPictureAndEmptyList depends on no picture being
        // remembered from an earlier test.
        ForgetSongPictures();
        // LoadScene only asks for the switch and ProcessEndOfFrame carries it out. Without the
        // second call the Frame below would not be the menu's first.
        engine::SceneManager::LoadScene("MainMenu");
        engine::SceneManager::ProcessEndOfFrame();
        Frame();
    }
    static void Frame(int n = 1) { runtest::RunRig::Step(n); }
    static void Press(engine::Key k) {
        // The key is scheduled for the next frame, so the first of the two steps plays it and the
        // second gives the menu a frame to react before the caller looks.
        engine::Input::Script().KeyPress(engine::Time::frameCount + 1, k);
        Frame(2);
    }
    static engine::Scene& Scene() { return *engine::SceneManager::ActiveScene(); }
    static SongsCardController& Cards() { return *SongsCardController::instance.get(); }
    static CompleteSongInfo& Details() { return *Scene().FindObjectOfType<CompleteSongInfo>(); }
    static MainMenu& Menu() { return *Scene().FindObjectOfType<MainMenu>(); }
    // Cards are indexed in song list order, and at() throws on an index past the last song instead
    // of reading outside the list.
    static SongCard& Card(int i) { return *Cards().allSongs.at(static_cast<size_t>(i))->card.get(); }
    static std::string Focused() {
        auto* f = engine::UiFocus::Of(Scene()).focused();
        return f ? f->name() : "(none)";
    }
    static engine::Button& Named(const std::string& name) {
        engine::Object* o = Scene().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o->GetComponent<engine::Button>();
    }
    // The name must be the song's title, such as "Test a", not its id "a". Both tests that use
    // this call it after the rig has started and before the menu is loaded, so the cards are built
    // with the records in place.
    static void StoreRecords(const std::string& songName, int easy, int medium, int hard) {
        SongInfo s;
        s.songName = songName;
        s.catchNotesEasy = easy;
        s.catchNotesMedium = medium;
        s.catchNotesHard = hard;
        engine::Prefs::SetString(s.PrefsKey(), s.RecordsText());
    }
};

TEST_F(MainMenuTest, OpeningResetsCarriedValuesAndFocusesTheFirstCard) {
    // Each value starts away from the one expected later: speed 1.6 against 1, repeat 3 against 0,
    // obstacles off against on.
    GameVariables::songSpeed = 1.6f;
    GameVariables::songRepeat = 3;
    GameVariables::useObstacules = false;
    PointsController::acumulatedPoints = 900;
    GameController::acumuletedLifes = 2;
    GameController::acumuletedStreak = 40;
    // Game time is stopped, as a pause leaves it. The menu must set the scale back to 1 itself.
    engine::Time::timeScale = 0;
    OpenMenu();
    EXPECT_EQ(GameVariables::songSpeed, 1.0f);
    EXPECT_EQ(GameVariables::songRepeat, 0);
    EXPECT_TRUE(GameVariables::useObstacules);
    EXPECT_EQ(PointsController::acumulatedPoints, 0);
    EXPECT_EQ(GameController::acumuletedLifes, 0);
    EXPECT_EQ(GameController::acumuletedStreak, 0);
    EXPECT_EQ(engine::Time::timeScale, 1.0f);

    ASSERT_EQ(Cards().allSongs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string id(1, char('a' + i));
        EXPECT_EQ(Card(i).gameObject().name, "Song card " + id);
        EXPECT_EQ(Card(i).songNameTxt->text, "Test " + id);
        EXPECT_EQ(Card(i).transform().GetSiblingIndex(), i) << "cards follow the song list's order";
    }
    EXPECT_EQ(Details().song, Cards().allSongs[0]) << "the first card fills the details panel";
    EXPECT_EQ(Details().totalNotesTxt->text, "12");
    EXPECT_EQ(Details().catchNotesTxt->text, "0");
    EXPECT_EQ(Focused(), "Song card a");
    EXPECT_EQ(Cards().GetSong("Test b"), Cards().allSongs[1]);
    EXPECT_EQ(Cards().GetSong("test b"), nullptr) << "names match exactly";
}

TEST_F(MainMenuTest, TrophyIsTheHighestDifficultyWithACaughtNote) {
    struct Case {
        int easy, medium, hard;
        const char* trophy;
    } const cases[] = {{0, 0, 0, "none"}, {3, 1, 0, "silver"}, {0, 0, 1, "gold"}, {5, 0, 0, "bronze"}};
    rig.AddSong("a", runtest::MakeChart(12));
    rig.AddSong("b", runtest::MakeChart(12));
    rig.AddSong("c", runtest::MakeChart(12));
    rig.AddSong("d", runtest::MakeChart(12));
    rig.Start();
    const char ids[] = "abcd";
    for (int i = 0; i < 4; ++i)
        StoreRecords(std::string("Test ") + ids[i], cases[i].easy, cases[i].medium, cases[i].hard);
    engine::SceneManager::LoadScene("MainMenu");
    engine::SceneManager::ProcessEndOfFrame();
    Frame();
    for (int i = 0; i < 4; ++i) {
        SongCard& c = Card(i);
        const std::string shown = c.trofeuOuro->activeSelf()     ? "gold"
                                  : c.trofeuPrata->activeSelf()  ? "silver"
                                  : c.trofeuBronze->activeSelf() ? "bronze"
                                                                 : "none";
        const int lit = c.trofeuOuro->activeSelf() + c.trofeuPrata->activeSelf() + c.trofeuBronze->activeSelf();
        EXPECT_EQ(shown, cases[i].trophy) << cases[i].easy << "/" << cases[i].medium << "/" << cases[i].hard;
        EXPECT_LE(lit, 1);
    }
}

TEST_F(MainMenuTest, OnePreviewAtATimeWhileThePictureRocks) {
    OpenMenu();
    SongCard& a = Card(0);
    SongCard& b = Card(1);
    Named("Preview button").Invoke();  // the first card's
    ASSERT_TRUE(a.previewing());
    Frame(3);
    engine::PlaybackState state{};
    a.previewEvent.GetPlaybackState(&state);
    EXPECT_EQ(state, engine::PlaybackState::Playing);
    int ms = 0;
    a.previewEvent.GetTimelinePosition(&ms);
    EXPECT_GE(ms, 6000) << "the preview starts where the chart's time zero lies";
    EXPECT_LT(ms, 6100);
    float low = 0, high = 0;
    for (int i = 0; i < 120; ++i) {
        Frame();
        const float z = a.artistImage->transform().localRotation().EulerAngles().z;
        const float angle = z > 180 ? z - 360 : z;
        low = std::min(low, angle);
        high = std::max(high, angle);
    }
    EXPECT_GE(low, -20.01f);
    EXPECT_LE(high, 20.01f);
    EXPECT_GT(high - low, 30) << "the picture swings from side to side";

    b.StartPreview();
    EXPECT_FALSE(a.previewing());
    EXPECT_EQ(a.artistImage->transform().localRotation().EulerAngles().z, 0)
        << "a stopped card's picture stands straight";
    EXPECT_TRUE(b.previewing());
    Frame();
    a.previewEvent.GetPlaybackState(&state);
    EXPECT_NE(state, engine::PlaybackState::Playing);
    a.StopPreview();  // stopping a card that is not playing is harmless
    EXPECT_TRUE(b.previewing());

    // Leaving the menu stops the preview it leaves behind.
    engine::EventInstance preview = b.previewEvent;
    engine::SceneManager::LoadScene("Empty");
    Frame(2);
    preview.GetPlaybackState(&state);
    EXPECT_NE(state, engine::PlaybackState::Playing);
}

TEST_F(MainMenuTest, DetailsFollowTheSongAndTheNoObstaclesRule) {
    OpenMenu();
    CompleteSongInfo& d = Details();
    // Setting the dropdown must also reach the menu's own difficulty, which is the value a run
    // starts with.
    d.dropDifficult->SetValue(2);
    EXPECT_EQ(Menu().diffucult, 2);
    Card(1).SetSceneToLoad();
    EXPECT_EQ(d.dropDifficult->value(), 0) << "a newly shown song starts on easy";
    EXPECT_EQ(Menu().diffucult, 0);
    EXPECT_EQ(Menu().songToLoad, Cards().allSongs[1]);

    struct Case {
        int easy, medium, hard;
        bool opens;
    } const cases[] = {{2, 2, 1, false}, {2, 2, 2, true}, {9, 1, 9, false}};
    for (const Case& c : cases) {
        auto song = Cards().allSongs[2];
        song->catchNotesEasy = c.easy;
        song->catchNotesMedium = c.medium;
        song->catchNotesHard = c.hard;
        // A refused press shows this panel, so it is hidden by hand to keep one case's result from
        // being read as the next one's.
        d.lockModeScreen->SetActive(false);
        // The records were changed directly on the shared song, so the song is chosen again to
        // show the details with the new counts.
        Card(2).SetSceneToLoad();
        // The button flips the setting, so the expectations below hold only if obstacles are on
        // beforehand.
        ASSERT_TRUE(GameVariables::useObstacules);
        Named("Obstacles toggle").Invoke();
        EXPECT_EQ(GameVariables::useObstacules, !c.opens) << c.easy << "/" << c.medium << "/" << c.hard;
        EXPECT_EQ(d.lockModeScreen->activeSelf(), !c.opens);
        EXPECT_EQ(d.obstaculesToggleImage->enabled(), !c.opens);
        // In an open case this press turns obstacles back on. In a locked case they were never off
        // and must stay on.
        Named("Obstacles toggle").Invoke();
        EXPECT_TRUE(GameVariables::useObstacules) << "pressed again, obstacles are back";
        EXPECT_TRUE(d.obstaculesToggleImage->enabled());
    }
}

TEST_F(MainMenuTest, OpenListMarksEachEntryByItsOwnDifficultyInEitherLanguage) {
    for (auto lang : {GameVariables::Language::ENGLISH, GameVariables::Language::PORTUGUESE}) {
        rig.AddSong("a", runtest::MakeChart(12));
        rig.Start();
        // The language is set before the scene is loaded, so the dropdown's words are already in
        // it when the list opens.
        GameVariables::lang = lang;
        StoreRecords("Test a", 0, 4, 7);
        engine::SceneManager::LoadScene("MainMenu");
        engine::SceneManager::ProcessEndOfFrame();
        Frame();
        engine::Dropdown& drop = *Details().dropDifficult;
        // The marks belong to the entries of the open list, so the list is shown and given a frame
        // before they are collected.
        drop.Show();
        Frame();
        std::vector<CostumDropdown*> marks;
        drop.list()->GetComponentsInChildren<CostumDropdown>(marks);
        ASSERT_EQ(marks.size(), 3u);
        const D want[3] = {D::EASY, D::MEDIUM, D::HARD};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(marks[i]->dIFFICULT, want[i]) << "entry " << i << " in language " << int(lang);
            // The records are 0/4/7: nothing caught on easy leaves entry 0 unmarked, and entries 1
            // and 2 are marked.
            EXPECT_EQ(marks[i]->GetComponent<engine::Image>()->enabled(), i > 0) << "entry " << i;
        }
        EXPECT_EQ(drop.options[2].text, lang == GameVariables::Language::ENGLISH ? "Hard" : "Difícil");
    }
}

TEST_F(MainMenuTest, EnterAloneStartsTheFirstSongAndKeysChooseTheDifficulty) {
    OpenMenu();
    Press(engine::Key::Enter);  // the first card: its details, and the focus on Play
    EXPECT_EQ(Focused(), "Play button");
    // Up to the difficulty, open it, down to hard, choose it, and back down to Play.
    for (engine::Key k : {engine::Key::Up, engine::Key::Up, engine::Key::Enter, engine::Key::Down, engine::Key::Down,
                          engine::Key::Enter, engine::Key::Down, engine::Key::Down})
        Press(k);
    // The dropdown started on easy, value 0, and two steps down in the open list give 2.
    EXPECT_EQ(Details().dropDifficult->value(), 2);
    EXPECT_EQ(Details().totalNotesTxt->text, "12");
    ASSERT_EQ(Focused(), "Play button");
    // Play pressed twice in one frame, and a card tapped in it too: one switch, with
    // the choice made before it.
    int loads = 0;
    const int heard = engine::Log::AddListener([&](engine::LogLevel, std::string_view m) {
        if (m.find("LoadingScene") != std::string_view::npos) ++loads;
    });
    Named("Play button").Invoke();
    Named("Play button").Invoke();
    Card(1).GetComponent<engine::Button>()->Invoke();
    engine::Log::RemoveListener(heard);
    EXPECT_TRUE(Menu().starting());
    // The tap on the second card came after Play, so it must not replace the song already chosen.
    EXPECT_EQ(GameVariables::songToLoad, Cards().allSongs[0]);
    EXPECT_EQ(GameVariables::dIFFICULT, D::HARD);
    // The target is named at once, but the loading screen becomes the active scene only after the
    // frame below.
    EXPECT_EQ(LoadingController::SceneToLoad, "gameScene");
    Frame();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "LoadingScene");
}

TEST_F(MainMenuTest, MissingPictureAndEmptyList) {
    int warnings = 0;
    // The listener is added before the menu opens because the warning comes while the menu is
    // being set up. It counts into a local variable, so it must be removed before the test ends.
    const int heard = engine::Log::AddListener([&](engine::LogLevel level, std::string_view m) {
        if (level == engine::LogLevel::Warning && m.find("no picture") != std::string_view::npos) ++warnings;
    });
    OpenMenu(1);
    EXPECT_EQ(warnings, 1) << "the card and the details panel share one picture and one warning";
    EXPECT_TRUE(IsSongPicturePlaceholder(Card(0).artistImage->sprite));
    EXPECT_FALSE(Scene().Find("No songs"));
    engine::Log::RemoveListener(heard);

    // With no song at all the menu says so; Play has nothing to start.
    rig.Start();
    // The folder is emptied but kept, and the registry is reset after that, so its next read finds
    // a folder with no songs.
    std::filesystem::remove_all(rig.root / "songs");
    std::filesystem::create_directories(rig.root / "songs");
    SongRegistry::ResetForTests();
    engine::SceneManager::LoadScene("MainMenu");
    engine::SceneManager::ProcessEndOfFrame();
    Frame();
    ASSERT_NE(Scene().Find("No songs"), nullptr);
    EXPECT_EQ(Scene().Find("Song details"), nullptr);
    // With no song chosen the call must leave the menu in its normal state, not marked as
    // starting.
    Menu().LoadLevel();
    EXPECT_FALSE(Menu().starting());
    EXPECT_EQ(Focused(), "Settings button") << "the keys still reach the menu's buttons";
}

TEST_F(MainMenuTest, SettingsPanelOpensWithItsControlsAndTheBackKeyClosesIt) {
    OpenMenu();
    // Invoke presses the button without moving the focus. Without this line the focus would still
    // be on the first card, and there would be no Settings button to return to on closing.
    engine::UiFocus::Of(Scene()).SetFocus(&Named("Settings button"));  // as a tap on it would
    Named("Settings button").Invoke();
    Frame();
    engine::Object* panel = Scene().Find("Settings panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Focused(), "Master volume track");
    Press(engine::Key::Right);
    // The default of 0 makes a volume that was never stored fail the check too.
    EXPECT_GT(engine::Prefs::GetFloat("masterVolume", 0), 0.0f) << "the slider stores the volume it moved to";
    Press(engine::Key::Back);
    EXPECT_EQ(Scene().Find("Settings panel"), nullptr);
    EXPECT_EQ(Focused(), "Settings button") << "the focus returns to the button that opened the panel";
    Press(engine::Key::Back);  // nothing is open: the key does nothing here
    EXPECT_EQ(Focused(), "Settings button");
}

TEST(SceneKitCall, DoesNothingOnceItsTargetIsGone) {
    engine::App::ResetForTests();
    engine::SceneManager::Register("kit", [](engine::Scene&) {});
    engine::SceneManager::LoadScene("kit");
    engine::SceneManager::ProcessEndOfFrame();
    engine::Scene& s = *engine::SceneManager::ActiveScene();
    engine::Object& o = s.CreateObject("Slider");
    auto& slider = o.AddComponent<engine::Slider>();
    engine::Event<float> moved;
    // Without a bound argument the event's own value is passed on, so 0.25 reaches the slider.
    moved.AddListener(kit::Call(slider, &engine::Slider::SetValue));
    moved.Invoke(0.25f);
    EXPECT_EQ(slider.value(), 0.25f);
    engine::Event<bool> flipped;
    flipped.AddListener(kit::Call(slider, &engine::Slider::SetValue, 1.0f));  // bound: the event's value is ignored
    flipped.Invoke(false);
    EXPECT_EQ(slider.value(), 1.0f);
    s.Destroy(&o);
    // The step lets the destruction take effect before the events fire again. The slider reference
    // is dead afterwards, which is why its value is not read any more.
    runtest::RunRig::Step();
    moved.Invoke(0.5f);  // would touch freed memory without the weak handle
    // The bound form must hold its target weakly too. Getting past both calls is the check itself.
    flipped.Invoke(true);
    engine::App::ResetForTests();
}

}  // namespace
