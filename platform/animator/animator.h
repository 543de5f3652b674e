// Animator: plays an animator controller on the bones of its object.
//
// Every frame (scaled time times `speed`) it, in order:
//   1. advances the current state, and the state it is blending out of;
//   2. fires the clip events whose time was reached, in time order; a step
//      that jumps past an event still fires it, once per pass of the clip,
//      so a looping clip fires its events on every loop;
//   3. takes the first transition whose conditions hold: the any-state
//      transitions first, then the current state's own, each in the order
//      they were added; the triggers it tested are consumed;
//   4. writes the pose (blended while a transition runs) to the bones that
//      `avatar` names: each bone's local rotation is its rest rotation turned
//      by the pose, and the hips bone's local position is its rest position
//      plus the pose's root offset. The rest pose is what each bone object
//      held when it was first bound.
// Bones are bound by Rebind(), or on the first step if it was never called.
// A listener that plays another state or swaps the controller stops the
// remaining events of that step and its transition check.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animator/animation_clip.h"
#include "platform/animator/animator_controller.h"
#include "platform/animator/avatar.h"
#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class Animator : public SceneComponent {
public:
    // Editor fields.
    std::shared_ptr<const Avatar> avatar;  // none: the animator moves no bones
    float speed = 1;                       // playback rate of every state; 0 or less holds still
    bool applyRootMotion = false;          // our clips carry no root motion; the switch is only kept

    // The controller restarts at its default state. Parameter values the new
    // controller also declares are kept; the others start at its defaults.
    void SetRuntimeAnimatorController(std::shared_ptr<const RuntimeAnimatorController> controller);
    const std::shared_ptr<const RuntimeAnimatorController>& runtimeAnimatorController() const { return controller_; }

    // Parameters. A name the controller does not declare (or declares with
    // the other type) is reported once with a warning.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;  // false for an unknown name

    // Jumps to a state at once (no blend), at a normalised time into it.
    // Returns false, with a warning, for an unknown state.
    bool Play(std::string_view stateName, float normalizedTime = 0);
    // Empty while there is no controller or no state.
    const std::string& currentStateName() const;
    // How far the current state has played: 1 per full play of its clip;
    // on a looping state the whole part counts the loops.
    float normalizedTime() const;
    bool IsInTransition() const { return inTransition_; }

    // Binds `avatar` to the objects under this animator's object.
    void Rebind();
    Transform* GetBoneTransform(std::string_view bone) const;  // null when not bound
    size_t boundBoneCount() const { return bones_.size(); }

    // Clip events. A clip event naming `functionName` calls `callback`; the
    // entry is skipped once `owner` is destroyed. Returns an id for RemoveEventListener.
    int AddEventListener(const Entity* owner, std::string functionName, std::function<void()> callback);
    void RemoveEventListener(int id);
    void RemoveEventListeners(const Entity* owner);

    // One step of `deltaSeconds` scaled seconds (before `speed`); the frame
    // loop calls it with the frame time.
    void Update(float deltaSeconds);

    void OnFrame() override;
    void CopyFrom(const SceneComponent& original) override;

private:
    // A state being played.
    struct Playing {
        int state = -1;
        std::shared_ptr<const AnimationClip> clip;  // after overrides
        float time = 0;             // seconds into the current pass
        long long loops = 0;        // completed passes of a looping state
        bool fresh = true;          // not advanced since it was entered
        double prevNormalized = 0;  // normalised time before the last advance
        bool lastStepFresh = false; // the last advance was the first
    };
    struct FiredEvent {
        const AnimationClip* clip;
        std::string functionName;
    };
    struct BoundBone {
        std::string bone;
        Weak<SceneObject> object;
        glm::quat restRotation;
        glm::vec3 restPosition;
        bool hips;
        uint32_t id = 0;       // BoneId(bone)
        size_t poseEntry = 0;  // where the last pose listed this bone: poses of one clip list the same bones
        // The pose's turn last given to the bone and the local rotation that
        // made: while both hold, the bone is left as it is.
        bool applied = false;
        glm::quat lastTurn{1, 0, 0, 0};
        glm::quat lastRotation{1, 0, 0, 0};
    };
    struct RestPose {
        Weak<SceneObject> object;
        glm::quat rotation;
        glm::vec3 position;
    };
    struct ParameterValue {
        AnimatorParameterType type;
        bool value;
    };

    const AnimatorController* machine() const { return controller_ ? &controller_->controller() : nullptr; }
    Playing Enter(int state, float normalizedTime) const;
    float Length(const Playing& p) const;  // seconds of one pass; 0 or less: a still pose
    bool Loops(const Playing& p) const;
    double Normalized(const Playing& p) const;
    void Advance(Playing& p, float step, std::vector<FiredEvent>& fired) const;
    bool ExitReached(const Playing& p, float exitTime) const;
    // Whether transition `index`'s conditions hold, read through the values
    // ResolveConditions found for them.
    bool ConditionsHold(size_t index) const;
    // Finds the value each transition condition reads, once per controller
    // (again when parameters were added): a frame looks no names up.
    void ResolveConditions();
    void EvaluateTransitions();
    void StartTransition(int state, float duration);
    Pose Sample(const Playing& p) const;
    void SampleInto(const Playing& p, Pose& out) const;
    Pose CurrentPose() const;
    // The pose of this frame, made in the animator's kept poses.
    const Pose& CurrentPoseInPlace();
    void ApplyPose(const Pose& pose);
    static glm::quat RotationFor(const Pose& pose, BoundBone& bone);
    void Dispatch(const FiredEvent& e);
    ParameterValue* FindForWrite(std::string_view name, AnimatorParameterType type);
    void WarnOnce(const std::string& key, const std::string& text);
    std::string Where() const;

    std::shared_ptr<const RuntimeAnimatorController> controller_;
    std::map<std::string, ParameterValue, std::less<>> parameters_;
    Playing current_;
    Playing source_;         // the state blending out, unless frozen
    bool inTransition_ = false;
    bool sourceFrozen_ = false;
    Pose frozen_;            // the pose an interrupted blend had reached
    float blendElapsed_ = 0;   // seconds
    float blendDuration_ = 0;  // seconds
    unsigned generation_ = 0;  // moves on with every Play and controller change

    bool bound_ = false;
    std::vector<BoundBone> bones_;
    // Every change of a bound bone's local pose counts here (the bones'
    // edit counter), unless a bone already counts for another animator.
    // When the last pose applied was the rest pose (no bone listed), the
    // count and root offset then are kept: while the pose is still the rest
    // pose with that offset and the count has not moved, every bone holds
    // what it was given, and applying the pose again would change nothing.
    std::shared_ptr<uint64_t> boneEdits_ = std::make_shared<uint64_t>(0);
    bool bonesCounted_ = false;  // every bound bone counts here
    bool restHeld_ = false;
    uint64_t restEdits_ = 0;
    glm::vec3 restOffset_{0};
    std::vector<RestPose> restPoses_;

    std::map<std::string, EventList<>, std::less<>> listeners_;
    std::map<int, std::pair<std::string, int>> listenerIds_;  // our id -> (function name, list id)
    int nextListenerId_ = 1;
    std::set<std::string, std::less<>> warned_;

    // The value each transition's conditions read (null: no such parameter,
    // which reads false), all transitions' conditions in order; the
    // transition's first is at conditionFirst_[i]. Map entries stay where
    // they are, and parameters are never removed.
    std::vector<ParameterValue*> conditionValues_;
    std::vector<size_t> conditionFirst_;
    // The transitions to check, in the order they were added: those from
    // any state, and those of each state (by state index).
    std::vector<size_t> anyStateTransitions_;
    std::vector<std::vector<size_t>> stateTransitions_;
    const AnimatorController* resolvedMachine_ = nullptr;
    size_t resolvedTransitions_ = 0, resolvedParameters_ = 0, resolvedStates_ = 0;

    // Kept from frame to frame so that a steady frame allocates nothing: the
    // sampled and blended poses, the fired events and a clip's events in time order.
    Pose sampledTo_, sampledFrom_, blended_;
    std::vector<FiredEvent> firedBuffer_;
    mutable std::vector<const AnimationClipEvent*> eventOrder_;
};

}  // namespace rf
