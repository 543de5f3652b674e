// The level shop: the shop control on the HUD, the shop screen (tabs for
// characters, hats and horses, each page's scrolling grid of entries, the buy
// button, the preview image) with its preview camera, and the studio that
// draws every item's icon once, when a shop first opens.
#pragma once

#include <string>
#include <string_view>

namespace rf {

class GameController;
class Transform;

// Places the shop in the level's HUD canvas `hudRoot`.
void BuildLevelShop(GameController& controller, Transform* hudRoot);

// Presses the loaded level's shop control, shows page `page` and, unless
// `item` is empty, taps that item's entry. False, with why, when one is missing.
bool OpenLevelShop(int page, std::string_view item, std::string* why);

// Render layers only the shop's cameras draw: the preview's copies of the
// rider and the horse, and the icon studio.
inline constexpr int kShopPreviewLayer = 24;
inline constexpr int kShopIconLayer = 25;
inline constexpr unsigned kShopOnlyLayers = (1u << kShopPreviewLayer) | (1u << kShopIconLayer);

}  // namespace rf
