// The horse prefab: the controller and its trigger zone on the root, the
// skins container with one preset whose body colliders the rider welds to.
#include <memory>
#include <string>
#include <vector>

#include "game/horse.h"
#include "game/player_controller.h"
#include "platform/animator/animator.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"
#include "scenes/art/horse_clips.h"
#include "scenes/art/horse_rig.h"
#include "scenes/art/skins_horse.h"
#include "scenes/art/sounds.h"
#include "scenes/prefabs.h"
#include "shop/scin.h"

namespace rf {
namespace {

constexpr float kBarrelDrop = 0.05f;  // metres the barrel's centre hangs below the body bone

SceneObject* Child(SceneObject& parent, const char* name, glm::vec3 localPos = glm::vec3(0)) {
    SceneObject* o = CreateObject(name, &parent.transform());
    o->transform().SetLocalPosition(localPos);
    return o;
}

// A preset: the bones with the body colliders the rider welds to, the
// barrel, and the neck and legs that are safe to touch, in `colours`.
HorsePreset* BuildPreset(SceneObject& presetObj, HorseScript& horse, const LevelData::Horse& horseData,
                         const HorseColours& colours) {
    SceneObject* bodyBone = BuildHorseBones(presetObj.transform());
    auto* preset = presetObj.AddComponent<HorsePreset>();
    preset->horseController = &horse;
    LevelData::Horse::Fields().Apply(horseData, *preset);
    preset->runAwaySound = ProceduralClips().gallop;
    presetObj.AddComponent<SkinnedMeshRenderer>()->color = colours.coat;

    // The barrel: a capsule along the body bone, drawn by the preset's
    // skinned renderer in the coat colour (it moves with the body bone).
    // A little deeper than the bone's own capsule, its top still the back.
    const HorseBone& bodyRig = kHorseBones[0];
    SceneObject* barrel = Child(*bodyBone, "Barrel", {0, -kBarrelDrop, 0});
    barrel->transform().SetLocalEulerAngles({90, 0, 0});
    auto* barrelMesh = barrel->AddComponent<MeshFilter>();
    barrelMesh->shape = MeshShape::Capsule;
    barrelMesh->size = {bodyRig.radius + kBarrelDrop, kHorseBodyLength, bodyRig.radius + kBarrelDrop};

    // The back the rider lands on: a box over the body capsule.
    SceneObject* back = Child(*bodyBone, "Back");
    auto* backBox = back->AddComponent<BoxCollider>();
    backBox->size = {0.6f, 0.5f, kHorseBodyLength};
    preset->body.emplace_back(backBox);
    // Neck and legs are safe to touch: PrepareHorse moves them to "Touchable".
    for (int i = 1; i < kHorseBoneCount; ++i) {
        const HorseBone& bone = kHorseBones[static_cast<size_t>(i)];
        SceneObject* boneObj = presetObj.FindDescendant(bone.name);
        if (!boneObj) continue;
        auto* cap = boneObj->AddComponent<CapsuleCollider>();
        cap->radius = bone.radius;
        cap->height = bone.length + 2 * bone.radius;
        cap->center = bone.axis * (bone.length * 0.5f);
        const glm::vec3 a = glm::abs(bone.axis);
        cap->direction = a.x > a.y && a.x > a.z ? 0 : (a.y >= a.z ? 1 : 2);
    }
    AddHorseBoneShapes(presetObj, colours);
    return preset;
}

}  // namespace

std::shared_ptr<Prefab> MakeHorsePrefab(const LevelData::Horse& horseData) {
    return Prefab::Make("Horse", [horseData](SceneObject& root) {
        // The rider enters this zone on its way down to the saddle.
        root.SetLayer(kRiderZoneLayer);
        auto* zone = root.AddComponent<BoxCollider>();
        zone->center = {0, kHorseBackHeight + 1.2f, 0};
        zone->size = {2.5f, 2.4f, 3.0f};
        zone->SetTrigger(true);

        Animator* anim = root.AddComponent<Animator>();
        auto controller = MakeHorseController();
        anim->SetRuntimeAnimatorController(controller);

        SceneObject* skins = Child(root, "Skins");
        auto* horse = root.AddComponent<HorseScript>();
        LevelData::Horse::Fields().Apply(horseData, *horse);
        horse->scinsContainer = skins;
        horse->standartAnimatorController = controller;
        auto* horseScin = root.AddComponent<Scin>();
        horseScin->scinType = kHorseScinType;
        horse->scin = horseScin;
        // One preset a horse the shop sells, the first shown. Every preset has
        // the same bones and colliders; only its look differs. The others are
        // built hidden, so their colliders join the world only when worn.
        const std::vector<std::string>& names = HorseLookNames();
        for (size_t i = 0; i < names.size(); ++i) {
            SceneObject* presetObj = Child(*skins, ("Preset." + names[i]).c_str());
            presetObj->SetActive(i == 0);
            if (i == 0) anim->avatar = HorseAvatar("Skins/" + presetObj->name());
            BuildPreset(*presetObj, *horse, horseData, HorseColoursOf(names[i]));
            AddHorseMarks(*presetObj, names[i]);
            auto* element = presetObj->AddComponent<ScinElement>();
            element->item = ShopItemNamed(names[i], kHorseScinType);
            horseScin->scins.emplace_back(element);
        }

        // Win effects: a burst of confetti either side of the horse.
        for (float side : {-1.5f, 1.5f}) {
            SceneObject* fx = Child(root, "WinEffect", {side, kHorseBackHeight + 1, 0});
            auto* ps = fx->AddComponent<ParticleSystem>();
            ps->loop = true;
            ps->color = {1, 0.85f, 0.2f, 1};
            horse->winEffectParticles.emplace_back(ps);
        }
    });
}

}  // namespace rf
