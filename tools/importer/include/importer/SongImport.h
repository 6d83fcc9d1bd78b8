// importer SongImport: writes a Standard MIDI File, or a recording (Recording.h), as a
// complete song of the player's songs folder, the same files the game reads for a
// shipped song, in a folder of its own (<songs>/<id>/):
//     <id>.song                   the definition (assets/songs/README.md)
//     images/<id>.png             the card picture, drawn from the file's notes
//     midi/<id>_<difficulty>.mid  and <id>_<difficulty>_obstacles.mid: the six charts
//     arrangements/<id>.mid       the file's parts as melody, base and intensity tracks
//                                 after six seconds of count-in (a MIDI file's only)
//     audio/<id>.bank             the music event (assets/audio/README.md)
//     stems/music/<id>/*.wav      the baked stems, or a recording's three bands
// Everything is written into a hidden folder beside it and moved into place in one
// rename when complete, so an import that fails or is killed leaves no half song; the
// next import clears what a killed one left. The last step (the songs folder read, the
// save number chosen, the song moved into place) runs under a lock of the songs folder,
// so imports at the same moment never share a save number, a name or a folder.
// Depends on the charter, the recording's import, engine/core (SafeFile) and
// engine/audio (Baker).
#pragma once
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "engine/audio/Baker.h"
#include "importer/Charter.h"
#include "importer/Recording.h"

namespace importer {

struct ImportOptions {
    std::string file;    // the MIDI file or the recording
    std::string name;    // the song's name; default: from the file's name
    std::string artist;  // default "Unknown artist"
    int melodyTrack = 0;
    std::filesystem::path songsDir;  // the player's songs folder
    bool force = false;              // replace a song already imported under the same id
    bool bake = true;
    std::string soundfont;  // default: the baker's
    // Renders the stems (true when they all baked, the reasons logged otherwise). The
    // game passes one that runs velmora-bake, since the baker is not linked into it.
    std::function<bool(const engine::BakeOptions&)> baker;
    // What the shipped songs hold, which an imported song must not reuse: their ids, their
    // names (however the new name spells, spaces or cases them) and their save numbers.
    // The songs already imported are read from songsDir under the import's lock.
    std::set<std::string> reservedIds, reservedNames;
    std::set<int> usedSaves;
    std::FILE* progress = stderr;  // the progress bar (nullptr: none)
};

struct ImportResult {
    std::string id;
    std::string name;
    std::filesystem::path folder;
    ChartSet charts;
    int save = 0;
    bool recording = false;  // made from an audio file
    RecordingFacts facts;    // of the recording
};

// The id a song gets from its name: lower-case ASCII letters and digits, other runs of
// characters as one "-"; "song" when nothing is left.
std::string SongIdFor(const std::string& name);
// The name a file gives without --name: its file name without ".mid", "_" as spaces.
std::string SongNameFor(const std::filesystem::path& file);

// Throws ImportError with "FILE: reason" for anything that keeps the file from being a
// song (unreadable, not MIDI nor audio, no tune, silence or noise, too short or long, a
// name in use: a shipped or imported song's name in another spelling, spacing or case
// counts); nothing is left in the songs folder then.
ImportResult ImportSong(const ImportOptions& options);

// Removes an imported song's folder. False with `error` set when there is none.
bool RemoveSong(const std::filesystem::path& songsDir, const std::string& id, std::string* error);

// The texts of the definition and the bank, and the arrangement and card bytes, as
// the import writes them (for the tests).
std::string DefinitionText(const ChartSet& set, const std::string& id, const std::string& name,
                           const std::string& artist, int save, bool dark, const char* from = "a MIDI file");
std::string BankText(const ChartSet& set, const engine::MidiFile& midi, const std::string& id, const std::string& name);
std::vector<std::uint8_t> ArrangementBytes(const ChartSet& set, const engine::MidiFile& midi);
std::vector<std::uint8_t> CardPng(const ChartSet& set, const engine::MidiFile& midi);

}  // namespace importer
