// The player's language: chosen from the system's on a first start and stored, a stored
// value that is no language, the settings' dropdown relabelling the open scene at once
// (and a hidden panel when it is shown), the difficulty words, and every fixed text of
// every scene carrying both its versions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RunTestKit.h"
#include "engine/core/Log.h"
#include "engine/ui/Ui.h"
#include "game/menus/LanguageSettings.h"
#include "game/menus/TranslateText.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/LoadingScene.h"
#include "game/scenes/MainMenuScene.h"
#include "game/scenes/SkinScene.h"

namespace {

using Language = GameVariables::Language;

// Sets the four variables the system's language is read from for one test, and puts
// back what the machine had.
class SystemLocale {
public:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    explicit SystemLocale(const std::map<std::string, std::string>& values) {
        for (const char* n : kNames) {
            if (const char* v = std::getenv(n)) saved_[n] = v;
            auto it = values.find(n);
            if (it == values.end())
                unsetenv(n);
            else
                setenv(n, it->second.c_str(), 1);
        }
    }
    ~SystemLocale() {
        for (const char* n : kNames) {
            auto it = saved_.find(n);
            if (it == saved_.end())
                unsetenv(n);
            else
                setenv(n, it->second.c_str(), 1);
        }
    }

private:
    std::map<std::string, std::string> saved_;
};

class LanguageTest : public ::testing::Test {
protected:
    runtest::RunRig rig{"language"};

    void OpenMenu() {
        rig.AddSong("a", runtest::MakeChart(12));
        rig.Start();
        engine::SceneManager::LoadScene("MainMenu");
        engine::SceneManager::ProcessEndOfFrame();
        runtest::RunRig::Step();
    }
    static engine::Scene& Scene() { return *engine::SceneManager::ActiveScene(); }
    static void OpenSettings() {
        engine::Object* panel = nullptr;
        for (auto& o : Scene().objects())
            if (o->name == "Settings panel") panel = o.get();
        ASSERT_NE(panel, nullptr);
        panel->SetActive(true);
        runtest::RunRig::Step();
    }
    static engine::Dropdown& LanguageDropdown() {
        LanguageSettings* l = Scene().FindObjectOfType<LanguageSettings>();
        EXPECT_NE(l, nullptr);
        return *l->dropdownLanguage.get();
    }
    // Every shown fixed text in `lang`, naming the ones that are not; and how many there are.
    static int ExpectEveryShownText(Language lang) {
        int shown = 0;
        for (TranslateText* t : Scene().FindObjectsOfType<TranslateText>()) {
            const std::string& want = lang == Language::PORTUGUESE ? t->textPortuguse : t->textEnglish;
            EXPECT_EQ(t->GetComponent<engine::Text>()->text, want) << t->gameObject().name;
            ++shown;
        }
        return shown;
    }
    static engine::Object& Named(const std::string& name) {
        for (auto& o : Scene().objects())
            if (o->name == name) return *o;
        ADD_FAILURE() << "no object " << name;
        return *Scene().objects().front();
    }
};

TEST_F(LanguageTest, TheFirstStartFollowsTheSystemAndStoresTheChoice) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::optional<int> stored;  // "lang" before the start
        int want;
        bool warns;
    };
    const Case cases[] = {
        {"a Portuguese system", {{"LANG", "pt_BR.UTF-8"}}, std::nullopt, 1, false},
        {"a Spanish system", {{"LANG", "es_ES.UTF-8"}}, std::nullopt, 0, false},
        {"no language set at all", {}, std::nullopt, 0, false},
        {"the first variable set wins", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "pt_BR.UTF-8"}}, std::nullopt, 0, false},
        {"an empty variable counts as unset", {{"LANGUAGE", ""}, {"LC_MESSAGES", "pt_PT"}}, std::nullopt, 1, false},
        {"a stored choice beats the system", {{"LANG", "pt_BR.UTF-8"}}, 0, 0, false},
        {"a stored value that is no language", {{"LANG", "pt_BR.UTF-8"}}, 7, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemLocale locale(c.env);
        rig.Start();
        if (c.stored) engine::Prefs::SetInt("lang", *c.stored);
        int warnings = 0;
        const int heard = engine::Log::AddListener([&](engine::LogLevel level, std::string_view m) {
            if (level == engine::LogLevel::Warning && m.find("\"lang\" = 7") != std::string_view::npos) ++warnings;
        });
        // The settings' first frame, without the host's early look.
        engine::SceneManager::LoadScene("MainMenu");
        engine::SceneManager::ProcessEndOfFrame();
        runtest::RunRig::Step();
        OpenSettings();
        engine::Log::RemoveListener(heard);
        EXPECT_EQ(engine::Prefs::GetInt("lang", -1), c.want);
        EXPECT_EQ(static_cast<int>(GameVariables::lang), c.want);
        EXPECT_EQ(LanguageDropdown().value(), c.want);
        EXPECT_EQ(warnings, c.warns ? 1 : 0);
        ExpectEveryShownText(static_cast<Language>(c.want));
    }
}

TEST_F(LanguageTest, TheDropdownRelabelsEveryShownTextAtOnceAndAHiddenOneWhenShown) {
    OpenMenu();
    OpenSettings();
    engine::Object& locked = Named("No obstacles locked");  // hidden until the player earns it
    ASSERT_FALSE(locked.activeSelf());
    const std::string lockedEnglish = locked.GetComponent<engine::Text>()->text;

    LanguageDropdown().SetValue(1);
    EXPECT_EQ(GameVariables::lang, Language::PORTUGUESE);
    EXPECT_EQ(engine::Prefs::GetInt("lang", -1), 1);
    // Titles, buttons and the settings rows, all on the same frame as the choice.
    EXPECT_GT(ExpectEveryShownText(Language::PORTUGUESE), 15);
    EXPECT_EQ(Named("Settings title").GetComponent<engine::Text>()->text, "Configurações");
    // Options in both languages keep the player's choice.
    auto* mode = Named("Control mode box").GetComponent<engine::Dropdown>();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->options.at(0).text, "Um dedo");
    EXPECT_EQ(mode->captionText->text, mode->options.at(static_cast<size_t>(mode->value())).text);
    auto* difficulty = Named("Difficulty box").GetComponent<engine::Dropdown>();
    ASSERT_NE(difficulty, nullptr);
    EXPECT_EQ(difficulty->options.at(2).text, "Difícil");

    EXPECT_EQ(locked.GetComponent<engine::Text>()->text, lockedEnglish) << "hidden texts wait";
    locked.SetActive(true);
    EXPECT_EQ(locked.GetComponent<engine::Text>()->text, locked.GetComponent<TranslateText>()->textPortuguse);

    LanguageDropdown().SetValue(0);
    EXPECT_EQ(engine::Prefs::GetInt("lang", -1), 0);
    ExpectEveryShownText(Language::ENGLISH);
    EXPECT_EQ(difficulty->options.at(2).text, "Hard");
}

TEST_F(LanguageTest, TheDifficultyWordsFollowTheLanguage) {
    GameVariables::lang = Language::PORTUGUESE;
    EXPECT_EQ(
        LanguageSettings::GetEasyString() + LanguageSettings::GetMediunString() + LanguageSettings::GetHardString(),
        "FácilMédioDifícil");
    GameVariables::lang = Language::ENGLISH;
    EXPECT_EQ(
        LanguageSettings::GetEasyString() + LanguageSettings::GetMediunString() + LanguageSettings::GetHardString(),
        "EasyMediumHard");
}

// A text that has a word (two letters in a row) when its scene is built is a fixed
// text: data such as a song's name is filled in later, and a count like "x1" is a
// number. A fixed text must carry both versions. So must a dropdown's worded options,
// which its caption shows.
TEST_F(LanguageTest, EveryFixedTextOfEverySceneHasBothVersions) {
    rig.AddSong("a", runtest::MakeChart(12));
    rig.Start();
    GameVariables::songToLoad = SongRegistry::Songs().front();
    const std::map<std::string, void (*)(engine::Scene&)> builders = {{"MainMenu", BuildMainMenu},
                                                                      {"gameScene", BuildGameScene},
                                                                      {"LoadingScene", BuildLoadingScene},
                                                                      {kSkinSceneName, BuildSkinScene}};
    std::set<std::string> registered;
    for (const std::string& n : engine::SceneManager::RegisteredNames())
        if (n != "Empty") registered.insert(n);
    std::set<std::string> known;
    for (const auto& [n, build] : builders) known.insert(n);
    EXPECT_EQ(registered, known) << "a new scene joins this walk";

    const auto worded = [](const std::string& s) {
        // Bytes past ASCII are the accented letters.
        const auto letter = [](unsigned char ch) { return std::isalpha(ch) || ch >= 0x80; };
        for (size_t i = 1; i < s.size(); ++i)
            if (letter(static_cast<unsigned char>(s[i - 1])) && letter(static_cast<unsigned char>(s[i]))) return true;
        return false;
    };
    for (const auto& [name, build] : builders) {
        engine::Scene scene(name);
        build(scene);
        std::set<const engine::Text*> captions;
        for (const auto& o : scene.objects())
            if (const engine::Dropdown* d = o->GetComponent<engine::Dropdown>()) captions.insert(d->captionText.get());
        int fixed = 0;
        for (const auto& o : scene.objects()) {
            const std::string where = name + ": \"" + o->name + "\"";
            if (const engine::Text* t = o->GetComponent<engine::Text>(); t && !captions.count(t) && worded(t->text)) {
                ++fixed;
                const TranslateText* tr = o->GetComponent<TranslateText>();
                if (!tr) {
                    ADD_FAILURE() << where << " shows \"" << t->text << "\" without a Portuguese version";
                    continue;
                }
                EXPECT_FALSE(tr->textEnglish.empty() || tr->textPortuguse.empty()) << where;
                EXPECT_EQ(t->text, tr->textEnglish) << where;
            }
            if (const engine::Dropdown* d = o->GetComponent<engine::Dropdown>()) {
                bool anyWorded = false;
                for (const auto& option : d->options) anyWorded |= worded(option.text);
                const TranslateOptions* tr = o->GetComponent<TranslateOptions>();
                if (anyWorded) {
                    EXPECT_TRUE(tr && tr->options.size() == d->options.size())
                        << where << "'s options have no Portuguese version";
                }
            }
        }
        EXPECT_GT(fixed, 0) << name;
    }
}

}  // namespace
