/*
 * Builds a bounce pad's parts and the animation that squashes it, both from one set of sizes
 * worked out by RigFor. DressPad hangs the tray, struts and cushion under the pad, then adds an
 * animator whose avatar lists the cushion and strut bones by the names they were created with.
 * While a squash plays, PadSquashDip gives the cushion's drop at that time, and the clip turns the
 * struts so that their height matches it.
 */
#include "scenes/art/pad_look.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/animator/animator.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "platform/render/effects.h"

namespace rf {
namespace {

constexpr float kTrayHeight = 0.12f;       // units, at most a quarter of the pad's height
constexpr float kRestLean = 45.0f;         // degrees each strut leans from upright at rest
constexpr float kPressSeconds = 0.06f;     // seconds to the deepest press
constexpr float kSpringBackRate = 8.5f;    // 1/s, how fast the bounce dies away
constexpr float kSpringBackCycles = 3.0f;  // swings per second after the press

const glm::vec4 kStrutColor{0.78f, 0.8f, 0.84f, 1};

// The rig's sizes for a pad of `size`.
struct Rig {
    float trayTop, cushionRest, cushionHeight, strut, springHeight;
    std::vector<float> springX;
    float springZ;
};

Rig RigFor(glm::vec3 size) {
    Rig r;
    const float h = size.y;
    const float tray = std::min(kTrayHeight, h * 0.25f);
    r.cushionHeight = h * 0.33f;
    r.trayTop = -h * 0.5f + tray;
    r.cushionRest = h * 0.5f - r.cushionHeight * 0.5f;  // the cushion's centre at rest
    r.springHeight = (r.cushionRest - r.cushionHeight * 0.5f) - r.trayTop;
    // Two equal struts, one on the other, make up the height, so each covers half of it: 0.141 /
    // cos 45 gives a strut of about 0.2.
    r.strut = r.springHeight * 0.5f / std::cos(glm::radians(kRestLean));
    const int springs = size.x > 2.6f ? 3 : 2;
    for (int i = 0; i < springs; ++i)
        r.springX.push_back(size.x * (springs == 3 ? (static_cast<float>(i) - 1) * 0.32f : (i ? 0.25f : -0.25f)));
    r.springZ = size.z * 0.38f;
    return r;
}

SceneObject* Part(Transform& parent, const std::string& name, glm::vec3 local, glm::vec3 size, glm::vec4 color,
                  MeshShape shape = MeshShape::Box) {
    SceneObject* o = CreateObject(name, &parent);
    o->SetLayer(parent.object().layer());
    o->transform().SetLocalPosition(local);
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = shape;
    mf->size = size;
    o->AddComponent<MeshRenderer>()->color = color;
    return o;
}

SceneObject* Bone(Transform& parent, const std::string& name, glm::vec3 local, float leanDegrees) {
    SceneObject* o = CreateObject(name, &parent);
    o->SetLayer(parent.object().layer());
    o->transform().SetLocalPosition(local);
    o->transform().SetLocalEulerAngles({0, 0, leanDegrees});
    return o;
}

// The scene objects, the avatar and the clip are matched through these names, such as
// Spring0.L.Lower, so all three must build them here.
std::string StrutName(size_t spring, int side, bool upper) {
    return "Spring" + std::to_string(spring) + (side > 0 ? ".R" : ".L") + (upper ? ".Upper" : ".Lower");
}

std::shared_ptr<const Avatar> PadAvatar(const Rig& rig) {
    auto avatar = std::make_shared<Avatar>();
    avatar->name = "Pad";
    avatar->hips = std::string(kPadCushionBone);
    avatar->bones.push_back({avatar->hips, avatar->hips});
    for (size_t i = 0; i < rig.springX.size(); ++i)
        for (int side : {-1, 1})
            for (bool upper : {false, true}) {
                const std::string name = StrutName(i, side, upper);
                avatar->bones.push_back({name, name});
            }
    return avatar;
}

std::shared_ptr<const AnimatorController> PadController(const Rig& rig) {
    auto squash = std::make_shared<AnimationClip>();
    squash->name = "PadSquash";
    squash->duration = kPadSquashSeconds;
    squash->loop = false;
    // The struts' names, made once: the clip is sampled every frame of a squash.
    std::vector<std::pair<std::string, std::string>> struts;  // lower, upper; left then right of each spring
    for (size_t i = 0; i < rig.springX.size(); ++i)
        for (int side : {-1, 1}) struts.emplace_back(StrutName(i, side, false), StrutName(i, side, true));
    SetPoseFunction(*squash, struts.size() * 2, [rig, struts = std::move(struts)](float t, Pose& p) {
        const float dip = PadSquashDip(t, rig.springHeight);
        // The cosine of the new lean. At the deepest press of a 0.282 spring it is 0.141 / 0.399 =
        // 0.35, a lean of 69 degrees and so a turn of 24. The clamp keeps acos defined if the
        // cushion rises higher than two straight struts reach.
        const float reach = std::clamp((rig.springHeight - dip) / (2 * rig.strut), 0.0f, 1.0f);
        const float turn = glm::degrees(std::acos(reach)) - kRestLean;  // further lean of each strut
        p.pelvisOffset = {0, -dip, 0};
        for (size_t k = 0; k < struts.size(); ++k) {
            const float s = k % 2 == 0 ? -1.0f : 1.0f;
            p.Set(struts[k].first, glm::vec3(0, 0, -s * turn));
            // The upper strut hangs from the lower one and inherits its turn, so twice that turn
            // the other way leaves it leaning equally far to the opposite side.
            p.Set(struts[k].second, glm::vec3(0, 0, 2 * s * turn));
        }
    });
    auto c = std::make_shared<AnimatorController>("Pad");
    const std::string hit(kPadHitTrigger), idle(kPadStateIdle), press(kPadStateSquash);
    c->AddTrigger(hit);
    c->AddState({.name = idle});
    c->AddState({.name = press, .clip = squash});
    // An empty from means any state. With no blend and a transition to itself allowed, a second
    // hit during a squash starts it again at once.
    c->AddTransition({.from = "", .to = press, .conditions = {AnimatorCondition::Trigger(hit)}, .duration = 0,
                      .canTransitionToSelf = true});
    c->AddTransition({.from = press, .to = idle, .exitTime = 1.0f, .duration = 0.05f});
    return c;
}

}  // namespace

// A quarter sine reaches the deepest point at 0.06 s, where the fading cosine takes over at the
// same value, so the cushion does not jump. A sixth of a second later it is about a quarter of
// that depth above rest, and at 0.45 s less than 2% of the dip is left.
float PadSquashDip(float seconds, float restHeight) {
    const float deepest = restHeight * kPadSquashDepth;
    if (seconds <= 0) return 0;
    if (seconds < kPressSeconds) return deepest * std::sin(0.5f * std::numbers::pi_v<float> * seconds / kPressSeconds);
    const float after = seconds - kPressSeconds;
    return deepest * std::exp(-kSpringBackRate * after) *
           std::cos(2 * std::numbers::pi_v<float> * kSpringBackCycles * after);
}

SceneObject* DressPad(SceneObject& pad, const PadLook& look) {
    const glm::vec3 size = look.size;
    const Rig rig = RigFor(size);
    Transform& root = pad.transform();
    const glm::vec4 trayColor{glm::vec3(look.color) * 0.45f, 1};

    Part(root, "Tray", {0, (-size.y * 0.5f + rig.trayTop) * 0.5f, 0}, {size.x, rig.trayTop + size.y * 0.5f, size.z},
         trayColor);
    for (size_t i = 0; i < rig.springX.size(); ++i)
        for (int side : {-1, 1}) {
            const float s = static_cast<float>(side);
            // Lower strut leans toward +s X, the upper one back: their ends meet the cushion above the foot.
            SceneObject* lower = Bone(root, StrutName(i, side, false), {rig.springX[i], rig.trayTop, rig.springZ},
                                      -s * kRestLean);
            SceneObject* upper =
                Bone(lower->transform(), StrutName(i, side, true), {0, rig.strut, 0}, 2 * s * kRestLean);
            for (SceneObject* strut : {lower, upper})
                Part(strut->transform(), "Strut", {0, rig.strut * 0.5f, 0}, {0.05f, rig.strut + 0.04f, 0.05f},
                     kStrutColor);
        }
    SceneObject* cushion = Bone(root, std::string(kPadCushionBone), {0, rig.cushionRest, 0}, 0);
    Part(cushion->transform(), "Top", {0, 0, 0}, {size.x * 0.97f, rig.cushionHeight, size.z * 0.97f}, look.color);
    // Half the band's 0.02 thickness is added to its z, so it sits on the cushion's front face
    // instead of sinking into it.
    Part(cushion->transform(), "Band", {0, rig.cushionHeight * 0.15f, size.z * 0.485f + 0.01f},
         {size.x * 0.97f, rig.cushionHeight * 0.22f, 0.02f},
         glm::vec4(glm::min(glm::vec3(look.color) * 1.25f + 0.1f, glm::vec3(1)), 1));

    auto* anim = pad.AddComponent<Animator>();
    anim->avatar = PadAvatar(rig);
    anim->SetRuntimeAnimatorController(PadController(rig));
    anim->Rebind();
    return cushion;
}

}  // namespace rf
