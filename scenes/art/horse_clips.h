// The horse's animation on the rig of horse_rig.h: an idle and a gallop,
// and the base controller every horse skin overrides.
//
// States: "Idle" (the default: head nods, tail sways) and "Gallop" (the
// legs strike in a rotary gallop, the body rocks). Bool "Gallop": true moves
// Idle -> Gallop, false moves back. Clips are named "HorseIdle" and
// "HorseGallop"; a skin replaces them by those names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/animator/animation_clip.h"
#include "platform/animator/animator_controller.h"

namespace rf {

inline constexpr std::string_view kHorseBoolGallop = "Gallop";
inline constexpr std::string_view kHorseStateIdle = "Idle";
inline constexpr std::string_view kHorseStateGallop = "Gallop";
inline constexpr std::string_view kHorseIdleClipName = "HorseIdle";
inline constexpr std::string_view kHorseGallopClipName = "HorseGallop";

std::shared_ptr<const AnimationClip> HorseIdleClip(std::string name = std::string(kHorseIdleClipName));
// One stride per loop; a skin may bring a quicker or a longer-legged stride.
std::shared_ptr<const AnimationClip> HorseGallopClip(std::string name = std::string(kHorseGallopClipName),
                                                     float strideSeconds = 0.5f,  // seconds per stride
                                                     float swingDegrees = 35.0f);  // leg swing either way of upright

std::shared_ptr<AnimatorController> MakeHorseController();

}  // namespace rf
