#include "XvfbDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace demo {

XvfbDisplay::XvfbDisplay(int width, int height) {
    const char* existing = std::getenv("DISPLAY");
    if (existing && *existing) {
        display_ = existing;
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        std::string fd = std::to_string(fds[1]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // -noreset: by default an X server resets itself when its last client goes, and
        // refuses connections while it does; a program that closes one window and opens
        // the next (the benchmarks do, case after case) would then, on a busy machine,
        // find "x11 not available".
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    // Xvfb writes its display number once it accepts clients.
    char buf[32] = {};
    size_t got = 0;
    pollfd p{fds[0], POLLIN, 0};
    while (got < sizeof(buf) - 1 && poll(&p, 1, 10000) > 0) {
        ssize_t n = read(fds[0], buf + got, sizeof(buf) - 1 - got);
        if (n <= 0) break;
        got += size_t(n);
        if (std::memchr(buf, '\n', got)) break;
    }
    close(fds[0]);
    int number = std::atoi(buf);
    if (got == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return;
    }
    pid_ = pid;
    display_ = ":" + std::to_string(number);
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
}

XvfbDisplay::~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child so no zombie is left.
    waitpid(pid_, nullptr, 0);
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace demo
