// LevelGenerator: the registry of one level's pads. It names the start pad,
// sets the level's automatic medal rewards, gives the pads their shared
// tuning and resets pads, catapults and ramps on every restart.
#pragma once

#include <vector>

#include "platform/core/event_list.h"
#include "platform/core/object.h"

namespace rf {

class PlayerController;
class LevelsInfo;
class Bouncer;

class LevelGenerator : public SceneComponent {
public:
    struct BouncerInfo {
        Weak<Bouncer> bouncer;
        float distanceFromPrev = 0;  // world units, as placed
        BouncerInfo() = default;
        // Registers a placed pad: its registry, its parent and its distance.
        BouncerInfo(LevelGenerator& generator, Bouncer& pad, float distance);
    };

    static inline Weak<LevelGenerator> instance;

    Weak<PlayerController> playerController;
    std::shared_ptr<LevelsInfo> levelsInfo;  // shared with the catalogue cache, so it outlives a reload
    float defaultDistance = 10;  // world units between consecutive pads
    float defaultHeight = 0;     // world units
    bool removeEmpty = false;
    bool autoPos = false;
    bool isDebug = true;
    bool drawArrow = true;
    float debugTime = 10;     // seconds of flight previewed per arc
    float debugPeriod = 0.2f;  // seconds between previewed points
    float bouncerInactiveTime = 2;  // seconds a pad rests after a kick
    Weak<Bouncer> startBouncer;
    std::vector<BouncerInfo> bouncers;
    bool CustomSoftValue = false;
    bool win = false;
    std::vector<Weak<Bouncer>> bouncersObj;
    float delayToMakeAllColliders = 0.5f;  // seconds
    bool setPlayerToStart = true;
    EventList<> onRestart;

    void RestartBounces();
    void MakeAllBouncersColliders();
    void MakeAllBouncersCollidersDelayed();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    FrameTask MakeCollidersLater();
    void ApplyAutoGem();
};

}  // namespace rf
