// Procedural animation clips: a clip is a pose function of time plus a few
// named events. A pose gives each bone's local rotation relative to its rest
// pose (bones it leaves out stay at rest) and an optional offset of the rig's
// root bone (the rider's pelvis, the horse's body) from its rest position.
// Poses are blended bone by bone (slerp) during transitions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace rf {

// A bone's number, the same for its name wherever and whenever it is
// asked for (numbers start at 1). Poses list each bone with its number, so
// that the animator finds a bone in a pose by number instead of by name.
uint32_t BoneId(std::string_view name);

struct Pose {
    struct Bone {
        std::string name;
        glm::quat rotation;  // local, relative to the rest pose
        uint32_t id = 0;     // BoneId(name)
    };
    // One entry per bone the pose moves, sorted by name (a pose is sampled
    // every frame: a flat list copies and blends without a node per bone).
    std::vector<Bone> rotations;
    glm::vec3 pelvisOffset{0, 0, 0};  // metres, in the root bone's parent frame

    // Euler degrees, turned about Z, then X, then Y (as EulerToQuat).
    Pose& Set(std::string_view bone, const glm::vec3& degrees);
    Pose& Set(std::string_view bone, const glm::quat& rotation);
    // Identity for a bone the pose leaves out.
    glm::quat Rotation(std::string_view bone) const;
};

// Bone by bone: slerp of the rotations (a bone missing on one side is at
// rest there), lerp of the root offset. `weight` 0 gives `a`, 1 gives `b`.
Pose BlendPoses(const Pose& a, const Pose& b, float weight);
// The same into `out` (not `a` or `b`), which keeps its bone storage: with
// the same bones as last time, nothing is allocated.
void BlendPosesInto(const Pose& a, const Pose& b, float weight, Pose& out);

// A clip event: at `time` the animator calls the listeners registered for
// `functionName` (see Animator::AddEventListener).
struct AnimationClipEvent {
    float time = 0;  // seconds from the start of the clip
    std::string functionName;
};

struct AnimationClip {
    using PoseFunction = std::function<Pose(float seconds)>;
    // Writes the pose at `seconds` into `out`, reusing its bone storage.
    using PoseIntoFunction = std::function<void(float seconds, Pose& out)>;

    std::string name;   // override controllers replace clips by this name
    float duration = 1;  // seconds; 0 or less makes a still pose shown at once
    bool loop = false;
    std::vector<AnimationClipEvent> events;  // times outside [0, duration] are clamped into it
    PoseFunction pose;  // empty: the rest pose
    PoseIntoFunction poseInto;  // the same pose written in place, when the clip has it (SetKeyframes)

    // The pose at `seconds` into the clip (already wrapped or clamped).
    Pose Sample(float seconds) const { return pose ? pose(seconds) : Pose{}; }
    // The same into `out`, which keeps its bone storage where the clip writes in place.
    void SampleInto(float seconds, Pose& out) const;
};

// A keyframed pose function: eases (smoothstep) between consecutive keys,
// holds the first key before it and the last key after it. For a looping
// clip, end on the same pose it starts with.
struct PoseKey {
    float time = 0;  // seconds
    Pose pose;
};
AnimationClip::PoseFunction Keyframes(std::vector<PoseKey> keys);
// Gives `clip` a pose made by code, both ways (pose and poseInto): `fill`
// writes the pose at `seconds` with Pose::Set, setting exactly `bones`
// distinct bones and the root offset. Written in place into a pose that
// already lists those bones, it only updates them and allocates nothing.
void SetPoseFunction(AnimationClip& clip, size_t bones, std::function<void(float seconds, Pose& out)> fill);
// Gives `clip` the keyframed pose both ways (pose and poseInto), over one
// copy of the keys.
void SetKeyframes(AnimationClip& clip, std::vector<PoseKey> keys);

}  // namespace rf
