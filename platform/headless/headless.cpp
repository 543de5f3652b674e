/*
 * Plays scripted input into the engine and steps it frame by frame. Holds and keys are stored by
 * frame number, and Sample() turns those matching the current frame into one InputSample. The
 * runner installs its input source when made and takes it out when destroyed, so the engine must
 * outlive it.
 */
#include "platform/headless/headless.h"

#include <cmath>

namespace rf {

void ScriptedInput::HoldFrames(uint64_t startFrame, uint64_t endFrame, glm::vec2 position) {
    if (endFrame > startFrame) holds_.push_back({startFrame, endFrame, position});
}

void ScriptedInput::HoldSeconds(double start, double end, glm::vec2 position) {
    // Rounds to the nearest frame, as t * 60 may land just under a whole number: 0.5 s to 1 s is
    // frames [30, 60).
    auto toFrame = [](double t) { return static_cast<uint64_t>(std::llround(t * 60.0)); };
    HoldFrames(toFrame(start), toFrame(end), position);
}

void ScriptedInput::KeyAtFrame(uint64_t frame, Key key) { keys_.push_back({frame, key}); }

void ScriptedInput::SetHeld(bool held, glm::vec2 position) {
    liveHeld_ = held;
    livePosition_ = position;
}

void ScriptedInput::Clear() {
    holds_.clear();
    keys_.clear();
    liveHeld_ = false;
}

InputSample ScriptedInput::Sample() {
    const uint64_t frame = Time::frameCount();
    InputSample s;
    bool held = liveHeld_;
    glm::vec2 pos = liveHeld_ ? livePosition_ : lastPosition_;
    // Scripted holds override the live one; where they overlap, the last added gives the position.
    for (const Hold& h : holds_) {
        if (frame >= h.start && frame < h.end) {
            held = true;
            pos = h.position;
        }
    }
    s.pointerHeld = held;
    // Edges compare with the previous call, so a second call in one frame would miss the press.
    s.pointerPressed = held && !wasHeld_;
    s.pointerReleased = !held && wasHeld_;
    s.pointerPosition = pos;
    for (const auto& [f, key] : keys_) {
        if (f == frame) {
            s.keysPressed[static_cast<int>(key)] = true;
            s.keysHeld[static_cast<int>(key)] = true;
        }
    }
    wasHeld_ = held;
    lastPosition_ = pos;
    return s;
}

HeadlessRunner::HeadlessRunner(Engine& engine) : engine_(engine) { engine_.SetInputSource(&input_); }

HeadlessRunner::~HeadlessRunner() { engine_.SetInputSource(nullptr); }

void HeadlessRunner::RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
}

bool HeadlessRunner::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        RunFrame();
        if (done()) return true;
    }
    return false;
}

}  // namespace rf
