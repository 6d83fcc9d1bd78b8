// game/scenes MenuArt: the menu's small pictures, drawn in code as white shapes on a
// clear ground so an image's colour tints them: the trophy cup, the preview's play
// triangle, the check mark, the diamond of the floating decorations, and the card's
// gradient. Each is drawn once and shared.
// Depends on engine/render (Texture).
#pragma once
#include <memory>

namespace engine {
class Texture;
}

namespace menu_art {
std::shared_ptr<engine::Texture> Trophy();
std::shared_ptr<engine::Texture> PlayIcon();
std::shared_ptr<engine::Texture> Check();
std::shared_ptr<engine::Texture> Diamond();
std::shared_ptr<engine::Texture> CardBack();
}  // namespace menu_art
