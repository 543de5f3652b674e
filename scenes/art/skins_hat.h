// The hats the shop sells, made by code: one look per hat item, built on the
// hat's seat (the top of the head: Y up, Z the way the rider faces). A look is
// only drawn; the hat's one collider and body are the same for every hat.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rf {

class SceneObject;

const std::vector<std::string>& HatLookNames();
bool HasHatLook(std::string_view item);
// Builds the look of `item` under `element`; `scale` is the rider's size.
void BuildHatLook(SceneObject& element, std::string_view item, float scale);

}  // namespace rf
