// Animator controllers: the state machine an Animator runs, and override
// controllers that reuse a controller's states with some clips replaced.
//
// A controller declares its parameters (triggers and bools), its states (each
// with a clip, a speed and a loop flag; the first added is the default) and
// its transitions: from one state, or from any state, when every condition
// holds (a trigger is set, a bool has a value) and, if it has an exit time,
// once the state has played that far. Build it once and share it: animators
// hold controllers as shared pointers to const.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animator/animation_clip.h"

namespace rf {

enum class AnimatorParameterType { Trigger, Bool };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    bool defaultValue = false;  // bools only
};

struct AnimatorCondition {
    enum class Mode { Trigger, BoolTrue, BoolFalse };
    Mode mode = Mode::Trigger;
    std::string parameter;

    static AnimatorCondition Trigger(std::string name) { return {Mode::Trigger, std::move(name)}; }
    static AnimatorCondition Bool(std::string name, bool value) {
        return {value ? Mode::BoolTrue : Mode::BoolFalse, std::move(name)};
    }
};

struct AnimatorState {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // none: the rest pose, one second long
    float speed = 1;                 // playback rate; 0 or less holds the state still
    std::optional<bool> loop;        // unset: the clip's own loop flag
};

struct AnimatorTransition {
    std::string from;  // empty: from any state (checked before the current state's own)
    std::string to;
    std::vector<AnimatorCondition> conditions;  // all must hold; triggers are consumed on firing
    // Normalised time of the source state (1 = one full play) before which the
    // transition cannot fire. On a looping state it can fire as each loop
    // passes that point; on a non-looping state at any time after it.
    std::optional<float> exitTime;
    float duration = 0.1f;  // seconds of blending into the new state
    // An any-state transition skips the state it leads to unless this is set.
    bool canTransitionToSelf = false;
};

class AnimatorController;

// What an Animator plays: a controller, or an override of one.
class RuntimeAnimatorController {
public:
    virtual ~RuntimeAnimatorController() = default;
    virtual const std::string& name() const = 0;
    // The state machine underneath.
    virtual const AnimatorController& controller() const = 0;
    // The clip played for one of the controller's clips.
    virtual std::shared_ptr<const AnimationClip> ResolveClip(const std::shared_ptr<const AnimationClip>& clip) const = 0;
    // The clips the states play, after overrides, one per state in state order.
    std::vector<std::shared_ptr<const AnimationClip>> animationClips() const;
};

class AnimatorController : public RuntimeAnimatorController {
public:
    explicit AnimatorController(std::string name = "") : name_(std::move(name)) {}

    const std::string& name() const override { return name_; }
    const AnimatorController& controller() const override { return *this; }
    std::shared_ptr<const AnimationClip> ResolveClip(const std::shared_ptr<const AnimationClip>& clip) const override {
        return clip;
    }

    // Building. Each returns false, with an error line, when the addition is
    // refused (a duplicate name, an unknown state or parameter, a transition
    // that could never wait: no condition and no exit time).
    bool AddTrigger(std::string name);
    bool AddBool(std::string name, bool defaultValue = false);
    bool AddState(AnimatorState state);
    bool AddTransition(AnimatorTransition transition);
    bool SetDefaultState(std::string_view name);

    const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
    const AnimatorParameter* FindParameter(std::string_view name) const;
    const std::vector<AnimatorState>& states() const { return states_; }
    int FindState(std::string_view name) const;  // -1 when there is none
    int defaultState() const { return defaultState_; }  // -1 while there are no states
    const std::vector<AnimatorTransition>& transitions() const { return transitions_; }
    // The states each transition leaves (-1: any state) and enters, as
    // indices, one entry per transition (state names are unique and states
    // are never removed, so they hold for good).
    struct TransitionEnds {
        int from = -1;
        int to = -1;
    };
    const std::vector<TransitionEnds>& transitionEnds() const { return ends_; }
    // The clips of the states in state order, without overrides.
    std::vector<std::shared_ptr<const AnimationClip>> baseClips() const;

private:
    std::string name_;
    std::vector<AnimatorParameter> parameters_;
    std::vector<AnimatorState> states_;
    std::vector<AnimatorTransition> transitions_;
    std::vector<TransitionEnds> ends_;
    int defaultState_ = -1;
};

// Plays the states of another controller with some clips replaced. Clips are
// matched by name; an empty replacement keeps the original clip.
class AnimatorOverrideController : public RuntimeAnimatorController {
public:
    explicit AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> base, std::string name = "");

    const std::string& name() const override { return name_; }
    const AnimatorController& controller() const override { return base_->controller(); }
    std::shared_ptr<const AnimationClip> ResolveClip(const std::shared_ptr<const AnimationClip>& clip) const override;
    const std::shared_ptr<const RuntimeAnimatorController>& base() const { return base_; }

    // Returns false, with a warning, when no state of the base plays a clip of that name.
    bool SetOverride(std::string_view originalClipName, std::shared_ptr<const AnimationClip> replacement);
    using OverridePair = std::pair<std::shared_ptr<const AnimationClip>, std::shared_ptr<const AnimationClip>>;
    // (clip, replacement) pairs, in order; pairs without an original clip are skipped.
    void ApplyOverrides(const std::vector<OverridePair>& overrides);
    // The replacement for a clip name, or none.
    std::shared_ptr<const AnimationClip> GetOverride(std::string_view originalClipName) const;

private:
    std::shared_ptr<const RuntimeAnimatorController> base_;
    std::string name_;
    std::map<std::string, std::shared_ptr<const AnimationClip>, std::less<>> overrides_;
};

}  // namespace rf
