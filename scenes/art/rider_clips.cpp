// The rider's poses. Angles are Euler degrees on the humanoid bones (the
// rider faces +Z, its left is +X). For a limb hanging down, a negative turn
// about X swings it forward and a positive one back; a positive turn about Z
// lifts a left limb outward, a negative one a right limb. A positive turn of
// the spine or head about X bends it forward.
#include "scenes/art/rider_clips.h"

namespace rf {

namespace {

using glm::vec3;

// Both sides at once: `left` as given, the right side mirrored (Y and Z turns flip).
void Sides(Pose& p, std::string_view leftBone, std::string_view rightBone, const vec3& left) {
    p.Set(leftBone, left);
    // Forward about X is the same on both sides, but outward about Z is not: a left arm at Z 6
    // needs a right arm at -6.
    p.Set(rightBone, vec3(left.x, -left.y, -left.z));
}
void Arms(Pose& p, const vec3& upper, const vec3& lower) {
    Sides(p, "UpperArm.L", "UpperArm.R", upper);
    Sides(p, "LowerArm.L", "LowerArm.R", lower);
}
// A thigh swung forward needs a shin turn of the other sign, so the knee folds backward: -70 and
// 100 leave the shin 30 degrees behind upright.
void Legs(Pose& p, const vec3& upper, const vec3& lower) {
    Sides(p, "UpperLeg.L", "UpperLeg.R", upper);
    Sides(p, "LowerLeg.L", "LowerLeg.R", lower);
}

Pose Standing(float spine, float armsOut) {
    Pose p;
    p.Set("Spine", vec3(spine, 0, 0));
    Arms(p, vec3(0, 0, armsOut), vec3(-8, 0, 0));
    return p;
}

// Bending the legs alone would only draw the feet up, so the pelvis goes down 0.22 to make it a
// crouch. The head turns back half of the spine's 30 degrees.
Pose Crouch() {
    Pose p;
    p.pelvisOffset = vec3(0, -0.22f, 0);
    p.Set("Spine", vec3(30, 0, 0));
    p.Set("Head", vec3(-15, 0, 0));
    Legs(p, vec3(-70, 0, 0), vec3(100, 0, 0));
    Arms(p, vec3(45, 0, 8), vec3(-10, 0, 0));
    return p;
}

// The arms go from 45 degrees behind the body in the crouch to nearly overhead here, and the
// thighs from well forward to slightly back, which makes the spring.
Pose TakeOff() {
    Pose p;
    p.pelvisOffset = vec3(0, 0.05f, 0);
    p.Set("Spine", vec3(-5, 0, 0));
    Legs(p, vec3(10, 0, 0), vec3(5, 0, 0));
    Arms(p, vec3(-160, 0, 10), vec3(-10, 0, 0));
    return p;
}

Pose Rising() {
    Pose p;
    p.Set("Spine", vec3(5, 0, 0));
    Legs(p, vec3(-20, 0, 4), vec3(30, 0, 0));
    Arms(p, vec3(-110, 0, 45), vec3(-10, 0, 0));
    return p;
}

// Each shin turns 1.4 times its thigh the other way, so a thigh at -25 gives a knee bent by 35.
// The thigh angles must not be above zero, or the knees would bend forward.
Pose Flying(float armsOut, float leftThigh, float rightThigh) {
    Pose p;
    p.Set("Spine", vec3(5, 0, 0));
    Arms(p, vec3(0, 0, armsOut), vec3(0, 0, 10));
    p.Set("UpperLeg.L", vec3(leftThigh, 0, 8));
    p.Set("LowerLeg.L", vec3(-leftThigh * 1.4f, 0, 0));
    p.Set("UpperLeg.R", vec3(rightThigh, 0, -8));
    p.Set("LowerLeg.R", vec3(-rightThigh * 1.4f, 0, 0));
    return p;
}

Pose Tuck(float squeeze) {
    Pose p;
    p.Set("Spine", vec3(40 + squeeze, 0, 0));
    p.Set("Head", vec3(20, 0, 0));
    Legs(p, vec3(-125 - squeeze, 0, 5), vec3(135, 0, 0));
    Arms(p, vec3(-75, 0, 10), vec3(-60, 0, 0));
    return p;
}

// The sides trade places as s runs from -1 to 1: at phase 0 the left thigh is at 10 and the right
// at -40, at phase 1 the reverse. The arms both add the same 10 * s about Z because outward has
// opposite signs there, so one opens to 50 as the other closes to 30.
Pose Flail(float phase) {  // phase 0 and 1 are the two ends of the flail
    const float s = phase * 2 - 1;
    Pose p;
    p.Set("Spine", vec3(-15, 0, 0));
    p.Set("Head", vec3(-10, 0, 0));
    p.Set("UpperArm.L", vec3(-135 - 15 * s, 0, 40 + 10 * s));
    p.Set("UpperArm.R", vec3(-135 + 15 * s, 0, -40 + 10 * s));
    Sides(p, "LowerArm.L", "LowerArm.R", vec3(-20, 0, 0));
    p.Set("UpperLeg.L", vec3(-15 - 25 * s, 0, 6));
    p.Set("LowerLeg.L", vec3(40 + 20 * s, 0, 0));
    p.Set("UpperLeg.R", vec3(-15 + 25 * s, 0, -6));
    p.Set("LowerLeg.R", vec3(40 - 20 * s, 0, 0));
    return p;
}

Pose Seated(float bob) {
    Pose p;
    p.pelvisOffset = vec3(0, 0.03f * bob, 0);
    p.Set("Spine", vec3(12 - 4 * bob, 0, 0));
    p.Set("Head", vec3(-5, 0, 0));
    Legs(p, vec3(-80, 0, 25), vec3(85, 0, 0));
    Arms(p, vec3(-45, 0, 8), vec3(-45, 0, 0));
    return p;
}

// Starts from the seated pose and replaces just the right arm, so the legs and pelvis match the
// keys before and after it.
Pose HandOnHead() {
    Pose p = Seated(0);
    p.Set("UpperArm.R", vec3(-165, 0, -25));
    p.Set("LowerArm.R", vec3(-60, 0, 0));
    return p;
}

// Keys are given in time order, the first at 0 and the last at the duration. A looping clip must
// end on the pose it starts with, or it would jump at each wrap.
std::shared_ptr<const AnimationClip> Clip(std::string_view name, float duration, bool loop,
                                          std::vector<PoseKey> keys, std::vector<AnimationClipEvent> events = {}) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = std::string(name);
    clip->duration = duration;
    clip->loop = loop;
    clip->events = std::move(events);
    SetKeyframes(*clip, std::move(keys));
    return clip;
}

}  // namespace

// A clip never changes once made: each is built once and shared by every
// rider (the template, the one playing, and every restart's).
std::shared_ptr<const AnimationClip> RiderIdleClip() {
    static const auto clip =
        Clip(kRiderStateIdle, 2.0f, true, {{0, Standing(2, 6)}, {1, Standing(5, 9)}, {2, Standing(2, 6)}});
    return clip;
}

std::shared_ptr<const AnimationClip> RiderJumpClip() {
    // The event shares its time with the take-off key, so the call comes at full stretch; the
    // common constant keeps them together if the time changes. The crouch takes 0.18 s and the
    // push 0.12.
    static const auto clip = Clip(
        kRiderStateJump, kRiderJumpSeconds, false,
        {{0, Standing(2, 6)}, {0.18f, Crouch()}, {kRiderTakeOffSeconds, TakeOff()}, {kRiderJumpSeconds, Rising()}},
        {{kRiderTakeOffSeconds, std::string(kRiderEventJumped)}});
    return clip;
}

std::shared_ptr<const AnimationClip> RiderFlyClip() {
    static const auto clip = Clip(kRiderStateFly, 1.2f, true,
                                  {{0, Flying(80, -25, -15)}, {0.6f, Flying(95, -15, -25)}, {1.2f, Flying(80, -25, -15)}});
    return clip;
}

std::shared_ptr<const AnimationClip> RiderForwardFlipClip() {
    static const auto clip = Clip(kRiderStateForwardFlip, 0.6f, true, {{0, Tuck(0)}, {0.3f, Tuck(5)}, {0.6f, Tuck(0)}});
    return clip;
}

std::shared_ptr<const AnimationClip> RiderFallClip() {
    static const auto clip = Clip(kRiderStateFall, 0.8f, true, {{0, Flail(0)}, {0.4f, Flail(1)}, {0.8f, Flail(0)}});
    return clip;
}

std::shared_ptr<const AnimationClip> RiderHorseRidingClip() {
    static const auto clip =
        Clip(kRiderStateHorseRiding, 1.0f, true, {{0, Seated(0)}, {0.5f, Seated(1)}, {1.0f, Seated(0)}});
    return clip;
}

std::shared_ptr<const AnimationClip> RiderHatOnClip() {
    // Two equal keys hold the hand on the head from 0.35 to 0.5 s. The last pose is the riding
    // clip's first, which keeps the return smooth.
    static const auto clip = Clip(kRiderStateHatOn, kRiderHatOnSeconds, false,
                                  {{0, Seated(0)},
                                   {kRiderPutHatOnSeconds, HandOnHead()},
                                   {0.5f, HandOnHead()},
                                   {kRiderHatOnSeconds, Seated(0)}},
                                  {{kRiderPutHatOnSeconds, std::string(kRiderEventPutHatOn)}});
    return clip;
}

std::shared_ptr<AnimatorController> MakeRiderController() {
    auto c = std::make_shared<AnimatorController>("Rider");
    const std::string jump(kRiderTriggerJump), fall(kRiderTriggerFall), hatOn(kRiderTriggerHatOn);
    const std::string flip(kRiderBoolForwardFlip), riding(kRiderBoolHorseRiding);
    c->AddTrigger(jump);
    c->AddTrigger(fall);
    c->AddTrigger(hatOn);
    c->AddBool(flip);
    c->AddBool(riding);

    const std::string idle(kRiderStateIdle), jumpState(kRiderStateJump), fly(kRiderStateFly),
        tuck(kRiderStateForwardFlip), fallState(kRiderStateFall), seated(kRiderStateHorseRiding),
        hatOnState(kRiderStateHatOn);
    // Idle has to be added first, as the first state is the one the rider starts in.
    c->AddState({.name = idle, .clip = RiderIdleClip()});
    c->AddState({.name = jumpState, .clip = RiderJumpClip()});
    c->AddState({.name = fly, .clip = RiderFlyClip()});
    c->AddState({.name = tuck, .clip = RiderForwardFlipClip()});
    c->AddState({.name = fallState, .clip = RiderFallClip()});
    c->AddState({.name = seated, .clip = RiderHorseRidingClip()});
    c->AddState({.name = hatOnState, .clip = RiderHatOnClip()});

    using C = AnimatorCondition;
    // Falling into a pad and mounting interrupt anything.
    c->AddTransition({.to = fallState, .conditions = {C::Trigger(fall)}, .duration = 0.1f});
    c->AddTransition({.to = hatOnState, .conditions = {C::Trigger(hatOn)}, .duration = 0.15f});
    c->AddTransition({.from = idle, .to = jumpState, .conditions = {C::Trigger(jump)}, .duration = 0.05f});
    // Entering the horse's zone wins over the tuck, in the air or tucked.
    for (const std::string& from : {jumpState, fly, tuck})
        c->AddTransition({.from = from, .to = seated, .conditions = {C::Bool(riding, true)}, .duration = 0.2f});
    // Carries no exit time, so a flip can cut the jump short, while the next transition waits for
    // the clip's end.
    c->AddTransition({.from = jumpState, .to = tuck, .conditions = {C::Bool(flip, true)}, .duration = 0.12f});
    c->AddTransition({.from = jumpState, .to = fly, .exitTime = 1.0f, .duration = 0.15f});
    c->AddTransition({.from = fly, .to = tuck, .conditions = {C::Bool(flip, true)}, .duration = 0.12f});
    c->AddTransition({.from = tuck, .to = fly, .conditions = {C::Bool(flip, false)}, .duration = 0.15f});
    // Returns to riding without looking at the riding bool. Clearing that bool does not leave the
    // seated state either: only the fall and hat-on triggers do.
    c->AddTransition({.from = hatOnState, .to = seated, .exitTime = 1.0f, .duration = 0.15f});
    return c;
}

}  // namespace rf
