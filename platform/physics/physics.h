// The physics layer: rigid bodies, colliders and triggers, fixed joints,
// layers and queries over Bullet. Include this one header.
#pragma once

#include "platform/physics/collider.h"
#include "platform/physics/fixed_joint.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
