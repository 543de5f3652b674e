#include "progression/level_switcher.h"

#include "platform/core/engine.h"
#include "platform/store/key_value_store.h"

namespace rf {

namespace {
// The switcher reads the stored level as a build index; with none stored it
// stands on build index 1.
int StoredIndex() { return KeyValueStore::GetInt("LevelIndex", 1); }
}  // namespace

void LoadScene::OnCreate() { object().SetActive(false); }

void LoadScene::LoadNextScene() { Engine::Current().scenes().LoadScene(StoredIndex() + 1); }

void LoadScene::LoadPreviousScene() { Engine::Current().scenes().LoadScene(StoredIndex() - 1); }

void LoadScene::ToggleUI() {
    SceneObject* o = ui.Get();
    if (!o) return;
    o->SetActive(!o->activeInHierarchy());
}

}  // namespace rf
