// The game's front to the games service over the local service: the save text of all
// songs, sign-in texts and the sign-in panel, the first frame's automatic sign-in, and
// the cloud save written and read back with its played time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/services/ActiveService.h"
#include "engine/services/LocalGamesService.h"
#include "engine/ui/Ui.h"
#include "game/chart/SongRegistry.h"
#include "game/menus/SongsCardController.h"
#include "game/scenes/ServiceScreens.h"
#include "game/scenes/SettingsPanel.h"
#include "game/services/GameServicesController.h"
#include "game/services/SaveGameText.h"
#include "game/values/GameVariables.h"

namespace {

namespace es = engine::services;

// Runs the game's front to the games service against a real local service in a temporary folder,
// from sign-in to cloud save, achievements and player name. The service answers from its own
// thread, so most steps call the front and then run frames with FramesUntil until a flag, panel or
// log line shows the answer. Records travel as one text: GetSaveGameText writes it from a song
// list and ApplySaveGameText reads it back. The fixture starts the service before a scene opens
// and stops it after the scene is gone. The plain SaveGameText tests need neither scene nor
// service and work on the six bare songs made here.
SongList SixSongs() {
    SongList songs;
    for (int id = 1; id <= 6; ++id) {
        auto s = std::make_shared<SongInfo>();
        s->idSaveGame = id;
        songs.push_back(s);
    }
    return songs;
}

std::vector<int> RecordsOf(const SongInfo& s) {
    return {s.catchNotesEasy, s.catchNotesMedium, s.catchNotesHard,   s.bestStreakEasy, s.bestStreakMeidum,
            s.bestStreakHard, s.bestPointsEasy,   s.bestPointsMeidum, s.bestPointsHard};
}

// Frames until done() holds; the service works on its own thread, so this waits for
// real time too, at most a minute.
template <class Done>
bool FramesUntil(Done done) {
    // The steady clock is not moved by changes to the system time, so the limit holds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        // Giving up with false lets the caller's ASSERT fail with a message instead of hanging the
        // test run.
        if (std::chrono::steady_clock::now() > end) return false;
        engine::App::Frame(1.0f / 60);
        // Lets the service's thread run in between, as the frames here do not wait for real time.
        std::this_thread::yield();
    }
    return true;
}

// A scene with one front and its labels, over the local service in a fresh folder.
class GameServicesFrontTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    // Points into the scene, as do the panel pointers below; set by OpenScene() and not valid
    // before it.
    GameServicesController* front = nullptr;
    engine::Object* loginPanel = nullptr;
    engine::Object* savedPanel = nullptr;
    engine::Object* errorPanel = nullptr;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("velmora-front-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        engine::App::ResetForTests();
        if (const char* assets = std::getenv("VELMORA_ASSETS")) engine::Assets::SetRoot(assets);
        engine::Prefs::OpenInMemory();
        engine::Prefs::DeleteAll();
        SongRegistry::ResetForTests();
        engine::ResetStatics();
        ASSERT_TRUE(es::StartActive("", dir, nullptr));
    }
    void TearDown() override {
        engine::App::ResetForTests();
        es::StopActive();
        engine::ResetStatics();
        std::filesystem::remove_all(dir);
    }

    GamesServiceScreens* screens = nullptr;

    // Called by the tests and not by SetUp, because preferences and language have to be set before
    // the scene opens.
    void OpenScene() {
        engine::SceneManager::Register("front", [this](engine::Scene& s) {
            engine::Object& o = s.CreateObject("Games service");
            front = &o.AddComponent<GameServicesController>();
            kit::Kit k(s);
            screens = &BuildGamesServiceScreens(k, k.Canvas());
            engine::Ref<GamesServiceScreens> ref = screens;
            // The front gets a function instead of a pointer and asks for the screens when it
            // needs them; the lambda keeps its own copy of the reference.
            front->screens = [ref]() -> es::ServiceScreens* { return ref.get(); };
            front->signInButtonText = &s.CreateObject("Button label").AddComponent<engine::Text>();
            front->authStatusTxt = &s.CreateObject("Status").AddComponent<engine::Text>();
            loginPanel = &s.CreateObject("Sign in, please");
            savedPanel = &s.CreateObject("Saved");
            errorPanel = &s.CreateObject("Not saved");
            // Hidden at the start, so a panel found active later was shown by the front.
            for (engine::Object* p : {loginPanel, savedPanel, errorPanel}) p->SetActive(false);
            front->requiredLoginPainel = loginPanel;
            front->GameSavedSucefullPanel = savedPanel;
            front->GameSavedErroPanel = errorPanel;
        });
        engine::SceneManager::LoadScene("front");
        engine::SceneManager::ProcessEndOfFrame();
    }
};

}  // namespace

TEST(SaveGameTextTest, SixSongsWithNoRecordsAndTheirTextRoundTrip) {
    SongList songs = SixSongs();
    const std::string text = GetSaveGameText(songs);
    EXPECT_EQ(text,
              "1:0:0:0:0:0:0:0:0:0-2:0:0:0:0:0:0:0:0:0-3:0:0:0:0:0:0:0:0:0-"
              "4:0:0:0:0:0:0:0:0:0-5:0:0:0:0:0:0:0:0:0-6:0:0:0:0:0:0:0:0:0-");
    EXPECT_EQ(GetSaveGameText({}), "");
    std::string problem;
    EXPECT_TRUE(ApplySaveGameText(songs, text, &problem)) << problem;
    EXPECT_EQ(GetSaveGameText(songs), text);

    // Another device's text sets all nine values of every song it lists; an id no song
    // has changes nothing.
    EXPECT_TRUE(
        ApplySaveGameText(songs, "2:1:2:3:4:5:6:7:8:9-9:5:5:5:5:5:5:5:5:5-6:146:0:0:80:0:0:41200:0:0-", &problem));
    EXPECT_EQ(RecordsOf(*songs[1]), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(RecordsOf(*songs[5]), (std::vector<int>{146, 0, 0, 80, 0, 0, 41200, 0, 0}));
    EXPECT_EQ(RecordsOf(*songs[0]), std::vector<int>(9, 0));
}

TEST(SaveGameTextTest, ATextThatDoesNotParseChangesNoRecord) {
    // All but the last text begin with a good item that would set song 1 to fives, so applying
    // items while still parsing would show up. The whole text must be checked before the first
    // record is written.
    const char* bad[] = {
        "1:5:5:5:5:5:5:5:5:5-2:1:2:3-",                        // an item with too few fields
        "1:5:5:5:5:5:5:5:5:5-2:1:2:3:4:5:6:7:8:9:10-",         // too many
        "1:5:5:5:5:5:5:5:5:5-2:1:x:3:4:5:6:7:8:9-",            // not a number
        "1:5:5:5:5:5:5:5:5:5-2:-1:2:3:4:5:6:7:8:9-",           // a sign splits the item
        "1:5:5:5:5:5:5:5:5:5-2:99999999999:2:3:4:5:6:7:8:9-",  // beyond an int
        "1:5:5:5:5:5:5:5:5:5-2::2:3:4:5:6:7:8:9-",             // an empty field
        "hello",
    };
    for (const char* text : bad) {
        // A fresh list for each text, so that one bad text cannot influence the check of the next.
        SongList songs = SixSongs();
        std::string problem;
        EXPECT_FALSE(ApplySaveGameText(songs, text, &problem)) << text;
        EXPECT_FALSE(problem.empty()) << text;
        EXPECT_EQ(RecordsOf(*songs[0]), std::vector<int>(9, 0)) << "an item before the bad one was applied: " << text;
    }
}

TEST_F(GameServicesFrontTest, TheFirstFrameSignsInAndTheTextsFollowTheLanguage) {
    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    OpenScene();
    // The test never asks for a sign-in here; running frames is enough to start it.
    ASSERT_TRUE(FramesUntil([] { return GameServicesController::isSingedIn; }));
    EXPECT_EQ(front->signInButtonText->text, "Sair");
    EXPECT_EQ(front->authStatusTxt->text, "Logado como: " + es::SystemUserName());
    EXPECT_EQ(GameServicesController::username, es::SystemUserName());
    EXPECT_EQ(GameServicesController::instance.get(), front);

    front->BtnSignInOut();  // signs out at once
    EXPECT_FALSE(GameServicesController::isSingedIn);
    EXPECT_EQ(front->signInButtonText->text, "Entrar");
    EXPECT_EQ(front->authStatusTxt->text, "Não está logado");

    engine::LogCapture log;
    // Asking for achievements while signed out logs an error and opens the sign-in panel instead
    // of the achievements screen.
    front->ShowAchivementsUI();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Game services not autheticated"));
    EXPECT_TRUE(loginPanel->activeSelf());
    // The same button signs in when signed out, this time with an answer that has to be waited
    // for.
    front->BtnSignInOut();
    ASSERT_TRUE(FramesUntil([] { return GameServicesController::isSingedIn; }));
    EXPECT_FALSE(loginPanel->activeSelf()) << "a successful sign-in leaves the sign-in panel up";
}

TEST_F(GameServicesFrontTest, WithAutomaticSignInOffNothingSignsInAtStart) {
    // Has to be stored before the scene opens, since the sign-in starts with the first frames.
    // Without the entry the front signs in by itself, as the test above shows.
    engine::Prefs::SetInt("autoSign", 0);
    OpenScene();
    // Nothing is expected to happen, so there is no condition to wait for; a fixed run of 30
    // frames stands in for it.
    for (int i = 0; i < 30; ++i) engine::App::Frame(1.0f / 60);
    EXPECT_FALSE(front->autoSing);
    EXPECT_FALSE(es::Active()->IsAuthenticated());
    // The setting stops the automatic sign-in only; asking for it still works.
    front->SignIn();
    EXPECT_TRUE(FramesUntil([] { return GameServicesController::isSingedIn; }));
}

TEST_F(GameServicesFrontTest, TheCloudSaveIsWrittenAndReadBackWithItsPlayedTime) {
    auto song = SongRegistry::Find("odetojoy");
    ASSERT_TRUE(song) << "the shipped songs are not in the asset folder";
    OpenScene();
    ASSERT_TRUE(FramesUntil([] { return GameServicesController::isSingedIn; }));

    song->catchNotesHard = 500;
    song->bestPointsHard = 77000;
    // Taken before the save as the reference for the comparison after loading.
    const std::string saved = GetSaveGameText(SongRegistry::Songs());
    engine::LogCapture log;
    front->SaveGame();  // nothing open yet: the first save opens Velmora_SaveGame and writes it
    // Waits for either panel, so a failed save ends the wait at once and the next line tells which
    // of the two it was.
    ASSERT_TRUE(FramesUntil([&] { return savedPanel->activeSelf() || errorPanel->activeSelf(); }));
    EXPECT_TRUE(savedPanel->activeSelf());
    EXPECT_TRUE(log.Contains("SaveGame | game saved"));
    // The first save leaves the opened save's metadata with the front; the next save and its
    // played time build on it.
    ASSERT_TRUE(front->gameMetadata);

    // Opened with 600 s played, saved 120 s into the app's life: 720 s.
    front->gameMetadata->totalTimePlayed = 600;
    front->lastTimeSaved = 0;
    engine::Time::realtimeSinceStartup = 120;
    // Hidden again, or the wait below would be satisfied by the first save.
    savedPanel->SetActive(false);
    front->SaveGame();
    ASSERT_TRUE(FramesUntil([&] { return savedPanel->activeSelf() || errorPanel->activeSelf(); }));
    EXPECT_TRUE(savedPanel->activeSelf()) << "the second save was taken for another device's";

    // Records and metadata are both cleared, so what is found after loading has come from the
    // stored save.
    song->Reset();
    front->gameMetadata.reset();
    front->OpenSavedGame("Velmora_SaveGame");
    ASSERT_TRUE(FramesUntil([&] { return log.Contains(" OnSavedGameDataRead | GameLoaded"); }));
    EXPECT_EQ(song->catchNotesHard, 500);
    EXPECT_EQ(song->bestPointsHard, 77000);
    ASSERT_TRUE(front->gameMetadata);
    EXPECT_DOUBLE_EQ(front->gameMetadata->totalTimePlayed, 720);
    // Comparing the text of the whole registry shows that loading restored this song and left the
    // others as they were.
    EXPECT_EQ(GetSaveGameText(SongRegistry::Songs()), saved);

    // Signed out, a save fails and shows the error panel; nothing shows when told not to.
    front->SignOut();
    savedPanel->SetActive(false);
    errorPanel->SetActive(false);
    front->SaveGame();
    ASSERT_TRUE(FramesUntil([&] { return errorPanel->activeSelf(); }));
    // Hidden by hand, so that the final check tells whether the second failed save shows it again.
    errorPanel->SetActive(false);
    front->showSavedGameMenssage = false;
    front->SaveGame();
    // The failed save before this one may have logged the same line, so the log is emptied to wait
    // for the new one. This comes after the call and relies on the result arriving in a later
    // frame.
    log.Clear();
    ASSERT_TRUE(FramesUntil([&] { return log.Contains("OnSavedGameWritten | error."); }));
    EXPECT_FALSE(errorPanel->activeSelf());
    EXPECT_FALSE(savedPanel->activeSelf());
}

// A device that had opened no saved game wrote its own records (zeros on a fresh one)
// over another device's progress: the first save now reads what the service holds and
// keeps, for every record, the better of the two.
TEST_F(GameServicesFrontTest, AFreshDevicesFirstSaveKeepsTheBetterOfEachRecord) {
    auto song = SongRegistry::Find("odetojoy");
    auto other = SongRegistry::Find("greensleeves");
    ASSERT_TRUE(song && other) << "the shipped songs are not in the asset folder";
    OpenScene();
    ASSERT_TRUE(FramesUntil([] { return GameServicesController::isSingedIn; }));
    // The first device's progress reaches the service.
    song->catchNotesHard = 500;
    song->bestPointsHard = 77000;
    song->catchNotesEasy = 10;
    front->SaveGame();
    ASSERT_TRUE(FramesUntil([&] { return savedPanel->activeSelf() || errorPanel->activeSelf(); }));
    ASSERT_TRUE(savedPanel->activeSelf());

    // A fresh device on the same account: nothing opened, records of its own.
    front->gameMetadata.reset();
    front->lastTimeSaved = 0;
    for (const auto& s : SongRegistry::Songs()) s->Reset();
    song->catchNotesEasy = 40;  // better than the service's 10
    other->bestStreakMeidum = 9;
    savedPanel->SetActive(false);
    front->SaveGame();
    ASSERT_TRUE(FramesUntil([&] { return savedPanel->activeSelf() || errorPanel->activeSelf(); }));
    EXPECT_TRUE(savedPanel->activeSelf());
    // This device has the other's records now, and has stored them.
    EXPECT_EQ(song->catchNotesHard, 500);
    EXPECT_EQ(engine::Prefs::GetString(song->PrefsKey()), "40:0:500:0:0:0:0:0:77000:");

    // The service's copy keeps the better of each record too.
    for (const auto& s : SongRegistry::Songs()) s->Reset();
    front->gameMetadata.reset();
    engine::LogCapture log;
    front->OpenSavedGame("Velmora_SaveGame");
    ASSERT_TRUE(FramesUntil([&] { return log.Contains(" OnSavedGameDataRead | GameLoaded"); }));
    EXPECT_EQ(RecordsOf(*song), (std::vector<int>{40, 0, 500, 0, 0, 0, 0, 0, 77000}));
    EXPECT_EQ(other->bestStreakMeidum, 9);
}

TEST_F(GameServicesFrontTest, TheServiceScreensShowUnlocksAchievementsAndTheSavedGamesToPick) {
    OpenScene();
    ASSERT_TRUE(FramesUntil([] { return GameServicesController::isSingedIn; }));
    // The id names the achievement for the service; the popup shows its readable title.
    front->UnlockAchievement("achievement_cancan_hard");
    ASSERT_TRUE(FramesUntil([&] { return screens->popup->activeSelf(); }));
    EXPECT_EQ(screens->popupText->text, "Achievement unlocked: Infernal Galop, Hard");

    front->ShowAchivementsUI();
    ASSERT_TRUE(FramesUntil([&] { return screens->screen->activeSelf(); }));
    auto rows = screens->Rows();
    ASSERT_EQ(rows.size(), 18u);
    // Row 2 is the achievement unlocked above, listed by the same title as in the popup.
    EXPECT_NE(rows[2].find("Infernal Galop, Hard   unlocked 20"), std::string::npos) << rows[2];
    EXPECT_NE(rows[0].find("locked"), std::string::npos) << rows[0];
    // Closed so that the next wait for an active screen sees the saved games and not this list.
    screens->Close();

    // Nothing saved yet: the selection lists nothing, and closing it picks nothing.
    engine::LogCapture log;
    front->ShowSavedGameUI();
    ASSERT_TRUE(FramesUntil([&] { return screens->screen->activeSelf(); }));
    // An empty selection still has one row, a line of text that says so.
    EXPECT_EQ(screens->Rows(), std::vector<std::string>{"No saved games"});
    screens->Close();
    // Closing counts as an answer too: the front hears of a cancelled selection and keeps its
    // metadata empty.
    ASSERT_TRUE(FramesUntil([&] { return log.Contains("OnSavedGameSelected | cancel or error"); }));
    EXPECT_FALSE(front->gameMetadata);

    front->SaveGame();
    ASSERT_TRUE(FramesUntil([&] { return savedPanel->activeSelf(); }));
    front->ShowSavedGameUI();
    // The screen can be active before its rows have arrived, so both are waited for.
    ASSERT_TRUE(FramesUntil([&] { return screens->screen->activeSelf() && screens->Rows().size() == 1; }));
    // The notice for an empty list is also a single row, so the text has to tell them apart. rfind
    // with position 0 finds the words only at the very start of the row.
    EXPECT_EQ(screens->Rows()[0].rfind("Saved game at ", 0), 0u) << screens->Rows()[0];
}

TEST_F(GameServicesFrontTest, TheSongListBuildsAndAppliesTheSaveText) {
    OpenScene();
    ASSERT_TRUE(FramesUntil([] { return GameServicesController::isSingedIn; }));
    auto& cards = front->gameObject().AddComponent<SongsCardController>();
    // These songs are not those of the registry, so the test can tell which list the front saves
    // and loads.
    cards.allSongs = SixSongs();
    cards.allSongs[3]->bestPointsHard = 4321;
    // From here on the front takes the save text from this list and applies a loaded text to it.
    front->allCards = &cards;
    const std::string text = cards.GetSaveGame();
    // Hard points are the ninth and last record, so 4321 stands right before the closing dash.
    EXPECT_NE(text.find("4:0:0:0:0:0:0:0:0:4321-"), std::string::npos) << text;

    front->SaveGame();
    ASSERT_TRUE(FramesUntil([&] { return savedPanel->activeSelf() || errorPanel->activeSelf(); }));
    ASSERT_TRUE(savedPanel->activeSelf());
    // Back to no records, so 4321 can return only through the load.
    cards.allSongs[3]->Reset();
    engine::LogCapture log;
    front->OpenSavedGame("Velmora_SaveGame");
    ASSERT_TRUE(FramesUntil([&] { return log.Contains(" OnSavedGameDataRead | GameLoaded"); }));
    EXPECT_EQ(cards.allSongs[3]->bestPointsHard, 4321) << "the list's songs were not the ones saved and loaded";
}

TEST_F(GameServicesFrontTest, ThePlayerNameRowRenamesTheLocalProfileAndTheNameIsStored) {
    engine::Input::Install();
    PlayerNameSetting* setting = nullptr;
    engine::Object* settingsScreen = nullptr;
    engine::SceneManager::Register("settings", [&](engine::Scene& s) {
        kit::Kit k(s);
        engine::Transform& canvas = k.Canvas();
        settingsScreen = &k.Screen(canvas, "Settings", k.style.screen);
        engine::Transform& column =
            k.Column(settingsScreen->transform(), "Rows", kit::Place::Center({0, 0}, {640, 300})).transform();
        setting = &BuildPlayerNameRow(k, column, {640, 70});
    });
    engine::SceneManager::LoadScene("settings");
    engine::SceneManager::ProcessEndOfFrame();
    std::optional<bool> signedIn;
    es::Active()->Initialize({}, false);
    es::Active()->Authenticate(true, [&](bool ok) { signedIn = ok; });
    ASSERT_TRUE(FramesUntil([&] { return signedIn.has_value(); }));

    settingsScreen->SetActive(true);  // the settings open with the stored name
    engine::App::Frame(1.0f / 60);
    engine::TextField& field = *setting->field;
    EXPECT_EQ(field.text(), es::SystemUserName());

    // Refused names put the stored one back and say so; nothing is sent.
    for (const char* bad : {"   ", ""}) {
        field.SetText(bad);
        setting->Commit();
        EXPECT_EQ(field.text(), es::SystemUserName()) << bad;
        EXPECT_EQ(setting->pending(), "");
        EXPECT_NE(setting->message->text, "");
    }
    // A pasted name that would look like another's is refused with the reason.
    field.SetText(
        "L\xc3\xba\xe2\x80\x8b"
        "cia");
    setting->Commit();
    EXPECT_EQ(setting->pending(), "");
    EXPECT_NE(setting->message->text.find("invisible"), std::string::npos) << setting->message->text;

    engine::UiFocus::Of(*engine::SceneManager::ActiveScene()).SetFocus(&field);
    field.SetText("");
    engine::Input::Script().Type(engine::Time::frameCount + 1, "  Lúcia ");
    engine::Input::Script().KeyPress(engine::Time::frameCount + 2, engine::Key::Enter);
    ASSERT_TRUE(FramesUntil([&] { return setting->pending().empty() && es::Active()->LocalUserName() == "Lúcia"; }))
        << "typed \"" << field.text() << "\", said \"" << setting->message->text << "\"";
    EXPECT_EQ(GameServicesController::username, "Lúcia");
    EXPECT_EQ(field.text(), "Lúcia");

    // Typed and left by closing the settings: stored as well.
    field.SetText("Lu");
    settingsScreen->SetActive(false);
    ASSERT_TRUE(FramesUntil([&] { return setting->pending().empty() && es::Active()->LocalUserName() == "Lu"; }));

    // Stored: the service started again on the same folder knows the new name.
    es::StopActive();
    ASSERT_TRUE(es::StartActive("", dir, nullptr));
    es::Active()->Initialize({}, false);
    signedIn.reset();
    es::Active()->Authenticate(true, [&](bool ok) { signedIn = ok; });
    ASSERT_TRUE(FramesUntil([&] { return signedIn.has_value(); }));
    EXPECT_EQ(es::Active()->LocalUserName(), "Lu");
}
