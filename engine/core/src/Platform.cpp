/*
 * Answers what the engine asks of the system it runs on: the version text, the user's folders, the
 * program's own folder and the opening of a web page. OpenUrl goes ahead only once IsWebAddress
 * accepts the address, then opens a tab in a browser build or spawns a program elsewhere.
 * UserFolderOf tries an environment variable first and falls back on HomeFolder, which itself
 * falls back on the password database. A folder that cannot be found comes back as an empty path,
 * so callers must test for it.
 */
#include "engine/core/Platform.h"

#include <pwd.h>
#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "VersionInfo.h"
#include "engine/core/Log.h"

#if !defined(__EMSCRIPTEN__)
extern char** environ;
#endif

namespace engine {

const std::string& Platform::VersionText() {
    static const std::string text = [] {
        std::string v = VELMORA_VERSION;
        const std::string describe = VELMORA_GIT_DESCRIBE;
        if (!describe.empty()) v += " (" + describe + ")";
        return v;
    }();
    return text;
}

bool Platform::IsWebAddress(std::string_view url) {
    size_t rest = 0;
    if (url.starts_with("https://"))
        rest = 8;
    else if (url.starts_with("http://"))
        rest = 7;
    else
        return false;
    if (url.size() == rest || url[rest] == '/') return false;  // no host
    // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
    // characters.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    return true;
}

bool Platform::OpenUrl(std::string_view url) {
    if (!IsWebAddress(url)) {
        Log::Warning("not opening \"" + std::string(url) + "\": only http and https addresses are opened");
        return false;
    }
#if defined(__EMSCRIPTEN__)
    // In a browser: a tab of its own, which cannot reach back to the game's page.
    const std::string address(url);
    const int opened =
        EM_ASM_INT({ return window.open(UTF8ToString($0), "_blank", "noopener") ? 1 : 0; }, address.c_str());
    if (!opened) Log::Warning("cannot open " + address + ": the browser blocked the new tab");
    return true;
#else
    std::string address(url), program = opener;
    // The address is one argument of its own and no shell reads it, so characters such as & or ;
    // need no quoting.
    std::vector<char*> argv = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        Log::Warning("cannot open " + address + ": no " + program + " (" + std::strerror(err) + ")");
        return false;
    }
    // Reap the opener when it ends so it leaves no zombie; the game does not wait.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
#endif
}

namespace {

std::filesystem::path AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // An empty variable fails here too, since its first character is the terminator.
    if (v == nullptr || v[0] != '/') return {};
    return v;
}

}  // namespace

std::filesystem::path Platform::HomeFolder() {
    if (auto home = AbsoluteEnv("HOME"); !home.empty()) return home;
    // getpwuid_r with a buffer of its own: the plain call shares one static entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with found still null. pw_dir points into buffer, so the
    // path is copied out before the return frees it.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::filesystem::path Platform::UserFolderOf(UserFolder kind) {
    const char* variable = kind == UserFolder::Data    ? "XDG_DATA_HOME"
                           : kind == UserFolder::Cache ? "XDG_CACHE_HOME"
                                                       : "XDG_CONFIG_HOME";
    if (auto set = AbsoluteEnv(variable); !set.empty()) return set;
    const std::filesystem::path home = HomeFolder();
    if (home.empty()) return {};
    switch (kind) {
        case UserFolder::Data: return home / ".local/share";
        case UserFolder::Cache: return home / ".cache";
        case UserFolder::Config: return home / ".config";
    }
    return {};
}

std::filesystem::path Platform::ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace engine
