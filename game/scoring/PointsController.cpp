/*
 * Keeps the score of one run and writes it to the labels. OnStart must run before the first note,
 * since it records the label's smallest size and the speed part; Set must run before EarnPoints,
 * which divides by its note count. EarnPoints then recomputes the multiplier from scratch for each
 * note, so a shorter streak lowers it again without a separate reset.
 */
#include "game/scoring/PointsController.h"

#include <cmath>
#include <cstdio>

#include "engine/core/Math.h"
#include "engine/core/Prefs.h"
#include "game/values/GameVariables.h"

namespace {

// A speed factor as a plain decimal number: seven significant digits, trailing zeros
// dropped (so the float 1.1f reads "1.1", not 1.10000002), with the language's
// decimal separator.
std::string PlainNumber(float v, bool comma) {
    // Seven significant digits with sign, point and exponent stay well below 32 characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    std::string s(buf);
    if (comma)
        for (char& c : s)
            if (c == '.') c = ',';
    return s;
}

}  // namespace

// The ratio is the streak over the note count, times 4. The lowest band gives 0, not 1, because
// the result is added to the other parts and not multiplied.
int PointsController::StreakMultiplierFor(float ratio) {
    if (ratio > 1.1f) return 6;
    if (ratio > 0.8f) return 5;
    if (ratio > 0.6f) return 4;
    if (ratio > 0.4f) return 3;
    if (ratio > 0.2f) return 2;
    return 0;
}

// For songRepeat 2 the factor is (2 + 1) / 10 + 1 = 1.3, shown as 1.3x in English and 1,3x in
// Portuguese.
std::string PointsController::SpeedUpLabel(float songRepeat, int language) {
    float v = (songRepeat + 1.0f) / 10.0f + 1.0f;
    if (language == static_cast<int>(GameVariables::Language::ENGLISH))
        return "Speed up! (" + PlainNumber(v, false) + "x)";
    if (language == static_cast<int>(GameVariables::Language::PORTUGUESE))
        return "Acelere! (" + PlainNumber(v, true) + "x)";
    return {};
}

void PointsController::OnStart() {
    if (multiplierTxt) _startSizeTxtPoints = static_cast<int>(multiplierTxt->fontSize);
    speedtMultiplier = static_cast<int>(GameVariables::songRepeat);
    std::string label = SpeedUpLabel(GameVariables::songRepeat, static_cast<int>(GameVariables::lang));
    // An unknown language gives an empty label, and the text set in the scene then stays.
    if (!label.empty() && speedUpText) speedUpText->text = label;
}

void PointsController::Set(int notes) {
    totalNotes = notes;
    // Starts from the points carried over from earlier repeats, not from zero.
    points = acumulatedPoints;
    diffcultMultiplier = GameVariables::GetDificultMultiplier();
    if (pointsTxt) pointsTxt->text = std::to_string(points);
    if (multiplierTxt) multiplierTxt->text = "x" + std::to_string(diffcultMultiplier);
    if (multiplierTxtBG) multiplierTxtBG->SetEnabled(false);
    if (corridorLineMaterial)
        corridorLineMaterial->SetColor(engine::Material::kBaseColor, corridorLineMaterialStartColor);
}

void PointsController::EarnPoints(int streak) {
    // A song with no notes gives an unbounded ratio; the clamps below keep it at the
    // finish colour, the largest size and the top multiplier.
    percentage = static_cast<float>(streak) / static_cast<float>(totalNotes) * 4.0f;
    // With 100 notes and a streak of 13, percentage is 0.52, which is above 0.4 but not 0.6, so
    // the streak part is 3.
    streaktMultiplier = StreakMultiplierFor(percentage);
    if (corridorLineMaterial)
        corridorLineMaterial->SetColor(
            engine::Material::kBaseColor,
            engine::Color::Lerp(corridorLineMaterialStartColor, corridorLineMaterialSFinishColor, percentage));
    totalMultiplier = diffcultMultiplier + streaktMultiplier + speedtMultiplier;
    // From a start size of 40 to a maxSize of 64, a percentage of 0.52 gives 52.48, cut to 52.
    if (multiplierTxt)
        multiplierTxt->fontSize = static_cast<int>(
            engine::mathf::Lerp(static_cast<float>(_startSizeTxtPoints), static_cast<float>(maxSize), percentage));
    // Parts of 2, 3 and 1 add up to 6, so a note worth 10 adds 60 points.
    points += pointsPerNote * totalMultiplier;
    if (pointsTxt) pointsTxt->text = std::to_string(points);
    if (multiplierTxtBG) multiplierTxtBG->SetEnabled(true);
    if (multiplierTxt) multiplierTxt->text = "x" + std::to_string(totalMultiplier);
}

void PointsController::SetGameOver() {
    if (gameOverPointsText) gameOverPointsText->text = std::to_string(points);
}

void PointsController::LoadTotalPoints() {
    // Without a stored value, totalPoints keeps what it had.
    if (engine::Prefs::HasKey(totalPointsPrefs)) totalPoints = engine::Prefs::GetInt(totalPointsPrefs);
}

void PointsController::SaveTotalPoints() { engine::Prefs::SetInt(totalPointsPrefs, totalPoints); }
