// The on-screen log in the window: F3 shows the run's log lines, each in its level's
// colour (green information, yellow warnings), over the top left of the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "XvfbDisplay.h"
#include "engine/core/Prefs.h"
#include "engine/render/Texture.h"

TEST(GameWindow, F3ShowsTheLogInItsColours) {
    demo::XvfbDisplay display(1280, 720);
    auto dir = std::filesystem::temp_directory_path() / ("velmora-logoverlay-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string shot = (dir / "log.png").string();
    // F3 once the run is on screen; the song's start is an information line. Then pause
    // and open the about panel, whose stored web address is no web address: a warning.
    // Its button stands under the pause buttons, 523 by 117 pixels from the bottom left.
    std::ofstream(dir / "input.txt") << "30 key f3\n100 key escape\n130 tap 523 117\n";
    std::filesystem::create_directories(dir / "data");
    engine::Prefs::Open((dir / "data" / "prefs.sqlite").string());
    engine::Prefs::SetString("aboutLink", "file:///etc/passwd");
    engine::Prefs::Close();
    const std::string cmd = std::string("\"") + VELMORA_EXE +
                            "\" --song odetojoy --difficulty easy --audio null --window 1280x720 --frames 200"
                            " --input \"" +
                            (dir / "input.txt").string() + "\" --screenshot \"" + shot + "\" --data-dir \"" +
                            (dir / "data").string() + "\" > \"" + (dir / "out.txt").string() + "\" 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << (dir / "out.txt");
    auto picture = engine::Texture::LoadPng(shot);
    ASSERT_TRUE(picture && !picture->isPlaceholder);
    // Count the strongly green and strongly yellow pixels where the overlay stands.
    int green = 0, yellow = 0;
    for (int y = 720 - 560; y < 720 - 100; ++y)
        for (int x = 20; x < 760; ++x) {
            engine::Color c = picture->GetPixel(x, y);
            if (c.g > 0.35f && c.r < 0.25f && c.b < 0.25f) ++green;
            if (c.r > 0.7f && c.g > 0.7f && c.b < 0.3f) ++yellow;
        }
    EXPECT_GT(green, 200) << "information lines in green";
    EXPECT_GT(yellow, 200) << "warnings in yellow";
}
