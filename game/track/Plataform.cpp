/*
 * Makes the player a child of the platform found at start for as long as they touch.
 */
#include "game/track/Plataform.h"

#include "engine/physics/Collider.h"

void Plataform::OnStart() {
    if (!hm) hm = GetComponent<MoveHorizontaly>();
}

void PlataformCollider::OnStart() { plataformaPai = gameObject().GetComponentInParent<Plataform>(); }

void PlataformCollider::OnContactBegin(const engine::Contact& contact) {
    if (!contact.gameObject().CompareTag("Player") || !plataformaPai) return;
    contact.transform().SetParent(&plataformaPai->transform());
}

void PlataformCollider::OnContactEnd(const engine::Contact& contact) {
    if (!contact.gameObject().CompareTag("Player")) return;
    // Needs no platform, and leaves the ball without a parent even if it had another before.
    contact.transform().SetParent(nullptr);
}
