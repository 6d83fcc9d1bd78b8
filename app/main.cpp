// velmora: the game's executable. With a sub-command ("velmora chart ...") it runs that
// tool; otherwise it runs the game, in a window or with --headless.
#include "app/Command.h"
#include "app/Host.h"

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') return app::RunCommand(argc, argv);
    return app::RunGame(argc, argv);
}
