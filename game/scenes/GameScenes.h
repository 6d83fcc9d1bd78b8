// Scene data: the builders that create and wire the objects of each scene.
#pragma once

// Registers every scene of the game with the engine's scene manager.
void RegisterGameScenes();
