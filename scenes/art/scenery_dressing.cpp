#include "scenes/art/scenery_dressing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/core/scene.h"
#include <glm/gtc/matrix_transform.hpp>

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

// The block's own pieces, on its layer.
SceneObject* Piece(SceneObject& block, const std::string& name, MeshShape shape, glm::vec3 local, glm::vec3 size,
                   glm::vec4 color, SurfacePattern pattern = SurfacePattern::Plain) {
    return low_poly::Solid(block.transform(), name, shape, local, size, color, pattern);
}
SceneObject* Emit(SceneObject& block, const std::string& name, const MeshLists& lists, glm::vec4 color,
                  SurfacePattern pattern = SurfacePattern::Plain) {
    return low_poly::Emit(block.transform(), name, lists, color, pattern);
}

const glm::vec3 kPrairie[3] = {{0.93f, 0.78f, 0.52f}, {0.55f, 0.72f, 0.35f}, {0.52f, 0.78f, 0.95f}};
const glm::vec4 kFenceWood{0.62f, 0.44f, 0.27f, 1};
const glm::vec4 kTrunk{0.45f, 0.3f, 0.18f, 1};
const glm::vec4 kCloud{0.97f, 0.98f, 1.0f, 1};
const glm::vec3 kLeaf{0.3f, 0.58f, 0.26f};
const glm::vec3 kCactus{0.33f, 0.55f, 0.3f};
const glm::vec3 kJuniper{0.28f, 0.42f, 0.3f};


glm::vec3 Colour(const SceneryLook& look, size_t i) { return i < look.colors.size() ? look.colors[i] : kPrairie[i]; }

glm::vec4 Opaque(glm::vec3 c) { return {glm::clamp(c, glm::vec3(0), glm::vec3(1)), 1}; }




// Every custom mesh of a block. They depend only on the block's length, the
// track's back edge and the seed, so a level's blocks (its repeats, and every
// restart) share one set, made the first time that look is dressed.
struct BlockMeshes {
    // Meadow: fence, trunks, crowns, hills. Canyon: cacti (in crowns), spires
    // (hillsDark), boulders (hillsLight). Mesa: stone wall (fence), buttes
    // (hillsLight and their caps in hillsDark), junipers (crowns).
    MeshLists fence, trunks, crowns, hillsLight, hillsDark, clouds, ridge, farRidge;
};

// A ridge of hills across the block: a sloped band from the ground at the
// front edge up to peaks `depth` behind it, with both ends at `edgeHeight`
// so neighbouring blocks join.
MeshLists Ridge(float length, float depth, float edgeHeight, float minPeak, float maxPeak, int peaks, Dice& dice) {
    MeshLists m;
    const int points = peaks * 2 + 1;  // peaks and saddles alternate
    const float half = length * 0.5f + 0.05f;
    for (int i = 0; i < points; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(points - 1);
        float x = -half + 2 * half * t;
        if (i > 0 && i < points - 1) x += dice.Range(-0.3f, 0.3f) * length / static_cast<float>(points);
        float h = edgeHeight;
        if (i > 0 && i < points - 1) h = i % 2 ? dice.Range(minPeak, maxPeak) : dice.Range(minPeak * 0.45f, minPeak * 0.8f);
        const float back = -depth * (i % 2 ? 1.0f : 0.7f);
        m.vertices.push_back({x, -0.5f, 0});  // foot, at the front
        m.vertices.push_back({x, h, back});   // crest
    }
    for (int i = 0; i + 1 < points; ++i) {
        const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 2, d = 2 * i + 3;
        // The slope from the feet up to two crest points, as two faces.
        m.triangles.insert(m.triangles.end(), {a, c, d, a, d, b});
    }
    return m;
}

void MeadowPieces(BlockMeshes& m, float len, float trackBackZ, Dice& dice) {
    const float half = len * 0.5f;
    // The fence just behind the track: posts every 2.5 units, two rails.
    const float fenceZ = trackBackZ - 1.5f;
    const int posts = std::max(1, static_cast<int>(std::floor(len / 2.5f)));
    for (int i = 0; i < posts; ++i) {
        const float x = -half + (static_cast<float>(i) + 0.5f) * len / static_cast<float>(posts);
        m.fence.Add(UnitBox(), {x, 0.6f, fenceZ}, {0.16f, 1.2f, 0.16f});
    }
    for (float y : {0.45f, 0.95f}) m.fence.Add(UnitBox(), {0, y, fenceZ + 0.1f}, {len + 0.05f, 0.11f, 0.06f});

    // Trees between the fence and the hills.
    const int trees = 3 + static_cast<int>(dice.Next() * 2);
    for (int i = 0; i < trees; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.2f, 0.8f)) / static_cast<float>(trees);
        const float z = trackBackZ - dice.Range(6, 22);
        const float h = dice.Range(1.6f, 2.6f);
        m.trunks.Add(UnitCylinder(), {x, h * 0.5f, z}, {0.35f, h, 0.35f});
        const float crown = dice.Range(2.0f, 3.0f);
        m.crowns.Add(LowSphere(), {x, h + crown * 0.4f, z}, {crown, crown * 1.15f, crown});
    }

    // Rolling hills: half-buried, flattened spheres in two shades.
    const int hills = 4;
    for (int i = 0; i < hills; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.25f, 0.75f)) / static_cast<float>(hills);
        const float z = trackBackZ - dice.Range(30, 48);
        const glm::vec3 size{dice.Range(12, 20), dice.Range(5, 9), dice.Range(8, 14)};
        (i % 2 ? m.hillsDark : m.hillsLight).Add(LowSphere(), {x, 0, z}, size);
    }
}

void CanyonPieces(BlockMeshes& m, float len, float trackBackZ, Dice& dice) {
    const float half = len * 0.5f;
    // Cacti: a trunk and one or two arms bent upward.
    const int cacti = 4 + static_cast<int>(dice.Next() * 3);
    for (int i = 0; i < cacti; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.2f, 0.8f)) / static_cast<float>(cacti);
        const float z = trackBackZ - dice.Range(3, 18);
        const float h = dice.Range(2.2f, 3.6f), r = 0.45f;
        m.crowns.Add(UnitCylinder(), {x, h * 0.5f, z}, {r, h, r});
        m.crowns.Add(LowSphere(), {x, h, z}, {r, r, r});
        for (float side : {-1.0f, 1.0f}) {
            if (side > 0 && dice.Next() < 0.4f) continue;
            const float at = h * dice.Range(0.4f, 0.6f), out = 0.55f, up = dice.Range(0.7f, 1.1f);
            m.crowns.Add(UnitBox(), {x + side * out * 0.5f, at, z}, {out, 0.3f, 0.3f});
            m.crowns.Add(UnitCylinder(), {x + side * out, at + up * 0.5f, z}, {0.32f, up, 0.32f});
        }
    }
    // Rock spires: tall, faceted columns, each on a wider foot.
    const int spires = 3;
    for (int i = 0; i < spires; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.2f, 0.8f)) / static_cast<float>(spires);
        const float z = trackBackZ - dice.Range(28, 44);
        const float h = dice.Range(10, 18), w = dice.Range(2.5f, 4.0f);
        m.hillsDark.Add(UnitCylinder(), {x, h * 0.5f, z}, {w, h, w});
        m.hillsDark.Add(UnitCylinder(), {x, h * 0.15f, z}, {w * 1.8f, h * 0.3f, w * 1.8f});
    }
    // Boulders along the track and between the spires.
    const int boulders = 6;
    for (int i = 0; i < boulders; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.1f, 0.9f)) / static_cast<float>(boulders);
        const float z = trackBackZ - dice.Range(2, 30);
        const float s = dice.Range(1.0f, 2.6f);
        m.hillsLight.Add(LowSphere(), {x, s * 0.2f, z}, {s * 1.4f, s, s * 1.1f});
    }
}

void MesaPieces(BlockMeshes& m, float len, float trackBackZ, Dice& dice) {
    const float half = len * 0.5f;
    // A dry stone wall just behind the track: stones of uneven size, two courses.
    const float wallZ = trackBackZ - 1.5f;
    for (int course = 0; course < 2; ++course) {
        float x = -half + (course ? 0.5f : 0.0f);
        while (x < half) {
            const float w = std::min(dice.Range(0.7f, 1.3f), half - x);
            if (w > 0.1f) m.fence.Add(UnitBox(), {x + w * 0.5f, 0.22f + 0.42f * static_cast<float>(course), wallZ},
                                      {w - 0.06f, 0.4f, 0.5f});
            x += w;
        }
    }
    // Buttes: wide, flat-topped blocks of rock, each with a paler cap.
    const int buttes = 2 + static_cast<int>(dice.Next() * 2);
    for (int i = 0; i < buttes; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.25f, 0.75f)) / static_cast<float>(buttes);
        const float z = trackBackZ - dice.Range(30, 46);
        const glm::vec3 size{dice.Range(10, 16), dice.Range(6, 11), dice.Range(6, 10)};
        m.hillsLight.Add(UnitBox(), {x, size.y * 0.5f, z}, size);
        m.hillsDark.Add(UnitBox(), {x, size.y + 0.4f, z}, {size.x * 1.06f, 0.8f, size.z * 1.06f});
        m.hillsLight.Add(UnitBox(), {x, size.y * 0.15f, z + size.z * 0.45f}, {size.x * 1.2f, size.y * 0.3f, 2});
    }
    // Low junipers: a few round shrubs each.
    const int shrubs = 5;
    for (int i = 0; i < shrubs; ++i) {
        const float x = -half + len * (static_cast<float>(i) + dice.Range(0.2f, 0.8f)) / static_cast<float>(shrubs);
        const float z = trackBackZ - dice.Range(4, 20);
        const float s = dice.Range(1.0f, 1.8f);
        m.crowns.Add(LowSphere(), {x, s * 0.35f, z}, {s * 1.5f, s, s * 1.3f});
        m.crowns.Add(LowSphere(), {x + s * 0.6f, s * 0.25f, z + 0.3f}, {s, s * 0.7f, s});
    }
}

BlockMeshes BuildBlockMeshes(float len, float trackBackZ, uint32_t seed, SceneryPieces pieces) {
    Dice dice{seed * 2654435761u + 0x6d2b79f5u};
    if (dice.state == 0) dice.state = 1;
    const float half = len * 0.5f;
    BlockMeshes m;
    switch (pieces) {
        case SceneryPieces::Meadow: MeadowPieces(m, len, trackBackZ, dice); break;
        case SceneryPieces::Canyon: CanyonPieces(m, len, trackBackZ, dice); break;
        case SceneryPieces::Mesa: MesaPieces(m, len, trackBackZ, dice); break;
    }

    // Clouds: a few puffs each.
    for (int c = 0; c < 2; ++c) {
        const glm::vec3 centre{-half + len * (static_cast<float>(c) + dice.Range(0.2f, 0.8f)) / 2.0f,
                               dice.Range(22, 34), trackBackZ - dice.Range(70, 110)};
        const int puffs = 3 + static_cast<int>(dice.Next() * 2);
        for (int p = 0; p < puffs; ++p) {
            const float sz = dice.Range(4, 7);
            const glm::vec3 offset{(static_cast<float>(p) - static_cast<float>(puffs - 1) * 0.5f) * sz * 0.7f,
                                   dice.Range(-0.6f, 1.2f), dice.Range(-1, 1)};
            m.clouds.Add(LowSphere(), centre + offset, {sz * 1.4f, sz * 0.8f, sz});
        }
    }

    // Two ridges of far hills.
    m.ridge = Ridge(len, 14, 5, 7, 12, 4, dice);
    m.farRidge = Ridge(len, 22, 12, 16, 27, 3, dice);
    return m;
}

// The meshes of the look dressed last: a level dresses all its blocks with
// one look, so one set is kept.
const BlockMeshes& MeshesFor(float len, float trackBackZ, uint32_t seed, SceneryPieces pieces) {
    struct Kept {
        float len, trackBackZ;
        uint32_t seed;
        SceneryPieces pieces;
        BlockMeshes meshes;
    };
    static std::unique_ptr<Kept> kept;
    if (!kept || kept->len != len || kept->trackBackZ != trackBackZ || kept->seed != seed || kept->pieces != pieces)
        kept = std::make_unique<Kept>(
            Kept{len, trackBackZ, seed, pieces, BuildBlockMeshes(len, trackBackZ, seed, pieces)});
    return kept->meshes;
}


}  // namespace

SceneryPieces SceneryPiecesNamed(std::string_view name) {
    if (name == "canyon") return SceneryPieces::Canyon;
    if (name == "mesa") return SceneryPieces::Mesa;
    return SceneryPieces::Meadow;
}

glm::vec4 ScenerySkyColor(const std::vector<glm::vec3>& colors) {
    return Opaque(colors.size() > 2 ? colors[2] : kPrairie[2]);
}

void DressSceneryBlock(SceneObject& block, const SceneryLook& look) {
    const float len = std::max(look.length, 1.0f);
    const glm::vec3 far = Colour(look, 0);
    const glm::vec3 near = Colour(look, 1);
    const glm::vec3 sky = Colour(look, 2);
    const BlockMeshes& meshes = MeshesFor(len, look.trackBackZ, look.seed, look.pieces);

    // The meadow: behind the track out to the far hills, and in front of it
    // under the camera. A hair wider than the block so strips leave no seam.
    const float backDepth = 200;
    Piece(block, "Meadow", MeshShape::Box, {0, -0.52f, look.trackBackZ - backDepth * 0.5f}, {len + 0.1f, 1, backDepth},
          Opaque(near * 0.92f), SurfacePattern::Grass);
    Piece(block, "Foreground", MeshShape::Box, {0, -0.52f, look.trackFrontZ + 20}, {len + 0.1f, 1, 40},
          Opaque(near * 0.96f), SurfacePattern::Grass);

    // Pieces of one colour are merged into one mesh: a block draws in a
    // dozen calls however many posts, trees and puffs it has.
    switch (look.pieces) {
        case SceneryPieces::Meadow:
            Emit(block, "Fence", meshes.fence, kFenceWood, SurfacePattern::Wood);
            Emit(block, "TreeTrunks", meshes.trunks, kTrunk);
            Emit(block, "TreeCrowns", meshes.crowns, Opaque(glm::mix(kLeaf, near, 0.35f)));
            Emit(block, "Hills", meshes.hillsLight, Opaque(near * 1.02f));
            Emit(block, "Hills", meshes.hillsDark, Opaque(near * 0.9f));
            break;
        case SceneryPieces::Canyon:
            Emit(block, "Cacti", meshes.crowns, Opaque(kCactus));
            Emit(block, "RockSpires", meshes.hillsDark, Opaque(glm::mix(far, near, 0.5f) * 0.95f));
            Emit(block, "Boulders", meshes.hillsLight, Opaque(glm::mix(far, near, 0.3f) * 1.05f));
            break;
        case SceneryPieces::Mesa:
            Emit(block, "StoneWall", meshes.fence, Opaque(glm::mix(far, glm::vec3(0.7f), 0.5f)));
            Emit(block, "Buttes", meshes.hillsLight, Opaque(glm::mix(far, near, 0.35f)));
            Emit(block, "ButteCaps", meshes.hillsDark, Opaque(glm::min(far * 1.12f, glm::vec3(1))));
            Emit(block, "Junipers", meshes.crowns, Opaque(kJuniper));
            break;
    }
    Emit(block, "Clouds", meshes.clouds, kCloud);

    // Two ridges of far hills, the farther one paler.
    if (SceneObject* ridge = Emit(block, "Ridge", meshes.ridge, Opaque(glm::mix(far, near, 0.45f))))
        ridge->transform().SetLocalPosition({0, 0, look.trackBackZ - 75});
    if (SceneObject* ridge = Emit(block, "FarRidge", meshes.farRidge, Opaque(glm::mix(far, sky, 0.2f))))
        ridge->transform().SetLocalPosition({0, 0, look.trackBackZ - 150});
}

}  // namespace rf
