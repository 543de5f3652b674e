// RagdollPuppet: an active ragdoll. An animated character (bone objects the
// animator moves) is followed by a set of muscles, each an object with its
// own Rigidbody and collider, joined to its parent muscle by a joint with
// limits; muscles[0] is the base (the pelvis), which hangs from nothing.
//
// Modes:
//   Active    - the muscles are dynamic; every physics step each joint's
//               springs pull it toward the angle its bone has in the
//               animation, and a pin (pinWeight) may pull each muscle toward
//               its bone's place in the world. Springs are internal forces:
//               they never move the ragdoll's centre of mass.
//   Kinematic - the muscles are kinematic and placed on the animated pose
//               every frame.
//   Disabled  - the muscles leave the physics world and are placed on the
//               animated pose every frame, so the muscle objects always show
//               where the character is.
// State Dead fades the springs and pins out over blendTime seconds: the body
// goes limp, held only by its joint limits and a little joint friction.
// Alive fades them back in.
//
// The puppet reads the bones and never writes them. Visuals that should show
// the ragdoll belong on the muscle objects; in Disabled mode those follow
// the animation exactly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace rf {

class Rigidbody;
class RagdollPuppet;

// Something that steers a puppet; the game activates the first one of a
// puppet's list at take-off and may deactivate its object later.
class PuppetBehaviour : public SceneComponent {
public:
    Weak<RagdollPuppet> puppet;
    // Takes control of the puppet. The base version does nothing.
    virtual void Activate() {}
    bool activated() const { return activated_; }

protected:
    bool activated_ = false;
};

// The default behaviour: when activated it brings the puppet to life in
// Active mode.
class BehaviourPuppet : public PuppetBehaviour {
public:
    void Activate() override;
    void CopyFrom(const SceneComponent& original) override;
};

class RagdollPuppet : public SceneComponent {
public:
    enum class Mode { Active, Kinematic, Disabled };
    enum class State { Alive, Dead };

    struct Muscle {
        std::string name;
        Weak<Rigidbody> rigidbody;
        Weak<SceneObject> target;  // the animated bone it follows
        int parent = -1;           // index of the muscle it hangs from; -1 for the base
        glm::vec3 jointAnchor{0};  // metres: its joint, in the parent muscle's frame
        glm::vec3 lowerLimit{0};   // degrees: least turn about the joint's X, Y, Z (Y within +-90)
        glm::vec3 upperLimit{0};   // degrees: most turn; lower > upper leaves that axis free
        float strength = 1;        // share of the joint springs (0-1)
        float pinStrength = 1;     // share of the pin (0-1)
    };

    RagdollPuppet();
    ~RagdollPuppet() override;

    std::vector<Muscle> muscles;
    std::vector<Weak<PuppetBehaviour>> behaviours;

    float blendTime = 0.1f;          // seconds: springs and pins fade this long on Dead and Alive
    float muscleWeight = 1;          // 0-1: strength of the joint springs while alive
    float pinWeight = 0;             // 0-1: pull of each muscle toward its bone's world position
    float muscleFrequency = 30;      // radians per second: how briskly a joint follows its bone
    float muscleDampingRatio = 0.5f; // of critical damping, for the joint springs
    float pinFrequency = 8;          // radians per second: how briskly a pinned muscle follows its bone
    float limpDamping = 0.1f;        // 0-1: share of the joint damping left when dead (joint friction)
    // Solver passes per physics step for the joints (0: the world's count);
    // contacts keep the world's own count. The springs are soft, so a few
    // passes hold the limbs together (within 3 cm in a fast spin); the
    // world's ten made the joints most of the cost of a physics step.
    int jointSolverIterations = 4;

    Mode mode() const { return mode_; }
    void SetMode(Mode mode);
    State state() const { return state_; }
    void SetState(State state);
    // The springs' present share (1 alive, 0 dead, between while fading).
    float currentWeight() const { return fade_; }

    // The base muscle's body (muscles[0]).
    Rigidbody* baseRigidbody() const;
    // Mass-weighted centre of the muscles, in world space.
    glm::vec3 centerOfMass() const;
    // Makes the joints again from `muscles` (after changing the list).
    void RebuildJoints();
    // Turns the whole ragdoll as one piece by `turn` about `pivot` (world
    // space): every muscle's pose, and the velocities of its muscles relative
    // to their mean (the centre of mass's), turned with it. The joints keep
    // their angles, so springs and limits see nothing to undo; the mean
    // velocity is kept, so turned about its centre of mass the ragdoll keeps
    // its path. A move of the muscles' transforms, taken in before the next
    // physics step like any other.
    void TurnRigidly(const glm::quat& turn, const glm::vec3& pivot);
    // Adds the velocities of a spin at `angularVelocity` (radians per second,
    // world space) about the centre of mass, as one piece: the ragdoll then
    // turns that way by itself. Dynamic muscles only.
    void AddSpin(const glm::vec3& angularVelocity);

    void OnCreate() override;
    void OnEnable() override;
    void OnDestroyed() override;
    void OnPhysicsStep() override;
    void OnAfterFrame() override;
    void CopyFrom(const SceneComponent& original) override;

private:
    struct Joints;
    void EnsureJoints();
    void DropJoints();
    void PlaceOnPose();
    void ApplyMode(Mode from);
    void UpdateSprings(bool force);
    void DriveJoints();
    void GateLimits();
    void ApplyPins();

    Mode mode_ = Mode::Active;
    State state_ = State::Alive;
    float fade_ = 1;  // current share of springs and pins
    float appliedSpring_ = -1;  // the spring share last given to the joints
    bool modeApplied_ = false;
    bool madeKinematic_ = false;  // Kinematic mode made the muscles kinematic
    std::unique_ptr<Joints> joints_;
};

}  // namespace rf
