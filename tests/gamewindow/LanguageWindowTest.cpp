// The player's language in a real window under Xvfb: on a Portuguese system with an
// empty data folder the game starts in Portuguese and stores that choice; a switch to
// English in the settings holds after a restart. The main menu of each language is
// kept beside the test program (language-pt.png, language-en.png) to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "XvfbDisplay.h"
#include "engine/core/Prefs.h"
#include "engine/render/Texture.h"

namespace {

class LanguageWindow : public ::testing::Test {
protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-langwindow-" + std::to_string(getpid()));
    std::shared_ptr<engine::Texture> picture;
    std::string log;

    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Opens the menu on a Portuguese system with `input` (one "FRAME event" a line) and
    // reads back the picture of the last of `frames`, kept as `shot` beside the test.
    void Run(const std::string& shot, const std::string& input, int frames) {
        const std::filesystem::path png = std::filesystem::path(SHOT_DIR) / shot;
        std::ofstream(dir / "input.txt") << input;
        const std::string cmd = std::string("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=pt_BR.UTF-8 \"") +
                                VELMORA_EXE + "\" --verbose --audio null --window 1280x720 --frames " +
                                std::to_string(frames) + " --input \"" + (dir / "input.txt").string() +
                                "\" --screenshot \"" + png.string() + "\" --data-dir \"" + (dir / "data").string() +
                                "\" > \"" + (dir / "log.txt").string() + "\" 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << (dir / "log.txt");
        std::stringstream text;
        text << std::ifstream(dir / "log.txt").rdbuf();
        log = text.str();
        picture = engine::Texture::LoadPng(png.string());
        ASSERT_TRUE(picture && !picture->isPlaceholder);
        ASSERT_EQ(picture->width(), 1280);
    }
    int StoredLanguage() const {
        engine::Prefs::Open((dir / "data" / "prefs.sqlite").string());
        const int lang = engine::Prefs::GetInt("lang", -1);
        engine::Prefs::Close();
        return lang;
    }
    // Text pixels at the left end of the menu's first button: "Configurações" reaches
    // 60 px from the left edge of a 1280 px window, "Settings" starts past 95.
    bool LongSettingsWord() const {
        for (int y = 640; y <= 660; ++y)
            for (int x = 60; x <= 85; ++x) {
                engine::Color c = picture->GetPixel(x, picture->height() - 1 - y);
                if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) return true;
            }
        return false;
    }
};

TEST_F(LanguageWindow, APortugueseSystemStartsInPortugueseAndTheSettingsSwitchHoldsAfterARestart) {
    demo::XvfbDisplay display(1280, 720);
    Run("language-pt.png", "", 60);
    EXPECT_NE(log.find("Language from the system: Portuguese"), std::string::npos) << log;
    EXPECT_EQ(StoredLanguage(), 1);
    EXPECT_TRUE(LongSettingsWord()) << "the menu's first button reads \"Configurações\"";

    // Settings (its button's middle at 143, 650 from the top), the language dropdown
    // (747, 480), its first item, English (746, 527); taps count from the bottom.
    Run("language-settings-en.png", "5 tap 143 70\n15 tap 747 240\n25 tap 746 193\n", 40);
    EXPECT_EQ(StoredLanguage(), 0);

    // Still a Portuguese system: the stored choice wins.
    Run("language-en.png", "", 60);
    EXPECT_EQ(log.find("Language from the system"), std::string::npos) << log;
    EXPECT_EQ(StoredLanguage(), 0);
    EXPECT_FALSE(LongSettingsWord()) << "the menu's first button reads \"Settings\"";
}

}  // namespace
