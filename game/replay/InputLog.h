// game/replay InputLog: the inputs of the run being played, kept for its replay. All of
// its room is taken once, when the run starts (Begin), for the song's length and a
// margin; recording then only writes into that room, so the frame loop allocates
// nothing for it.
//
// When the room is full the log takes no more inputs: it counts what it could not keep
// and says it is no longer complete. The run goes on as before (the log never decides
// anything in it); only its replay is lost, since a replay without every input would
// not re-judge to the run that was played. The room is sized so that this takes a
// player far beyond any chart: kInputsPerSecond for every second of the song and the
// margin, where a hard chart asks for about 2 presses a second.
// Depends on Replay.h.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

#include "game/replay/Replay.h"

class InputLog {
public:
    // Inputs a second the room is made for: ten times a hard chart's presses, or a finger
    // held and moved on the screen at a third of the steps of a 60-step second.
    static constexpr float kInputsPerSecond = 20.0f;
    // Seconds of room beyond the song: the lead-in before the music, the wait after the
    // last note, and pauses.
    static constexpr float kMarginSeconds = 60.0f;

    // The room for a song of `songSeconds` (the music's whole length).
    static size_t CapacityFor(float songSeconds);

    // Empties the log and makes room for `capacity` inputs: the one allocation.
    void Begin(size_t capacity);
    // Keeps `input` when there is room; false (and one more dropped) when there is not.
    bool Record(const ReplayInput& input) {
        if (inputs_.size() == inputs_.capacity()) {
            ++dropped_;
            return false;
        }
        inputs_.push_back(input);
        return true;
    }

    std::span<const ReplayInput> inputs() const { return inputs_; }
    size_t size() const { return inputs_.size(); }
    size_t capacity() const { return inputs_.capacity(); }
    size_t dropped() const { return dropped_; }
    bool complete() const { return dropped_ == 0; }
    // The inputs, for the run's replay; the log is empty (and without room) afterwards.
    std::vector<ReplayInput> Take();

private:
    std::vector<ReplayInput> inputs_;
    size_t dropped_ = 0;
};
