// What level play asks of the screens above it. The level controller shows
// the flip bar, the compliments, the coin counter and the results screen,
// saves the shop's choices on a restart, and asks the loader for the map; the
// rider and the horse hear when their skin changes. Level play only knows
// these small faces: hud/, shop/ and progression/ implement them, and the
// scene builder binds the level's objects to the controller's fields.
#pragma once

#include <string>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class GameController;
class LevelGenerator;

// The flip progress bar (the HUD's ProgressBar).
class FlipProgress : public SceneComponent {
public:
    // A flip was made; called before the controller counts it.
    virtual void OnFlip() = 0;
};

// The text that praises every flip (the HUD's CongratulationsUI).
class FlipCompliments : public SceneComponent {
public:
    // Called with the new flip count after the controller counted the flip.
    virtual void Show(int flipCount) = 0;
};

// The coin counter (the HUD's CollectedCoinsPanel).
class CoinCounter : public SceneComponent {
public:
    // Called whenever the held coins are set or changed.
    virtual void UpdateText(int count, bool playAnim) = 0;
};

// The results screen of a won level (the HUD's VictoryPanel).
class ResultsScreen : public SceneComponent {
public:
    float appearDelay = 1;  // seconds between the attempt's end (a win or a defeat) and what follows

    // The level was finished: name the medal needed for the next level.
    virtual void SetInfoAboutCondition(LevelGenerator* levelGenerator) = 0;
    // The screen opened: tick the medals reached, pay and store them.
    virtual void Victory(LevelGenerator* levelGenerator, GameController* gameController) = 0;
};

// The shop's state in a level (the ShopPanel): a restart saves and reloads
// the player's choices and dresses the new rider in them.
class LevelShop : public SceneComponent {
public:
    // The shop of the loaded level, set while it lives.
    static inline Weak<LevelShop> current;

    virtual void Save() = 0;
    virtual void UpdateEvents() = 0;
    virtual void Load() = 0;
    virtual void ResetMerch() = 0;
};

// The persistent scene loader (the SceneLoader), set while it lives.
class SceneSwitcher : public SceneComponent {
public:
    static inline Weak<SceneSwitcher> current;

    // Starts loading `sceneName` and returns at once.
    virtual void LoadScene(const std::string& sceneName) = 0;
};

// A dressable part's skin switch (the shop's Scin): the rider and the horse
// carry one, and the horse rebuilds its animation set when it changes.
class SkinSwitch : public SceneComponent {
public:
    EventList<> onSkinChange;  // raised after every change of model
};

// One alternative model of a skin switch (the shop's ScinElement).
class SkinModel : public SceneComponent {};

}  // namespace rf
