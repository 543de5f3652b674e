// The lesson of the first levels in the level scene: the Tutorial component
// and its hint on the level HUD canvas (a hand pressing and holding, and
// "PRESS AND HOLD TO FLIP"), placed in the sky under the compliments, clear
// of the rider, who flies low on the left of the screen.
#pragma once

namespace rf {

class PlayerController;
class SceneObject;
class Tutorial;

// `hudCanvas` is the level HUD's canvas; `rider` the scene's live rider. A
// rider who flips before the lesson has slowed the game down has shown they
// know the hold, and the lesson is switched off for the scene
// (Tutorial::TutorialOff); once the hint is up it runs its course.
Tutorial* BuildTutorial(SceneObject& hudCanvas, PlayerController* rider);

}  // namespace rf
