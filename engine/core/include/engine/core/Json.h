// engine/core Json: the one JSON writer (and reader) of the project, for every command
// that prints JSON and for the games-service messages. Values are nlohmann's JSON
// (its parser reads them); JsonText writes them by the project's rules: keys in the
// order they were added, numbers as the shortest text that reads back the same (the
// library's own writer is not always shortest), NaN and infinities as null, and text
// that is not valid UTF-8 with U+FFFD in place of the bad bytes instead of failing.
// Depends on nlohmann-json (Debian's nlohmann-json3-dev).
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

// Keys keep the order they were added in.
using Json = nlohmann::ordered_json;

// A float as the shortest decimal that reads back as the same float: 1.1f is 1.1, not
// the 1.100000023841858 its double would give.
Json JsonFloat(float value);
// A figure for people, rounded to `decimals` places (a sync error of 0.117 ms).
Json JsonRounded(double value, int decimals);
// The text of `value`: one line, or indented by `indent` spaces a level.
std::string JsonText(const Json& value, int indent = -1);
// One line with a space after each ':' and ',', for lists people read in a terminal.
std::string JsonSpacedLine(const Json& value);

}  // namespace engine
