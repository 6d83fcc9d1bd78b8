// The main menu as a player sees it in a real window under Xvfb: the window opens on
// the menu with the first card focused and its song in the details panel; the keys
// alone then pick another song, whose picture the details show with the focus on Play.
// Both pictures are sampled where the cards, the details and the focus frame stand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "XvfbDisplay.h"
#include "engine/render/Texture.h"

namespace {

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& os, Rgb c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

class MenuWindow : public ::testing::Test {
protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-menuwindow-" + std::to_string(getpid()));
    std::shared_ptr<engine::Texture> picture;

    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Opens the window on the menu with `keys` (one "FRAME key NAME" a line), and reads
    // back the picture of frame 60.
    void Shoot(const std::string& name, const std::string& keys) {
        const std::string shot = (dir / (name + ".png")).string();
        std::ofstream(dir / (name + ".txt")) << keys;
        const std::string cmd = std::string("\"") + VELMORA_EXE + "\" --audio null --window 1280x720 --frames 60" +
                                " --input \"" + (dir / (name + ".txt")).string() + "\" --screenshot \"" + shot +
                                "\" --data-dir \"" + (dir / "data").string() + "\" > \"" +
                                (dir / (name + ".log")).string() + "\" 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << (dir / (name + ".log"));
        picture = engine::Texture::LoadPng(shot);
        ASSERT_TRUE(picture && !picture->isPlaceholder);
        ASSERT_EQ(picture->width(), 1280);
    }
    Rgb At(int x, int yFromTop) const {
        engine::Color c = picture->GetPixel(x, picture->height() - 1 - yFromTop);
        return Rgb{int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
    }
    static bool Gold(Rgb c) { return c.r > 200 && c.g > 170 && c.b < 150; }
};

// At 1280x720 one pixel is 1.5 interface units: the list starts 80 units (53 px) from
// the left, cards are 110 units (73 px) high from 185 units (123 px) down, and the
// details panel's middle is 953 px across.
TEST_F(MenuWindow, OpensOnTheFirstCardAndTheKeysPickAnotherSong) {
    demo::XvfbDisplay display(1280, 720);
    Shoot("menu", "");
    const Rgb firstPicture = At(72, 182), detailsPicture = At(890, 220), frame = At(51, 160);
    // The first song's picture is pink, on its card and in the details.
    EXPECT_GT(firstPicture.r, 180) << firstPicture;
    EXPECT_GT(firstPicture.r, firstPicture.g + 60) << firstPicture;
    EXPECT_GT(detailsPicture.r, detailsPicture.g + 60) << detailsPicture;
    EXPECT_TRUE(Gold(frame)) << "the focus frame around the first card: " << frame;
    const Rgb play = At(800, 592);
    EXPECT_GT(play.b, play.g + 60) << "Play stands out in violet: " << play;
    EXPECT_FALSE(Gold(At(953, 554))) << "Play is not focused yet";

    // Down four times to the fifth song, Enter: its details, the focus on Play.
    Shoot("details", "5 key down\n10 key down\n15 key down\n20 key down\n25 key enter\n");
    const Rgb mountain = At(880, 80);
    EXPECT_LT(mountain.r, 110) << "the fifth song's picture is a dark night sky: " << mountain;
    EXPECT_GT(mountain.b, mountain.g) << mountain;
    EXPECT_TRUE(Gold(At(953, 554))) << "the focus frame on Play: " << At(953, 554);
    EXPECT_FALSE(Gold(At(51, 160))) << "the first card lost the focus";
}

}  // namespace
