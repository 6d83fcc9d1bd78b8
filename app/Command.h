// Sub-commands of the velmora executable ("velmora chart ...", "velmora bake", ...).
// Each lives in app/commands/<name>.cpp and registers itself with VELMORA_COMMAND;
// those files are linked straight into the executable, so registration always runs.
#pragma once
#include <map>
#include <string>

namespace app {

// argv[0] is the command's name; returns the process exit status.
using CommandFn = int (*)(int argc, char** argv);

struct CommandInfo {
    std::string summary;
    CommandFn run;
};

std::map<std::string, CommandInfo>& Commands();

struct CommandRegistrar {
    CommandRegistrar(const char* name, const char* summary, CommandFn fn) { Commands()[name] = {summary, fn}; }
};

}  // namespace app

#define VELMORA_COMMAND_CAT2(a, b) a##b
#define VELMORA_COMMAND_CAT(a, b) VELMORA_COMMAND_CAT2(a, b)
#define VELMORA_COMMAND(name, summary, fn) \
    static ::app::CommandRegistrar VELMORA_COMMAND_CAT(velmoraCommand_, __LINE__)(name, summary, fn)
