/*
 * Turns the skin text file into a list of skin objects that the whole process shares. Shared reads
 * the file and hands its text to Parse, which takes it line by line, builds a plain or strip skin
 * and adds it unless its identifier is already taken. A bad line is logged and passed over, so one
 * mistake does not lose the other skins. Because the objects are shared, run-time state such as
 * `inverted` lasts from one scene to the next.
 */
#include "game/cosmetics/SkinList.h"

#include <fstream>
#include <sstream>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/TextLines.h"

namespace {

// Made the way the skin list's authoring makes every skin: the identifier from the key
// colour, a strip's colour from its own first colour, strips drawn with point filtering.
std::shared_ptr<CostumizableSphere> PlainSkin(engine::Color c) {
    auto s = std::make_shared<CostumizableSphere>();
    s->color = c;
    s->nameSphere = CostumizableSphere::KeyName(c);
    return s;
}

std::shared_ptr<CostumizableSphere> StripSkin(std::shared_ptr<engine::Texture> strip) {
    auto s = std::make_shared<CostumizableSphere>();
    strip->filterMode = engine::FilterMode::Point;
    strip->wrapMode = engine::WrapMode::Clamp;
    // The identifier comes from column 0 of the source strip and the ball's colour from column 2,
    // so the two can differ. It has to be read before the move below empties `strip`.
    s->nameSphere = CostumizableSphere::KeyName(strip->GetPixel(0, 0));
    s->trailTexture = std::move(strip);
    // The strip must already be in place: without it the call would just return the default white.
    s->color = s->GetFirstColorOfSprite();
    return s;
}

}  // namespace

// The result is never null; text without a valid line gives an empty list.
std::shared_ptr<SkinList> SkinList::Parse(std::string_view text, const std::string& sourceName,
                                          const std::filesystem::path& folder) {
    auto out = std::make_shared<SkinList>();
    engine::text::ForEachLine(text, [&](int lineNo, std::string_view raw) {
        // Only logs. Each caller then returns true, so reading goes on with the next line.
        auto fail = [&](const std::string& why) {
            engine::Log::Error(sourceName + ":" + std::to_string(lineNo) + ": " + why);
        };
        std::string_view line = engine::text::Trim(raw);
        if (line.empty() || line.front() == '#') return true;
        std::istringstream words{std::string(line)};
        std::string kind, value, flag, extra;
        // Missing words leave their strings empty, and a fourth word lands in `extra`: "plain
        // #FF0000 fixed x" is refused, while "plain #FF0000" passes with an empty flag.
        words >> kind >> value >> flag >> extra;
        if (!extra.empty() || (!flag.empty() && flag != "fixed")) {
            fail("expected \"plain #RRGGBB [fixed]\" or \"strip FILE.png [fixed]\"");
            return true;
        }
        std::shared_ptr<CostumizableSphere> skin;
        if (kind == "plain") {
            engine::Color c;
            if (!engine::Color::ParseHex(value.c_str(), c)) {
                fail("\"" + value + "\" is not a colour (#RRGGBB or #RRGGBBAA)");
                return true;
            }
            skin = PlainSkin(c);
        } else if (kind == "strip") {
            // Both kinds of slash are refused on every platform, so "art/a.png" fails here before
            // any load is tried.
            if (value.empty() || value.find('/') != std::string::npos || value.find('\\') != std::string::npos) {
                fail("a strip is a file name beside the list, not \"" + value + "\"");
                return true;
            }
            skin = StripSkin(engine::Texture::LoadPng((folder / value).string()));
        } else {
            fail("unknown skin kind \"" + kind + "\" (expected plain or strip)");
            return true;
        }
        skin->canInvert = flag != "fixed";
        // Saved choices are matched by identifier, so two skins must not share one. The earlier
        // line wins: after "plain #FF0000", a strip whose pixel (0, 0) is that same opaque red is
        // skipped.
        for (const auto& other : out->skins)
            if (other->nameSphere == skin->nameSphere) {
                fail("a second skin with the key colour " + skin->nameSphere + ", skipped");
                return true;
            }
        out->skins.push_back(std::move(skin));
        return true;
    });
    return out;
}

std::shared_ptr<SkinList> SkinList::Shared() {
    return engine::Assets::Get<SkinList>("skins", [] {
        const auto folder = engine::Assets::Root() / "skins";
        const auto path = folder / "skins.txt";
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // The ball must still wear something: one white skin.
            engine::Log::Error("cannot read ball skins " + path.string() + "; using a plain white ball");
            auto list = std::make_shared<SkinList>();
            list->skins.push_back(PlainSkin(engine::Color::White()));
            return list;
        }
        std::stringstream buf;
        buf << in.rdbuf();
        return Parse(buf.str(), path.string(), folder);
    });
}
