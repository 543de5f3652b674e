// The engine: owns the scenes, the task scheduler and the frame loop, and
// drives every component hook. One engine exists at a time (tests make a
// fresh one each); the game reaches it through Engine::Current().
//
// Frame loop, one order every frame:
//   0. a pending scene load swaps in; background loads advance
//   1. first-frame hooks of components not yet started
//   2. fixed steps: while accumulated scaled time >= the fixed step,
//      physics-step hooks, then each fixed-step system (the physics world
//      steps and delivers trigger and contact callbacks)
//   3. input is sampled once; then work finished off the main thread (HTTP
//      completions) is handed over by the registered frame services
//   4. every-frame hooks
//   5. time and next-frame task waits resume
//   6. after-every-frame hooks
//   7. render
//   8. end-of-frame task waits resume
//   9. deferred destroys
//  10. saved state (the key-value store) commits if something changed
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/input.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"
#include "platform/core/time.h"

namespace rf {

// Something stepped at the fixed rate after the physics-step hooks.
class FixedStepSystem {
public:
    virtual ~FixedStepSystem() = default;
    virtual void FixedStep(float dt) = 0;
};

class FrameRenderer {
public:
    virtual ~FrameRenderer() = default;
    virtual void Render() = 0;
};

// State kept across runs that the frame loop writes out without knowing what
// it is (the key-value store registers itself): `commit` at the end of every
// frame (step 10) and when an engine shuts down, `save` when the app loses
// focus or quits. Registered once per process; every engine calls them.
struct SavedState {
    void (*commit)() = nullptr;
    void (*save)() = nullptr;
};

// Work done off the main thread and handed over on it at one fixed point of
// every frame (step 3, after input): `deliver` runs there on every engine.
// The HTTP client and the analytics outbox register themselves; nothing else
// in the frame loop knows them. Registered once per process, kept until exit.
struct FrameService {
    void (*deliver)() = nullptr;
};

struct EngineOptions {
    uint64_t randomSeed = 1;
    float maximumDeltaTime = 1.0f / 3.0f;  // seconds; longer frames are clamped
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool Exists();

    // One frame of `realDeltaSeconds` real time.
    void Frame(double realDeltaSeconds);

    SceneManager& scenes() { return *scenes_; }
    // The fixed-step clock's carry: scaled seconds not yet stepped. A replay
    // begins its attempt at the phase the recorded one began at.
    double fixedAccumulator() const { return fixedAccumulator_; }
    void SetFixedAccumulator(double seconds) { fixedAccumulator_ = seconds; }
    TaskScheduler& tasks() { return tasks_; }
    void SetInputSource(InputSource* source) { input_ = source; }
    void AddFixedStepSystem(FixedStepSystem* system);
    void RemoveFixedStepSystem(FixedStepSystem* system);
    void SetRenderer(FrameRenderer* renderer) { renderer_ = renderer; }
    // Keeps an engine-wide system (the physics world) alive as long as this
    // engine; destroyed after the scenes have unloaded.
    void AdoptSystem(std::shared_ptr<void> system) { ownedSystems_.push_back(std::move(system)); }

    // Adds saved state for every engine of the process (kept until exit).
    static void RegisterSavedState(SavedState state);
    // Adds a frame service for every engine of the process (kept until exit).
    static void RegisterFrameService(FrameService service);

    // The app lost or regained focus / is quitting: hooks run, saved state is saved.
    void FocusChanged(bool hasFocus);
    void Quit();
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    // Finding active objects and components.
    template <class T>
    T* FindObjectOfType() {
        T* found = nullptr;
        ForEachActiveObject([&](SceneObject& o) {
            if (!found) found = o.GetComponent<T>();
        });
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() {
        std::vector<T*> out;
        ForEachActiveObject([&](SceneObject& o) {
            for (T* t : o.GetComponents<T>()) out.push_back(t);
        });
        return out;
    }
    SceneObject* FindObject(std::string_view name);

    // Building: creation hooks of components added inside a build wait until
    // the outermost build ends, so a whole tree exists before OnCreate runs.
    void BeginBuild() { ++buildDepth_; }
    void EndBuild();
    void RequestDestroy(SceneObject* object);
    void RequestDestroy(SceneComponent* component);
    // Frees everything requested so far (the loop does this at step 9). Not
    // from inside a hook pass: that asserts.
    void FlushDestroys();

    // Called by objects and components.
    void ComponentAttached(SceneComponent* c);
    void ActivateComponent(SceneComponent* c);    // object became active or component enabled
    void DeactivateComponent(SceneComponent* c);  // object became inactive or component disabled
    // Runs OnDisable/OnDestroyed on every component of `o` and its children.
    void RunDestroyHooks(SceneObject& o);

private:
    void ForEachActiveObject(const std::function<void(SceneObject&)>& fn);
    template <class F>
    void ForEachComponent(uint32_t hook, F&& call);
    void RunFirstFrames();

    EngineOptions options_;
    std::unique_ptr<SceneManager> scenes_;
    TaskScheduler tasks_;
    InputSource* input_ = nullptr;
    std::vector<FixedStepSystem*> fixedSystems_;
    std::vector<std::shared_ptr<void>> ownedSystems_;
    FrameRenderer* renderer_ = nullptr;
    double fixedAccumulator_ = 0;
    int buildDepth_ = 0;
    std::vector<Weak<SceneComponent>> pendingCreate_;
    std::vector<Weak<SceneObject>> destroyObjects_;
    std::vector<Weak<SceneComponent>> destroyComponents_;
    bool startPending_ = false;
    std::vector<Weak<SceneComponent>> firstFrameDue_;  // the components whose first frame is due, kept
    bool quitRequested_ = false;
};

}  // namespace rf
