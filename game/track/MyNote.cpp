/*
 * Sets a note up through SetProps and NoteStart, then ends it in one of two ways: the player
 * enters its trigger, or the player moves past it. Both outcomes go to the run controller and, for
 * group prizes, to the spawner; missing references are skipped.
 */
#include "game/track/MyNote.h"

#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "game/cosmetics/MeshList.h"
#include "game/track/NoteGroups.h"
#include "game/values/GameVariables.h"
#include "game/values/RunReports.h"

void MyNote::SetProps(engine::Ref<engine::Object> p, engine::Ref<RunReports> c, engine::Ref<NoteGroups> s, int l) {
    player = std::move(p);
    controller = std::move(c);
    spawn = std::move(s);
    NoteStart(l);
}

// Keeps the x the note already has, so it must be placed along the track beforehand. The
// controller lookup and the layer must come before SetMaterial, which reads both.
void MyNote::NoteStart(int l) {
    if (!controller) controller = scene().FindObjectOfType<RunReports>();
    layer = l;
    _destroyed = false;
    engine::Vec3 p = transform().position();
    transform().SetPosition({p.x, -6.0f, GameVariables::GetLayerPos(l)});
    SetMaterial();
    SetRandomRotation();
}

void MyNote::SetMaterial() {
    if (!controller) return;
    // GameVariables is looked up on the controller's own object, so without a controller the
    // template's look stays.
    auto* vars = controller->GetComponent<GameVariables>();
    // The shape may be drawn by a child of the note (one that grows in).
    auto* renderer = gameObject().GetComponentInChildren<engine::MeshRenderer>(true);
    if (!vars || !renderer) return;
    // A layer outside 1 to 3 has no material of its own: the template's stays.
    if (auto m = vars->GetMaterialNote(layer)) renderer->SetMaterial(std::move(m));
    if (vars->NotesMeshs && !vars->NotesMeshs->meshes.empty()) renderer->mesh = vars->NotesMeshs->GetRandomMesh();
}

void MyNote::SetRandomRotation() {
    // 331 degrees is the same turn as -29, so x tips the note to one side of level, while z sways
    // around zero.
    const float x = static_cast<float>(engine::Random::Range(331, 361));
    const float z = static_cast<float>(engine::Random::Range(-10, 10));
    transform().SetEulerAngles({x, -90.0f, z});
}

void MyNote::EVENT_ColisionParticles() {
    scene().Instantiate(colisionParticles, transform().position(), engine::Quat::Identity(), nullptr,
                        gameObject().name);
}

void MyNote::OnUpdate() {
    if (_destroyed || !player) return;
    const float b = player->transform().position().x;
    const float w = player->transform().lossyScale().x;
    // Lost once behind the player's trailing edge: with the player at x 10 and scale 1, that is
    // below 9.5.
    if (transform().position().x >= b - w * 0.5f) return;
    if (controller) controller->LostStreak();
    scene().Destroy(&gameObject(), 2.0f);
    // Stops later frames from costing the streak again during the two seconds before removal.
    _destroyed = true;
    if (spawn) spawn->ShowGroupPrize = isTheLastOne;
}

void MyNote::OnTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (controller) {
        controller->EarnPoints();
        controller->EarnStreak();
    }
    EVENT_ColisionParticles();
    if (isTheLastOne) {
        if (controller && controller->RunCamera())
            if (auto* anim = controller->RunCamera()->GetComponent<engine::Animator>()) anim->SetTrigger("zoom");
        if (spawn) spawn->ShowGroupPrizeMethod();
    }
    scene().Destroy(&gameObject());
}
