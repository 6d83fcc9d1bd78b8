// velmora: the game's executable. With a sub-command ("velmora chart ...") it runs that
// tool; otherwise it runs the game, in a window or with --headless.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Command.h"
#include "app/Host.h"

namespace app {
std::map<std::string, CommandInfo>& Commands() {
    static std::map<std::string, CommandInfo> commands;
    return commands;
}
}  // namespace app

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        auto& commands = app::Commands();
        auto it = commands.find(argv[1]);
        if (it == commands.end()) {
            std::fprintf(stderr, "velmora: unknown command \"%s\"\n\n", argv[1]);
            app::PrintUsage(stderr);
            return 2;
        }
        return it->second.run(argc - 1, argv + 1);
    }
    return app::RunGame(argc, argv);
}
