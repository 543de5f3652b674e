// The daily reward's window in a level scene: a canvas over the HUD with the
// EverydayRewardController, the window (a dimmed backdrop that catches every
// press, the title, one panel per day of the day table with its caption and
// coins, the collect button) and its pop-in and closing animations. The
// controller opens the window at the scene's load when a reward is due; the
// collect button pays the day's coins through the level controller and sends
// a burst of coins from the day's panel to the HUD's coin counter.
//
// The day table is content/EverydayRewards.json; when it cannot be read the
// error names the file and field, and the window has no days and offers
// nothing.
#pragma once

namespace rf {

class GameController;
class EverydayRewardController;

// Builds the window into the scene being built and returns its controller.
// Call it after BuildLevelHud: the coins fly to the HUD's counter.
EverydayRewardController* BuildDailyRewardWindow(GameController& controller);

}  // namespace rf
