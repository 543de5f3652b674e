// The headless demo `rodeoflip play` runs where no window can be opened:
// every catalogue level played once, with the first of a few hold schedules
// that wins it.
#pragma once

#include <functional>
#include <string>

#include "tools/level/attempt.h"

namespace rf {

// Plays every level of the catalogue in order. `onLevel` is called after
// each with the level's scene name and the attempt that won it (or, when
// none did, the last one tried). False when the catalogue cannot be read.
bool PlayHeadlessDemo(const std::function<void(const std::string& level, const AttemptResult& result)>& onLevel);

}  // namespace rf
