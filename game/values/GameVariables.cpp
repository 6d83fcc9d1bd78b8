/*
 * Turns the game's shared values into what other code needs: layer positions and numbers,
 * difficulty factors and words, note spacing and lane materials. The static lookups read the
 * process-wide state at the moment of the call, so a changed language or speed shows in the next
 * result.
 */
#include "game/values/GameVariables.h"

// Computed once, at the first use of the class, from the music clock's offset.
const float GameVariables::tempoTutorial = kMusicLeadInSeconds - 2.0f;

float GameVariables::GetLayerPos(int layer) {
    switch (layer) {
        case 1: return firstLayer;
        case 2: return secondLayer;
        case 3: return thirdLayer;
        // Equals the second layer's default position, so GetLayerNumber(GetLayerPos(5)) gives 2,
        // not 0.
        default: return 0.0f;
    }
}

int GameVariables::GetLayerNumber(float pos) {
    if (pos == firstLayer) return 1;
    if (pos == secondLayer) return 2;
    if (pos == thirdLayer) return 3;
    return 0;
}

int GameVariables::GetDificultMultiplier() {
    switch (dIFFICULT) {
        case GAME_DIFFICULT::EASY: return 1;
        case GAME_DIFFICULT::MEDIUM: return 2;
        case GAME_DIFFICULT::HARD: return 3;
    }
    return 0;
}

float GameVariables::GetSpeedAux() {
    // Spacing factors for the endless speeds songRepeat / 10 + 1 lands on exactly
    // (single precision); any other speed, 2.1 and up included, takes 0.58.
    struct Step {
        float speed;
        float factor;
    };
    static constexpr Step kSteps[] = {
        {1.0f, 1.0f},  {1.1f, 0.92f}, {1.2f, 0.86f}, {1.3f, 0.8f}, {1.4f, 0.75f}, {1.5f, 0.7f},
        {1.6f, 0.67f}, {1.7f, 0.65f}, {1.8f, 0.62f}, {1.9f, 0.6f}, {2.0f, 0.5f},
    };
    // Exact equality: a third repeat gives 1.3 and so 0.8, but a speed built by adding 0.1
    // repeatedly may miss its entry and take 0.58.
    for (const Step& s : kSteps)
        if (songSpeed == s.speed) return s.factor;
    return 0.58f;
}

// Not static, since the materials belong to the component in the game scene.
std::shared_ptr<engine::Material> GameVariables::GetMaterialNote(int lane) const {
    switch (lane) {
        case 1: return leftLaneMat;
        case 2: return middleLaneMat;
        case 3: return rightLaneMat;
        default: return nullptr;
    }
}

std::string GameVariables::GetDifficultString(GAME_DIFFICULT d) {
    // Must come first: the choice at the end treats every language but English as Portuguese.
    if (lang != Language::ENGLISH && lang != Language::PORTUGUESE) return "Error getStringDifficult";
    const DifficultyWords* words = WordsOf(d);
    if (!words) return "Error getStringDifficult";
    return std::string(lang == Language::ENGLISH ? words->english : words->portuguese);
}

// Works on its own copy and replaces every dot: "1.5" becomes "1,5" in Portuguese.
std::string GameVariables::WithDecimalSeparator(std::string number) {
    if (lang == Language::PORTUGUESE)
        for (char& c : number)
            if (c == '.') c = ',';
    return number;
}
