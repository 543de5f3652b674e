// The first scene (build index 0). Its objects, in this order: the publisher
// services facade, the persistent scene loader (which starts loading the
// player's level at once), the splash, the save conversion and the
// developers' level switcher. The splash lives on over the level until the
// level is in and the splash has been shown; then it fades away.
#pragma once

namespace rf {

class Scene;

void BuildStartScene(Scene& scene);

}  // namespace rf
