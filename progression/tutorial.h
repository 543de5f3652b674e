// Tutorial: the lesson of the first levels of a first playthrough. It waits
// for the rider's jump, lets a second of play pass, slows the whole game down
// to a fifth of its speed, shows the "press and hold" hint and waits until
// the player has held the screen long enough; then it hides the hint and
// brings the game back to its normal speed (VuvavevAzi::timeScale).
//
// The speed ramps and the hold counter advance by the engine's fixed physics
// step per frame, not by the frame's scaled time, so they last the same
// number of frames whatever the time scale: a ramp of `timeScaleTime` takes
// ceil(timeScaleTime / fixed step) frames, a hold of 0.1 seconds five held
// frames at the 0.02-second step.
//
// It is on while the current catalogue position ("LevelIndex" wrapped to the
// catalogue, read from LevelGenerator::instance's catalogue) is below
// `levelIndexForTutorial` and the catalogue has never been completed
// ("finishAllLevels" is 0); otherwise it switches itself off on its first
// frame. It listens to the rider of its first frame only: a rider cloned by a
// restart does not start the lesson again.
#pragma once

#include <functional>

#include "platform/core/object.h"

namespace rf {

class PlayerController;

class Tutorial : public SceneComponent {
public:
    // Where a run of the lesson is, for the scene and the tests to read.
    // With several runs going (several jumps), the stage of the latest.
    enum class Stage {
        Idle,              // no run going: none started, switched off, or back at the normal speed
        WaitingAfterJump,  // the second of play after the jump
        SlowingDown,       // the ramp down to slowTimeScale
        HintShown,         // the hint is up; the hold counter runs
        SpeedingUp,        // the ramp back to the normal speed
    };

    Weak<PlayerController> playerController;  // taken on the first frame
    int levelIndexForTutorial = 2;            // catalogue positions below this one get the lesson
    bool isTutorialOn = true;                 // jumps start the lesson only while set
    Weak<SceneObject> pressToFlipText;        // the hint; hidden on creation
    std::function<void()> onUpdate;           // run every frame while enabled (the hold counter)
    float timeScaleTime = 0.2f;               // seconds of fixed steps each speed ramp lasts
    float slowTimeScale = 0.2f;               // global time scale while the hint is up
    float afterStartTime = 1;                 // scaled seconds between the jump and the slow-down
    float minTimeWaitToHold = 0.1f;           // seconds of fixed steps to hold when not held as the hint shows
    float maxTimeWaitToHold = 0.5f;           // seconds of fixed steps to hold when already held then

    // Added to the rider's onJump: starts one run of the lesson while on.
    void StartTutor();
    // Switches the lesson off for this scene: clears isTutorialOn and
    // disables the component. A run that has already slowed the game down
    // does not leave it slow: its hint goes and the speed ramps back.
    void TutorialOff();
    // The speed ramp: from `from` to `to` over `time` seconds of fixed steps,
    // one step a frame (the first at once), then `onFinish` when set.
    FrameTask ScaleTimeCoroutine(float from, float to, float time, std::function<void()> onFinish);

    Stage stage() const { return stage_; }
    // Seconds of fixed steps the player still has to hold.
    float remainingHoldTime() const { return remainingHoldTime_; }
    bool hintShown() const;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    FrameTask TutorialCoroutine();
    FrameTask SpeedBackCoroutine();
    void ShowHint(bool shown);
    void CountHold();

    float remainingHoldTime_ = 0;  // seconds of fixed steps
    Stage stage_ = Stage::Idle;
    bool slowedDown_ = false;  // a run has changed the time scale and not yet brought it back
};

}  // namespace rf
