/*
 * Applies one opacity to the graphics held in savedGraphics. SetAlpha writes it through at once,
 * while a direct change to transparency is noticed by OnFrame, which compares it with
 * lastTrancparency.
 */
#include "ui/transparency_panel.h"

#include <algorithm>

#include "platform/ui/graphic.h"

namespace rf {

// Keys must be in rising time order, as the first one at or after t ends the search. With keys at
// 0 and 0.5, t = 0.25 blends them equally; no keys give white.
glm::vec3 ColorGradient::Evaluate(float t) const {
    if (keys.empty()) return glm::vec3(1);
    if (t <= keys.front().time) return keys.front().color;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key& a = keys[i - 1];
        const Key& b = keys[i];
        if (t <= b.time) {
            const float span = b.time - a.time;
            return span > 0 ? glm::mix(a.color, b.color, (t - a.time) / span) : b.color;
        }
    }
    return keys.back().color;
}

void TransparencyPanel::OnCreate() { UpdateTransparency(); }

void TransparencyPanel::OnFrame() {
    if (alwaysUpdate && transparency != lastTrancparency) {
        UpdateTransparency();
        lastTrancparency = transparency;
    }
}

void TransparencyPanel::SetAlpha(float val) {
    transparency = val;
    UpdateTransparency();
}

bool TransparencyPanel::Ignored(const Graphic& g) const {
    for (const Weak<SceneObject>& o : ignoreList)
        if (o.Get() == &g.object()) return true;
    return false;
}

void TransparencyPanel::UpdateTransparency() {
    for (const MaskableSettings& entry : savedGraphics) {
        Graphic* g = entry.mask.Get();
        if (!g || Ignored(*g)) continue;
        const glm::vec3 rgb = useColorGradient ? colorGradient.Evaluate(transparency) : glm::vec3(g->color);
        // With a cap of 0.5, a transparency of 0.8 gives 0.5 and one of 0.3 stays 0.3.
        g->color = glm::vec4(rgb, std::min(transparency, entry.maxTransparency));
    }
}

void TransparencyPanel::AddGraphics() {
    for (Graphic* g : object().GetComponentsInChildren<Graphic>(true)) {
        const bool held = std::any_of(savedGraphics.begin(), savedGraphics.end(),
                                      [g](const MaskableSettings& e) { return e.mask.Get() == g; });
        // A held graphic keeps its first cap; adding it again while faded would record the faded
        // opacity.
        if (!held) savedGraphics.emplace_back(g, g->color.a);
    }
}

}  // namespace rf
