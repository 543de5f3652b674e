/*
 * Dresses one world of the map with ground, a trail under the path and scenery of the chosen kind.
 * DressMapWorld seeds one Dice and hands it to Meadow, Canyon or Mesa, which ask Spots for places
 * clear of the path, collect shapes in one MeshLists per colour and emit each list as a single
 * object. All random choices come from that one dice in sequence, so adding, removing or
 * reordering a draw changes every piece placed after it for the same seed.
 */
#include "scenes/art/map_dressing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/scene.h"
#include "platform/render/effects.h"
#include "platform/render/mesh_builder.h"
#include "scenes/art/low_poly.h"

namespace rf {
namespace {

using low_poly::Dice;
using low_poly::LowSphere;
using low_poly::MeshLists;
using low_poly::UnitBox;
using low_poly::UnitCylinder;

// A world's merged pieces of one colour.
void Emit(SceneObject& world, const std::string& name, const MeshLists& lists, glm::vec3 color,
          SurfacePattern pattern = SurfacePattern::Plain) {
    // Callers brighten colours by factors such as 1.04 or 1.05, which can push a channel past 1,
    // so the colour is clamped here.
    low_poly::Emit(world.transform(), name, lists, {glm::clamp(color, glm::vec3(0), glm::vec3(1)), 1}, pattern);
}

const glm::vec3 kPrairie[3] = {{0.93f, 0.78f, 0.52f}, {0.55f, 0.72f, 0.35f}, {0.52f, 0.78f, 0.95f}};
const glm::vec3 kFenceWood{0.62f, 0.44f, 0.27f};
const glm::vec3 kTrunk{0.45f, 0.3f, 0.18f};
const glm::vec3 kLeaf{0.3f, 0.58f, 0.26f};
const glm::vec3 kCactus{0.33f, 0.55f, 0.3f};
const glm::vec3 kJuniper{0.28f, 0.42f, 0.3f};

constexpr float kDressedBeyond = 22;  // world units of ground past the path's ends that get pieces





// Distance in the ground plane from (x, z) to the path's polyline.
float DistanceToPath(const std::vector<glm::vec2>& path, glm::vec2 p) {
    // An empty path leaves this huge value as the result, so no spot is turned down for being too
    // near.
    float best = 1e9f;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const glm::vec2 a = path[i], b = path[i + 1];
        const glm::vec2 d = b - a;
        // The nearest point is the projection of p on the segment, held between its ends. Two
        // equal path points would divide by zero, so t stays 0 and the distance is taken to `a`.
        const float t = glm::dot(d, d) > 1e-9f ? std::clamp(glm::dot(p - a, d) / glm::dot(d, d), 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::distance(p, a + d * t));
    }
    if (path.size() == 1) best = glm::distance(p, path[0]);
    return best;
}

// Places `count` spots on both sides of the path, each at least `clearance`
// (plus `radius`) from it, between `nearX` and `farX` off the centre line.
std::vector<glm::vec2> Spots(const MapWorldLook& look, Dice& dice, int count, float nearX, float farX, float radius) {
    std::vector<glm::vec2> out;
    // Pieces stand along the path and a little past its ends, however far the ground runs.
    const float from = -std::min(look.groundBefore, kDressedBeyond) + 1;
    const float to = look.length + std::min(look.groundAfter, kDressedBeyond) - 1;
    const float usual = look.length + 8;  // the span `count` is meant for
    // Keeps the density steady when the dressed span differs from the usual one. With a length of
    // 40 and at least 22 of ground at both ends, the span runs from -21 to 61, so 14 pieces become
    // 14 * 82 / 48, rounded to 24.
    count = std::max(1, static_cast<int>(std::lround(static_cast<float>(count) * (to - from) / std::max(usual, 1.0f))));
    // Refused spots use up tries but not the count. The limit of 12 tries per piece ends the loop
    // when the clearance leaves little room, so the result can be shorter than asked for, or
    // empty.
    for (int i = 0, tries = 0; i < count && tries < count * 12; ++tries) {
        const float side = dice.Next() < 0.5f ? -1.0f : 1.0f;
        const glm::vec2 p{side * dice.Range(nearX, farX), dice.Range(from, to)};
        if (DistanceToPath(look.path, p) < look.clearance + radius) continue;
        out.push_back(p);
        ++i;
    }
    return out;
}

void Meadow(SceneObject& world, const MapWorldLook& look, Dice& dice, glm::vec3 near) {
    MeshLists trunks, crowns, fence, hillsLight, hillsDark;
    // The last argument is the room a piece needs round its centre, added to the path's clearance;
    // wider pieces ask for more, up to 4 for the hills.
    for (glm::vec2 p : Spots(look, dice, 14, 3.5f, 11, 1.2f)) {
        const float h = dice.Range(1.2f, 2.0f), crown = dice.Range(1.8f, 2.6f);
        trunks.Add(UnitCylinder(), {p.x, h * 0.5f, p.y}, {0.3f, h, 0.3f});
        crowns.Add(LowSphere(), {p.x, h + crown * 0.4f, p.y}, {crown, crown * 1.15f, crown});
    }
    // Short runs of post-and-rail fence beside the path.
    for (glm::vec2 p : Spots(look, dice, 4, 4, 8, 1.5f)) {
        const float run = dice.Range(3, 5);
        // Four posts split the run into three equal gaps: a run of 3 puts them at -1.5, -0.5, 0.5
        // and 1.5 from the spot, and both rails span the full run.
        for (int i = 0; i <= 3; ++i)
            fence.Add(UnitBox(), {p.x, 0.45f, p.y - run * 0.5f + run * static_cast<float>(i) / 3}, {0.14f, 0.9f, 0.14f});
        for (float y : {0.35f, 0.7f}) fence.Add(UnitBox(), {p.x, y, p.y}, {0.06f, 0.09f, run});
    }
    // Rolling hills at the edges.
    for (glm::vec2 p : Spots(look, dice, 6, 11, 17, 4)) {
        // The spheres are centred at ground level, so just the upper half shows as a hill. A draw
        // then picks the light or dark list; if one stays empty, no object is made for it.
        const glm::vec3 size{dice.Range(7, 11), dice.Range(3, 5), dice.Range(7, 12)};
        (dice.Next() < 0.5f ? hillsLight : hillsDark).Add(LowSphere(), {p.x, 0, p.y}, size);
    }
    Emit(world, "TreeTrunks", trunks, kTrunk);
    Emit(world, "TreeCrowns", crowns, glm::mix(kLeaf, near, 0.35f));
    Emit(world, "Fence", fence, kFenceWood, SurfacePattern::Wood);
    Emit(world, "Hills", hillsLight, near * 1.04f);
    Emit(world, "Hills", hillsDark, near * 0.88f);
}

void Canyon(SceneObject& world, const MapWorldLook& look, Dice& dice, glm::vec3 far, glm::vec3 near) {
    MeshLists cacti, spires, boulders;
    for (glm::vec2 p : Spots(look, dice, 12, 3.5f, 10, 0.8f)) {
        const float h = dice.Range(1.6f, 2.6f), r = 0.38f;
        cacti.Add(UnitCylinder(), {p.x, h * 0.5f, p.y}, {r, h, r});
        cacti.Add(LowSphere(), {p.x, h, p.y}, {r, r, r});
        for (float side : {-1.0f, 1.0f}) {
            // The left arm is always built; the right one is left out for about four cacti in ten.
            // The side is tested first, so the left arm uses no draw here.
            if (side > 0 && dice.Next() < 0.4f) continue;
            const float at = h * dice.Range(0.4f, 0.6f), out = 0.45f, up = dice.Range(0.5f, 0.8f);
            cacti.Add(UnitBox(), {p.x + side * out * 0.5f, at, p.y}, {out, 0.25f, 0.25f});
            cacti.Add(UnitCylinder(), {p.x + side * out, at + up * 0.5f, p.y}, {0.27f, up, 0.27f});
        }
    }
    for (glm::vec2 p : Spots(look, dice, 7, 8, 16, 2.5f)) {
        const float h = dice.Range(5, 10), w = dice.Range(1.8f, 3.0f);
        spires.Add(UnitCylinder(), {p.x, h * 0.5f, p.y}, {w, h, w});
        // A wider foot covers the lowest 30 percent of the spire: at h = 10 it is 3 high and
        // centred at 1.5, so it stands on the ground.
        spires.Add(UnitCylinder(), {p.x, h * 0.15f, p.y}, {w * 1.8f, h * 0.3f, w * 1.8f});
    }
    for (glm::vec2 p : Spots(look, dice, 10, 3.5f, 12, 1)) {
        const float s = dice.Range(0.7f, 1.8f);
        boulders.Add(LowSphere(), {p.x, s * 0.2f, p.y}, {s * 1.4f, s, s * 1.1f});
    }
    Emit(world, "Cacti", cacti, kCactus);
    Emit(world, "RockSpires", spires, glm::mix(far, near, 0.5f) * 0.95f);
    Emit(world, "Boulders", boulders, glm::mix(far, near, 0.3f) * 1.05f);
}

void Mesa(SceneObject& world, const MapWorldLook& look, Dice& dice, glm::vec3 far, glm::vec3 near) {
    MeshLists buttes, caps, wall, junipers;
    for (glm::vec2 p : Spots(look, dice, 5, 10, 16, 4)) {
        const glm::vec3 size{dice.Range(5, 8), dice.Range(3, 6), dice.Range(5, 9)};
        buttes.Add(UnitBox(), {p.x, size.y * 0.5f, p.y}, size);
        // The cap is 0.6 thick and centred 0.3 above the butte's top, so it rests on it and juts
        // out slightly at the sides.
        caps.Add(UnitBox(), {p.x, size.y + 0.3f, p.y}, {size.x * 1.06f, 0.6f, size.z * 1.06f});
    }
    // Dry stone walls along the path: stones of uneven size.
    for (glm::vec2 p : Spots(look, dice, 4, 4, 8, 1.5f)) {
        float z = p.y - 2;
        // Stones are laid end to end over about 4 units. The last one may start just before the
        // end and run past it by less than its own length; each is drawn 0.05 short to leave a
        // joint.
        while (z < p.y + 2) {
            const float w = dice.Range(0.5f, 0.9f);
            wall.Add(UnitBox(), {p.x, 0.2f, z + w * 0.5f}, {0.4f, 0.4f, w - 0.05f});
            z += w;
        }
    }
    for (glm::vec2 p : Spots(look, dice, 14, 3.5f, 11, 0.8f)) {
        const float s = dice.Range(0.8f, 1.4f);
        junipers.Add(LowSphere(), {p.x, s * 0.35f, p.y}, {s * 1.5f, s, s * 1.3f});
        junipers.Add(LowSphere(), {p.x + s * 0.5f, s * 0.25f, p.y + 0.3f}, {s, s * 0.7f, s});
    }
    Emit(world, "Buttes", buttes, glm::mix(far, near, 0.35f));
    Emit(world, "ButteCaps", caps, glm::min(far * 1.12f, glm::vec3(1)));
    Emit(world, "StoneWall", wall, glm::mix(far, glm::vec3(0.7f), 0.5f));
    Emit(world, "Junipers", junipers, kJuniper);
}

}  // namespace

glm::vec3 MapWorldColour(const std::vector<glm::vec3>& colors, size_t i) {
    // The fallback works per entry: with one colour given, index 0 uses it and index 1 takes the
    // built-in one. Indices past the built-in list use its last entry.
    return i < colors.size() ? colors[i] : kPrairie[std::min<size_t>(i, 2)];
}

void DressMapWorld(SceneObject& world, const MapWorldLook& look) {
    const glm::vec3 far = MapWorldColour(look.colors, 0);
    const glm::vec3 near = MapWorldColour(look.colors, 1);
    Dice dice{look.seed * 2654435761u + 0x6d2b79f5u};
    // Xorshift never leaves a zero state, so every draw would be 0 and all spots would fall on the
    // same point.
    if (dice.state == 0) dice.state = 1;

    // The ground: wide enough to fill a portrait view at the map's tilt.
    const float from = -look.groundBefore, to = look.length + look.groundAfter;
    SceneObject* ground = CreateObject("Ground", &world.transform());
    // The box is 1 thick and centred at -0.5, which puts its top at height 0, the level the pieces
    // are placed from.
    ground->transform().SetLocalPosition({0, -0.5f, (from + to) * 0.5f});
    auto* mf = ground->AddComponent<MeshFilter>();
    mf->shape = MeshShape::Box;
    mf->size = {80, 1, to - from};
    auto* r = ground->AddComponent<MeshRenderer>();
    r->color = {glm::clamp(near * 0.95f, glm::vec3(0), glm::vec3(1)), 1};
    r->pattern = look.pieces == SceneryPieces::Meadow ? SurfacePattern::Grass : SurfacePattern::Plain;

    // A worn trail under the path, in the far hills' colour.
    MeshLists trail;
    for (size_t i = 0; i + 1 < look.path.size(); ++i) {
        const glm::vec2 a = look.path[i], b = look.path[i + 1];
        const glm::vec2 mid = (a + b) * 0.5f;
        const float len = glm::distance(a, b);
        // Path points hold world x and z, so the turn is measured from +Z towards +X: a step of
        // (3, 3) gives 45 degrees, lining up the box's long z side with the segment.
        const float turn = glm::degrees(std::atan2(b.x - a.x, b.y - a.y));
        // The top lies at 0.03, just above the ground, so the two surfaces don't coincide. The
        // extra 1.2 of length carries each piece 0.6 past both ends, so neighbours overlap at the
        // bends.
        trail.Add(UnitBox(), {mid.x, 0.01f, mid.y}, {1.6f, 0.04f, len + 1.2f}, turn);
    }
    Emit(world, "Trail", trail, glm::mix(far, near, 0.35f) * 1.05f);

    switch (look.pieces) {
        case SceneryPieces::Meadow: Meadow(world, look, dice, near); break;
        case SceneryPieces::Canyon: Canyon(world, look, dice, far, near); break;
        case SceneryPieces::Mesa: Mesa(world, look, dice, far, near); break;
    }
}

}  // namespace rf
