// Sub-commands of the velmora executable ("velmora chart ...", "velmora bake", ...).
// Each lives in app/commands/<name>.cpp and registers itself with VELMORA_COMMAND.
// The host library (velmora_host) is an object library, so every command file's
// registration is linked into the executable and into the tests alike.
//
// Adding a command: a new file app/commands/NAME.cpp (picked up without a list edit):
//
//     int RunRecords(int argc, char** argv) {   // argv[0] is "records"
//         std::string song;
//         engine::OptionTable options("velmora records [options]");
//         options.Text("--song", "NAME", "only this song's records", song);
//         if (auto status = options.ParseOrExit(argc, argv, "velmora records")) return *status;
//         ...  // print JSON through engine/core/Json.h
//         return 0;
//     }
//     VELMORA_COMMAND("records", "print the stored records as JSON", RunRecords);
//
// Every option goes through the table (engine/core/Options.h): it gives --help, the
// "--OPTION: what is wrong" messages and exit status 2 for bad values. An option of
// the game itself is one more line in GameOptionTable (app/Host.cpp).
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

// Runs `argv[1]` as a command (argv[0] is the program); 2 with the usage for a name no
// command has.
int RunCommand(int argc, char** argv);

}  // namespace app

#define VELMORA_COMMAND_CAT2(a, b) a##b
#define VELMORA_COMMAND_CAT(a, b) VELMORA_COMMAND_CAT2(a, b)
#define VELMORA_COMMAND(name, summary, fn) \
    static ::app::CommandRegistrar VELMORA_COMMAND_CAT(velmoraCommand_, __LINE__)(name, summary, fn)
