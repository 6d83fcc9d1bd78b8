// Ball skins: applying a skin to the shared ball and trail materials, storing and
// restoring it with its mirrored state in every scene, mirroring a strip, the mirror
// button's availability, the preview ball's wrap, and the skin list the game ships.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "engine/core/Core.h"
#include "engine/ui/Graphic.h"
#include "game/cosmetics/CostumizeController.h"
#include "game/cosmetics/SkinList.h"

using namespace engine;

namespace {

// Drives CostumizeController through scenes built in code and checks what reaches the shared
// materials, the stored preferences and the skin screen's widgets. The fixture holds the materials
// and three skins outside the scene, so Load() can run repeatedly and a new controller meets the
// state the previous one left. Load() registers a builder, loads the scene and runs one frame
// before anything is asserted. The tests at the end do without the fixture and check how SkinList
// reads the shipped list and a faulty text.
std::shared_ptr<Texture> Strip(std::vector<Color> columns) {
    auto t = std::make_shared<Texture>(static_cast<int>(columns.size()), 1);
    for (int x = 0; x < t->width(); ++x) t->SetPixel(x, 0, columns[x]);
    return t;
}

const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1};

class SkinTest : public ::testing::Test {
protected:
    std::shared_ptr<Material> ballMat = std::make_shared<Material>("ball");
    std::shared_ptr<Material> trailMat = std::make_shared<Material>("trail");
    std::vector<std::shared_ptr<CostumizableSphere>> list;
    CostumizeController* controller = nullptr;
    Object* preview = nullptr;
    Object* mirror = nullptr;

    void SetUp() override {
        App::ResetForTests();
        Prefs::OpenInMemory();
        // With nothing stored, a test that sets no sphereStyle sees a first start.
        Prefs::DeleteAll();
        auto plain = std::make_shared<CostumizableSphere>();
        plain->nameSphere = "plain";
        plain->color = {0.2f, 0.3f, 0.4f, 1};
        auto striped = std::make_shared<CostumizableSphere>();
        striped->nameSphere = "striped";
        striped->trailTexture = Strip({kRed, kGreen, kBlue});
        auto fixed = std::make_shared<CostumizableSphere>();
        fixed->nameSphere = "fixed";
        // The only skin that refuses mirroring, used to see the mirror button switched off.
        fixed->canInvert = false;
        list = {plain, striped, fixed};
    }
    void TearDown() override { App::ResetForTests(); }

    // A scene with a skin controller; `screen` adds the skin screen's buttons, mirror
    // button and preview ball.
    void Load(bool screen = false) {
        // The counter outlives each fixture, so every Load() in the process registers its builder
        // under a new name: skins1, skins2 and so on.
        static int n = 0;
        const std::string name = "skins" + std::to_string(++n);
        SceneManager::Register(name, [this, screen](Scene& s) {
            Object& o = s.CreateObject("Skins");
            // Points at the controller of the latest scene; a pointer kept from an earlier Load()
            // must not be used.
            controller = &o.AddComponent<CostumizeController>();
            controller->playerMat = ballMat;
            controller->trailMat = trailMat;
            controller->allSpheres = list;
            if (!screen) return;
            preview = &s.CreateObject("Preview ball");
            controller->player = preview;
            mirror = &s.CreateObject("Mirror");
            controller->invertButton = &mirror->AddComponent<Button>();
            controller->buttonParent = &s.CreateObject("Buttons");
            controller->buttonPrefeb = {"Skin button", [](Object& b) {
                                            // The image starts disabled so that the test can see
                                            // the skin button switch it on.
                                            b.AddComponent<Image>().SetEnabled(false);
                                            b.AddComponent<CosmeticButton>();
                                        }};
        });
        SceneManager::LoadScene(name);
        SceneManager::ProcessEndOfFrame();
        App::Frame(1.0f / 60);
    }
};

TEST_F(SkinTest, FirstStartWearsAndStoresTheFirstSkinAPlainOneOnBallAndTrail) {
    Load();
    EXPECT_EQ(Prefs::GetString("sphereStyle"), "plain");
    EXPECT_EQ(ballMat->color().b, 0.4f);
    EXPECT_EQ(trailMat->color().b, 0.4f);
    // A plain skin has no strip, so the trail is coloured by the material's colour alone.
    EXPECT_FALSE(trailMat->mainTexture());
}

TEST_F(SkinTest, MirroringAStripReversesItOnceAndMovesTheBallColour) {
    Load();
    auto striped = list[1];
    controller->SetSphere(striped);
    EXPECT_EQ(ballMat->color(), kBlue) << "column 2 of the strip";
    EXPECT_EQ(trailMat->mainTexture(), striped->trailTexture);
    // White leaves the strip's own colours unchanged when the material colour is multiplied in.
    EXPECT_EQ(trailMat->color(), Color::White());

    controller->InverterCores();
    ASSERT_TRUE(striped->trailTextureFlipped);
    // The address is kept to tell, after two more flips, whether the same texture object is still
    // in use.
    const Texture* copy = striped->trailTextureFlipped.get();
    // Column x moves to width - 1 - x, so with three columns 0 becomes 2. The ball takes its
    // colour from column 2, which is why it turns from blue to red.
    EXPECT_EQ(copy->GetPixel(2, 0), kRed) << "column 0 went to column 2";
    EXPECT_EQ(ballMat->color(), kRed) << "the colour that was at column 0";
    EXPECT_EQ(trailMat->mainTexture().get(), copy);
    EXPECT_EQ(Prefs::GetInt("colorInverted"), 1);

    controller->InverterCores();
    EXPECT_EQ(trailMat->mainTexture(), striped->trailTexture);
    EXPECT_EQ(Prefs::GetInt("colorInverted"), 0);
    controller->InverterCores();
    EXPECT_EQ(striped->trailTextureFlipped.get(), copy) << "the mirrored copy is built once";
}

TEST_F(SkinTest, TheStoredSkinAndMirrorComeBackInEveryScene) {
    // Stored before Load(), because the controller picks the skin up while the scene starts.
    Prefs::SetString("sphereStyle", "striped");
    Prefs::SetInt("colorInverted", 1);
    // Skin definitions outlive scenes: restoring twice must not undo the mirror.
    for (int scene = 1; scene <= 3; ++scene) {
        Load();
        EXPECT_EQ(controller->selectedSphere, list[1]) << "scene " << scene;
        // A restore that toggled the flag instead of setting it would pass in scene 1 and fail in
        // scene 2, where the same skin object is already inverted.
        EXPECT_TRUE(list[1]->inverted) << "scene " << scene;
        EXPECT_EQ(ballMat->color(), kRed) << "scene " << scene;
        EXPECT_EQ(Prefs::GetInt("colorInverted"), 1) << "scene " << scene;
        ASSERT_TRUE(list[1]->trailTextureFlipped);
    }
}

TEST_F(SkinTest, AStoredSkinThatIsNoLongerListedFallsBackToTheFirstWithOneWarning) {
    Prefs::SetString("sphereStyle", "gone");
    // Capturing starts before Load(), since the warning is raised while the scene starts.
    LogCapture log;
    Load();
    EXPECT_EQ(controller->selectedSphere, list[0]);
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    // The fallback is stored too, so the next start finds a listed name.
    EXPECT_EQ(Prefs::GetString("sphereStyle"), "plain");
}

TEST_F(SkinTest, TheSkinScreenButtonsMirrorButtonAndPreviewBall) {
    Prefs::SetString("sphereStyle", "fixed");
    Load(/*screen=*/true);
    App::Frame(1.0f / 60);  // the buttons' first frame
    auto buttons = SceneManager::ActiveScene()->FindObjectsOfType<CosmeticButton>();
    // There is one button per skin in list order, and the indexes below depend on it: 0 is plain,
    // 1 striped, 2 fixed.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->gameObject().name, "btn sphere plain");
    EXPECT_EQ(buttons[0]->GetComponent<Image>()->color.b, 0.4f);
    EXPECT_EQ(buttons[1]->GetComponent<Image>()->sprite.texture, list[1]->trailTexture);
    EXPECT_TRUE(buttons[2]->GetComponent<Image>()->enabled());

    auto* mirrorButton = mirror->GetComponent<Button>();
    EXPECT_FALSE(mirrorButton->interactable) << "the stored skin cannot be mirrored";
    // Choosing a skin through its button has to do everything a restore does: store the name and
    // refresh the mirror button for the new skin.
    buttons[1]->ChangeSphere();
    EXPECT_TRUE(mirrorButton->interactable);
    EXPECT_EQ(Prefs::GetString("sphereStyle"), "striped");

    struct Case {
        float x, after;
    };
    // The limit itself is still allowed: 5000 stays, and the first value above it goes to 0, not
    // to the remainder 0.01. Floats near 5000 are about 0.0005 apart, so 5000.01f really is a
    // different number.
    for (Case c : {Case{5000.0f, 5000.0f}, Case{5000.01f, 0.0f}}) {
        preview->transform().SetPosition({c.x, 1, 2});
        App::Frame(1.0f / 60);
        EXPECT_EQ(preview->transform().position().x, c.after) << "from " << c.x;
        EXPECT_EQ(preview->transform().position().z, 2.0f);
    }
}

TEST(SkinListTest, TheShippedListHasTwelveSkinsOrMoreEachUniqueAndReadable) {
    // Stops the test here when the variable is unset, before the null pointer could reach
    // SetRoot().
    ASSERT_NE(std::getenv("VELMORA_ASSETS"), nullptr);
    Assets::SetRoot(std::getenv("VELMORA_ASSETS"));
    Assets::Clear();
    LogCapture log;
    auto list = SkinList::Shared();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    ASSERT_GE(list->skins.size(), 12u);
    std::set<std::string> names;
    int strips = 0;
    for (auto& s : list->skins) {
        names.insert(s->nameSphere);
        if (s->trailTexture) {
            ++strips;
            EXPECT_FALSE(s->trailTexture->isPlaceholder) << s->nameSphere;
            // The listed colour follows the same column 2 rule as the ball, so a strip skin's
            // button and ball agree.
            EXPECT_EQ(s->color, s->trailTexture->GetPixel(2, 0)) << s->nameSphere;
        }
    }
    // The set drops duplicates, so equal sizes mean unique names. The name is what sphereStyle
    // stores, and two skins sharing one could not be told apart on restore.
    EXPECT_EQ(names.size(), list->skins.size());
    EXPECT_GT(strips, 0);
    EXPECT_TRUE(list->skins.front()->nameSphere.starts_with("RGBA("));
    Assets::Clear();
}

TEST(SkinListTest, BadLinesAreNamedAndAMissingStripShowsThePlaceholder) {
    LogCapture log;
    auto list = SkinList::Parse("plain #FF0000\nplain red\nstrip ../x.png\nstrip missing.png fixed\nplain #FF0000\n",
                                "skins.txt", "/nonexistent");
    ASSERT_EQ(list->skins.size(), 2u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "skins.txt:2"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "skins.txt:3"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "skins.txt:5"));
    EXPECT_TRUE(list->skins[1]->trailTexture->isPlaceholder);
    EXPECT_FALSE(list->skins[1]->canInvert);
    // A plain skin is named after its colour with three decimals: FF is 255 / 255 = 1.000.
    EXPECT_EQ(list->skins[0]->nameSphere, "RGBA(1.000, 0.000, 0.000, 1.000)");
}

}  // namespace
