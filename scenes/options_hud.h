// The level HUD's options: a gear button at the top left that folds out the
// options panel with the sound, music and vibration switches, and the
// sounds of the HUD (coins paid to the counter).
#pragma once

namespace rf {

class GameController;
class Transform;

// Builds the gear button and the options panel on the HUD canvas `root`,
// bound to the current audio manager.
void BuildOptionsPanel(Transform* root);
// Coins paid to the counter play the coin sound.
void BindHudSounds(GameController& controller);

}  // namespace rf
