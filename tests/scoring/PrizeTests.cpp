// Prize messages and their word lists: the language switch, the one-word list, the
// shipped praise words, and two group prizes in a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/Core.h"
#include "engine/render/Animator.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/cosmetics/ChangeSkybox.h"
#include "game/scoring/PointsMenssage.h"
#include "game/ui/ChangeText.h"
#include "game/ui/RandomText.h"
#include "game/values/GameVariables.h"

using namespace engine;

namespace {

bool Holds(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Checks random word and sky picks. The fixed seed makes the draws the same on each run, and the
// language is put back to English afterwards because it is a static that some tests switch.
class PrizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        App::ResetForTests();
        Random::Seed(11);
        GameVariables::lang = GameVariables::Language::ENGLISH;
    }
    void TearDown() override {
        App::ResetForTests();
        GameVariables::lang = GameVariables::Language::ENGLISH;
    }
};

}  // namespace

TEST_F(PrizeTest, PicksFollowTheLanguageAtTheMomentOfThePick) {
    auto words = RandomText::Parse("[english]\nGreat!\nNice!\n[portuguese]\nÓtimo!\n", "words");
    SceneManager::Register("t", [](Scene& s) {
        Object& o = s.CreateObject("Text mensagem p jogador - EVENT");
        // ChangeText writes into the Text it is pointed at, here one on the same object.
        o.AddComponent<ChangeText>().txt = &o.AddComponent<Text>();
    });
    SceneManager::LoadScene("t");
    SceneManager::ProcessEndOfFrame();
    ChangeText& ct = *SceneManager::ActiveScene()->FindObjectOfType<ChangeText>();

    // Ten picks, as a single random one could match by luck.
    for (int i = 0; i < 10; ++i) {
        ct.SetRandomText(words);
        EXPECT_TRUE(Holds(words->palavrasEnglish, ct.txt->text)) << ct.txt->text;
    }
    // The word list is not parsed again: the same object must answer in the new language on its
    // next pick.
    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    ct.SetRandomText(words);
    EXPECT_EQ(ct.txt->text, "Ótimo!");  // a one-word list always gives that word
}

TEST_F(PrizeTest, EmptyListGivesNothingAndSaysWhichList) {
    auto words = RandomText::Parse("[english]\nGreat!\n", "only-english");
    // The error for an empty list is expected to carry this name, so it is given explicitly.
    words->name = "only-english";
    GameVariables::lang = GameVariables::Language::PORTUGUESE;
    LogCapture log;
    EXPECT_EQ(words->GetRandomPalavra(), "");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "only-english"));

    // Drops the earlier message, so the checks below see the parser's errors alone.
    log.Clear();
    RandomText::Parse("stray\n[klingon]\nQapla'\n", "w.txt");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "w.txt:1"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "w.txt:2"));
}

TEST_F(PrizeTest, ShippedPraiseWordsLoadOnceForBothLanguages) {
    if (const char* root = std::getenv("VELMORA_ASSETS")) Assets::SetRoot(root);
    // Emptied first so the words are loaded afresh and any parse error is logged while the capture
    // is active.
    Assets::Clear();
    LogCapture log;
    auto words = RandomText::Load("goodWords");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_FALSE(words->palavrasEnglish.empty());
    EXPECT_FALSE(words->palavrasPortguese.empty());
    // Comparing shared pointers tests identity: the second Load must return the same object, not
    // an equal copy.
    EXPECT_EQ(RandomText::Load("goodWords"), words);  // the same shared list everywhere
    Assets::Clear();
}

TEST_F(PrizeTest, EachGroupPrizeShowsTheMessageWithANewWordAndSky) {
    auto words = RandomText::Parse("[english]\nA\nB\nC\nD\nE\nF\nG\nH\n", "w");
    // A plain grey sky of brightness v. A lerp time of 0 makes the change immediate, so the colour
    // read two frames later is a theme's own and not a blend.
    auto theme = [](float v) {
        auto t = std::make_shared<ScriptableSkybox>();
        t->UpColor = t->downColor = Color(v, v, v, 1);
        t->changeColorLerpTime = 0;
        return t;
    };
    auto list = std::make_shared<RandomSkybox>();
    // Eight different greys from 0.125 to 1, so each theme can be told apart by its red channel.
    for (int i = 1; i <= 8; ++i) list->skyboxes.push_back(theme(i / 8.0f));

    SceneManager::Register("prize", [&](Scene& s) {
        Object& gc = s.CreateObject("Game Controller");
        Object& skyObj = s.CreateObject("Sky");
        auto& sky = skyObj.AddComponent<SkyGradient>();
        auto& changer = gc.AddComponent<ChangeSkybox>();
        changer.sky = sky;
        // Both lists are the same object, so the light or dark choice does not affect the colours
        // expected.
        changer.randomListLight = list;
        changer.randomListDark = list;
        changer.SetList(ChangeSkybox::LISTS::DARK);

        Object& panel = s.CreateObject("mensagem p jogador - EVENT");
        auto& anim = panel.AddComponent<Animator>();
        anim.AddClip("show", clips::PanelShow());
        Object& textObj = s.CreateObject("Text mensagem p jogador - EVENT", &panel.transform());
        auto& ct = textObj.AddComponent<ChangeText>();
        ct.txt = &textObj.AddComponent<Text>();
        auto& pm = panel.AddComponent<PointsMenssage>();
        pm.mensagemAnimator = anim;
        pm.text = ct;
        pm.sky = changer;
        pm.goodWords = words;
    });
    SceneManager::LoadScene("prize");
    SceneManager::ProcessEndOfFrame();
    Scene& s = *SceneManager::ActiveScene();
    App::Frame(1.0f / 60);
    auto& pm = *s.FindObjectOfType<PointsMenssage>();
    auto& sky = *s.FindObjectOfType<SkyGradient>();

    std::vector<std::string> shownWords;
    std::vector<float> shownSkies;
    // Each round shows the prize, samples it after two short frames, then lets half a second pass.
    // A clip that was not restarted would be well beyond 0.1 s at the next sample, against about
    // 0.03 s for a fresh one.
    for (int i = 0; i < 6; ++i) {
        pm.Show();
        App::Frame(1.0f / 60);
        App::Frame(1.0f / 60);
        EXPECT_TRUE(pm.mensagemAnimator->isPlaying());
        EXPECT_EQ(pm.mensagemAnimator->currentClip(), "show");
        EXPECT_LT(pm.mensagemAnimator->playTime(), 0.1f);  // restarted, not carried on
        shownWords.push_back(pm.text->txt->text);
        shownSkies.push_back(sky.color1.r);
        App::Frame(0.5f);
    }
    for (auto& w : shownWords) EXPECT_TRUE(Holds(words->palavrasEnglish, w));
    for (float v : shownSkies) EXPECT_GT(v, 0.0f);  // a theme of the list, not the white default
    // Drawn anew on every Show: a word or sky fixed at the first draw would repeat.
    auto distinct = [](auto v) {
        std::sort(v.begin(), v.end());
        return std::unique(v.begin(), v.end()) - v.begin();
    };
    // More than one is enough: six independent draws from eight entries may repeat some of them.
    EXPECT_GT(distinct(shownWords), 1);
    EXPECT_GT(distinct(shownSkies), 1);
}
