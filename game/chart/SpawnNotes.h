// game/chart SpawnNotes: lays the run out along the track. At the run's start it puts
// the ball before the starting point and loads the song's two charts for the
// difficulty (notes, then obstacles) into lists of times on the music clock, layers
// and group markers, from the definition's cached lists or from the MIDI files under
// the asset folder's "midi/"; then, every frame, it places each note and obstacle as
// its time comes within the look-ahead of the clock.
//
// Charts: pitch class C# places on layer 1, C on layer 2, B on layer 3; E closes a
// group of notes (notes chart only); other pitches place nothing. A chart time t is
// stored as timeOffset + t x correction, where correction = chart end / songDuration.
// Depends on engine/core, engine/midi, SongInfo, the run controller and the music clock.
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
#include "game/chart/SongInfo.h"
#include "game/core/GameController.h"

class MyMusicController;
class PointsMenssage;

class SpawnNotes : public engine::Component {
public:
    using GAME_DIFFICULT = GameController::GAME_DIFFICULT;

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
    engine::Ref<GameController> controller;      // the run controller: its song and difficulty are loaded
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
    bool ShowGroupPrize = true;       // the current group is still whole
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
    void ShowGroupPrizeMethod();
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

    static bool NotaTaValida(const engine::MidiNote& note);
    static int GetLayerDaNota(const engine::MidiNote& note);
    // "hours:minutes:seconds:milliseconds" to seconds, the hours dropped (charts are
    // shorter than an hour), in single precision.
    static float GetTimeInFloat(std::string_view time);
    // The chart's end for its correction factor: the latest start of a note that is not
    // an E, plus the clock's offset.
    static float GetLastTime(const engine::MidiFile& chart);
    // The note's start in seconds as GetTimeInFloat reads it from the note's metric text
    // form (cut to milliseconds, in single precision), the same number for every chart
    // shorter than an hour. Past an hour the hours count: dropped, they would send a
    // long chart's later notes back to its start, out of order.
    static float NoteTime(const engine::MidiNote& note);
    // Where charts are read from: the asset folder's "midi/" followed by the name; an
    // imported song's own "midi/" folder for that song.
    static std::string ChartPath(const SongInfo& song, const std::string& fileName);

    // ---- Whether the run can reach its end --------------------------------------------
    // A run that cannot would wait for ever: the ball never reaches the starting point
    // (a lead-in speed of 0 or below, or one so high that the lead-in lasts for hours),
    // the clock never moves (no music event), or nothing is ever placed (no notes, or
    // notes after the music ends). The spawner places one note a frame, so a chart
    // denser than kMaxItemsPerSecond over its whole song would run for hours too; the
    // densest shipped chart holds under 4 a second.
    static constexpr float kMinVelocity = 1.0f;    // units per second
    static constexpr float kMaxVelocity = 100.0f;  // four times the fastest shipped song
    static constexpr float kMaxItemsPerSecond = 20.0f;
    // "" when the difficulty's velocity is a usable lead-in speed, else what is wrong.
    static std::string VelocityProblem(const SongInfo& song, GAME_DIFFICULT difficult);
    // "" when lists of this many notes and obstacles, the last of them at `lastTime` on
    // the music clock, fit the song and its music of `musicSeconds` (0 or less: not
    // known), else what is wrong.
    static std::string ListsProblem(const SongInfo& song, std::size_t notes, std::size_t obstacles, float lastTime,
                                    float musicSeconds);
    // Everything above for the loaded run, with its music: "" when it can be played.
    std::string RunProblem() const;
    // Why the last chart read failed ("" when it did not).
    std::string loadError;
    bool checkedRun = false;  // RunProblem has been asked on the run's first frame

private:
    // Reads a chart and each note's time (through its text form, once); on failure
    // logs why and returns false.
    static bool ReadChart(const SongInfo& song, const std::string& path, engine::MidiFile& chart,
                          std::vector<float>& times, std::string& error);
    static void NoteTimes(const engine::MidiFile& chart, std::vector<float>& times);
    static float LastTime(const std::vector<engine::MidiNote>& notes, const std::vector<float>& times);
};
