// A private X display for window tests and benchmarks: when DISPLAY is unset, starts
// Xvfb on a free display number and points SDL at it; stops that server (and only
// that one) when it goes. With DISPLAY already set (xvfb-run, a desktop) it does nothing.
#pragma once
#include <string>
#include <sys/types.h>

namespace demo {

class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1280, int height = 720);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool started() const { return pid_ > 0; }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace demo
