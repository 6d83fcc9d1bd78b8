/*
 * Holds the table of sub-commands and runs one by name; the table is created on first use, so
 * registrars can fill it during static initialisation, before main.
 */
#include "app/Command.h"

#include <cstdio>

#include "app/Host.h"

namespace app {

std::map<std::string, CommandInfo>& Commands() {
    static std::map<std::string, CommandInfo> commands;
    return commands;
}

int RunCommand(int argc, char** argv) {
    auto& commands = Commands();
    auto it = commands.find(argv[1]);
    if (it == commands.end()) {
        std::fprintf(stderr, "velmora: unknown command \"%s\"\n\n", argv[1]);
        PrintUsage(stderr);
        return 2;
    }
    return it->second.run(argc - 1, argv + 1);
}

}  // namespace app
