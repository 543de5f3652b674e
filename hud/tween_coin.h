// TweenCoin: one coin of the victory panel's burst. It waits a number of
// frames, bursts from the launch point out to a scattered point, then flies
// in one second (scaled time) to the coin counter, where it is destroyed.
#pragma once

#include <glm/glm.hpp>

#include "platform/core/object.h"

namespace rf {

class TweenCoin : public SceneComponent {
public:
    glm::vec3 startPos{0, 0, 0};  // launch point, world space
    glm::vec3 endPos{0, 0, 0};    // target point, the coin counter
    glm::vec3 midPoint{0, 0, 0};  // scatter offset from startPos
    float elapseTime = 0;         // progress of the current movement, 0 to 1
    float elapseTimeWait = 0;     // frames waited before the scatter
    float speed = 10;             // speed factor of the scatter

    // `delay` counts frames.
    void play(const glm::vec3& start, const glm::vec3& end, const glm::vec3& offset, float delay, float speedFactor);

private:
    FrameTask moveToRandomPoint(glm::vec3 offset, float delay);
    FrameTask moveToEndPoint(glm::vec3 from);
};

}  // namespace rf
