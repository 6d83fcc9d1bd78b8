/*
 * Turns song definition files, made of `field = value` lines, into the shared list of songs that
 * the rest of the program looks up. A static table ties each field name to a SongInfo member and a
 * value kind; Parse drives the lines through it, then checks required fields and the rules between
 * fields. LoadFile feeds Parse from disk, LoadFolder and LoadImported gather files from two folder
 * layouts, and LoadAll joins both lists while refusing clashing ids and names. Songs runs LoadAll
 * once, on first use, and keeps the result in a static that Find searches. A faulty file costs
 * only its own song: the error is logged and the others still load.
 */
#include "game/chart/SongRegistry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "engine/core/Assets.h"
#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/PlainText.h"
#include "engine/core/TextLines.h"

namespace {

using engine::text::Trim;

// from_chars is locale-independent, which is the point: "0.5" is one half everywhere.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    // A leading '+' is refused before conversion, so "+5" is not a number in these files while
    // "-5" is.
    if (text.empty() || text.front() == '+') return false;
    const char* end = text.data() + text.size();
    auto [next, ec] = engine::FromChars(text.data(), end, out);
    // The whole text must be used up: for an int, "22.5" stops at the '.' and fails. On failure
    // `out` may already have been written, as with the infinity refused below, so callers must not
    // use it then.
    if (ec != std::errc() || next != end) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// Reads numbers separated by runs of spaces or tabs, so "1  2 3" gives three entries. Empty text
// is a valid empty list. When one entry is bad the result is false and `out` keeps the entries
// before it.
template <class T>
bool ParseList(std::string_view text, std::vector<T>& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Blanks at the end of the text leave an empty piece here; without this break it would go
        // to ParseNumber and fail the whole list.
        if (start == i) break;
        T value{};
        if (!ParseNumber(text.substr(start, i - start), value)) return false;
        out.push_back(value);
    }
    return true;
}

// A chart name is a plain file name inside "midi/"; a picture path stays inside the
// songs folder. Neither may climb out of the asset folder.
bool IsPlainFileName(std::string_view name) {
    // An empty name passes this test, unlike in StaysInside, so a chart field may be present with
    // no value.
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos && name != "." &&
           name != "..";
}

// Compares whole path parts, so "images/a..b.png" passes while "images/../x.png" does not.
// Backslashes are refused outright because they separate folders on Windows only, and the answer
// should not depend on the platform.
bool StaysInside(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string_view::npos) return false;
    for (const auto& part : std::filesystem::path(relative))
        if (part == "..") return false;
    return true;
}

// How each field of a definition file is read.
struct Field {
    // The kind must agree with the member's real type: Apply casts the untyped pointer by kind
    // alone, and the compiler cannot catch a mismatch in the table.
    enum class Kind { Text, Int, Float, Bool, Sky, FloatList, IntList, ChartName, ImagePath };
    Kind kind;
    // Means the name must appear in the file; whether an empty value is accepted is left to the
    // kind.
    bool required;
    void* (*target)(SongInfo&);
};

// The member's name is also the field's name in the files, so renaming a SongInfo member listed
// below changes the file format and makes existing definitions fail as "unknown field".
#define VELMORA_FIELD(name, kind, required)                                           \
    {                                                                                 \
#name, Field {                                                                \
            Field::Kind::kind, required, [](SongInfo& s) -> void* { return &s.name; } \
        }                                                                             \
    }

// Built on the first call and kept for the whole run. The keys view string literals, so they never
// dangle. The map is ordered by name, which decides which missing field is reported: without
// artistName and songName, the message names artistName.
const std::map<std::string_view, Field>& Fields() {
    static const std::map<std::string_view, Field> fields = {
        VELMORA_FIELD(songName, Text, true),
        VELMORA_FIELD(artistName, Text, true),
        VELMORA_FIELD(totalNotesEasy, Int, true),
        VELMORA_FIELD(totalNotesMediun, Int, true),
        VELMORA_FIELD(totalNotesHard, Int, true),
        VELMORA_FIELD(catchNotesEasy, Int, false),
        VELMORA_FIELD(catchNotesMedium, Int, false),
        VELMORA_FIELD(catchNotesHard, Int, false),
        VELMORA_FIELD(bestStreakEasy, Int, false),
        VELMORA_FIELD(bestStreakMeidum, Int, false),
        VELMORA_FIELD(bestStreakHard, Int, false),
        VELMORA_FIELD(bestPointsEasy, Int, false),
        VELMORA_FIELD(bestPointsMeidum, Int, false),
        VELMORA_FIELD(bestPointsHard, Int, false),
        VELMORA_FIELD(easyVelocity, Float, true),
        VELMORA_FIELD(mediumVelocity, Float, true),
        VELMORA_FIELD(hardVelocity, Float, true),
        VELMORA_FIELD(songDuration, Float, true),
        VELMORA_FIELD(skyType, Sky, true),
        VELMORA_FIELD(image, ImagePath, true),
        VELMORA_FIELD(musicRefEvent, Text, true),
        VELMORA_FIELD(midiFileEasy, ChartName, true),
        VELMORA_FIELD(midiFileEasyObstacules, ChartName, true),
        VELMORA_FIELD(midiFileMedium, ChartName, true),
        VELMORA_FIELD(midiFileMediumObstacules, ChartName, true),
        VELMORA_FIELD(midiFileHard, ChartName, true),
        VELMORA_FIELD(midiFileHardObstacules, ChartName, true),
        VELMORA_FIELD(idAchievementEasy, Text, true),
        VELMORA_FIELD(idAchievementMedium, Text, true),
        VELMORA_FIELD(idAchievementHard, Text, true),
        VELMORA_FIELD(idSaveGame, Int, true),
        VELMORA_FIELD(isNotesOk, Bool, true),
        VELMORA_FIELD(noteTimesEasy, FloatList, false),
        VELMORA_FIELD(notesLayersEasy, IntList, false),
        VELMORA_FIELD(obstaculeTimesEasy, FloatList, false),
        VELMORA_FIELD(obstaculesLayersEasy, IntList, false),
        VELMORA_FIELD(groupEasy, IntList, false),
        VELMORA_FIELD(noteTimesMedium, FloatList, false),
        VELMORA_FIELD(notesLayersMedium, IntList, false),
        VELMORA_FIELD(obstaculeTimesMedium, FloatList, false),
        VELMORA_FIELD(obstaculesLayersMedium, IntList, false),
        VELMORA_FIELD(groupMedium, IntList, false),
        VELMORA_FIELD(noteTimesHard, FloatList, false),
        VELMORA_FIELD(notesLayersHard, IntList, false),
        VELMORA_FIELD(obstaculeTimesHard, FloatList, false),
        VELMORA_FIELD(obstaculesLayersHard, IntList, false),
        VELMORA_FIELD(groupHard, IntList, false),
    };
    return fields;
}

#undef VELMORA_FIELD

// Why a value of this kind did not parse.
std::optional<std::string> Apply(const Field& field, std::string_view value, SongInfo& song) {
    void* target = field.target(song);
    switch (field.kind) {
        case Field::Kind::Text: *static_cast<std::string*>(target) = std::string(value); return std::nullopt;
        case Field::Kind::ChartName:
            if (!IsPlainFileName(value)) return "a chart is a file name inside midi/, without folders";
            *static_cast<std::string*>(target) = std::string(value);
            return std::nullopt;
        case Field::Kind::ImagePath:
            if (!StaysInside(value)) return "a picture path is relative to the songs folder and stays inside it";
            *static_cast<std::string*>(target) = std::string(value);
            return std::nullopt;
        case Field::Kind::Int:
            // Only the form is checked, not the range of meaning: "-3" is accepted, while a number
            // too large for an int is refused.
            if (!ParseNumber(value, *static_cast<int*>(target))) return "expected an integer";
            return std::nullopt;
        case Field::Kind::Float:
            if (!ParseNumber(value, *static_cast<float*>(target))) return "expected a decimal number such as 22.5";
            return std::nullopt;
        case Field::Kind::Bool:
            // The match is exact, so "True" or "1" is refused.
            if (value == "true")
                *static_cast<bool*>(target) = true;
            else if (value == "false")
                *static_cast<bool*>(target) = false;
            else
                return "expected true or false";
            return std::nullopt;
        case Field::Kind::Sky:
            if (value == "LIGHT")
                *static_cast<SongSkyList*>(target) = SongSkyList::LIGHT;
            else if (value == "DARK")
                *static_cast<SongSkyList*>(target) = SongSkyList::DARK;
            else
                return "expected LIGHT or DARK";
            return std::nullopt;
        case Field::Kind::FloatList:
            if (!ParseList(value, *static_cast<std::vector<float>*>(target)))
                return "expected decimal numbers separated by spaces";
            return std::nullopt;
        case Field::Kind::IntList:
            if (!ParseList(value, *static_cast<std::vector<int>*>(target)))
                return "expected integers separated by spaces";
            return std::nullopt;
    }
    // Each kind returns inside the switch, so this is reached only by a value that has no case
    // there.
    return "unknown kind of field";
}

std::string Where(const std::filesystem::path& file, int line, std::string_view field, std::string_view what) {
    return file.string() + ":" + std::to_string(line) + ": " + std::string(field) + ": " + std::string(what);
}

struct Shared {
    // Kept apart from the list being empty, so that finding no songs counts as loaded and the
    // folders are not read again on each call.
    bool loaded = false;
    SongRegistry::SongList songs;
};

// A static inside a function is created on first use, so it is ready even if another file's static
// initialiser asks for songs.
Shared& State() {
    static Shared state;
    return state;
}

}  // namespace

// Builds a song from text alone; `file` is not opened, it only supplies the id, the folder and the
// place in messages. For "songs/abc.song" the id is "abc" and the folder "songs". The first
// problem ends the parse with nullptr and sets `error`; on success `error` is left as it was.
std::shared_ptr<SongInfo> SongRegistry::Parse(std::string_view text, const std::filesystem::path& file,
                                              std::string& error) {
    auto song = std::make_shared<SongInfo>();
    song->id = file.stem().string();
    song->folder = file.parent_path();
    std::map<std::string_view, int> seenOn;  // field -> line of its value
    int lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        // The last line may lack a newline; `pos` then moves past the end of the text and the loop
        // stops.
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = Trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNumber;
        // Left in place, the mark would stick to the first field's name and make it unknown, or
        // hide the '#' of an opening comment line.
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));  // a UTF-8 mark
        // A '#' starts a comment only as the first character of a line; further on it belongs to
        // the value.
        if (line.empty() || line.front() == '#') continue;

        // Only the first '=' splits the line, so "songName = a=b" gives the name "a=b".
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = Where(file, lineNumber, Trim(line), "expected `field = value`");
            return nullptr;
        }
        std::string_view name = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        auto it = Fields().find(name);
        if (it == Fields().end()) {
            error = Where(file, lineNumber, name, "unknown field");
            return nullptr;
        }
        // emplace does not replace an existing entry, so on a repeat `seen` still holds the first
        // line's number for the message.
        if (auto [seen, fresh] = seenOn.emplace(it->first, lineNumber); !fresh) {
            error = Where(file, lineNumber, name, "given twice (first on line " + std::to_string(seen->second) + ")");
            return nullptr;
        }
        // Values go straight into the song being built; when one fails, the half-filled song is
        // dropped with the return.
        if (auto why = Apply(it->second, value, *song)) {
            error = Where(file, lineNumber, name, *why + ", got \"" + std::string(value) + "\"");
            return nullptr;
        }
    }
    int lastLine = lineNumber;

    for (const auto& [name, field] : Fields()) {
        if (field.required && !seenOn.count(name)) {
            error = Where(file, lastLine, name, "required field is missing");
            return nullptr;
        }
    }
    auto at = [&](std::string_view name) { return seenOn.count(name) ? seenOn[name] : lastLine; };
    // Values that would break a run rather than merely look odd.
    if (song->songName.find(':') != std::string::npos) {
        error = Where(file, at("songName"), "songName", "must not contain ':' (records store it between colons)");
        return nullptr;
    }
    if (!(song->songDuration > 0)) {
        error = Where(file, at("songDuration"), "songDuration", "must be above 0 (charts are scaled by it)");
        return nullptr;
    }
    // The spawner reads a layer for every time, so a cached pair must match in length.
    struct Pair {
        // The list members are references into *song, so the table costs no copies and must not
        // outlive the song.
        std::string_view times, layers;
        const std::vector<float>& t;
        const std::vector<int>& l;
    };
    // Two absent lists match at 0 and 0. Giving three times without the layers field fails as "has
    // 0 entries but noteTimesEasy has 3", reported on the last line.
    const Pair pairs[] = {
        {"noteTimesEasy", "notesLayersEasy", song->noteTimesEasy, song->notesLayersEasy},
        {"obstaculeTimesEasy", "obstaculesLayersEasy", song->obstaculeTimesEasy, song->obstaculesLayersEasy},
        {"noteTimesMedium", "notesLayersMedium", song->noteTimesMedium, song->notesLayersMedium},
        {"obstaculeTimesMedium", "obstaculesLayersMedium", song->obstaculeTimesMedium, song->obstaculesLayersMedium},
        {"noteTimesHard", "notesLayersHard", song->noteTimesHard, song->notesLayersHard},
        {"obstaculeTimesHard", "obstaculesLayersHard", song->obstaculeTimesHard, song->obstaculesLayersHard},
    };
    for (const Pair& p : pairs) {
        if (p.t.size() != p.l.size()) {
            error = Where(file, at(p.layers), p.layers,
                          "has " + std::to_string(p.l.size()) + " entries but " + std::string(p.times) + " has " +
                              std::to_string(p.t.size()));
            return nullptr;
        }
    }
    return song;
}

std::shared_ptr<SongInfo> SongRegistry::LoadFile(const std::filesystem::path& file, std::string& error) {
    // Binary mode hands Parse the bytes as they are on disk, without the platform's newline
    // translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ":0: (file): cannot open the file";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file, error);
}

// Looks at the folder itself, not its subfolders. Errors are always logged and also appended to
// `errors` when the caller passes a list; null is allowed.
SongRegistry::SongList SongRegistry::LoadFolder(const std::filesystem::path& folder, std::vector<std::string>* errors) {
    SongList songs;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".song" && it->is_regular_file(ec)) files.push_back(it->path());
    // Tells a failed listing from one that simply ended. After a failure part way, the files
    // already found are dropped too and no song is returned.
    if (ec) {
        std::string message = "song definitions: cannot read the folder " + folder.string() + ": " + ec.message();
        engine::Log::Error(message);
        if (errors) errors->push_back(message);
        return songs;
    }
    // Directory order is unspecified, so sorting keeps the song order stable. LoadAll relies on it
    // as well: of two clashing names the earlier one stays.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    for (const auto& file : files) {
        std::string error;
        if (auto song = LoadFile(file, error)) {
            songs.push_back(std::move(song));
        } else {
            engine::Log::Error("song definition left out: " + error);
            if (errors) errors->push_back(error);
        }
    }
    return songs;
}

// Here each song has its own folder with a definition of the same name: "tune/tune.song" is read,
// "tune/other.song" is ignored.
SongRegistry::SongList SongRegistry::LoadImported(const std::filesystem::path& folder,
                                                  std::vector<std::string>* errors) {
    SongList songs;
    std::error_code ec;
    // Unlike in LoadFolder, a folder that does not exist is no error: a player who has imported
    // nothing simply gets an empty list.
    if (!std::filesystem::is_directory(folder, ec)) return songs;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Passes over hidden folders and loose files lying beside the song folders.
        if (name.empty() || name.front() == '.' || !it->is_directory(ec)) continue;
        const auto file = it->path() / (name + ".song");
        if (std::filesystem::is_regular_file(file, ec)) files.push_back(file);
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string error;
        if (auto song = LoadFile(file, error)) {
            // A definition has no field for this, so it is set after parsing. LoadAll uses it to
            // add the advice about --name.
            song->imported = true;
            songs.push_back(std::move(song));
        } else {
            engine::Log::Error("song definition left out: " + error);
            if (errors) errors->push_back(error);
        }
    }
    return songs;
}

// Reads the disk on each call and leaves the shared list alone; Songs is the caching entry point.
// The result has the shipped songs first, then the imported ones, each group in sorted order.
SongRegistry::SongList SongRegistry::LoadAll(const std::filesystem::path& assets, const std::filesystem::path& dataDir,
                                             std::vector<std::string>* errors) {
    // A song's records are kept under its name: two names that read alike would share
    // them, so the later song is left out, a shipped one always before an imported one.
    std::set<std::string> ids;
    std::map<std::string, std::string> nameKeys;  // how a name reads -> the song's name
    auto leaveOut = [&](const SongInfo& song, const std::string& why) {
        const std::string error = (song.folder / (song.id + ".song")).string() + ":0: (file): " + why;
        engine::Log::Error("song definition left out: " + error);
        if (errors) errors->push_back(error);
    };
    auto admit = [&](SongInfo& song) {
        // Imported songs' ids are their folders' names, so only a shipped one can clash.
        if (!ids.insert(song.id).second) {
            leaveOut(song, "a shipped song has the id \"" + song.id + "\"");
            return false;
        }
        // The first song with a key keeps it, and `earlier` points at that song's name for the
        // message. The id was taken just above, so a song refused for its name still blocks a
        // later song with the same id.
        auto [earlier, fresh] = nameKeys.emplace(engine::text::NameKey(song.songName), song.songName);
        if (!fresh) {
            leaveOut(song, "songName \"" + song.songName + "\" reads as \"" + earlier->second +
                               "\", a song before it: names are told apart by their letters and digits, whatever "
                               "their spelling, spacing or case" +
                               (song.imported ? "; import it again with another --name" : ""));
            return false;
        }
        return true;
    };
    SongList songs;
    for (auto& song : LoadFolder(assets / "songs", errors))
        if (admit(*song)) songs.push_back(std::move(song));
    // With no data folder the path below would be a bare "songs", looked up in the working
    // directory.
    if (dataDir.empty()) return songs;
    for (auto& song : LoadImported(dataDir / "songs", errors))
        if (admit(*song)) songs.push_back(std::move(song));
    return songs;
}

const SongRegistry::SongList& SongRegistry::Songs() {
    Shared& s = State();
    if (!s.loaded) {
        // Set before loading, so a call to Songs made while LoadAll runs returns the still empty
        // list instead of starting a second load.
        s.loaded = true;
        s.songs = LoadAll(engine::Assets::Root(), engine::Assets::DataDir());
        // Hands over the shared pointer itself, not a copy of the song, under the song's id.
        for (const auto& song : s.songs) engine::Assets::Put<SongInfo>(song->id, song);
    }
    return s.songs;
}

// Searches the whole list by id before trying names, so when a text is one song's id and another's
// name, the id wins. Names must match exactly here, case and spacing included, although LoadAll
// compares them more loosely. Returns nullptr when nothing matches, and loads the songs if that
// has not happened yet.
std::shared_ptr<SongInfo> SongRegistry::Find(std::string_view idOrName) {
    const SongList& songs = Songs();
    for (const auto& song : songs)
        if (song->id == idOrName) return song;
    for (const auto& song : songs)
        if (song->songName == idOrName) return song;
    return nullptr;
}

// The next call to Songs reads the folders again. Entries already put into engine::Assets are not
// removed here, and songs that callers still hold stay alive as separate objects from the reloaded
// ones.
void SongRegistry::ResetForTests() { State() = Shared{}; }
