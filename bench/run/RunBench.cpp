// The run's speed: a whole headless autoplay run of a three-minute hard chart at 60
// frames per second (it must take under 180 ms, a thousand times faster than real
// time), and one frame of the game scene with 200 live track objects (at most 0.5 ms).
// Build with -DCMAKE_BUILD_TYPE=Release.
#include <benchmark/benchmark.h>

#include "BenchKit.h"

#include "RunTestKit.h"
#include "game/track/MyNote.h"
#include "game/track/SpawnNotes.h"

namespace {

using runtest::RunRig;

// About three minutes of a dense chart: the last note near 174 s, the song 180 s long.
runtest::TestChart ThreeMinuteHardChart() {
    for (int n = 300;; n += 10) {
        runtest::TestChart c = runtest::MakeChart(n, true);
        if (c.lastNoteSeconds >= 174) return c;
    }
}

void BM_HeadlessAutoplayRun(benchmark::State& state) {
    RunRig rig("bench-run");
    const runtest::TestChart chart = ThreeMinuteHardChart();
    auto song = rig.AddSong("threeminutes", chart);
    rig.Start();
    engine::Log::SetConsoleEnabled(false);
    Autoplay::enabled = NoteSyncMeter::enabled = true;
    int frames = 0, caught = 0;
    for (auto _ : state) {
        GameController& gc = rig.Load(song);
        RunRig::RunEnd end = RunRig::PlayToEnd(gc);
        frames = end.frames;
        caught = end.result.notesCaught;
        if (!end.finished) state.SkipWithError("the run did not finish");
    }
    engine::Log::SetConsoleEnabled(true);
    state.counters["frames"] = frames;
    state.counters["notes"] = chart.noteCount;
    state.counters["caught"] = caught;
    state.counters["song_s"] = song->songDuration;
}
BENCHMARK(BM_HeadlessAutoplayRun)->Unit(benchmark::kMillisecond)->Apply(benchkit::AtLeastSeconds<2>);

void BM_GameSceneFrame200TrackObjects(benchmark::State& state) {
    RunRig rig("bench-frame");
    runtest::TestChart quiet;
    quiet.notes = {{1000, runtest::PitchOfLayer(2)}};
    quiet.noteCount = 1;
    quiet.lastNoteSeconds = 1000;
    auto song = rig.AddSong("frame", quiet);
    rig.Start();
    engine::Log::SetConsoleEnabled(false);
    GameController& gc = rig.Load(song);
    RunRig::Step(120);  // the run has started and the music plays
    engine::Scene& scene = gc.scene();
    SpawnNotes& spawner = *scene.FindObjectOfType<SpawnNotes>();
    engine::Object& ball = *scene.Find("Player");

    // 150 notes and 50 spikes ahead of the ball in the outer lanes (the ball keeps to
    // the middle one), spread over 2000 units and moved on ahead again before the ball
    // reaches them, so all 200 stay live for the whole measure.
    constexpr float kSpread = 2000;
    std::vector<engine::Ref<engine::Object>> items;
    const float bx = ball.transform().position().x;
    for (int i = 0; i < 200; ++i) {
        const int layer = i % 2 ? 1 : 3;
        const float x = bx + 20 + kSpread * static_cast<float>(i) / 200.0f;
        engine::Object* o = nullptr;
        if (i % 4 == 3) {
            o = scene.Instantiate(spawner.myObstaculePrefeb, {x, -6, GameVariables::GetLayerPos(layer)},
                                  engine::Quat::Identity(), &spawner.transform());
        } else {
            o = scene.Instantiate(spawner.myNotePrefeb, {x, -6, 0}, engine::Quat::Identity(), &spawner.transform());
            o->GetComponent<MyNote>()->SetProps(&ball, &gc, &spawner, layer);
            for (auto* c : o->GetComponents<engine::Component>()) c->SetEnabled(true);
        }
        items.emplace_back(o);
    }
    RunRig::Step();
    int n = 0;
    for (auto _ : state) {
        engine::App::Frame(1.0f / 60);
        if (++n % 40 == 0) {
            state.PauseTiming();
            const float x = ball.transform().position().x;
            for (auto& it : items) {
                auto p = it->transform().position();
                if (p.x < x + 10) it->transform().SetPosition({p.x + kSpread, p.y, p.z});
            }
            state.ResumeTiming();
        }
    }
    int live = 0;
    for (auto& it : items) live += it && !it->IsBeingRemoved();
    engine::Log::SetConsoleEnabled(true);
    state.counters["live_track_objects"] = live;
    state.counters["scene_objects"] = static_cast<double>(scene.ObjectCount());
}
BENCHMARK(BM_GameSceneFrame200TrackObjects)->Unit(benchmark::kMicrosecond)->Apply(benchkit::Iterations<20000>);

}  // namespace
