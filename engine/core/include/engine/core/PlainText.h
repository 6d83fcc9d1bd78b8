// engine/core PlainText: text that came from a file or the network (a MIDI file's track
// names, a song definition, a server's answer), made safe to print and to compare.
// Printable escapes what a terminal or a log viewer would act on instead of showing, so
// a hostile name cannot retitle, clear or reorder the user's terminal; NameKey folds a
// name to how a reader tells it from another, so two names that look alike count as
// one. Depends on nothing.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::text {

// The UTF-8 character at text[i]: its length in bytes, with its code point in *cp; 0 when
// the bytes there are not valid UTF-8 (overlong forms, surrogates and values above
// U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t* cp);

// A character a terminal or a text viewer acts on rather than shows: the C0 and C1
// controls and DEL (escape sequences start with them), the bidirectional embeddings,
// overrides, isolates and marks (they reorder what follows), and the line and
// paragraph separators.
bool IsControl(char32_t cp);

// `text` with each such character written as an escape (\n, \r, \t, \x1b, \u202e) and
// each byte that is not UTF-8 as \xNN; everything else as it is. For every text from a
// file or the network that reaches the console or a log.
std::string Printable(std::string_view text);

// How a name reads, for telling names apart: letters and digits only, ASCII letters in
// lower case, the accented Latin letters as their base letter ("Canção", "CANCAO" and
// "can-ção!" are one name), spaces, punctuation, controls and invisible characters
// (zero-width spaces, soft hyphens, byte-order marks) dropped. Other scripts' letters are
// kept as they are.
std::string NameKey(std::string_view name);

}  // namespace engine::text
