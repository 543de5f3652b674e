/*
 * Plays a controller's states, blends between them and turns the bound bones to the resulting
 * pose. Update drives it all in a fixed order: clocks advance and collect clip events, listeners
 * are called, transitions are tried, and the pose is applied last. During a blend current_ is
 * already the destination, while the origin is either source_, still running, or frozen_, a pose
 * kept from an interrupted blend. Listeners may call back into the animator, so Play and a change
 * of controller raise generation_, by which a running step knows that its state was replaced.
 * Bones are bound on the first Update after bound_ is cleared.
 */
#include "platform/animator/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/same_bits.h"
#include "platform/core/time.h"

namespace rf {

namespace {
constexpr long long kMaxPassesPerStep = 1000;  // events of a looping clip fired in one step, at most
constexpr float kMaxClipSeconds = 1e6f;         // a non-looping state's clock stops here

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// currentStateName returns a reference, so its empty answer needs a string that outlives the call.
const std::string& EmptyString() {
    static const std::string empty;
    return empty;
}

// Depth first under `t` (itself included); with `activeOnly`, inactive
// subtrees are skipped.
SceneObject* FindDeep(Transform& t, std::string_view name, bool activeOnly) {
    SceneObject& o = t.object();
    // Tested before the name, so an inactive object is passed over even when its own name matches.
    if (activeOnly && !o.activeInHierarchy()) return nullptr;
    if (o.name() == name) return &o;
    for (Transform* child : t.children())
        if (SceneObject* found = FindDeep(*child, name, activeOnly)) return found;
    return nullptr;
}
}  // namespace

std::string Animator::Where() const { return "animator on " + Quoted(object().name()); }

// The key's prefix keeps a parameter and an event of the same name apart, so each gets its own
// warning.
void Animator::WarnOnce(const std::string& key, const std::string& text) {
    if (warned_.insert(key).second) Log::Warning(Where() + ": " + text);
}

// ---- controller and parameters ----

void Animator::SetRuntimeAnimatorController(std::shared_ptr<const RuntimeAnimatorController> controller) {
    controller_ = std::move(controller);
    // Tells an Update that is running further up the stack to drop its remaining events and skip
    // its transitions.
    ++generation_;
    inTransition_ = false;
    sourceFrozen_ = false;
    current_ = Playing{};
    if (const AnimatorController* m = machine()) {
        for (const AnimatorParameter& p : m->parameters()) {
            // Values outlive a change of controller when name and type agree, including values set
            // before there was a controller. A different type falls back to the new default,
            // written into the same entry.
            auto it = parameters_.find(p.name);
            if (it == parameters_.end())
                parameters_.emplace(p.name, ParameterValue{p.type, p.defaultValue});
            else if (it->second.type != p.type)
                it->second = ParameterValue{p.type, p.defaultValue};
        }
        if (m->defaultState() >= 0) current_ = Enter(m->defaultState(), 0);
    }
}

// Returns the value to write, or null when the name is in use with the other type, which drops the
// write. A name the controller lacks is warned about but still stored, so a later controller that
// declares it finds the value.
Animator::ParameterValue* Animator::FindForWrite(std::string_view name, AnimatorParameterType type) {
    const char* typeName = type == AnimatorParameterType::Trigger ? "trigger" : "bool";
    if (const AnimatorController* m = machine()) {
        const AnimatorParameter* p = m->FindParameter(name);
        if (!p) {
            WarnOnce("param:" + std::string(name), "controller " + Quoted(m->name()) + " has no parameter " +
                                                       Quoted(name));
        } else if (p->type != type) {
            WarnOnce("type:" + std::string(name), "parameter " + Quoted(name) + " is not a " + typeName);
            return nullptr;
        }
    }
    auto it = parameters_.find(name);
    if (it == parameters_.end()) it = parameters_.emplace(std::string(name), ParameterValue{type, false}).first;
    // Covers names no controller declares: the first write fixes the type, and after SetBool a
    // SetTrigger of the same name does nothing.
    if (it->second.type != type) return nullptr;
    return &it->second;
}

// The trigger waits, over many steps if need be, until a transition that lists it starts and
// clears it. Setting it twice before then counts once.
void Animator::SetTrigger(std::string_view name) {
    if (ParameterValue* p = FindForWrite(name, AnimatorParameterType::Trigger)) p->value = true;
}

void Animator::ResetTrigger(std::string_view name) {
    if (ParameterValue* p = FindForWrite(name, AnimatorParameterType::Trigger)) p->value = false;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    auto it = parameters_.find(name);
    return it != parameters_.end() && it->second.type == AnimatorParameterType::Trigger && it->second.value;
}

void Animator::SetBool(std::string_view name, bool value) {
    if (ParameterValue* p = FindForWrite(name, AnimatorParameterType::Bool)) p->value = value;
}

bool Animator::GetBool(std::string_view name) const {
    auto it = parameters_.find(name);
    return it != parameters_.end() && it->second.type == AnimatorParameterType::Bool && it->second.value;
}

// ---- states ----

Animator::Playing Animator::Enter(int state, float normalizedTime) const {
    // Places the clock at normalizedTime lengths into the state, negative counting as 0. For 2.25
    // on a looping 2 s clip, t is 4.5, giving 2 loops and 0.5 s; without looping the clock reads
    // 4.5 s and the pose holds the end.
    Playing p;
    p.state = state;
    p.clip = controller_->ResolveClip(machine()->states()[static_cast<size_t>(state)].clip);
    const float length = Length(p);
    if (length > 0) {
        const double t = std::max(0.0f, normalizedTime) * static_cast<double>(length);
        if (Loops(p)) {
            p.loops = static_cast<long long>(std::floor(t / length));
            p.time = static_cast<float>(t - static_cast<double>(p.loops) * length);
        } else {
            p.time = static_cast<float>(std::min<double>(t, kMaxClipSeconds));
        }
    }
    p.prevNormalized = Normalized(p);
    return p;
}

// A state without a clip runs like a clip of one second, so its exit times still work.
float Animator::Length(const Playing& p) const { return p.clip ? p.clip->duration : 1.0f; }

// The state's own loop setting wins over the clip's. A still pose never loops, whatever either
// says.
bool Animator::Loops(const Playing& p) const {
    if (Length(p) <= 0) return false;
    const AnimatorState& s = machine()->states()[static_cast<size_t>(p.state)];
    return s.loop.value_or(p.clip ? p.clip->loop : false);
}

// Whole passes plus the part of the current one: 2 loops and 0.5 s of a 2 s clip give 2.25. A
// still pose jumps from 0 to 1 with its first step, so an exit time of up to 1 is met on that
// step.
double Animator::Normalized(const Playing& p) const {
    const float length = Length(p);
    if (length <= 0) return p.fresh ? 0.0 : 1.0;
    return static_cast<double>(p.loops) + static_cast<double>(p.time) / length;
}

bool Animator::Play(std::string_view stateName, float normalizedTime) {
    const AnimatorController* m = machine();
    const int state = m ? m->FindState(stateName) : -1;
    // An unknown state leaves the current playback and any blend untouched.
    if (state < 0) {
        Log::Warning(Where() + ": cannot play state " + Quoted(stateName) +
                     (m ? ", controller " + Quoted(m->name()) + " has none of that name" : ", it has no controller"));
        return false;
    }
    // Play cuts to the state without a blend. Called from a listener, it also ends the dispatch of
    // the old state's events.
    ++generation_;
    inTransition_ = false;
    sourceFrozen_ = false;
    current_ = Enter(state, normalizedTime);
    return true;
}

// During a blend this is already the name of the destination state.
const std::string& Animator::currentStateName() const {
    if (!machine() || current_.state < 0) return EmptyString();
    return machine()->states()[static_cast<size_t>(current_.state)].name;
}

float Animator::normalizedTime() const {
    if (!machine() || current_.state < 0) return 0;
    return static_cast<float>(Normalized(current_));
}

// ---- stepping ----

void Animator::Advance(Playing& p, float step, std::vector<FiredEvent>& fired) const {
    const AnimatorState& state = machine()->states()[static_cast<size_t>(p.state)];
    const bool fresh = p.fresh;
    // Taken before the clock moves: ExitReached needs both ends of the step.
    p.prevNormalized = Normalized(p);
    p.fresh = false;
    p.lastStepFresh = fresh;
    const float length = Length(p);
    // The step already carries the animator's own speed. A negative state speed counts as zero, so
    // clips never run backwards.
    const float advance = step * std::max(0.0f, state.speed);
    const AnimationClip* clip = p.clip.get();

    // Pointers are sorted, not the clip's own list, and they serve only this call; the member just
    // keeps the buffer's storage.
    std::vector<const AnimationClipEvent*>& events = eventOrder_;
    events.clear();
    if (clip) {
        for (const AnimationClipEvent& e : clip->events) events.push_back(&e);
        // A stable insertion sort by time: a clip has a handful of events.
        for (size_t i = 1; i < events.size(); ++i)
            for (size_t j = i; j > 0 && events[j]->time < events[j - 1]->time; --j) std::swap(events[j], events[j - 1]);
    }
    auto eventTime = [length](const AnimationClipEvent* e) { return std::clamp(e->time, 0.0f, std::max(length, 0.0f)); };

    if (length <= 0) {
        // A still pose: its events fire once, on the step that enters it.
        if (fresh)
            for (const AnimationClipEvent* e : events) fired.push_back({clip, e->functionName});
        return;
    }

    const double start = p.time;
    const double end = start + advance;
    if (Loops(p)) {
        // Times are measured from the start of the current pass. With length 1, time 0.8 and
        // advance 0.5, end is 1.3, so passes is 1 and rest 0.3; an event at 0.9 fires in pass 0
        // and one at 0.2 in pass 1, at 1.2.
        long long passes = static_cast<long long>(std::floor(end / length));
        double rest = end - static_cast<double>(passes) * length;
        if (rest >= length) {  // rounding at the seam
            ++passes;
            rest -= length;
        }
        // A huge step fires the events of its last passes only, while the loop count below still
        // takes in all of them.
        const long long firstPass = std::max(0LL, passes - kMaxPassesPerStep);
        for (long long k = firstPass; k <= passes; ++k) {
            for (const AnimationClipEvent* e : events) {
                const double t = static_cast<double>(k) * length + eventTime(e);
                // The start is left out because the previous step already fired what lay exactly
                // at its end. The first step has no predecessor and includes it, or events at time
                // 0 would be lost on entry.
                if ((fresh ? t >= start : t > start) && t <= end) fired.push_back({clip, e->functionName});
            }
        }
        p.loops += passes;
        // Narrowing rest to float can round it up to length itself; the clamp keeps the time below
        // it.
        p.time = std::clamp(static_cast<float>(rest), 0.0f, std::nextafter(length, 0.0f));
    } else {
        for (const AnimationClipEvent* e : events) {
            const double t = eventTime(e);
            if ((fresh ? t >= start : t > start) && t <= end) fired.push_back({clip, e->functionName});
        }
        // The clock runs on past the clip's end, so exit times above 1 can be reached; sampling
        // holds the last pose by itself.
        p.time = static_cast<float>(std::min<double>(end, kMaxClipSeconds));
    }
}

bool Animator::ExitReached(const Playing& p, float exitTime) const {
    const double now = Normalized(p);
    // Without looping the exit stays reached, so a transition whose conditions come true later can
    // still start.
    if (!Loops(p)) return now >= exitTime;
    // Looping: the step must pass exitTime + k for some whole k >= 0.
    // The first step after entering counts its starting point too.
    const double before = p.prevNormalized;
    // Picks the first pass whose exit point lies after the step's start. For exitTime 0.75, a step
    // from 0.5 to 0.8 gives k = 0 and passes; one from 0.8 to 1.2 gives k = 1, and 1.75 is not
    // reached. A transition refused at that moment waits for the next pass.
    const double k = std::max(0.0, p.lastStepFresh ? std::ceil(before - exitTime) : std::floor(before - exitTime) + 1.0);
    return exitTime + k <= now;
}

// Caches, for each transition, pointers to its parameters' values, so that trying conditions needs
// no lookup by name. Another controller or a changed count of transitions, states or parameters
// rebuilds it; a parameter added later thus replaces its null pointer.
void Animator::ResolveConditions() {
    const AnimatorController* m = machine();
    const std::vector<AnimatorTransition>& transitions = m->transitions();
    if (m == resolvedMachine_ && transitions.size() == resolvedTransitions_ &&
        parameters_.size() == resolvedParameters_ && m->states().size() == resolvedStates_)
        return;
    resolvedMachine_ = m;
    resolvedTransitions_ = transitions.size();
    resolvedParameters_ = parameters_.size();
    resolvedStates_ = m->states().size();
    conditionValues_.clear();
    conditionFirst_.clear();
    anyStateTransitions_.clear();
    stateTransitions_.assign(m->states().size(), {});
    const auto& ends = m->transitionEnds();
    for (size_t i = 0; i < transitions.size(); ++i) {
        const AnimatorTransition& t = transitions[i];
        // A transition with no origin name applies in any state. One whose origin has no valid
        // index joins neither list and is not tried.
        if (t.from.empty())
            anyStateTransitions_.push_back(i);
        else if (ends[i].from >= 0 && static_cast<size_t>(ends[i].from) < stateTransitions_.size())
            stateTransitions_[static_cast<size_t>(ends[i].from)].push_back(i);
        // Pushed for each transition, even an unlisted one, so the index matches the controller's.
        // Transitions with 2, 0 and 3 conditions start at 0, 2 and 2.
        conditionFirst_.push_back(conditionValues_.size());
        for (const AnimatorCondition& c : t.conditions) {
            auto it = parameters_.find(c.parameter);
            conditionValues_.push_back(it == parameters_.end() ? nullptr : &it->second);
        }
    }
}

// Needs ResolveConditions to have run. A transition without conditions passes, and a missing
// parameter counts as false, which satisfies BoolFalse.
bool Animator::ConditionsHold(size_t index) const {
    const AnimatorTransition& t = machine()->transitions()[index];
    const ParameterValue* const* values = conditionValues_.data() + conditionFirst_[index];
    for (size_t k = 0; k < t.conditions.size(); ++k) {
        const AnimatorCondition& c = t.conditions[k];
        const bool value = values[k] && values[k]->value;
        switch (c.mode) {
            case AnimatorCondition::Mode::Trigger:
            case AnimatorCondition::Mode::BoolTrue:
                if (!value) return false;
                break;
            case AnimatorCondition::Mode::BoolFalse:
                if (value) return false;
                break;
        }
    }
    return true;
}

void Animator::EvaluateTransitions() {
    const AnimatorController* m = machine();
    const std::vector<AnimatorTransition>& transitions = m->transitions();
    const auto& ends = m->transitionEnds();
    ResolveConditions();
    static const std::vector<size_t> kNone;
    const std::vector<size_t>& own = static_cast<size_t>(current_.state) < stateTransitions_.size()
                                         ? stateTransitions_[static_cast<size_t>(current_.state)]
                                         : kNone;
    // Transitions from any state go before the state's own, each group in the controller's order.
    // The first that passes is taken and ends the search, so a step starts one at most.
    for (bool anyState : {true, false}) {
        for (size_t i : anyState ? anyStateTransitions_ : own) {
            const AnimatorTransition& t = transitions[i];
            const int to = ends[i].to;
            if (to < 0) continue;
            // Otherwise a bool that stays true would restart the state on every step.
            if (anyState && to == current_.state && !t.canTransitionToSelf) continue;
            if (t.exitTime && !ExitReached(current_, *t.exitTime)) continue;
            if (!ConditionsHold(i)) continue;
            ParameterValue* const* values = conditionValues_.data() + conditionFirst_[i];
            // Triggers are spent only once the transition is certain, so a refused candidate
            // leaves them for others. Bools keep their value.
            for (size_t k = 0; k < t.conditions.size(); ++k)
                if (t.conditions[k].mode == AnimatorCondition::Mode::Trigger && values[k]) values[k]->value = false;
            StartTransition(to, t.duration);
            return;
        }
    }
}

void Animator::StartTransition(int state, float duration) {
    // No time to blend: the new state takes over at once.
    if (duration <= 0) {
        inTransition_ = false;
        sourceFrozen_ = false;
        current_ = Enter(state, 0);
        return;
    }
    if (inTransition_) {
        // Interrupted: blend on from wherever the running blend had got to.
        frozen_ = CurrentPose();
        // The pose was taken while the old blend's fields were still intact, which is why current_
        // is replaced only below. From here source_ no longer advances or fires events.
        sourceFrozen_ = true;
    } else {
        // The copy keeps its clock and goes on playing, events included, while it fades out.
        source_ = current_;
        sourceFrozen_ = false;
    }
    // This runs after the step's clocks have advanced, so the new state's first events come with
    // the next Update.
    current_ = Enter(state, 0);
    inTransition_ = true;
    blendElapsed_ = 0;
    blendDuration_ = duration;
}

Pose Animator::Sample(const Playing& p) const {
    if (!p.clip) return Pose{};
    const float length = Length(p);
    if (length <= 0) return p.clip->Sample(0);
    // A clock that has run past the end of a clip that does not loop is held at its length.
    return p.clip->Sample(Loops(p) ? p.time : std::min(p.time, length));
}

void Animator::SampleInto(const Playing& p, Pose& out) const {
    // The kept pose may still list the bones of an earlier clip, so a state without one must empty
    // it.
    if (!p.clip) {
        out.rotations.clear();
        out.pelvisOffset = glm::vec3(0);
        return;
    }
    const float length = Length(p);
    if (length <= 0) return p.clip->SampleInto(0, out);
    p.clip->SampleInto(Loops(p) ? p.time : std::min(p.time, length), out);
}

// Works in three kept poses, since BlendPosesInto must not write into either input. The result
// refers to one of them and holds until the next call. A blend 0.1 s into 0.4 s gets weight 0.25.
const Pose& Animator::CurrentPoseInPlace() {
    SampleInto(current_, sampledTo_);
    if (!inTransition_) return sampledTo_;
    const Pose* from = &frozen_;
    if (!sourceFrozen_) {
        SampleInto(source_, sampledFrom_);
        from = &sampledFrom_;
    }
    BlendPosesInto(*from, sampledTo_, blendDuration_ > 0 ? blendElapsed_ / blendDuration_ : 1.0f, blended_);
    return blended_;
}

// The same pose as a value of its own, as StartTransition needs to freeze it; the kept poses stay
// untouched.
Pose Animator::CurrentPose() const {
    Pose to = Sample(current_);
    if (!inTransition_) return to;
    const Pose from = sourceFrozen_ ? frozen_ : Sample(source_);
    return BlendPoses(from, to, blendDuration_ > 0 ? blendElapsed_ / blendDuration_ : 1.0f);
}

// The pose's rotation for a bone (Pose::Rotation), looked up by the bone's
// number, first where the previous pose had it.
glm::quat Animator::RotationFor(const Pose& pose, BoundBone& b) {
    const std::vector<Pose::Bone>& list = pose.rotations;
    const size_t n = list.size();
    // The remembered index may come from another pose, so it counts only if the number there still
    // matches; if not, the list is searched.
    if (b.poseEntry < n && list[b.poseEntry].id == b.id) return list[b.poseEntry].rotation;
    for (size_t i = 0; i < n; ++i)
        if (list[i].id == b.id) {
            b.poseEntry = i;
            return list[i].rotation;
        }
    return glm::quat(1, 0, 0, 0);
}

void Animator::ApplyPose(const Pose& pose) {
    const bool rest = pose.rotations.empty();
    // The rest pose is already on the bones and no edit has been counted since, so the walk over
    // them can be skipped.
    if (rest && restHeld_ && *boneEdits_ == restEdits_ &&
        SameBits(pose.pelvisOffset, restOffset_))
        return;
    for (BoundBone& b : bones_) {
        SceneObject* o = b.object.Get();
        if (!o) continue;
        Transform& t = o->transform();
        const glm::quat turn = RotationFor(pose, b);
        // The same turn on a bone that still holds what it was given would
        // give it the same rotation again.
        const glm::quat held = t.localRotation();
        if (!b.applied || !SameBits(turn, b.lastTurn) ||
            !SameBits(held, b.lastRotation)) {
            // Multiplied on the right, the turn acts in the bone's own rest frame.
            t.SetLocalRotation(b.restRotation * turn);
            b.applied = true;
            b.lastTurn = turn;
            // Read back from the transform, so that the exact comparison above is with what it
            // really holds.
            b.lastRotation = t.localRotation();
        }
        // Written even when the rotation was skipped, as the offset can change alone. It starts
        // from the rest position and so does not add up over frames.
        if (b.hips) t.SetLocalPosition(b.restPosition + pose.pelvisOffset);
    }
    // Only if all bound bones report to this animator's counter; edits of the others would go
    // unnoticed.
    restHeld_ = rest && bonesCounted_;
    // Read after the loop, so that the loop's own writes are not taken for someone else's edits
    // next time.
    restEdits_ = *boneEdits_;
    restOffset_ = pose.pelvisOffset;
}

void Animator::Dispatch(const FiredEvent& e) {
    auto it = listeners_.find(e.functionName);
    // A list whose listeners have all been removed is treated like a missing one.
    if (it == listeners_.end() || it->second.ListenerCount() == 0) {
        WarnOnce("event:" + e.functionName, "clip " + Quoted(e.clip ? e.clip->name : "") + " calls " +
                                                Quoted(e.functionName) + ", which has no listener");
        return;
    }
    it->second.Invoke();
}

void Animator::Update(float deltaSeconds) {
    // Comes before the controller check, so bones are bound even with nothing to play.
    if (!bound_) Rebind();
    const AnimatorController* m = machine();
    if (!m || current_.state < 0) return;

    // Negative time or speed counts as zero. A step of zero still tries transitions and applies
    // the pose.
    const float step = std::max(0.0f, deltaSeconds) * std::max(0.0f, speed);
    const unsigned generation = generation_;
    // The kept buffer is taken for the step (a listener that updates this
    // animator again gets a fresh one) and given back after it.
    std::vector<FiredEvent> fired;
    fired.swap(firedBuffer_);
    fired.clear();
    // The fading state goes first, so its events reach listeners before those of the state coming
    // in.
    if (inTransition_ && !sourceFrozen_) Advance(source_, step, fired);
    Advance(current_, step, fired);
    if (inTransition_) {
        blendElapsed_ += step;
        if (blendElapsed_ >= blendDuration_) {
            inTransition_ = false;
            sourceFrozen_ = false;
        }
    }

    // Listeners may change this animator; the controller is held for the step.
    const auto keep = controller_;
    for (const FiredEvent& e : fired) {
        Dispatch(e);
        // The remaining events belong to a playback that a listener has just replaced.
        if (generation_ != generation) break;
    }
    // Skipped after such a change, so a state chosen by a listener is not left in the same step.
    if (generation_ == generation && machine() && current_.state >= 0) EvaluateTransitions();
    // Checked again, as a listener may have taken the controller away. Applied last, the pose
    // shows this step's Play or transition at once.
    if (machine() && current_.state >= 0) ApplyPose(CurrentPoseInPlace());
    fired.clear();
    firedBuffer_.swap(fired);
}

void Animator::OnFrame() { Update(Time::deltaTime()); }

// ---- bones ----

void Animator::Rebind() {
    // Set first, so a model that is not found is warned about once and not searched for on every
    // step.
    bound_ = true;
    restHeld_ = false;
    // Takes back only the counters this animator gave; an object reporting to another one keeps
    // it.
    for (const BoundBone& b : bones_)
        if (SceneObject* o = b.object.Get(); o && o->transform().editCounter() == boneEdits_)
            o->transform().SetEditCounter(nullptr);
    bones_.clear();
    bonesCounted_ = true;
    // Rest poses of living objects survive a rebind. The bones may be in mid-animation now, and
    // reading them again would make that pose the new rest.
    std::erase_if(restPoses_, [](const RestPose& r) { return !r.object; });
    if (!avatar) return;

    Transform* root = &transform();
    std::string_view path = avatar->root;
    // Walks the path one name at a time: "Rig/Body" finds Rig, then Body under it. Empty parts are
    // skipped, and an empty path means the animator's own transform.
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            root = root->Find(part);
            if (!root) {
                Log::Warning(Where() + ": avatar " + Quoted(avatar->name) + " looks for its model at " +
                             Quoted(avatar->root) + ", which is not there; no bones are bound");
                return;
            }
        }
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }

    std::string missing;
    for (const AvatarBone& b : avatar->bones) {
        // Active objects are preferred, so among several models with the same bone names the
        // visible one is bound; an inactive match is the fallback.
        SceneObject* o = FindDeep(*root, b.transformName, true);
        if (!o) o = FindDeep(*root, b.transformName, false);
        if (!o) {
            // The other bones are still bound, and one warning at the end names all that are
            // missing.
            missing += (missing.empty() ? "" : ", ") + b.transformName;
            continue;
        }
        auto rest = std::find_if(restPoses_.begin(), restPoses_.end(),
                                 [o](const RestPose& r) { return r.object.Get() == o; });
        if (rest == restPoses_.end()) {
            restPoses_.push_back({Weak<SceneObject>(o), o->transform().localRotation(), o->transform().localPosition()});
            rest = restPoses_.end() - 1;
        }
        bones_.push_back({b.bone, Weak<SceneObject>(o), rest->rotation, rest->position, b.bone == avatar->hips});
        // RotationFor matches by this number, so it must come from BoneId, like those in the
        // poses.
        bones_.back().id = BoneId(b.bone);
        Transform& bt = o->transform();
        // An object has one counter. If another is already set it stays, and ApplyPose gives up
        // its shortcut for this animator.
        if (!bt.editCounter())
            bt.SetEditCounter(boneEdits_);
        else if (bt.editCounter() != boneEdits_)
            bonesCounted_ = false;
    }
    // The kept poses get room for every bound bone now, not on the first play of a clip.
    for (Pose* p : {&sampledTo_, &sampledFrom_, &blended_}) p->rotations.reserve(bones_.size());
    if (!missing.empty())
        Log::Warning(Where() + ": avatar " + Quoted(avatar->name) + " finds no object for bones " + missing);
}

// Null for an unknown bone, one whose object is gone, or before the bones have been bound.
Transform* Animator::GetBoneTransform(std::string_view bone) const {
    for (const BoundBone& b : bones_)
        if (b.bone == bone)
            if (SceneObject* o = b.object.Get()) return &o->transform();
    return nullptr;
}

// ---- events ----

int Animator::AddEventListener(const Entity* owner, std::string functionName, std::function<void()> callback) {
    // The name is needed here before it is moved into listenerIds_ below.
    EventList<>& list = listeners_[functionName];
    const int listId = list.AddListener(owner, std::move(callback));
    const int id = nextListenerId_++;
    // Removal needs both the name and the list's own id, so the id handed out maps to the pair.
    listenerIds_[id] = {std::move(functionName), listId};
    return id;
}

void Animator::RemoveEventListener(int id) {
    auto it = listenerIds_.find(id);
    // Removing an id twice, or one never given, does nothing.
    if (it == listenerIds_.end()) return;
    auto list = listeners_.find(it->second.first);
    if (list != listeners_.end()) list->second.RemoveListener(it->second.second);
    listenerIds_.erase(it);
}

void Animator::RemoveEventListeners(const Entity* owner) {
    // Listeners added without an owner cannot be removed as a group, only by id.
    if (!owner) return;
    for (auto& [name, list] : listeners_) list.RemoveListeners(owner);
}

// ---- cloning ----

void Animator::CopyFrom(const SceneComponent& original) {
    // The cast is unchecked: the original must be an Animator.
    const auto& a = static_cast<const Animator&>(original);
    avatar = a.avatar;
    speed = a.speed;
    applyRootMotion = a.applyRootMotion;
    // The copy starts in the controller's default state; the original's clock, parameter values
    // and listeners are not taken over.
    SetRuntimeAnimatorController(a.controller_);
    // The next Update looks for the bones under the copy's own transform.
    bound_ = false;
}

}  // namespace rf
