// One frame of a busy track: 1,000 objects, each with an every-frame component and a
// trigger collider, and one rigid body running through them at 60 units per second.
#include <benchmark/benchmark.h>

#include "engine/core/Core.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

constexpr int kObjects = 1000;
constexpr float kSpacing = 2;

struct Bob : Component {
    float phase = 0;
    void OnUpdate() override { phase += Time::deltaTime; }
};

struct Counter : Component {
    int entered = 0;
    void OnTriggerEnter(Collider&) override { ++entered; }
};

// Keeps the body running over the row, back to its start at the far end.
struct Runner : Component {
    void OnUpdate() override {
        auto* body = GetComponent<RigidBody>();
        body->velocity = {60, 0, 0};
        if (transform().position().x > kObjects * kSpacing) transform().SetPosition({-2, 0, 0});
    }
};

void BM_FrameOf1000TriggersAndOneBody(benchmark::State& state) {
    Log::SetConsoleEnabled(false);
    App::ResetForTests();
    Input::Install();
    SceneManager::Register("bench", [](Scene& s) {
        for (int i = 0; i < kObjects; ++i) {
            Object& o = s.CreateObject("Note");
            o.transform().SetPosition({i * kSpacing, 0, 0});
            o.AddComponent<Bob>();
            auto& c = o.AddComponent<BoxCollider>();
            c.isTrigger = true;
        }
        Object& ball = s.CreateObject("Ball");
        ball.AddComponent<RigidBody>();
        ball.AddComponent<SphereCollider>();
        ball.AddComponent<Runner>();
        ball.AddComponent<Counter>();
    });
    SceneManager::LoadScene("bench");
    SceneManager::ProcessEndOfFrame();
    for (int i = 0; i < 10; ++i) App::Frame(1 / 60.f);  // past the first-frame calls

    for (auto _ : state) App::Frame(1 / 60.f);

    Counter* counter = SceneManager::ActiveScene()->FindObjectOfType<Counter>();
    state.counters["triggers_entered"] = counter ? counter->entered : -1;
    App::ResetForTests();
}
BENCHMARK(BM_FrameOf1000TriggersAndOneBody)->Unit(benchmark::kMicrosecond);

}  // namespace
