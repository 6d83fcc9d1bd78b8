// The music controller: the clock, starting and stopping, the deduplicated parameter
// sends, the game-over restart and the sound effects.
#include <gtest/gtest.h>

#include "GameAudioFixture.h"
#include "game/audio/MyMusicController.h"

using namespace audiotest;
using engine::PlaybackState;

namespace {

class MusicControllerTest : public GameAudioTest {
protected:
    // The references are set inside the scene's setup function, so the component has them before
    // its first frame. `music` points to a component that the scene holds, so it is good only
    // while that scene lives.
    MyMusicController& Start(const std::string& musicRef = "event:/music/song") {
        Load([this, musicRef](engine::Scene& s) {
            music = &s.CreateObject("Music").AddComponent<MyMusicController>();
            music->musicRef = musicRef;
            music->melodyParamRef = "melody";
            music->colWithSpikes = "event:/sfx/spikes";
            music->lostStreak = "event:/sfx/lostStreak";
            music->playerWhoosh = "event:/sfx/whoosh";
            music->buttonSound = "event:/sfx/button";
        });
        return *music;
    }
    // Counts lines that equal the text exactly. It tells a real start from a call to StartMusic
    // that was ignored, which the playback state alone would not show.
    int SongStartedLines(const engine::LogCapture& log) {
        int n = 0;
        for (const auto& line : log.Lines()) n += line.text == "SONG STARTED";
        return n;
    }
    MyMusicController* music = nullptr;
};

TEST_F(MusicControllerTest, ClockIsZeroUntilStartedThenFollowsTheTimeline) {
    MyMusicController& m = Start();
    ASSERT_TRUE(m.musicEvent.IsValid());
    EXPECT_EQ(State(m.musicEvent), PlaybackState::Stopped);  // the first frame stops everything
    // The run start, then the starting point, as the run makes the calls.
    m.SetValue(0);
    m.StopMusic();
    m.SetMusicTime(0);
    m.SetValue(0);
    // Half a second of frames passes with the event not started, and setting the position has not
    // set it going, so the clock must still read 0.
    Step(30);
    EXPECT_EQ(m.GetTime(), 0.0f);
    m.StartMusic();
    m.SetMusicTime(0);
    EXPECT_EQ(m.GetTime(), 0.0f);
    Step(60);
    EXPECT_FLOAT_EQ(m.GetTime(), 1.0f);
    EXPECT_EQ(m.a, 1000);

    m.PauseMusic_EVENT();
    Step(30);
    EXPECT_FLOAT_EQ(m.GetTime(), 1.0f);
    m.UnpauseMusic_EVENT();
    m.SetMusicSpeed(1.5f);  // an endless repeat: the timeline runs faster
    // One second of frames at speed 1.5 adds 1.5 s to the 1.0 s at which the pause held the clock.
    Step(60);
    EXPECT_FLOAT_EQ(m.GetTime(), 2.5f);
}

TEST_F(MusicControllerTest, StartMusicTwiceStartsOnceAndAgainAfterStop) {
    MyMusicController& m = Start();
    engine::LogCapture log;
    m.StartMusic();
    Step(30);
    m.StartMusic();  // no restart: the clock goes on
    Step(30);
    EXPECT_EQ(SongStartedLines(log), 1);
    // Sixty steps since the first start give 1.0 s; had the second call restarted the music, this
    // would read 0.5.
    EXPECT_FLOAT_EQ(m.GetTime(), 1.0f);
    EXPECT_TRUE(m.isPlayingMusic);

    m.StopMusic();
    EXPECT_FALSE(m.isPlayingMusic);
    EXPECT_EQ(State(m.musicEvent), PlaybackState::Stopped);
    m.StartMusic();
    m.SetMusicTime(0);
    Step(6);
    EXPECT_EQ(SongStartedLines(log), 2);
    EXPECT_EQ(State(m.musicEvent), PlaybackState::Playing);
    EXPECT_FLOAT_EQ(m.GetTime(), 0.1f);
}

TEST_F(MusicControllerTest, ParameterSendsAreDeduplicatedAgainstTheLastValueSent) {
    MyMusicController& m = Start();
    // A first -1 is what the memories hold already: nothing is sent.
    m.SetValue(-1);
    m.SetValueMelody(-1);
    EXPECT_EQ(Param(m.musicEvent, "intensity"), 1.0f);
    EXPECT_EQ(Global("melody"), 1.0f);

    m.SetValue(0.5f);
    EXPECT_EQ(Param(m.musicEvent, "intensity"), 0.5f);
    m.musicEvent.SetParameterByName("intensity", 0.2f);  // changed behind the controller's back
    m.SetValue(0.5f);                                    // the same value again: not sent
    EXPECT_EQ(Param(m.musicEvent, "intensity"), 0.2f);

    // The resets write 1 without touching the memories, so 0.5 stays suppressed.
    m.ResetValuesParam();
    m.SetValue(0.5f);
    EXPECT_EQ(Param(m.musicEvent, "intensity"), 1.0f);
    EXPECT_EQ(m._lastHarmonyTime, 0.5f);

    // Melody has a memory of its own and goes to the global parameter, not to the event's.
    m.SetValueMelody(0);
    EXPECT_EQ(Global("melody"), 0.0f);
    m.StopAllEvents();
    EXPECT_EQ(Global("melody"), 1.0f);
    // StopAllEvents wrote 1 to the global but the memory still holds 0, so this 0 is not sent.
    // Sending 1 first changes the memory, and only then does a 0 get through again.
    m.SetValueMelody(0);
    EXPECT_EQ(Global("melody"), 1.0f);
    m.SetValueMelody(1);
    m.SetValueMelody(0);
    EXPECT_EQ(Global("melody"), 0.0f);

    // The getter reads the event's live parameter: it gives 1, though the last value remembered is
    // 0.5.
    EXPECT_FLOAT_EQ(m.GetValueIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(m.GetValueMelody(), 1.0f);  // the event's own melody, which nothing here changes
}

TEST_F(MusicControllerTest, GameOverRestartsAtSixSecondsWithFullIntensity) {
    MyMusicController& m = Start();
    m.StartMusic();
    m.SetMusicTime(0);
    Step(600);  // ten seconds in
    // Both are lowered first, so the checks can tell what the game-over restart raises again
    // (intensity) from what it leaves (melody).
    m.SetValue(0);
    m.SetValueMelody(0);
    m.StartMusicGameOver();
    EXPECT_FLOAT_EQ(m.GetTime(), 6.0f);
    EXPECT_EQ(Param(m.musicEvent, "intensity"), 1.0f);
    EXPECT_EQ(Global("melody"), 0.0f);  // left at 0 under the results screen
    // The restart raises intensity past the memory, which still holds 0. A SetValue(0) right after
    // it would therefore count as a repeat and not be sent.
    EXPECT_EQ(m._lastHarmonyTime, 0.0f);
    EXPECT_TRUE(m.isPlayingMusic);
    Step(30);
    EXPECT_EQ(State(m.musicEvent), PlaybackState::Playing);
    EXPECT_FLOAT_EQ(m.GetTime(), 6.5f);
}

TEST_F(MusicControllerTest, StopAllEventsLeavesTheLostStreakAndButtonSounds) {
    MyMusicController& m = Start();
    m.StartMusic();
    m.PlayEventSpikesCol();
    m.PlayEventWhooshPlayer();
    m.PlayEventLostStreak();
    m.PlayEventBtnSound();
    // A tenth of a second in, the sounds are still running, so a Stopped below comes from the call
    // and not from a sound reaching its end.
    Step(6);
    m.StopAllEvents();
    EXPECT_EQ(State(m.musicEvent), PlaybackState::Stopped);
    EXPECT_EQ(State(m.colWithSpikesEvent), PlaybackState::Stopped);
    EXPECT_EQ(State(m.playerWhooshEvent), PlaybackState::Stopped);
    EXPECT_EQ(State(m.lostStreakEvent), PlaybackState::Playing);
    EXPECT_EQ(State(m.buttonSoundEvent), PlaybackState::Playing);
    EXPECT_TRUE(m.isPlayingMusic);  // only StopMusic clears it
    Step(6);
    EXPECT_EQ(State(m.lostStreakEvent), PlaybackState::Playing);
}

TEST_F(MusicControllerTest, PlayingASoundAgainRestartsItsOneInstance) {
    MyMusicController& m = Start();
    m.PlayEventBtnSound();
    Step(30);
    // Keeps a copy of the handle, to show that the second play uses the same instance and does not
    // create another.
    engine::EventInstance before = m.buttonSoundEvent;
    m.PlayEventBtnSound();
    Step(6);
    EXPECT_EQ(m.buttonSoundEvent, before);
    int ms = -1;
    m.buttonSoundEvent.GetTimelinePosition(&ms);
    // Six steps after the second play make 100 ms; without a restart the position would include
    // the first half second too.
    EXPECT_EQ(ms, 100);
}

TEST_F(MusicControllerTest, EmptyMusicRefMakesEveryMusicCallHarmless) {
    // The capture begins before the scene is loaded, so an empty reference must also pass without
    // a warning when the component sets itself up.
    engine::LogCapture log;
    MyMusicController& m = Start("");
    EXPECT_FALSE(m.musicEvent.IsValid());
    m.StartMusic();
    m.SetMusicTime(0);
    m.SetMusicSpeed(1.2f);
    m.SetValue(0.3f);
    m.PauseMusic_EVENT();
    m.UnpauseMusic_EVENT();
    m.StartMusicGameOver();
    m.StopAllEvents();
    m.StopMusic();
    Step(30);
    EXPECT_EQ(m.GetTime(), 0.0f);
    // 0 comes back although 0.3 was set above: with no event to read from, the getters fall back
    // to 0 and not to the remembered value.
    EXPECT_EQ(m.GetValueIntensity(), 0.0f);
    EXPECT_EQ(m.GetValueMelody(), 0.0f);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

}  // namespace
