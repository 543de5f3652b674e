/*
 * Builds HUD widgets as scene objects under a given parent, each placed by its rect and drawn by
 * an Image or Text. MakeButton puts the others together: a Panel carries the Button, with an Icon
 * and a Label as its children. Labels and icons turn raycastTarget off, so a press on them goes to
 * the panel behind.
 */
#include "scenes/hud_parts.h"

#include "platform/core/scene.h"

namespace rf {

SceneObject* Panel(Transform* parent, const char* name, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size,
                   glm::vec4 color, const char* sprite) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Place(anchor, {0.5f, 0.5f}, pos, size);
    auto* img = o->AddComponent<Image>();
    img->sprite = Sprites::Get(sprite);
    img->type = Image::Type::Sliced;
    img->color = color;
    return o;
}

Text* Label(Transform* parent, const char* name, const std::string& text, int size, glm::vec4 color,
            TextAnchor align) {
    SceneObject* o = CreateObject(name, parent);
    RectOf(o).Stretch(10, 10, 10, 10);
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->bestFit = true;
    t->maxSize = size;
    // Integer division: a label of size 72 may shrink to 24, one of size 50 to 16.
    t->minSize = size / 3;
    t->alignment = align;
    t->fontStyle = Text::FontStyle::Bold;
    t->color = color;
    t->raycastTarget = false;
    return t;
}

SceneObject* Icon(Transform* parent, const char* sprite, glm::vec2 pos, float size) {
    SceneObject* o = CreateObject("Icon", parent);
    RectOf(o).Place({0.5f, 0.5f}, {0.5f, 0.5f}, pos, {size, size});
    auto* img = o->AddComponent<Image>();
    img->sprite = Sprites::Get(sprite);
    img->preserveAspect = true;
    img->raycastTarget = false;
    return o;
}

Button* MakeButton(Transform* parent, const char* name, const char* icon, const char* text, glm::vec2 anchor,
                   glm::vec2 pos, glm::vec4 color) {
    SceneObject* o = Panel(parent, name, anchor, pos, {520, 180}, color);
    auto* button = o->AddComponent<Button>();
    Icon(&o->transform(), icon, {-170, 0}, 110);
    Text* label = Label(&o->transform(), "Label", text, 72, {1, 1, 1, 1});
    // Replaces Label's even margin of 10 to make room for the icon. The icon's right edge is at
    // -170 + 55 = -115 from the centre, or 145 from the left edge of the 520 wide panel.
    RectOf(label->object()).Stretch(140, 10, 20, 10);
    return button;
}

void Outline(Text* t, float width, glm::vec4 color) {
    t->outlineColor = color;
    t->outlineWidth = width;
}

}  // namespace rf
