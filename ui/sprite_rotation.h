// SpriteRotation: spins its object about its local Z axis, `speed` degrees
// per second of fixed physics step each frame (so the spin follows the
// frame rate: a spinning icon that needs no clock).
#pragma once

#include "platform/core/object.h"

namespace rf {

class SpriteRotation : public SceneComponent {
public:
    float speed = 50;  // degrees per second of fixed step

    void OnFrame() override;
    void CopyFrom(const SceneComponent& original) override {
        speed = static_cast<const SpriteRotation&>(original).speed;
    }
};

}  // namespace rf
