// game/scoring PointsMenssage: the prize message for a whole group of notes: plays the
// message panel's "show" animation with a newly drawn word of praise and moves the
// sky to a random theme of the current list. The spawner calls Show when the last
// note of an unbroken group is caught.
// Depends on engine/render (Animator), ChangeText, RandomText and ChangeSkybox.
//
// Scene data sets: `mensagemAnimator` (on "mensagem p jogador - EVENT"), `text` (on
// "Text mensagem p jogador - EVENT"), `sky` (the ChangeSkybox on "Game Controller")
// and `goodWords` (RandomText::Load("goodWords")).
#pragma once
#include <memory>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Animator.h"
#include "game/cosmetics/ChangeSkybox.h"
#include "game/ui/ChangeText.h"
#include "game/ui/RandomText.h"

class PointsMenssage : public engine::Component {
public:
    engine::Ref<engine::Animator> mensagemAnimator;
    engine::Ref<ChangeText> text;
    engine::Ref<ChangeSkybox> sky;
    std::shared_ptr<RandomText> goodWords;

    void Show();
};
