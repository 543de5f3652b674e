// SceneLoader: the persistent scene loader. It loads scenes in the
// background with their activation held until the load is far enough along,
// and tells the scene through `onLoadFinish` whenever any scene has finished
// loading. The loader of the first scene also starts the load of the level
// the player reached last ("LevelIndex" in the catalogue).
#pragma once

#include <string>

#include "platform/core/event_list.h"
#include "game/level_screens.h"
#include "platform/core/object.h"

namespace rf {

class SceneLoader : public SceneSwitcher {
public:
    // The most recently created loader; other code tests it for presence.
    static inline Weak<SceneLoader> instance;

    // Progress at which a held background load is let through.
    static constexpr float kActivationProgress = 0.85f;

    // The soft-currency counter's start (SoftManager::Init). The counter lives
    // in the shop, above the loader; the first scene's builder hands it over.
    static inline void (*initSoftCurrency)() = nullptr;

    bool loadStartScene = false;  // load the player's current level right after creation
    EventList<> onLoadFinish;     // after every scene load, for as long as the loader lives

    // Starts loading `sceneName` and returns at once. Each call starts its own
    // load; there is no queue.
    void LoadScene(const std::string& sceneName) override;

    void OnCreate() override;
    void OnDestroyed() override;

private:
    FrameTask LoadingCoroutine(std::string sceneName);
};

}  // namespace rf
