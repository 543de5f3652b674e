/*
 * Counts flips made in one go and runs the fire streak from them: enough flips start it, and a
 * collision or a run-out timer ends it. The rider's events drive the counting, while the frame
 * update drives the timer. The contact relay and the ragdoll push stand apart from this.
 */
#include "game/rider_parts.h"

#include <algorithm>

#include "game/player_controller.h"
#include "platform/physics/physics.h"
#include "platform/puppet/ragdoll_puppet.h"

namespace rf {

void PlayerFire::OnFirstFrame() {
    playerController = object().GetComponent<PlayerController>();
    if (PlayerController* rider = playerController.Get()) {
        rider->onFlip360.AddListener(this, [this] { OnFlip360(); });
        rider->onFlipingFinish.AddListener(this, [this] { OnFlipFinish(); });
        rider->onCollisionWithSmth.AddListener(this, [this](const Collision&) { FinishFire(); });
    }
}

// With fireFlipCount 3, the third flip starts the fire; a fourth in the same run refills the timer
// without firing onFire again.
void PlayerFire::OnFlip360() {
    ++flipCountTogether;
    if (flipCountTogether >= fireFlipCount) StartFire();
}

void PlayerFire::StartFire() {
    if (!fireStarted) {
        fireStarted = true;
        onFire.Invoke();
    }
    fireTimeTimer = fireTimeInSeconds;
}

void PlayerFire::OnFlipFinish() { flipCountTogether = 0; }

void PlayerFire::FinishFire() {
    if (!fireStarted) return;
    fireStarted = false;
    flipCountTogether = 0;
    onFireFinish.Invoke();
}

void PlayerFire::OnFrame() {
    fireTimeTimer -= Time::deltaTime();
    if (fireTimeTimer <= 0 && fireStarted) FinishFire();
}

void ContactRelay::OnCollisionEnter(const Collision& collision) {
    if (std::find(layers.begin(), layers.end(), collision.layer) != layers.end()) onContact.Invoke(collision);
}

void BroadCastHit::Test() {
    RagdollPuppet* p = puppet.Get();
    if (!p) return;
    // Just the direction of `force` matters: (0, 2, 0) with pin 1 gives an impulse of (0, 1, 0). A
    // zero vector has no direction and would divide by zero.
    const float len = glm::length(force);
    if (len <= 0) return;
    for (auto& m : p->muscles)
        if (Rigidbody* rb = m.rigidbody.Get()) rb->AddForce(force / len * pin, ForceMode::Impulse);
}

}  // namespace rf
