// The endless scenery strip and the cameras. Blocks of scenery are laid out
// along +X; a block the rider has left jumps to the front after a delay. The
// main camera follows the rider at a fixed offset and rotation, and a camera
// can keep a fixed horizontal field of view on any screen shape.
#pragma once

#include <vector>

#include "platform/core/object.h"

namespace rf {

class BoxCollider;
class Camera;

class ObjectRepeater : public SceneComponent {
public:
    float distanceToRepeat = 50;  // world units: block length and trigger edge
    int repeatersCount = 4;
    int nextPosDelay = 5;         // seconds
    glm::vec3 offset{0, 0, 0};
    Weak<BoxCollider> trigger;
    Weak<ObjectRepeater> prevObj;
    std::vector<int> usingLayers;

    void SetNextPos();
    void StopAll();

    void OnFirstFrame() override;
    void OnTriggerExit(Collider& other) override;
    void CopyFrom(const SceneComponent& original) override;

private:
    FrameTask MoveLater(float delay);
};

class RepeaterManager : public SceneComponent {
public:
    static inline Weak<RepeaterManager> instance;

    int repeatersCount = 4;
    std::vector<Weak<ObjectRepeater>> repeaters;
    int currentRepeaterIndex = 0;
    int endRepeater = 0;
    float setNextPosDelay = 5;  // seconds
    std::vector<glm::vec3> startPoses;

    void Restart();
    void SetCurrentRepeaterIndexToMax();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;
};

class CameraFollow : public SceneComponent {
public:
    static inline Weak<CameraFollow> instance;

    Weak<SceneObject> target;
    glm::vec3 offset{0, 0, 0};
    glm::quat rotation{1, 0, 0, 0};
    bool updateY = true;
    bool lerpOn = false;
    float lerpSpeed = 10;  // per second

    void Save();
    void Adapt();

    void OnCreate() override;
    void OnAfterFrame() override { Adapt(); }
    void OnDestroyed() override;
};

class FollowCamera : public SceneComponent {
public:
    Weak<CameraFollow> cameraFollow;
    void OnCreate() override;
    void OnFrame() override;
};

class ScalablePerspectiveCamera : public SceneComponent {
public:
    float horizontalFOV = 26.99147f;  // degrees
    bool adaptInUpdate = false;
    bool adaptInEditor = false;
    Weak<Camera> cam;

    void Adapt();
    static float calcVertivalFOV(float hFOVInDeg, float aspectRatio);

    void OnCreate() override { Adapt(); }
    void OnFrame() override {
        if (adaptInUpdate) Adapt();
    }
};

}  // namespace rf
