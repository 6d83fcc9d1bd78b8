// import_make_song FILE SECONDS [FORMAT] [EXTRA_TRACKS] [TUNE_NAME]: writes a generated
// MIDI file for the command tests (and for trying the importer by hand).
#include <cstdio>
#include <cstdlib>

#include "GeneratedSongs.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: import_make_song FILE SECONDS [FORMAT] [EXTRA_TRACKS] [TUNE_NAME]\n");
        return 2;
    }
    const SongShape shape{.seconds = std::atof(argv[2]),
                          .format = argc > 3 ? std::atoi(argv[3]) : 1,
                          .tempoChanges = true,
                          .extraTracks = argc > 4 ? std::atoi(argv[4]) : 0,
                          .tuneName = argc > 5 ? argv[5] : "Flute"};
    const std::vector<uint8_t> bytes = MakeSong(shape);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
