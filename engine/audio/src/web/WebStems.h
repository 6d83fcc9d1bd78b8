// A song's stems in a browser, private to engine/audio: fetched from the page's server
// when the game first asks for the event ("stems/<event>/<stem>.ogg" beside the page,
// compressed for the web by `velmora web-stems`), decoded by the browser at the stems'
// rate, and kept for the session as the 16-bit frames the mixer plays, under the same
// paths StemFilePath names on the desktop, where web/WebStemFile.cpp opens them.
// Main thread only.
#pragma once
#include <string>

#include "engine/audio/Bank.h"

namespace engine::web_stems {

// The share of the event's stems at hand, 0 to 1; the first call starts fetching them.
// A stem that cannot be fetched or decoded ends the wait (the event then plays silent,
// as with a missing stem on the desktop): a warning says which and why.
float Prepare(const EventDescription& event, const std::string& stemDir);
// Whether every stem of the event is at hand (decoded), without asking for any.
bool Arrived(const EventDescription& event, const std::string& stemDir);

// The decoded frames under `path`, interleaved stereo; false when none arrived.
bool Find(const std::string& path, const std::int16_t** frames, std::int64_t* frameCount);

}  // namespace engine::web_stems
