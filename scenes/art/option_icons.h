// The options panel's icons, drawn by code the first time they are asked
// for: white shapes on clear, to be tinted. "gear"; "sound_on", "sound_off"
// (a speaker with waves, or crossed out); "music_on", "music_off" (a note);
// "vibration_on", "vibration_off" (a shaking phone); "ghost_on", "ghost_off"
// (the best run's ghost).
#pragma once

#include <memory>
#include <string_view>

#include "platform/ui/sprites.h"

namespace rf {

// Null for an unknown name.
std::shared_ptr<const Sprite> OptionIcon(std::string_view name);

}  // namespace rf
