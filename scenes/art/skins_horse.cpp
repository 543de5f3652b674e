/*
 * Dresses a horse preset by hanging primitive meshes on its named bones. A static table gives each
 * item its coat and mane colours and a function that adds its marks. AddHorseBoneShapes draws the
 * bones in the colours it is given, while AddHorseMarks uses the table's own, so the caller has to
 * take the former from HorseColoursOf for the same item to keep the two in step. Both find bones
 * by name, so the bones must exist first.
 */
#include "scenes/art/skins_horse.h"

#include <cmath>
#include <functional>

#include <glm/gtc/quaternion.hpp>
#include <utility>

#include "platform/core/scene.h"
#include "platform/render/effects.h"
#include "scenes/art/horse_rig.h"

namespace rf {
namespace {

using Colour = glm::vec4;
constexpr Colour kWhite{0.95f, 0.94f, 0.9f, 1};
constexpr Colour kBlack{0.08f, 0.07f, 0.07f, 1};
constexpr Colour kHoof{0.2f, 0.16f, 0.12f, 1};

class MarkBuilder {
public:
    explicit MarkBuilder(SceneObject& preset) : preset_(preset) {}
    // Marks are children of a bone and placed in its local space, so they follow it as it moves. A
    // preset lacking the bone gets no mark and no error; the helpers below drop the null.
    SceneObject* Part(std::string_view bone, MeshShape shape, glm::vec3 pos, glm::vec3 size, Colour c,
                      glm::vec3 euler = glm::vec3(0)) {
        SceneObject* parent = preset_.FindDescendant(bone);
        if (!parent) return nullptr;
        SceneObject* o = CreateObject("Mark", &parent->transform());
        o->transform().SetLocalPosition(pos);
        o->transform().SetLocalEulerAngles(euler);
        auto* mesh = o->AddComponent<MeshFilter>();
        mesh->shape = shape;
        mesh->size = size;
        o->AddComponent<MeshRenderer>()->color = c;
        return o;
    }
    void Ball(std::string_view bone, glm::vec3 pos, glm::vec3 size, Colour c) { Part(bone, MeshShape::Sphere, pos, size, c); }
    void Disc(std::string_view bone, glm::vec3 pos, glm::vec3 size, Colour c, glm::vec3 euler = glm::vec3(0)) {
        Part(bone, MeshShape::Cylinder, pos, size, c, euler);
    }
    void Box(std::string_view bone, glm::vec3 pos, glm::vec3 size, Colour c, glm::vec3 euler = glm::vec3(0)) {
        Part(bone, MeshShape::Box, pos, size, c, euler);
    }

private:
    SceneObject& preset_;
};

const char* const kLegs[] = {"Leg.FL", "Leg.FR", "Leg.BL", "Leg.BR"};

// What every horse wears: eyes, hooves, a mane along the neck and the saddle.
void Common(MarkBuilder& m, const HorseColours& c, Colour eyes, Colour saddle, Colour hooves = kHoof) {
    for (float side : {-1.0f, 1.0f}) m.Ball("Head", {side * 0.085f, -0.04f, 0.14f}, glm::vec3(0.05f), eyes);
    for (const char* leg : kLegs) m.Disc(leg, {0, -0.97f, 0}, {0.16f, 0.1f, 0.16f}, hooves);
    // 36.87 degrees has cosine 0.8 and sine 0.6, so the box's Y axis turns to (0, 0.8, 0.6). The
    // zebra's neck stripes and the nightmare's flames step along that same direction; change one
    // and the others must follow.
    m.Box("Neck", {0, 0.3f, 0.1f}, {0.06f, 0.62f, 0.1f}, c.mane, {36.87f, 0, 0});
    m.Box("Body", {0, 0.255f, -0.05f}, {0.52f, 0.06f, 0.5f}, saddle);
    m.Disc("Body", {0, 0.3f, 0.2f}, {0.08f, 0.1f, 0.08f}, saddle);  // the horn of the saddle
}

void Socks(MarkBuilder& m, Colour c) {
    for (const char* leg : kLegs) m.Disc(leg, {0, -0.78f, 0}, {0.155f, 0.3f, 0.155f}, c);
}

using MarkFn = std::function<void(MarkBuilder&, const HorseColours&)>;
struct Look {
    std::string name;
    HorseColours colours;
    MarkFn marks;
};

// Built once on first use and never changed, so LookOf can hand out pointers to its rows.
// HorseLookNames keeps this order and its first entry is special to callers, so new horses belong
// after it.
const std::vector<Look>& Looks() {
    static const std::vector<Look> looks = {
        {"Horse_Bay", {}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, kBlack, {0.35f, 0.18f, 0.08f, 1});
         }},
        {"Horse_Black", {{0.12f, 0.11f, 0.12f, 1}, {0.05f, 0.05f, 0.06f, 1}}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, {0.9f, 0.85f, 0.7f, 1}, {0.7f, 0.12f, 0.12f, 1});
             m.Box("Head", {0, 0.005f, 0.22f}, {0.05f, 0.02f, 0.25f}, kWhite, {26.6f, 0, 0});  // the blaze
         }},
        {"Horse_White", {{0.93f, 0.92f, 0.9f, 1}, {0.8f, 0.8f, 0.82f, 1}}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, kBlack, {0.2f, 0.35f, 0.75f, 1}, {0.5f, 0.5f, 0.52f, 1});
         }},
        {"Horse_Palomino", {{0.9f, 0.7f, 0.35f, 1}, {0.98f, 0.95f, 0.85f, 1}}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, kBlack, {0.45f, 0.25f, 0.1f, 1});
             Socks(m, kWhite);
         }},
        {"Horse_Pinto", {{0.95f, 0.93f, 0.88f, 1}, {0.2f, 0.12f, 0.07f, 1}}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, kBlack, {0.15f, 0.5f, 0.3f, 1});
             const Colour patch{0.5f, 0.28f, 0.12f, 1};
             m.Ball("Body", {0.2f, 0.05f, 0.3f}, {0.2f, 0.4f, 0.5f}, patch);
             m.Ball("Body", {-0.2f, -0.05f, -0.35f}, {0.2f, 0.38f, 0.45f}, patch);
             m.Ball("Body", {0.19f, -0.1f, -0.3f}, {0.2f, 0.25f, 0.3f}, patch);
             m.Ball("Neck", {0, 0.2f, 0.15f}, {0.26f, 0.3f, 0.2f}, patch);
         }},
        {"Horse_Zebra", {{0.95f, 0.95f, 0.95f, 1}, {0.08f, 0.08f, 0.08f, 1}}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, kBlack, {0.8f, 0.5f, 0.1f, 1});
             // Seven rings 0.15 apart run from z -0.45 to 0.45. The quarter turn about X lays each
             // disc's axis along the barrel.
             for (int i = 0; i < 7; ++i)
                 m.Disc("Body", {0, -0.05f, -0.45f + 0.15f * static_cast<float>(i)}, {0.62f, 0.04f, 0.62f}, kBlack, {90, 0, 0});
             for (int i = 0; i < 4; ++i)
                 m.Disc("Neck", {0, 0.8f * (0.1f + 0.13f * static_cast<float>(i)), 0.6f * (0.1f + 0.13f * static_cast<float>(i))},
                        {0.26f, 0.04f, 0.26f}, kBlack, {36.87f, 0, 0});
             for (const char* leg : kLegs)
                 for (int i = 0; i < 3; ++i)
                     m.Disc(leg, {0, -0.25f - 0.2f * static_cast<float>(i), 0}, {0.155f, 0.04f, 0.155f}, kBlack);
         }},
        {"Horse_Unicorn", {{0.98f, 0.96f, 1.0f, 1}, {0.95f, 0.5f, 0.8f, 1}}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, {0.35f, 0.2f, 0.6f, 1}, {0.55f, 0.35f, 0.85f, 1}, {0.95f, 0.75f, 0.2f, 1});
             m.Part("Head", MeshShape::Capsule, {0, 0.1f, 0.1f}, {0.035f, 0.36f, 0.035f}, {0.95f, 0.78f, 0.25f, 1}, {40, 0, 0});
             // It is wider than the first mane (0.1 against 0.06) but thinner front to back, so it
             // shows as a strip 0.02 wide on each side.
             m.Box("Neck", {0, 0.27f, 0.06f}, {0.1f, 0.6f, 0.06f}, {0.5f, 0.75f, 0.98f, 1}, {36.87f, 0, 0});  // a second, blue mane
         }},
        {"Horse_Nightmare", {{0.16f, 0.1f, 0.2f, 1}, {1.0f, 0.45f, 0.08f, 1}}, [](MarkBuilder& m, const HorseColours& c) {
             Common(m, c, {1, 0.15f, 0.1f, 1}, kBlack, {1.0f, 0.45f, 0.08f, 1});
             // Each flame is 0.14 further along the neck's direction; the fixed 0.1 up and 0.1
             // back moves the row off the neck's line to the mane's side. The first sits at y
             // 0.212, z -0.016.
             for (int i = 0; i < 4; ++i)  // flames along the mane
                 m.Part("Neck", MeshShape::Wedge,
                        {0, 0.8f * 0.14f * static_cast<float>(i + 1) + 0.1f, 0.6f * 0.14f * static_cast<float>(i + 1) - 0.1f},
                        {0.05f, 0.2f, 0.14f}, {1.0f, 0.75f, 0.1f, 1}, {36.87f, 90, 0});
         }},
    };
    return looks;
}

const Look* LookOf(std::string_view item) {
    for (const Look& l : Looks())
        if (l.name == item) return &l;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& HorseLookNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Look& l : Looks()) out.push_back(l.name);
        return out;
    }();
    return names;
}

bool HasHorseLook(std::string_view item) { return LookOf(item) != nullptr; }

// An unknown item gets the default colours, which are also the bay's, while AddHorseMarks gives it
// no marks at all.
HorseColours HorseColoursOf(std::string_view item) {
    const Look* l = LookOf(item);
    return l ? l->colours : HorseColours{};
}

void AddHorseBoneShapes(SceneObject& preset, const HorseColours& colours) {
    for (int i = 1; i < kHorseBoneCount; ++i) {
        const HorseBone& bone = kHorseBones[static_cast<size_t>(i)];
        SceneObject* boneObj = preset.FindDescendant(bone.name);
        if (!boneObj) continue;
        SceneObject* shape = CreateObject("Shape", &boneObj->transform());
        shape->transform().SetPosition(boneObj->transform().position());
        // Half the length along the axis centres the capsule between the bone's two ends; this and
        // the angle below need an axis of unit length.
        shape->transform().SetLocalPosition(bone.axis * (bone.length * 0.5f));
        // The capsule's long axis (its Y) along the bone.
        const glm::vec3 y(0, 1, 0);
        // The cross product is the axis to turn about, and its length is the sine of the angle.
        // For a bone along (0, 0.8, 0.6) it is (0.6, 0, 0) and the turn is acos 0.8, about 36.87
        // degrees.
        const glm::vec3 cross = glm::cross(y, bone.axis);
        // Near zero the bone is parallel to Y and normalising would divide by almost nothing:
        // pointing up needs no turn, pointing down takes the half turn about X. The clamp keeps
        // rounding from pushing acos outside its domain, which would give NaN.
        if (glm::length(cross) > 1e-4f)
            shape->transform().SetLocalRotation(
                glm::angleAxis(std::acos(glm::clamp(glm::dot(y, bone.axis), -1.0f, 1.0f)), glm::normalize(cross)));
        else if (glm::dot(y, bone.axis) < 0)
            shape->transform().SetLocalRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(1, 0, 0)));
        auto* mesh = shape->AddComponent<MeshFilter>();
        mesh->shape = MeshShape::Capsule;
        mesh->size = {bone.radius, bone.length + 2 * bone.radius, bone.radius};
        // 1 and 7 are positions in kHorseBones, so reordering that table would put the mane's
        // colour on other bones.
        shape->AddComponent<MeshRenderer>()->color = i == 7 || i == 1 ? colours.mane : colours.coat;
    }
}

void AddHorseMarks(SceneObject& preset, std::string_view item) {
    const Look* l = LookOf(item);
    if (!l) return;
    MarkBuilder builder(preset);
    l->marks(builder, l->colours);
}

}  // namespace rf
