/*
 * Moves one coin through two chained coroutines: play stores the path and starts the scatter,
 * which waits, moves out and then starts the flight that ends by destroying the coin's object.
 * Both legs use elapseTime, so they have to run one after the other.
 */
#include "hud/tween_coin.h"

#include <algorithm>

#include "platform/core/time.h"

namespace rf {

void TweenCoin::play(const glm::vec3& start, const glm::vec3& end, const glm::vec3& offset, float delay,
                     float speedFactor) {
    startPos = start;
    endPos = end;
    midPoint = offset;
    speed = speedFactor;
    StartTask(moveToRandomPoint(offset, delay));
}

FrameTask TweenCoin::moveToRandomPoint(glm::vec3 offset, float delay) {
    while (elapseTimeWait < delay) {
        elapseTimeWait += 1;
        co_await EndOfFrame{};
    }
    elapseTime = 0;
    while (elapseTime < 1) {
        // At speed 10 the scatter lasts 0.1 s. The last step can pass 1, and the clamp below makes
        // the coin land exactly.
        elapseTime += Time::deltaTime() * speed;
        transform().SetPosition(glm::mix(startPos, startPos + offset, std::clamp(elapseTime, 0.0f, 1.0f)));
        co_await EndOfFrame{};
    }
    StartTask(moveToEndPoint(startPos + offset));
    co_await NextFrame{};
}

FrameTask TweenCoin::moveToEndPoint(glm::vec3 from) {
    elapseTime = 0;
    while (elapseTime < 1) {
        elapseTime += Time::deltaTime();
        transform().SetPosition(glm::mix(from, endPos, std::clamp(elapseTime, 0.0f, 1.0f)));
        co_await EndOfFrame{};
    }
    Destroy(&object());
}

}  // namespace rf
