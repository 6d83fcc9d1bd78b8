/*
 * Turns a song and a difficulty into lists of times, layers and group markers. Load either shares
 * the song's cached lists or reads two MIDI files; both readers go through ReadChart, which works
 * out each note's time once, then scale those times by a factor taken from LastTime. A notes chart
 * that fails does not stop the obstacles chart from being read, so each has its own error text.
 * VelocityProblem and ListsProblem are separate checks that Load does not run: the caller asks
 * them and gets a text to show. Nothing is kept between calls.
 */
#include "game/chart/ChartLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "game/chart/SongInfo.h"

namespace {

using engine::MidiNote;
using engine::PitchClass;

std::string DifficultName(GAME_DIFFICULT d) {
    // The note total of any other value is HARD's too.
    const DifficultyWords* words = WordsOf(d);
    return std::string(words ? words->logName : WordsOf(GAME_DIFFICULT::HARD)->logName);
}

}  // namespace

// ---- Chart loading -----------------------------------------------------------------

bool ChartLoader::NotaTaValida(const MidiNote& note) {
    // Only the pitch class counts, so a C of any octave passes.
    PitchClass c = note.Class();
    return c == PitchClass::B || c == PitchClass::C || c == PitchClass::CSharp;
}

// The pitches here must match those of NotaTaValida: the readers ask that first, which keeps the 0
// of the default case out of the layer lists.
int ChartLoader::GetLayerDaNota(const MidiNote& note) {
    switch (note.Class()) {
        case PitchClass::B: return 3;
        case PitchClass::CSharp: return 1;
        case PitchClass::C: return 2;
        default: return 0;
    }
}

namespace {

// The conversion of both the text form and the metric time itself: (s + m x 60) +
// ms / 1000 in single precision, in that order. The hours are dropped.
float MetricSeconds(std::uint64_t minutes, std::uint64_t seconds, std::uint64_t milliseconds) {
    float m = static_cast<float>(minutes);
    float s = static_cast<float>(seconds);
    float ms = static_cast<float>(milliseconds);
    // For example, 1 minute, 2 seconds and 500 ms give (2 + 60) + 0.5 = 62.5.
    return (s + m * 60.0f) + ms / 1000.0f;
}

}  // namespace

// Parts fill from the left and missing ones stay 0: "0:01:02:500" gives 62.5, but "1:02" is read
// as 1 hour and 2 minutes and gives 120. Characters other than digits and colons are skipped.
float ChartLoader::GetTimeInFloat(std::string_view time) {
    std::uint64_t parts[4] = {0, 0, 0, 0};  // hours, minutes, seconds, milliseconds
    std::size_t k = 0;
    for (char c : time) {
        if (c == ':') {
            // A fourth colon ends the reading before k can index past the array.
            if (++k == 4) break;
        } else if (c >= '0' && c <= '9' && parts[k] < 1'000'000'000'000ull) {
            // The limit in the condition keeps this product far below the 64-bit maximum; further
            // digits of an overlong part are dropped.
            parts[k] = parts[k] * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    return MetricSeconds(parts[1], parts[2], parts[3]);
}

float ChartLoader::NoteTime(const MidiNote& note) {
    // The same numbers GetTimeInFloat reads back from the text form, without writing
    // the text: 10,000 notes should not cost 10,000 formatted strings.
    engine::MetricTime t = note.StartMetric();
    // Hours are folded into the minutes: 1 h 2 min becomes 62 minutes, 3720 s.
    return MetricSeconds(t.hours * 60 + static_cast<std::uint64_t>(t.minutes), static_cast<std::uint64_t>(t.seconds),
                         static_cast<std::uint64_t>(t.milliseconds));
}

// Leaves `times` parallel to the chart's notes, index for index, which LastTime and both readers
// rely on.
void ChartLoader::NoteTimes(const engine::MidiFile& chart, std::vector<float>& times) {
    times.resize(chart.Notes().size());
    for (std::size_t k = 0; k < times.size(); ++k) times[k] = NoteTime(chart.Notes()[k]);
}

// Takes the largest time, not the last element, so the order of the notes does not matter. With no
// notes, or only E notes, the result is the lead-in alone.
float ChartLoader::LastTime(const std::vector<MidiNote>& notes, const std::vector<float>& times) {
    float m = 0.0f;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        if (notes[k].Class() == PitchClass::E) continue;  // every other pitch counts, valid or not
        if (times[k] > m) m = times[k];
    }
    return m + kMusicLeadInSeconds;
}

float ChartLoader::GetLastTime(const engine::MidiFile& chart) {
    std::vector<float> times;
    NoteTimes(chart, times);
    return LastTime(chart.Notes(), times);
}

std::string ChartLoader::ChartPath(const SongInfo& song, const std::string& fileName) {
    if (song.imported) return (song.folder / "midi" / fileName).string();
    return (engine::Assets::Root() / "midi" / fileName).string();
}

bool ChartLoader::ReadChart(const SongInfo& song, const std::string& path, engine::MidiFile& chart,
                            std::vector<float>& times, std::string& error) {
    if (!chart.Load(path)) {
        error = chart.Error().Message();
        engine::Log::Error(error);
        return false;
    }
    // Written as a negated comparison so that a NaN duration is refused too.
    if (!(song.songDuration > 0.0f)) {
        // The factor would divide by it and put every item at an infinite time.
        error = "songDuration of " + song.songName + " is not above 0; " + path + " is not loaded";
        engine::Log::Error(error);
        return false;
    }
    NoteTimes(chart, times);
    return true;
}

// The lists and `correction` are touched only after ReadChart succeeds, so a failed read leaves
// them as they were. Group markers count from this chart's first note; they index the lists
// directly only when those start empty, as they do in Load.
bool ChartLoader::ReadNotes(const std::string& path, const SongInfo& song, GAME_DIFFICULT difficult,
                            ChartList<float>& allNotesTime, ChartList<int>& allNotesLayers, ChartList<int>& group,
                            float& correction, std::string& error) {
    error.clear();
    engine::MidiFile chart;
    std::vector<float> times;
    if (!ReadChart(song, path, chart, times, error)) return false;
    // Say the lead-in is 3 s, the latest note is at 57 s and songDuration is 50: the factor is 60
    // / 50 = 1.2, and a note at 10 s is stored as 3 + 10 x 1.2 = 15 s.
    correction = LastTime(chart.Notes(), times) / song.songDuration;

    const auto& notes = chart.Notes();
    allNotesTime.reserve(allNotesTime.size() + notes.size());
    allNotesLayers.reserve(allNotesLayers.size() + notes.size());
    int i = 0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        if (NotaTaValida(notes[k])) {
            allNotesTime.push_back(kMusicLeadInSeconds + times[k] * correction);
            allNotesLayers.push_back(GetLayerDaNota(notes[k]));
            ++i;
        }
        // Notes C, B, E, C#, E give the markers 2 and 3. An E with no note since the previous one
        // repeats that marker.
        if (notes[k].Class() == PitchClass::E) group.push_back(i);
    }

    // A wrong total is only logged; the notes stay in the lists and the read still succeeds.
    if (i != song.GetNoteTotal(difficult)) {
        engine::Log::Error("O NUMERO DE NOTAS TA ERRADO " + song.songName + " | " + DifficultName(difficult) + " | " +
                           std::to_string(i));
    }
    return true;
}

// Fails like ReadNotes, with the lists untouched, but keeps no group markers and checks no total.
bool ChartLoader::ReadObstacules(const std::string& path, const SongInfo& song, ChartList<float>& allObstaculesTime,
                                 ChartList<int>& allObstaculesLayers, float& correction, std::string& error) {
    error.clear();
    engine::MidiFile chart;
    std::vector<float> times;
    if (!ReadChart(song, path, chart, times, error)) return false;
    // Each chart has its own factor; this one replaces the notes chart's.
    correction = LastTime(chart.Notes(), times) / song.songDuration;

    const auto& notes = chart.Notes();
    allObstaculesTime.reserve(allObstaculesTime.size() + notes.size());
    allObstaculesLayers.reserve(allObstaculesLayers.size() + notes.size());
    for (std::size_t k = 0; k < notes.size(); ++k) {
        if (!NotaTaValida(notes[k])) continue;  // E and other pitches place nothing here
        allObstaculesTime.push_back(kMusicLeadInSeconds + times[k] * correction);
        allObstaculesLayers.push_back(GetLayerDaNota(notes[k]));
    }
    return true;
}

// ---- One difficulty of a song ----------------------------------------------------------

void ChartLoader::ShareCachedNotes(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult,
                                   ChartList<float>& times, ChartList<int>& layers, ChartList<int>& group) {
    // One null test covers all three lists, since their getters select by the same rule. Passing
    // `song` as owner keeps the lists alive for as long as they are shared.
    if (const auto* t = song->GetNotesTime(difficult)) {
        times.Share(*t, song);
        layers.Share(*song->GetNotesLayers(difficult), song);
        group.Share(*song->GetGroup(difficult), song);
    }
}

void ChartLoader::ShareCachedObstacules(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult,
                                        ChartList<float>& times, ChartList<int>& layers) {
    if (const auto* t = song->GetObstaculesTime(difficult)) {
        times.Share(*t, song);
        layers.Share(*song->GetObstaculesLayers(difficult), song);
    }
}

// The result is returned even on failure; the error texts tell whether a chart was read. For a
// null song only notesError is set.
SongChart ChartLoader::Load(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult) {
    SongChart c;
    if (!song) {
        c.notesError = "no song to load";
        engine::Log::Error("(ChartLoader.Load) no song to load");
        return c;
    }
    // On this path no file is opened and both correction factors stay 0.
    if (song->isNotesOk) {
        ShareCachedNotes(song, difficult, c.notesTime, c.notesLayers, c.group);
        ShareCachedObstacules(song, difficult, c.obstaculesTime, c.obstaculesLayers);
        return c;
    }
    // The returned bool is not needed: notesError carries the reason, and the obstacles are read
    // either way.
    ReadNotes(ChartPath(*song, song->GeMidiNotes(difficult)), *song, difficult, c.notesTime, c.notesLayers, c.group,
              c.notesCorrection, c.notesError);
    ReadObstacules(ChartPath(*song, song->GeMidiObstacules(difficult)), *song, c.obstaculesTime, c.obstaculesLayers,
                   c.obstaculesCorrection, c.obstaculesError);
    return c;
}

// ---- Whether the run can reach its end -------------------------------------------------

namespace {

std::string Seconds(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
    return text;
}

}  // namespace

std::string ChartLoader::VelocityProblem(const SongInfo& song, GAME_DIFFICULT difficult) {
    const float v = song.GetSpeed(difficult);
    if (v >= kMinVelocity && v <= kMaxVelocity) return "";  // NaN fails both
    // Falls back to the hard field, as GetSpeed does, so the message names the field that was
    // checked.
    const char* field = difficult == GAME_DIFFICULT::EASY     ? "easyVelocity"
                        : difficult == GAME_DIFFICULT::MEDIUM ? "mediumVelocity"
                                                              : "hardVelocity";
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return std::string(field) + " is " + text + "; the ball's lead-in needs " + std::to_string(int(kMinVelocity)) +
           " to " + std::to_string(int(kMaxVelocity)) + " units per second";
}

std::string ChartLoader::ListsProblem(const SongInfo& song, std::size_t notes, std::size_t obstacles, float lastTime,
                                      float musicSeconds) {
    if (notes == 0) return "the notes chart gives no notes to play";
    // Rounded down: 10.06 s x 20 = 201.2 allows 201 items. Notes and obstacles are each held to
    // this limit on their own, not to a shared total.
    const double most = std::floor(static_cast<double>(song.songDuration) * kMaxItemsPerSecond);
    auto tooMany = [&](const char* what, std::size_t count) {
        return "the " + std::string(what) + " chart holds " + std::to_string(count) + " items; a song of " +
               Seconds(song.songDuration) + " s can place " + std::to_string(static_cast<long long>(most)) +
               " at most (" + std::to_string(int(kMaxItemsPerSecond)) + " a second)";
    };
    if (!(static_cast<double>(notes) <= most)) return tooMany("notes", notes);
    if (!(static_cast<double>(obstacles) <= most)) return tooMany("obstacles", obstacles);
    // An unknown music length skips this check; an item exactly at the end of the music passes.
    if (musicSeconds > 0 && !(lastTime <= musicSeconds))
        return "the last item comes at " + Seconds(lastTime) + " s of the music clock, after the music ends at " +
               Seconds(musicSeconds) + " s";
    return "";
}
