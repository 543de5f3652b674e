/*
 * Draws the shop's skins from one table of colours and hat kinds, in two forms. SoftSkinPages
 * holds the table; BuildSoftSkinFigure turns an entry into scene objects, new on each call, while
 * SoftSkinPortrait paints the same entry on a 2D canvas and keeps the sprite under the skin's
 * name. The two share only the table entry and a few colours, so a new hat kind or a changed
 * feature has to be drawn in both. SoftShopSprite paints and keeps the shop's own images in the
 * same way.
 */
#include "scenes/art/soft_skins.h"

#include <cmath>
#include <map>

#include "platform/core/scene.h"
#include "platform/render/effects.h"
#include "platform/ui/sprites.h"

namespace rf {
namespace {

using Look = SoftSkinLook;

const glm::vec4 kTan{0.93f, 0.76f, 0.6f, 1};
const glm::vec4 kDarkTan{0.72f, 0.52f, 0.38f, 1};
const glm::vec4 kBone{0.93f, 0.92f, 0.85f, 1};
const glm::vec4 kDark{0.12f, 0.1f, 0.1f, 1};

// Fills SoftSkinLook by position, so the order here must follow the order of its fields. Four of
// them are colours of one type, and the compiler would not notice a swap.
Look Rider(const char* name, glm::vec4 face, glm::vec4 shirt, glm::vec4 trousers, glm::vec4 hat,
           Look::Hat kind = Look::Hat::Cowboy) {
    return {name, face, shirt, trousers, hat, kind, false};
}
Look Skeleton(const char* name, glm::vec4 shirt, glm::vec4 trousers, glm::vec4 hat, Look::Hat kind) {
    return {name, kBone, shirt, trousers, hat, kind, true};
}

// `size` means what the mesh shape takes: for a capsule x is the radius and y the height, which is
// why the capsules below pass 0 for z.
SceneObject* Piece(Transform* parent, const char* name, MeshShape shape, glm::vec3 at, glm::vec3 size,
                   glm::vec4 color, glm::vec3 turn = {0, 0, 0}) {
    SceneObject* o = CreateObject(name, parent);
    o->transform().SetLocalPosition(at);
    o->transform().SetLocalEulerAngles(turn);
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = shape;
    mf->size = size;
    o->AddComponent<MeshRenderer>()->color = color;
    return o;
}

// Scales red, green and blue only; alpha is kept so the result is as opaque as the source.
glm::vec4 Darker(glm::vec4 c, float by) { return {glm::vec3(c) * by, c.a}; }

}  // namespace

// Filled on the first call. The names are keys for the portrait cache too, so two skins must not
// share one.
const std::vector<SoftSkinPageLook>& SoftSkinPages() {
    static const std::vector<SoftSkinPageLook> pages{
        {"Ranch",
         {Rider("morvel_01", kTan, {0.85f, 0.25f, 0.2f, 1}, {0.25f, 0.35f, 0.65f, 1}, {0.55f, 0.35f, 0.18f, 1}),
          Rider("morvel_02", kDarkTan, {0.25f, 0.6f, 0.3f, 1}, {0.35f, 0.25f, 0.18f, 1}, {0.15f, 0.13f, 0.12f, 1}),
          Rider("cowgirl_01", kTan, {0.98f, 0.8f, 0.25f, 1}, {0.3f, 0.45f, 0.75f, 1}, {0.95f, 0.5f, 0.65f, 1})}},
        {"Saloon",
         {Rider("cowgirl_02", kDarkTan, {0.6f, 0.3f, 0.75f, 1}, {0.2f, 0.2f, 0.25f, 1}, {0.97f, 0.95f, 0.9f, 1}),
          Rider("female_wench", kTan, {0.9f, 0.9f, 0.85f, 1}, {0.7f, 0.15f, 0.2f, 1}, {0.75f, 0.12f, 0.15f, 1},
                Look::Hat::Bandana),
          Rider("govenor", kTan, {0.4f, 0.42f, 0.48f, 1}, {0.2f, 0.2f, 0.24f, 1}, {0.1f, 0.1f, 0.12f, 1},
                Look::Hat::Top)}},
        {"Haunted",
         {Skeleton("pirate_seaman", {0.2f, 0.3f, 0.55f, 1}, {0.9f, 0.88f, 0.8f, 1}, {0.85f, 0.2f, 0.2f, 1},
                   Look::Hat::Bandana),
          Skeleton("skeleton_01", {0.15f, 0.15f, 0.17f, 1}, {0.15f, 0.15f, 0.17f, 1}, {0.15f, 0.13f, 0.12f, 1},
                   Look::Hat::Cowboy),
          Skeleton("skeleton_03", {0.45f, 0.75f, 0.3f, 1}, {0.3f, 0.2f, 0.35f, 1}, {0.85f, 0.35f, 0.15f, 1},
                   Look::Hat::Top)}},
    };
    return pages;
}

SceneObject* BuildSoftSkinFigure(Transform* parent, const SoftSkinLook& look) {
    SceneObject* root = CreateObject(look.name, parent);
    Transform* t = &root->transform();
    // Legs, body and arms.
    Piece(t, "LegL", MeshShape::Capsule, {-0.13f, 0.45f, 0}, {0.11f, 0.9f, 0}, look.trousers);
    // Centred at 0.45 with a height of 0.9, the leg runs from 0 to 0.9, which puts the feet on the
    // root's origin.
    Piece(t, "LegR", MeshShape::Capsule, {0.13f, 0.45f, 0}, {0.11f, 0.9f, 0}, look.trousers);
    Piece(t, "BootL", MeshShape::Box, {-0.13f, 0.06f, 0.05f}, {0.2f, 0.12f, 0.3f}, Darker(look.trousers, 0.45f));
    Piece(t, "BootR", MeshShape::Box, {0.13f, 0.06f, 0.05f}, {0.2f, 0.12f, 0.3f}, Darker(look.trousers, 0.45f));
    Piece(t, "Body", MeshShape::Capsule, {0, 1.18f, 0}, {0.26f, 0.8f, 0}, look.shirt);
    // Covers the join where the body, reaching down to 0.78, overlaps the legs, reaching up to
    // 0.9.
    Piece(t, "Belt", MeshShape::Cylinder, {0, 0.92f, 0}, {0.5f, 0.08f, 0.46f}, Darker(look.trousers, 0.35f));
    Piece(t, "ArmL", MeshShape::Capsule, {-0.36f, 1.12f, 0}, {0.09f, 0.72f, 0}, look.shirt, {0, 0, -12});
    // The 12-degree turn swings the arm's lower end outwards to about x = 0.36 + 0.36 * sin 12° =
    // 0.43 and y = 1.12 - 0.36 * cos 12° = 0.77. The hand is placed there by its own numbers, so
    // it must be moved whenever the arm's angle or length changes.
    Piece(t, "ArmR", MeshShape::Capsule, {0.36f, 1.12f, 0}, {0.09f, 0.72f, 0}, look.shirt, {0, 0, 12});
    Piece(t, "HandL", MeshShape::Sphere, {-0.43f, 0.78f, 0}, {0.14f, 0.14f, 0.14f}, look.face);
    Piece(t, "HandR", MeshShape::Sphere, {0.43f, 0.78f, 0}, {0.14f, 0.14f, 0.14f}, look.face);
    if (look.skeleton)
        for (int r = 0; r < 3; ++r)
            Piece(t, "Rib", MeshShape::Box, {0, 1.3f - 0.12f * static_cast<float>(r), 0.26f}, {0.3f, 0.04f, 0.02f},
                  kBone);
    // Head and face.
    Piece(t, "Head", MeshShape::Sphere, {0, 1.74f, 0}, {0.4f, 0.42f, 0.4f}, look.face);
    const glm::vec4 eyes = look.skeleton ? kDark : glm::vec4(0.1f, 0.08f, 0.08f, 1);
    // A skeleton's sockets are twice as wide as a rider's eyes; both are flattened front to back.
    const float eye = look.skeleton ? 0.1f : 0.05f;
    Piece(t, "EyeL", MeshShape::Sphere, {-0.08f, 1.77f, 0.17f}, {eye, eye, eye * 0.6f}, eyes);
    Piece(t, "EyeR", MeshShape::Sphere, {0.08f, 1.77f, 0.17f}, {eye, eye, eye * 0.6f}, eyes);
    // The hat.
    switch (look.hatKind) {
        case Look::Hat::Cowboy:
            Piece(t, "Brim", MeshShape::Cylinder, {0, 1.9f, 0}, {0.72f, 0.04f, 0.62f}, look.hat);
            Piece(t, "Crown", MeshShape::Cylinder, {0, 2.0f, 0}, {0.34f, 0.2f, 0.32f}, look.hat);
            // Slightly wider than the crown (0.35 against 0.34), or the crown would hide it.
            Piece(t, "Band", MeshShape::Cylinder, {0, 1.93f, 0}, {0.35f, 0.04f, 0.33f}, Darker(look.hat, 0.5f));
            break;
        case Look::Hat::Top:
            Piece(t, "Brim", MeshShape::Cylinder, {0, 1.9f, 0}, {0.5f, 0.04f, 0.5f}, look.hat);
            Piece(t, "Crown", MeshShape::Cylinder, {0, 2.08f, 0}, {0.32f, 0.36f, 0.32f}, look.hat);
            Piece(t, "Band", MeshShape::Cylinder, {0, 1.95f, 0}, {0.33f, 0.06f, 0.33f}, {0.7f, 0.1f, 0.15f, 1});
            break;
        case Look::Hat::Bandana:
            // Wider than the head (0.43 against 0.4) and set high, so it wraps the crown like a
            // cap.
            Piece(t, "Bandana", MeshShape::Sphere, {0, 1.84f, 0.01f}, {0.43f, 0.26f, 0.43f}, look.hat);
            Piece(t, "Knot", MeshShape::Sphere, {0.05f, 1.84f, -0.21f}, {0.1f, 0.1f, 0.1f}, look.hat);
            break;
    }
    return root;
}

// Paints from back to front, each Fill covering what lies below it, so the order of the calls
// matters. Canvas y points up: the shoulders are near 8 and the hats near 100. A portrait is found
// again by name alone, so changed colours under a known name still return the first sprite.
std::shared_ptr<const Sprite> SoftSkinPortrait(const SoftSkinLook& look) {
    static std::map<std::string, std::shared_ptr<const Sprite>> made;
    if (auto it = made.find(look.name); it != made.end()) return it->second;
    constexpr int kSize = 128;
    SpriteCanvas c(kSize, kSize);
    const glm::vec2 mid(64, 64);
    // Backdrop, shoulders, neck, head.
    c.Fill({0.98f, 0.92f, 0.78f, 1}, [&](glm::vec2 p) { return Sdf::Circle(p, mid, 62); });
    c.Fill(look.shirt, [&](glm::vec2 p) {
        // A distance is negative inside a shape, so the larger of two keeps only their overlap.
        // Here it cuts the shoulders off at the round backdrop.
        return std::max(Sdf::RoundedBox(p, {64, 8}, {44, 34}, 22), Sdf::Circle(p, mid, 62));
    });
    // The neck spans y 32 to 48 and so bridges the shirt's top at 42 and the head's lowest point
    // at 37.
    c.Fill(look.face, [&](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 40}, {9, 8}, 3); });
    c.Fill(look.face, [&](glm::vec2 p) { return Sdf::Circle(p, {64, 64}, 27); });
    if (look.skeleton) {
        c.Fill(kDark, [&](glm::vec2 p) { return Sdf::Circle(p, {53, 66}, 8); });
        c.Fill(kDark, [&](glm::vec2 p) { return Sdf::Circle(p, {75, 66}, 8); });
        c.Fill(kDark, [&](glm::vec2 p) { return Sdf::Segment(p, {56, 48}, {72, 48}, 2); });
        for (int r = 0; r < 3; ++r) {
            // Gives y = 22, 14 and 6. These bars are not clipped to the backdrop; the ends of the
            // lowest are 59.7 from the centre, just within its radius of 62.
            const float y = 22 - 8 * static_cast<float>(r);
            c.Fill(kBone, [&](glm::vec2 p) { return Sdf::Segment(p, {50, y}, {78, y}, 2); });
        }
    } else {
        c.Fill(kDark, [&](glm::vec2 p) { return Sdf::Circle(p, {55, 66}, 3.5f); });
        c.Fill(kDark, [&](glm::vec2 p) { return Sdf::Circle(p, {73, 66}, 3.5f); });
        c.Fill(Darker(look.face, 0.6f), [&](glm::vec2 p) { return Sdf::Segment(p, {57, 52}, {71, 52}, 1.5f); });
    }
    switch (look.hatKind) {
        case Look::Hat::Cowboy:
            c.Fill(look.hat, [&](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 86}, {44, 5}, 5); });
            c.Fill(look.hat, [&](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 100}, {20, 14}, 8); });
            c.Fill(Darker(look.hat, 0.5f), [&](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 92}, {20, 3}, 1); });
            break;
        case Look::Hat::Top:
            c.Fill(look.hat, [&](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 86}, {34, 4}, 4); });
            c.Fill(look.hat, [&](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 106}, {19, 20}, 3); });
            c.Fill({0.7f, 0.1f, 0.15f, 1}, [&](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 92}, {19, 4}, 1); });
            break;
        case Look::Hat::Bandana:
            c.Fill(look.hat, [&](glm::vec2 p) {
                // Keeps the part of the circle above y = 76. At (64, 80) the values are -17 and
                // -4, so the point is inside; at (64, 70) the second is 6, so it is outside and
                // the eyes stay clear.
                return std::max(Sdf::Circle(p, {64, 68}, 29), 76 - p.y);
            });
            c.Fill(look.hat, [&](glm::vec2 p) { return Sdf::Segment(p, {92, 80}, {100, 68}, 4); });
            break;
    }
    auto sprite = Sprites::FromTexture(c.Finish(), "portrait_" + look.name);
    made[look.name] = sprite;
    return sprite;
}

std::shared_ptr<const Sprite> SoftShopSprite(std::string_view name) {
    // The transparent comparator lets find take the string_view without building a string first.
    static std::map<std::string, std::shared_ptr<const Sprite>, std::less<>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    std::shared_ptr<const Sprite> sprite;
    if (name == "gem") {
        SpriteCanvas c(96, 96);
        const std::vector<glm::vec2> outline{{48, 8}, {88, 58}, {72, 80}, {24, 80}, {8, 58}};
        c.Fill({0.45f, 0.2f, 0.7f, 1}, [&](glm::vec2 p) { return Sdf::Polygon(p, outline); });
        // The same outline drawn smaller, so the darker colour beneath stays visible as a rim.
        const std::vector<glm::vec2> face{{48, 16}, {78, 58}, {66, 74}, {30, 74}, {18, 58}};
        c.Fill({0.7f, 0.45f, 0.95f, 1}, [&](glm::vec2 p) { return Sdf::Polygon(p, face); });
        const std::vector<glm::vec2> shine{{30, 72}, {44, 72}, {36, 60}, {24, 60}};
        c.Fill({1, 1, 1, 0.8f}, [&](glm::vec2 p) { return Sdf::Polygon(p, shine); });
        sprite = Sprites::FromTexture(c.Finish(), "gem");
    } else if (name == "button" || name == "button_lit") {
        // Both versions share one shape and differ in colour only, so swapping them does not shift
        // the button's outline.
        const bool lit = name == "button_lit";
        SpriteCanvas c(128, 160);
        const glm::vec4 edge = lit ? glm::vec4(0.95f, 0.6f, 0.1f, 1) : glm::vec4(0.42f, 0.55f, 0.78f, 1);
        const glm::vec4 fill = lit ? glm::vec4(1, 0.9f, 0.4f, 1) : glm::vec4(0.75f, 0.85f, 0.97f, 1);
        c.Fill(edge, [](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 80}, {62, 78}, 18); });
        // Set 2 higher than the edge shape, which makes the border 9 wide at the bottom, 5 at the
        // top and 7 at the sides, like a raised key.
        c.Fill(fill, [](glm::vec2 p) { return Sdf::RoundedBox(p, {64, 82}, {55, 71}, 14); });
        sprite = Sprites::FromTexture(c.Finish(), std::string(name));
    } else {
        // Leaves before the map is touched, so unknown names are not stored.
        return nullptr;
    }
    made.emplace(std::string(name), sprite);
    return sprite;
}

}  // namespace rf
