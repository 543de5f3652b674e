// The splash picture, drawn by code: an evening sky over the meadow's hills,
// the sun going down behind them, a horseshoe and the arc of a flipping
// rider. Made once, the first time it is asked for.
#pragma once

#include <memory>

namespace rf {

struct Sprite;

std::shared_ptr<const Sprite> SplashPicture();

}  // namespace rf
