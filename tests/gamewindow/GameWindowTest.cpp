// The game scene as a player sees it: an autoplay run of a shipped song, drawn in a
// real window under Xvfb, and its screenshot sampled where the sky, the three lanes
// and the ball must be.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
                      " --frames 120 --screenshot \"" +
                      shot + "\" --data-dir \"" + (dir / "data").string() + "\" > \"" + (dir / "log.txt").string() +
                      "\" 2>&1";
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

// A tall window (400x700): the whole track fits across at the ball, and the pause panel
// draws its controls' values (the volume sliders' fills).
TEST(GameWindow, TallWindowKeepsEveryLaneAndThePausePanelShowsItsValues) {
    demo::XvfbDisplay display(1280, 720);
    auto dir = std::filesystem::temp_directory_path() / ("velmora-tallwindow-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "pause.txt") << "100 key escape\n";
    auto shoot = [&](const std::string& name, const std::string& extra) {
        std::string shot = (dir / (name + ".png")).string();
        std::string cmd = std::string("\"") + VELMORA_EXE + "\" --song mountainking --audio null --window 400x700 " +
                          extra + " --screenshot \"" + shot + "\" --data-dir \"" + (dir / "data").string() + "\" > \"" +
                          (dir / (name + ".txt")).string() + "\" 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "see " << (dir / (name + ".txt"));
        return engine::Texture::LoadPng(shot);
    };
    auto rgb = [](const engine::Texture& t, int x, int yFromTop) {
        engine::Color c = t.GetPixel(x, t.height() - 1 - yFromTop);
        return Rgb{int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
    };

    // Four seconds in: the tutorial's lines are gone, the first notes not yet near.
    auto run = shoot("run", "--frames 240");
    ASSERT_TRUE(run);
    ASSERT_EQ(run->width(), 400);
    // The row through the ball (the first white from the top down the middle, a little
    // below its top): the track, outer lanes and all, ends inside the picture, with the
    // backdrop beyond both of its edges.
    const Rgb backdrop = rgb(*run, 200, 150);
    int ballTop = -1;
    for (int y = 0; y < run->height() && ballTop < 0; ++y) {
        const Rgb c = rgb(*run, 200, y);
        if (c.r + c.g + c.b > 720) ballTop = y;
    }
    ASSERT_GT(ballTop, 0) << "no ball down the middle";
    const int row = ballTop + 15;
    for (int x : {3, 396})
        EXPECT_LT(Distance(rgb(*run, x, row), backdrop), 30)
            << "x " << x << " row " << row << ": " << rgb(*run, x, row) << " vs " << backdrop;

    auto paused = shoot("paused", "--frames 130 --input \"" + (dir / "pause.txt").string() + "\"");
    ASSERT_TRUE(paused);
    int fill = 0;
    const Rgb fillColour{140, 209, 255};  // a slider's fill over the dark panel
    for (int y = 0; y < paused->height(); ++y)
        for (int x = 0; x < paused->width(); ++x) fill += Distance(rgb(*paused, x, y), fillColour) < 40;
    EXPECT_GT(fill, 300) << "the three volume fills";
    std::filesystem::remove_all(dir);
}
