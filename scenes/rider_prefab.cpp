// The rider prefab: the animated character and its ragdoll (the pelvis is the
// base body that spins), contact relays on every body part, sticky colliders
// for the horse on the pelvis and thighs, the fire streak, the hat and the
// rider's animator with its take-off and hat events.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/horse.h"
#include "game/level_pieces.h"
#include "game/player_controller.h"
#include "game/rider_parts.h"
#include "platform/animator/animator.h"
#include "platform/animator/avatar.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/puppet/humanoid_puppet.h"
#include "platform/render/effects.h"
#include "scenes/art/rider_clips.h"
#include "scenes/art/skins_hat.h"
#include "scenes/art/skins_rider.h"
#include "scenes/art/sounds.h"
#include "scenes/prefabs.h"
#include "shop/scin.h"

namespace rf {
namespace {

// One skin element per look under `parent`, the first shown; the switch
// `scin` of type `scinType` holds them all. Only the first look is made now:
// the others are made when they are first shown.
void AddLooks(SceneObject& parent, Scin& scin, const char* scinType, const std::vector<std::string>& names,
              const std::function<void(SceneObject&, const std::string&)>& build) {
    scin.scinType = scinType;
    for (size_t i = 0; i < names.size(); ++i) {
        SceneObject* model = CreateObject(names[i], &parent.transform());
        auto* element = model->AddComponent<ScinElement>();
        element->item = ShopItemNamed(names[i], scinType);
        element->dress = [build, name = names[i]](SceneObject& m) { build(m, name); };
        if (i == 0) element->Dress();
        model->SetActive(i == 0);
        scin.scins.emplace_back(element);
    }
}

// The rider's sounds at their moments: every kick (pad, ramp, catapult),
// every counted flip, the fall into a pad and the death on the ground.
void BindRiderSounds(PlayerController& rider) {
    const GameSounds& s = LevelSounds();
    rider.onKicked.AddListener(&rider, [&s] { PlayGameSound(s.kick); });
    rider.onFlip360.AddListener(&rider, [&s] { PlayGameSound(s.flip); });
    rider.onFall.AddListener(&rider, [&s] { PlayGameSound(s.fall); });
    rider.onDead.AddListener(&rider, [&s] { PlayGameSound(s.death); });
}

}  // namespace

// While the ragdoll flies, the animated character rides along with the base
// body so that what hangs from its bones (the hat's seat) stays on the rider.
class CharacterCarrier : public SceneComponent {
public:
    Weak<RagdollPuppet> puppet;
    Weak<SceneObject> character;
    Weak<SceneObject> pelvisBone;
    void OnAfterFrame() override {
        RagdollPuppet* p = puppet.Get();
        SceneObject* c = character.Get();
        SceneObject* bone = pelvisBone.Get();
        Rigidbody* base = p ? p->baseRigidbody() : nullptr;
        if (!p || !c || !bone || !base || p->mode() != RagdollPuppet::Mode::Active) return;
        const glm::quat rot = base->transform().rotation();
        c->transform().SetRotation(rot);
        c->transform().SetPosition(base->transform().position() - rot * bone->transform().localPosition());
    }
    void CopyFrom(const SceneComponent&) override {}
};

std::shared_ptr<Prefab> MakeRiderPrefab(const LevelData::Rider& tuning) {
    return Prefab::Make("Rider", [tuning](SceneObject& root) {
        auto* rider = root.AddComponent<PlayerController>();
        LevelData::Rider::Fields().Apply(tuning, *rider);
        rider->jumpSound = ProceduralClips().jump;
        BindRiderSounds(*rider);
        auto* fire = root.AddComponent<PlayerFire>();
        rider->hatOn = root.AddComponent<HatOn>();

        HumanoidPuppetOptions options;
        options.totalMass = 70;
        options.muscleLayer = kRiderBodyLayer;
        options.scale = tuning.height / 1.75f;
        options.mode = RagdollPuppet::Mode::Disabled;
        RagdollPuppet* puppet = BuildHumanoidPuppet(root, options);
        rider->puppet = puppet;
        rider->baseRigidbody = puppet->baseRigidbody();
        // The fire streak: flames about the pelvis for as long as it lasts.
        if (Rigidbody* base = rider->baseRigidbody.Get()) {
            SceneObject* flames = CreateObject("FireStreak", &base->transform());
            auto* ps = flames->AddComponent<ParticleSystem>();
            ps->loop = true;
            ps->duration = 0.45f;
            ps->burstCount = 36;
            ps->color = {1, 0.45f, 0.08f, 1};
            ps->startSpeed = 1.6f;
            ps->spreadAngle = 70;
            ps->startSize = 0.4f;
            ps->gravityModifier = -0.35f;
            fire->onFire.AddListener(ps, [ps] { ps->Play(); });
            fire->onFireFinish.AddListener(ps, [ps] { ps->Stop(); });
        }

        SceneObject* character = root.FindDescendant("Character");
        Animator* anim = root.AddComponent<Animator>();
        anim->SetRuntimeAnimatorController(MakeRiderController());
        anim->avatar = HumanoidAvatar("Character");
        rider->anim = anim;
        anim->AddEventListener(rider, std::string(kRiderEventJumped), [rider] { rider->Jumped(); });
        anim->AddEventListener(rider, std::string(kRiderEventPutHatOn), [rider] {
            if (HatOn* h = rider->hatOn.Get()) h->PutHatOn();
        });

        auto* carrier = root.AddComponent<CharacterCarrier>();
        carrier->puppet = puppet;
        carrier->character = character;
        carrier->pelvisBone = character ? character->FindDescendant("Pelvis") : nullptr;

        // Body parts: the pelvis and legs are what pads kick, every part relays its
        // contacts, pelvis and thighs weld to the horse. No part sits on the
        // pads' fall layer: a rider falls into a pad only while still spinning
        // (a head passing through a pad after the feet were kicked is no fall).
        for (auto& m : puppet->muscles) {
            Rigidbody* rb = m.rigidbody.Get();
            if (!rb) continue;
            SceneObject& part = rb->object();
            if (m.name == "Pelvis" || m.name.ends_with("Leg.L") || m.name.ends_with("Leg.R"))
                part.SetLayer(layers::kKicked);
            part.AddComponent<ContactRelay>();
            if (m.name == "Pelvis" || m.name.starts_with("UpperLeg")) {
                auto* sticky = part.AddComponent<StickyCollider>();
                sticky->stickLayers = {layers::kHorse};
            }
        }
        if (Rigidbody* base = puppet->baseRigidbody()) rider->targetAfterDeath = &base->object();

        // The characters: each look's parts follow the muscles; the shop shows one.
        SceneObject* looks = CreateObject("Looks", &root.transform());
        auto* riderScin = root.AddComponent<Scin>();
        rider->scin = riderScin;
        const float scale = options.scale;
        const Weak<RagdollPuppet> body = puppet;
        AddLooks(*looks, *riderScin, kCharacterScinType, RiderLookNames(),
                 [scale, body](SceneObject& model, const std::string& name) {
                     BuildRiderLook(model, name, scale);
                     if (RagdollPuppet* p = body.Get()) model.AddComponent<RiderLookFollower>()->Bind(*p);
                 });

        // The hat sits on the animated head and hangs from the physical head in flight.
        SceneObject* headBone = character ? character->FindDescendant("Head") : nullptr;
        SceneObject* seat = CreateObject("HatSeat", headBone ? &headBone->transform() : &root.transform());
        seat->transform().SetLocalPosition({0, 0.16f * options.scale, 0});
        rider->headHatPos = seat;
        SceneObject* hat = CreateObject("Hat", &seat->transform());
        hat->SetLayer(kPropLayer);
        auto* brim = hat->AddComponent<CapsuleCollider>();
        brim->radius = 0.16f;
        brim->height = 0.32f;
        auto* hatBody = hat->AddComponent<Rigidbody>();
        hatBody->SetMass(0.2f);
        hatBody->SetKinematic(true);
        // The hats the shop sells: looks on the one hat body.
        auto* hatScin = hat->AddComponent<Scin>();
        AddLooks(*hat, *hatScin, kHatScinType, HatLookNames(), [scale](SceneObject& model, const std::string& name) {
            BuildHatLook(model, name, scale);
        });
        rider->hat = hat;
        for (auto& m : puppet->muscles)
            if (m.name == "Head") rider->hatParent = m.rigidbody ? &m.rigidbody->object() : nullptr;
    });
}

}  // namespace rf
