// The physics step through the engine against raw Bullet: the rider's
// ragdoll (eleven capsules, ten spring joints, Active) tumbling onto 30
// static colliders. The raw world is a copy of the engine's Bullet objects
// (same shapes, masses, inertias, frames, limits, springs, solver settings)
// stepped with stepSimulation alone; before each step it takes the joint
// limits the engine's puppet left in place for that step. Both run side by side in one benchmark,
// in alternating episodes of 100 steps from the same start; the counters
// give microseconds per step for each and their ratio (the bar is 1.25).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/alloc_counter.h"
#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_internal.h"
#include "platform/puppet/humanoid_puppet.h"

namespace {

using namespace rf;
using physics_detail::BulletBody;
using physics_detail::StateOf;

constexpr int kEpisodeSteps = 100;
constexpr float kStep = 0.02f;  // seconds

// Something on each muscle that listens for contacts, as the rider's contact relays do.
struct ContactCounter : SceneComponent {
    int contacts = 0;
    void OnCollisionEnter(const Collision&) override { ++contacts; }
};

// The engine side: a level-like scene of 30 static colliders and the rider.
struct EngineScene {
    Engine engine;
    HeadlessRunner runner{engine};
    RagdollPuppet* puppet = nullptr;
    std::vector<Rigidbody*> muscles;
    std::vector<std::pair<glm::vec3, glm::quat>> start;

    explicit EngineScene(bool listeners) {
        PhysicsWorld::Ensure(engine);
        SceneObject* ground = CreateObject("ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {200, 1, 20};
        for (int i = 0; i < 29; ++i) {
            SceneObject* block = CreateObject("block" + std::to_string(i));
            const float x = -6.0f + 1.5f * static_cast<float>(i);
            block->transform().SetPosition({x, 0.25f + 0.1f * static_cast<float>(i % 4), (i % 3) * 0.6f - 0.6f});
            block->transform().SetEulerAngles({0, 15.0f * static_cast<float>(i % 5), 5.0f * static_cast<float>(i % 3)});
            block->AddComponent<BoxCollider>()->size = {1.0f, 0.5f + 0.2f * static_cast<float>(i % 3), 0.8f};
        }
        SceneObject* rider = CreateObject("rider");
        rider->transform().SetPosition({-4, 1.5f, 0});
        puppet = BuildHumanoidPuppet(*rider);
        for (auto& m : puppet->muscles) {
            muscles.push_back(m.rigidbody.Get());
            if (listeners) m.rigidbody->object().AddComponent<ContactCounter>();
        }
        runner.RunFrames(10);  // every muscle and spring in the world
        for (Rigidbody* rb : muscles) start.emplace_back(rb->transform().position(), rb->transform().rotation());
        Reset();
    }
    void Reset() {
        for (size_t i = 0; i < muscles.size(); ++i) {
            muscles[i]->transform().SetPositionAndRotation(start[i].first, start[i].second);
            muscles[i]->SetVelocity({3, 1, 0.3f});
            muscles[i]->SetAngularVelocity({0, 0, -4});
        }
    }
    void Step() { engine.Frame(kStep); }
};

// The raw side: fresh Bullet objects copied from the engine's.
struct RawScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    // The same broadphase as the engine's.
    std::unique_ptr<bt32BitAxisSweep3> broadphase = rf::physics_detail::MakeBroadphase(rf::physics_detail::kBroadphaseFirstRoom);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, broadphase.get(), &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;
    std::vector<btRigidBody*> muscles;
    std::vector<btTransform> start;

    static std::unique_ptr<btCollisionShape> CopyShape(const btCollisionShape* s) {
        std::unique_ptr<btCollisionShape> out;
        if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            const auto* b = static_cast<const btBoxShape*>(s);
            out = std::make_unique<btBoxShape>(b->getHalfExtentsWithMargin());
        } else {
            const auto* c = static_cast<const btCapsuleShape*>(s);
            const float r = c->getRadius(), h = 2 * c->getHalfHeight();
            if (c->getUpAxis() == 0)
                out = std::make_unique<btCapsuleShapeX>(r, h);
            else if (c->getUpAxis() == 1)
                out = std::make_unique<btCapsuleShape>(r, h);
            else
                out = std::make_unique<btCapsuleShapeZ>(r, h);
        }
        out->setMargin(s->getMargin());
        return out;
    }

    explicit RawScene(EngineScene& e) {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        // Objects and joints in the engine world's own order, so that both
        // worlds solve the same problem the same way.
        physics_detail::WorldImpl& impl = PhysicsWorld::Current().impl();
        const int kStatic = 1, kRagdoll = 2;
        std::vector<std::pair<const btCollisionObject*, btRigidBody*>> map;
        const btCollisionObjectArray& objects = impl.world.getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            const btCollisionObject* o = objects[i];
            shapes.push_back(CopyShape(o->getCollisionShape()));
            const btRigidBody* src = btRigidBody::upcast(o);
            const bool dynamic = src && src->getInvMass() > 0;
            // Mass and inertia as the engine made them (not round-tripped through their inverses).
            const float mass = dynamic ? static_cast<const Rigidbody*>(static_cast<const physics_detail::ObjectTag*>(
                                                                            o->getUserPointer())->body)->mass()
                                       : 0.0f;
            btVector3 inertia(0, 0, 0);
            if (dynamic) shapes.back()->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shapes.back().get(), inertia);
            info.m_startWorldTransform = o->getWorldTransform();
            if (dynamic) {
                info.m_linearDamping = src->getLinearDamping();
                info.m_angularDamping = src->getAngularDamping();
                info.m_linearSleepingThreshold = src->getLinearSleepingThreshold();
                info.m_angularSleepingThreshold = src->getAngularSleepingThreshold();
            }
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get(), dynamic ? kRagdoll : kStatic, dynamic ? kStatic : kRagdoll);
            map.emplace_back(o, bodies.back().get());
        }
        auto copyOf = [&map](const btCollisionObject* src) {
            for (auto& [from, to] : map)
                if (from == src) return to;
            return static_cast<btRigidBody*>(nullptr);
        };
        for (Rigidbody* rb : e.muscles) {
            muscles.push_back(copyOf(BulletBody(*rb)));
            start.push_back(BulletBody(*rb)->getWorldTransform());
        }
        for (int i = 0; i < impl.world.getNumConstraints(); ++i) {
            auto* src = static_cast<btGeneric6DofSpring2Constraint*>(impl.world.getConstraint(i));
            auto c = std::make_unique<btGeneric6DofSpring2Constraint>(*copyOf(&src->getRigidBodyA()), *copyOf(&src->getRigidBodyB()),
                                                                      src->getFrameOffsetA(), src->getFrameOffsetB(), RO_XYZ);
            btVector3 v;
            src->getLinearLowerLimit(v), c->setLinearLowerLimit(v);
            src->getLinearUpperLimit(v), c->setLinearUpperLimit(v);
            src->getAngularLowerLimit(v), c->setAngularLowerLimit(v);
            src->getAngularUpperLimit(v), c->setAngularUpperLimit(v);
            for (int axis = 0; axis < 6; ++axis) c->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
            c->setOverrideNumSolverIterations(src->getOverrideNumSolverIterations());
            for (int k = 0; k < 3; ++k) {
                const btRotationalLimitMotor2* m = src->getRotationalLimitMotor(k);
                c->enableSpring(3 + k, m->m_enableSpring);
                c->setStiffness(3 + k, m->m_springStiffness, m->m_springStiffnessLimited);
                c->setDamping(3 + k, m->m_springDamping, m->m_springDampingLimited);
                c->setEquilibriumPoint(3 + k, m->m_equilibriumPoint);
            }
            world.addConstraint(c.get(), true);
            joints.push_back(std::move(c));
        }
    }
    ~RawScene() {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void Reset() {
        for (size_t i = 0; i < muscles.size(); ++i) {
            btRigidBody* b = muscles[i];
            b->setWorldTransform(start[i]);
            b->setInterpolationWorldTransform(start[i]);
            b->setLinearVelocity(btVector3(3, 1, 0.3f));
            b->setAngularVelocity(btVector3(0, 0, -4));
            b->activate(true);
        }
    }
    // The angle limits each joint axis had in the engine's step (the puppet
    // leaves out those an axis is far from), so both worlds solve the same rows.
    void Step(const std::vector<float>& limits) {
        size_t n = 0;
        for (auto& j : joints)
            for (int k = 0; k < 3; ++k) {
                j->getRotationalLimitMotor(k)->m_loLimit = limits[n++];
                j->getRotationalLimitMotor(k)->m_hiLimit = limits[n++];
            }
        world.stepSimulation(kStep, 0, kStep);
    }
};

// The engine's joint limits as they stood for its last step.
void RecordLimits(std::vector<float>& out) {
    physics_detail::WorldImpl& impl = PhysicsWorld::Current().impl();
    for (int i = 0; i < impl.world.getNumConstraints(); ++i) {
        auto* c = static_cast<btGeneric6DofSpring2Constraint*>(impl.world.getConstraint(i));
        for (int k = 0; k < 3; ++k) {
            out.push_back(c->getRotationalLimitMotor(k)->m_loLimit);
            out.push_back(c->getRotationalLimitMotor(k)->m_hiLimit);
        }
    }
}

void RunSideBySide(benchmark::State& state, bool listeners) {
    EngineScene engine(listeners);
    RawScene raw(engine);
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0, rawSeconds = 0;
    long long steps = 0, allocations = 0;
    float divergence = 0;  // metres between the two worlds' bodies after the first episode
    std::vector<std::vector<float>> limits(kEpisodeSteps);
    for (auto& l : limits) l.reserve(64);
    for (auto _ : state) {
        state.PauseTiming();
        engine.Reset();
        raw.Reset();
        state.ResumeTiming();
        const long long allocBefore = bench::Allocations();
        double engineTime = 0;
        for (int i = 0; i < kEpisodeSteps; ++i) {
            const auto a = Clock::now();
            engine.Step();
            engineTime += std::chrono::duration<double>(Clock::now() - a).count();
            limits[static_cast<size_t>(i)].clear();
            RecordLimits(limits[static_cast<size_t>(i)]);
        }
        allocations += bench::Allocations() - allocBefore;
        const auto t1 = Clock::now();
        for (int i = 0; i < kEpisodeSteps; ++i) raw.Step(limits[static_cast<size_t>(i)]);
        const auto t2 = Clock::now();
        if (steps == 0) {
            state.PauseTiming();
            for (size_t i = 0; i < raw.muscles.size(); ++i)
                divergence = std::max(divergence, (BulletBody(*engine.muscles[i])->getWorldTransform().getOrigin() -
                                                   raw.muscles[i]->getWorldTransform().getOrigin())
                                                      .length());
            state.ResumeTiming();
        }
        engineSeconds += engineTime;
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
        steps += kEpisodeSteps;
    }
    state.counters["engine_us_per_step"] = 1e6 * engineSeconds / static_cast<double>(steps);
    state.counters["bullet_us_per_step"] = 1e6 * rawSeconds / static_cast<double>(steps);
    state.counters["ratio"] = engineSeconds / rawSeconds;
    state.counters["allocations_per_step"] = static_cast<double>(allocations) / static_cast<double>(steps);
    // Zero when both worlds took exactly the same path in the first episode:
    // the same problem was solved. Later episodes start from contact caches
    // built in another order, so their paths part ways, like any two runs of
    // a tumbling ragdoll; the work per step stays alike.
    state.counters["first_episode_divergence_m"] = divergence;
}

// The bar: the engine's step over raw Bullet's, same bodies, one run.
void BM_PhysicsRiderStepEngineVsRawBullet(benchmark::State& state) { RunSideBySide(state, false); }
BENCHMARK(BM_PhysicsRiderStepEngineVsRawBullet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with a contact listener on every muscle (the rider's relays).
void BM_PhysicsRiderStepWithContactListeners(benchmark::State& state) { RunSideBySide(state, true); }
BENCHMARK(BM_PhysicsRiderStepWithContactListeners)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

namespace {

// Heap allocations of the queries the rider makes every frame (the bar is zero).
void BM_PhysicsQueryAllocations(benchmark::State& state) {
    EngineScene scene(false);
    PhysicsWorld& world = PhysicsWorld::Current();
    std::vector<Collider*> near;
    RaycastHit hit;
    long long allocations = 0, queries = 0;
    int found = 0;
    for (auto _ : state) {
        const long long before = bench::Allocations();
        found += world.CheckSphere({0, 1, 0}, 10, LayerBit(11));
        found += world.OverlapSphereNonAlloc({0, 1, 0}, 3, near);
        found += world.Linecast({-8, 3, 0}, {8, -1, 0}, hit);
        allocations += bench::Allocations() - before;
        queries += 3;
    }
    benchmark::DoNotOptimize(found);
    state.counters["allocations_per_query"] = static_cast<double>(allocations) / static_cast<double>(queries);
}
BENCHMARK(BM_PhysicsQueryAllocations);

}  // namespace
