/*
 * Drives a small scene frame by frame and checks two things: where bodies end up, and which
 * callbacks each object's components hear. The fixture builds one empty scene, Ball and Box fill
 * it, Run advances it, and a Recorder on each of those objects keeps the calls as text for
 * comparison. Expected positions come from speed times frames, so 6 units a second over the
 * default 1/60 s step is 0.1 unit a frame. The last test needs no scene and hands bare shapes
 * straight to the overlap routine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// Writes what it hears as "enter:Other", "begin:Other", "end:Other".
struct Recorder : Component {
    // Kept in order of arrival, so comparing the whole vector also proves that nothing extra was
    // heard and that begin came before end.
    std::vector<std::string> heard;
    Vec3 lastNormal;
    // Null before the first begin as well as after touching something static, so a null check
    // means something only once heard shows a begin.
    RigidBody* lastOtherBody = nullptr;
    void OnTriggerEnter(Collider& other) override { heard.push_back("enter:" + other.gameObject().name); }
    void OnContactBegin(const Contact& c) override {
        heard.push_back("begin:" + c.gameObject().name);
        lastNormal = c.normal;
        lastOtherBody = c.rigidbody;
    }
    void OnContactEnd(const Contact& c) override { heard.push_back("end:" + c.gameObject().name); }
    // Matches the whole text, other object's name included: "enter:Ball" does not count
    // "enter:Ball2".
    int Count(const std::string& what) const {
        int n = 0;
        for (auto& h : heard) n += h == what;
        return n;
    }
};

// Some tests call SetUp again midway to start over in a fresh scene; they then make new objects
// and use none from before the call.
class PhysicsTest : public ::testing::Test {
protected:
    // The scene has to be registered before it is loaded, and ProcessEndOfFrame carries the load
    // out. scene() dereferences the active scene unchecked, so nothing may be created before these
    // steps are through.
    void SetUp() override {
        App::ResetForTests();
        SceneManager::Register("test", [](Scene&) {});
        SceneManager::LoadScene("test");
        SceneManager::ProcessEndOfFrame();
    }
    void TearDown() override { App::ResetForTests(); }

    Scene& scene() { return *SceneManager::ActiveScene(); }

    // A body of radius 0.5 with its collider and Recorder on the same object. Gravity is left
    // alone here; the one test that needs it switches it on itself.
    Object& Ball(Vec3 at, Vec3 velocity, bool kinematic = false) {
        Object& o = scene().CreateObject("Ball");
        o.tag = "Player";
        o.transform().SetPosition(at);
        auto& body = o.AddComponent<RigidBody>();
        body.velocity = velocity;
        body.isKinematic = kinematic;
        o.AddComponent<SphereCollider>().radius = 0.5f;
        o.AddComponent<Recorder>();
        return o;
    }
    // Has no RigidBody, so it is static. The size is full edge length: a size of 1 at x 3 spans
    // 2.5 to 3.5, and a ball first touches it with its centre at x 2.
    Object& Box(const std::string& name, Vec3 at, Vec3 size, bool trigger) {
        Object& o = scene().CreateObject(name);
        o.transform().SetPosition(at);
        auto& c = o.AddComponent<BoxCollider>();
        c.size = size;
        c.isTrigger = trigger;
        o.AddComponent<Recorder>();
        return o;
    }
    void Run(int frames, float step = 1 / 60.f) {
        for (int i = 0; i < frames; ++i) App::Frame(step);
    }
    // Dereferences without a check, so the object must carry a Recorder, as those from Ball and
    // Box do.
    static Recorder& Heard(Object& o) { return *o.GetComponent<Recorder>(); }
};

// The ball overlaps the gate while its centre goes from x 2 to x 4, some 20 frames at 0.1 a frame,
// yet each side may hear a single enter.
TEST_F(PhysicsTest, TriggerEntersOncePerOverlapStartOnBothSides) {
    Object& ball = Ball({0, 0, 0}, {6, 0, 0});
    Object& gate = Box("Gate", {3, 0, 0}, {1, 1, 1}, true);
    Run(90);  // 9 units: through the gate and out
    EXPECT_EQ(Heard(gate).heard, std::vector<std::string>{"enter:Ball"});
    EXPECT_EQ(Heard(ball).heard, std::vector<std::string>{"enter:Gate"});
    EXPECT_GT(ball.transform().position().x, 8.9f);  // a trigger never blocks

    // Setting the position is a jump, not a sweep: the way from x 9 back to 0 crosses the gate,
    // and an enter on that way would make the total 3 instead of 2.
    ball.transform().SetPosition({0, 0, 0});  // a second pass is a second overlap start
    Run(90);
    EXPECT_EQ(Heard(gate).Count("enter:Ball"), 2);
}

TEST_F(PhysicsTest, TriggerNamesTheOtherCollidersObjectAndTag) {
    Ball({0, 0, 0}, {6, 0, 0});
    struct TagCheck : Component {
        int players = 0;
        void OnTriggerEnter(Collider& other) override { players += other.gameObject().CompareTag("Player"); }
    };
    Object& note = Box("Note", {2, 0, 0}, {1, 1, 1}, true);
    // Sits beside the Recorder that Box added; the callback reaches this component too.
    auto& check = note.AddComponent<TagCheck>();
    Run(60);
    EXPECT_EQ(check.players, 1);
}

TEST_F(PhysicsTest, SolidContactBlocksAndReportsBeginThenEnd) {
    Object& ball = Ball({0, 0, 0}, {6, 0, 0});
    Object& wall = Box("Wall", {3, 0, 0}, {1, 4, 4}, false);
    Run(60);
    // Stopped at the wall's face (x 2.5) less the radius, give or take the contact margin.
    EXPECT_NEAR(ball.transform().position().x, 2.0f, 0.02f);
    // The ball arrives after about 20 of the 60 frames and stays against the wall for the rest,
    // which must not add further begins.
    EXPECT_EQ(Heard(ball).heard, std::vector<std::string>{"begin:Wall"});
    EXPECT_EQ(Heard(wall).heard, std::vector<std::string>{"begin:Ball"});
    EXPECT_NEAR(Heard(ball).lastNormal.x, -1.0f, 1e-4f);  // from the wall towards the ball
    EXPECT_EQ(Heard(ball).lastOtherBody, nullptr);        // the wall is static
    EXPECT_EQ(Heard(wall).lastOtherBody, ball.GetComponent<RigidBody>());

    ball.GetComponent<RigidBody>()->velocity = {-6, 0, 0};
    Run(30);
    EXPECT_EQ(Heard(ball).heard, (std::vector<std::string>{"begin:Wall", "end:Wall"}));
    EXPECT_EQ(Heard(wall).heard, (std::vector<std::string>{"begin:Ball", "end:Ball"}));
}

TEST_F(PhysicsTest, NoTunnellingAt60UnitsPerSecond) {
    struct Case {
        const char* what;
        float step;
        float thickness;
        bool sphere;
    };
    // The long frame is the hardest case: the ball covers 15 units in it, so frames end at x 15
    // and 30, and the target around 10.3 is never overlapped at a frame's end. Only checking the
    // path between them finds it.
    const Case cases[] = {
        {"1-unit box, 60 Hz", 1 / 60.f, 1, false},
        {"1-unit sphere, 60 Hz", 1 / 60.f, 1, true},
        {"thin box, 60 Hz", 1 / 60.f, 0.05f, false},
        {"1-unit box, 30 Hz (2 units a frame)", 1 / 30.f, 1, false},
        {"1-unit box, one long 0.25 s frame", 0.25f, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own scene, or targets and balls of earlier cases would still stand
        // in the ball's way.
        SetUp();
        Object& ball = Ball({0, 0, 0}, {60, 0, 0});
        Object& target = scene().CreateObject("Target");
        target.transform().SetPosition({10.3f, 0, 0});
        if (c.sphere) {
            auto& s = target.AddComponent<SphereCollider>();
            // Thickness is the full width along the ball's path, hence halved for a radius but
            // used whole for a box's size.
            s.radius = c.thickness / 2;
            s.isTrigger = true;
        } else {
            auto& b = target.AddComponent<BoxCollider>();
            b.size = {c.thickness, 1, 1};
            b.isTrigger = true;
        }
        auto& heard = target.AddComponent<Recorder>();
        // Rounded up so that the run covers at least half a second whatever the step: two frames
        // of 0.25 s, or about 30 of 1/60 s.
        Run(static_cast<int>(std::ceil(0.5f / c.step)), c.step);  // 30 units: far past the target
        EXPECT_EQ(heard.Count("enter:Ball"), 1);
        EXPECT_GT(ball.transform().position().x, 20.0f);
    }
}

TEST_F(PhysicsTest, SolidWallHoldsAt60UnitsPerSecond) {
    Object& ball = Ball({0, 0, 0}, {60, 0, 0});
    // Only 0.2 thick, while the ball moves a whole unit a frame.
    Box("Spike", {10.3f, 0, 0}, {0.2f, 1, 1}, false);
    Run(30);
    EXPECT_LT(ball.transform().position().x, 10.3f);
    EXPECT_EQ(Heard(ball).Count("begin:Spike"), 1);
}

TEST_F(PhysicsTest, DisabledColliderIsSilentAndSwitchingOffEndsAContact) {
    Ball({0, 0, 0}, {6, 0, 0});
    Object& off = Box("Off", {2, 0, 0}, {1, 1, 1}, true);
    off.GetComponent<BoxCollider>()->SetEnabled(false);
    Object& inactive = Box("Inactive", {4, 0, 0}, {1, 1, 1}, true);
    inactive.SetActive(false);
    Run(90);
    EXPECT_TRUE(Heard(off).heard.empty());

    // A solid contact switched off mid-way ends on the next step; switched on again
    // while still overlapping, it begins again.
    SetUp();
    // The ball stands still, so the contact comes from the starting overlap alone: its edge is at
    // x 0.5 and the block's face at 0.4.
    Object& ball = Ball({0, 0, 0}, {0, 0, 0});
    Object& block = Box("Block", {0.9f, 0, 0}, {1, 1, 1}, false);
    Run(2);
    ASSERT_EQ(Heard(ball).heard, std::vector<std::string>{"begin:Block"});
    block.GetComponent<BoxCollider>()->SetEnabled(false);
    Run(2);
    EXPECT_EQ(Heard(ball).heard, (std::vector<std::string>{"begin:Block", "end:Block"}));
    EXPECT_EQ(Heard(block).heard, (std::vector<std::string>{"begin:Ball", "end:Ball"}));
    block.GetComponent<BoxCollider>()->SetEnabled(true);
    Run(2);
    EXPECT_EQ(Heard(ball).Count("begin:Block"), 2);
}

// The boxes overlap from x -0.5 to 1 and one is a trigger, but neither has a body, and a pair
// without one reports nothing.
TEST_F(PhysicsTest, StaticPairsNeverReport) {
    Object& a = Box("A", {0, 0, 0}, {2, 2, 2}, false);
    Object& b = Box("B", {0.5f, 0, 0}, {2, 2, 2}, true);
    Run(5);
    EXPECT_TRUE(Heard(a).heard.empty());
    EXPECT_TRUE(Heard(b).heard.empty());
}

TEST_F(PhysicsTest, RemovingAnObjectEndsItsContactsForTheOtherSide) {
    // The ball runs into a spike and removes it from inside the contact call, as the
    // game's ball does with obstacles.
    struct RemoveObstacles : Component {
        void OnUpdate() override { GetComponent<RigidBody>()->velocity = {6, 0, 0}; }  // the run's speed, every frame
        void OnContactBegin(const Contact& c) override {
            // Destroying from inside the callback must leave the spike readable until the end call
            // is delivered, since the Recorder takes its name there to write "end:Spike".
            if (c.gameObject().CompareTag("Obstacule")) scene().Destroy(&c.gameObject());
        }
    };
    Object& ball = Ball({0, 0, 0}, {6, 0, 0});
    ball.AddComponent<RemoveObstacles>();
    Object& spike = Box("Spike", {2, 0, 0}, {1, 1, 1}, false);
    spike.tag = "Obstacule";
    Run(60);
    EXPECT_EQ(Heard(ball).heard, (std::vector<std::string>{"begin:Spike", "end:Spike"}));
    EXPECT_EQ(scene().Find("Spike"), nullptr);
    // Sixty frames at full speed would give x 6, so the stop at the spike may cost at most a unit.
    EXPECT_GT(ball.transform().position().x, 5.0f);  // the run goes on once the spike is gone
}

TEST_F(PhysicsTest, TriggerHandlerMaySwitchOffAndRemoveTheOther) {
    struct Life : Component {
        int hits = 0;
        void OnTriggerEnter(Collider& other) override {
            if (!other.gameObject().CompareTag("Obstacule")) return;
            ++hits;
            // Switched off and destroyed within one call while the step is still under way; the
            // three hits below show that each spike is heard once and the later ones are still
            // met.
            other.SetEnabled(false);
            scene().Destroy(&other.gameObject());
        }
    };
    Object& ball = Ball({0, 0, 0}, {6, 0, 0});
    // One trigger in a pair is enough: the spikes are solid, yet the ball passes through them and
    // hears OnTriggerEnter instead of a contact.
    ball.GetComponent<SphereCollider>()->isTrigger = true;
    auto& life = ball.AddComponent<Life>();
    for (int i = 0; i < 3; ++i)
        Box("Spike" + std::to_string(i), {2.0f + 2 * i, 0, 0}, {1, 1, 1}, false).tag = "Obstacule";
    Run(120);
    EXPECT_EQ(life.hits, 3);
    EXPECT_EQ(scene().FindWithTag("Obstacule"), nullptr);
}

TEST_F(PhysicsTest, PositionMovesSweepAndAddToTheVelocityMove) {
    // The ball slides sideways by position moves while its velocity carries it forward.
    Object& ball = Ball({0, 0, 0}, {6, 0, 0});
    auto& body = *ball.GetComponent<RigidBody>();
    // Spans z -1.5 to -1. The ball's edge is at -0.5 before the move and its near edge at -2 after
    // it, so neither end of the move overlaps the box.
    Object& side = Box("Side", {0.5f, 0, -1.25f}, {1, 1, 0.5f}, true);
    body.MovePosition({0, 0, -2.5f});
    Run(1);
    // One frame of velocity, 6 / 60, is still added although the requested position had x 0.
    EXPECT_NEAR(ball.transform().position().x, 0.1f, 1e-5f);
    EXPECT_NEAR(ball.transform().position().z, -2.5f, 1e-5f);
    EXPECT_EQ(Heard(side).Count("enter:Ball"), 1);  // met on the way, though it ends beside it

    // A kinematic body moves only by position moves and is never pushed.
    SetUp();
    Object& k = Ball({0, 0, 0}, {100, 0, 0}, true);
    Box("Wall", {1, 0, 0}, {1, 1, 1}, false);
    k.GetComponent<RigidBody>()->MovePosition({1, 0, 0});
    Run(3);
    // The target lies in the middle of a solid wall and is kept exactly. The velocity of 100
    // counts for nothing; over three frames it would have added 5 units.
    EXPECT_NEAR(k.transform().position().x, 1.0f, 1e-5f);
    EXPECT_EQ(Heard(k).Count("begin:Wall"), 1);
}

TEST_F(PhysicsTest, BallRestsOnPlatformWithOneContactAndLeavesAtItsEnd) {
    // A ball resting exactly on a platform keeps one contact along it; with gravity on
    // it settles on the surface instead of sinking.
    Object& ball = Ball({0, 0.5f, 0}, {6, 0, 0});
    // Its top is at y 0, so a ball of radius 0.5 centred at y 0.5 just touches it, with no overlap
    // to begin from.
    Object& floor = Box("Platform", {5, -0.5f, 0}, {10, 1, 3}, false);
    Run(60);
    EXPECT_EQ(Heard(ball).heard, std::vector<std::string>{"begin:Platform"});
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 1e-4f);
    Run(60);  // x 12: past the platform's end (10) by more than the radius
    EXPECT_EQ(Heard(ball).heard, (std::vector<std::string>{"begin:Platform", "end:Platform"}));
    EXPECT_EQ(Heard(floor).Count("end:Ball"), 1);

    SetUp();
    Object& falling = Ball({0, 3, 0}, {0, 0, 0});
    falling.GetComponent<RigidBody>()->useGravity = true;
    Box("Platform", {0, -0.5f, 0}, {10, 1, 10}, false);
    Run(120);
    EXPECT_NEAR(falling.transform().position().y, 0.5f, 0.02f);
    // A ball that jittered on landing would lose and regain the contact, and count more than one
    // begin.
    EXPECT_EQ(Heard(falling).Count("begin:Platform"), 1);
}

TEST_F(PhysicsTest, ColliderOnAChildMovesWithItsBodyAndOnlyItsObjectHears) {
    Object& ball = scene().CreateObject("Ball");
    ball.AddComponent<RigidBody>().velocity = {6, 0, 0};
    auto& ballHeard = ball.AddComponent<Recorder>();
    // Has no body of its own; its collider belongs to the parent's body and is carried along, but
    // calls go to the object that holds the collider.
    Object& sensor = scene().CreateObject("Sensor", &ball.transform());
    auto& s = sensor.AddComponent<SphereCollider>();
    s.isTrigger = true;
    auto& sensorHeard = sensor.AddComponent<Recorder>();
    Object& note = Box("Note", {3, 0, 0}, {1, 1, 1}, true);
    Run(60);
    EXPECT_EQ(Heard(note).Count("enter:Sensor"), 1);
    EXPECT_EQ(sensorHeard.Count("enter:Note"), 1);
    EXPECT_TRUE(ballHeard.heard.empty());  // a trailing sensor's catches are not the ball's own
    EXPECT_EQ(s.attachedRigidbody(), ball.GetComponent<RigidBody>());
}

TEST_F(PhysicsTest, BadShapesAndNumbersDoNotBreakTheStep) {
    // Made before the frames run so that it catches what they log.
    LogCapture log;
    Object& ball = Ball({0, 0, 0}, {6, 0, 0});
    Box("Zero", {1, 0, 0}, {0, 0, 0}, true);
    Object& negative = Box("Negative", {3, 0, 0}, {-1, -1, -1}, true);  // counts as 1x1x1
    Object& flat = scene().CreateObject("Point");
    flat.AddComponent<SphereCollider>().radius = -0.0f;
    Object& lost = scene().CreateObject("Lost");
    // This collider is solid, so a NaN position taken as touching everything could stop the ball;
    // its x above 5 below rules that out.
    lost.transform().SetPosition({NAN, 0, 0});
    lost.AddComponent<BoxCollider>();
    Object& broken = Ball({0, 5, 0}, {NAN, 0, 0});
    Run(60);
    EXPECT_EQ(Heard(negative).Count("enter:Ball"), 1);
    EXPECT_GT(ball.transform().position().x, 5.0f);
    // A velocity that is not a number is dropped to zero before it can spoil the position.
    EXPECT_EQ(broken.transform().position(), (Vec3{0, 5, 0}));
    EXPECT_EQ(broken.GetComponent<RigidBody>()->velocity, Vec3{});
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "not a number"));
}

TEST(ShapeTest, OverlapDepthAndNormalForEachPairKind) {
    auto sphere = [](Vec3 c, float r) {
        WorldShape s;
        s.kind = WorldShape::Kind::Sphere;
        s.center = c;
        s.radius = r;
        // Set by hand because these shapes are built directly, not from a collider.
        s.valid = true;
        return s;
    };
    auto box = [](Vec3 c, Vec3 half, float yawDeg = 0) {
        WorldShape s;
        s.kind = WorldShape::Kind::Box;
        s.center = c;
        s.half = half;
        Quat q = Quat::Euler(0, yawDeg, 0);
        // The box's own axes in world space; half is measured along these, not along the world's.
        s.axis[0] = q * Vec3{1, 0, 0};
        s.axis[1] = q * Vec3{0, 1, 0};
        s.axis[2] = q * Vec3{0, 0, 1};
        s.valid = true;
        return s;
    };
    struct Case {
        const char* what;
        WorldShape a, b;
        // Positive is how far the shapes overlap, negative the gap between them. Spheres of radius
        // 1 set 1.5 apart give 2 - 1.5 = 0.5; set 3 apart they give -1. The normal points from b
        // towards a.
        float depth;
        Vec3 normal;
    };
    const float r2 = std::sqrt(2.0f);
    // With the sphere's centre inside the box, the way out is through the nearest face: 0.2 to the
    // face at x 1 plus the radius 0.5 makes 0.7. For the turned box, the reaches sqrt(2) and 1
    // less the distance sqrt(2) + 0.9 leave 0.1.
    const Case cases[] = {
        {"spheres overlapping", sphere({0, 0, 0}, 1), sphere({1.5f, 0, 0}, 1), 0.5f, {-1, 0, 0}},
        {"spheres apart", sphere({0, 0, 0}, 1), sphere({0, 3, 0}, 1), -1.0f, {0, -1, 0}},
        {"sphere on box top", sphere({0, 1.4f, 0}, 0.5f), box({0, 0, 0}, {1, 1, 1}), 0.1f, {0, 1, 0}},
        {"sphere centre inside box", sphere({0.8f, 0, 0}, 0.5f), box({0, 0, 0}, {1, 1, 1}), 0.7f, {1, 0, 0}},
        {"box beside box", box({1.8f, 0, 0}, {1, 1, 1}), box({0, 0, 0}, {1, 1, 1}), 0.2f, {1, 0, 0}},
        // A box turned 45 degrees reaches sqrt(2) along x.
        {"turned box", box({r2 + 0.9f, 0, 0}, {1, 1, 1}), box({0, 0, 0}, {1, 1, 1}, 45), 0.1f, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeContact out;
        bool hit = TestShapes(c.a, c.b, out);
        EXPECT_EQ(hit, c.depth > 0);
        // Checked for the miss as well: depth and normal are filled in even when the shapes are
        // apart.
        EXPECT_NEAR(out.depth, c.depth, 1e-4f);
        EXPECT_NEAR(Vec3::Distance(out.normal, c.normal), 0.0f, 1e-4f);
    }
}

}  // namespace
