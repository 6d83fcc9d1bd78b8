// game/track NoteGroups: the group prize as a note sees it. The spawner (SpawnNotes)
// keeps whether the current group of notes is still whole and shows the prize when
// its last note is caught; a note only settles the flag and asks for the prize, so it
// needs this much of the spawner and not the spawner itself.
// Depends on engine/core.
#pragma once
#include "engine/core/Object.h"

class NoteGroups : public engine::Component {
public:
    bool ShowGroupPrize = true;  // the current group is still whole
    // A caught last note of a group: the prize when the group was whole.
    virtual void ShowGroupPrizeMethod() = 0;
};
