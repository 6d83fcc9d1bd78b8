// engine/core TextLines: reading the project's line-based data files (song
// definitions, audio banks, sky themes, word lists). Trimming does not depend on the
// locale, and lines come with their numbers so that errors can name them.
#pragma once
#include <string_view>

namespace engine::text {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Calls fn(lineNumber, line) for each line of text (numbered from 1, without its line
// break, not trimmed); a byte-order mark that an editor left at the start is dropped.
// fn returns false to stop; ForEachLine then returns false too.
template <class Fn>
bool ForEachLine(std::string_view text, Fn&& fn) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (!fn(++lineNumber, text.substr(pos, end - pos))) return false;
        pos = end + 1;
    }
    return true;
}

}  // namespace engine::text
