/*
 * Builds each hat from primitive meshes that a recipe function places one by one. A single static
 * table pairs item names with recipes; the name list, the existence check and the build all read
 * it, so one new row makes a hat known to all three. Building looks the name up, wraps the seat
 * and the scale in a short-lived builder and hands that to the recipe. Recipes state positions and
 * sizes for scale 1.
 */
#include "scenes/art/skins_hat.h"

#include <cmath>
#include <functional>
#include <utility>

#include "platform/core/scene.h"
#include "platform/render/effects.h"

namespace rf {
namespace {

using Colour = glm::vec4;
constexpr Colour kBlack{0.08f, 0.07f, 0.07f, 1};
constexpr Colour kGold{0.95f, 0.75f, 0.2f, 1};
constexpr Colour kRed{0.8f, 0.12f, 0.12f, 1};

class HatBuilder {
public:
    HatBuilder(SceneObject& element, float scale) : element_(element), scale_(scale) {}
    // Scale multiplies offsets as well as sizes, so a hat grows about the seat's origin and its
    // parts stay joined: at scale 2 a part 0.1 up sits at 0.2 and is twice as large. Angles are in
    // degrees. Each call adds a new child, so a second recipe run on one seat stacks the hats.
    SceneObject* Part(MeshShape shape, glm::vec3 pos, glm::vec3 size, Colour c, glm::vec3 euler = glm::vec3(0)) {
        SceneObject* o = CreateObject("Part", &element_.transform());
        o->transform().SetLocalPosition(pos * scale_);
        o->transform().SetLocalEulerAngles(euler);
        auto* mesh = o->AddComponent<MeshFilter>();
        mesh->shape = shape;
        mesh->size = size * scale_;
        o->AddComponent<MeshRenderer>()->color = c;
        return o;
    }
    void Disc(glm::vec3 pos, glm::vec3 size, Colour c, glm::vec3 euler = glm::vec3(0)) { Part(MeshShape::Cylinder, pos, size, c, euler); }
    void Ball(glm::vec3 pos, glm::vec3 size, Colour c) { Part(MeshShape::Sphere, pos, size, c); }
    void Box(glm::vec3 pos, glm::vec3 size, Colour c, glm::vec3 euler = glm::vec3(0)) { Part(MeshShape::Box, pos, size, c, euler); }

private:
    SceneObject& element_;
    float scale_;
};

// A brimmed hat with a dented crown and a band.
void Brimmed(HatBuilder& h, Colour felt, Colour band, float brim, float crown) {
    h.Disc({0, -0.02f, 0}, {brim, 0.03f, brim * 0.88f}, felt);
    for (float side : {-1.0f, 1.0f}) h.Disc({side * brim * 0.42f, 0.0f, 0}, {brim * 0.2f, 0.03f, brim * 0.7f}, felt, {0, 0, side * -25});
    h.Disc({0, crown * 0.5f - 0.01f, 0}, {0.25f, crown, 0.23f}, felt);
    // A darker strip stands 0.02 above the crown's top instead of cutting into it. Multiplying the
    // felt by 0.8 also takes its alpha to 0.8, and the added 0.2 brings it back to 1.
    h.Box({0, crown - 0.005f, 0}, {0.05f, 0.03f, 0.18f}, felt * 0.8f + Colour(0, 0, 0, 0.2f));  // the dent
    h.Disc({0, 0.025f, 0}, {0.262f, 0.035f, 0.242f}, band);
}

using HatFn = std::function<void(HatBuilder&)>;

// Built on the first call and constant afterwards, so pointers into it stay good. The order of
// rows is the order HatLookNames reports.
const std::vector<std::pair<std::string, HatFn>>& Hats() {
    static const std::vector<std::pair<std::string, HatFn>> hats = {
        {"Hat_Cowboy", [](HatBuilder& h) { Brimmed(h, {0.55f, 0.35f, 0.15f, 1}, {0.3f, 0.18f, 0.08f, 1}, 0.48f, 0.15f); }},
        {"Hat_Sheriff", [](HatBuilder& h) {
             Brimmed(h, kBlack, {0.55f, 0.55f, 0.6f, 1}, 0.5f, 0.16f);
             h.Part(MeshShape::Cylinder, {0, 0.07f, 0.12f}, {0.07f, 0.015f, 0.07f}, kGold, {90, 0, 0});  // the star
         }},
        {"Hat_Sombrero", [](HatBuilder& h) {
             const Colour straw{0.95f, 0.8f, 0.4f, 1};
             h.Disc({0, -0.01f, 0}, {0.85f, 0.03f, 0.85f}, straw);
             h.Disc({0, 0.02f, 0}, {0.86f, 0.03f, 0.86f}, kRed);
             h.Disc({0, 0.1f, 0}, {0.24f, 0.2f, 0.24f}, straw);
             h.Ball({0, 0.2f, 0}, {0.2f, 0.12f, 0.2f}, straw);
             h.Disc({0, 0.04f, 0}, {0.26f, 0.04f, 0.26f}, {0.2f, 0.6f, 0.3f, 1});
         }},
        {"Hat_Bowler", [](HatBuilder& h) {
             const Colour felt{0.3f, 0.2f, 0.12f, 1};
             h.Disc({0, -0.01f, 0}, {0.34f, 0.025f, 0.32f}, felt);
             h.Ball({0, 0.05f, 0}, {0.26f, 0.22f, 0.25f}, felt);
             h.Disc({0, 0.02f, 0}, {0.265f, 0.03f, 0.255f}, kBlack);
         }},
        {"Hat_TopHat", [](HatBuilder& h) {
             h.Disc({0, -0.01f, 0}, {0.36f, 0.025f, 0.34f}, kBlack);
             h.Disc({0, 0.16f, 0}, {0.24f, 0.32f, 0.23f}, kBlack);
             h.Disc({0, 0.04f, 0}, {0.245f, 0.05f, 0.235f}, kRed);
         }},
        {"Hat_Tricorn", [](HatBuilder& h) {
             const Colour navy{0.12f, 0.14f, 0.3f, 1};
             h.Disc({0, 0.05f, 0}, {0.26f, 0.12f, 0.25f}, navy);
             for (int i = 0; i < 3; ++i) {
                 // The same yaw places a side on the circle and turns it to face outward; sine
                 // goes with X and cosine with Z because yaw 0 looks along Z.
                 const float yaw = 120.0f * static_cast<float>(i);
                 const float a = glm::radians(yaw);
                 h.Box({0.13f * std::sin(a), 0.06f, 0.13f * std::cos(a)}, {0.26f, 0.12f, 0.03f}, navy, {-20, yaw, 0});
                 h.Box({0.145f * std::sin(a), 0.125f, 0.145f * std::cos(a)}, {0.26f, 0.02f, 0.035f}, kGold, {-20, yaw, 0});
             }
         }},
        {"Hat_Viking", [](HatBuilder& h) {
             const Colour steel{0.62f, 0.64f, 0.68f, 1};
             const Colour horn{0.95f, 0.9f, 0.75f, 1};
             h.Ball({0, 0.0f, 0}, {0.27f, 0.24f, 0.27f}, steel);
             h.Disc({0, -0.02f, 0}, {0.28f, 0.04f, 0.28f}, {0.55f, 0.4f, 0.2f, 1});
             h.Box({0, 0.02f, 0.0f}, {0.03f, 0.2f, 0.28f}, {0.55f, 0.4f, 0.2f, 1});
             for (float side : {-1.0f, 1.0f}) {
                 // The thick piece leans out by 50 degrees and the thin tip by 15, so the horn
                 // bends upward.
                 h.Part(MeshShape::Capsule, {side * 0.17f, 0.06f, 0}, {0.035f, 0.2f, 0.035f}, horn, {0, 0, side * -50});
                 h.Part(MeshShape::Capsule, {side * 0.23f, 0.15f, 0}, {0.022f, 0.12f, 0.022f}, horn, {0, 0, side * -15});
             }
         }},
        {"Hat_Crown", [](HatBuilder& h) {
             h.Disc({0, 0.04f, 0}, {0.25f, 0.1f, 0.25f}, kGold);
             for (int i = 0; i < 6; ++i) {
                 const float a = glm::radians(60.0f * static_cast<float>(i));
                 h.Part(MeshShape::Wedge, {0.11f * std::sin(a), 0.12f, 0.11f * std::cos(a)}, {0.06f, 0.09f, 0.02f}, kGold,
                        {0, 60.0f * static_cast<float>(i), 0});
                 // The jewels' centres lie inside the band's radius of 0.125, but they reach 0.118
                 // + 0.0175 = 0.1355 and so stand out. With six of them, red and blue alternate
                 // all the way round.
                 h.Ball({0.118f * std::sin(a), 0.04f, 0.118f * std::cos(a)}, glm::vec3(0.035f), i % 2 ? kRed : Colour{0.2f, 0.4f, 0.9f, 1});
             }
         }},
    };
    return hats;
}

// Compares names exactly; the result points into the static table, or is null for an unknown name.
const HatFn* HatOf(std::string_view item) {
    for (const auto& [name, fn] : Hats())
        if (name == item) return &fn;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& HatLookNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& hat : Hats()) out.push_back(hat.first);
        return out;
    }();
    return names;
}

bool HasHatLook(std::string_view item) { return HatOf(item) != nullptr; }

// An unknown item leaves the element untouched and reports nothing; HasHatLook tells the cases
// apart beforehand.
void BuildHatLook(SceneObject& element, std::string_view item, float scale) {
    if (const HatFn* fn = HatOf(item)) {
        HatBuilder builder(element, scale);
        (*fn)(builder);
    }
}

}  // namespace rf
