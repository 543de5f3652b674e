// Shared set-up of the physics tests: a fresh engine on the headless clock,
// builders for boxes, spheres and the ground, and a probe component that
// records every trigger and collision call it receives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/headless/headless.h"
#include "platform/physics/physics.h"

namespace rf::testing_physics {

// Records the calls a component gets, as "kind phase other-object".
struct Probe : SceneComponent {
    std::vector<std::string> calls;
    std::vector<Collision> collisions;  // copies of the collision-enter arguments

    void OnTriggerEnter(Collider& other) override { calls.push_back("trigger enter " + other.object().name()); }
    void OnTriggerStay(Collider& other) override { calls.push_back("trigger stay " + other.object().name()); }
    void OnTriggerExit(Collider& other) override { calls.push_back("trigger exit " + other.object().name()); }
    void OnCollisionEnter(const Collision& c) override {
        calls.push_back("collision enter " + c.otherObject()->name());
        collisions.push_back(c);
    }
    void OnCollisionStay(const Collision& c) override { calls.push_back("collision stay " + c.otherObject()->name()); }
    void OnCollisionExit(const Collision& c) override { calls.push_back("collision exit " + c.otherObject()->name()); }

    int Count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
    int CountPrefix(const std::string& prefix) const {
        int n = 0;
        for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    Engine engine;
    HeadlessRunner runner{engine};
    PhysicsWorld& world = PhysicsWorld::Ensure(engine);

    // Runs `seconds` of game time (60 frames a second, physics at 50 steps a second).
    void Run(double seconds) { runner.RunFrames(static_cast<int>(seconds * 60.0 + 0.5)); }

    SceneObject* Ground(float top = 0, int layer = 0, const std::string& name = "ground") {
        SceneObject* o = CreateObject(name);
        o->SetLayer(layer);
        o->transform().SetPosition({0, top - 0.5f, 0});
        o->AddComponent<BoxCollider>()->size = {40, 1, 40};
        return o;
    }
    SceneObject* Box(const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1), bool body = true,
                     int layer = 0) {
        SceneObject* o = CreateObject(name);
        o->SetLayer(layer);
        o->transform().SetPosition(position);
        o->AddComponent<BoxCollider>()->size = size;
        if (body) o->AddComponent<Rigidbody>();
        return o;
    }
    SceneObject* Ball(const std::string& name, glm::vec3 position, float radius = 0.5f, bool body = true,
                      int layer = 0) {
        SceneObject* o = CreateObject(name);
        o->SetLayer(layer);
        o->transform().SetPosition(position);
        o->AddComponent<SphereCollider>()->radius = radius;
        if (body) o->AddComponent<Rigidbody>();
        return o;
    }
};

}  // namespace rf::testing_physics
