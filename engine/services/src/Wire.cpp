/*
 * Turns saved-game, achievement and leaderboard records into JSON and back, carries bytes as
 * base64 text, and loads the catalog of achievements and leaderboards from a JSON file. Reading
 * rests on the Get overloads, which check a field's presence and type and report failure by
 * returning false; the Read overloads chain them and stop at the first field that fails.
 * LoadCatalog uses the same readers, then applies the identifier rule from Rules.
 */
#include "engine/services/Wire.h"

#include <sodium.h>

#include <fstream>
#include <sstream>

#include "engine/services/Rules.h"

namespace engine::services::wire {

using nlohmann::json;

std::string Base64(const std::vector<uint8_t>& bytes) {
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    // ENCODED_LEN counts the closing zero: 3 bytes give 5, of which 4 are kept, and no bytes give
    // 1, which leaves an empty string.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    out.resize(out.size() - 1);  // the encoder writes a closing zero
    return out;
}

// Returns nothing for malformed text or for more than maxBytes decoded. The early check runs
// before the buffer is allocated and is loose by 3 bytes: with maxBytes 4, 12 characters (9 > 7)
// stop there, while 8 characters (6) go on and the decoded length decides.
std::optional<std::vector<uint8_t>> FromBase64(const std::string& text, size_t maxBytes) {
    // Four characters carry three bytes; more text than that cannot fit maxBytes.
    if (text.size() / 4 * 3 > maxBytes + 3) return std::nullopt;
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    size_t len = 0;
    // With no ignore set and no end pointer, one stray character, even a newline, fails the whole
    // text.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    if (len > maxBytes) return std::nullopt;
    out.resize(len);
    return out;
}

// These keys must match the ones Read looks up; filename travels as "name".
json ToJson(const SavedGameMetadata& m) {
    return json{{"name", m.filename},
                {"description", m.description},
                {"played_time", m.totalTimePlayed},
                {"modified", m.lastModified},
                {"version", m.version}};
}

json ToJson(const AchievementInfo& a) {
    return json{{"id", a.id}, {"name", a.name}, {"unlocked", a.unlocked}, {"unlocked_at", a.unlockedAt}};
}

json ToJson(const LeaderboardEntry& e) { return json{{"rank", e.rank}, {"player", e.player}, {"score", e.score}}; }

bool Get(const json& j, const char* key, std::string* out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
}

bool Get(const json& j, const char* key, int64_t* out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    // A value above INT64_MAX would turn negative in the conversion below, so 9223372036854775808
    // is refused.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    *out = it->get<int64_t>();
    return true;
}

bool Get(const json& j, const char* key, double* out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    // Whole numbers pass too: 3 reads as 3.0.
    if (it == j.end() || !it->is_number()) return false;
    *out = it->get<double>();
    return true;
}

bool Get(const json& j, const char* key, bool* out) {
    if (!j.is_object()) return false;
    auto it = j.find(key);
    if (it == j.end() || !it->is_boolean()) return false;
    *out = it->get<bool>();
    return true;
}

// On failure, fields read before the bad one have already been overwritten in *m.
bool Read(const json& j, SavedGameMetadata* m) {
    return Get(j, "name", &m->filename) && Get(j, "description", &m->description) &&
           Get(j, "played_time", &m->totalTimePlayed) && Get(j, "modified", &m->lastModified) &&
           Get(j, "version", &m->version);
}

bool Read(const json& j, AchievementInfo* a) {
    return Get(j, "id", &a->id) && Get(j, "name", &a->name) && Get(j, "unlocked", &a->unlocked) &&
           Get(j, "unlocked_at", &a->unlockedAt);
}

bool Read(const json& j, LeaderboardEntry* e) {
    int64_t rank = 0;
    if (!(Get(j, "rank", &rank) && Get(j, "player", &e->player) && Get(j, "score", &e->score))) return false;
    // Checked while still 64 bits wide, since 4294967297 would narrow to rank 1.
    if (rank < 1 || rank > INT32_MAX) return false;
    e->rank = static_cast<int>(rank);
    return true;
}

bool Read(const json& j, CatalogEntry* e) { return Get(j, "id", &e->id) && Get(j, "name", &e->name); }

}  // namespace engine::services::wire

namespace engine::services {

using nlohmann::json;

// Appends to the catalog's lists without clearing them, and on failure entries accepted so far
// stay there. error must not be null.
bool LoadCatalog(const std::string& path, Catalog* catalog, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The false turns parse exceptions off; bad JSON comes back as a discarded value instead.
    json j = json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        *error = path + " is not a JSON object";
        return false;
    }
    for (auto [key, list] :
         {std::pair{"achievements", &catalog->achievements}, std::pair{"leaderboards", &catalog->leaderboards}}) {
        auto it = j.find(key);
        // Either list may be left out of the file.
        if (it == j.end()) continue;
        if (!it->is_array()) {
            *error = path + ": \"" + key + "\" is not a list";
            return false;
        }
        for (const json& e : *it) {
            CatalogEntry entry;
            if (!wire::Read(e, &entry) || !ValidIdentifier(entry.id)) {
                *error = path + ": an entry of \"" + key + "\" needs an id (A-Z a-z 0-9 _ - .) and a name";
                return false;
            }
            list->push_back(std::move(entry));
        }
    }
    return true;
}

}  // namespace engine::services
