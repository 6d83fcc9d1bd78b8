// engine/physics: rigid bodies, sphere and box colliders, contacts and trigger volumes,
// stepped once per frame by the scene's PhysicsWorld. Depends on engine/core only.
//
//   auto& body = ball.AddComponent<engine::RigidBody>();
//   ball.AddComponent<engine::SphereCollider>().radius = 0.5f;
//   body.velocity = {6, 0, 0};            // read by the next step
//   body.MovePosition({x, y, z});         // swept to in the next step
//
// The components on each collider's own object hear OnContactBegin / OnContactEnd
// (solid pairs) and OnTriggerEnter (pairs with a trigger volume). A collider on a child
// of a body moves with the body, but only its own object hears its contacts.
#pragma once
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
