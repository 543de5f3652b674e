// The lesson hint's pictures, drawn by code the first time they are asked
// for. "hand": a hand pointing its index finger up, white with a dark
// outline and a blue cuff, readable over sky, cloud and meadow; its fingertip
// is at kHandFingertip. "press_ring": a white ring with a dark edge, to tint, drawn round the
// fingertip while the finger holds.
#pragma once

#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/ui/sprites.h"

namespace rf {

// Where the tip of the hand's index finger is, in fractions of the sprite
// (0, 0 bottom-left).
inline constexpr glm::vec2 kHandFingertip{0.48f, 0.93f};

// Null for an unknown name.
std::shared_ptr<const Sprite> HintIcon(std::string_view name);

}  // namespace rf
