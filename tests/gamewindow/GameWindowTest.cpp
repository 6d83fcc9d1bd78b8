// The game scene as a player sees it: an autoplay run of a shipped song, drawn in a
// real window under Xvfb, and its screenshot sampled where the sky, the three lanes
// and the ball must be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "XvfbDisplay.h"
#include "engine/render/Texture.h"

namespace {

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

int Distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

}  // namespace

TEST(GameWindow, AutoplayRunShowsSkyLanesAndBall) {
    demo::XvfbDisplay display(1280, 720);
    auto dir = std::filesystem::temp_directory_path() / ("velmora-gamewindow-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string shot = (dir / "run.png").string();
    // Frame 120 is two seconds in: the ball runs up to the starting point in the
    // middle lane, before the first note.
    std::string cmd = std::string("\"") + VELMORA_EXE +
                      "\" --song mountainking --difficulty hard --autoplay --audio null --window 1280x720"
                      " --frames 120 --screenshot \"" + shot + "\" --data-dir \"" + (dir / "data").string() +
                      "\" > \"" + (dir / "log.txt").string() + "\" 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << (dir / "log.txt");
    auto picture = engine::Texture::LoadPng(shot);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width(), 1280);
    ASSERT_EQ(picture->height(), 720);
    auto at = [&](int x, int yFromTop) {
        engine::Color c = picture->GetPixel(x, picture->height() - 1 - yFromTop);
        return Rgb{int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
    };

    // Layer 1 (z 2.5) is on the left of the picture, layer 3 on the right; the ball's
    // trail runs down the middle lane, so that lane is sampled beside it.
    Rgb lanes[3] = {at(330, 650), at(540, 650), at(950, 650)};
    Rgb sky = at(100, 150);
    Rgb ball = at(640, 462);
    for (const Rgb& lane : lanes) {
        EXPECT_GT(lane.b, lane.g + 30) << "a lane should read as the track's violet: " << lane;
        EXPECT_GT(Distance(lane, sky), 60) << "lane " << lane << " against sky " << sky;
    }
    EXPECT_GT(ball.r, 220) << ball;
    EXPECT_GT(ball.g, 220) << ball;
    EXPECT_GT(ball.b, 220) << ball;
    EXPECT_GT(Distance(ball, lanes[1]), 200) << "the ball stands out of its lane";
    // The sky fills the top of the picture around the vanishing point.
    EXPECT_LT(Distance(sky, at(1180, 200)), 40) << sky << " vs " << at(1180, 200);
    std::filesystem::remove_all(dir);
}
