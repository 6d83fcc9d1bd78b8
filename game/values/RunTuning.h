// game/values RunTuning: the fixed numbers of a run's rules that more than one place
// needs: the scene that lays the run out (it authors them on its objects), the tools
// that check a chart against the ball's reach, the benchmarks and the tests. Beside the
// shared values, so that none of them has to reach into the scene data for a number.
// Depends on nothing.
#pragma once

struct RunTuning {
    // The run start multiplies the ball's stored speed by this (the ball is bound to the
    // run controller's onStart for it).
    static constexpr float kRunSpeedUp = 1.2f;

    // The ball's stored speed; the run start multiplies it by 1.2, so the ball runs at
    // 15 units per second: a quarter of a unit per 60 Hz frame, which keeps its x exact
    // in single precision, and the closest notes of the densest shipped chart (0.164 s
    // apart) stand 2.46 units, about two and a half ball diameters, apart.
    static constexpr float kBallSpeed = 12.5f;
    static constexpr float kBallRadius = 0.5f;

    // The catch window: a last press for a note from 250 ms before to 50 ms after it
    // sounds catches it. A press moves the ball two frames later (the change starts in
    // the frame that sees the press, its first eased step reaches the body a frame
    // after), so a press 50 ms late moves the ball about 85 ms after the note sounds.
    //
    // A change lasts 0.1 s: its second eased step has covered a fifth of the way, so
    // the ball is in the note's catch volume three frames after the press; a jump of
    // two lanes (two presses 100 ms apart) reaches the far lane 0.12 s after the note.
    static constexpr float kLayerChangeTime = 0.1f;
    // A note counts as passed once it lies half the ball's x scale behind the ball's
    // centre. The ball's x scale is 4, so that is 2 units, 0.133 s at 15 units per
    // second: late catches come before it. The ball's shape and collider stay a sphere
    // of kBallRadius; only the object's x scale is long.
    static constexpr float kBallXScale = 4.0f;
    // The note's catch volume (a trigger box on the note, which turns with the note's
    // random tilt): across the track, with the ball's radius, it reaches to within 0.25
    // of the neighbouring lanes' centres, so the first quarter of a change into its lane
    // touches it and a ball resting in the next lane never does; along the track it
    // starts at the note's front face and reaches 1.65 units past the note, where a ball
    // that moved late still meets it. Its height keeps the tilted box around the ball.
    // Sizes in the note's own axes (x across the track, z along it).
    static constexpr float kNoteCatchAcross = 3.5f;
    static constexpr float kNoteCatchHeight = 3.0f;
    static constexpr float kNoteCatchAlong = 2.1f;
    static constexpr float kNoteCatchPast = 0.6f;  // the centre's shift along +x, past the note
    // The clock reports the audible position, so nothing has to lead the placement.
    static constexpr float kTempoOffset = 0.0f;
    static constexpr float kStartX = 0.0f;  // the starting point
};
