// velmora services-signin --services URL --name NAME [--create] [--data-dir DIR]
// Signs in to a velmora-services server (or makes the account with --create) and keeps
// the session in the data folder, owner-only, where the game finds it: the game then
// signs in silently at start. The password is read from the terminal without echo (or
// as the first line of standard input), never from the command line, where other
// users could see it.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/Command.h"
#include "app/Host.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/PlainText.h"
#include "engine/services/NetworkGamesService.h"

namespace {

std::string ReadPassword() {
    std::string password;
    const bool terminal = isatty(STDIN_FILENO);
    termios old{};
    if (terminal) {
        std::fputs("password: ", stderr);
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::getline(std::cin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::fputs("\n", stderr);
    }
    return password;
}

int RunServicesSignin(int argc, char** argv) {
    std::string url, name, dataDir;
    bool create = false;
    engine::OptionTable table("velmora services-signin --services URL --name NAME [options]");
    table
        .Value("--services", "URL", "the velmora-services server, such as http://127.0.0.1:8470",
               [&url](std::string_view v) {
                   std::string why;
                   if (!engine::services::ValidServiceUrl(std::string(v), &why)) return why;
                   url = v;
                   return std::string();
               })
        .Text("--name", "NAME", "the account's name", name)
        .Flag("--create", "make the account (the password is asked for once)", create)
        .Text("--data-dir", "DIR", "the game's data folder (default $XDG_DATA_HOME/velmora)", dataDir)
        .Note("  the password is read from the terminal without echo, or from standard input");
    if (auto status = table.ParseOrExit(argc, argv, "velmora services-signin")) return *status;
    if (url.empty() || name.empty()) {
        std::fprintf(stderr, "velmora services-signin: --services and --name are needed (see --help)\n");
        return 2;
    }
    const std::filesystem::path data = dataDir.empty() ? app::DefaultDataDir() : std::filesystem::path(dataDir);
    engine::services::NetworkOptions o;
    o.url = url;
    o.sessionFile = data / "services-session.json";
    auto backend = engine::services::MakeNetworkBackend(o);
    backend->Initialize({});
    engine::Log::SetConsoleEnabled(false);
    auto r = backend->SignIn(engine::services::Credentials{name, ReadPassword(), create});
    engine::Log::SetConsoleEnabled(true);
    if (!r.ok()) {
        std::fprintf(stderr, "velmora services-signin: %s\n", engine::text::Printable(r.message).c_str());
        return 1;
    }
    std::printf("signed in to %s as %s; the game signs in with this session (kept in %s)\n", url.c_str(),
                engine::text::Printable(r.value.name).c_str(), o.sessionFile.c_str());
    return 0;
}

}  // namespace

VELMORA_COMMAND("services-signin", "sign in to a velmora-services server once; the game then signs in by itself",
                RunServicesSignin);
