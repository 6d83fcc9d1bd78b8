// The frame cap, driven with handed-in times: a swap that returns at once is capped
// at the display's rate, one that waits for the display is left alone.
#include <gtest/gtest.h>

#include "engine/gl/FramePacer.h"

namespace {

TEST(FramePacer, CapsOnlyWhenTheSwapDoesNotWait) {
    const struct {
        const char* what;
        double refreshHz;
        bool vsync, uncapped;
        double frameSeconds;  // time from one swap's return to the next one's
        bool capped;
        double fps;  // steady rate after the watch
    } cases[] = {
        {"a swap that ignores vsync", 60, true, false, 0.001, true, 60},
        {"vsync off", 144, false, false, 0.001, true, 144},
        {"refresh unknown", 0, true, false, 0.0005, true, 240},
        {"a swap that waits", 60, true, false, 1.0 / 60, false, 60},
        {"a slow machine", 60, true, false, 0.030, false, 1 / 0.030},
        {"slow frames while capped", 60, false, false, 0.030, true, 1 / 0.030},
        {"--uncapped", 60, false, true, 0.001, false, 1000},
    };
    for (const auto& c : cases) {
        engine::gl::FramePacer pacer(c.refreshHz, c.vsync, c.uncapped);
        double t = 0, markAt = 0;
        for (int frame = 0; frame < 400; ++frame) {
            if (frame == 200) markAt = t;
            t += c.frameSeconds;
            const double wait = pacer.AfterSwap(t);
            EXPECT_GE(wait, 0) << c.what;
            t += wait;
        }
        EXPECT_EQ(pacer.capping(), c.capped) << c.what;
        EXPECT_NEAR(200 / (t - markAt), c.fps, c.fps * 0.001) << c.what;
    }
}

}  // namespace
