// Box triggers against capsules, the pair the rider's limbs make with every
// pad, zone and scenery block: overlapping or apart wherever the capsule
// sits (deep inside, through a face, touching with its rounded end only,
// near an edge but clear of it), and the calls of one pass through a box.
// A box against a solid capsule still gives real contact points.
#include <gtest/gtest.h>

#include <ostream>

#include <glm/gtc/quaternion.hpp>

#include "tests/platform/physics/physics_fixture.h"

namespace rf::testing_physics {
namespace {

// A capsule of radius 0.2 and length 1.0 (axis along its local Y), posed in
// the frame of a 2 x 1 x 1 box trigger that is itself turned 30 degrees
// about Y and sits at (5, 1, -2).
struct CapsulePose {
    const char* what;
    glm::vec3 center;      // metres, in the box's frame
    glm::vec3 tiltDegrees; // Euler degrees of the capsule, in the box's frame
    bool overlaps;
};
void PrintTo(const CapsulePose& c, std::ostream* os) { *os << c.what; }

// A capsule named "limb" (axis along its local Y) with a rigid body.
SceneObject* Limb(glm::vec3 position, glm::quat rotation, float radius, float height) {
    SceneObject* limb = CreateObject("limb");
    limb->transform().SetPosition(position);
    limb->transform().SetRotation(rotation);
    auto* capsule = limb->AddComponent<CapsuleCollider>();
    capsule->radius = radius;
    capsule->height = height;
    limb->AddComponent<Rigidbody>();
    return limb;
}

class BoxTriggerCapsuleTest : public PhysicsTest, public ::testing::WithParamInterface<CapsulePose> {};

TEST_P(BoxTriggerCapsuleTest, OverlapsExactlyWhenTheShapesMeet) {
    const CapsulePose& c = GetParam();
    world.SetGravity({0, 0, 0});
    const glm::quat boxTurn = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    const glm::vec3 boxAt{5, 1, -2};
    SceneObject* zone = Box("zone", boxAt, {2, 1, 1}, false);
    zone->transform().SetRotation(boxTurn);
    zone->GetComponent<BoxCollider>()->SetTrigger(true);
    Probe* zoneProbe = zone->AddComponent<Probe>();

    SceneObject* limb = Limb(boxAt + boxTurn * c.center, boxTurn * glm::quat(glm::radians(c.tiltDegrees)), 0.2f, 1.0f);
    limb->GetComponent<Rigidbody>()->SetKinematic(true);
    Probe* limbProbe = limb->AddComponent<Probe>();

    Run(0.1);
    EXPECT_EQ(zoneProbe->Count("trigger enter limb"), c.overlaps ? 1 : 0) << c.what;
    EXPECT_EQ(limbProbe->Count("trigger enter zone"), c.overlaps ? 1 : 0) << c.what;
    EXPECT_EQ(zoneProbe->Count("trigger exit limb"), 0) << c.what << ": a still capsule never leaves";
    if (c.overlaps) {
        EXPECT_GE(zoneProbe->Count("trigger stay limb"), 3) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsTriggerShapes, BoxTriggerCapsuleTest,
    ::testing::Values(
        CapsulePose{"deep inside, lying along the box", {0, 0, 0}, {0, 0, 90}, true},
        CapsulePose{"standing through the top face", {0.4f, 0.6f, 0}, {0, 0, 0}, true},
        CapsulePose{"axis outside, rounded end dipping 5 cm in", {0, 0.95f, 0}, {0, 0, 0}, true},
        CapsulePose{"lying beside a face, its side 5 cm in", {0, 0, 0.65f}, {0, 0, 90}, true},
        CapsulePose{"lying along the top, 5 cm above it", {0, 0.75f, 0}, {0, 0, 90}, false},
        // Across the edge at x = 1, y = 0.5, the axis 26 cm from it.
        CapsulePose{"across an edge, 6 cm clear", {1.0f + 0.26f * 0.7071f, 0.5f + 0.26f * 0.7071f, 0}, {0, 0, 45}, false},
        CapsulePose{"cutting a corner, ends and middle outside", {0.824f, 0.606f, 0}, {0, 0, 45}, true},
        CapsulePose{"a metre clear of the end", {2.5f, 0, 0}, {0, 0, 0}, false}),
    [](const ::testing::TestParamInfo<CapsulePose>& info) { return "pose" + std::to_string(info.index); });

TEST_F(PhysicsTest, ACapsuleFallingThroughABoxTriggerEntersOnceStaysAndLeavesOnce) {
    SceneObject* zone = Box("zone", {0, 0, 0}, {3, 0.6f, 3}, false);
    zone->GetComponent<BoxCollider>()->SetTrigger(true);
    Probe* zoneProbe = zone->AddComponent<Probe>();
    SceneObject* limb = Limb({0.3f, 2, 0}, glm::quat(glm::radians(glm::vec3(0, 0, 70))), 0.1f, 0.8f);
    Rigidbody* rb = limb->GetComponent<Rigidbody>();
    rb->SetAngularVelocity({0, 0, 6});
    Run(1.5);
    EXPECT_LT(limb->transform().position().y, -2.0f) << "a trigger does not hold up what falls through it";
    EXPECT_EQ(zoneProbe->Count("trigger enter limb"), 1);
    EXPECT_EQ(zoneProbe->Count("trigger exit limb"), 1);
    EXPECT_GE(zoneProbe->Count("trigger stay limb"), 2);
    ASSERT_FALSE(zoneProbe->calls.empty());
    EXPECT_EQ(zoneProbe->calls.front(), "trigger enter limb");
    EXPECT_EQ(zoneProbe->calls.back(), "trigger exit limb");
}

TEST_F(PhysicsTest, ACapsuleRestingOnASolidBoxGetsContactsOnTheBoxTop) {
    SceneObject* slab = Box("slab", {0, 0, 0}, {3, 1, 3}, false);
    SceneObject* limb = Limb({0, 1.0f, 0}, glm::quat(glm::radians(glm::vec3(0, 0, 90))), 0.1f, 0.8f);
    Probe* probe = limb->AddComponent<Probe>();
    Run(1.5);
    EXPECT_NEAR(limb->transform().position().y, 0.6f, 0.02f) << "the capsule lies on the slab's top";
    ASSERT_EQ(probe->Count("collision enter slab"), 1);
    ASSERT_FALSE(probe->collisions.front().contacts.empty());
    for (const ContactPoint& p : probe->collisions.front().contacts) {
        EXPECT_NEAR(p.point.y, 0.5f, 0.05f);
        EXPECT_GT(p.normal.y, 0.9f) << "the normal points from the slab up into the capsule";
    }
    (void)slab;
}

// What a collider tells a renderer about its shape is its own fields.
TEST_F(PhysicsTest, EveryColliderKindOutlinesItsShapeFields) {
    SceneObject* o = CreateObject("shapes");
    auto* box = o->AddComponent<BoxCollider>();
    box->center = {1, 2, 3};
    box->size = {0.5f, 2, 4};
    auto* sphere = o->AddComponent<SphereCollider>();
    sphere->center = {0, 1, 0};
    sphere->radius = 0.7f;
    auto* capsule = o->AddComponent<CapsuleCollider>();
    capsule->radius = 0.2f;
    capsule->height = 1.5f;
    capsule->direction = 2;
    auto* mesh = o->AddComponent<MeshCollider>();
    mesh->SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    struct Case {
        const ShapeSource* source;
        ShapeOutline::Kind kind;
        glm::vec3 center, size;
        float radius, height;
        int direction;
    };
    const Case cases[] = {
        {box, ShapeOutline::Kind::Box, {1, 2, 3}, {0.5f, 2, 4}, 0.5f, 2, 1},
        {sphere, ShapeOutline::Kind::Sphere, {0, 1, 0}, {1, 1, 1}, 0.7f, 2, 1},
        {capsule, ShapeOutline::Kind::Capsule, {0, 0, 0}, {1, 1, 1}, 0.2f, 1.5f, 2},
    };
    for (const Case& c : cases) {
        const ShapeOutline s = c.source->Outline();
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.center, c.center);
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.radius, c.radius);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.direction, c.direction);
    }
    const ShapeOutline m = static_cast<const ShapeSource*>(mesh)->Outline();
    EXPECT_EQ(m.kind, ShapeOutline::Kind::Mesh);
    EXPECT_EQ(m.vertices, &mesh->vertices);
    EXPECT_EQ(m.triangles, &mesh->triangles);
}

}  // namespace
}  // namespace rf::testing_physics
