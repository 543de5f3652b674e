// The skin shop's characters, drawn by code: each skin is a rider figure of
// simple shapes in its own colours (hat, face, shirt, trousers; the
// skeletons in bone), shown whole on the shop's stage and as a head-and-
// shoulders portrait on its button. Also the shop's own sprites: the soft
// currency's gem, the skin button and its lit look during a random unlock.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"

namespace rf {

struct Sprite;

struct SoftSkinLook {
    enum class Hat { Cowboy, Top, Bandana };
    std::string name;  // the skin's key in the store
    glm::vec4 face, shirt, trousers, hat;
    Hat hatKind = Hat::Cowboy;
    bool skeleton = false;  // a bone-white skull with dark sockets, ribs on the shirt
};

struct SoftSkinPageLook {
    std::string pageName;
    std::vector<SoftSkinLook> skins;
};

// The shop's pages of skins, in order; the first skin of the first page is
// the one every player owns.
const std::vector<SoftSkinPageLook>& SoftSkinPages();

// The skin's whole figure under `parent`, standing on its local origin,
// facing +Z, about 2 units tall.
SceneObject* BuildSoftSkinFigure(Transform* parent, const SoftSkinLook& look);
// The skin's portrait (made once per skin).
std::shared_ptr<const Sprite> SoftSkinPortrait(const SoftSkinLook& look);
// "gem", "button", "button_lit" (made once each); null for another name.
std::shared_ptr<const Sprite> SoftShopSprite(std::string_view name);

}  // namespace rf
