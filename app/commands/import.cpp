// velmora import FILE [--name N] [--artist A] [--melody-track K] [--data-dir D] [--force]
// velmora import --remove ID [--data-dir D]
// Makes a Standard MIDI File, or a recording (WAV, FLAC, Ogg Vorbis, MP3), a song of the
// player's data folder (D/songs/<id>/): its definition, charts for three difficulties,
// card picture and music (a MIDI file's arrangement and baked stems, a recording's own
// audio). The song list, `velmora songs` and `velmora validate` find it there. A file
// that cannot be a song is one error line naming it and the reason, exit status 1,
// and nothing is written.
#include <chrono>
#include <cstdio>
#include <string>

#include "app/BakeHelper.h"
#include "app/Command.h"
#include "app/Host.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/PlainText.h"
#include "game/chart/AssetFolder.h"
#include "game/chart/SongRegistry.h"
#include "importer/SongImport.h"

namespace {

int RunImport(int argc, char** argv) {
    importer::ImportOptions options;
    std::string dataDir, assetsDir, remove;
    engine::OptionTable table(
        "velmora import FILE [options]\n"
        "       velmora import --remove ID");
    table
        .Positional("FILE",
                    "the Standard MIDI File (format 0 or 1), or the recording (WAV, FLAC, Ogg\n"
                    "Vorbis or MP3, at most 500 MB), to make a song of",
                    options.file)
        .Text("--name", "N", "the song's name (default: the file's name); its id is made from it", options.name)
        .Text("--artist", "A", "the composer or artist shown (default \"Unknown artist\")", options.artist)
        .Int("--melody-track", "K",
             "chart the tune of track K (counted from 1 as the file stores them; in a\n"
             "format 0 file, channel K) instead of the part the melody rule picks (MIDI only)",
             options.melodyTrack, 1, 65535)
        .Text("--data-dir", "DIR", "the player's data folder (default $XDG_DATA_HOME/velmora)", dataDir)
        .Text("--assets", "DIR", "the asset data folder, whose songs' ids and names stay theirs", assetsDir)
        .Text("--soundfont", "FILE", "the sound font to bake the stems with", options.soundfont)
        .Flag("--force", "replace a song already imported under the same id", options.force)
        .Text("--remove", "ID", "take the imported song ID out again", remove)
        .Note(
            "The melody rule: never the percussion channel; the part that plays most nearly one note\n"
            "at a time, in a singable range (about two octaves around C4 to C6), busy enough and\n"
            "through most of the song. It becomes the melody stem; percussion and bass the base;\n"
            "the rest the layer the music's intensity raises.\n"
            "A recording (30 s to 10 minutes of sound) is charted from what it does: its strongest onsets,\n"
            "on its beat where they lie near it, lanes following its melody. It plays as it is, levelled\n"
            "to the other songs' loudness; the music's intensity opens its high frequencies as you play\n"
            "well, and losing a streak dulls them.");
    if (auto status = table.ParseOrExit(argc, argv, "velmora import")) return *status;
    options.baker = app::BakeWithHelper;
    const std::filesystem::path data = dataDir.empty() ? app::DefaultDataDir() : std::filesystem::path(dataDir);
    const std::filesystem::path songsDir = data / "songs";

    if (!remove.empty()) {
        std::string error;
        if (!importer::RemoveSong(songsDir, remove, &error)) {
            std::fprintf(stderr, "velmora import: %s\n", engine::text::Printable(error).c_str());
            return 1;
        }
        std::fprintf(stdout, "velmora import: removed \"%s\"\n", engine::text::Printable(remove).c_str());
        return 0;
    }
    if (options.file.empty()) {
        std::fprintf(stderr, "velmora import: name a MIDI or audio file to import (velmora import --help)\n");
        return 2;
    }
    options.songsDir = songsDir;

    // What the game has already: the shipped songs' ids, names and save numbers.
    engine::Log::SetConsoleEnabled(false);
    std::string why;
    const std::filesystem::path assets = AssetFolder::Resolve(argc, argv, why);
    if (!assets.empty()) {
        for (const auto& s : SongRegistry::LoadFolder(assets / "songs")) {
            options.reservedIds.insert(s->id);
            options.reservedNames.insert(s->songName);
            options.usedSaves.insert(s->idSaveGame);
        }
    }
    // The imported songs' names and save numbers are read by the import itself, under
    // its lock, so that two imports at once never take the same.
    engine::Log::SetConsoleEnabled(true);
    if (assets.empty()) engine::Log::Warning("velmora import: " + why + "; the shipped songs' names are not checked");

    const auto started = std::chrono::steady_clock::now();
    importer::ImportResult result;
    try {
        result = importer::ImportSong(options);
    } catch (const importer::ImportError& e) {
        std::fprintf(stderr, "velmora import: %s\n", engine::text::Printable(e.what()).c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const importer::ChartSet& c = result.charts;
    // The file's track names and the name given are shown, never obeyed, by the terminal.
    using engine::text::Printable;
    std::fprintf(stdout, "velmora import: \"%s\" (%s) is in %s, %.1f s of music\n", Printable(result.name).c_str(),
                 result.id.c_str(), Printable(result.folder.string()).c_str(), c.musicSeconds);
    if (result.recording) {
        const importer::RecordingFacts& f = result.facts;
        std::fprintf(stdout,
                     "  %s, %d Hz, %d channel%s; %d onsets heard, %.0f to %.0f beats a minute, the melody heard in "
                     "%.0f%% of it\n"
                     "  loudness %.1f LUFS, true peak %.1f dBTP: %+.1f dB%s to %.1f LUFS, %.1f dBTP\n",
                     f.format.c_str(), f.sourceRate, f.sourceChannels, f.sourceChannels == 1 ? "" : "s", f.onsets,
                     f.bpmLow, f.bpmHigh, 100 * f.voiced, f.loudness.before.integrated, f.loudness.before.truePeak,
                     f.loudness.gainDb, f.loudness.limiterDb > 0 ? ", limited" : "", f.loudness.after.integrated,
                     f.loudness.after.truePeak);
    } else {
        const importer::Part& tune = c.parts[static_cast<size_t>(c.melody)];
        std::fprintf(stdout, "  melody: track %d channel %d%s%s%s\n", tune.track + 1, tune.channel + 1,
                     tune.name.empty() ? "" : " (\"", Printable(tune.name).c_str(), tune.name.empty() ? "" : "\")");
    }
    std::fprintf(stdout,
                 "  notes: easy %zu, medium %zu, hard %zu; obstacles: easy %zu, medium %zu, hard %zu\n"
                 "  done in %.2f s; play it with: velmora --song %s --difficulty easy\n",
                 c.charts[0].noteMs.size(), c.charts[1].noteMs.size(), c.charts[2].noteMs.size(),
                 c.charts[0].obstacleMs.size(), c.charts[1].obstacleMs.size(), c.charts[2].obstacleMs.size(), seconds,
                 result.id.c_str());
    return 0;
}

}  // namespace

VELMORA_COMMAND("import", "make a MIDI or audio file a song of your own: charts, card picture, its music", RunImport);
