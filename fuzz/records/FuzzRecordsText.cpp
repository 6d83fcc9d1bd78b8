// Feeds arbitrary text to the stored-records reader, both directly and through the
// preference store as a start-up would. A text it accepts writes back as one it
// accepts with the same values; a text it refuses changes no record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Prefs.h"
#include "game/chart/SongInfo.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    engine::Prefs::OpenInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    SongInfo song;
    song.songName = "Fuzz";
    song.catchNotesEasy = 7;
    song.bestPointsHard = 900;
    const std::string before = song.RecordsText();
    if (!song.ApplyRecordsText(text)) {
        Check(song.RecordsText() == before);
    } else {
        SongInfo again;
        Check(again.ApplyRecordsText(song.RecordsText()));
        Check(again.RecordsText() == song.RecordsText());
    }

    SongInfo stored;
    stored.songName = "Fuzz";
    engine::Prefs::SetString(stored.PrefsKey(), text);
    stored.LoadPrefs();
    Check(stored.RecordsText() == song.RecordsText() || !song.ApplyRecordsText(text));
    return 0;
}
