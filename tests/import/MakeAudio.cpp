// import_make_audio OUT.wav SECONDS [SEED]: a recording for the audio import's tests, a
// generated song (GeneratedSongs.h, with its tempo changes) rendered with FluidSynth as
// the bake renders stems, 16-bit stereo at 48 kHz.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "GeneratedSongs.h"
#include "engine/audio/Baker.h"
#include "engine/audio/Bank.h"
#include "engine/audio/Wav.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: import_make_audio OUT.wav SECONDS [SEED]\n");
        return 2;
    }
    const std::string out = argv[1];
    SongShape shape{.seconds = std::atof(argv[2]), .tempoChanges = true};
    if (argc > 3) shape.seed = static_cast<unsigned>(std::atoi(argv[3]));
    const std::vector<uint8_t> midi = MakeSong(shape);
    const std::string mid = out + ".mid";
    std::FILE* f = std::fopen(mid.c_str(), "wb");
    if (!f || std::fwrite(midi.data(), 1, midi.size(), f) != midi.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "import_make_audio: cannot write %s\n", mid.c_str());
        return 1;
    }
    std::vector<float> frames;
    std::string error;
    const bool rendered = engine::RenderMidiFile(mid, "/usr/share/sounds/sf2/FluidR3_GM.sf2", &frames, &error);
    ::unlink(mid.c_str());
    engine::WavWriter w;
    if (!rendered || !w.Open(out, engine::kStemSampleRate, &error) ||
        !w.Write(frames.data(), static_cast<std::int64_t>(frames.size() / 2), &error) || !w.Close(&error)) {
        std::fprintf(stderr, "import_make_audio: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
