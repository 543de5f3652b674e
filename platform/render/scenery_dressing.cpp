#include "platform/render/scenery_dressing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/scene.h"
#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/effects.h"
#include "platform/render/mesh_builder.h"

namespace rf {
namespace {

const glm::vec3 kPrairie[3] = {{0.93f, 0.78f, 0.52f}, {0.55f, 0.72f, 0.35f}, {0.52f, 0.78f, 0.95f}};
const glm::vec4 kFenceWood{0.62f, 0.44f, 0.27f, 1};
const glm::vec4 kTrunk{0.45f, 0.3f, 0.18f, 1};
const glm::vec4 kCloud{0.97f, 0.98f, 1.0f, 1};
const glm::vec3 kLeaf{0.3f, 0.58f, 0.26f};

struct Dice {
    uint32_t state;
    float Next() {  // [0, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
    float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

glm::vec3 Colour(const SceneryLook& look, size_t i) { return i < look.colors.size() ? look.colors[i] : kPrairie[i]; }

glm::vec4 Opaque(glm::vec3 c) { return {glm::clamp(c, glm::vec3(0), glm::vec3(1)), 1}; }

SceneObject* Piece(SceneObject& block, const std::string& name, MeshShape shape, glm::vec3 local, glm::vec3 size,
                   glm::vec4 color, SurfacePattern pattern = SurfacePattern::Plain) {
    SceneObject* o = CreateObject(name, &block.transform());
    o->SetLayer(block.layer());
    o->transform().SetLocalPosition(local);
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = shape;
    mf->size = size;
    auto* r = o->AddComponent<MeshRenderer>();
    r->color = color;
    r->pattern = pattern;
    return o;
}

const MeshData& UnitBox() {
    static const MeshData m = BuildBoxMesh();
    return m;
}
const MeshData& UnitCylinder() {
    static const MeshData m = BuildCylinderMesh(10);
    return m;
}
// Faceted on purpose: the scenery is low-poly.
const MeshData& LowSphere() {
    static const MeshData m = BuildSphereMesh(12, 7);
    return m;
}

// Pieces gathered into one custom mesh in the block's frame.
struct Batch {
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    void Add(const MeshData& unit, glm::vec3 centre, glm::vec3 size) {
        AppendShape(unit, glm::scale(glm::translate(glm::mat4(1), centre), size), vertices, triangles);
    }
    void Emit(SceneObject& block, const std::string& name, glm::vec4 color,
              SurfacePattern pattern = SurfacePattern::Plain) {
        if (triangles.empty()) return;
        SceneObject* o = CreateObject(name, &block.transform());
        o->SetLayer(block.layer());
        auto* mf = o->AddComponent<MeshFilter>();
        mf->shape = MeshShape::Custom;
        mf->vertices = std::move(vertices);
        mf->triangles = std::move(triangles);
        auto* r = o->AddComponent<MeshRenderer>();
        r->color = color;
        r->pattern = pattern;
    }
};

// A ridge of hills across the block: a sloped band from the ground at the
// front edge up to peaks `depth` behind it, with both ends at `edgeHeight`
// so neighbouring blocks join.
void Ridge(SceneObject& block, const std::string& name, float length, float z, float depth, float edgeHeight,
           float minPeak, float maxPeak, int peaks, glm::vec4 color, Dice& dice) {
    SceneObject* o = CreateObject(name, &block.transform());
    o->SetLayer(block.layer());
    o->transform().SetLocalPosition({0, 0, z});
    auto* mf = o->AddComponent<MeshFilter>();
    mf->shape = MeshShape::Custom;
    const int points = peaks * 2 + 1;  // peaks and saddles alternate
    const float half = length * 0.5f + 0.05f;
    for (int i = 0; i < points; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(points - 1);
        float x = -half + 2 * half * t;
        if (i > 0 && i < points - 1) x += dice.Range(-0.3f, 0.3f) * length / static_cast<float>(points);
        float h = edgeHeight;
        if (i > 0 && i < points - 1) h = i % 2 ? dice.Range(minPeak, maxPeak) : dice.Range(minPeak * 0.45f, minPeak * 0.8f);
        const float back = -depth * (i % 2 ? 1.0f : 0.7f);
        mf->vertices.push_back({x, -0.5f, 0});  // foot, at the front
        mf->vertices.push_back({x, h, back});   // crest
    }
    for (int i = 0; i + 1 < points; ++i) {
        const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
        // The slope from the feet up to two crest points, as two faces.
        mf->triangles.insert(mf->triangles.end(), {a, c, d, a, d, b});
    }
    o->AddComponent<MeshRenderer>()->color = color;
}

}  // namespace

glm::vec4 ScenerySkyColor(const std::vector<glm::vec3>& colors) {
    return Opaque(colors.size() > 2 ? colors[2] : kPrairie[2]);
}

void DressSceneryBlock(SceneObject& block, const SceneryLook& look) {
    Dice dice{look.seed * 2654435761u + 0x6d2b79f5u};
    if (dice.state == 0) dice.state = 1;
    const float len = std::max(look.length, 1.0f);
    const float half = len * 0.5f;
    const glm::vec3 far = Colour(look, 0);
    const glm::vec3 near = Colour(look, 1);
    const glm::vec3 sky = Colour(look, 2);

    // The meadow: behind the track out to the far hills, and in front of it
    // under the camera. A hair wider than the block so strips leave no seam.
    const float backDepth = 200;
    Piece(block, "Meadow", MeshShape::Box, {0, -0.52f, look.trackBackZ - backDepth * 0.5f}, {len + 0.1f, 1, backDepth},
          Opaque(near * 0.92f), SurfacePattern::Grass);
    Piece(block, "Foreground", MeshShape::Box, {0, -0.52f, look.trackFrontZ + 20}, {len + 0.1f, 1, 40},
          Opaque(near * 0.96f), SurfacePattern::Grass);

    // Pieces of one colour are merged into one mesh: a block draws in a
    // dozen calls however many posts, trees and puffs it has.
    Batch fence, trunks, crowns, hillsLight, hillsDark, clouds;

    // The fence just behind the track: posts every 2.5 units, two rails.
    const float fenceZ = look.trackBackZ - 1.5f;
    const int posts = std::max(1, static_cast<int>(std::floor(len / 2.5f)));
    for (int i = 0; i < posts; ++i) {
        const float x = -half + (static_cast<float>(i) + 0.5f) * len / static_cast<float>(posts);
        fence.Add(UnitBox(), {x, 0.6f, fenceZ}, {0.16f, 1.2f, 0.16f});
    }
    for (float y : {0.45f, 0.95f}) fence.Add(UnitBox(), {0, y, fenceZ + 0.1f}, {len + 0.05f, 0.11f, 0.06f});

    // Trees between the fence and the hills.
    const int trees = 3 + static_cast<int>(dice.Next() * 2);
    for (int i = 0; i < trees; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.2f, 0.8f)) / static_cast<float>(trees);
        const float z = look.trackBackZ - dice.Range(6, 22);
        const float h = dice.Range(1.6f, 2.6f);
        trunks.Add(UnitCylinder(), {x, h * 0.5f, z}, {0.35f, h, 0.35f});
        const float crown = dice.Range(2.0f, 3.0f);
        crowns.Add(LowSphere(), {x, h + crown * 0.4f, z}, {crown, crown * 1.15f, crown});
    }

    // Rolling hills: half-buried, flattened spheres in two shades.
    const int hills = 4;
    for (int i = 0; i < hills; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.25f, 0.75f)) / static_cast<float>(hills);
        const float z = look.trackBackZ - dice.Range(30, 48);
        const glm::vec3 size{dice.Range(12, 20), dice.Range(5, 9), dice.Range(8, 14)};
        (i % 2 ? hillsDark : hillsLight).Add(LowSphere(), {x, 0, z}, size);
    }

    // Clouds: a few puffs each.
    for (int c = 0; c < 2; ++c) {
        const glm::vec3 centre{-half + len * (static_cast<float>(c) + dice.Range(0.2f, 0.8f)) / 2.0f,
                               dice.Range(22, 34), look.trackBackZ - dice.Range(70, 110)};
        const int puffs = 3 + static_cast<int>(dice.Next() * 2);
        for (int p = 0; p < puffs; ++p) {
            const float sz = dice.Range(4, 7);
            const glm::vec3 offset{(static_cast<float>(p) - static_cast<float>(puffs - 1) * 0.5f) * sz * 0.7f,
                                   dice.Range(-0.6f, 1.2f), dice.Range(-1, 1)};
            clouds.Add(LowSphere(), centre + offset, {sz * 1.4f, sz * 0.8f, sz});
        }
    }

    fence.Emit(block, "Fence", kFenceWood, SurfacePattern::Wood);
    trunks.Emit(block, "TreeTrunks", kTrunk);
    crowns.Emit(block, "TreeCrowns", Opaque(glm::mix(kLeaf, near, 0.35f)));
    hillsLight.Emit(block, "Hills", Opaque(near * 1.02f));
    hillsDark.Emit(block, "Hills", Opaque(near * 0.9f));
    clouds.Emit(block, "Clouds", kCloud);

    // Two ridges of far hills, the farther one paler.
    Ridge(block, "Ridge", len, look.trackBackZ - 75, 14, 5, 7, 12, 4, Opaque(glm::mix(far, near, 0.45f)), dice);
    Ridge(block, "FarRidge", len, look.trackBackZ - 150, 22, 12, 16, 27, 3, Opaque(glm::mix(far, sky, 0.2f)), dice);
}

}  // namespace rf
