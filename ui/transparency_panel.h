// TransparencyPanel: fades a whole set of graphics with one opacity value.
// Each graphic keeps the opacity it had when it was added as its cap, so a
// half-transparent shadow never becomes opaque; the colour may instead come
// from a gradient along the opacity.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/core/object.h"

namespace rf {

class Graphic;

// One graphic the panel controls and the opacity it never goes above.
struct MaskableSettings {
    Weak<Graphic> mask;
    float maxTransparency = 1;

    MaskableSettings() = default;
    MaskableSettings(Graphic* graphic, float cap) : mask(graphic), maxTransparency(cap) {}
};

// Colour keys over 0..1, blended linearly, clamped outside the first and last.
struct ColorGradient {
    struct Key {
        float time;
        glm::vec3 color;
    };
    std::vector<Key> keys;
    glm::vec3 Evaluate(float t) const;
};

class TransparencyPanel : public SceneComponent {
public:
    float transparency = 0;  // 0 invisible .. 1 opaque
    ColorGradient colorGradient;
    bool useColorGradient = false;
    std::vector<Weak<SceneObject>> ignoreList;  // graphics on these objects are left alone
    std::vector<MaskableSettings> savedGraphics;
    bool alwaysUpdate = true;  // re-apply when transparency changes
    float lastTrancparency = 0;

    float alpha() const { return transparency; }
    void alpha(float value) { SetAlpha(value); }
    void SetAlpha(float val);
    // Every graphic on this object and below, inactive ones included, that
    // the panel does not hold yet, capped at its current opacity.
    void AddGraphics();
    void ClearGraphics() { savedGraphics.clear(); }
    void UpdateTransparency();
    void SetAlwaysUpdate(bool mode) { alwaysUpdate = mode; }

    void OnCreate() override;
    void OnFrame() override;

private:
    bool Ignored(const Graphic& g) const;
};

}  // namespace rf
