// game/track SpawnNotes: lays the run out along the track. At the run's start it puts
// the ball before the starting point and loads the song's two charts for the
// difficulty (notes, then obstacles) into lists of times on the music clock, layers
// and group markers through the chart loader (game/chart ChartLoader), from the
// definition's cached lists or from the MIDI files; then, every frame, it places each
// note and obstacle as its time comes within the look-ahead of the clock.
// Depends on engine/core, engine/midi, SongInfo, the chart loader, the run it reports
// to (RunReports) and the music clock.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/midi/MidiFile.h"
#include "game/chart/ChartList.h"
#include "game/chart/ChartLoader.h"
#include "game/chart/SongInfo.h"
#include "game/track/NoteGroups.h"
#include "game/values/RunReports.h"

class MyMusicController;
class PointsMenssage;

class SpawnNotes : public NoteGroups {
public:
    using GAME_DIFFICULT = ::GAME_DIFFICULT;

    // ---- Chart loading -------------------------------------------------------------
    float correction = 0.0f;         // of the chart loaded last
    std::string notesMidiFile;       // MIDI path only
    ChartList<float> allNotesTime;   // seconds on the music clock, ascending
    ChartList<int> allNotesLayers;   // 1 to 3, one per note time
    std::string obstaculesMidiFile;  // MIDI path only
    ChartList<float> allObstaculesTime;
    ChartList<int> allObstaculesLayers;
    // Count of notes before each E of the notes chart: marker k ends the group whose
    // last note has index k - 1.
    ChartList<int> group;

    // ---- Placing ---------------------------------------------------------------------
    engine::Ref<RunReports> controller;          // the run controller: its song and difficulty are loaded
    engine::Ref<engine::Object> player;          // the ball
    engine::Ref<engine::Object> startGamePoint;  // the object "Starting point"
    engine::Ref<MyMusicController> music;        // the music clock
    float tempoTotal = 0;                        // progress bar length: songDuration minus the clock's offset
    float tempoPassou = 0;                       // frame time summed since the first note was placed
    int _qualNotaEsta = 0;                       // next note to place
    int _qualObstaculoEsta = 0;                  // next obstacle to place
    float tempoDePrevisao = 3;                   // look-ahead, seconds of music clock
    bool instanciouPrimeiraNota = false;
    float tempoParaEndGame = 1;  // wait after the last note, added to the look-ahead
    bool atualizouEndGame = false;
    // Lead of every placement, in seconds of the ball's travel. The clock reports the
    // audible position, so the scene data authors 0.
    float tempoOffset = 0.4f;
    float _musicTime = 0;
    float _CorrecaoQualNotaEsta = 0;  // lateness of the item being placed (0 or less)
    engine::Ref<PointsMenssage> groupPrize;
    engine::Template myNotePrefeb;
    engine::Template myObstaculePrefeb;
    int _qualGroupEsta = 0;           // next group marker
    engine::Ref<engine::Object> aux;  // the object placed last
    float _tempoNota = 0;             // time of the item placed last
    float _playerSpeed = 0;           // the ball's speed at start
    float _speedAux = 1;              // the listed spacing factor of the run's speed (GetSpeedAux)

    void OnStart() override { StartSpawnNotes(); }
    void OnUpdate() override;
    void StartSpawnNotes();
    engine::Routine ShowEndGameRoutine();
    // A caught last note of a group: the prize when the group was whole.
    void ShowGroupPrizeMethod() override;
    void LostLastGroupNote() { ShowGroupPrize = true; }
    void LostMiddleGroupNote() { ShowGroupPrize = false; }

    // The x of an item `lateness` seconds of music clock past the look-ahead, placed
    // while the ball stands at `ballX` and the music plays at `songSpeed`: the ball,
    // which keeps `playerSpeed` in real time while the clock runs songSpeed times as
    // fast, reaches it (lookAhead + lateness) / songSpeed real seconds later, plus the
    // lead `offset`. At songSpeed 1 this is the listed formula's arithmetic exactly.
    static float PlacementX(float ballX, float playerSpeed, float lookAhead, float offset, float songSpeed,
                            float lateness);

    // Load the charts of the run controller's song and difficulty.
    void CarregarNotas();
    void CarregarObstaculos();
    // The same for a given song and difficulty.
    void CarregarNotas(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult);
    void CarregarObstaculos(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult);

    // The MIDI path of the two above, for a chart file anywhere (the chart command).
    // False when the file cannot be read (the reader's error is logged).
    bool LoadNotesChart(const std::string& path, const SongInfo& song, GAME_DIFFICULT difficult);
    bool LoadObstaculesChart(const std::string& path, const SongInfo& song);

    // The chart vocabulary and the chart paths, as the chart loader reads them.
    static bool NotaTaValida(const engine::MidiNote& note) { return ChartLoader::NotaTaValida(note); }
    static int GetLayerDaNota(const engine::MidiNote& note) { return ChartLoader::GetLayerDaNota(note); }
    static float GetTimeInFloat(std::string_view time) { return ChartLoader::GetTimeInFloat(time); }
    static float GetLastTime(const engine::MidiFile& chart) { return ChartLoader::GetLastTime(chart); }
    static float NoteTime(const engine::MidiNote& note) { return ChartLoader::NoteTime(note); }
    static std::string ChartPath(const SongInfo& song, const std::string& fileName) {
        return ChartLoader::ChartPath(song, fileName);
    }

    // ---- Whether the run can reach its end --------------------------------------------
    // The chart loader's checks, and the same for the loaded run with its music.
    static constexpr float kMinVelocity = ChartLoader::kMinVelocity;
    static constexpr float kMaxVelocity = ChartLoader::kMaxVelocity;
    static constexpr float kMaxItemsPerSecond = ChartLoader::kMaxItemsPerSecond;
    static std::string VelocityProblem(const SongInfo& song, GAME_DIFFICULT difficult) {
        return ChartLoader::VelocityProblem(song, difficult);
    }
    static std::string ListsProblem(const SongInfo& song, std::size_t notes, std::size_t obstacles, float lastTime,
                                    float musicSeconds) {
        return ChartLoader::ListsProblem(song, notes, obstacles, lastTime, musicSeconds);
    }
    // Everything above for the loaded run, with its music: "" when it can be played.
    std::string RunProblem() const;
    // Why the last chart read failed ("" when it did not).
    std::string loadError;
    bool checkedRun = false;  // RunProblem has been asked on the run's first frame
};
