// The rider's spin: one frame of it, as the rider plays it and as the level
// tools predict it. The rider (PlayerController) keeps a SpinModel and calls
// its steps in its frame update and its kicks; the solver and the bot step a
// copy of their own over the frames they plan. Plain values, no engine.
//
// One frame, in this order:
//   1. the spin turns the rider by the rate of the frame before (rate x dt
//      degrees; the base body turns by minus that about its own Z axis);
//   2. unless the screen was held last frame, the rate decays toward 0 by
//      lerp(rate, 0, dt x k), k = torqueInertion for a spin the player made,
//      torqueInertionAfterKick for one a kick gave;
//   3. while the screen is held, or the spin is the player's own, the turn
//      counts toward the next flip: the first after angleToFlip degrees, each
//      next after a further 360; the frame that reaches one drops its overshoot;
//   4. then the hold of this frame: a new hold starts the count from 0, and a
//      hold draws the rate toward torquePower by lerp(rate, torquePower,
//      dt x acceliration) and makes the spin the player's.
// A kick sets the rate and makes the spin the kick's.
#pragma once

namespace rf {

struct SpinTuning {
    float torquePower = 5;              // degrees per second: the rate a hold draws the spin toward
    float acceliration = 2;             // per second: how fast a hold draws it there
    float torqueInertion = 5;           // per second: decay of a spin the player made, once let go
    float torqueInertionAfterKick = 5;  // per second: decay of a spin a kick gave, once let go
    float angleToFlip = 200;            // degrees of turning that count the first flip of a hold
};

// What one frame's turn did.
struct SpinTurn {
    float degrees = 0;     // turned this frame, rate x dt (the base body turns by -degrees about Z)
    bool flipped = false;  // a flip counted on this frame
};

struct SpinModel {
    float rate = 0;         // degrees per second
    float flipAngle = 0;    // degrees turned toward the next flip
    bool byPlayer = false;  // the player made this spin (false: a kick gave it)
    // The screen was held last frame; only Step reads and writes it. The rider
    // keeps this as its isFlipping, which a death, a fall and the horse clear too.
    bool held = false;

    // Steps 1-3: turn by the rate of the frame before, decay unless `wasHeld`,
    // count toward the next flip.
    SpinTurn Turn(float dt, bool wasHeld, const SpinTuning& tuning);
    // Step 4, the first frame of a hold: the count toward the next flip starts again.
    void StartHold() { flipAngle = 0; }
    // Step 4, every frame of a hold: the rate moves toward torquePower; the spin is the player's.
    void Drive(float dt, const SpinTuning& tuning);
    // A pad, ramp or catapult sets the rate; the spin is the kick's.
    void Kick(float newRate) {
        rate = newRate;
        byPlayer = false;
    }

    // One whole frame, held or not, away from anything that stops a hold from
    // driving the spin (a touchable object, a loading catapult).
    SpinTurn Step(float dt, bool holding, const SpinTuning& tuning);
};

}  // namespace rf
