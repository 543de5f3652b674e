// The rider's animation: its procedural clips on the humanoid skeleton and
// the controller that plays them.
//
// States (the first is the default) and what moves between them:
//   "Idle"         standing on the start pad, breathing
//   "Jump"         crouch and spring; calls "Jumped" at the take-off,
//                  0.3 s into the 0.5 s clip -> "Fly" when it has played
//   "Fly"          airborne, arms out
//   "ForwardFlip"  the tuck, knees to chest: entered from "Jump" or "Fly"
//                  while bool "ForwardFlip" is true, back to "Fly" when false
//   "Fall"         flailing after dropping into a pad (trigger "Fall", from any state)
//   "HorseRiding"  sitting astride (bool "HorseRiding" true, from the air)
//   "HatOn"        seated, a hand up to the head; calls "PutHatOn" 0.35 s in,
//                  then back to "HorseRiding" (trigger "HatOn", from any state)
// Clip names equal the state names; an override controller replaces them by those names.
#pragma once

#include <memory>
#include <string_view>

#include "platform/animator/animation_clip.h"
#include "platform/animator/animator_controller.h"

namespace rf {

// Parameters.
inline constexpr std::string_view kRiderTriggerJump = "Jump";
inline constexpr std::string_view kRiderTriggerFall = "Fall";
inline constexpr std::string_view kRiderTriggerHatOn = "HatOn";
inline constexpr std::string_view kRiderBoolForwardFlip = "ForwardFlip";
inline constexpr std::string_view kRiderBoolHorseRiding = "HorseRiding";

// Clip events (the names of the functions they call).
inline constexpr std::string_view kRiderEventJumped = "Jumped";    // the take-off
inline constexpr std::string_view kRiderEventPutHatOn = "PutHatOn";  // the hand reaches the head

// States.
inline constexpr std::string_view kRiderStateIdle = "Idle";
inline constexpr std::string_view kRiderStateJump = "Jump";
inline constexpr std::string_view kRiderStateFly = "Fly";
inline constexpr std::string_view kRiderStateForwardFlip = "ForwardFlip";
inline constexpr std::string_view kRiderStateFall = "Fall";
inline constexpr std::string_view kRiderStateHorseRiding = "HorseRiding";
inline constexpr std::string_view kRiderStateHatOn = "HatOn";

inline constexpr float kRiderJumpSeconds = 0.5f;     // length of the jump clip
inline constexpr float kRiderTakeOffSeconds = 0.3f;  // "Jumped" fires here
inline constexpr float kRiderHatOnSeconds = 0.8f;    // length of the hat-on clip
inline constexpr float kRiderPutHatOnSeconds = 0.35f;  // "PutHatOn" fires here

std::shared_ptr<const AnimationClip> RiderIdleClip();
std::shared_ptr<const AnimationClip> RiderJumpClip();
std::shared_ptr<const AnimationClip> RiderFlyClip();
std::shared_ptr<const AnimationClip> RiderForwardFlipClip();
std::shared_ptr<const AnimationClip> RiderFallClip();
std::shared_ptr<const AnimationClip> RiderHorseRidingClip();
std::shared_ptr<const AnimationClip> RiderHatOnClip();

// A fresh controller with the states, parameters and transitions above.
std::shared_ptr<AnimatorController> MakeRiderController();

}  // namespace rf
