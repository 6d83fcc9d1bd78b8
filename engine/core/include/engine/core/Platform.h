// engine/core Platform: what the game asks of the system around it: the app's version
// text, and opening a web address in the desktop's browser.
// Depends on the C++ and POSIX libraries only.
#pragma once
#include <string>
#include <string_view>

namespace engine {

class Platform {
public:
    // "0.1.0", or "0.1.0 (v0.1.0-12-gabc1234)" when built from a git checkout.
    static const std::string& VersionText();

    // Whether `url` is an http or https address that may be handed to the opener:
    // the scheme, "://", a host, and no blank or control character anywhere.
    static bool IsWebAddress(std::string_view url);

    // Opens `url` with the desktop's opener (xdg-open), passed as one argument and
    // never through a shell; waits for nothing. A refused address or a missing opener
    // gives one warning and false.
    static bool OpenUrl(std::string_view url);
    // The opener's program name; tests point it at a stand-in.
    static inline std::string opener = "xdg-open";
};

}  // namespace engine
