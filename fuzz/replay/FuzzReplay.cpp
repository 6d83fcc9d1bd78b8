// Feeds arbitrary bytes to the replay reader. Whatever it refuses it names a reason for;
// whatever it accepts writes back into bytes that read as the same replay, and that
// writing is what the reader reads again (the format has one way to say each thing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "game/replay/Replay.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReplayError error;
    const std::optional<Replay> replay = ReadReplay(std::span(data, size), &error);
    if (!replay) {
        Check(error.code != ReplayError::Code::None && !error.message.empty());
        return 0;
    }
    const std::vector<uint8_t> again = WriteReplay(*replay);
    const std::optional<Replay> back = ReadReplay(again, &error);
    Check(back.has_value());
    Check(*back == *replay);
    Check(WriteReplay(*back) == again);
    return 0;
}
