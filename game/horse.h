// The horse at the end of every level and the rider's hat. Landing on the
// horse welds the rider to it; the horse then gallops off for a few seconds
// and restarts the level. Each horse skin is a HorsePreset under the skins
// container with its own colliders, clips, speed and sound.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/event_list.h"
#include "game/level_screens.h"
#include "platform/core/object.h"

namespace rf {

class Animator;
class AnimatorController;
class AnimatorOverrideController;
struct AnimationClip;
struct Avatar;
class ParticleSystem;
class PlayerController;
class Collider;
class SkinnedMeshRenderer;
class HorsePreset;

class HorseScript : public SceneComponent {
public:
    static inline Weak<HorseScript> instance;

    Weak<PlayerController> playerController;
    Weak<Animator> anim;
    EventList<> onHorseStart;
    EventList<> onReStart;
    Weak<SkinSwitch> scin;
    float runTime = 5;  // seconds of the victory run
    int touchableLayerIndex = 11;
    int horseLayerIndex = 20;
    Weak<SceneObject> scinsContainer;
    std::shared_ptr<const AnimatorController> standartAnimatorController;
    Weak<HorsePreset> horsePreset;
    glm::vec3 startPos{0, 0, 0};
    std::vector<Weak<ParticleSystem>> winEffectParticles;
    bool runAway = false;

    HorsePreset* GetHorsePreset();
    void InitializeHorsePreset();
    void Restart();
    void RunAway();
    void ManageParticles(bool enabled);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnTriggerEnter(Collider& other) override;
    void OnDestroyed() override;

private:
    FrameTask RunTask();
};

class HorsePreset : public SceneComponent {
public:
    struct OverridePair {
        std::shared_ptr<const AnimationClip> clip;
        std::shared_ptr<const AnimationClip> overrideClip;  // may be empty
        std::pair<std::shared_ptr<const AnimationClip>, std::shared_ptr<const AnimationClip>> AsPair() const {
            return {clip, overrideClip};
        }
    };

    Weak<HorseScript> horseController;
    std::vector<Weak<Collider>> body;
    AudioClipRef runAwaySound;
    float moveSpeed = 8;  // world units per second
    std::vector<OverridePair> overrideAnimations;
    std::shared_ptr<const Avatar> animationAvatar;

    SkinModel* GetScinElement();
    SkinnedMeshRenderer* MeshRenderer();
    std::shared_ptr<AnimatorOverrideController> OverrideController() const;
    void PrepareHorse();
    void Initialize();
    void PlayRunAwaySound();

    void OnFirstFrame() override;

private:
    Weak<SkinModel> scinElement_;
    Weak<SkinnedMeshRenderer> meshRenderer_;
};

class HatOn : public SceneComponent {
public:
    float lerpTime = 1;  // seconds

    void PutHatOn();
    static void PutHatOnImmediate(PlayerController& player);

private:
    FrameTask Blend();
};

}  // namespace rf
