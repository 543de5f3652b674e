/*
 * Turns an item name into a figure of simple meshes and later keeps that figure on a moving body.
 * A static table pairs each name with a function; BuildRiderLook finds the function and runs it on
 * a LookBuilder, which by then has made one empty group per bone and hangs each mesh under one of
 * them. The groups are siblings under the element, not a nested skeleton, so whoever poses them
 * must set each one. PlaceRiderLookAtRest and RiderLookFollower do that, finding the groups again
 * by bone name. A look must therefore be built before it is placed or bound.
 */
#include "scenes/art/skins_rider.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "platform/core/scene.h"
#include "platform/puppet/humanoid.h"
#include "platform/puppet/ragdoll_puppet.h"
#include "platform/physics/physics.h"
#include "platform/render/effects.h"

namespace rf {
namespace {

using Colour = glm::vec4;

// The values index groups_, and the builder names group i after entry i of kHumanoidBones. Keep
// this order equal to that table's, or parts hang on the wrong bone without any error.
enum Bone : int {
    kPelvis = 0, kSpine = 1, kHead = 2,
    kUpperArmL = 3, kLowerArmL = 4, kUpperArmR = 5, kLowerArmR = 6,
    kUpperLegL = 7, kLowerLegL = 8, kUpperLegR = 9, kLowerLegR = 10,
};

constexpr Colour kBlack{0.06f, 0.05f, 0.05f, 1};
constexpr Colour kWhite{0.95f, 0.94f, 0.9f, 1};
constexpr Colour kGold{0.95f, 0.75f, 0.2f, 1};
constexpr Colour kFair{0.98f, 0.8f, 0.65f, 1};
constexpr Colour kTan{0.85f, 0.62f, 0.45f, 1};
constexpr Colour kDenim{0.2f, 0.35f, 0.7f, 1};
constexpr Colour kLeather{0.45f, 0.27f, 0.13f, 1};

// The colours and shape of one character's body.
struct Body {
    Colour skin = kFair;
    Colour shirt{0.95f, 0.55f, 0.15f, 1};
    Colour sleeves{0, 0, 0, 0};  // the lower arms: skin when alpha is 0
    Colour trousers = kDenim;
    Colour boots = kLeather;
    Colour hair{0.35f, 0.2f, 0.1f, 1};
    Colour eyes = kBlack;
    // Factors on the base measures in Humanoid, so 1 leaves them as they are: at torsoWidth 1.2
    // the chest's half width is 0.14 * 1.3 * 1.2, about 0.22 m. Parts that a look adds itself do
    // not follow these factors and have to be placed to suit.
    float torsoWidth = 1;  // of the chest, sideways
    float torsoDepth = 1;  // of the chest, front to back
    float head = 1;        // size of the head
    float limbs = 1;       // thickness of arms and legs
    bool hairOnTop = true;
};

// Adds parts to the bone groups of one look, in bone frames at `scale`.
class LookBuilder {
public:
    // Makes a group for each bone, even one that will get no parts, so that later searches by bone
    // name find the full set.
    LookBuilder(SceneObject& element, float scale) : scale_(scale) {
        for (int i = 0; i < kHumanoidBoneCount; ++i)
            groups_[static_cast<size_t>(i)] =
                CreateObject(std::string(kHumanoidBones[static_cast<size_t>(i)].name), &element.transform());
    }

    // A part: `shape` at `pos` (metres in the bone's frame), `size` as the
    // mesh takes it (a capsule: radius, height), turned by `euler` degrees
    // and stretched by `stretch`.
    SceneObject* Part(int bone, MeshShape shape, glm::vec3 pos, glm::vec3 size, Colour colour,
                      glm::vec3 euler = glm::vec3(0), glm::vec3 stretch = glm::vec3(1)) {
        SceneObject* o = CreateObject("Part", &groups_[static_cast<size_t>(bone)]->transform());
        // Position and mesh size take the scale but the stretch does not: it multiplies a size
        // that is already scaled, and scaling it too would count the scale twice. At scale 2 a 0.1
        // m ball becomes 0.2 m, not 0.4 m.
        o->transform().SetLocalPosition(pos * scale_);
        o->transform().SetLocalEulerAngles(euler);
        o->transform().SetLocalScale(stretch);
        auto* mesh = o->AddComponent<MeshFilter>();
        mesh->shape = shape;
        mesh->size = size * scale_;
        o->AddComponent<MeshRenderer>()->color = colour;
        return o;
    }
    SceneObject* Ball(int bone, glm::vec3 pos, glm::vec3 size, Colour c) { return Part(bone, MeshShape::Sphere, pos, size, c); }
    SceneObject* Box(int bone, glm::vec3 pos, glm::vec3 size, Colour c, glm::vec3 euler = glm::vec3(0)) {
        return Part(bone, MeshShape::Box, pos, size, c, euler);
    }
    SceneObject* Tube(int bone, glm::vec3 pos, float radius, float height, Colour c, glm::vec3 euler = glm::vec3(0),
                      glm::vec3 stretch = glm::vec3(1)) {
        return Part(bone, MeshShape::Capsule, pos, {radius, height, radius}, c, euler, stretch);
    }
    SceneObject* Disc(int bone, glm::vec3 pos, glm::vec3 size, Colour c, glm::vec3 euler = glm::vec3(0)) {
        return Part(bone, MeshShape::Cylinder, pos, size, c, euler);
    }

    // The body every human look starts from: hips, chest, head with eyes and
    // hair, sleeves and hands, trouser legs and boots.
    void Humanoid(const Body& b) {
        const float l = b.limbs;
        // Turned 90 degrees about Z, the capsule lies across the hips. The stretch acts before the
        // turn, but a turn about Z leaves the Z axis alone, so the depth factor still works front
        // to back.
        Tube(kPelvis, {0, 0, 0}, 0.125f, 0.46f, b.trousers, {0, 0, 90}, {1, 1, b.torsoDepth});
        Tube(kSpine, {0, 0.15f, 0}, 0.14f, 0.5f, b.shirt, {}, {1.3f * b.torsoWidth, 1, b.torsoDepth});
        const float h = b.head;
        Ball(kHead, {0, 0.01f, 0}, glm::vec3(0.24f * h, 0.27f * h, 0.24f * h), b.skin);
        for (float side : {-1.0f, 1.0f}) Ball(kHead, {0.045f * side * h, 0.04f * h, 0.105f * h}, glm::vec3(0.035f * h), b.eyes);
        // The nose, in slightly darker skin. Multiplying by 0.92 also takes an alpha of 1 down to
        // 0.92, and the added 0.08 brings it back to 1.
        Ball(kHead, {0, 0.0f, 0.12f * h}, glm::vec3(0.04f * h), b.skin * 0.92f + Colour(0, 0, 0, 0.08f));
        // The hair ball is wider than the head, but its centre sits higher and further back, so it
        // covers the crown and leaves the face free.
        if (b.hairOnTop) Ball(kHead, {0, 0.06f * h, -0.025f * h}, glm::vec3(0.255f * h, 0.22f * h, 0.245f * h), b.hair);
        // Alpha is a switch here, not a transparency: the default of 0 gives bare forearms.
        const Colour lower = b.sleeves.a > 0 ? b.sleeves : b.skin;
        for (int arm : {kUpperArmL, kUpperArmR}) Tube(arm, {0, -0.11f, 0}, 0.058f * l, 0.34f, b.shirt);
        for (int arm : {kLowerArmL, kLowerArmR}) {
            Tube(arm, {0, -0.11f, 0}, 0.05f * l, 0.32f, lower);
            // Hands follow the limb thickness but stop shrinking at 0.8: limbs of 0.85 give 0.085
            // m, while 0.6 would give 0.08 m and not 0.06 m.
            Ball(arm, {0, -0.25f, 0}, glm::vec3(0.1f * std::max(l, 0.8f)), b.skin);
        }
        for (int leg : {kUpperLegL, kUpperLegR}) Tube(leg, {0, -0.15f, 0}, 0.078f * l, 0.44f, b.trousers);
        for (int leg : {kLowerLegL, kLowerLegR}) {
            Tube(leg, {0, -0.14f, 0}, 0.066f * l, 0.42f, b.trousers);
            Box(leg, {0, -0.36f, 0.035f}, {0.13f, 0.12f, 0.22f}, b.boots);
        }
    }

    float scale() const { return scale_; }

private:
    float scale_;
    std::array<SceneObject*, kHumanoidBoneCount> groups_{};
};

// The buckle is centred on the belt's front edge, as half of 0.28 * depth is 0.14 * depth. At
// depth 1.15 the belt is 0.322 m deep and the buckle sits at 0.161 m.
void Belt(LookBuilder& b, Colour belt, Colour buckle, float depth = 1) {
    b.Disc(kPelvis, {0, 0.07f, 0}, {0.3f, 0.05f, 0.28f * depth}, belt);
    b.Box(kPelvis, {0, 0.07f, 0.14f * depth}, {0.07f, 0.05f, 0.02f}, buckle);
}
void Neckerchief(LookBuilder& b, Colour c) {
    b.Disc(kSpine, {0, 0.36f, 0}, {0.2f, 0.05f, 0.2f}, c);
    b.Part(kSpine, MeshShape::Wedge, {0, 0.31f, 0.1f}, {0.12f, 0.1f, 0.03f}, c, {0, 0, -45});
}
// `sockets` also colours the nose and the gaps between the teeth, so a bright value shows in all
// of these and not just in the eyes.
void Skull(LookBuilder& b, Colour bone, Colour sockets) {
    b.Ball(kHead, {0, 0.03f, 0}, {0.23f, 0.24f, 0.23f}, bone);
    b.Box(kHead, {0, -0.08f, 0.05f}, {0.13f, 0.07f, 0.12f}, bone);  // the jaw
    for (float side : {-1.0f, 1.0f}) b.Ball(kHead, {0.05f * side, 0.04f, 0.095f}, glm::vec3(0.065f), sockets);
    b.Part(kHead, MeshShape::Wedge, {0, -0.01f, 0.115f}, {0.035f, 0.035f, 0.02f}, sockets);
    for (float x : {-0.03f, -0.01f, 0.01f, 0.03f}) b.Box(kHead, {x, -0.065f, 0.11f}, {0.012f, 0.03f, 0.01f}, sockets);
}
// A skeleton: thin bones, ribs about the chest, a bony pelvis and skull.
void Skeleton(LookBuilder& b, Colour bone, Colour sockets) {
    b.Tube(kSpine, {0, 0.15f, -0.05f}, 0.035f, 0.5f, bone);
    // The ribs narrow going up: the first is 0.27 m wide at height 0.1, the fourth 0.21 m wide at
    // height 0.31.
    for (int i = 0; i < 4; ++i)
        b.Disc(kSpine, {0, 0.1f + 0.07f * static_cast<float>(i), 0}, {0.27f - 0.02f * static_cast<float>(i), 0.025f, 0.2f}, bone);
    b.Disc(kPelvis, {0, 0, 0}, {0.26f, 0.08f, 0.18f}, bone);
    b.Tube(kSpine, {0, 0.34f, 0}, 0.03f, 0.42f, bone, {0, 0, 90});  // the collar bones
    Skull(b, bone, sockets);
    for (int arm : {kUpperArmL, kUpperArmR, kLowerArmL, kLowerArmR}) b.Tube(arm, {0, -0.11f, 0}, 0.028f, 0.3f, bone);
    for (int arm : {kLowerArmL, kLowerArmR}) b.Ball(arm, {0, -0.25f, 0}, {0.08f, 0.09f, 0.05f}, bone);
    for (int leg : {kUpperLegL, kUpperLegR, kLowerLegL, kLowerLegR}) b.Tube(leg, {0, -0.15f, 0}, 0.035f, 0.42f, bone);
    for (int leg : {kLowerLegL, kLowerLegR}) b.Box(leg, {0, -0.36f, 0.04f}, {0.08f, 0.05f, 0.18f}, bone);
    // The leg tubes hang below their bone's origin, so a ball at zero marks the hip or knee where
    // two bones meet.
    for (int j : {kUpperLegL, kUpperLegR, kLowerLegL, kLowerLegR}) b.Ball(j, {0, 0, 0}, glm::vec3(0.07f), bone);
}

using LookFn = std::function<void(LookBuilder&)>;

// Built on the first call and unchanged afterwards, so the pointers LookOf returns into it stay
// valid. The order here is also the order of RiderLookNames. Keys are compared exactly: change one
// letter and the item has no look.
const std::vector<std::pair<std::string, LookFn>>& Looks() {
    static const std::vector<std::pair<std::string, LookFn>> looks = {
        // The rider of the first start: orange shirt, jeans, red neckerchief.
        {"Character_Morvel_01", [](LookBuilder& b) {
             Body body;
             b.Humanoid(body);
             Belt(b, kLeather, kGold);
             Neckerchief(b, {0.85f, 0.15f, 0.12f, 1});
         }},
        // A burly rancher: green shirt, tan chaps, a full beard.
        {"Character_Morvel_02", [](LookBuilder& b) {
             Body body;
             body.shirt = {0.25f, 0.55f, 0.3f, 1};
             body.trousers = {0.72f, 0.55f, 0.35f, 1};
             body.boots = kBlack;
             body.hair = {0.2f, 0.12f, 0.06f, 1};
             body.torsoWidth = 1.2f;
             body.torsoDepth = 1.15f;
             body.limbs = 1.15f;
             b.Humanoid(body);
             b.Ball(kHead, {0, -0.06f, 0.07f}, {0.2f, 0.16f, 0.14f}, body.hair);  // the beard
             Belt(b, kBlack, {0.75f, 0.75f, 0.78f, 1}, 1.15f);
             for (float side : {-1.0f, 1.0f}) b.Box(kSpine, {0.08f * side, 0.22f, 0.125f}, {0.06f, 0.05f, 0.02f}, {0.15f, 0.35f, 0.2f, 1});
         }},
        // A cowgirl: pink shirt, a denim skirt, long fair hair, white boots.
        {"Character_Cowgirl_01", [](LookBuilder& b) {
             Body body;
             body.shirt = {0.95f, 0.45f, 0.65f, 1};
             // The same colour as the default skin, so the legs look bare below the skirt. A
             // different skin has to be set here as well.
             body.trousers = kFair;
             body.boots = kWhite;
             body.hair = {0.98f, 0.82f, 0.35f, 1};
             body.torsoWidth = 0.88f;
             body.limbs = 0.85f;
             b.Humanoid(body);
             b.Disc(kPelvis, {0, -0.06f, 0}, {0.36f, 0.2f, 0.3f}, kDenim);                  // the skirt
             b.Tube(kHead, {0, -0.05f, -0.07f}, 0.1f, 0.36f, body.hair, {}, {1.3f, 1, 0.8f});  // long hair
             Belt(b, kLeather, kGold, 1.1f);
         }},
        // A rodeo star: purple shirt, fringed vest, red braids, red boots.
        {"Character_Cowgirl_02", [](LookBuilder& b) {
             Body body;
             body.shirt = {0.55f, 0.3f, 0.75f, 1};
             body.trousers = {0.15f, 0.13f, 0.18f, 1};
             body.boots = {0.8f, 0.15f, 0.15f, 1};
             body.hair = {0.8f, 0.32f, 0.12f, 1};
             body.torsoWidth = 0.9f;
             body.limbs = 0.85f;
             b.Humanoid(body);
             const Colour vest{0.6f, 0.4f, 0.2f, 1};
             for (float side : {-1.0f, 1.0f}) {
                 // Each panel runs from 0.045 to 0.135 m off the middle, which leaves a 0.09 m
                 // strip of shirt between them.
                 b.Box(kSpine, {0.09f * side, 0.18f, 0.12f}, {0.09f, 0.3f, 0.03f}, vest);
                 b.Tube(kHead, {0.11f * side, -0.08f, -0.02f}, 0.035f, 0.26f, body.hair);  // braids
             }
             b.Box(kSpine, {0, 0.18f, -0.13f}, {0.26f, 0.32f, 0.03f}, vest);
             for (float x : {-0.1f, -0.05f, 0.0f, 0.05f, 0.1f}) b.Box(kSpine, {x, 0.0f, 0.13f}, {0.02f, 0.08f, 0.01f}, vest);
         }},
        // A tavern keeper: white blouse, laced corset, a long red skirt, a bun of dark hair.
        {"Character_Female_Wench", [](LookBuilder& b) {
             Body body;
             body.shirt = kWhite;
             body.trousers = {0.7f, 0.12f, 0.15f, 1};
             body.boots = kLeather;
             body.hair = {0.15f, 0.08f, 0.05f, 1};
             body.torsoWidth = 0.92f;
             body.limbs = 0.85f;
             b.Humanoid(body);
             b.Disc(kSpine, {0, 0.06f, 0}, {0.3f, 0.18f, 0.26f}, {0.35f, 0.12f, 0.1f, 1});   // the corset
             // Spans from 0.05 m above the pelvis to 0.65 m below it. It hangs on the pelvis
             // alone, so it stays stiff while the legs swing.
             b.Disc(kPelvis, {0, -0.3f, 0}, {0.5f, 0.7f, 0.42f}, body.trousers);               // the long skirt
             b.Ball(kHead, {0, 0.1f, -0.1f}, glm::vec3(0.12f), body.hair);                     // the bun
             for (float y : {0.02f, 0.07f, 0.12f}) b.Box(kSpine, {0, y, 0.13f}, {0.08f, 0.01f, 0.01f}, kWhite);
         }},
        // The governor: a navy long coat with gold buttons, a red sash, a powdered wig, a round belly.
        {"Character_Govenor_02", [](LookBuilder& b) {
             Body body;
             body.shirt = {0.12f, 0.16f, 0.38f, 1};
             // Without this the forearms would be drawn in the skin colour.
             body.sleeves = body.shirt;
             body.trousers = kWhite;
             body.boots = kBlack;
             body.hair = kWhite;
             body.skin = {0.98f, 0.76f, 0.68f, 1};
             body.torsoWidth = 1.25f;
             body.torsoDepth = 1.45f;
             b.Humanoid(body);
             b.Ball(kSpine, {0, 0.05f, 0.06f}, {0.32f, 0.3f, 0.3f}, body.shirt);  // the belly
             b.Box(kPelvis, {0, -0.2f, -0.12f}, {0.34f, 0.42f, 0.04f}, body.shirt);  // the coat's tails
             // The stretch turns a thin tube into a flat band: its radius of 0.03 m becomes 0.18 m
             // front to back and stays 0.03 m otherwise.
             b.Tube(kSpine, {0, 0.2f, 0.0f}, 0.03f, 0.6f, {0.8f, 0.12f, 0.15f, 1}, {0, 0, 40}, {1, 1, 6});  // the sash
             // The chest's front lies at 0.14 * 1.45 = 0.203 m, so buttons centred at 0.205 m
             // stand half out of the coat. Move them if torsoDepth changes.
             for (float y : {0.0f, 0.1f, 0.2f}) b.Ball(kSpine, {0, y, 0.205f}, glm::vec3(0.035f), kGold);
             for (float side : {-1.0f, 1.0f}) b.Ball(kHead, {0.12f * side, -0.02f, -0.02f}, {0.08f, 0.14f, 0.12f}, kWhite);  // curls
             b.Ball(kHead, {0, 0.0f, -0.11f}, {0.12f, 0.16f, 0.08f}, kWhite);
         }},
        // A pirate: a striped shirt, red bandana, eye patch and a black beard.
        {"Character_Pirate_Seamn_01", [](LookBuilder& b) {
             Body body;
             body.shirt = kWhite;
             body.trousers = {0.35f, 0.25f, 0.18f, 1};
             body.boots = kBlack;
             body.skin = kTan;
             body.hair = {0.8f, 0.12f, 0.12f, 1};  // the bandana
             body.limbs = 1.05f;
             b.Humanoid(body);
             const Colour stripe{0.15f, 0.25f, 0.6f, 1};
             // The stripes are 0.3 m deep against the chest's 0.28 m, so they stand out in front
             // and behind.
             for (int i = 0; i < 4; ++i) b.Disc(kSpine, {0, 0.02f + 0.08f * static_cast<float>(i), 0}, {0.3f, 0.03f, 0.3f}, stripe);
             b.Part(kHead, MeshShape::Wedge, {0, 0.06f, -0.14f}, {0.03f, 0.1f, 0.08f}, body.hair, {0, 90, 0});  // the knot
             // Placed over the eye on the negative X side, 0.01 m further forward than the eye's
             // centre. The turn about X points the disc's flat face to the front.
             b.Disc(kHead, {-0.045f, 0.04f, 0.115f}, {0.06f, 0.015f, 0.06f}, kBlack, {90, 0, 0});  // the patch
             // A thin disc through the whole head. At 0.26 m across it is just wider than the head
             // (0.24 m) and the bandana (0.255 m), so only its rim shows, as a line.
             b.Disc(kHead, {0, 0.06f, 0.0f}, {0.26f, 0.012f, 0.26f}, kBlack, {-30, 0, 0});  // its string
             b.Ball(kHead, {0, -0.07f, 0.07f}, {0.17f, 0.12f, 0.12f}, kBlack);  // the beard
             Belt(b, kBlack, kGold);
         }},
        // A skeleton in bone white.
        {"Character_Skeleton_01", [](LookBuilder& b) { Skeleton(b, {0.93f, 0.9f, 0.8f, 1}, kBlack); }},
        // A cursed skeleton: dark bones, glowing red eyes, a torn purple cape.
        {"Character_Skeleton_03", [](LookBuilder& b) {
             Skeleton(b, {0.42f, 0.45f, 0.4f, 1}, {1, 0.15f, 0.1f, 1});
             b.Box(kSpine, {0, 0.12f, -0.14f}, {0.36f, 0.5f, 0.03f}, {0.4f, 0.15f, 0.45f, 1});
             b.Disc(kSpine, {0, 0.36f, 0}, {0.3f, 0.04f, 0.26f}, kGold);
         }},
    };
    return looks;
}

// Searches direct children only and returns the first match, or null if there is none. The meshes,
// all named "Part", lie one level deeper and are not seen.
SceneObject* ChildNamed(SceneObject& parent, std::string_view name) {
    for (Transform* c : parent.transform().children())
        if (c->object().name() == name) return &c->object();
    return nullptr;
}

const LookFn* LookOf(std::string_view item) {
    // Bound by reference, so the address returned is that of the table's entry and not of a loop
    // copy.
    for (const auto& [name, fn] : Looks())
        if (name == item) return &fn;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& RiderLookNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& look : Looks()) out.push_back(look.first);
        return out;
    }();
    return names;
}

bool HasRiderLook(std::string_view item) { return LookOf(item) != nullptr; }

// An unknown item returns before the builder exists, so the element gets no empty groups. An
// earlier look is not cleared: start from an element without one, or the name search will find
// only the first set.
void BuildRiderLook(SceneObject& element, std::string_view item, float scale) {
    const LookFn* fn = LookOf(item);
    if (!fn) return;
    LookBuilder builder(element, scale);
    (*fn)(builder);
}

// Sums each bone's offset onto its parent's position, because the groups are not nested. This
// needs parents to come before their children in kHumanoidBones. Pass the scale the look was built
// with: at 2, an offset of 0.3 m becomes 0.6 m. Rotations are left alone.
void PlaceRiderLookAtRest(SceneObject& element, float scale) {
    std::array<glm::vec3, kHumanoidBoneCount> at{};
    for (int i = 0; i < kHumanoidBoneCount; ++i) {
        const HumanoidBone& b = kHumanoidBones[static_cast<size_t>(i)];
        at[static_cast<size_t>(i)] = b.parent < 0 ? glm::vec3(0, kHumanoidPelvisHeight * scale, 0)
                                                  : at[static_cast<size_t>(b.parent)] + b.localPosition * scale;
        // A missing group is skipped, but its position is already recorded, so its child bones
        // still land in the right place.
        if (SceneObject* group = ChildNamed(element, b.name))
            group->transform().SetLocalPosition(at[static_cast<size_t>(i)]);
    }
}

// Call it once the look is built under this object. A muscle without a group still gets a null
// entry, which keeps index i the same in both lists. Binding again replaces the old list.
void RiderLookFollower::Bind(RagdollPuppet& p) {
    puppet = &p;
    groups.clear();
    for (const RagdollPuppet::Muscle& m : p.muscles) groups.emplace_back(ChildNamed(object(), m.name));
}

void RiderLookFollower::Follow() {
    RagdollPuppet* p = puppet.Get();
    if (!p) return;
    // The puppet's muscle list is read afresh here and may differ in length from the one bound, so
    // the loop stays within both.
    const size_t n = std::min(groups.size(), p->muscles.size());
    for (size_t i = 0; i < n; ++i) {
        SceneObject* group = groups[i].Get();
        const Rigidbody* rb = p->muscles[i].rigidbody.Get();
        // If either side is gone, that group keeps its last pose and the others still follow.
        if (!group || !rb) continue;
        group->transform().SetPositionAndRotation(rb->transform().position(), rb->transform().rotation());
    }
}

}  // namespace rf
