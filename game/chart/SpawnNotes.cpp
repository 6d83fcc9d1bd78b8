/*
 * Turns a song's note and obstacle charts into lists of times and layers, then spawns each item
 * ahead of the ball as the music clock nears it. StartSpawnNotes places the ball, sets the note
 * and obstacle cursors to 0 and fills the lists, either from the song's cached lists or from MIDI
 * through ReadChart and LastTime. The first OnUpdate that has a controller asks RunProblem whether
 * the run can finish; after that, each frame compares the item under each cursor with the clock
 * plus the look-ahead. A time and its layer share one index, so the two lists must grow together.
 * Placing the last note starts the routine that ends the run.
 */
#include "game/chart/SpawnNotes.h"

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
#include "game/chart/MyNote.h"
#include "game/core/GameVariables.h"
#include "game/player/CharacetMoviment.h"
#include "game/scoring/PointsMenssage.h"

namespace {

using engine::MidiNote;
using engine::PitchClass;

// WordsOf can give null for a value that is no known difficulty; HARD's word then stands in, so
// the log line still names one. HARD's own entry is used unchecked, so the word table has to keep
// it.
std::string DifficultName(GameController::GAME_DIFFICULT d) {
    // The note total of any other value is HARD's too.
    const DifficultyWords* words = WordsOf(d);
    return std::string(words ? words->logName : WordsOf(GAME_DIFFICULT::HARD)->logName);
}

}  // namespace

// ---- Chart loading -----------------------------------------------------------------

bool SpawnNotes::NotaTaValida(const MidiNote& note) {
    PitchClass c = note.Class();
    return c == PitchClass::B || c == PitchClass::C || c == PitchClass::CSharp;
}

// Must list the same pitch classes as NotaTaValida. The loaders ask that first, so layer 0 is not
// stored for a chart note; a pitch added there but not here would be stored with layer 0.
int SpawnNotes::GetLayerDaNota(const MidiNote& note) {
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
    // Example: 1 minute, 2 seconds, 500 ms gives (2 + 60) + 0.5 = 62.5. Float addition rounds at
    // each step, so another grouping could change the last bits of a stored time.
    return (s + m * 60.0f) + ms / 1000.0f;
}

}  // namespace

// Reads digits between colons and skips every other character, so a missing part stays 0 and
// "0:1:2:500" gives 62.5.
float SpawnNotes::GetTimeInFloat(std::string_view time) {
    std::uint64_t parts[4] = {0, 0, 0, 0};  // hours, minutes, seconds, milliseconds
    std::size_t k = 0;
    for (char c : time) {
        if (c == ':') {
            // Leaving at the fourth colon keeps k inside the array of four; whatever follows is
            // ignored.
            if (++k == 4) break;
        } else if (c >= '0' && c <= '9' && parts[k] < 1'000'000'000'000ull) {
            // The limit tested before this step keeps the number below 10^13, far from overflowing
            // 64 bits. Further digits of an overlong part are dropped.
            parts[k] = parts[k] * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    return MetricSeconds(parts[1], parts[2], parts[3]);
}

float SpawnNotes::NoteTime(const MidiNote& note) {
    // The same numbers GetTimeInFloat reads back from the text form, without writing
    // the text: 10,000 notes should not cost 10,000 formatted strings.
    engine::MetricTime t = note.StartMetric();
    // MetricSeconds takes no hours, so they are handed over as minutes: 1 h 2 min arrives as 62
    // minutes.
    return MetricSeconds(t.hours * 60 + static_cast<std::uint64_t>(t.minutes), static_cast<std::uint64_t>(t.seconds),
                         static_cast<std::uint64_t>(t.milliseconds));
}

// Gives one time per chart note, E markers and unused pitches included, so times[k] belongs to
// Notes()[k]. The loops in LastTime and both loaders rely on that pairing.
void SpawnNotes::NoteTimes(const engine::MidiFile& chart, std::vector<float>& times) {
    times.resize(chart.Notes().size());
    for (std::size_t k = 0; k < times.size(); ++k) times[k] = NoteTime(chart.Notes()[k]);
}

// Looks at every note instead of taking the last one, so it does not depend on chart order. A
// chart that is empty or holds only E gives the clock's offset alone. An E after the final note
// does not stretch the chart's end.
float SpawnNotes::LastTime(const std::vector<MidiNote>& notes, const std::vector<float>& times) {
    float m = 0.0f;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        if (notes[k].Class() == PitchClass::E) continue;  // every other pitch counts, valid or not
        if (times[k] > m) m = times[k];
    }
    return m + MyMusicController::timeOffset;
}

float SpawnNotes::GetLastTime(const engine::MidiFile& chart) {
    std::vector<float> times;
    NoteTimes(chart, times);
    return LastTime(chart.Notes(), times);
}

std::string SpawnNotes::ChartPath(const SongInfo& song, const std::string& fileName) {
    if (song.imported) return (song.folder / "midi" / fileName).string();
    return (engine::Assets::Root() / "midi" / fileName).string();
}

// Fills chart and times only as a pair on success; on failure times is untouched and error holds
// the reason. Callers divide by songDuration right after, which is why it is checked here and not
// by each of them.
bool SpawnNotes::ReadChart(const SongInfo& song, const std::string& path, engine::MidiFile& chart,
                           std::vector<float>& times, std::string& error) {
    if (!chart.Load(path)) {
        error = chart.Error().Message();
        engine::Log::Error(error);
        return false;
    }
    // Written as a negated "above 0" so that NaN is refused along with 0 and negative values.
    if (!(song.songDuration > 0.0f)) {
        // The factor would divide by it and put every item at an infinite time.
        error = "songDuration of " + song.songName + " is not above 0; " + path + " is not loaded";
        engine::Log::Error(error);
        return false;
    }
    NoteTimes(chart, times);
    return true;
}

// Needs a controller that is set. StartSpawnNotes meets this by calling it only when it got a
// song, which can only have come from the controller.
void SpawnNotes::CarregarNotas() { CarregarNotas(controller->song, controller->difficult); }

void SpawnNotes::CarregarObstaculos() { CarregarObstaculos(controller->song, controller->difficult); }

void SpawnNotes::CarregarNotas(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult) {
    if (!song) {
        engine::Log::Error("(SpawnNotes.CarregarNotas) no song to load");
        return;
    }
    // With isNotesOk set, the cached lists are used as they are: no MIDI file is read and
    // correction keeps its value. If the song has no cached times for the difficulty, the lists
    // stay as they were, and a notes list that is still empty makes RunProblem refuse the run.
    if (song->isNotesOk) {
        if (const auto* times = song->GetNotesTime(difficult)) {
            allNotesTime.Share(*times, song);
            // Only the times are tested for null, so a song that caches times for a difficulty
            // must cache its layers and groups too.
            allNotesLayers.Share(*song->GetNotesLayers(difficult), song);
            group.Share(*song->GetGroup(difficult), song);
        }
        engine::Log::Info("(SpawnNotes.CarregarNotas) isNotesOk = true;");
        return;
    }
    engine::Log::Info("(SpawnNotes.CarregarNotas) isNotesOk = false;");

    notesMidiFile = song->GeMidiNotes(difficult);
    LoadNotesChart(ChartPath(*song, notesMidiFile), *song, difficult);
}

// Appends to the lists instead of replacing them, so they should be empty before a first load. A
// failed read returns before anything is added and leaves its reason in loadError, which
// RunProblem quotes.
bool SpawnNotes::LoadNotesChart(const std::string& path, const SongInfo& song, GAME_DIFFICULT difficult) {
    loadError.clear();
    engine::MidiFile chart;
    std::vector<float> times;
    if (!ReadChart(song, path, chart, times, loadError)) return false;
    // Example: a chart end of 126 against a songDuration of 120 gives 1.05, so a note at 60 s in
    // the chart is stored as timeOffset + 63.
    correction = LastTime(chart.Notes(), times) / song.songDuration;

    const auto& notes = chart.Notes();
    allNotesTime.reserve(allNotesTime.size() + notes.size());
    allNotesLayers.reserve(allNotesLayers.size() + notes.size());
    // Counts the playable notes of this chart alone. It serves both as the group marker and as the
    // total checked at the end.
    int i = 0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        if (NotaTaValida(notes[k])) {
            allNotesTime.push_back(MyMusicController::timeOffset + times[k] * correction);
            allNotesLayers.push_back(GetLayerDaNota(notes[k]));
            ++i;
        }
        // Example: the sequence C, B, E, C#, E stores markers 2 and 3, so the groups end at note
        // indices 1 and 2.
        if (notes[k].Class() == PitchClass::E) group.push_back(i);
    }

    // A wrong total is only logged and the chart is still used. The total matters elsewhere:
    // GameController derives the size of each catch's gain from the song's GetNoteTotal, not from
    // this count.
    if (i != song.GetNoteTotal(difficult)) {
        engine::Log::Error("O NUMERO DE NOTAS TA ERRADO " + song.songName + " | " + DifficultName(difficult) + " | " +
                           std::to_string(i));
    }
    return true;
}

void SpawnNotes::CarregarObstaculos(const std::shared_ptr<SongInfo>& song, GAME_DIFFICULT difficult) {
    if (!song) {
        engine::Log::Error("(SpawnNotes.CarregarObstaculos) no song to load");
        return;
    }
    if (song->isNotesOk) {
        // Missing cached obstacles are no problem for the run: RunProblem accepts an obstacle
        // count of 0.
        if (const auto* times = song->GetObstaculesTime(difficult)) {
            allObstaculesTime.Share(*times, song);
            allObstaculesLayers.Share(*song->GetObstaculesLayers(difficult), song);
        }
        return;
    }

    obstaculesMidiFile = song->GeMidiObstacules(difficult);
    LoadObstaculesChart(ChartPath(*song, obstaculesMidiFile), *song);
}

// Works like LoadNotesChart but without group markers or a total to check. Its error stays local,
// so loadError keeps describing the notes chart only.
bool SpawnNotes::LoadObstaculesChart(const std::string& path, const SongInfo& song) {
    engine::MidiFile chart;
    std::vector<float> times;
    std::string error;  // the run goes on without obstacles; the log says why
    if (!ReadChart(song, path, chart, times, error)) return false;
    // Each chart has its own factor; this one replaces the notes chart's.
    correction = LastTime(chart.Notes(), times) / song.songDuration;

    const auto& notes = chart.Notes();
    allObstaculesTime.reserve(allObstaculesTime.size() + notes.size());
    allObstaculesLayers.reserve(allObstaculesLayers.size() + notes.size());
    for (std::size_t k = 0; k < notes.size(); ++k) {
        if (!NotaTaValida(notes[k])) continue;  // E and other pitches place nothing here
        allObstaculesTime.push_back(MyMusicController::timeOffset + times[k] * correction);
        allObstaculesLayers.push_back(GetLayerDaNota(notes[k]));
    }
    return true;
}

// ---- Whether the run can reach its end -------------------------------------------------

namespace {

std::string Seconds(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
    return text;
}

}  // namespace

std::string SpawnNotes::VelocityProblem(const SongInfo& song, GAME_DIFFICULT difficult) {
    const float v = song.GetSpeed(difficult);
    if (v >= kMinVelocity && v <= kMaxVelocity) return "";  // NaN fails both
    // A value other than EASY or MEDIUM is reported under hardVelocity. Example: 0.5 on EASY reads
    // "easyVelocity is 0.5; the ball's lead-in needs 1 to 100 units per second". Both limits
    // themselves are accepted.
    const char* field = difficult == GAME_DIFFICULT::EASY     ? "easyVelocity"
                        : difficult == GAME_DIFFICULT::MEDIUM ? "mediumVelocity"
                                                              : "hardVelocity";
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return std::string(field) + " is " + text + "; the ball's lead-in needs " + std::to_string(int(kMinVelocity)) +
           " to " + std::to_string(int(kMaxVelocity)) + " units per second";
}

std::string SpawnNotes::ListsProblem(const SongInfo& song, std::size_t notes, std::size_t obstacles, float lastTime,
                                     float musicSeconds) {
    if (notes == 0) return "the notes chart gives no notes to play";
    // Rounded down so that the message and the test use the same whole number: 10.03 s x 20 gives
    // 200.6, so 200 items pass and 201 are refused.
    const double most = std::floor(static_cast<double>(song.songDuration) * kMaxItemsPerSecond);
    auto tooMany = [&](const char* what, std::size_t count) {
        return "the " + std::string(what) + " chart holds " + std::to_string(count) + " items; a song of " +
               Seconds(song.songDuration) + " s can place " + std::to_string(static_cast<long long>(most)) +
               " at most (" + std::to_string(int(kMaxItemsPerSecond)) + " a second)";
    };
    if (!(static_cast<double>(notes) <= most)) return tooMany("notes", notes);
    if (!(static_cast<double>(obstacles) <= most)) return tooMany("obstacles", obstacles);
    // An item exactly at the music's end is accepted. With an unknown length (0 or less) this
    // check is skipped, not failed.
    if (musicSeconds > 0 && !(lastTime <= musicSeconds))
        return "the last item comes at " + Seconds(lastTime) + " s of the music clock, after the music ends at " +
               Seconds(musicSeconds) + " s";
    return "";
}

// Returns the first problem found, in the order song, velocity, music event, chart file, list
// contents. The lists must be loaded before it is called, or it reports that there are no notes.
std::string SpawnNotes::RunProblem() const {
    const std::shared_ptr<SongInfo> song = controller ? controller->song : nullptr;
    if (!song) return "no song to play";
    if (std::string v = VelocityProblem(*song, controller->difficult); !v.empty()) return v;
    // Stays 0 when audio is not running or the event's length cannot be had, which tells
    // ListsProblem to leave out the comparison with the music's end.
    float musicSeconds = 0;
    if (music && engine::Audio::IsCreated()) {
        if (!engine::Audio::EventExists(music->musicRef))
            return "no audio bank defines the music event \"" + music->musicRef + "\"";
        int ms = 0;
        if (music->musicEvent.GetLength(&ms) == engine::AudioResult::Ok)
            musicSeconds = static_cast<float>(ms) / 1000.0f;
    }
    // Asked before ListsProblem, which would only say that there are no notes and hide the
    // reader's reason.
    if (allNotesTime.empty() && !loadError.empty()) return "the notes chart cannot be read: " + loadError;
    // Takes the final element as the latest, which holds only while the list is ascending. The
    // obstacle list is compared too, since an obstacle may come after the last note.
    float last = allNotesTime.empty() ? 0.0f : allNotesTime[allNotesTime.size() - 1];
    if (!allObstaculesTime.empty()) last = std::max(last, allObstaculesTime[allObstaculesTime.size() - 1]);
    return ListsProblem(*song, allNotesTime.size(), allObstaculesTime.size(), last, musicSeconds);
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
    // A songSpeed of 0 or below counts as normal speed, so the divisions cannot blow up or turn
    // the distance backwards.
    const float s = songSpeed > 0 ? songSpeed : 1.0f;
    // Example: ballX 100, playerSpeed 10, lookAhead 3, offset 0, songSpeed 1.5, lateness -0.15
    // gives 100 + (2 - 0.1) x 10 = 119. The offset is not divided because it is already in seconds
    // of the ball's travel.
    return ballX + ((lookAhead / s + offset) + lateness / s) * playerSpeed;
}

void SpawnNotes::StartSpawnNotes() {
    _speedAux = GameVariables::GetSpeedAux();
    const std::shared_ptr<SongInfo> song = controller ? controller->song : nullptr;
    if (player) {
        engine::Vec3 p = player->transform().position();
        // Example: a starting point at x 50, a speed of 20 and a timeBeforeStart of 3 put the ball
        // at x -10. Without a starting point or a song the ball keeps its x; its z is kept in
        // either case.
        if (startGamePoint && song)
            p.x = startGamePoint->transform().position().x -
                  song->GetSpeed(controller->difficult) * GameVariables::timeBeforeStart;
        p.y = GameVariables::playerY;
        player->transform().SetPosition(p);
    }
    _qualObstaculoEsta = 0;
    _qualNotaEsta = 0;
    atualizouEndGame = false;
    ShowGroupPrize = true;
    instanciouPrimeiraNota = false;
    tempoPassou = 0;
    // Without a song this is just the negated offset; OnUpdate divides by it only when it is above
    // 0.
    tempoTotal = (song ? song->songDuration : 0.0f) - MyMusicController::timeOffset;
    // The ball's speed is copied once, so a later change to horizontalSpeed does not reach
    // PlacementX and items would no longer match the ball's travel. If it stays 0, the look-ahead
    // adds no distance.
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
        // Set before the answer is known, so the check runs once whatever it finds. A refusal puts
        // the controller in GAME_OVER, and the PLAYING test below then stops the frames that
        // follow.
        checkedRun = true;
        if (std::string why = RunProblem(); !why.empty()) {
            controller->CannotStart(why);
            return;
        }
    }
    if (!controller || controller->state != GameController::GAME_STATE::PLAYING || !music) return;
    _musicTime = music->GetTime();
    // Nothing is placed until the clock has moved past 0.
    if (_musicTime <= 0) return;
    const float ballX = player ? player->transform().position().x : 0.0f;
    // Items stand that much further along than the ball's timing says: the spawner's own
    // x, which the note-sync calibration moves (it shifts the map object that holds it).
    const float shiftX = transform().position().x;
    const float speed = GameVariables::songSpeed;

    // Places at most one note per frame. Notes that fall due together go out on consecutive
    // frames, and the lateness term puts each where it belongs.
    if (_qualNotaEsta < static_cast<int>(allNotesTime.size()) &&
        allNotesTime[_qualNotaEsta] <= _musicTime + tempoDePrevisao) {
        const float t = allNotesTime[_qualNotaEsta];
        _tempoNota = t;
        // Example: a note at 10.00 with the clock at 7.05 and a look-ahead of 3 gives -0.05, so it
        // is placed 0.05 s of clock nearer to the ball.
        _CorrecaoQualNotaEsta = t - (_musicTime + tempoDePrevisao);
        const float x =
            shiftX + PlacementX(ballX, _playerSpeed, tempoDePrevisao, tempoOffset, speed, _CorrecaoQualNotaEsta);
        // Notes start at z 0 and are given their layer through NoteStart, whereas obstacles get
        // their z from GetLayerPos directly.
        engine::Object* o = scene().Instantiate(myNotePrefeb, {x, -6.0f, 0.0f}, engine::Quat::Identity(), &transform(),
                                                gameObject().name);
        if (o) {
            aux = o;
            if (MyNote* note = o->GetComponent<MyNote>()) {
                // The links are set before NoteStart, so it can already use the player, the
                // controller and this spawner.
                note->player = player;
                note->controller = controller;
                note->spawn = this;
                note->NoteStart(_qualNotaEsta < static_cast<int>(allNotesLayers.size()) ? allNotesLayers[_qualNotaEsta]
                                                                                        : 0);
                // A marker is a count, so marker 2 matches the note at index 1. The cursor moves
                // only on an exact match, so markers have to rise strictly, from 1 up.
                if (_qualGroupEsta < static_cast<int>(group.size()) && group[_qualGroupEsta] == _qualNotaEsta + 1) {
                    ++_qualGroupEsta;
                    note->isTheLastOne = true;
                }
            }
            if (auto* r = o->GetComponentInChildren<engine::MeshRenderer>(true)) r->SetEnabled(true);
            if (auto* c = o->GetComponent<engine::Collider>()) c->SetEnabled(true);
        }
        // Reached even when Instantiate gave nothing: the note is then skipped, where an unmoved
        // cursor would try it again every frame and hold up the rest.
        instanciouPrimeiraNota = true;
        ++_qualNotaEsta;
        // Tested after the cursor has moved, so it is true in the same frame the last note is
        // placed. The flag keeps a second end routine from starting.
        if (_qualNotaEsta >= static_cast<int>(allNotesTime.size()) && !atualizouEndGame) {
            StartRoutine(ShowEndGameRoutine());
            atualizouEndGame = true;
            engine::Log::Info("instantiate end game");
        }
    }

    const int obstacles = static_cast<int>(allObstaculesTime.size());
    if (GameVariables::useObstacules && _qualObstaculoEsta < obstacles &&
        allObstaculesTime[_qualObstaculoEsta] < _musicTime + tempoDePrevisao) {
        // Overwrites the lateness of a note placed earlier in this frame, which is done with by
        // then.
        _CorrecaoQualNotaEsta = allObstaculesTime[_qualObstaculoEsta] - (_musicTime + tempoDePrevisao);
        const float x =
            shiftX + PlacementX(ballX, _playerSpeed, tempoDePrevisao, tempoOffset, speed, _CorrecaoQualNotaEsta);
        // Places all obstacles of one instant in the same frame and at the same x, such as a pair
        // on layers 1 and 3. Exact float equality works because equal chart times went through the
        // same arithmetic.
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

    // Progress counts frame time from the first placement, so it begins before that note sounds.
    // The ratio is not capped here and can pass 1.
    if (instanciouPrimeiraNota) {
        tempoPassou += engine::Time::deltaTime;
        controller->SetPercentageBar(tempoTotal > 0 ? tempoPassou / tempoTotal : 0.0f);
    }
}

engine::Routine SpawnNotes::ShowEndGameRoutine() {
    // The last note has only just been placed when this wait starts, so the look-ahead is added to
    // let the ball reach it: 1 + 3 = 4 seconds with the default values. The controller is tested
    // after the wait, when it is used.
    co_await engine::WaitSeconds(tempoParaEndGame + tempoDePrevisao);
    if (controller) controller->ShowGameOver();
}

void SpawnNotes::ShowGroupPrizeMethod() {
    if (ShowGroupPrize && groupPrize) groupPrize->Show();
    // Set back whether or not the prize was shown, so a note missed in mid-group costs only that
    // group's prize.
    ShowGroupPrize = true;
}
