// engine/audio Baker: renders the stems of every event of the audio banks with
// FluidSynth and a General MIDI soundfont into the stem cache: arrangement stems from
// the tracks of assets/arrangements/<id>.mid that belong to the stem's layer, and
// sound effects from their note lines. Every stem of an event gets exactly the event's
// length plus tail. An event whose inputs (its bank text, its MIDI file, the
// soundfont) did not change since the last bake is skipped; each stem is rendered on a
// synth of its own, so a bake gives the same bytes however many workers share it. The
// stems of each music event are then levelled, and limited where their peaks ask for
// it, so the song's full mix has one loudness (Loudness.h).
// Depends on engine/core (Log), engine/midi (the reader), libfluidsynth and libebur128.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "engine/audio/Loudness.h"

namespace engine {

struct BakeOptions {
    std::string bankDir;         // the banks (assets/audio)
    std::string arrangementDir;  // the arrangements (assets/arrangements)
    std::string stemDir;         // the stem cache to write
    std::string soundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    int jobs = 0;        // worker threads; 0: up to 4, as the machine allows
    bool force = false;  // render even what is up to date
    // Where the progress bar goes (nullptr: nowhere). A terminal gets one line redrawn.
    std::FILE* progress = stderr;
};

struct BakeReport {
    int events = 0;
    int eventsBaked = 0;
    int eventsSkipped = 0;
    int stemsWritten = 0;
    int errors = 0;
    double audioSeconds = 0;  // length of the stems rendered
    double wallSeconds = 0;
    // Every music event's loudness, levelled now or when it was last baked, by path.
    std::vector<LoudnessFix> loudness;
};

// Renders every track of a Standard MIDI File as the bake renders a stem (the same synth,
// soundfont and gain) into interleaved stereo floats at kStemSampleRate, until a second
// after its last note ends. For the measuring tools and the tests. False with `error`
// set when the file or the soundfont cannot be read.
bool RenderMidiFile(const std::string& midiPath, const std::string& soundfont, std::vector<float>* out,
                    std::string* error);

// Bakes everything. Every error is logged naming its file; returns false when there
// was any (a missing soundfont, an unreadable MIDI, a failed write, a bad bank).
bool Bake(const BakeOptions& options, BakeReport* report = nullptr);

}  // namespace engine
