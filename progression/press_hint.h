// PressHint: the little loop the lesson hint plays to show what to do: the
// hand comes down onto the screen, holds there while a ring round its
// fingertip fills, and lifts again. It runs on the unscaled clock, so it
// plays at its own pace while the lesson has slowed the game down, and
// starts from the top every time the hint shows.
#pragma once

#include "platform/core/object.h"

namespace rf {

class Image;

class PressHint : public SceneComponent {
public:
    // Parts of one loop, in fractions of `period`.
    static constexpr float kPressEnd = 0.2f;    // the hand has come down
    static constexpr float kReleaseAt = 0.8f;   // the ring is full; the hand lifts

    Weak<SceneObject> hand;  // scaled: larger while lifted, smaller while pressing
    Weak<Image> ring;        // filled round while the finger holds
    float period = 1.6f;     // unscaled seconds per loop
    float liftedScale = 1.12f;   // times the hand's resting scale, lifted
    float pressedScale = 0.94f;  // times the hand's resting scale, pressing

    // Where in its loop the hint is, 0..1.
    float phase() const;
    // Sets the hand and the ring for a point of the loop.
    void Apply(float phase);

    void OnEnable() override;
    void OnFrame() override;

private:
    float elapsed_ = 0;  // unscaled seconds since the hint showed
};

}  // namespace rf
