/*
 * Turns a song's definition, banks, arrangement and charts into lists of SongCheck, where an empty
 * list means that nothing was found wrong. Each Check function stands alone and appends its
 * findings in the order it meets them, stopping early only where later rules would have nothing
 * sound to judge. Code that loads charts or banks switches the process-wide console log off,
 * gathers the lines with a LogCapture, and switches the console on again. Chart times come from
 * the loader on the music clock and are shifted to chart time as they are reported.
 */
#include "songcheck/SongChecks.h"

#include <algorithm>
#include <cstdio>

#include "composer/Playfield.h"
#include "composer/Texture.h"
#include "engine/core/Log.h"
#include "engine/midi/MidiFile.h"
#include "game/chart/ChartLoader.h"
#include "game/values/RunTuning.h"

// These point into the text of kDifficulties rather than holding their own, so index d here
// matches entry d of that table.
const char* const kDifficultyName[3] = {kDifficulties[0].logName.data(), kDifficulties[1].logName.data(),
                                        kDifficulties[2].logName.data()};

namespace {

// Chart time is music time minus this, so a songDuration of 126 s leaves 120 s of chart. It has to
// agree with composer::kChartOffset.
constexpr double kOffset = 6.0;  // music before chart time zero

std::string Fixed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

}  // namespace

// A failed load is not signalled by the return value: the lists then hold whatever the loader left
// in them, so a caller has to look at `errors` before judging them.
LoadedChart LoadChart(const std::shared_ptr<SongInfo>& song, SongInfo::GAME_DIFFICULT difficulty) {
    LoadedChart out;
    SongChart chart;
    // The loader's information lines would drown the report; its errors are kept.
    engine::Log::SetConsoleEnabled(false);
    {
        engine::LogCapture log;
        chart = ChartLoader::Load(song, difficulty);
        for (const auto& line : log.Lines())
            if (line.level >= engine::LogLevel::Error) out.errors.push_back(line.text);
    }
    engine::Log::SetConsoleEnabled(true);
    out.notesCorrection = chart.notesCorrection;
    // An obstacles chart that cannot be read leaves the factor of the notes chart, as the
    // spawner's one field of both does.
    out.obstaclesCorrection = chart.obstaculesError.empty() ? chart.obstaculesCorrection : chart.notesCorrection;
    out.noteTimes = chart.notesTime.values();
    out.noteLayers = chart.notesLayers.values();
    out.groups = chart.group.values();
    out.obstacleTimes = chart.obstaculesTime.values();
    out.obstacleLayers = chart.obstaculesLayers.values();
    return out;
}

std::vector<SongCheck> CheckSongDefinition(const SongInfo& song, const std::filesystem::path& assets) {
    std::vector<SongCheck> out;
    if (song.songName.empty()) out.push_back({"definition", "the song has no name"});
    if (song.songName.find(':') != std::string::npos) out.push_back({"definition", "the name holds a ':'"});
    if (song.artistName.empty()) out.push_back({"definition", "the song has no artist"});
    // With the offset taken off, the limits below allow a shipped song a songDuration of 96 to 186
    // s and an imported one 36 to 606 s, both ends included.
    const double chart = song.songDuration - kOffset;
    // Shipped songs are written to a length; an imported one is as long as its music.
    const double shortest = song.imported ? 30 : 90, longest = song.imported ? 600 : 180;
    if (chart < shortest || chart > longest)
        out.push_back({"duration", "songDuration " + Fixed(song.songDuration) + " gives " + Fixed(chart) +
                                       " s of chart time; songs last " + Fixed(shortest) + " to " + Fixed(longest) +
                                       " s"});
    std::error_code ec;
    const std::filesystem::path songs = song.imported ? song.folder : assets / "songs";
    // The error_code overload makes an unreadable path count as no file instead of throwing, so
    // the remaining rules still run.
    if (song.image.empty() || !std::filesystem::is_regular_file(songs / song.image, ec))
        out.push_back({"definition",
                       "no picture at " + (song.imported ? songs.string() : std::string("songs")) + "/" + song.image});
    // The id ties the parts together: id "abc" needs the event event:/music/abc and a bank file
    // named abc.bank.
    if (song.musicRefEvent != "event:/music/" + song.id)
        out.push_back({"definition", "musicRefEvent is \"" + song.musicRefEvent + "\", not event:/music/" + song.id});
    const std::filesystem::path bank =
        song.imported ? song.folder / "audio" / (song.id + ".bank") : assets / "audio" / "music" / (song.id + ".bank");
    if (!std::filesystem::is_regular_file(bank, ec))
        out.push_back(
            {"definition", "no bank at " + (song.imported ? bank.string() : "audio/music/" + song.id + ".bank")});
    // The cast relies on the difficulties being numbered 0 to 2, as CheckChart does when it turns
    // one back into an int.
    for (int d = 0; d < 3; ++d)
        if (std::string v = ChartLoader::VelocityProblem(song, static_cast<SongInfo::GAME_DIFFICULT>(d)); !v.empty())
            out.push_back({"definition", v});
    if (song.idSaveGame < 1) out.push_back({"definition", "idSaveGame is below 1"});
    for (const std::string* a : {&song.idAchievementEasy, &song.idAchievementMedium, &song.idAchievementHard})
        if (a->empty()) out.push_back({"definition", "an achievement identifier is empty"});
    return out;
}

// `banks` is replaced, not added to, and is filled even when checks fail, so callers can go on to
// look up events in it.
std::vector<SongCheck> CheckBanks(const std::filesystem::path& dir, engine::BankSet& banks) {
    std::vector<SongCheck> out;
    engine::Log::SetConsoleEnabled(false);
    {
        engine::LogCapture log;
        banks = engine::LoadBanks(dir.string());
        // Warnings count as failures here, while LoadChart keeps only errors.
        for (const auto& line : log.Lines())
            if (line.level >= engine::LogLevel::Warning) out.push_back({"audio", line.text});
    }
    engine::Log::SetConsoleEnabled(true);
    if (banks.events.empty()) out.push_back({"audio", "no bank under " + dir.string() + " defines an event"});
    return out;
}

std::vector<SongCheck> CheckMusic(const SongInfo& song, const engine::BankSet& banks) {
    const engine::EventDescription* music = banks.Find(song.musicRefEvent);
    if (!music) return {{"audio", "no audio bank defines the music event \"" + song.musicRefEvent + "\""}};
    // The length compared includes the event's tail, and an event exactly as long as the song
    // passes.
    if (music->TotalSeconds() < song.songDuration)
        return {{"audio", "the music event lasts " + Fixed(music->TotalSeconds()) + " s (length and tail), the song " +
                              Fixed(song.songDuration) + " s"}};
    return {};
}

std::vector<SongCheck> CheckImportedAudio(const SongInfo& song) {
    engine::BankSet banks;
    std::vector<SongCheck> out = CheckBanks(song.folder / "audio", banks);
    // The findings of both checks are kept, so a bank that logs an error and also lacks the event
    // gives both.
    for (const SongCheck& c : CheckMusic(song, banks)) out.push_back(c);
    // Looked up again because CheckMusic hands back only its findings. Without the event there are
    // no stems to go through, and its absence has already been reported.
    if (const engine::EventDescription* music = banks.Find(song.musicRefEvent)) {
        const std::string stems = (song.folder / "stems").string();
        for (const engine::StemDescription& stem : music->stems) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(engine::StemFilePath(stems, *music, stem), ec);
            // A stem needs at least 44 bytes plus 4 for each frame, so 48000 frames need 192044
            // bytes; a file cut short counts as not baked. `ec` must be tested as well, because
            // file_size returns the largest uintmax_t on failure, which would pass the size
            // comparison.
            if (ec || size < 44 + static_cast<std::uintmax_t>(music->TotalFrames()) * 4)
                out.push_back({"audio", "the stem '" + stem.name + "' is not baked (" +
                                            engine::StemFilePath(stems, *music, stem) + ")"});
        }
    }
    return out;
}

// Loads the song's banks from disk on each call for an imported song. A single decoded stem is
// enough for true; an event that isn't found gives false.
bool PlaysRecording(const SongInfo& song) {
    if (!song.imported) return false;
    engine::Log::SetConsoleEnabled(false);
    engine::BankSet banks;
    {
        engine::LogCapture quiet;  // the bank's own check reports its errors
        banks = engine::LoadBanks((song.folder / "audio").string());
    }
    engine::Log::SetConsoleEnabled(true);
    const engine::EventDescription* music = banks.Find(song.musicRefEvent);
    return music && std::any_of(music->stems.begin(), music->stems.end(), [](const engine::StemDescription& s) {
               return s.source == engine::StemDescription::Source::Decoded;
           });
}

std::vector<SongCheck> CheckTexture(const SongInfo& song, const std::filesystem::path& assets) {
    engine::MidiFile midi;
    // Without a readable arrangement there is nothing to measure, so the parser's message is the
    // only finding.
    if (!midi.Load((assets / "arrangements" / (song.id + ".mid")).string()))
        return {{"texture", midi.Error().Message()}};
    std::vector<SongCheck> out;
    for (const std::string& problem : composer::TextureProblems(composer::MeasureTexture(midi)))
        out.push_back({"texture", problem});
    return out;
}

std::vector<SongCheck> CheckChart(const std::shared_ptr<SongInfo>& song, SongInfo::GAME_DIFFICULT difficulty) {
    std::vector<SongCheck> out;
    const int d = static_cast<int>(difficulty);
    const LoadedChart c = LoadChart(song, difficulty);
    const double end = song->songDuration - kOffset;
    bool countError = false;
    for (const std::string& e : c.errors) {
        // This matches the loader's own wording for a wrong note count. Such a chart still has
        // usable lists, so the error goes to the "totals" rule below and the other rules run; any
        // other error ends the check as "files". If the loader's text changes, this match has to
        // change with it.
        if (e.find("O NUMERO DE NOTAS TA ERRADO") != std::string::npos)
            countError = true;
        else
            out.push_back({"files", e});
    }
    if (!out.empty()) return out;  // the lists of a chart that failed to load say nothing
    // Lists a run could never finish are not searched either: that is the fault to mend.
    const float last = std::max(c.noteTimes.empty() ? 0.0f : c.noteTimes.back(),
                                c.obstacleTimes.empty() ? 0.0f : c.obstacleTimes.back());
    // Worked out here but reported near the end, so that the rules in between still give their
    // findings.
    const std::string run = ChartLoader::ListsProblem(*song, c.noteTimes.size(), c.obstacleTimes.size(), last, 0);

    const int total = song->GetNoteTotal(difficulty);
    // One finding covers both signs of a wrong count, the list's size and the loader's error.
    if (static_cast<int>(c.noteTimes.size()) != total || countError)
        out.push_back({"totals", "the chart holds " + std::to_string(c.noteTimes.size()) +
                                     " notes, the definition says " + std::to_string(total)});
    if (total < 4) out.push_back({"totals", "a chart needs at least 4 notes"});
    if (!song->isNotesOk) {
        auto correction = [&](const char* which, float factor) {
            // A factor of exactly 1 means that nothing was stretched. With a songDuration of 126
            // s, a factor of 1.01 gives 127.26 - 6 = 121.26 s against an end of 120 s.
            if (factor == 1.0f) return;
            char buf[200];
            std::snprintf(buf, sizeof buf,
                          "the %s chart's correction factor is %.6f: it ends at chart time %.3f s, the song at %.3f s",
                          which, factor, factor * song->songDuration - kOffset, end);
            out.push_back({"correction", buf, end});
        };
        correction("notes", c.notesCorrection);
        correction("obstacles", c.obstaclesCorrection);
    }
    for (size_t i = 0; i < c.noteTimes.size(); ++i) {
        // The times are on the music clock, so the valid range is 6 s to songDuration. Only the
        // first stray note is reported.
        if (c.noteTimes[i] < kOffset || c.noteTimes[i] > song->songDuration) {
            out.push_back({"timing", "a note lies outside the chart", c.noteTimes[i] - kOffset});
            break;
        }
    }
    const composer::Density density = composer::MeasureDensity(c.noteTimes, end);
    const std::string dens = composer::CheckDensity(density, d);
    if (!dens.empty()) {
        const composer::DensityRange r = composer::DensityRangeFor(d);
        // CheckDensity returns text only, so the cause is inferred: if the average is within its
        // range, the peak is at fault and its window can be pointed to. A peakTime of 66 s is
        // reported as chart time 60 s; a wrong average concerns the whole chart and gets -1.
        const bool peak = density.average >= r.minAverage && density.average <= r.maxAverage;
        out.push_back({"density", dens, peak ? density.peakTime - kOffset : -1});
    }
    const std::string groups = composer::CheckGroups(c.groups, static_cast<int>(c.noteTimes.size()));
    if (!groups.empty()) out.push_back({"groups", groups});
    if (!run.empty()) {
        out.push_back({"run", run + "; its playability is not searched"});
        return out;
    }
    // Played with the game's own change time, shorter than the one charts are written for.
    const composer::PlayCheck play = composer::CheckPlayable(c.noteTimes, c.noteLayers, c.obstacleTimes,
                                                             c.obstacleLayers, RunTuning::kLayerChangeTime);
    // The search reports one failure, on the music clock, hence the shift.
    if (!play.ok) out.push_back({"playable", play.reason, play.time - kOffset});
    return out;
}
