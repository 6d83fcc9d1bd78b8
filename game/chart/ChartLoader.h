// game/chart ChartLoader: a song's two charts for one difficulty, read into the lists
// a run places from: note times on the music clock, their layers and the group
// markers; obstacle times and layers. From the definition's cached lists when it
// carries them, else from the MIDI files (the asset folder's "midi/", or an imported
// song's own). Pure: no scene, no component; the spawner, `velmora chart`, the song
// checks and the benchmarks all load through it.
//
// Charts: pitch class C# places on layer 1, C on layer 2, B on layer 3; E closes a
// group of notes (notes chart only); other pitches place nothing. A chart time t is
// stored as timeOffset + t x correction, where correction = chart end / songDuration.
// Depends on engine/core (log, asset folder), engine/midi and SongInfo.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/midi/MidiFile.h"
#include "game/chart/ChartList.h"
#include "game/values/RunTypes.h"

class SongInfo;

// One difficulty's charts, loaded.
struct SongChart {
    ChartList<float> notesTime;  // seconds on the music clock, ascending
    ChartList<int> notesLayers;  // 1 to 3, one per note time
    // Count of notes before each E of the notes chart: marker k ends the group whose
    // last note has index k - 1.
    ChartList<int> group;
    ChartList<float> obstaculesTime;
    ChartList<int> obstaculesLayers;
    float notesCorrection = 0;       // of the notes chart (0 for cached lists)
    float obstaculesCorrection = 0;  // of the obstacles chart
    std::string notesError;          // why the notes chart could not be read ("" when it was)
    std::string obstaculesError;     // the same for the obstacles chart (the run goes on without)
};

class ChartLoader {
public:
    // The song's charts for `difficult`: the cached lists when the definition says they
    // hold its charts (isNotesOk), else the two MIDI files. Errors are logged as well.
    static SongChart Load(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult);

    // The notes chart at `path`, appended to the lists; its correction factor in
    // `correction`. False when the file cannot be read (`error` says why, and the log).
    // A note count other than the definition's total is logged as an error.
    static bool ReadNotes(const std::string& path, const SongInfo& song, GAME_DIFFICULT difficult,
                          ChartList<float>& times, ChartList<int>& layers, ChartList<int>& group, float& correction,
                          std::string& error);
    // The obstacles chart at `path`, the same way (E and other pitches place nothing).
    static bool ReadObstacules(const std::string& path, const SongInfo& song, ChartList<float>& times,
                               ChartList<int>& layers, float& correction, std::string& error);

    // The definition's cached lists of `difficult`, shared into the lists (none when the
    // difficulty has none); for a definition whose isNotesOk says they hold its charts.
    static void ShareCachedNotes(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult,
                                 ChartList<float>& times, ChartList<int>& layers, ChartList<int>& group);
    static void ShareCachedObstacules(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult,
                                      ChartList<float>& times, ChartList<int>& layers);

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

    // ---- Whether a run of the song can reach its end ---------------------------------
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

private:
    // Reads a chart and each note's time (through its text form, once); on failure
    // logs why and returns false.
    static bool ReadChart(const SongInfo& song, const std::string& path, engine::MidiFile& chart,
                          std::vector<float>& times, std::string& error);
    static void NoteTimes(const engine::MidiFile& chart, std::vector<float>& times);
    static float LastTime(const std::vector<engine::MidiNote>& notes, const std::vector<float>& times);
};
