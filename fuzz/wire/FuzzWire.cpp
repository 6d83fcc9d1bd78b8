// Feeds arbitrary bytes to what the games service reads off the network: as JSON to
// every record reader, and as base64 text to the saved-game decoder. A reader that
// accepts a record holds the ranges its callers rely on; the decoder never gives more
// than it was allowed, and what it gives encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/services/Wire.h"

namespace {

namespace wire = engine::services::wire;

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The size limit comes from the input too, so the edge of it is reached.
    const std::size_t maxBytes = size > 0 ? data[0] * 16u : 0;
    if (auto bytes = wire::FromBase64(text, maxBytes)) {
        Check(bytes->size() <= maxBytes);
        auto again = wire::FromBase64(wire::Base64(*bytes), bytes->size());
        Check(again && *again == *bytes);
    }

    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return 0;
    for (const nlohmann::json& item : j.is_array() ? j : nlohmann::json::array({j})) {
        engine::services::SavedGameMetadata save;
        if (wire::Read(item, &save)) {
            auto back = wire::ToJson(save);
            engine::services::SavedGameMetadata copy;
            Check(wire::Read(back, &copy) && copy.filename == save.filename && copy.version == save.version);
        }
        engine::services::AchievementInfo achievement;
        if (wire::Read(item, &achievement)) Check(wire::Read(wire::ToJson(achievement), &achievement));
        engine::services::LeaderboardEntry entry;
        if (wire::Read(item, &entry)) Check(entry.rank >= 1);
        engine::services::CatalogEntry catalog;
        wire::Read(item, &catalog);
    }
    return 0;
}
