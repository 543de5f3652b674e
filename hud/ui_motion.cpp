/*
 * Turns an animator's current state into a UI element's scale and opacity. OnCreate finds the
 * animator and canvas group and records the resting scale; Apply, run after each frame, looks up
 * the state's track, samples it and writes the result relative to that scale.
 * MakeUiMotionController builds a state machine whose played states carry their triggers' names,
 * so a track is tied to a trigger by using the same name.
 */
#include "hud/ui_motion.h"

#include <algorithm>

#include "platform/animator/animator.h"
#include "platform/ui/canvas.h"

namespace rf {

// Times before the first key or after the last hold that key. A track without keys gives the
// default key: resting scale and full alpha.
UiMotion::Key UiMotion::Sample(const Track& track, float t) {
    const std::vector<Key>& k = track.keys;
    if (k.empty()) return {};
    if (t <= k.front().time) return k.front();
    for (size_t i = 1; i < k.size(); ++i) {
        if (t > k[i].time) continue;
        const float span = k[i].time - k[i - 1].time;
        float u = span > 0 ? (t - k[i - 1].time) / span : 1.0f;
        // Between scale 0 at time 0 and scale 1 at time 1, a t of 0.25 eases to about 0.156, for a
        // slow start and a slow stop.
        u = u * u * (3 - 2 * u);  // smoothstep
        return {t, k[i - 1].scale + (k[i].scale - k[i - 1].scale) * u,
                k[i - 1].alpha + (k[i].alpha - k[i - 1].alpha) * u};
    }
    return k.back();
}

void UiMotion::OnCreate() {
    if (!anim) anim = object().GetComponent<Animator>();
    if (!group) {
        CanvasGroup* g = object().GetComponent<CanvasGroup>();
        group = g ? g : object().AddComponent<CanvasGroup>();
    }
    // Read before Apply first changes the scale. Key scales multiply this fixed value, not the
    // current one, so they don't compound from frame to frame.
    restScale = transform().localScale();
}

void UiMotion::Apply() {
    const Animator* a = anim.Get();
    if (!a) return;
    const std::string& state = a->currentStateName();
    for (const Track& track : tracks) {
        if (track.state != state) continue;
        const Key k = Sample(track, std::clamp(a->normalizedTime(), 0.0f, 1.0f));
        // A held pose is set once: moving the transform every frame would
        // forget the world matrices of everything below it each frame.
        const glm::vec3 scale = restScale * k.scale;
        if (transform().localScale() != scale) transform().SetLocalScale(scale);
        if (CanvasGroup* g = group.Get()) {
            g->alpha = std::clamp(k.alpha, 0.0f, 1.0f);
            // A faded-out element lets presses through to what lies below.
            g->blocksRaycasts = g->alpha > 0.01f;
        }
        // The first track named after the state decides; a later one with the same name is not
        // reached.
        return;
    }
}

void UiMotion::CopyFrom(const SceneComponent& original) {
    const auto& o = static_cast<const UiMotion&>(original);
    tracks = o.tracks;
    restScale = o.restScale;
}

std::shared_ptr<const AnimatorController> MakeUiMotionController(
    const std::string& name, const std::string& rest, const std::vector<std::pair<std::string, float>>& triggers) {
    auto c = std::make_shared<AnimatorController>(name);
    auto still = std::make_shared<AnimationClip>();
    still->name = rest;
    still->duration = 0;
    c->AddState({rest, still});
    for (const auto& [trigger, seconds] : triggers) {
        auto clip = std::make_shared<AnimationClip>();
        clip->name = trigger;
        clip->duration = seconds;
        c->AddTrigger(trigger);
        c->AddState({trigger, clip});
        AnimatorTransition t;
        t.to = trigger;
        t.conditions = {AnimatorCondition::Trigger(trigger)};
        t.duration = 0;
        t.canTransitionToSelf = true;
        c->AddTransition(t);
    }
    c->SetDefaultState(rest);
    return c;
}

}  // namespace rf
