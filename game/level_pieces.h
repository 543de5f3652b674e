// Level pieces besides the pads that move or hold the rider: ramps drive
// bodies along them and launch the rider off the end, catapults catch the
// rider on their arm and throw it, and sticky colliders on the rider's body
// parts weld to the horse.
#pragma once

#include <vector>

#include "platform/core/curve.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class Rigidbody;
class Collider;
class MeshFilter;
class LevelGenerator;
class PlayerController;
class FixedJoint;

class RampBouncer : public SceneComponent {
public:
    struct StayCollider {
        Weak<Rigidbody> rigid;
        float allPathLength = 0;   // end X minus the body's X at first contact
        float startMagnitude = 0;  // the body's speed at first contact
    };

    float velocity = 10;  // world units per second: drive and launch speed
    float angle = 0;      // authoring value only
    std::vector<StayCollider> collisionStay;
    Weak<LevelGenerator> levelGenerator;
    bool wasCollision = false;
    Weak<SceneObject> startPoint, endPoint;

    void Reset();
    glm::vec3 GetAngleVector() const;
    Collider* CachedCollider();
    MeshFilter* CachedMeshFilter();

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnCollisionExit(const Collision& collision) override;

private:
    Weak<Collider> cachedCollider_;
    Weak<MeshFilter> cachedMeshFilter_;
};

class Catapult : public SceneComponent {
public:
    Weak<SceneObject> rotationPart;  // the arm's pivot
    Weak<SceneObject> bulletKeeper;  // the seat on the arm
    float startRotation = 0;         // degrees: resting arm angle
    float targetRotation = 90;       // degrees: throw angle
    float rotationTime = 0.2f;       // seconds of the swing
    float givenSpeed = 10;           // world units per second
    float kickDelay = 0.5f;          // seconds before loading
    bool kicking = false;
    bool isDebug = false;
    Weak<PlayerController> player;
    AnimationCurve rotationCurve = AnimationCurve::Linear(0, 0, 1, 1);
    Weak<LevelGenerator> levelGenerator;

    void Kick();
    void KickPlayer();
    void Reset();
    glm::quat StartRotation() const;
    glm::quat TargetRotationQuat() const;
    glm::vec3 GetStartPos() const;
    glm::vec3 GetStartDir(const glm::vec3& startPos) const;

    void OnCreate() override;

private:
    FrameTask ThrowTask();
    // Puts a base body still riding on the seat back into its rider.
    void ReturnSeatedBody();
    // The base body on the seat while the arm loads, and where it came from.
    Weak<Rigidbody> seated_;
    Weak<SceneObject> seatedFrom_;
};

// Calls the catapult's Kick when the rider's body enters this trigger.
class CatapultTrigger : public SceneComponent {
public:
    Weak<Catapult> catapult;
    void OnTriggerEnter(Collider& other) override;
};

class StickyCollider : public SceneComponent {
public:
    Weak<Rigidbody> rigid;
    std::vector<int> stickLayers;
    Weak<FixedJoint> joint;
    EventList<> onStick;
    bool onlyOnTop = true;
    Weak<Collider> lastOther;

    void OnCreate() override;
    void OnCollisionEnter(const Collision& collision) override;
    // Still touching: a rider that met the horse from the side and then came
    // up onto its back is welded then, rather than left lying there.
    void OnCollisionStay(const Collision& collision) override;

private:
    void TryStick(const Collision& collision);
};

}  // namespace rf
