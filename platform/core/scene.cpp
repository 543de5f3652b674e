/*
 * Keeps object trees in scenes, swaps one active scene for another, and builds or copies object
 * trees from prefabs. Each scene owns its objects in one flat list, while the roots and child
 * links give the tree. Changes to the tree here set a dirty flag, and the component order and the
 * per-hook lists derived from it are brought up to date when next asked for. Load calls record a
 * request that Update carries out later: the old scene's destroy hooks run, a new scene replaces
 * it and its builder fills it. Instantiating and cloning share one build path, and a clone then
 * has the original's state laid over the fresh tree.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <bit>
#include <cassert>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rf {

// ---- scene ---------------------------------------------------------------------

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {
    order_.reserve(1024);
}

Scene::~Scene() {
    // Children before parents is not needed: no destructor touches the tree.
    objects_.clear();
}

SceneObject* Scene::CreateObject(std::string name, Transform* parent) {
    // An object lives in its parent's scene, so a parent from elsewhere sends the call there, and
    // ownership and tree never disagree.
    if (parent && &parent->object().scene() != this) return parent->object().scene().CreateObject(std::move(name), parent);
    auto o = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* raw = o.get();
    objects_.push_back(std::move(o));
    if (parent) {
        raw->transform_.parent_ = parent;
        parent->children_.push_back(&raw->transform_);
        parent->NoteEdit(Transform::kWatchPlace);
        // A child made under an inactive parent starts out inactive in the hierarchy.
        raw->activeInHierarchy_ = parent->object().activeInHierarchy();
    } else {
        roots_.push_back(raw);
    }
    orderDirty_ = true;
    return raw;
}

void Scene::AddRoot(SceneObject* o) { roots_.push_back(o); orderDirty_ = true; }
void Scene::RemoveRoot(SceneObject* o) { std::erase(roots_, o); orderDirty_ = true; }

// Hands ownership to the caller without destroying the object, or returns null when this scene
// does not own it. Neither this nor Adopt touches the roots or the object's children: each child
// has its own entry in the flat list and has to be moved by its own Take and Adopt.
std::unique_ptr<SceneObject> Scene::Take(SceneObject* o) {
    auto it = std::find_if(objects_.begin(), objects_.end(), [o](const auto& p) { return p.get() == o; });
    if (it == objects_.end()) return nullptr;
    std::unique_ptr<SceneObject> owned = std::move(*it);
    objects_.erase(it);
    orderDirty_ = true;
    return owned;
}

void Scene::Adopt(std::unique_ptr<SceneObject> o) {
    if (!o) return;
    o->scene_ = this;
    objects_.push_back(std::move(o));
    orderDirty_ = true;
}

// Depth first: an object's own components, then each child's whole subtree. A root A with children
// B and C, where B has a child D, gives the components of A, B, D, C.
void Scene::CollectOrder(SceneObject& o) {
    for (const auto& c : o.components_) order_.push_back(c.get());
    for (Transform* child : o.transform_.children_) CollectOrder(child->object());
}

// The reference is to the cached vector, so its contents change at the next rebuild. The build
// count goes up with each rebuild, which is how the hook lists notice that they are behind.
const std::vector<SceneComponent*>& Scene::ComponentOrder() {
    if (orderDirty_) {
        order_.clear();
        for (SceneObject* root : roots_) CollectOrder(*root);
        orderDirty_ = false;
        ++orderBuilds_;
    }
    return order_;
}

Scene::HookList& Scene::ListFor(uint32_t hook) {
    // The position of the hook's bit is the list's index: 0b1000 has three trailing zeros and
    // picks list 3. The modulo keeps the index inside the array.
    return hookLists_[static_cast<size_t>(std::countr_zero(hook)) % hookLists_.size()];
}

// A list behind the tree order or the starts is built again, and with it
// every other list that is behind and not being walked, all in one walk over
// the tree order. A list behind only on forgotten hooks just drops the
// components that forgot it: forgetting never adds one.
const std::vector<SceneComponent*>& Scene::ComponentsWanting(uint32_t hook) {
    // This has to come before the comparisons below, since it may rebuild the order and raise
    // orderBuilds_.
    const std::vector<SceneComponent*>& order = ComponentOrder();
    HookList& h = ListFor(hook);
    // Both counters belong to the component class rather than to this scene, so a start or a
    // forgotten hook in another scene also makes this list count as behind.
    const uint64_t forgotten = SceneComponent::hooksForgotten();
    const uint64_t starts = SceneComponent::starts();
    if (h.built && h.orderBuild == orderBuilds_ && h.hooksForgotten == forgotten && h.starts == starts)
        return h.components;
    // Reached only when the list is behind, so a nested walk over a list that is still current
    // passes.
    assert(h.walkers == 0 && "a hook list was rebuilt while the frame loop walks it (a nested pass over the same "
                             "hook after the tree changed); what a hook changes must wait for the next pass");
    if (h.built && h.orderBuild == orderBuilds_ && h.starts == starts) {
        std::erase_if(h.components, [hook](const SceneComponent* c) { return !c->WantsHook(hook); });
        h.hooksForgotten = forgotten;
        return h.components;
    }
    uint32_t rebuild = 0;
    for (size_t i = 0; i < hookLists_.size(); ++i) {
        HookList& l = hookLists_[i];
        // Lists being walked are left alone, because clearing them would pull entries from under
        // the walk. Lists behind only on forgotten hooks are left to the cheaper erase above when
        // they are next asked for.
        if (&l != &h && (l.walkers != 0 || (l.built && l.orderBuild == orderBuilds_ && l.starts == starts))) continue;
        rebuild |= 1u << i;
        l.components.clear();
        l.orderBuild = orderBuilds_;
        l.hooksForgotten = forgotten;
        l.starts = starts;
        l.built = true;
    }
    for (SceneComponent* c : order) {
        if (!c->started_) continue;
        // Bit i of the mask stands for list i. Clearing the lowest set bit each round visits only
        // the set ones: 0b0110 appends to list 1, becomes 0b0100, appends to list 2, then ends at
        // 0.
        for (uint32_t bits = c->hooks_ & rebuild; bits != 0; bits &= bits - 1)
            hookLists_[static_cast<size_t>(std::countr_zero(bits))].components.push_back(c);
    }
    return h.components;
}

// The list is refreshed before its walker count goes up; the other way round, the refresh would
// trip its own assertion. The reference stays good because the lists sit in a fixed array.
Scene::HookWalk::HookWalk(Scene& scene, uint32_t hook) : scene_(scene), list_(scene.ListFor(hook)) {
    scene.ComponentsWanting(hook);
    ++list_.walkers;
    ++scene_.walks_;
}

Scene::HookWalk::~HookWalk() {
    --list_.walkers;
    --scene_.walks_;
}

const std::vector<SceneComponent*>& Scene::HookWalk::components() const { return list_.components; }

// Hooks run over the whole tree before any object is freed, so a hook can still reach the others.
// Without an engine the objects are freed with no hooks run.
void Scene::DestroyAll() {
    assert(!walked() && "a scene was unloaded while the frame loop walks its hook lists");
    if (Engine::Exists()) {
        Engine& engine = Engine::Current();
        // Copy the roots: hooks may not change the list under us.
        std::vector<SceneObject*> roots = roots_;
        for (SceneObject* root : roots) engine.RunDestroyHooks(*root);
    }
    roots_.clear();
    order_.clear();
    // The hook lists still hold pointers to the freed components. The dirty flag forces a new
    // order build, which makes them all count as behind before they are read again.
    orderDirty_ = true;
    objects_.clear();
}

SceneObject* CreateObject(std::string name, Transform* parent) {
    if (parent) return parent->object().scene().CreateObject(std::move(name), parent);
    return Engine::Current().scenes().activeScene().CreateObject(std::move(name), nullptr);
}

// ---- scene manager ----------------------------------------------------------------

SceneManager::SceneManager()
    : active_(std::make_unique<Scene>("", -1)), persistent_(std::make_unique<Scene>("Persistent", -1)) {}

SceneManager::~SceneManager() = default;

void SceneManager::SetBuildList(std::vector<SceneDef> scenes) { buildList_ = std::move(scenes); }

// With duplicate names the first entry wins.
int SceneManager::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i].name == name) return static_cast<int>(i);
    return -1;
}

const std::string& SceneManager::NameOf(int buildIndex) const {
    // Static, so that the reference returned for an index out of range stays valid.
    static const std::string none;
    if (buildIndex < 0 || buildIndex >= sceneCount()) return none;
    return buildList_[static_cast<size_t>(buildIndex)].name;
}

bool SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        Log::Error("cannot load scene " + std::to_string(buildIndex) + ": the build list has " +
                   std::to_string(sceneCount()) + " scenes");
        return false;
    }
    // Only noted here, so the caller's scene lives on until Update. A later request replaces an
    // earlier one.
    pendingIndex_ = buildIndex;
    return true;
}

bool SceneManager::LoadScene(std::string_view name) {
    const int index = IndexOf(name);
    if (index < 0) {
        Log::Error("cannot load scene \"" + std::string(name) + "\": it is not in the build list");
        return false;
    }
    return LoadScene(index);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount()) {
        Log::Error("cannot load scene " + std::to_string(buildIndex) + " in the background: the build list has " +
                   std::to_string(sceneCount()) + " scenes");
        return nullptr;
    }
    auto op = std::make_shared<SceneLoadOperation>();
    op->buildIndex_ = buildIndex;
    // The queue and the caller share the operation. Repeated requests for one scene are queued
    // separately.
    loads_.push_back(op);
    return op;
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name) {
    const int index = IndexOf(name);
    if (index < 0) {
        Log::Error("cannot load scene \"" + std::string(name) + "\" in the background: it is not in the build list");
        return nullptr;
    }
    return LoadSceneAsync(index);
}

void SceneManager::Update() {
    // Background loads: progress climbs by loadProgressPerFrame a frame, held at 0.9.
    if (!loads_.empty()) {
        // Only the front load advances, so one held back by allowSceneActivation also holds up
        // those behind it.
        std::shared_ptr<SceneLoadOperation> op = loads_.front();
        // A load that gets to 0.9 swaps in on that frame when it may.
        if (op->progress_ < 0.9f) op->progress_ = std::min(0.9f, op->progress_ + loadProgressPerFrame);
        if (op->progress_ >= 0.9f && op->allowSceneActivation) {
            loads_.erase(loads_.begin());
            // The background load wins over a plain request made earlier. Clearing before Activate
            // keeps a request made by the builder or a listener, which the check below then
            // carries out in this same call.
            pendingIndex_ = -1;
            Activate(op->buildIndex_);
            // Set before the event fires, so that listeners see a finished load. sceneLoaded has
            // already fired inside Activate.
            op->progress_ = 1.0f;
            op->done_ = true;
            op->completed.Invoke();
        }
    }
    if (pendingIndex_ >= 0) {
        const int index = pendingIndex_;
        // Cleared first, so that a load requested during activation is kept for the next Update.
        pendingIndex_ = -1;
        Activate(index);
    }
}

// The index must be within the build list; the load calls check it when the request is made.
void SceneManager::Activate(int buildIndex) {
    Engine& engine = Engine::Current();
    active_->DestroyAll();
    engine.FlushDestroys();
    const SceneDef& def = buildList_[static_cast<size_t>(buildIndex)];
    // The new scene becomes active before its builder runs, so objects the builder creates without
    // a parent or an explicit scene land in it. The old Scene object is freed here.
    active_ = std::make_unique<Scene>(def.name, buildIndex);
    engine.BeginBuild();
    if (def.build) def.build(*active_);
    engine.EndBuild();
    sceneLoaded.Invoke(*active_);
}

// Both scenes are emptied but stay in place. Operations dropped from the queue never complete,
// even if a caller still holds them.
void SceneManager::UnloadAll() {
    active_->DestroyAll();
    persistent_->DestroyAll();
    loads_.clear();
}

// ---- prefabs ----------------------------------------------------------------------

std::shared_ptr<Prefab> Prefab::Make(std::string name, Builder build) {
    return std::make_shared<Prefab>(std::move(name), std::move(build));
}

SceneObject* Prefab::Instantiate(Transform* parent) const { return Build(parent, nullptr); }

SceneObject* Prefab::Instantiate(const glm::vec3& position, const glm::quat& rotation, Transform* parent) const {
    Engine& engine = Engine::Current();
    // Build opens and closes a pair of its own inside this one, so the pose is set before the
    // outer EndBuild.
    engine.BeginBuild();
    SceneObject* o = Build(parent, nullptr);
    o->transform().SetPosition(position);
    o->transform().SetRotation(rotation);
    engine.EndBuild();
    return o;
}

namespace {
// Pairs components and children by position and stops at the shorter list; a pair of differing
// types is skipped. With three children in the original and two in the copy, the third is ignored.
// Below the root only CopyFrom carries state over, not names, poses or active flags.
void CopyTree(const SceneObject& from, SceneObject& to) {
    const auto& a = from.components();
    const auto& b = to.components();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (typeid(*a[i]) == typeid(*b[i])) b[i]->CopyFrom(*a[i]);
    const auto& ca = from.transform().children();
    const auto& cb = to.transform().children();
    for (size_t i = 0; i < ca.size() && i < cb.size(); ++i) CopyTree(ca[i]->object(), cb[i]->object());
}
}  // namespace

SceneObject* Prefab::Build(Transform* parent, const SceneObject* original) const {
    Engine& engine = Engine::Current();
    engine.BeginBuild();
    SceneObject* root = CreateObject(name_, parent);
    // Needs the prefab to be held by a shared_ptr, as Make arranges; otherwise shared_from_this
    // throws. It is set before the builder runs, so the builder can already see it.
    root->prefab_ = shared_from_this();
    if (build_) build_(*root);
    // Applied after the builder, so the original's values replace the ones it set.
    if (original) {
        root->SetName(original->name());
        root->transform().SetLocalPosition(original->transform().localPosition());
        root->transform().SetLocalRotation(original->transform().localRotation());
        root->transform().SetLocalScale(original->transform().localScale());
        root->SetActive(original->activeSelf());
        CopyTree(*original, *root);
    }
    engine.EndBuild();
    return root;
}

// With no parent given the copy becomes a root of the active scene, whatever parent or scene the
// original has.
SceneObject* Clone(const SceneObject& original, Transform* parent) {
    if (!original.prefab()) {
        Log::Error("cannot clone \"" + original.name() + "\": it was not built from a prefab");
        return nullptr;
    }
    return original.prefab()->Build(parent, &original);
}

SceneObject* CounterpartIn(SceneObject& copy, const SceneObject& original, const SceneObject* part) {
    if (!part) return nullptr;
    std::vector<int> path;  // child positions, from `part` up to `original`
    const Transform* t = &part->transform();
    // For a part that is child 2 of the original's child 0, this collects 2, 0, and the reversed
    // walk below goes to child 0, then its child 2. The original itself gives an empty path and so
    // returns the copy's root.
    for (; t && t != &original.transform(); t = t->parent()) path.push_back(t->GetSiblingIndex());
    // The climb ran past the top without meeting the original, so the part lies outside its tree.
    if (!t) return nullptr;
    Transform* at = &copy.transform();
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (*it < 0 || *it >= at->childCount()) return nullptr;
        at = at->GetChild(*it);
    }
    return &at->object();
}

}  // namespace rf
