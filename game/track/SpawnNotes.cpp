#include "game/track/SpawnNotes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/audio/Audio.h"
#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "game/audio/MyMusicController.h"
#include "game/chart/ChartLoader.h"
#include "game/player/CharacetMoviment.h"
#include "game/scoring/PointsMenssage.h"
#include "game/track/MyNote.h"
#include "game/values/GameVariables.h"

// ---- Chart loading -----------------------------------------------------------------
// The reading itself is the chart loader's; the spawner keeps what it read.

void SpawnNotes::CarregarNotas() { CarregarNotas(controller->RunSong(), controller->RunDifficulty()); }

void SpawnNotes::CarregarObstaculos() { CarregarObstaculos(controller->RunSong(), controller->RunDifficulty()); }

void SpawnNotes::CarregarNotas(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult) {
    if (!song) {
        engine::Log::Error("(SpawnNotes.CarregarNotas) no song to load");
        return;
    }
    if (song->isNotesOk) {
        ChartLoader::ShareCachedNotes(song, difficult, allNotesTime, allNotesLayers, group);
        engine::Log::Info("(SpawnNotes.CarregarNotas) isNotesOk = true;");
        return;
    }
    engine::Log::Info("(SpawnNotes.CarregarNotas) isNotesOk = false;");

    notesMidiFile = song->GeMidiNotes(difficult);
    LoadNotesChart(ChartPath(*song, notesMidiFile), *song, difficult);
}

bool SpawnNotes::LoadNotesChart(const std::string& path, const SongInfo& song, GAME_DIFFICULT difficult) {
    return ChartLoader::ReadNotes(path, song, difficult, allNotesTime, allNotesLayers, group, correction, loadError);
}

void SpawnNotes::CarregarObstaculos(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult) {
    if (!song) {
        engine::Log::Error("(SpawnNotes.CarregarObstaculos) no song to load");
        return;
    }
    if (song->isNotesOk) {
        ChartLoader::ShareCachedObstacules(song, difficult, allObstaculesTime, allObstaculesLayers);
        return;
    }

    obstaculesMidiFile = song->GeMidiObstacules(difficult);
    LoadObstaculesChart(ChartPath(*song, obstaculesMidiFile), *song);
}

bool SpawnNotes::LoadObstaculesChart(const std::string& path, const SongInfo& song) {
    std::string error;  // the run goes on without obstacles; the log says why
    return ChartLoader::ReadObstacules(path, song, allObstaculesTime, allObstaculesLayers, correction, error);
}

// ---- Whether the run can reach its end -------------------------------------------------

std::string SpawnNotes::RunProblem() const {
    const std::shared_ptr<SongInfo> song = controller ? controller->RunSong() : nullptr;
    if (!song) return "no song to play";
    if (std::string v = ChartLoader::VelocityProblem(*song, controller->RunDifficulty()); !v.empty()) return v;
    float musicSeconds = 0;
    if (music && engine::Audio::IsCreated()) {
        if (!engine::Audio::EventExists(music->musicRef))
            return "no audio bank defines the music event \"" + music->musicRef + "\"";
        int ms = 0;
        if (music->musicEvent.GetLength(&ms) == engine::AudioResult::Ok)
            musicSeconds = static_cast<float>(ms) / 1000.0f;
    }
    if (allNotesTime.empty() && !loadError.empty()) return "the notes chart cannot be read: " + loadError;
    float last = allNotesTime.empty() ? 0.0f : allNotesTime[allNotesTime.size() - 1];
    if (!allObstaculesTime.empty()) last = std::max(last, allObstaculesTime[allObstaculesTime.size() - 1]);
    return ChartLoader::ListsProblem(*song, allNotesTime.size(), allObstaculesTime.size(), last, musicSeconds);
}

// ---- Placing -----------------------------------------------------------------------

// The ball keeps its speed in real time while the music's clock runs `songSpeed` times
// as fast, so an item (lookAhead + lateness) seconds of clock away is that divided by
// songSpeed real seconds away. The listed spacing factors of GetSpeedAux only come
// near 1 / songSpeed (0.92 for 1.1, 0.58 from 2.1 on, larger than the 0.5 of 2.0),
// which had the ball meet notes up to half a second away from when they sound (0.54 s
// at 2.5); the division keeps every speed in time. Each term reduces to the listed
// formula's own at songSpeed 1 (x / 1 and 1 * x are both exact), so a normal run
// places every item on the very same x.
float SpawnNotes::PlacementX(float ballX, float playerSpeed, float lookAhead, float offset, float songSpeed,
                             float lateness) {
    const float s = songSpeed > 0 ? songSpeed : 1.0f;
    return ballX + ((lookAhead / s + offset) + lateness / s) * playerSpeed;
}

void SpawnNotes::StartSpawnNotes() {
    _speedAux = GameVariables::GetSpeedAux();
    const std::shared_ptr<SongInfo> song = controller ? controller->RunSong() : nullptr;
    if (player) {
        engine::Vec3 p = player->transform().position();
        if (startGamePoint && song)
            p.x = startGamePoint->transform().position().x -
                  song->GetSpeed(controller->RunDifficulty()) * GameVariables::timeBeforeStart;
        p.y = GameVariables::playerY;
        player->transform().SetPosition(p);
    }
    _qualObstaculoEsta = 0;
    _qualNotaEsta = 0;
    atualizouEndGame = false;
    ShowGroupPrize = true;
    instanciouPrimeiraNota = false;
    tempoPassou = 0;
    tempoTotal = (song ? song->songDuration : 0.0f) - MyMusicController::timeOffset;
    if (player)
        if (auto* ball = player->GetComponent<CharacetMoviment>()) _playerSpeed = ball->horizontalSpeed;
    if (song) {
        CarregarNotas();
        CarregarObstaculos();
    }
}

void SpawnNotes::OnUpdate() {
    // Asked on the first frame, once every object of the scene has started (the music
    // controller makes its event then).
    if (!checkedRun && controller) {
        checkedRun = true;
        if (std::string why = RunProblem(); !why.empty()) {
            controller->CannotStart(why);
            return;
        }
    }
    if (!controller || controller->RunState() != GAME_STATE::PLAYING || !music) return;
    _musicTime = music->GetTime();
    if (_musicTime <= 0) return;
    const float ballX = player ? player->transform().position().x : 0.0f;
    // Items stand that much further along than the ball's timing says: the spawner's own
    // x, which the note-sync calibration moves (it shifts the map object that holds it).
    const float shiftX = transform().position().x;
    const float speed = GameVariables::songSpeed;

    if (_qualNotaEsta < static_cast<int>(allNotesTime.size()) &&
        allNotesTime[_qualNotaEsta] <= _musicTime + tempoDePrevisao) {
        const float t = allNotesTime[_qualNotaEsta];
        _tempoNota = t;
        _CorrecaoQualNotaEsta = t - (_musicTime + tempoDePrevisao);
        const float x =
            shiftX + PlacementX(ballX, _playerSpeed, tempoDePrevisao, tempoOffset, speed, _CorrecaoQualNotaEsta);
        engine::Object* o = scene().Instantiate(myNotePrefeb, {x, -6.0f, 0.0f}, engine::Quat::Identity(), &transform(),
                                                gameObject().name);
        if (o) {
            aux = o;
            if (MyNote* note = o->GetComponent<MyNote>()) {
                note->player = player;
                note->controller = controller;
                note->spawn = this;
                note->NoteStart(_qualNotaEsta < static_cast<int>(allNotesLayers.size()) ? allNotesLayers[_qualNotaEsta]
                                                                                        : 0);
                if (_qualGroupEsta < static_cast<int>(group.size()) && group[_qualGroupEsta] == _qualNotaEsta + 1) {
                    ++_qualGroupEsta;
                    note->isTheLastOne = true;
                }
            }
            if (auto* r = o->GetComponentInChildren<engine::MeshRenderer>(true)) r->SetEnabled(true);
            if (auto* c = o->GetComponent<engine::Collider>()) c->SetEnabled(true);
        }
        instanciouPrimeiraNota = true;
        ++_qualNotaEsta;
        if (_qualNotaEsta >= static_cast<int>(allNotesTime.size()) && !atualizouEndGame) {
            StartRoutine(ShowEndGameRoutine());
            atualizouEndGame = true;
            engine::Log::Info("instantiate end game");
        }
    }

    const int obstacles = static_cast<int>(allObstaculesTime.size());
    if (GameVariables::useObstacules && _qualObstaculoEsta < obstacles &&
        allObstaculesTime[_qualObstaculoEsta] < _musicTime + tempoDePrevisao) {
        _CorrecaoQualNotaEsta = allObstaculesTime[_qualObstaculoEsta] - (_musicTime + tempoDePrevisao);
        const float x =
            shiftX + PlacementX(ballX, _playerSpeed, tempoDePrevisao, tempoOffset, speed, _CorrecaoQualNotaEsta);
        do {
            _tempoNota = allObstaculesTime[_qualObstaculoEsta];
            const int layer = _qualObstaculoEsta < static_cast<int>(allObstaculesLayers.size())
                                  ? allObstaculesLayers[_qualObstaculoEsta]
                                  : 0;
            engine::Object* o = scene().Instantiate(myObstaculePrefeb, {x, -6.0f, GameVariables::GetLayerPos(layer)},
                                                    engine::Quat::Identity(), &transform(), gameObject().name);
            if (o) aux = o;
            ++_qualObstaculoEsta;
        } while (_qualObstaculoEsta < obstacles && allObstaculesTime[_qualObstaculoEsta] == _tempoNota);
    }

    if (instanciouPrimeiraNota) {
        tempoPassou += engine::Time::deltaTime;
        controller->SetPercentageBar(tempoTotal > 0 ? tempoPassou / tempoTotal : 0.0f);
    }
}

engine::Routine SpawnNotes::ShowEndGameRoutine() {
    co_await engine::WaitSeconds(tempoParaEndGame + tempoDePrevisao);
    if (controller) controller->ShowGameOver();
}

void SpawnNotes::ShowGroupPrizeMethod() {
    if (ShowGroupPrize && groupPrize) groupPrize->Show();
    ShowGroupPrize = true;
}
