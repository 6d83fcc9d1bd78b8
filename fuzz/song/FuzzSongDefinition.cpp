// Feeds arbitrary text to the song definition reader. Besides the sanitizers' checks it
// holds the reader to what the run relies on: a definition it accepts has a positive
// duration, a song name that fits between the colons of the stored records, chart
// names without folders, and cached times and layers of equal length; a refusal names
// the file and a line of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "game/chart/SongRegistry.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool PlainName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "." && name != "..";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);  // refusals are the common case; keep the fuzzer's output readable
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto song = SongRegistry::Parse(text, "fuzz.song", error);
    if (!song) {
        Check(error.starts_with("fuzz.song:"));
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        int line = std::atoi(error.c_str() + 10);
        Check(line >= 0 && static_cast<std::size_t>(line) <= lines);
        return 0;
    }
    Check(error.empty());
    Check(song->id == "fuzz");
    Check(song->songDuration > 0);
    Check(song->songName.find(':') == std::string::npos);
    for (const std::string* chart :
         {&song->midiFileEasy, &song->midiFileEasyObstacules, &song->midiFileMedium, &song->midiFileMediumObstacules,
          &song->midiFileHard, &song->midiFileHardObstacules})
        Check(PlainName(*chart));
    Check(song->noteTimesEasy.size() == song->notesLayersEasy.size());
    Check(song->noteTimesMedium.size() == song->notesLayersMedium.size());
    Check(song->noteTimesHard.size() == song->notesLayersHard.size());
    Check(song->obstaculeTimesEasy.size() == song->obstaculesLayersEasy.size());
    Check(song->obstaculeTimesMedium.size() == song->obstaculesLayersMedium.size());
    Check(song->obstaculeTimesHard.size() == song->obstaculesLayersHard.size());
    // Its records, as they would be stored, read back to the same values.
    SongInfo copy;
    Check(copy.ApplyRecordsText(song->RecordsText()));
    Check(copy.RecordsText() == song->RecordsText());
    return 0;
}
