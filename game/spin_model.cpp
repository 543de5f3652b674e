#include "game/spin_model.h"

#include <cmath>

#include "game/lerp.h"

namespace rf {

SpinTurn SpinModel::Turn(float dt, bool wasHeld, const SpinTuning& tuning) {
    SpinTurn turn;
    turn.degrees = rate * dt;  // the rate before this frame's decay
    if (!wasHeld) rate = Lerp(rate, 0.0f, dt * (byPlayer ? tuning.torqueInertion : tuning.torqueInertionAfterKick));
    // A kick's spin counts only while held; the player's own keeps counting
    // after release, until the next kick.
    if (wasHeld || byPlayer) {
        flipAngle += std::abs(turn.degrees);
        if (flipAngle >= tuning.angleToFlip) {
            turn.flipped = true;
            flipAngle = -(360 - tuning.angleToFlip);
        }
    }
    return turn;
}

void SpinModel::Drive(float dt, const SpinTuning& tuning) {
    byPlayer = true;
    rate = Lerp(rate, tuning.torquePower, dt * tuning.acceliration);
}

SpinTurn SpinModel::Step(float dt, bool holding, const SpinTuning& tuning) {
    const SpinTurn turn = Turn(dt, held, tuning);
    if (holding && !held) StartHold();
    held = holding;
    if (holding) Drive(dt, tuning);
    return turn;
}

}  // namespace rf
