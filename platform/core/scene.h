// Scenes, the build list, background loads and prefabs.
//
// A scene is assembled by a builder function from prefabs and data. The
// build list names the scenes in order (0 "Start", 1 "Map", then levels).
// Loading replaces the active scene at the start of the next frame; objects
// made persistent live in a scene of their own and survive every change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class Scene {
    // The components that may override one hook, in tree order, and the
    // state they were built from.
    struct HookList {
        std::vector<SceneComponent*> components;
        uint64_t orderBuild = 0, hooksForgotten = 0, starts = 0;
        bool built = false;
        int walkers = 0;  // HookWalks over this list alive
    };

public:
    Scene(std::string name, int buildIndex);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const std::vector<SceneObject*>& roots() const { return roots_; }
    size_t objectCount() const { return objects_.size(); }

    SceneObject* CreateObject(std::string name, Transform* parent = nullptr);

    // Components in tree order (parent before child, siblings in order).
    const std::vector<SceneComponent*>& ComponentOrder();
    void MarkOrderDirty() { orderDirty_ = true; }
    // Those of them that have had their first frame and may override `hook`
    // (one Hook bit), in the same order: the frame loop walks these rather
    // than every component (a component never started, such as one under an
    // object that has stayed inactive since it was built, is never called).
    // The list is rebuilt when the tree changed, a component forgot a hook
    // or components started since; rebuilding it while it is walked asserts.
    const std::vector<SceneComponent*>& ComponentsWanting(uint32_t hook);

    // The frame loop's walk over one hook list, for as long as this lives.
    // What a hook does to the tree meanwhile (components added, hooks
    // forgotten, destroys requested) waits for the list's next rebuild;
    // anything that would rebuild the walked list (a nested pass over the
    // same hook after such a change) or free what it holds (destroys flushed,
    // the scene unloaded) asserts instead of leaving the walk on stale
    // entries.
    class HookWalk {
    public:
        HookWalk(Scene& scene, uint32_t hook);
        ~HookWalk();
        HookWalk(const HookWalk&) = delete;
        HookWalk& operator=(const HookWalk&) = delete;
        const std::vector<SceneComponent*>& components() const;

    private:
        Scene& scene_;
        HookList& list_;
    };
    // Whether a hook list of this scene is being walked.
    bool walked() const { return walks_ > 0; }
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return objects_; }

private:
    friend class SceneObject;
    friend class Transform;
    friend class Engine;
    friend class SceneManager;
    void AddRoot(SceneObject* o);
    void RemoveRoot(SceneObject* o);
    std::unique_ptr<SceneObject> Take(SceneObject* o);
    void Adopt(std::unique_ptr<SceneObject> o);
    void CollectOrder(SceneObject& o);
    // Runs the destruction hooks on every object and frees them.
    void DestroyAll();

    std::string name_;
    int buildIndex_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    std::vector<SceneComponent*> order_;
    bool orderDirty_ = true;
    uint64_t orderBuilds_ = 0;
    HookList& ListFor(uint32_t hook);
    std::array<HookList, kHookCount> hookLists_;
    int walks_ = 0;  // HookWalks alive over this scene's lists
};

// Creates an object in the active scene (or under `parent`, in its scene).
SceneObject* CreateObject(std::string name, Transform* parent = nullptr);

struct SceneDef {
    std::string name;
    std::function<void(Scene&)> build;
};

// A background load. Progress climbs over a few frames; while activation is
// held it stops at 0.9. Once released, the scene swaps in at the start of the
// first frame in which the load has reached 0.9; progress becomes 1 and
// `completed` fires.
class SceneLoadOperation {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;
    int buildIndex() const { return buildIndex_; }
    EventList<> completed;

private:
    friend class SceneManager;
    int buildIndex_ = -1;
    float progress_ = 0;
    bool done_ = false;
};

class SceneManager {
public:
    SceneManager();
    ~SceneManager();

    void SetBuildList(std::vector<SceneDef> scenes);
    int sceneCount() const { return static_cast<int>(buildList_.size()); }
    int IndexOf(std::string_view name) const;  // -1 when not in the build list
    const std::string& NameOf(int buildIndex) const;

    // Both log an error and return false for a scene not in the build list.
    bool LoadScene(int buildIndex);
    bool LoadScene(std::string_view name);
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(int buildIndex);
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string_view name);

    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return *persistent_; }

    // Fired after a scene was built and its objects were created.
    EventList<Scene&> sceneLoaded;

    // How far a background load gets each frame (0.3: a held load reaches its
    // 0.9 in three frames). A slower load shows a loading screen for longer.
    float loadProgressPerFrame = 0.3f;

    // The frame loop calls this at the start of every frame.
    void Update();
    // Swaps in a pending load now (used outside a running loop, e.g. by tools).
    void ApplyPendingLoad() { Update(); }
    // Destroys every scene's objects (engine shutdown).
    void UnloadAll();

private:
    void Activate(int buildIndex);

    std::vector<SceneDef> buildList_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> persistent_;
    int pendingIndex_ = -1;
    std::vector<std::shared_ptr<SceneLoadOperation>> loads_;
};

// A prefab builds an object tree. Instances remember their prefab so that
// Clone can build a copy and copy the fields each component says it keeps.
class Prefab : public std::enable_shared_from_this<Prefab> {
public:
    using Builder = std::function<void(SceneObject& root)>;
    static std::shared_ptr<Prefab> Make(std::string name, Builder build);

    const std::string& name() const { return name_; }
    SceneObject* Instantiate(Transform* parent = nullptr) const;
    SceneObject* Instantiate(const glm::vec3& position, const glm::quat& rotation,
                             Transform* parent = nullptr) const;

    Prefab(std::string name, Builder build) : name_(std::move(name)), build_(std::move(build)) {}

private:
    SceneObject* Build(Transform* parent, const SceneObject* original) const;
    friend SceneObject* Clone(const SceneObject& original, Transform* parent);
    std::string name_;
    Builder build_;
};

// Copies an object built from a prefab: same tree, the original's local pose,
// name and active flag, and each component's CopyFrom. Null (with an error
// line) for an object that no prefab built.
SceneObject* Clone(const SceneObject& original, Transform* parent = nullptr);

// The object at the place in `copy`'s tree that `part` holds in `original`'s
// tree (the same child positions from the root down). A copy's CopyFrom uses
// it to turn the original's reference to one of the original's own parts
// into a reference to its own part. Null when `part` is not in `original`'s
// tree or `copy`'s tree has no such place.
SceneObject* CounterpartIn(SceneObject& copy, const SceneObject& original, const SceneObject* part);

}  // namespace rf
