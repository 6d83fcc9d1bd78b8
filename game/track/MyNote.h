// game/track MyNote: one collectible note on the track. The spawner creates it at the x
// where the ball will meet it; the note moves itself to its layer and takes that
// layer's material, a random shape and a random tilt. Touched by the ball it scores
// (points and streak), bursts into particles and is gone; if it closes a group it also
// zooms the camera and lets the spawner show the group prize. Passed by the ball it
// costs the streak once, settles the group-prize flag and leaves two seconds later.
// Depends on engine/core, engine/physics (its trigger volume), engine/render (mesh,
// material, the camera's Animator), GameVariables, the run it reports to (RunReports) and SpawnNotes.
//
// Template data: a MeshRenderer and a trigger collider (both switched on by the
// spawner when it places the note) and `colisionParticles`.
#pragma once
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

class RunReports;
class NoteGroups;

class MyNote : public engine::Component {
public:
    int layer = 0;
    engine::Ref<engine::Object> player;
    bool isTheLastOne = false;
    engine::Ref<RunReports> controller;
    engine::Ref<NoteGroups> spawn;  // the spawner
    engine::Template colisionParticles;
    bool _destroyed = false;

    void NoteStart(int l);
    void SetProps(engine::Ref<engine::Object> p, engine::Ref<RunReports> c, engine::Ref<NoteGroups> s, int l);
    void SetMaterial();
    void SetRandomRotation();
    void EVENT_ColisionParticles();

    void OnUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;
};
