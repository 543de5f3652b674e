// UiMotion: plays a UI element's size and opacity from the state its animator
// is in. The animator's state machine decides what plays (a trigger such as
// "Appear" or "Hit" moves it into a state); this component looks the state
// up among its tracks and sets the element's scale and its canvas group's
// alpha from the track's keys at the state's normalised time (0 on entering
// the state, 1 at the end of one play, held after). A state without a track
// leaves the element as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"

namespace rf {

class Animator;
class AnimatorController;
class CanvasGroup;

class UiMotion : public SceneComponent {
public:
    struct Key {
        float time = 0;   // normalised time of the state, 0..1
        float scale = 1;  // times the element's resting scale
        float alpha = 1;  // canvas group alpha
    };
    struct Track {
        std::string state;
        std::vector<Key> keys;  // in time order; eased between keys
    };

    Weak<Animator> anim;       // taken from the same object when unset
    Weak<CanvasGroup> group;   // taken from (or added to) the same object when unset
    std::vector<Track> tracks;
    glm::vec3 restScale{1, 1, 1};

    // The scale factor and alpha a track gives at a normalised time.
    static Key Sample(const Track& track, float normalizedTime);
    // Sets the element from its animator's state now.
    void Apply();

    void OnCreate() override;
    void OnAfterFrame() override { Apply(); }
    void CopyFrom(const SceneComponent& original) override;
};

// A controller for a UI element: the resting state `rest` (the default, a
// still pose), and for each (trigger, seconds) one state of that name and
// length, entered from any state, again from itself, whenever its trigger
// is set. A played state holds its last key until the next trigger.
std::shared_ptr<const AnimatorController> MakeUiMotionController(
    const std::string& name, const std::string& rest, const std::vector<std::pair<std::string, float>>& triggers);

}  // namespace rf
