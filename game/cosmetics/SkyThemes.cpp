/*
 * Turns theme text into theme and list objects that share ownership, and looks them up by exact
 * name. Parsing takes two steps: one pass over the lines fills the themes and keeps each list as
 * plain names, then the names are swapped for pointers to the finished themes. A list and a lookup
 * by name therefore hand out the same theme object. The shared registry comes from the theme file,
 * or from a small set made in code when that file cannot be opened.
 */
#include "game/cosmetics/SkyThemes.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/Assets.h"
#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/core/TextLines.h"

namespace {

using engine::text::Trim;

// A list whose names are not yet matched to themes. Each name keeps its own line number, because
// matching happens after the pass, when the current line is already the last one.
struct PendingList {
    std::shared_ptr<RandomSkybox> list;
    std::vector<std::pair<std::string, int>> entries;  // theme name, line
};

}  // namespace

std::shared_ptr<ScriptableSkybox> SkyThemes::Theme(std::string_view themeName) const {
    for (auto& t : themes)
        if (t->name == themeName) return t;
    engine::Log::Error("unknown sky theme \"" + std::string(themeName) + "\"");
    return nullptr;
}

std::shared_ptr<RandomSkybox> SkyThemes::List(std::string_view listName) const {
    for (auto& l : lists)
        if (l->name == listName) return l;
    engine::Log::Error("unknown sky theme list \"" + std::string(listName) + "\"");
    return nullptr;
}

std::shared_ptr<SkyThemes> SkyThemes::Parse(std::string_view text, const std::string& sourceName) {
    auto out = std::make_shared<SkyThemes>();
    std::vector<PendingList> pending;
    // At most one of these two is set, and it says which section the current line belongs to. The
    // list pointer points into the pending vector, which may move its elements when it grows, so
    // it is valid only until the next list is added.
    ScriptableSkybox* theme = nullptr;
    PendingList* list = nullptr;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        engine::Log::Error(sourceName + ":" + std::to_string(lineNo) + ": " + what);
    };

    engine::text::ForEachLine(text, [&](int number, std::string_view raw) {
        lineNo = number;
        std::string_view line = Trim(raw);
        // Only a leading # makes a comment, so the # of a colour value further along the line is
        // kept.
        if (line.empty() || line.front() == '#') return true;

        if (line.front() == '[') {
            // Both are cleared before the header is checked. Lines under a rejected header are
            // then reported as outside a section instead of landing in the section before it, and
            // neither pointer survives the erase or the growth below.
            theme = nullptr;
            list = nullptr;
            // This also catches a lone "[", whose last character is the "[" itself, so the size
            // minus 2 below cannot wrap around.
            if (line.back() != ']') {
                fail("unclosed section " + std::string(line));
                return true;
            }
            std::string_view inner = Trim(line.substr(1, line.size() - 2));
            // The kind ends at the first space and the rest is the name, so "[theme late dawn]"
            // gives the name "late dawn". With no space the whole text is the kind and the name
            // stays empty.
            size_t space = inner.find(' ');
            std::string_view kind = inner.substr(0, space);
            std::string_view name = space == std::string_view::npos ? std::string_view{} : Trim(inner.substr(space));
            if (name.empty()) {
                fail("section without a name: " + std::string(line));
                return true;
            }
            if (kind == "theme") {
                for (auto& t : out->themes)
                    if (t->name == name)
                        fail("theme \"" + std::string(name) + "\" defined twice; the later one counts");
                // Dropping the earlier theme keeps names unique. The new one starts from the
                // default field values and takes nothing over from the old one.
                std::erase_if(out->themes, [&](auto& t) { return t->name == name; });
                auto t = std::make_shared<ScriptableSkybox>();
                t->name = std::string(name);
                out->themes.push_back(t);
                theme = t.get();
            } else if (kind == "list") {
                auto l = std::make_shared<RandomSkybox>();
                l->name = std::string(name);
                pending.push_back({l, {}});
                list = &pending.back();
            } else {
                fail("unknown section kind \"" + std::string(kind) + "\" (expected theme or list)");
            }
            return true;
        }

        if (list) {
            // The whole trimmed line is the theme name, including inner spaces or a trailing #
            // note.
            list->entries.emplace_back(std::string(line), lineNo);
            return true;
        }
        if (!theme) {
            fail("line outside a [theme] or [list] section, skipped");
            return true;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            fail("expected \"field = value\"");
            return true;
        }
        std::string key(Trim(line.substr(0, eq)));
        std::string value(Trim(line.substr(eq + 1)));
        auto colour = [&](engine::Color& into) {
            if (!engine::Color::ParseHex(value.c_str(), into))
                fail(key + ": \"" + value + "\" is not a colour (#RRGGBB or #RRGGBBAA)");
        };
        if (key == "changeColorLerpTime") {
            float v = 0;
            auto [p, ec] = engine::FromChars(value.data(), value.data() + value.size(), v);
            // The number must use up the whole value: "2s" stops at the "s" and is refused.
            // Infinity, NaN and negative numbers are refused too, and the field then keeps the
            // value it had. Zero is allowed.
            if (ec != std::errc() || p != value.data() + value.size() || !std::isfinite(v) || v < 0)
                fail("changeColorLerpTime: \"" + value + "\" is not a number of seconds, 0 or more");
            else
                theme->changeColorLerpTime = v;
        } else if (key == "UpColor") {
            colour(theme->UpColor);
        } else if (key == "downColor") {
            colour(theme->downColor);
        } else if (key == "borderImageColor") {
            colour(theme->borderImageColor);
        } else if (key == "changeUI") {
            if (value == "true")
                theme->changeUI = true;
            else if (value == "false")
                theme->changeUI = false;
            else
                fail("changeUI: \"" + value + "\" is not true or false");
        } else {
            fail("unknown theme field \"" + key + "\"");
        }
        return true;
    });

    // Matching waits until every theme is known, so a list may name a theme defined further down,
    // and a redefined theme resolves to its last definition. A name repeated in a list is added
    // each time, which raises its share of the random picks.
    for (auto& p : pending) {
        for (auto& [themeName, line] : p.entries) {
            std::shared_ptr<ScriptableSkybox> found;
            for (auto& t : out->themes)
                if (t->name == themeName) found = t;
            if (found)
                p.list->skyboxes.push_back(found);
            else
                engine::Log::Error(sourceName + ":" + std::to_string(line) + ": list \"" + p.list->name +
                                   "\" names unknown theme \"" + themeName + "\", skipped");
        }
        if (p.list->skyboxes.empty())
            engine::Log::Error(sourceName + ": sky theme list \"" + p.list->name + "\" has no themes");
        // A list without themes is still registered, so looking it up succeeds and the error shows
        // only in the log.
        out->lists.push_back(p.list);
    }
    return out;
}

std::shared_ptr<SkyThemes> SkyThemes::BuiltIn() {
    auto out = std::make_shared<SkyThemes>();
    auto add = [&](std::string_view name, engine::Color up, engine::Color down) {
        auto t = std::make_shared<ScriptableSkybox>();
        t->name = std::string(name);
        t->UpColor = up;
        t->downColor = down;
        out->themes.push_back(t);
        return t;
    };
    auto light = std::make_shared<RandomSkybox>();
    light->name = std::string(kLightList);
    light->skyboxes.push_back(add("day", {0.91f, 0.96f, 1.0f}, {0.29f, 0.56f, 0.85f}));
    auto dark = std::make_shared<RandomSkybox>();
    dark->name = std::string(kDarkList);
    dark->skyboxes.push_back(add("night", {0.17f, 0.18f, 0.42f}, {0.04f, 0.05f, 0.15f}));
    // Black is added to the themes but to neither list, so a random pick does not return it; it
    // has to be asked for by name.
    add(kBlackTheme, engine::Color::Black(), engine::Color::Black());
    out->lists = {light, dark};
    return out;
}

std::shared_ptr<SkyThemes> SkyThemes::Shared() {
    return engine::Assets::Get<SkyThemes>("themes", [] {
        auto path = engine::Assets::Root() / "themes" / "themes.txt";
        std::ifstream in(path, std::ios::binary);
        // Only a file that cannot be opened brings in the built-in set. One that opens but holds
        // mistakes is used with whatever Parse could keep.
        if (!in) {
            engine::Log::Error("cannot read sky themes " + path.string() + "; using the built-in day and night skies");
            return BuiltIn();
        }
        std::ostringstream buf;
        buf << in.rdbuf();
        return Parse(buf.str(), path.string());
    });
}
