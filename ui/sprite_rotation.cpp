/*
 * Turns by a fixed angle each frame: 50 at a 0.02 step gives 1 degree.
 */
#include "ui/sprite_rotation.h"

#include "platform/core/time.h"

namespace rf {

void SpriteRotation::OnFrame() { transform().Rotate({0, 0, speed * Time::fixedDeltaTime()}); }

}  // namespace rf
