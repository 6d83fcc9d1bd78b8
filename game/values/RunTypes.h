// game/values RunTypes: the run's shared types (its state and its difficulty) and the
// one table of difficulty words, in a header of their own so that the song data, the
// chart loader and the tools can name a difficulty without the run controller.
// GameController::GAME_STATE and GameController::GAME_DIFFICULT are these types.
// Depends on the standard library only.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The music carries this much before the chart's time zero (MyMusicController::timeOffset).
inline constexpr float kMusicLeadInSeconds = 6.0f;

enum class GAME_STATE : int32_t { PLAYING = 0, PAUSED = 1, GAME_OVER = 2 };
enum class GAME_DIFFICULT : int32_t { EASY = 0, MEDIUM = 1, HARD = 2 };

// Every word the game has for a difficulty.
struct DifficultyWords {
    GAME_DIFFICULT difficulty;
    std::string_view id;       // command lines and JSON: "easy"
    std::string_view logName;  // diagnostics: "EASY"
    std::string_view english;  // shown to the player
    std::string_view portuguese;
};

inline constexpr std::array<DifficultyWords, 3> kDifficulties = {{
    {GAME_DIFFICULT::EASY, "easy", "EASY", "Easy", "Fácil"},
    {GAME_DIFFICULT::MEDIUM, "medium", "MEDIUM", "Medium", "Médio"},
    {GAME_DIFFICULT::HARD, "hard", "HARD", "Hard", "Difícil"},
}};

// The words of `d`; nullptr for a value outside the enum.
constexpr const DifficultyWords* WordsOf(GAME_DIFFICULT d) {
    for (const DifficultyWords& w : kDifficulties)
        if (w.difficulty == d) return &w;
    return nullptr;
}

// The difficulty whose id is `id` ("easy", "medium", "hard").
constexpr std::optional<GAME_DIFFICULT> DifficultyFromId(std::string_view id) {
    for (const DifficultyWords& w : kDifficulties)
        if (w.id == id) return w.difficulty;
    return std::nullopt;
}
