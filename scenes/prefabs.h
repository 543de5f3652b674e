// Prefabs of level play: the rider, the horse, a pad, a scenery block.
// Each builds the object tree with the components, layers and tuning the
// level needs; the level builder places them from the level file.
#pragma once

#include <memory>
#include <string_view>

#include "platform/core/scene.h"
#include "game/level_data.h"
#include "shop/shop_item.h"

namespace rf {

class PlayerController;
class HorseScript;

// The rider: puppet with its base body, contact relays, sticky colliders for
// the horse, the fire streak, the hat and the animator. Facing +X.
std::shared_ptr<Prefab> MakeRiderPrefab(const LevelData::Rider& tuning);
// The horse with one preset (its body colliders on the horse layer).
std::shared_ptr<Prefab> MakeHorsePrefab(const LevelData::Horse& horse);

// The shop's pages and the parts they dress: characters (page 0, the
// rider), hats (page 1, the rider's hat) and horses (page 2).
inline constexpr const char* kCharacterScinType = "scin";
inline constexpr const char* kHatScinType = "hat";
inline constexpr const char* kHorseScinType = "horse";
// The content folder of the shop's item files.
inline constexpr const char* kShopItemsFolder = "shop";
// The shop item of that name from the content, or, when the content has
// none, an item of that name and type alone (so the model still answers to it).
ShopItemRef ShopItemNamed(std::string_view name, std::string_view scinType);

// Layers the rider's parts sit on besides those of level play.
inline constexpr int kRiderBodyLayer = 13;  // muscles that neither get kicked nor fall into pads
inline constexpr int kPropLayer = 14;       // loose props such as the dropped hat: never the rider
// Trigger zones that only the rider's pelvis and legs set off (horse zone,
// catapult trigger, scenery blocks) sit on the layer the pads' path preview ignores.
inline constexpr int kRiderZoneLayer = 8;

}  // namespace rf
