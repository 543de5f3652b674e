/*
 * Builds the state machine description that an Animator runs, and layers clip replacements over
 * it. Each addition is checked against what was added before, so parameters and states have to
 * exist before a transition names them; a refused addition logs an error and changes nothing.
 * Clips are resolved through the virtual ResolveClip: an override controller looks in its own map
 * first, then asks its base, down to the plain controller, which returns the clip as given.
 */
#include "platform/animator/animator_controller.h"

#include "platform/core/log.h"

namespace rf {

namespace {
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string Where(const std::string& controllerName) {
    return "animator controller " + Quoted(controllerName);
}
}  // namespace

// On an override controller the states come from the underlying machine and the clips from the
// overrides. A state without a clip gives a null entry, which keeps indices in step with the
// states.
std::vector<std::shared_ptr<const AnimationClip>> RuntimeAnimatorController::animationClips() const {
    std::vector<std::shared_ptr<const AnimationClip>> out;
    for (const AnimatorState& s : controller().states()) out.push_back(ResolveClip(s.clip));
    return out;
}

// Triggers and bools share one set of names, so a trigger cannot reuse the name of a bool.
bool AnimatorController::AddTrigger(std::string name) {
    if (FindParameter(name)) {
        Log::Error(Where(name_) + ": parameter " + Quoted(name) + " is declared twice");
        return false;
    }
    parameters_.push_back({std::move(name), AnimatorParameterType::Trigger, false});
    return true;
}

bool AnimatorController::AddBool(std::string name, bool defaultValue) {
    if (FindParameter(name)) {
        Log::Error(Where(name_) + ": parameter " + Quoted(name) + " is declared twice");
        return false;
    }
    parameters_.push_back({std::move(name), AnimatorParameterType::Bool, defaultValue});
    return true;
}

bool AnimatorController::AddState(AnimatorState state) {
    if (state.name.empty()) {
        Log::Error(Where(name_) + ": a state needs a name");
        return false;
    }
    if (FindState(state.name) >= 0) {
        Log::Error(Where(name_) + ": state " + Quoted(state.name) + " is declared twice");
        return false;
    }
    states_.push_back(std::move(state));
    // Only the first state finds -1 here; later additions leave the default alone, including one
    // chosen by SetDefaultState.
    if (defaultState_ < 0) defaultState_ = 0;
    return true;
}

bool AnimatorController::AddTransition(AnimatorTransition t) {
    const std::string label = "transition " + Quoted(t.from.empty() ? "any state" : t.from) + " -> " + Quoted(t.to);
    if (!t.from.empty() && FindState(t.from) < 0) {
        Log::Error(Where(name_) + ": " + label + " starts from an unknown state");
        return false;
    }
    if (FindState(t.to) < 0) {
        Log::Error(Where(name_) + ": " + label + " leads to an unknown state");
        return false;
    }
    // BoolTrue and BoolFalse both need a Bool parameter; a parameter of the right name but the
    // other type is refused too.
    for (const AnimatorCondition& c : t.conditions) {
        const AnimatorParameter* p = FindParameter(c.parameter);
        const AnimatorParameterType wanted =
            c.mode == AnimatorCondition::Mode::Trigger ? AnimatorParameterType::Trigger : AnimatorParameterType::Bool;
        if (!p || p->type != wanted) {
            Log::Error(Where(name_) + ": " + label + " tests " +
                       (wanted == AnimatorParameterType::Trigger ? "trigger " : "bool ") + Quoted(c.parameter) +
                       ", which is not declared as one");
            return false;
        }
    }
    if (t.conditions.empty() && !t.exitTime) {
        Log::Error(Where(name_) + ": " + label + " has neither a condition nor an exit time");
        return false;
    }
    if (t.duration < 0) t.duration = 0;
    // Must run before the move below, which empties the names read here. Both vectors grow
    // together, so ends_[i] describes transitions_[i]. With states Idle (0) and Run (1), Run to
    // Idle stores {1, 0} and any state to Run stores {-1, 1}.
    ends_.push_back({t.from.empty() ? -1 : FindState(t.from), FindState(t.to)});
    transitions_.push_back(std::move(t));
    return true;
}

bool AnimatorController::SetDefaultState(std::string_view name) {
    const int i = FindState(name);
    if (i < 0) {
        Log::Error(Where(name_) + ": default state " + Quoted(name) + " is not a state");
        return false;
    }
    defaultState_ = i;
    return true;
}

// The pointer leads into a vector, so a later AddTrigger or AddBool may leave it dangling.
const AnimatorParameter* AnimatorController::FindParameter(std::string_view name) const {
    for (const AnimatorParameter& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

int AnimatorController::FindState(std::string_view name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return static_cast<int>(i);
    return -1;
}

std::vector<std::shared_ptr<const AnimationClip>> AnimatorController::baseClips() const {
    std::vector<std::shared_ptr<const AnimationClip>> out;
    for (const AnimatorState& s : states_) out.push_back(s.clip);
    return out;
}

AnimatorOverrideController::AnimatorOverrideController(std::shared_ptr<const RuntimeAnimatorController> base,
                                                       std::string name)
    : base_(std::move(base)), name_(std::move(name)) {
    if (!base_) {
        Log::Error("animator override controller " + Quoted(name_) + " has no base controller; it plays nothing");
        // An empty controller takes the place of a null base, so the other methods can use base_
        // without checking it.
        base_ = std::make_shared<AnimatorController>(name_);
    }
}

// The replacement is returned without a second lookup: with A replaced by B and B by C, A plays B.
// A null replacement counts as none and falls through to the base, which may have an override of
// its own.
std::shared_ptr<const AnimationClip> AnimatorOverrideController::ResolveClip(
    const std::shared_ptr<const AnimationClip>& clip) const {
    if (clip) {
        auto it = overrides_.find(clip->name);
        if (it != overrides_.end() && it->second) return it->second;
    }
    return base_->ResolveClip(clip);
}

bool AnimatorOverrideController::SetOverride(std::string_view originalClipName,
                                             std::shared_ptr<const AnimationClip> replacement) {
    bool known = false;
    // Names are checked against the innermost machine's clips, so over another override controller
    // the original clip name is still the one to give, not its replacement's.
    for (const auto& clip : controller().baseClips()) known = known || (clip && clip->name == originalClipName);
    if (!known) {
        Log::Warning("animator override controller " + Quoted(name_) + ": base controller " +
                     Quoted(controller().name()) + " plays no clip " + Quoted(originalClipName));
        return false;
    }
    auto it = overrides_.find(originalClipName);
    if (it == overrides_.end())
        overrides_.emplace(std::string(originalClipName), std::move(replacement));
    else
        it->second = std::move(replacement);
    return true;
}

// When a clip name occurs twice the later pair wins; an unknown name is warned about and the
// remaining pairs still apply.
void AnimatorOverrideController::ApplyOverrides(const std::vector<OverridePair>& overrides) {
    for (const auto& [clip, replacement] : overrides)
        if (clip) SetOverride(clip->name, replacement);
}

// Looks only in this controller's own map, not in the base's overrides.
std::shared_ptr<const AnimationClip> AnimatorOverrideController::GetOverride(std::string_view originalClipName) const {
    auto it = overrides_.find(originalClipName);
    return it == overrides_.end() ? nullptr : it->second;
}

}  // namespace rf
