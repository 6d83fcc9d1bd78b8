/*
 * Writes the records of a song list as one string and reads such a string back into songs by save
 * number. Reading has two stages: the whole text is parsed into items first, and only then are the
 * items matched to songs, so a text that fails to parse changes nothing. Applying and merging
 * share that path and differ only in the callback that writes the nine values.
 */
#include "game/services/SaveGameText.h"

#include <array>
#include <charconv>
#include <climits>
#include <optional>

namespace {

// The nine records in their stored order: caught notes, best streaks, best points,
// each for EASY, MEDIUM, HARD.
std::array<int*, 9> Records(SongInfo& s) {
    // The pointers lead into s itself, so writing through them changes the song, and they hold
    // only while it lives. Their order is the field order of the text; reordering them would load
    // existing saves into the wrong records.
    return {&s.catchNotesEasy, &s.catchNotesMedium, &s.catchNotesHard,   &s.bestStreakEasy, &s.bestStreakMeidum,
            &s.bestStreakHard, &s.bestPointsEasy,   &s.bestPointsMeidum, &s.bestPointsHard};
}

// Takes digits only, so a sign or space fails, and leaves *out untouched on failure. Ten digits
// always fit a long long; "2147483648" passes the length check but is refused as above INT_MAX.
bool ReadField(std::string_view f, int* out) {
    if (f.empty() || f.size() > 10) return false;
    for (char c : f)
        if (c < '0' || c > '9') return false;
    long long v = 0;
    auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
    if (ec != std::errc() || p != f.data() + f.size() || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

struct Item {
    int id = 0;
    std::array<int, 9> values{};
};

}  // namespace

std::string GetSaveGameText(const SongList& songs) {
    std::string s;
    for (const auto& song : songs) {
        if (!song) continue;
        s += std::to_string(song->idSaveGame);
        for (int* v : Records(*song)) s += ":" + std::to_string(*v);
        s += "-";
    }
    return s;
}

namespace {

// Every item of the text, or nothing (with *problem) when one does not parse.
std::optional<std::vector<Item>> ParseItems(std::string_view text, std::string* problem) {
    std::vector<Item> items;
    size_t start = 0;
    // The closing "-" of the last item leaves an empty piece, which is skipped, so an empty text
    // parses to no items and counts as success. Skipped pieces still advance the number used in
    // the problem message.
    for (int number = 1; start <= text.size(); ++number) {
        size_t end = text.find('-', start);
        std::string_view item =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        if (item.empty()) continue;
        Item parsed;
        int field = 0;
        size_t at = 0;
        bool ok = true;
        for (; ok && at <= item.size(); ++field) {
            size_t colon = item.find(':', at);
            std::string_view f = item.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
            at = colon == std::string_view::npos ? item.size() + 1 : colon + 1;
            // An eleventh field is refused here, before it could index past the nine values.
            if (field >= 10) {
                ok = false;
                break;
            }
            ok = ReadField(f, field == 0 ? &parsed.id : &parsed.values[static_cast<size_t>(field - 1)]);
        }
        if (!ok || field != 10) {
            if (problem)
                *problem = "item " + std::to_string(number) + " (\"" + std::string(item.substr(0, 60)) +
                           "\") is not ten decimal numbers joined by \":\"";
            return std::nullopt;
        }
        items.push_back(parsed);
    }
    return items;
}

// Calls fn(song, values) for the first song of each item's save number.
template <class Fn>
bool ForEachItem(const SongList& songs, std::string_view text, std::string* problem, Fn&& fn) {
    const std::optional<std::vector<Item>> items = ParseItems(text, problem);
    if (!items) return false;
    for (const Item& item : *items)
        for (const auto& song : songs) {
            // Only the first song with the number is written. A number repeated in the text is
            // handled again in text order, so when applying, the last item wins.
            if (!song || song->idSaveGame != item.id) continue;
            fn(*song, item.values, song);
            break;
        }
    return true;
}

}  // namespace

bool ApplySaveGameText(const SongList& songs, std::string_view text, std::string* problem) {
    return ForEachItem(songs, text, problem, [](SongInfo& song, const std::array<int, 9>& values, const auto&) {
        auto records = Records(song);
        for (size_t i = 0; i < records.size(); ++i) *records[i] = values[i];
    });
}

bool MergeSaveGameText(const SongList& songs, std::string_view text, std::string* problem, SongList* raised) {
    return ForEachItem(songs, text, problem,
                       [raised](SongInfo& song, const std::array<int, 9>& values, const std::shared_ptr<SongInfo>& s) {
                           auto records = Records(song);
                           bool rose = false;
                           for (size_t i = 0; i < records.size(); ++i)
                               if (values[i] > *records[i]) {
                                   *records[i] = values[i];
                                   rose = true;
                               }
                           // A song is added once per item that raised it, however many of its
                           // records rose; equal values do not count.
                           if (rose && raised) raised->push_back(s);
                       });
}
