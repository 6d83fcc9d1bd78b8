// The marker display: what its box shows, and reports around its teardown.
#include <gtest/gtest.h>

#include "GameAudioFixture.h"
#include "engine/ui/Text.h"
#include "game/audio/MarkerDemo.h"

using namespace audiotest;

namespace {

class MarkerDemoTest : public GameAudioTest {
protected:
    MarkerDemo& Start() {
        Load([this](engine::Scene& s) {
            demo = &s.CreateObject("Markers").AddComponent<MarkerDemo>();
            demo->NAME_EVENT = "event:/music/song";
            demo->box = &s.CreateObject("box").AddComponent<engine::Text>();
        });
        return *demo;
    }
    MarkerDemo* demo = nullptr;
};

TEST_F(MarkerDemoTest, ShowsTheLastBarAndMarkerReported) {
    MarkerDemo& d = Start();
    EXPECT_EQ(d.BoxText(), "Current Bar = 0, Last Marker = ");  // before the first beat
    engine::LogCapture log;
    Step(16);  // past 0.25 s: the first beat and the marker "Intro"
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info,
                             "TIMELINE_MARKER Bar: 1 | Name: Intro | Last Marker: Intro | position: 250"));
    Step(120);  // 2.25 s: bar 2 and "Verse"
    EXPECT_EQ(d.BoxText(), "Current Bar = 2, Last Marker = Verse");
    Step();
    EXPECT_EQ(d.box->text, "Current Bar = 2, Last Marker = Verse");
}

TEST_F(MarkerDemoTest, AReportDuringTeardownFindsNoUserDataAndDoesNothing) {
    MarkerDemo& d = Start();
    Step(16);
    engine::EventInstance instance = d.musicInstance;
    instance.SetUserData(nullptr);  // the first step of the teardown
    engine::LogCapture log;
    engine::TimelineBeatProperties beat{7, 1, 3000, 120, 4, 4};
    EXPECT_EQ(MarkerDemo::BeatEventCallback(engine::kCallbackTimelineBeat, instance, &beat), engine::AudioResult::Ok);
    EXPECT_EQ(d.BoxText(), "Current Bar = 1, Last Marker = Intro");
    EXPECT_TRUE(log.Lines().empty());

    // The whole teardown while the event plays; later reports cannot reach the record.
    engine::SceneManager::ActiveScene()->Destroy(&d.gameObject());
    Step(120);
    EXPECT_FALSE(instance.IsValid());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);

    // An instance the mixer cannot resolve is reported with its result code.
    EXPECT_EQ(MarkerDemo::BeatEventCallback(engine::kCallbackTimelineBeat, engine::EventInstance{}, &beat),
              engine::AudioResult::Ok);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Timeline Callback error: ERR_INVALID_HANDLE"));
}

}  // namespace
