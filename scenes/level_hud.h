// The level's on-screen controls and read-outs: the start control, the
// restart control after a defeat, the flip count, the coin counter, the
// compliments and the results panel with its next-level control. They are
// scene content bound to the controller's operations and events.
#pragma once

namespace rf {

class GameController;
class SceneObject;

// Returns the HUD's canvas, for the builders that add to it.
SceneObject* BuildLevelHud(GameController& controller);

}  // namespace rf
