// The spawner's placing half and the note object, in the game scene as authored: the
// placement formula (and its endless speeds), what is placed in which frame, group
// ends, the end of the song, and a note's layer, miss test and group prize.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "RunTestKit.h"
#include "engine/physics/Physics.h"
#include "engine/render/Animator.h"
#include "engine/render/MeshRenderer.h"
#include "game/audio/MyMusicController.h"
#include "game/cosmetics/MeshList.h"
#include "game/player/CharacetMoviment.h"
#include "game/track/MyNote.h"
#include "game/track/SpawnNotes.h"

using engine::Object;
using runtest::RunRig;

namespace {

TEST(Placement, ListedExampleAndEverySpeedMeetsTheBallInTime) {
    // Clock 10, look-ahead 3, lead 0.4, speed 1, ball speed 24, ball at 100: a note of 13 s.
    EXPECT_FLOAT_EQ(SpawnNotes::PlacementX(100, 24, 3, 0.4f, 1, 13.0f - (10.0f + 3.0f)), 181.6f);

    // At speed 1 the arithmetic is the listed formula's, bit for bit (its spacing factor is 1).
    for (float b : {-20.0f, 0.0f, 1234.5f})
        for (float d : {0.0f, -0.004f, -0.0166f})
            for (float o : {0.0f, 0.4f}) {
                const float listed = b + (((3.0f + o * 1.0f) + 1.0f * d) * 15.0f) * 1.0f;
                EXPECT_EQ(SpawnNotes::PlacementX(b, 15, 3, o, 1, d), listed) << b << " " << d << " " << o;
            }

    // At every endless speed the ball, at its own speed in real time, reaches the item
    // when the clock (running `s` times as fast) reaches the item's time.
    for (float s : {1.1f, 1.3f, 1.5f, 2.0f, 2.1f, 2.5f})
        for (float d : {0.0f, -0.03f}) {
            const float x = SpawnNotes::PlacementX(500, 15, 3, 0, s, d);
            EXPECT_NEAR((x - 500) / 15, (3 + d) / s, 1e-5) << "speed " << s;
        }
}

class SpawnerTest : public ::testing::Test {
protected:
    RunRig rig{"spawner"};
    std::shared_ptr<SongInfo> song;
    void SetUp() override {
        runtest::TestChart c;
        c.notes = {{90, runtest::PitchOfLayer(2)}};
        c.noteCount = 1;
        c.lastNoteSeconds = 90;
        song = rig.AddSong("spawn", c);
        rig.Start();
    }
    // Cached chart lists (the definition's own), so times are exact.
    void Cache(std::vector<float> notes, std::vector<int> layers, std::vector<float> obstacles = {},
               std::vector<int> obstacleLayers = {}, std::vector<int> groups = {}) {
        song->isNotesOk = true;
        song->totalNotesHard = static_cast<int>(notes.size());
        song->noteTimesHard = std::move(notes);
        song->notesLayersHard = std::move(layers);
        song->obstaculeTimesHard = std::move(obstacles);
        song->obstaculesLayersHard = std::move(obstacleLayers);
        song->groupHard = std::move(groups);
    }
    SpawnNotes& Spawner() { return *engine::SceneManager::ActiveScene()->FindObjectOfType<SpawnNotes>(); }
    std::vector<MyNote*> Notes() {
        std::vector<MyNote*> out;
        for (auto* t : Spawner().transform().children())
            if (auto* n = t->gameObject().GetComponent<MyNote>(); n && !t->gameObject().IsBeingRemoved())
                out.push_back(n);
        return out;
    }
    std::vector<Object*> Obstacles() {
        std::vector<Object*> out;
        for (auto* t : Spawner().transform().children())
            if (t->gameObject().CompareTag("Obstacule")) out.push_back(&t->gameObject());
        return out;
    }
    // Steps until `done` holds, at most `limit` frames; returns the frames taken.
    template <class F>
    int StepUntil(F done, int limit = 3000) {
        int n = 0;
        while (!done() && n < limit) {
            RunRig::Step();
            ++n;
        }
        return n;
    }
};

TEST_F(SpawnerTest, DueNotesComeOnePerFrameAndEqualObstaclesTogether) {
    Cache({20, 20, 20, 60}, {1, 1, 1, 1}, {30, 30, 30, 30.5f}, {1, 2, 3, 1});
    rig.Load(song);
    MyMusicController& music = *Spawner().music;
    StepUntil([&] { return music.GetTime() > 0; });
    music.SetMusicTime(28000);  // both obstacle times are due in the next frame
    RunRig::Step();
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Obstacles().size(), 3u);
    const float x0 = Obstacles()[0]->transform().position().x;
    for (Object* o : Obstacles()) EXPECT_EQ(o->transform().position().x, x0);
    EXPECT_EQ(Obstacles()[2]->transform().position().z, GameVariables::thirdLayer);
    RunRig::Step();
    EXPECT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Obstacles().size(), 4u);
    RunRig::Step();
    EXPECT_EQ(Notes().size(), 3u);
    // Each in its own frame, with that frame's clock and ball: the same time, the same place.
    EXPECT_NEAR(Notes()[0]->transform().position().x, Notes()[2]->transform().position().x, 0.02f);
}

TEST_F(SpawnerTest, ANoteRightAtTheLookAheadIsPlacedAnObstacleNotYet) {
    Cache({120}, {2}, {120}, {2});  // due only when the hook below says so
    GameController& gc = rig.Load(song);
    MyMusicController& music = *gc.myMusic;
    StepUntil([&] { return music.GetTime() > 1; });
    // After the clock is read this frame and before the spawner runs, both times are put
    // exactly at the clock plus the look-ahead.
    int hook = engine::App::AddHook(engine::FramePhase::Input, [&] {
        const float due = music.GetTime() + Spawner().tempoDePrevisao;
        song->noteTimesHard[0] = due;
        song->obstaculeTimesHard[0] = due;
    });
    RunRig::Step();
    engine::App::RemoveHook(hook);
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Obstacles().size(), 0u);
    RunRig::Step();
    EXPECT_EQ(Obstacles().size(), 1u);
}

TEST_F(SpawnerTest, WithoutObstaclesOnlyNotesArePlaced) {
    Cache({8, 9}, {2, 2}, {8.5f, 9.5f}, {1, 3});
    GameVariables::useObstacules = false;
    rig.Load(song);
    StepUntil([&] { return Spawner()._qualNotaEsta == 2; });
    RunRig::Step(120);
    EXPECT_EQ(Spawner()._qualNotaEsta, 2);
    EXPECT_EQ(Spawner()._qualObstaculoEsta, 0);
    EXPECT_TRUE(Obstacles().empty());
}

TEST_F(SpawnerTest, GroupEndsMarkTheirLastNotesAndAnUnmatchedMarkerStaysForGood) {
    struct Case {
        std::vector<int> markers;
        std::vector<bool> last;
    };
    for (const Case& c : {Case{{3, 5}, {false, false, true, false, true, false}},
                          Case{{0, 3}, {false, false, false, false, false, false}}}) {
        Cache({7, 7.25f, 7.5f, 7.75f, 8, 8.25f}, {1, 1, 1, 1, 1, 1}, {}, {}, c.markers);
        rig.Load(song);
        StepUntil([&] { return Spawner()._qualNotaEsta == 6; });
        std::vector<bool> last;
        for (MyNote* n : Notes()) last.push_back(n->isTheLastOne);
        EXPECT_EQ(last, c.last) << "first marker " << c.markers[0];
    }
}

TEST_F(SpawnerTest, TheLastPlacedNoteEndsTheSongFourSecondsLater) {
    std::vector<float> times;
    for (int i = 0; i < 100; ++i) times.push_back(7 + 0.05f * static_cast<float>(i));
    Cache(times, std::vector<int>(100, 3));
    GameController& gc = rig.Load(song);
    engine::LogCapture log;
    StepUntil([&] { return Spawner()._qualNotaEsta == 100; });
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "instantiate end game"));
    const int frames = StepUntil([&] { return gc.gameOver->gameObject().activeSelf(); });
    EXPECT_NEAR(frames, 240, 1);
    EXPECT_EQ(gc.state, GameController::GAME_STATE::GAME_OVER);
    EXPECT_GT(gc.percentage, 0.0f);
}

TEST_F(SpawnerTest, AnEndlessRepeatKeepsTheListedFactorAndPlacesForItsSpeed) {
    Cache({9}, {2});
    GameVariables::songRepeat = 1;
    rig.Load(song);
    RunRig::Step();
    EXPECT_EQ(GameVariables::songSpeed, 1.1f);
    EXPECT_EQ(Spawner()._speedAux, 0.92f);
    EXPECT_FLOAT_EQ(Spawner()._playerSpeed, 15.0f);  // the stored 12.5, times 1.2 at the run start
}

// ---- the note -------------------------------------------------------------------------

class NoteTest : public SpawnerTest {
protected:
    GameController* gc = nullptr;
    Object* ball = nullptr;
    void SetUp() override {
        SpawnerTest::SetUp();
        Cache({120}, {2});  // a note far ahead, within the music, that keeps the run going
        gc = &rig.Load(song);
        RunRig::Step();
        ball = engine::SceneManager::ActiveScene()->Find("Player");
    }
    MyNote& Place(float x, int layer, bool last = false) {
        Object* o = engine::SceneManager::ActiveScene()->Instantiate(Spawner().myNotePrefeb, {x, -6, 0},
                                                                     engine::Quat::Identity(), &Spawner().transform());
        MyNote& n = *o->GetComponent<MyNote>();
        n.SetProps(ball, gc, &Spawner(), layer);
        n.isTheLastOne = last;
        return n;
    }
    engine::Animator& Anim(const char* object) {
        return *engine::SceneManager::ActiveScene()->Find(object)->GetComponent<engine::Animator>();
    }
};

TEST_F(NoteTest, LayerGivesPlaceAndMaterial) {
    auto* vars = gc->GetComponent<GameVariables>();
    struct Case {
        int layer;
        float z;
        std::shared_ptr<engine::Material> material;
    };
    auto shape = [](MyNote& n) { return n.gameObject().GetComponentInChildren<engine::MeshRenderer>(true); };
    const auto fallback = shape(Place(0, 2))->sharedMaterial;
    for (const Case& c :
         {Case{3, -2.5f, vars->rightLaneMat}, Case{1, 2.5f, vars->leftLaneMat}, Case{4, 0.0f, fallback}}) {
        MyNote& n = Place(300, c.layer);
        EXPECT_EQ(n.transform().position().z, c.z) << "layer " << c.layer;
        EXPECT_EQ(n.transform().position().y, -6.0f);
        EXPECT_EQ(shape(n)->sharedMaterial, c.material) << "layer " << c.layer;
    }
}

TEST_F(NoteTest, EachNoteTakesAShapeOfTheListAndEveryShapeComesUp) {
    auto* vars = gc->GetComponent<GameVariables>();
    ASSERT_TRUE(vars->NotesMeshs);
    const auto& shapes = vars->NotesMeshs->meshes;
    ASSERT_EQ(shapes.size(), 5u);
    std::set<engine::Mesh*> seen;
    for (int i = 0; i < 200; ++i) {
        auto* r = Place(300, 1 + i % 3).gameObject().GetComponentInChildren<engine::MeshRenderer>(true);
        ASSERT_NE(std::find(shapes.begin(), shapes.end(), r->mesh), shapes.end());
        seen.insert(r->mesh.get());
    }
    EXPECT_EQ(seen.size(), shapes.size()) << "the last shape of the list included";
    // A list of one shape gives every note that shape.
    vars->NotesMeshs = std::make_shared<MeshList>();
    vars->NotesMeshs->meshes = {shapes.back()};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Place(300, 2).gameObject().GetComponentInChildren<engine::MeshRenderer>(true)->mesh,
                  vars->NotesMeshs->meshes.front());
}

TEST_F(NoteTest, APassedNoteCostsTheStreakOnceAndLeavesTwoSecondsLater) {
    // The ball is held still at x 50 with an x scale of 1: its centre minus half its
    // scale is 49.5.
    ball->GetComponent<CharacetMoviment>()->SetSpeedX(0);
    ball->transform().SetPosition({50, GameVariables::playerY, 2.5f});
    ball->transform().SetLocalScale({1, 1, 1});
    RunRig::Step();
    MyNote& ahead = Place(49.6f, 3);
    MyNote& behind = Place(49.4f, 3);
    engine::Ref<Object> behindObj = &behind.gameObject();
    gc->streak = 6;
    int lost = 0;
    gc->onLostStreak.AddListener([&] { ++lost; });
    RunRig::Step();
    EXPECT_TRUE(behind._destroyed);
    EXPECT_FALSE(ahead._destroyed);
    gc->streak = 6;
    RunRig::Step(60);
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(behindObj);
    RunRig::Step(61);
    EXPECT_FALSE(behindObj);
    EXPECT_FALSE(ahead._destroyed);
}

TEST_F(NoteTest, GroupPrizeNeedsTheWholeGroupAndAMissedLastNoteRearmsIt) {
    engine::Collider& ballCollider = *ball->GetComponent<engine::Collider>();
    engine::Animator& camera = Anim("Main Camera");
    engine::Animator& prize = Anim("mensagem p jogador - EVENT");
    SpawnNotes& spawner = Spawner();
    struct Case {
        const char* what;
        bool groupWhole;
        bool prized;
    };
    for (Case c : {Case{"whole group", true, true}, Case{"after a missed note", false, false}}) {
        camera.Stop();
        prize.Stop();
        spawner.ShowGroupPrize = c.groupWhole;
        const int caught = gc->notesCatch;
        Place(ball->transform().position().x + 40, 2, true).OnTriggerEnter(ballCollider);
        RunRig::Step();
        EXPECT_EQ(gc->notesCatch, caught + 1) << c.what;
        EXPECT_EQ(camera.currentClip(), "zoom") << c.what;
        EXPECT_EQ(prize.isPlaying() && prize.currentClip() == "show", c.prized) << c.what;
        EXPECT_TRUE(spawner.ShowGroupPrize) << c.what;  // the next group starts whole
    }
    // A missed note inside a group clears the flag; a missed last note sets it again.
    for (bool last : {false, true}) {
        Place(ball->transform().position().x - ball->transform().lossyScale().x, 1, last);  // well passed
        RunRig::Step();
        EXPECT_EQ(spawner.ShowGroupPrize, last);
    }
}

}  // namespace
