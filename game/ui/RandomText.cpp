#include "game/ui/RandomText.h"

#include <fstream>
#include <sstream>

#include "engine/core/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/core/GameVariables.h"

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string RandomText::GetRandomPalavra() const {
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
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark from an editor
    int lineNo = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line == "[english]") section = &out->palavrasEnglish;
            else if (line == "[portuguese]") section = &out->palavrasPortguese;
            else {
                section = nullptr;
                engine::Log::Error(sourceName + ":" + std::to_string(lineNo) + ": unknown language " +
                                   std::string(line) + " (expected [english] or [portuguese])");
            }
            continue;
        }
        if (!section) {
            engine::Log::Error(sourceName + ":" + std::to_string(lineNo) +
                               ": word outside a language section, skipped");
            continue;
        }
        section->emplace_back(line);
    }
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
        list->name = listName;
        return list;
    });
}
