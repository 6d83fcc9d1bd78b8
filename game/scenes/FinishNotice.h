// Scene data of the finish notice: the small panel the main menu shows once after a
// run that finished a song for the first time or beat its caught-notes record. The
// menu's builder places it (BuildFinishNotice) and tells it how to find a song of its
// list (`allSongs`); the panel shows and fills itself on the menu's first frame.
#pragma once

namespace engine {
class Scene;
class Transform;
}  // namespace engine
class FinishSongSmallPanel;

// A panel across the top of `parent`: the song's picture, the sentence, and a button
// that puts it away. Hidden unless a notice is pending.
FinishSongSmallPanel& BuildFinishNotice(engine::Scene& scene, engine::Transform& parent);
