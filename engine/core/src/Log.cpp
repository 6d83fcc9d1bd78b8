/*
 * Sends messages to stderr and to registered listeners. One mutex guards the listener list and the
 * console settings, which all callers share through State. Write prints and copies the listeners
 * under the lock, then calls them after releasing it. LogCapture is a listener tied to an object's
 * lifetime, storing the lines it receives for later queries.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/core/PlainText.h"

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;  // lines may come from the audio thread too
    std::vector<std::pair<int, Log::Listener>> listeners;
    int nextId = 1;
    LogLevel consoleLevel = LogLevel::Info;
    bool consoleEnabled = true;
};

// Built at the first call, so logging also works while other static objects are being set up.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
        case LogLevel::Assertion: return "assertion";
        case LogLevel::Exception: return "exception";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        // The level and the switch filter stderr alone: listeners get each message whatever its
        // level, and as it was passed in. Printing under the lock keeps two threads' lines in
        // turn.
        if (s.consoleEnabled && level >= s.consoleLevel) {
            // Lines carry names from files and servers: none of them may act on the terminal.
            const std::string shown = text::Printable(message);
            std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), shown.c_str());
        }
        listeners.reserve(s.listeners.size());
        for (auto& [id, fn] : s.listeners) listeners.push_back(fn);
    }
    // Called outside the lock so a listener may log or remove itself.
    for (auto& fn : listeners) fn(level, message);
}

int Log::AddListener(Listener listener) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Ids count up and are not handed out again, so removing an id a second time matches nothing.
    int id = s.nextId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Log::RemoveListener(int id) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.listeners, [id](const auto& entry) { return entry.first == id; });
}

void Log::SetConsoleLevel(LogLevel level) {
    std::lock_guard lock(State().mutex);
    State().consoleLevel = level;
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().consoleEnabled = enabled;
}

// The listener holds this, so the object must stay at its address until the destructor removes the
// listener.
LogCapture::LogCapture()
    : id_(Log::AddListener([this](LogLevel level, std::string_view text) {
          lines_.push_back({level, std::string(text)});
      })) {}

LogCapture::~LogCapture() { Log::RemoveListener(id_); }

bool LogCapture::Contains(std::string_view fragment) const {
    for (const Line& line : lines_)
        if (line.text.find(fragment) != std::string::npos) return true;
    return false;
}

// Level and fragment must match on the same line.
bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    for (const Line& line : lines_)
        if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(LogLevel level) const {
    int n = 0;
    for (const Line& line : lines_) n += line.level == level;
    return n;
}

}  // namespace engine
