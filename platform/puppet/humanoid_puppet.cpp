// Builds the rider's animated humanoid and its capsule ragdoll (see
// humanoid_puppet.h for the tree). Joint limits are degrees about the
// bone's own axes, relative to the rest pose (standing, arms down, facing
// +Z, the character's left on +X): X bends forward (+) or back for the
// spine and head, swings a limb back (+) or forward (-); Y twists; Z tilts
// toward +X (+). Knees are hinges and elbows hinges that twist: their
// limits lock the axes they do not turn about (lower = upper), which the
// solver holds with one row each, where a few degrees of play there cost
// two limit rows and a spring row every step.
#include "platform/puppet/humanoid_puppet.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/puppet/humanoid.h"

namespace rf {
namespace {

struct JointLimits {
    std::string_view bone;
    glm::vec3 lower, upper;  // degrees
};

constexpr JointLimits kLimits[] = {
    {"Spine", {-25, -30, -25}, {45, 30, 25}},
    {"Head", {-40, -50, -30}, {50, 50, 30}},
    {"UpperArm.L", {-120, -60, -15}, {45, 60, 120}},
    {"LowerArm.L", {-140, -60, 0}, {0, 60, 0}},
    {"UpperArm.R", {-120, -60, -120}, {45, 60, 15}},
    {"LowerArm.R", {-140, -60, 0}, {0, 60, 0}},
    {"UpperLeg.L", {-110, -30, -10}, {30, 30, 45}},
    {"LowerLeg.L", {0, 0, 0}, {140, 0, 0}},
    {"UpperLeg.R", {-110, -30, -45}, {30, 30, 10}},
    {"LowerLeg.R", {0, 0, 0}, {140, 0, 0}},
};

const JointLimits* LimitsOf(std::string_view bone) {
    for (const JointLimits& l : kLimits)
        if (l.bone == bone) return &l;
    return nullptr;
}

uint32_t g_nextGroup = 0x5000;  // collision groups of puppets whose parts ignore each other

// The capsule axis (0 X, 1 Y, 2 Z) of a bone whose `axis` is one of the unit axes.
int AxisIndex(const glm::vec3& axis) {
    const glm::vec3 a = glm::abs(axis);
    return a.x >= a.y && a.x >= a.z ? 0 : (a.y >= a.z ? 1 : 2);
}

}  // namespace

RagdollPuppet* BuildHumanoidPuppet(SceneObject& root, const HumanoidPuppetOptions& options) {
    Engine& engine = Engine::Current();
    engine.BeginBuild();
    const float s = options.scale > 0 ? options.scale : 1.0f;

    // The animated character.
    SceneObject* character = CreateObject("Character", &root.transform());
    std::vector<SceneObject*> bones;
    for (const HumanoidBone& b : kHumanoidBones) {
        Transform& under = b.parent < 0 ? character->transform() : bones[static_cast<size_t>(b.parent)]->transform();
        SceneObject* bone = CreateObject(std::string(b.name), &under);
        bone->transform().SetLocalPosition(b.parent < 0 ? glm::vec3(0, kHumanoidPelvisHeight * s, 0) : b.localPosition * s);
        bones.push_back(bone);
    }

    // The ragdoll.
    SceneObject* puppetObject = CreateObject("Puppet", &root.transform());
    RagdollPuppet* puppet = puppetObject->AddComponent<RagdollPuppet>();
    float fractions = 0;
    for (const HumanoidBone& b : kHumanoidBones) fractions += b.massFraction;
    const uint32_t group = options.internalCollisions ? 0u : g_nextGroup++;
    std::vector<int> muscleOfBone(kHumanoidBoneCount, -1);
    for (int order = 0; order < kHumanoidBoneCount; ++order) {
        const int index = kHumanoidMuscleOrder[order];
        const HumanoidBone& b = kHumanoidBones[static_cast<size_t>(index)];
        SceneObject* bone = bones[static_cast<size_t>(index)];
        SceneObject* m = CreateObject(std::string(b.name), &puppetObject->transform());
        m->SetLayer(options.muscleLayer);
        m->transform().SetPositionAndRotation(bone->transform().position(), bone->transform().rotation());
        Rigidbody* rb = m->AddComponent<Rigidbody>();
        rb->SetMass(options.totalMass * b.massFraction / fractions);
        rb->SetCollisionGroup(group);
        CapsuleCollider* capsule = m->AddComponent<CapsuleCollider>();
        capsule->direction = AxisIndex(b.axis);
        capsule->radius = b.radius * s;
        capsule->height = (b.length + 2 * b.radius) * s;
        capsule->center = b.centred ? glm::vec3(0) : b.axis * (b.length * 0.5f * s);

        RagdollPuppet::Muscle muscle;
        muscle.name = std::string(b.name);
        muscle.rigidbody = rb;
        muscle.target = bone;
        if (b.parent >= 0) {
            muscle.parent = muscleOfBone[static_cast<size_t>(b.parent)];
            muscle.jointAnchor = b.localPosition * s;
            if (const JointLimits* l = LimitsOf(b.name)) {
                muscle.lowerLimit = l->lower;
                muscle.upperLimit = l->upper;
            }
        }
        muscleOfBone[static_cast<size_t>(index)] = static_cast<int>(puppet->muscles.size());
        puppet->muscles.push_back(std::move(muscle));
    }

    // Its behaviour.
    SceneObject* behaviours = CreateObject("Behaviours", &root.transform());
    BehaviourPuppet* behaviour = CreateObject("BehaviourPuppet", &behaviours->transform())->AddComponent<BehaviourPuppet>();
    behaviour->puppet = puppet;
    puppet->behaviours.emplace_back(behaviour);

    puppet->SetMode(options.mode);
    engine.EndBuild();
    return puppet;
}

}  // namespace rf
