// The headless backend: a virtual clock of exactly 1/60 s per frame and
// scripted input (pointer press, hold, release and position, by frame or by
// time, and keys). Tests, bots and the sim command run the game through it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/input.h"

namespace rf {

class ScriptedInput : public InputSource {
public:
    // The pointer is held on frames [startFrame, endFrame) at `position`.
    // Frame numbers count frames run by the engine, the first being 1.
    void HoldFrames(uint64_t startFrame, uint64_t endFrame, glm::vec2 position = {270, 480});
    // Same in game seconds since launch on the virtual clock (t = frame / 60).
    void HoldSeconds(double start, double end, glm::vec2 position = {270, 480});
    // A tap: held for one frame.
    void TapAtFrame(uint64_t frame, glm::vec2 position = {270, 480}) { HoldFrames(frame, frame + 1, position); }
    void KeyAtFrame(uint64_t frame, Key key);
    // Live control, for bots deciding frame by frame.
    void SetHeld(bool held, glm::vec2 position = {270, 480});
    void Clear();

    InputSample Sample() override;

private:
    struct Hold {
        uint64_t start, end;
        glm::vec2 position;
    };
    std::vector<Hold> holds_;
    std::vector<std::pair<uint64_t, Key>> keys_;
    bool liveHeld_ = false;
    glm::vec2 livePosition_{270, 480};
    bool wasHeld_ = false;
    glm::vec2 lastPosition_{270, 480};
};

class HeadlessRunner {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    explicit HeadlessRunner(Engine& engine);
    ~HeadlessRunner();

    ScriptedInput& input() { return input_; }
    void RunFrame() { engine_.Frame(kFrameSeconds); }
    void RunFrames(int count);
    // Runs until `done` holds after a frame, at most `maxFrames`; true if it held.
    bool RunUntil(const std::function<bool()>& done, int maxFrames);
    uint64_t frame() const { return Time::frameCount(); }

private:
    Engine& engine_;
    ScriptedInput input_;
};

}  // namespace rf
