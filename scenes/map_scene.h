// Assembles the scene "Map": the world map of the catalogue. Each catalogue
// world becomes a map world dressed like its levels (their colours and
// scenery pieces) with an arch naming it, one stage button per level (a pad
// with its number and medal icons), the path drawn as the reached and the
// closed line, and the main camera looking down the path with the drag view
// and the pointer picker on it. A UI canvas holds the back button (top left;
// the top right is kept free for one more button) and the play button.
#pragma once

#include "platform/core/scene.h"

namespace rf {

// Builds the map from the catalogue; with no catalogue the map controller
// alone is built and reports it.
void BuildMapScene(Scene& scene);

// Layout of the map, shared with the tests: stages `kMapStageSpacing` apart
// in depth, worlds `kMapWorldGap` apart, the camera `kMapCameraHeight` above
// the ground framing the point `kMapCameraAhead` ahead of it.
inline constexpr float kMapStageSpacing = 4.4f;  // world units
inline constexpr float kMapWorldGap = 8.8f;      // world units from a world's last stage to the next world's first
inline constexpr float kMapCameraHeight = 21;    // world units
inline constexpr float kMapCameraAhead = 17.5f;  // world units

}  // namespace rf
