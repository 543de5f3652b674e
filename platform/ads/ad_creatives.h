// The pictures of the house adverts, drawn by code the first time each is
// asked for: the made-up games a player is invited to try.
#pragma once

#include <memory>

#include "platform/render/draw_list.h"

namespace rf::AdCreatives {

// "Tiny Tower Stack": coloured blocks stacked high on a hill under a blue sky.
std::shared_ptr<const UiTexture> TowerPicture();
// "Moon Kart Mayhem": a night track over craters under a big moon.
std::shared_ptr<const UiTexture> MoonPicture();
// The kart that drives across the moon video.
std::shared_ptr<const UiTexture> Kart();
// "Gem Garden": the banner's app icon, a faceted gem on a green tile.
std::shared_ptr<const UiTexture> GemIcon();

}  // namespace rf::AdCreatives
