// engine/core Platform: what the game asks of the system around it: the app's version
// text, opening a web address in the desktop's browser, the user's folders for data,
// cache and configuration, and where the running program lies.
// Depends on the C++ and POSIX libraries only.
#pragma once
#include <filesystem>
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

    // The user's base folders of the XDG layout: $XDG_DATA_HOME, $XDG_CACHE_HOME or
    // $XDG_CONFIG_HOME when set to an absolute path (a relative one is ignored, as the
    // layout's rules say), else ~/.local/share, ~/.cache or ~/.config. The home is $HOME,
    // or the user's entry in the password database when $HOME is unset or relative (a
    // service started without one); empty only when neither gives an absolute folder.
    enum class UserFolder { Data, Cache, Config };
    static std::filesystem::path UserFolderOf(UserFolder kind);
    static std::filesystem::path HomeFolder();

    // The folder of the running program (/proc/self/exe), or empty when it cannot be read.
    static std::filesystem::path ProgramFolder();
};

}  // namespace engine
