// game/values RunReports: what the objects of the track report to during a run (a
// catch, a miss, a life lost, the spawner's progress and end) and the little they read
// of the run (its state, song, difficulty). The run controller implements it; the
// track (the spawner, the notes, the ball, the pickups, the starting point, the back
// trigger, the touch input) knows only this, so it builds and runs below the run
// controller, and a run's rules can be stepped with no screen at all.
// Depends on engine/core and the run types.
#pragma once
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "game/values/RunTypes.h"

namespace engine {
class Camera;
}
class SongInfo;

// A component so that the track's weak handles (engine::Ref) and scene look-ups
// (FindObjectOfType<RunReports>) work on it as on any other.
class RunReports : public engine::Component {
public:
    // ---- what the track reports ------------------------------------------------------
    virtual void EarnPoints() = 0;                         // a note or pickup caught; EarnStreak follows
    virtual void EarnStreak() = 0;                         // the same catch, for the streak
    virtual void LostStreak() = 0;                         // a note or pickup passed, or an obstacle hit
    virtual void EVENT_LostOneLife() = 0;                  // an obstacle hit the ball
    virtual void SetPercentageBar(float value) = 0;        // the spawner's progress, 0 to 1
    virtual void ShowGameOver() = 0;                       // the song's last note is behind
    virtual void CannotStart(const std::string& why) = 0;  // the run cannot be played

    // ---- what the track reads ----------------------------------------------------------
    virtual GAME_STATE RunState() const = 0;
    virtual const std::shared_ptr<SongInfo>& RunSong() const = 0;
    virtual GAME_DIFFICULT RunDifficulty() const = 0;
    // The x-scale bonus pickups apply to their position when they start.
    virtual float PickupCorrection() const = 0;
    // The camera whose "zoom" a group's last catch sets off; none in a run without a view.
    virtual engine::Camera* RunCamera() const = 0;
};
