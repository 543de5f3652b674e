// The pieces the HUD builders share: the panel, label, icon and button
// shapes and the colours they are drawn in. Canvas units: the HUD canvas
// scales a 1080 x 1920 portrait reference.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "platform/ui/widgets.h"

namespace rf {

inline const glm::vec4 kPanelColor{1, 0.97f, 0.9f, 0.95f};  // cream panels
inline const glm::vec4 kInk{0.2f, 0.15f, 0.1f, 1};           // dark text on them

// A sliced panel placed at `anchor` + `pos`.
SceneObject* Panel(Transform* parent, const char* name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                   glm::vec4 color, const char* sprite = "panel_bordered");
// Bold text filling its parent less a margin, shrinking to fit.
Text* Label(Transform* parent, const char* name, const std::string& text, int size, glm::vec4 color,
            TextAnchor align = TextAnchor::MiddleCenter);
// A square sprite centred at `pos`.
SceneObject* Icon(Transform* parent, const char* sprite, glm::vec2 pos, float size);
// A wide button: a coloured panel with an icon and a white label.
Button* MakeButton(Transform* parent, const char* name, const char* icon, const char* text, glm::vec2 anchor,
                   glm::vec2 pos, glm::vec4 color);
// Text drawn with a dark outline, readable over sky, cloud and meadow.
void Outline(Text* t, float width = 6, glm::vec4 color = {0.15f, 0.08f, 0.05f, 1});

}  // namespace rf
