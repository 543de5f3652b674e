/*
 * Binds the slots of a map world to the scenes of its catalogue world by index, so slot k stands
 * for scene k. Init sizes the slot list and has to come first: AutoFindStages fills no slot beyond
 * that size, and InitStages passes over empty slots. The slot list decides, and each frame the
 * object hierarchy under the container is brought back in line with it.
 */
#include "progression/map_world.h"

#include <algorithm>

#include "platform/store/key_value_store.h"
#include "progression/world_stage.h"

namespace rf {

void World::OnCreate() {
    if (!stagesContainer.Get())
        if (Transform* c = transform().Find("StagesContainer")) stagesContainer = &c->object();
}

void World::Init(const WorldScriptable& world) {
    // A differing count drops every link, since assign replaces all slots; an equal count keeps
    // them.
    if (stages.size() != world.scenes.size()) stages.assign(world.scenes.size(), Weak<WorldStage>{});
}

void World::InitStages(const WorldScriptable& world, const LevelsInfo& levelsInfo) {
    const int count = std::max(levelsInfo.SceneCount(), 1);
    // The lower bound of 1 keeps the modulo below from dividing by zero. With 10 scenes, a stored
    // level index of 12 gives player stage 2.
    const int player = KeyValueStore::GetInt(LevelsInfo::kLevelIndexKey, 0) % count;
    const bool finishedAll = KeyValueStore::GetInt("finishAllLevels", 0) > 0;
    for (size_t k = 0; k < stages.size() && k < world.scenes.size(); ++k) {
        WorldStage* stage = stages[k].Get();
        const WorldScriptable::Scene& scene = world.scenes[k];
        if (!stage || scene.IsNull()) continue;
        stage->Init(levelsInfo.GetSceneIndex(scene.sceneName), player, finishedAll, scene.levelConditions);
    }
}

void World::OpenWorld() { onWorldOpen.Invoke(); }

void World::AutoFindStages() {
    std::vector<WorldStage*> found;
    for (WorldStage* s : object().GetComponentsInChildren<WorldStage>(true)) found.push_back(s);
    // Stages at equal depth keep the order in which they were found.
    std::stable_sort(found.begin(), found.end(), [](WorldStage* a, WorldStage* b) {
        return a->transform().position().z < b->transform().position().z;
    });
    for (size_t i = 0; i < stages.size() && i < found.size(); ++i) stages[i] = found[i];
}

void World::OnFrame() { KeepStagesContained(); }

void World::KeepStagesContained() {
    SceneObject* container = stagesContainer.Get();
    int counter = 0;
    for (const Weak<WorldStage>& slot : stages) {
        WorldStage* stage = slot.Get();
        if (!stage) continue;
        Transform& t = stage->transform();
        if (container && t.parent() != &container->transform()) t.SetParent(&container->transform());
        if (t.GetSiblingIndex() != counter) t.SetSiblingIndex(counter);
        // Counts filled slots only, so sibling indices have no gaps: stage, empty, stage gives 0
        // and 1.
        ++counter;
    }
    if (!container) return;
    const std::vector<Transform*>& children = container->transform().children();
    // Walked from the back, so a child that leaves the list shifts only entries already visited.
    for (int i = static_cast<int>(children.size()) - 1; i >= 0; --i) {
        Transform* child = children[static_cast<size_t>(i)];
        WorldStage* stage = child->object().GetComponent<WorldStage>();
        const bool listed = stage && std::any_of(stages.begin(), stages.end(),
                                                 [stage](const Weak<WorldStage>& w) { return w.Get() == stage; });
        if (!listed) child->SetParent(&transform());
    }
}

}  // namespace rf
