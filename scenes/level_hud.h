// The level's on-screen controls and read-outs: the start control, the
// restart control after a defeat, the flip count, the coin counter, the
// compliments and the results panel with its next-level control. They are
// scene content bound to the controller's operations and events.
#pragma once

namespace rf {

class GameController;
class Transform;

// Returns the HUD canvas's root, where the shop places its control and screen.
Transform* BuildLevelHud(GameController& controller);

}  // namespace rf
