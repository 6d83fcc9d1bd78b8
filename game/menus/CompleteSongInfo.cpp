/*
 * Keeps the details panel, the menu's pending choice and the global obstacle switch in step.
 * SetInfo comes first: it hands the song to the panel and the menu and puts difficulty and
 * obstacles back to their defaults. UpdateDifficult and SetNoObstacules then work on the song it
 * left. A CostumDropdown reads that same song through its panel when it starts or is enabled.
 */
#include "game/menus/CompleteSongInfo.h"

#include <string>

#include "engine/core/Scene.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "game/chart/SongInfo.h"
#include "game/menus/MainMenu.h"
#include "game/menus/SongPicture.h"
#include "game/values/GameVariables.h"

// A null song still clears the menu's song, turns obstacles on and resets the list, but the texts
// and picture keep what they showed before.
void CompleteSongInfo::SetInfo(std::shared_ptr<SongInfo> s) {
    song = std::move(s);
    MainMenu* m = menu.get();
    if (m) m->songToLoad = song;
    if (engine::Image* mark = obstaculesToggleImage.get()) mark->SetEnabled(true);
    GameVariables::useObstacules = true;  // obstacles are back on for every newly shown song
    engine::Dropdown* d = dropDifficult.get();
    // Set silently because the end of this method writes the numbers and the menu's difficulty
    // itself, once the song's texts are in place.
    if (d) d->SetValueWithoutNotify(0);
    if (!song) return;
    if (engine::Text* t = songNameTxt.get()) t->text = song->songName;
    if (engine::Text* t = artistNameTxt.get()) t->text = song->artistName;
    if (engine::Image* img = songImage.get()) img->sprite = SongPicture(*song);
    const int difficult = d ? d->value() : 0;
    ShowNumbers(difficult);
    if (m) m->diffucult = difficult;
}

// The menu takes the new difficulty even when no song is shown; only the numbers wait for a song.
void CompleteSongInfo::UpdateDifficult() {
    const engine::Dropdown* d = dropDifficult.get();
    if (!d) return;
    if (MainMenu* m = menu.get()) m->diffucult = d->value();
    ShowNumbers(d->value());
}

void CompleteSongInfo::ShowNumbers(int difficult) {
    if (!song) return;
    if (engine::Text* t = totalNotesTxt.get()) t->text = std::to_string(song->GetNoteTotal(difficult));
    if (engine::Text* t = catchNotesTxt.get()) t->text = std::to_string(song->GetNoteCatch(difficult));
}

// Turning obstacles back on needs no check. Turning them off needs a song that allows it; with no
// song, or one that refuses, the lock screen opens, useObstacules stays true and the mark stays
// lit.
void CompleteSongInfo::SetNoObstacules() {
    engine::Image* mark = obstaculesToggleImage.get();
    if (!GameVariables::useObstacules) {
        GameVariables::useObstacules = true;
        if (mark) mark->SetEnabled(true);
    } else if (song && song->CanPlayWithNoObstacules()) {
        GameVariables::useObstacules = false;
        if (mark) mark->SetEnabled(false);
    } else {
        if (engine::Object* lock = lockModeScreen.get()) lock->SetActive(true);
        if (mark) mark->SetEnabled(true);
    }
}

// The loop writes one option per entry of kDifficulties, so a shorter list is left alone rather
// than indexed past its end. A language other than the two also leaves the texts as they are.
void CompleteSongInfo::TranslateDropdown() {
    engine::Dropdown* d = dropDifficult.get();
    if (!d || d->options.size() < kDifficulties.size()) return;
    const bool english = GameVariables::lang == GameVariables::Language::ENGLISH;
    if (!english && GameVariables::lang != GameVariables::Language::PORTUGUESE) return;
    for (size_t i = 0; i < kDifficulties.size(); ++i)
        d->options[i].text = english ? kDifficulties[i].english : kDifficulties[i].portuguese;
    d->RefreshShownValue();
}

void CostumDropdown::OnStart() {
    using D = GAME_DIFFICULT;
    if (!info) info = scene().FindObjectOfType<CompleteSongInfo>();
    // The entry's label is the third child of the mark's parent.
    const engine::Transform* parent = transform().parent();
    const engine::Text* label =
        parent && parent->childCount() > 2 ? parent->GetChild(2).gameObject().GetComponent<engine::Text>() : nullptr;
    const std::string text = label ? label->text : std::string();
    auto has = [&](const char* a, const char* b) {
        return text.find(a) != std::string::npos || text.find(b) != std::string::npos;
    };
    // The label may be in either language, so both words are tried, case-sensitively. A label that
    // matches none, or a missing one, leaves dIFFICULT at its earlier value.
    if (has("Easy", "Fácil"))
        dIFFICULT = D::EASY;
    else if (has("Medium", "Médio"))
        dIFFICULT = D::MEDIUM;
    else if (has("Hard", "Difícil"))
        dIFFICULT = D::HARD;
    // Has to come last: it needs both the panel and the difficulty found above.
    Atualizar();
}

// Without a panel the mark keeps its state; a panel without a song turns it off.
void CostumDropdown::Atualizar() {
    const CompleteSongInfo* panel = info.get();
    if (!panel) return;
    engine::Image* mark = GetComponent<engine::Image>();
    if (mark) mark->SetEnabled(panel->song && panel->song->GetNoteCatch(dIFFICULT) > 0);
}
