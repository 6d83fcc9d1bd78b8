/*
 * Turns a text file of words into two lists, one per language, and picks from the one that fits
 * the current language. Load reads the file and hands its text to Parse, which files each word
 * under the last header seen. Problems are logged and still leave a list object, perhaps an empty
 * one.
 */
#include "game/ui/RandomText.h"

#include <fstream>
#include <sstream>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/TextLines.h"
#include "game/values/GameVariables.h"

std::string RandomText::GetRandomPalavra() const {
    // Any language other than Portuguese gets the English list.
    const auto& list = GameVariables::lang == GameVariables::Language::PORTUGUESE ? palavrasPortguese : palavrasEnglish;
    if (list.empty()) {
        engine::Log::Error("word list \"" + name + "\" has no entry for the current language");
        return {};
    }
    return engine::Random::Pick(list);
}

std::shared_ptr<RandomText> RandomText::Parse(std::string_view text, const std::string& sourceName) {
    auto out = std::make_shared<RandomText>();
    out->name = sourceName;
    std::vector<std::string>* section = nullptr;
    engine::text::ForEachLine(text, [&](int lineNo, std::string_view raw) {
        std::string_view line = engine::text::Trim(raw);
        if (line.empty() || line.front() == '#') return true;
        if (line.front() == '[') {
            // The match is exact, so "[English]" counts as unknown.
            if (line == "[english]")
                section = &out->palavrasEnglish;
            else if (line == "[portuguese]")
                section = &out->palavrasPortguese;
            else {
                // Cleared so that words under an unknown header are skipped instead of joining the
                // previous language.
                section = nullptr;
                engine::Log::Error(sourceName + ":" + std::to_string(lineNo) + ": unknown language " +
                                   std::string(line) + " (expected [english] or [portuguese])");
            }
            return true;
        }
        if (!section) {
            engine::Log::Error(sourceName + ":" + std::to_string(lineNo) +
                               ": word outside a language section, skipped");
            return true;
        }
        // Duplicates are kept, so a word listed twice is twice as likely to be picked.
        section->emplace_back(line);
        return true;
    });
    return out;
}

std::shared_ptr<RandomText> RandomText::Load(const std::string& listName) {
    return engine::Assets::Get<RandomText>(listName, [&listName]() {
        auto path = engine::Assets::Root() / "texts" / (listName + ".txt");
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            engine::Log::Error("cannot read word list " + path.string());
            auto empty = std::make_shared<RandomText>();
            empty->name = listName;
            return empty;
        }
        std::ostringstream buf;
        buf << in.rdbuf();
        auto list = Parse(buf.str(), path.string());
        // Parse took the path as the name, for its line errors; from here on messages use the list
        // name.
        list->name = listName;
        return list;
    });
}
