// Small components on the rider and on animated objects: the fire streak,
// contact relays, animation event lists and the test push of a ragdoll.
#pragma once

#include <vector>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class PlayerController;
class RagdollPuppet;

class PlayerFire : public SceneComponent {
public:
    int fireFlipCount = 3;
    float fireTimeInSeconds = 3;
    EventList<> onFire;
    EventList<> onFireFinish;
    bool fireStarted = false;
    float fireTimeTimer = 0;  // seconds
    Weak<PlayerController> playerController;
    int flipCountTogether = 0;

    void StartFire();
    void FinishFire();
    void OnFlipFinish();
    void OnFlip360();

    void OnFirstFrame() override;
    void OnFrame() override;
};

class ContactRelay : public SceneComponent {
public:
    std::vector<int> layers;
    EventList<const Collision&> onContact;

    void OnCollisionEnter(const Collision& collision) override;
};

class AnimationEvent : public SceneComponent {
public:
    EventList<> onEvent;
    void InvokeEvent() { onEvent.Invoke(); }
};

class BroadCastHit : public SceneComponent {
public:
    float pin = 1;
    glm::vec3 force{0, 1, 0};
    Weak<RagdollPuppet> puppet;
    void Test();
};

}  // namespace rf
