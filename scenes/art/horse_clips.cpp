// The horse's poses, Euler degrees on the bones of horse_rig.h. A leg hangs
// down, so a negative turn about X reaches it forward and a positive one
// sweeps it back; a positive turn of the neck or head about X lowers it.
#include "scenes/art/horse_clips.h"

#include <numbers>

#include "platform/core/portable_math.h"

namespace rf {

namespace {
using glm::vec3;
constexpr float kTau = 2 * std::numbers::pi_v<float>;

Pose Standing(float nod, float tailSway) {
    Pose p;
    p.pelvisOffset = vec3(0, 0.01f * nod, 0);
    p.Set("Neck", vec3(10 * nod, 0, 0));
    p.Set("Head", vec3(5 * nod, 0, 0));
    p.Set("Tail", vec3(0, 15 * tailSway, 0));
    return p;
}
}  // namespace

std::shared_ptr<const AnimationClip> HorseIdleClip(std::string name) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = std::move(name);
    clip->duration = 3.0f;
    clip->loop = true;
    SetKeyframes(*clip, {{0, Standing(0, -1)}, {1.5f, Standing(1, 1)}, {3.0f, Standing(0, -1)}});
    return clip;
}

std::shared_ptr<const AnimationClip> HorseGallopClip(std::string name, float strideSeconds, float swingDegrees) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = std::move(name);
    clip->duration = strideSeconds > 0 ? strideSeconds : 0.5f;
    clip->loop = true;
    const float stride = clip->duration;
    SetPoseFunction(*clip, 8, [stride, swingDegrees](float t, Pose& p) {
        const float u = t / stride;  // 0..1 through the stride
        // A rotary gallop: the hind legs strike first, then the fore legs.
        auto leg = [&](float phase) { return vec3(-swingDegrees * pmath::Cos(kTau * (u - phase)), 0, 0); };
        p.Set("Leg.BL", leg(0.0f));
        p.Set("Leg.BR", leg(0.1f));
        p.Set("Leg.FL", leg(0.45f));
        p.Set("Leg.FR", leg(0.55f));
        p.Set("Body", vec3(5 * pmath::Sin(kTau * u), 0, 0));
        p.pelvisOffset = vec3(0, 0.03f + 0.03f * pmath::Sin(kTau * u), 0);
        p.Set("Neck", vec3(-8 * pmath::Sin(kTau * u), 0, 0));
        p.Set("Head", vec3(5 * pmath::Sin(kTau * u), 0, 0));
        p.Set("Tail", vec3(-35 + 8 * pmath::Sin(2 * kTau * u), 0, 0));
    });
    return clip;
}

std::shared_ptr<AnimatorController> MakeHorseController() {
    auto c = std::make_shared<AnimatorController>("Horse");
    const std::string gallop(kHorseBoolGallop), idle(kHorseStateIdle), run(kHorseStateGallop);
    c->AddBool(gallop);
    c->AddState({.name = idle, .clip = HorseIdleClip()});
    c->AddState({.name = run, .clip = HorseGallopClip()});
    using C = AnimatorCondition;
    c->AddTransition({.from = idle, .to = run, .conditions = {C::Bool(gallop, true)}, .duration = 0.2f});
    c->AddTransition({.from = run, .to = idle, .conditions = {C::Bool(gallop, false)}, .duration = 0.3f});
    return c;
}

}  // namespace rf
