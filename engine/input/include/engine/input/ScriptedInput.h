// engine/input ScriptedInput: touches, keys and named-button presses queued for given
// frames (engine::Time::frameCount). Tests and the autoplay use it in place of a
// player; the queued events go through the same rules as a host's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class TouchPhase : uint8_t;
enum class Key : uint8_t;

class ScriptedInput {
public:
    void Touch(int64_t frame, int fingerId, TouchPhase phase, float x, float y);
    // Lands on `frame` and lifts on the frame after.
    void Tap(int64_t frame, float x, float y, int fingerId = 0);
    void KeyEvent(int64_t frame, Key key, bool down);
    // Down on `frame`, up on the frame after.
    void KeyPress(int64_t frame, Key key);
    // The named button is pressed on `frame` only.
    void ButtonPress(int64_t frame, std::string name);
    // Text typed on `frame` (UTF-8); each '\b' in it is a backspace.
    void Type(int64_t frame, std::string text);

    size_t Pending() const { return events_.size(); }
    void Clear() { events_.clear(); }

private:
    friend class Input;
    struct Event {
        enum class Kind : uint8_t { Touch, Key, Button, Text } kind = Kind::Touch;
        int64_t frame = 0;
        int fingerId = 0;
        TouchPhase phase{};
        float x = 0, y = 0;
        Key key{};
        bool down = false;
        std::string button;  // or the typed text
    };
    std::vector<Event> events_;  // in the order queued
};

}  // namespace engine
