// What a bounce pad looks like: a dark tray at the bottom of the pad's box,
// a cushion on top, and between them scissor springs (pairs of struts that
// fold like a "<>" when pressed). The pieces are children of the pad and
// carry no colliders: the pad's own trigger box, on the pad object, is what
// play touches, and nothing here moves it.
//
// The pad's animator plays the squash: trigger "Hit" (set by the pad on
// every kick) plays "Squash" from any state, which presses the cushion down,
// lets it spring back past its rest height and settle, then returns to
// "Idle" (the rest pose). The cushion is the rig's root bone (the squash is
// its offset); each strut is a bone turned so the springs stay joined to it.
#pragma once

#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/animator/animator_controller.h"
#include "platform/animator/avatar.h"

namespace rf {

class SceneObject;

inline constexpr std::string_view kPadHitTrigger = "Hit";
inline constexpr std::string_view kPadStateIdle = "Idle";
inline constexpr std::string_view kPadStateSquash = "Squash";
inline constexpr std::string_view kPadCushionBone = "Cushion";
inline constexpr float kPadSquashSeconds = 0.45f;  // one squash, press to settle
inline constexpr float kPadSquashDepth = 0.5f;     // deepest press, as a share of the spring's rest height

struct PadLook {
    glm::vec3 size{3, 0.6f, 2};  // the pad's box, units
    glm::vec4 color{0.95f, 0.35f, 0.45f, 1};
};

// Adds the tray, springs and cushion under `pad` and an animator playing the
// squash (add it before the pad's Bouncer, which looks the animator up when
// it is created). Returns the cushion.
SceneObject* DressPad(SceneObject& pad, const PadLook& look);

// How far below its rest height the cushion sits `seconds` into a squash of
// a spring `restHeight` tall (negative while it springs up past rest).
float PadSquashDip(float seconds, float restHeight);

}  // namespace rf
