// Queries and shapes: sphere overlaps and line casts by layer mask, with and
// without triggers; fresh poses of moved and moving colliders (whatever
// else worked out their matrices first); bounding
// boxes and their closest points; mesh colliders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "tests/platform/physics/physics_fixture.h"

namespace rf::testing_physics {
namespace {

// Keeps the order of the query's result, so comparing against a list of names also checks that
// order.
std::vector<std::string> Names(const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->object().name());
    return out;
}

// Without gravity the ball hangs where it was put, so expected distances can be read off the
// positions: the ground's top is at y = -0.5, the two boxes have their inner faces at x = 2.5 and
// x = -2.5, and the ball spans y = 2.5 to 3.5. The expected overlap lists name objects in the
// order they are created here, so reordering these lines would break them.
class PhysicsQueryTest : public PhysicsTest {
protected:
    void SetUp() override {
        world.SetGravity({0, 0, 0});
        Box("ground0", {0, -1, 0}, {10, 1, 10}, false, 0);
        Box("touchable", {3, 0, 0}, glm::vec3(1), false, 11);
        SceneObject* zone = Box("zone", {-3, 0, 0}, glm::vec3(1), false, 11);
        zone->GetComponent<Collider>()->SetTrigger(true);
        Ball("rolling", {0, 3, 0}, 0.5f, true, 9);
    }
};

struct OverlapCase {
    const char* what;
    glm::vec3 center;
    float radius;
    // One bit per layer, as made by LayerBit: ~0u lets every layer through and 0 none.
    uint32_t mask;
    QueryTriggers triggers;
    // Compared as a whole, order included. An empty list also means that CheckSphere must answer
    // false.
    std::vector<std::string> expected;
};

class OverlapTest : public PhysicsQueryTest, public ::testing::WithParamInterface<OverlapCase> {};

// The same arguments go to both queries, so the yes-or-no answer can't drift from the list.
TEST_P(OverlapTest, OverlapSphereHonoursTheLayerMaskAndTriggers) {
    const OverlapCase& c = GetParam();
    EXPECT_EQ(Names(world.OverlapSphere(c.center, c.radius, c.mask, c.triggers)), c.expected) << c.what;
    EXPECT_EQ(world.CheckSphere(c.center, c.radius, c.mask, c.triggers), !c.expected.empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsOverlap, OverlapTest,
    ::testing::Values(
        OverlapCase{"everything solid", {0, 0, 0}, 10, ~0u, QueryTriggers::Ignore, {"ground0", "touchable", "rolling"}},
        OverlapCase{"triggers when asked", {0, 0, 0}, 10, ~0u, QueryTriggers::Collide,
                    {"ground0", "touchable", "zone", "rolling"}},
        OverlapCase{"one layer", {0, 0, 0}, 10, LayerBit(11), QueryTriggers::Ignore, {"touchable"}},
        OverlapCase{"two layers", {0, 0, 0}, 10, LayerBit(11) | LayerBit(9), QueryTriggers::Collide,
                    {"touchable", "zone", "rolling"}},
        OverlapCase{"no layer", {0, 0, 0}, 10, 0, QueryTriggers::Collide, {}},
        // The box's nearest corner, (2.5, 0.5, 0.5), is 1.04 from the centre: inside the
        // sphere's bounding box but outside the sphere.
        OverlapCase{"near a corner, not touching", {1.9f, 1.1f, 1.1f}, 1.0f, LayerBit(11), QueryTriggers::Ignore, {}},
        OverlapCase{"touching a face", {3, 0, 1.4f}, 1.0f, LayerBit(11), QueryTriggers::Ignore, {"touchable"}},
        OverlapCase{"inside the ball", {0, 3, 0}, 0.01f, ~0u, QueryTriggers::Ignore, {"rolling"}}));

struct LineCase {
    const char* what;
    glm::vec3 from, to;
    uint32_t mask;
    QueryTriggers triggers;
    const char* expected;  // null: no hit
    // Metres from the start point to the hit. This and the normal are ignored in rows that expect
    // no hit.
    float distance;
    glm::vec3 normal;
};

class LinecastTest : public PhysicsQueryTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LinecastTest, LinecastReturnsTheFirstHitTheMaskLetsThrough) {
    const LineCase& c = GetParam();
    RaycastHit hit;
    const bool got = world.Linecast(c.from, c.to, hit, c.mask, c.triggers);
    ASSERT_EQ(got, c.expected != nullptr) << c.what;
    // On a miss there is nothing in the hit to compare, and its collider must not be followed.
    if (!got) return;
    EXPECT_EQ(hit.collider->object().name(), c.expected) << c.what;
    EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.what;
    EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0.0f, 1e-3f) << c.what;
    // Rebuilds the point from the start, the direction and the expected distance, so the reported
    // point and distance have to agree with each other.
    EXPECT_NEAR(glm::distance(hit.point, c.from + glm::normalize(c.to - c.from) * c.distance), 0.0f, 1e-3f);
}

// Distances come from the scene's faces: from y = 5 down to the ground's top at -0.5 is 5.5, and
// down to the ball's top at 3.5 is 1.5. The line at x = 1, z = 1 passes 1.41 m from the ball's
// axis and so misses it without help from the mask. The short line ends at 2.4, just before the
// face at 2.5.
INSTANTIATE_TEST_SUITE_P(
    PhysicsLinecast, LinecastTest,
    ::testing::Values(
        LineCase{"nearest solid", {0, 0, 0}, {10, 0, 0}, ~0u, QueryTriggers::Ignore, "touchable", 2.5f, {-1, 0, 0}},
        LineCase{"masked out", {0, 0, 0}, {10, 0, 0}, LayerBit(0), QueryTriggers::Ignore, nullptr, 0, {}},
        LineCase{"short of it", {0, 0, 0}, {2.4f, 0, 0}, ~0u, QueryTriggers::Ignore, nullptr, 0, {}},
        LineCase{"trigger skipped", {0, 0, 0}, {-10, 0, 0}, ~0u, QueryTriggers::Ignore, nullptr, 0, {}},
        LineCase{"trigger when asked", {0, 0, 0}, {-10, 0, 0}, ~0u, QueryTriggers::Collide, "zone", 2.5f, {1, 0, 0}},
        LineCase{"down onto the ground", {1, 5, 1}, {1, -5, 1}, LayerBit(0), QueryTriggers::Ignore, "ground0", 5.5f,
                 {0, 1, 0}},
        LineCase{"the ball first", {0, 5, 0}, {0, -5, 0}, ~0u, QueryTriggers::Ignore, "rolling", 1.5f, {0, 1, 0}},
        LineCase{"the ball masked out", {0, 5, 0}, {0, -5, 0}, ~LayerBit(9), QueryTriggers::Ignore, "ground0", 5.5f,
                 {0, 1, 0}}));

TEST_F(PhysicsQueryTest, RaycastGoesAlongADirectionUpToItsReach) {
    RaycastHit hit;
    // The direction has length 2, but the distance still comes out as 2.5 m and not 1.25: only
    // where it points matters, not how long it is.
    EXPECT_TRUE(world.Raycast({0, 0, 0}, {2, 0, 0}, 100, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    EXPECT_EQ(hit.rigidbody, nullptr);
    // Reach 2 ends half a metre before the face at 2.5.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, 2.0f, hit));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 0}, 10, hit)) << "no direction, no hit";
    EXPECT_TRUE(world.Raycast({0, 10, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(hit.collider->object().name(), "rolling");
    EXPECT_NE(hit.rigidbody, nullptr);
}

TEST_F(PhysicsQueryTest, QueriesSeeWhereThingsAreNow) {
    // A static collider moved by its transform, and a body that has flown on.
    SceneObject* touchable = engine.FindObject("touchable");
    // No step runs between this move and the queries below, so they must pick up the new position
    // by themselves.
    touchable->transform().SetPosition({3, 0, 20});
    EXPECT_FALSE(world.CheckSphere({3, 0, 0}, 0.8f, LayerBit(11)));
    EXPECT_TRUE(world.CheckSphere({3, 0, 20}, 0.8f, LayerBit(11)));
    SceneObject* ball = engine.FindObject("rolling");
    ball->GetComponent<Rigidbody>()->SetVelocity({0, 0, -10});
    Run(1.0);
    // Read back instead of assuming -10, because the queries have to agree with the transform. The
    // 0.2 allowance is the distance covered in one step at 10 m/s.
    const float z = ball->transform().position().z;
    EXPECT_NEAR(z, -10.0f, 0.2f);
    RaycastHit hit;
    EXPECT_TRUE(world.Linecast({0, 10, z}, {0, -10, z}, hit, LayerBit(9)));
    // The ball's top is 3 + 0.5. A line off centre by d hits about d² lower, so this tolerance
    // also demands that the queried ball is within roughly 3 cm of its transform.
    EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
    EXPECT_TRUE(world.CheckSphere({0, 3, z}, 0.1f, LayerBit(9)));
}

TEST_F(PhysicsQueryTest, AMovedStaticColliderIsFoundWhereItWentWhoeverWorkedOutItsMatrixFirst) {
    // Drawing a frame works out the world matrices of what it draws; a static
    // collider moved just before (the level set back for a retry) is still
    // where it was moved to at the next query or step, as when nothing drew.
    SceneObject* holder = CreateObject("holder");
    holder->transform().SetPosition({-6, 0, 0});
    SceneObject* carried = CreateObject("carried", &holder->transform());
    // Alone on layer 12, so a hit with that mask can only be this box.
    carried->SetLayer(12);
    carried->AddComponent<BoxCollider>()->size = glm::vec3(1);
    struct Case {
        const char* what;
        SceneObject* moved;  // the object moved by 20 along z
        bool matrixReadAfter;  // the collider's world matrix is worked out before the query
    };
    SceneObject* touchable = engine.FindObject("touchable");
    // The cases build on each other: each object is moved twice, from z = 0 to 20 and then to 40.
    // That is why the start position is read afresh on every pass.
    for (const Case& c : {Case{"the collider, nothing read", touchable, false},
                          Case{"the collider, its matrix read", touchable, true},
                          Case{"the parent, nothing read", holder, false},
                          Case{"the parent, the child's matrix read", holder, true}}) {
        // When the parent moves, the queries still look for the child, since the holder has no
        // collider of its own.
        SceneObject* collider = c.moved == holder ? carried : touchable;
        const uint32_t layer = LayerBit(collider->layer());
        const glm::vec3 before = collider->transform().position();
        ASSERT_TRUE(world.CheckSphere(before, 0.3f, layer)) << c.what;  // the world has read its pose
        c.moved->transform().Translate({0, 0, 20});
        // Reading the matrix here brings it up to date before the world looks. A world that
        // spotted moves only by a matrix still waiting to be worked out would keep the old pose
        // and fail the next two checks.
        if (c.matrixReadAfter) (void)collider->transform().localToWorldMatrix();
        EXPECT_FALSE(world.CheckSphere(before, 0.3f, layer)) << c.what;
        EXPECT_TRUE(world.CheckSphere(before + glm::vec3(0, 0, 20), 0.3f, layer)) << c.what;
        Run(0.1);  // the same after a step
        EXPECT_TRUE(world.CheckSphere(before + glm::vec3(0, 0, 20), 0.3f, layer)) << c.what;
    }
}

// Turned 45 degrees about z, a half size of 1 reaches cos 45 + sin 45 = 1.414 along x and y, while
// z stays 1. A point far out at x = 10 is therefore clamped to 1 + 1.414.
TEST_F(PhysicsTest, BoundsAreTheWorldBoxAroundTheTurnedScaledShape) {
    SceneObject* o = CreateObject("box");
    o->transform().SetPosition({1, 2, 3});
    o->transform().SetEulerAngles({0, 0, 45});
    BoxCollider* box = o->AddComponent<BoxCollider>();
    box->size = {2, 2, 2};
    const Bounds b = box->bounds();
    const float r2 = std::sqrt(2.0f);
    EXPECT_NEAR(glm::distance(b.center, glm::vec3(1, 2, 3)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(b.extents, glm::vec3(r2, r2, 1)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(box->ClosestPointOnBounds({10, 2, 3}), glm::vec3(1 + r2, 2, 3)), 0, 1e-5f);
    EXPECT_EQ(box->ClosestPointOnBounds({1, 2.5f, 3}), glm::vec3(1, 2.5f, 3)) << "inside: the point itself";
    EXPECT_TRUE(b.Contains({1, 2, 3.9f}));
    EXPECT_FALSE(b.Contains({1, 2, 4.1f}));

    SceneObject* c = CreateObject("capsule");
    c->transform().SetPosition({0, 1, 0});
    c->transform().SetLocalScale({2, 1, 1});
    CapsuleCollider* cap = c->AddComponent<CapsuleCollider>();
    // Direction 0 lays the capsule along x, the axis that is scaled by 2. Its height of 3 includes
    // the rounded ends, so the half length is 1.5 × 2 = 3, and the centre offset 0.5 becomes 1.
    // The radius follows the two unscaled axes and stays 0.5.
    cap->direction = 0;
    cap->radius = 0.5f;
    cap->height = 3;
    cap->center = {0.5f, 0, 0};
    const Bounds cb = cap->bounds();
    EXPECT_NEAR(glm::distance(cb.center, glm::vec3(1, 1, 0)), 0, 1e-5f);
    EXPECT_NEAR(glm::distance(cb.extents, glm::vec3(3, 0.5f, 0.5f)), 0, 1e-5f);
    EXPECT_NEAR(cb.min().x, -2.0f, 1e-5f);
}

// The doubled slab has its top at -0.5 + 1 = 0.5 and the doubled ball has radius 1, which puts the
// resting centre at 1.5. Unscaled shapes would give 0.5.
TEST_F(PhysicsTest, ScaledShapesCollideAtTheirScaledSize) {
    SceneObject* ground = Ground();
    ground->transform().SetLocalScale({1, 2, 1});  // the 1 m slab becomes 2 m thick, centred at -0.5
    SceneObject* ball = Ball("ball", {0, 3, 0}, 0.5f);
    ball->transform().SetLocalScale(glm::vec3(2));
    Run(2.0);
    EXPECT_NEAR(ball->transform().position().y, 0.5f + 1.0f, 0.05f);
}

TEST_F(PhysicsTest, StaticTriangleMeshAndConvexMeshBody) {
    SceneObject* floor = CreateObject("floor");
    // Both triangles are wound so that their normals point up, toward the falling rock.
    floor->AddComponent<MeshCollider>()->SetMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
    SceneObject* rock = CreateObject("rock");
    rock->transform().SetPosition({0, 3, 0});
    MeshCollider* hull = rock->AddComponent<MeshCollider>();
    hull->convex = true;
    // The base of the tetrahedron lies at local y = 0, so the object's own height reads 0 when it
    // rests on the floor.
    hull->SetMesh({{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.5f}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3, 1, 2, 3, 2, 0, 3});
    rock->AddComponent<Rigidbody>();
    Run(2.5);
    EXPECT_NEAR(rock->transform().position().y, 0.0f, 0.05f) << "the tetrahedron rests on its base";
    RaycastHit hit;
    // At x = 3, z = 3 the line meets the floor exactly on the diagonal its two triangles share,
    // well away from the rock, so a gap along that seam would show.
    EXPECT_TRUE(world.Linecast({3, 2, 3}, {3, -2, 3}, hit));
    EXPECT_EQ(hit.collider, floor->GetComponent<Collider>());
    EXPECT_NEAR(hit.point.y, 0, 1e-4f);
    // The floor is a flat sheet at y = 0: a sphere of radius 0.3 reaches it from 0.2 up but not
    // from 0.4.
    EXPECT_TRUE(world.CheckSphere({-3, 0.2f, 2}, 0.3f));
    EXPECT_FALSE(world.CheckSphere({-3, 0.4f, 2}, 0.3f));
}

TEST_F(PhysicsTest, MeshWithABadIndexIsReportedAndCollidesWithNothing) {
    LogCapture log;
    SceneObject* o = CreateObject("broken");
    // Two vertices allow only the indices 0 and 1, so the 2 points past the end.
    o->AddComponent<MeshCollider>()->SetMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2});
    // The warning, which names the object, has to be out once this returns, without any step
    // having run.
    world.SyncTransforms();
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "broken"));
    EXPECT_FALSE(world.CheckSphere({0, 0, 0}, 2));
}

TEST_F(PhysicsTest, ShapeFieldsChangedAfterEnteringTheWorldTakeEffect) {
    SceneObject* ground = Ground();
    SceneObject* box = Box("box", {0, 3, 0});
    Run(1.5);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f);
    // Written straight to the field with no setter, so the world has to notice the change by
    // itself. The larger box starts 0.5 m deep in the ground and must be pushed up until its
    // centre is at 1.0.
    box->GetComponent<BoxCollider>()->size = {2, 2, 2};
    // A body that has come to rest may be asleep, and an edited field alone is not relied on here
    // to wake it.
    box->GetComponent<Rigidbody>()->WakeUp();
    Run(1.0);
    EXPECT_NEAR(box->transform().position().y, 1.0f, 0.05f);
    // Shifts the slab up by 1 m, so its top goes from 0 to 1 and the box of half height 1 ends at
    // 2.0. This time the changed shape belongs to the static side.
    ground->GetComponent<BoxCollider>()->center = {0, 1, 0};
    box->GetComponent<Rigidbody>()->WakeUp();
    Run(1.0);
    EXPECT_NEAR(box->transform().position().y, 2.0f, 0.05f);
}

}  // namespace
}  // namespace rf::testing_physics
