// SDL events into engine/input. Internal to engine/gl.
#pragma once

union SDL_Event;
struct SDL_Window;

namespace engine::gl {

// Touches (fingers), the mouse (one touch, via engine/input), keys and game
// controllers. Positions become pixels from the bottom-left of the drawable area.
void FeedInput(const SDL_Event& e, SDL_Window* window);
// The drawable size as the input's screen size (0 x 0 while minimised is ignored).
void SyncScreenSize(SDL_Window* window);

}  // namespace engine::gl
