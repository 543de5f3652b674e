/*
 * Runs the frame loop and carries components through their life. A component attached during a
 * build waits in pendingCreate_; ActivateComponent then creates and enables it, RunFirstFrames
 * starts it, and only after that does ForEachComponent reach it. Destroy requests are queued, and
 * FlushDestroys runs the closing hooks before it frees anything. The queues hold Weak references,
 * so an entry that has gone by its turn is skipped.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>
#include <functional>

#include "platform/core/log.h"

namespace rf {
namespace {
Engine* g_engine = nullptr;
constexpr double kStepEpsilon = 1e-9;  // seconds; keeps 1/60-second frames from drifting a step

// A function-local static is built on first use, so registering works even from another file's
// static initialiser. FrameServices does the same.
std::vector<SavedState>& SavedStates() {
    static std::vector<SavedState> states;
    return states;
}

void CommitSavedState() {
    for (const SavedState& s : SavedStates())
        if (s.commit) s.commit();
}

std::vector<FrameService>& FrameServices() {
    static std::vector<FrameService> services;
    return services;
}

void SaveSavedState() {
    for (const SavedState& s : SavedStates())
        if (s.save) s.save();
}
}  // namespace

void Engine::RegisterSavedState(SavedState state) { SavedStates().push_back(state); }

void Engine::RegisterFrameService(FrameService service) { FrameServices().push_back(service); }

// The SceneManager is built before g_engine is set, so its constructor must not call Current().
Engine::Engine(EngineOptions options) : options_(options), scenes_(std::make_unique<SceneManager>()) {
    assert(g_engine == nullptr && "only one engine at a time");
    g_engine = this;
    Time::Reset();
    Input::Reset();
    Random::Seed(options.randomSeed);
    pendingCreate_.reserve(256);
    destroyObjects_.reserve(64);
    destroyComponents_.reserve(64);
}

// The order matters: hooks run by the unload and the flush can still use Current(), the tasks and
// the adopted systems, and the final commit includes what those hooks changed. For that reason
// g_engine is cleared last.
Engine::~Engine() {
    scenes_->UnloadAll();
    FlushDestroys();
    tasks_.Clear();
    scenes_.reset();
    while (!ownedSystems_.empty()) ownedSystems_.pop_back();  // newest first
    CommitSavedState();
    g_engine = nullptr;
}

Engine& Engine::Current() {
    assert(g_engine && "no engine exists");
    return *g_engine;
}

bool Engine::Exists() { return g_engine != nullptr; }

void Engine::AddFixedStepSystem(FixedStepSystem* system) { fixedSystems_.push_back(system); }

void Engine::RemoveFixedStepSystem(FixedStepSystem* system) { std::erase(fixedSystems_, system); }

// Calls `call` on every live, started, active and enabled component that
// overrides `hook`: the persistent scene first, then the active scene, each in
// tree order. Components added during the pass wait for the next one; an edit
// that would rebuild or free the walked list asserts (Scene::HookWalk).
template <class F>
void Engine::ForEachComponent(uint32_t hook, F&& call) {
    for (Scene* scene : {&scenes_->persistentScene(), &scenes_->activeScene()}) {
        const Scene::HookWalk walk(*scene, hook);
        const std::vector<SceneComponent*>& order = walk.components();
        for (size_t i = 0; i < order.size(); ++i) {
            SceneComponent* c = order[i];
            // State is read just before each call because an earlier hook in this pass may have
            // disabled or deactivated the component, or asked for its object's destruction.
            if (!(c->hooks_ & hook) || !c->started_ || !c->enabled_) continue;
            const SceneObject* o = c->object_;
            if (!o->activeInHierarchy_ || o->destroyRequested_) continue;
            call(*c);
        }
    }
}

void Engine::RunFirstFrames() {
    if (!startPending_) return;
    // Cleared before the pass, so a component activated by one of the hooks below can set it again
    // and be picked up next frame.
    startPending_ = false;
    for (Scene* scene : {&scenes_->persistentScene(), &scenes_->activeScene()}) {
        const std::vector<SceneComponent*>& order = scene->ComponentOrder();
        // Components added by a first-frame hook get theirs next frame.
        const size_t count = order.size();
        // Into a kept list (taken for the pass, given back after it).
        std::vector<Weak<SceneComponent>> due;
        // Swapping reuses the member's storage from frame to frame while the pass works on a local
        // list.
        due.swap(firstFrameDue_);
        due.clear();
        if (due.capacity() < 256) due.reserve(256);
        for (size_t i = 0; i < count; ++i) {
            SceneComponent* c = order[i];
            if (c->started_ || !c->created_ || !c->enabled_) continue;
            if (!c->object_->activeInHierarchy_ || c->object_->destroyRequested_) continue;
            due.emplace_back(c);
        }
        // The hooks run from this separate list because they may free, disable or add components;
        // each entry is therefore resolved and checked again just before its call.
        for (auto& w : due) {
            SceneComponent* c = w.Get();
            if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
            // Set before the hook, so the component already counts as started while OnFirstFrame
            // runs.
            c->started_ = true;
            ++SceneComponent::starts_;
            c->OnFirstFrame();
        }
        due.clear();
        firstFrameDue_.swap(due);
    }
}

void Engine::Frame(double realDeltaSeconds) {
    // With the default options a 2-second stall counts as 1/3 second. The limit applies before
    // time scaling and also bounds how many fixed steps one frame has to catch up on.
    const float unscaled = static_cast<float>(std::min<double>(realDeltaSeconds, options_.maximumDeltaTime));
    Time::frameCount_++;
    Time::unscaledDeltaTime_ = unscaled;
    Time::unscaledTime_ += unscaled;
    Time::frameTimeScale_ = Time::timeScale_;
    Time::deltaTime_ = unscaled * Time::timeScale_;
    Time::time_ += Time::deltaTime_;

    // 0. scene changes
    scenes_->Update();
    // 1. first frames
    RunFirstFrames();
    // 2. fixed steps
    fixedAccumulator_ += Time::deltaTime_;
    const double step = Time::fixedDeltaTime_;
    // Rounding can leave the carry a hair short of a step; without the tolerance that step would
    // slip to the next frame. The carry may end up just below zero, which the next frame's time
    // makes good.
    while (fixedAccumulator_ + kStepEpsilon >= step) {
        fixedAccumulator_ -= step;
        Time::fixedTime_ += step;
        Time::inFixedStep_ = true;
        ForEachComponent(kHookPhysicsStep, [](SceneComponent& c) { c.OnPhysicsStep(); });
        // Walked by index, so a system that adds another while stepping does not invalidate the
        // loop; the new one is stepped in the same pass.
        for (size_t i = 0; i < fixedSystems_.size(); ++i) fixedSystems_[i]->FixedStep(Time::fixedDeltaTime_);
        Time::inFixedStep_ = false;
    }
    // 3. input
    if (input_) Input::Apply(input_->Sample());
    // 3. work finished in the background, handed over on the main thread
    const std::vector<FrameService>& services = FrameServices();
    for (size_t i = 0; i < services.size(); ++i)
        if (services[i].deliver) services[i].deliver();
    // 4. every frame
    ForEachComponent(kHookFrame, [](SceneComponent& c) { c.OnFrame(); });
    // 5. task waits
    tasks_.ResumeFrameWaits();
    // 6. after every frame
    ForEachComponent(kHookAfterFrame, [](SceneComponent& c) { c.OnAfterFrame(); });
    // 7. render
    if (renderer_) renderer_->Render();
    // 8. end-of-frame waits
    tasks_.ResumeEndOfFrameWaits();
    // 9. deferred destroys
    FlushDestroys();
    // 10. saved state
    CommitSavedState();
}

// Saving follows the hooks so that it includes what they store, and happens only when focus is
// lost. Quit keeps the same order.
void Engine::FocusChanged(bool hasFocus) {
    ForEachComponent(kHookFocus, [hasFocus](SceneComponent& c) { c.OnFocusChanged(hasFocus); });
    if (!hasFocus) SaveSavedState();
}

void Engine::Quit() {
    ForEachComponent(kHookQuit, [](SceneComponent& c) { c.OnQuit(); });
    SaveSavedState();
    quitRequested_ = true;
}

// The first match wins, so with duplicate names an object in the persistent scene hides one in the
// active scene. Returns null when no active object has the name.
SceneObject* Engine::FindObject(std::string_view name) {
    SceneObject* found = nullptr;
    ForEachActiveObject([&](SceneObject& o) {
        if (!found && o.name() == name) found = &o;
    });
    return found;
}

void Engine::ForEachActiveObject(const std::function<void(SceneObject&)>& fn) {
    for (Scene* scene : {&scenes_->persistentScene(), &scenes_->activeScene()}) {
        for (const auto& o : scene->objects())
            if (o->activeInHierarchy() && !o->IsDestroyRequested()) fn(*o);
    }
}

// ---- creation and activation ----------------------------------------------------

void Engine::ComponentAttached(SceneComponent* c) {
    if (buildDepth_ > 0) {
        pendingCreate_.emplace_back(c);
        return;
    }
    ActivateComponent(c);
}

void Engine::EndBuild() {
    assert(buildDepth_ > 0);
    if (--buildDepth_ > 0) return;
    // Creation hooks in the order the components were added; a hook that
    // builds more objects appends to the list.
    for (size_t i = 0; i < pendingCreate_.size(); ++i) {
        // A build made by a hook can end inside this loop. That inner EndBuild walks the list from
        // its start and clears it, created_ and enableCalled_ keep hooks from running twice, and
        // this loop then stops at the emptied list.
        SceneComponent* c = pendingCreate_[i].Get();
        if (c) ActivateComponent(c);
    }
    pendingCreate_.clear();
}

void Engine::ActivateComponent(SceneComponent* c) {
    if (buildDepth_ > 0 && !c->created_) return;  // its creation waits for the build to end
    SceneObject& o = *c->object_;
    // Components of an inactive object are not created yet; that waits until the object is
    // activated.
    if (!o.activeInHierarchy_ || o.destroyRequested_) return;
    if (!c->created_) {
        // The flag is set before the hook, here and for OnEnable, so that activating the component
        // again from inside the hook does not repeat it.
        c->created_ = true;
        c->OnCreate();
    }
    // Checked after OnCreate because that hook may have disabled the component or deactivated its
    // object.
    if (c->enabled_ && !c->enableCalled_ && o.activeInHierarchy_) {
        c->enableCalled_ = true;
        c->OnEnable();
    }
    if (!c->started_) startPending_ = true;
}

void Engine::DeactivateComponent(SceneComponent* c) {
    // Pairs the hooks: a component that never got OnEnable gets no OnDisable, and a second call
    // does nothing.
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->OnDisable();
    }
}

// ---- destruction ------------------------------------------------------------------

void Engine::RequestDestroy(SceneObject* object) {
    // Marking covers the whole subtree at once, so hook passes and searches skip it from now on
    // although its memory lasts until the flush. A later request for a marked child returns here,
    // as the child goes with its parent.
    if (object->destroyRequested_) return;
    std::function<void(SceneObject&)> mark = [&](SceneObject& o) {
        o.destroyRequested_ = true;
        for (Transform* c : o.transform().children()) mark(c->object());
    };
    mark(*object);
    destroyObjects_.emplace_back(object);
}

// Unlike an object request this sets no mark, so an enabled component keeps receiving hooks until
// the flush.
void Engine::RequestDestroy(SceneComponent* component) { destroyComponents_.emplace_back(component); }

// Visits an object before its children and frees nothing, so every hook still finds the whole
// subtree in memory. OnDestroyed runs only for components that had OnCreate.
void Engine::RunDestroyHooks(SceneObject& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) {
        SceneComponent* c = o.components_[i].get();
        DeactivateComponent(c);
        tasks_.StopAll(c->handle());
        if (c->created_) c->OnDestroyed();
    }
    for (size_t i = 0; i < o.transform_.children_.size(); ++i) RunDestroyHooks(o.transform_.children_[i]->object());
}

void Engine::FlushDestroys() {
    assert(!scenes_->persistentScene().walked() && !scenes_->activeScene().walked() &&
           "destroys were flushed while the frame loop walks a hook list; they take effect at the end of the frame");
    // Hooks may request more destroys; loop until none are left.
    while (!destroyComponents_.empty() || !destroyObjects_.empty()) {
        std::vector<Weak<SceneComponent>> components;
        // The batch is taken out first: requests made by the hooks land in the emptied member list
        // and are handled on the next turn of the outer loop.
        components.swap(destroyComponents_);
        for (auto& w : components) {
            SceneComponent* c = w.Get();
            if (!c) continue;
            DeactivateComponent(c);
            tasks_.StopAll(c->handle());
            if (c->created_) c->OnDestroyed();
            SceneObject& o = *c->object_;
            // Looked up only now, since the hooks above may have changed the object's component
            // list.
            auto it = std::find_if(o.components_.begin(), o.components_.end(),
                                   [c](const auto& p) { return p.get() == c; });
            if (it != o.components_.end()) o.components_.erase(it);
            // The scene's component order holds plain pointers, so it must be rebuilt before
            // anything walks it again.
            o.scene().MarkOrderDirty();
        }
        std::vector<Weak<SceneObject>> objects;
        objects.swap(destroyObjects_);
        for (auto& w : objects) {
            SceneObject* o = w.Get();
            if (!o) continue;
            RunDestroyHooks(*o);
            Scene& scene = o->scene();
            // Detach from the tree, then free the subtree.
            if (Transform* p = o->transform().parent())
                std::erase(p->children_, &o->transform_);
            else
                scene.RemoveRoot(o);
            std::vector<SceneObject*> subtree;
            std::function<void(SceneObject&)> collect = [&](SceneObject& x) {
                subtree.push_back(&x);
                for (Transform* c : x.transform().children()) collect(c->object());
            };
            collect(*o);
            // Parents were collected before their children, so going backwards frees children
            // first: A with children B and C is collected as A, B, C and freed as C, B, A.
            for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) scene.Take(*it).reset();
            scene.MarkOrderDirty();
        }
    }
}

}  // namespace rf
