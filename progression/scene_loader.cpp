/*
 * Registers itself as the current scene switcher, then runs each load as a task that checks
 * progress once a frame and releases the scene at a threshold. The start-up load takes the same
 * path as later calls to LoadScene.
 */
#include "progression/scene_loader.h"

#include "game/level_catalogue.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/store/key_value_store.h"

namespace rf {

void SceneLoader::OnCreate() {
    instance = this;
    SceneSwitcher::current = this;
    Engine::Current().scenes().sceneLoaded.AddListener(this, [this](Scene&) { onLoadFinish.Invoke(); });
    // The loading task runs on this component, so its object has to outlive the scene being
    // replaced.
    object().MakePersistent();
    if (!loadStartScene) return;
    if (initSoftCurrency) initSoftCurrency();

    const int index = KeyValueStore::GetInt(LevelsInfo::kLevelIndexKey, 0);
    Log::Info("loadLevelIndex " + std::to_string(index));
    std::shared_ptr<LevelsInfo> info = LevelsInfo::GetLevelsInfo();
    Log::Info(std::string("levelsInfo isNull = ") + (info ? "False" : "True"));
    if (!info) return;
    const WorldScriptable::Scene* scene = info->GetScene(index);
    if (!scene || scene->IsNull()) {
        Log::Error("SceneLoader: catalogue position " + std::to_string(index) + " names no scene to load");
        return;
    }
    LoadScene(scene->sceneName);
}

void SceneLoader::OnDestroyed() {
    // The loader lives for the whole run; this only keeps the reference from dangling.
    if (instance == this) instance = nullptr;
    // Cleared only if still its own, so a newer loader's registration survives the end of an older
    // one.
    if (SceneSwitcher::current == this) SceneSwitcher::current = nullptr;
}

void SceneLoader::LoadScene(const std::string& sceneName) { StartTask(LoadingCoroutine(sceneName)); }

FrameTask SceneLoader::LoadingCoroutine(std::string sceneName) {
    std::shared_ptr<SceneLoadOperation> load = Engine::Current().scenes().LoadSceneAsync(sceneName);
    if (!load) co_return;  // the scene manager has logged the unknown name
    load->allowSceneActivation = false;
    while (load->progress() < kActivationProgress) co_await NextFrame{};
    // The task ends here without waiting for activation; `onLoadFinish` is raised by the listener
    // added in OnCreate.
    load->allowSceneActivation = true;
}

}  // namespace rf
