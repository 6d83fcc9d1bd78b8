/*
 * Finds the baking program on disk, runs it as a child process and turns its end into an exit
 * status. BakeWithHelper translates bake options into arguments for RunBakeHelper, which blocks
 * until the child is gone. The search and the error message draw on one list of places, so they
 * cannot disagree.
 */
#include "app/BakeHelper.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/core/Platform.h"

extern char** environ;

namespace app {
namespace {

constexpr const char* kProgram = "velmora-bake";

std::vector<std::filesystem::path> Places() {
    const std::filesystem::path here = engine::Platform::ProgramFolder();
    // With an empty folder the first path would be the bare program name, looked up in the working
    // folder.
    if (here.empty()) return {};
    // For /opt/bin: /opt/bin/velmora-bake, then /opt/libexec/velmora/velmora-bake. The first
    // regular file wins.
    return {here / kProgram, here.parent_path() / "libexec" / "velmora" / kProgram};
}

}  // namespace

std::filesystem::path BakeHelperPath() {
    for (const auto& p : Places())
        if (std::error_code ec; std::filesystem::is_regular_file(p, ec)) return p;
    return {};
}

std::string BakeHelperPlaces() {
    std::string out;
    for (const auto& p : Places()) out += (out.empty() ? "" : " or ") + p.string();
    return out.empty() ? std::string("(the program's folder cannot be read)") : out;
}

int RunBakeHelper(const std::vector<std::string>& args) {
    const std::filesystem::path program = BakeHelperPath();
    if (program.empty()) {
        std::fprintf(stderr, "velmora bake: the baking program %s is missing: not in %s\n", kProgram,
                     BakeHelperPlaces().c_str());
        return 1;
    }
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `words`, which must not change or grow until the
    // spawn is done.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Text still buffered here would otherwise appear after the child's output.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    // posix_spawn returns its error number, so errno is not read here.
    if (const int err = posix_spawn(&pid, words[0].c_str(), nullptr, nullptr, argv.data(), environ); err != 0) {
        std::fprintf(stderr, "velmora bake: cannot start %s: %s\n", words[0].c_str(), std::strerror(err));
        return 1;
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs; EINTR just waits again.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "velmora bake: lost %s: %s\n", words[0].c_str(), std::strerror(errno));
            return 1;
        }
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    std::fprintf(stderr, "velmora bake: %s ended by signal %d\n", words[0].c_str(), WTERMSIG(status));
    return 1;
}

bool BakeWithHelper(const engine::BakeOptions& options) {
    std::vector<std::string> args{"--banks",     options.bankDir, "--arrangements", options.arrangementDir,
                                  "--cache-dir", options.stemDir, "--errors-only"};
    if (!options.soundfont.empty()) args.insert(args.end(), {"--soundfont", options.soundfont});
    // At 0 or below the option is left out and the program's own default applies.
    if (options.jobs > 0) args.insert(args.end(), {"--jobs", std::to_string(options.jobs)});
    if (options.force) args.push_back("--force");
    return RunBakeHelper(args) == 0;
}

}  // namespace app
