// The input log keeps a run's inputs in the room it took at the run's start.
#include <gtest/gtest.h>

#include "game/replay/InputLog.h"

TEST(InputLogTest, RoomCoversTheSongAndItsMargin) {
    // A 3-minute song: (180 + 60) s at 20 inputs a second.
    EXPECT_EQ(InputLog::CapacityFor(180), 4800u);
    // No length known: the margin alone.
    EXPECT_EQ(InputLog::CapacityFor(0), 1200u);
    EXPECT_EQ(InputLog::CapacityFor(-5), 1200u);
    EXPECT_EQ(InputLog::CapacityFor(std::numeric_limits<float>::quiet_NaN()), 1200u);
}

TEST(InputLogTest, AFullLogKeepsWhatItHasAndSaysItIsIncomplete) {
    InputLog log;
    log.Begin(3);
    const ReplayInput* room = log.inputs().data();
    for (uint32_t step = 0; step < 5; ++step) {
        const bool kept = log.Record({step, 0, ReplayInput::Kind::LayerUp});
        EXPECT_EQ(kept, step < 3) << "step " << step;
    }
    // Nothing grew: the first three stay where they were put, the other two are counted.
    EXPECT_EQ(log.inputs().data(), room);
    EXPECT_EQ(log.capacity(), 3u);
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log.dropped(), 2u);
    EXPECT_FALSE(log.complete());
    EXPECT_EQ(log.inputs()[2].step, 2u);

    const std::vector<ReplayInput> taken = log.Take();
    EXPECT_EQ(taken.size(), 3u);
    EXPECT_EQ(log.size(), 0u);
    EXPECT_TRUE(log.complete());
    // The next run starts with room of its own and a clean count.
    log.Begin(2);
    EXPECT_TRUE(log.Record({0, 0, ReplayInput::Kind::Pause}));
    EXPECT_TRUE(log.complete());
}
