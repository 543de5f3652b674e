// The skin shop of the soft currency, a scene of its own reached from the
// map: the equipped character on a stage, the balance, the shop screen with
// its swipe pages of skins, the rewarded-ad and random-unlock buttons, and a
// control back to the map.
#pragma once

#include "platform/core/scene.h"

namespace rf {

inline constexpr const char* kSoftShopSceneName = "SoftShop";

void BuildSoftShopScene(Scene& scene);

}  // namespace rf
